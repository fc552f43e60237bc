/*
 * Turns calls from the shell into requests to the patients manager and its answers into signals.
 * An operation checks for a manager, converts its text to UTF-8 and passes a callback, mostly one
 * made by postedToService(), which queues the emission on the service. Successful patient and
 * disease writes then call the read methods again, so that pages receive fresh data through the
 * usual signals. A slot may delete the service or replace its manager, so code that goes on after
 * an emission holds a QPointer and checks it first.
 */
#include "shell/QmlPatientService.h"

#include "infrastructure/patients/PatientsManager.h"
#include "scene/Lang.h"

#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>

#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace {

// Number of recent patients requested after a successful create, update or delete. The limit that
// a page passed to getRecentPatients() earlier is not remembered, so such a refresh delivers a
// list requested with this limit instead.
constexpr int kRefreshLimit = 5;

QString connectionError()
{
    return Lang::tr("conn_error");
}

// Qt strings are UTF-16 while the manager takes std::string. toStdString() writes UTF-8 and
// fromStdString() in text() reads it back, so ids and names with non-ASCII letters survive the
// round trip.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

QVariantList patientMaps(const std::vector<domain::Patient>& patients)
{
    QVariantList list;
    for (const domain::Patient& p : patients) {
        list.append(
            QVariantMap {{QStringLiteral("id"), text(p.getId())}, {QStringLiteral("name"), text(p.getName())},
                {QStringLiteral("diseaseType"), text(p.getDiseaseType())},
                {QStringLiteral("tcNo"), text(p.getTcNo())}});
    }
    return list;
}

QVariantList textList(const std::vector<std::string>& values)
{
    QVariantList list;
    for (const std::string& value : values)
        list.append(text(value));
    return list;
}

// A manager callback that copies its answer and hands it to `emitter` in a
// later pass of the event loop, only while the service lives.
template <typename... Args, typename Emitter>
auto postedToService(QPointer<QmlPatientService> self, Emitter emitter)
{
    // Args must be named at the call, since they occur only in this lambda's parameters and cannot
    // be deduced. With postedToService<bool, std::string> the result takes (const bool&, const
    // std::string&), which matches the manager's write callbacks.
    return [self, emitter = std::move(emitter)](const Args&... answer) {
        if (!self)
            return;
        // The answer is copied into a tuple because the references are only good during the
        // manager's call, while the queued lambda runs after it has returned.
        QMetaObject::invokeMethod(
            self.data(),
            [self, emitter, copied = std::make_tuple(std::decay_t<Args>(answer)...)] {
                // Checked a second time because the service may have been destroyed between
                // queuing and running. std::apply unpacks the tuple again, so a stored (true, "x")
                // becomes emitter(service, true, "x").
                if (self)
                    std::apply([&](const auto&... values) { emitter(self.data(), values...); }, copied);
            },
            Qt::QueuedConnection);
    };
}

} // namespace

QmlPatientService::QmlPatientService(QObject* parent)
    : QObject(parent)
{
}

QString QmlPatientService::joinedNames(const std::vector<std::string>& names)
{
    if (names.empty())
        return Lang::tr("no_disease_parens");
    QStringList joined;
    for (const std::string& name : names)
        joined.append(text(name));
    return joined.join(QStringLiteral(", "));
}

void QmlPatientService::setPatientsManager(domain::PatientsManager* manager)
{
    // The previous manager is not touched: it may be gone already (a new
    // sign-in builds a new one), and its handler reaches this service only
    // through a guarded pointer.
    m_patients = manager;
    if (!m_patients)
        return;
    QPointer<QmlPatientService> self(this);
    // Unlike the answers to requests, a read failure is emitted directly from within the manager's
    // call. Slots of patientsReadFailed can therefore run while a method of this service is still
    // in the middle of a request.
    m_patients->setReadFailureHandler([self](const std::string& reason) {
        if (self)
            Q_EMIT self->patientsReadFailed(Lang::tr("sys_patients_read_failed").arg(text(reason)));
    });
}

void QmlPatientService::getRecentPatients(int limit)
{
    if (!m_patients) {
        Q_EMIT recentPatientsError(connectionError());
        return;
    }
    // Works in two steps: the records are emitted first, so that a list can be shown at once, and
    // the disease names follow in later signals, one per patient.
    m_patients->getRecentPatients(limit,
        postedToService<std::vector<domain::Patient>>(
            this, [](QmlPatientService* self, const std::vector<domain::Patient>& patients) {
                QPointer<QmlPatientService> guard(self);
                Q_EMIT self->recentPatientsLoaded(patientMaps(patients));
                // A slot of recentPatientsLoaded may have deleted the service or removed its
                // manager, so both are checked before the second request. An empty list needs no
                // names.
                if (!guard || !self->m_patients || patients.empty())
                    return;
                std::vector<std::string> ids;
                for (const domain::Patient& p : patients)
                    ids.push_back(p.getId());
                using NameMap = std::unordered_map<std::string, std::vector<std::string>>;
                self->m_patients->getPatientDiseaseDisplayNamesBatch(ids,
                    postedToService<NameMap>(self, [ids](QmlPatientService* service, const NameMap& names) {
                        QPointer<QmlPatientService> alive(service);
                        // Walks the requested ids rather than the returned map: this keeps the
                        // order of the list and also reaches patients without an entry. For ids
                        // "a" and "b" with names for "a" only, two signals go out, and the one for
                        // "b" carries the "no_disease_parens" text.
                        for (const std::string& id : ids) {
                            // Checked on every round, since each emission can end the service.
                            if (!alive)
                                return;
                            const auto found = names.find(id);
                            Q_EMIT service->patientDiseaseNamesLoaded(text(id),
                                joinedNames(
                                    found != names.end() ? found->second : std::vector<std::string>()));
                        }
                    }));
            }));
}

void QmlPatientService::searchPatients(const QString& query)
{
    // A blank query is answered with an empty result at once, without asking the manager. Trimming
    // serves only this test: " ab " is sent on with its spaces.
    if (!m_patients || query.trimmed().isEmpty()) {
        Q_EMIT patientSearchResults({});
        return;
    }
    m_patients->searchPatients(utf8(query),
        postedToService<std::vector<domain::Patient>>(
            this, [](QmlPatientService* self, const std::vector<domain::Patient>& found) {
                Q_EMIT self->patientSearchResults(patientMaps(found));
            }));
}

void QmlPatientService::searchPatientsFiltered(const QString& query, const QString& diseaseCode)
{
    if (!m_patients) {
        Q_EMIT patientSearchResults({});
        return;
    }
    // Without a disease code this is a plain search, including its rule for blank queries. With a
    // code, a blank query does go to the manager, so the code can be the only filter.
    if (diseaseCode.isEmpty()) {
        searchPatients(query);
        return;
    }
    m_patients->searchPatientsFiltered(utf8(query), utf8(diseaseCode),
        postedToService<std::vector<domain::Patient>>(
            this, [](QmlPatientService* self, const std::vector<domain::Patient>& found) {
                Q_EMIT self->patientSearchResults(patientMaps(found));
            }));
}

void QmlPatientService::selectPatient(const QString& patientId)
{
    if (!m_patients)
        return;
    QPointer<QmlPatientService> self(this);
    const std::string id = utf8(patientId);
    // Not posted: the record's name decides whether the two further requests go out.
    m_patients->getPatientById(id, [self, id, patientId](const std::vector<domain::Patient>& found) {
        // An unknown id ends the selection without any signal. The manager is read again from the
        // service, as it may have been replaced or removed since the request was made.
        if (!self || found.empty() || !self->m_patients)
            return;
        const QString name = text(found.front().getName());
        // The name is captured here so that patientSelected can carry the id, name and disease
        // codes together once the codes arrive.
        self->m_patients->getPatientDiseases(id,
            postedToService<std::vector<std::string>>(
                self, [patientId, name](QmlPatientService* service, const std::vector<std::string>& codes) {
                    Q_EMIT service->patientSelected(patientId, name, textList(codes));
                }));
        // The request above may report a read failure directly, and a slot of that signal could
        // delete the service or drop the manager, hence the repeated check.
        if (!self || !self->m_patients)
            return;
        self->m_patients->getPatientDiseaseDisplayNames(id,
            postedToService<std::vector<std::string>>(
                self, [patientId](QmlPatientService* service, const std::vector<std::string>& names) {
                    Q_EMIT service->patientDiseaseNamesLoaded(patientId, joinedNames(names));
                }));
    });
}

void QmlPatientService::getPatientInfo(const QString& patientId)
{
    if (!m_patients)
        return;
    m_patients->getPatientById(utf8(patientId),
        postedToService<std::vector<domain::Patient>>(
            this, [patientId](QmlPatientService* self, const std::vector<domain::Patient>& found) {
                // A patient that is not found is still answered, with the id and empty texts.
                // Without a manager no signal comes at all.
                if (found.empty())
                    Q_EMIT self->patientInfoLoaded(patientId, QString(), QString());
                else
                    Q_EMIT self->patientInfoLoaded(
                        patientId, text(found.front().getName()), text(found.front().getTcNo()));
            }));
}

void QmlPatientService::createPatient(const QString& name, const QString& tcNo)
{
    if (!m_patients) {
        Q_EMIT patientCreateFailed(connectionError());
        return;
    }
    m_patients->createPatient(utf8(name), utf8(tcNo),
        postedToService<bool, std::string>(
            this, [](QmlPatientService* self, bool ok, const std::string& result) {
                // The result string has two meanings: the error text when ok is false, the id of
                // the new patient when it is true.
                if (!ok) {
                    Q_EMIT self->patientCreateFailed(text(result));
                    return;
                }
                QPointer<QmlPatientService> guard(self);
                Q_EMIT self->patientCreated(text(result));
                if (guard)
                    guard->getRecentPatients(kRefreshLimit);
            }));
}

void QmlPatientService::updatePatient(const QString& patientId, const QString& name, const QString& tcNo)
{
    if (!m_patients) {
        Q_EMIT patientUpdateFailed(connectionError());
        return;
    }
    m_patients->updatePatient(utf8(patientId), utf8(name), utf8(tcNo),
        postedToService<bool, std::string>(
            this, [patientId](QmlPatientService* self, bool ok, const std::string&) {
                // The manager's own text is ignored here; pages get a translated general message
                // instead.
                if (!ok) {
                    Q_EMIT self->patientUpdateFailed(Lang::tr("patient_update_failed"));
                    return;
                }
                QPointer<QmlPatientService> guard(self);
                Q_EMIT self->patientUpdated();
                // Selecting the patient again re-reads the record, so pages receive the changed
                // name through patientSelected. The guard is tested before each call, because
                // selectPatient() can itself lead to emissions that end the service.
                if (guard)
                    guard->selectPatient(patientId);
                if (guard)
                    guard->getRecentPatients(kRefreshLimit);
            }));
}

void QmlPatientService::deletePatient(const QString& patientId)
{
    if (!m_patients) {
        Q_EMIT patientDeleteFailed(connectionError());
        return;
    }
    m_patients->deletePatient(utf8(patientId),
        postedToService<bool, std::string>(this, [](QmlPatientService* self, bool ok, const std::string&) {
            if (!ok) {
                Q_EMIT self->patientDeleteFailed(Lang::tr("patient_delete_failed"));
                return;
            }
            QPointer<QmlPatientService> guard(self);
            Q_EMIT self->patientDeleted();
            // patientDeleted carries no id; the refreshed list is what shows pages that the record
            // is gone.
            if (guard)
                guard->getRecentPatients(kRefreshLimit);
        }));
}

void QmlPatientService::getAvailableDiseases()
{
    if (!m_patients) {
        Q_EMIT availableDiseasesLoaded({});
        return;
    }
    m_patients->getDiseaseTypes(postedToService<std::vector<domain::DiseaseType>>(
        this, [](QmlPatientService* self, const std::vector<domain::DiseaseType>& types) {
            QVariantList list;
            for (const domain::DiseaseType& type : types)
                list.append(QVariantMap {{QStringLiteral("id"), text(type.code)},
                    {QStringLiteral("name"), text(type.displayName)}});
            Q_EMIT self->availableDiseasesLoaded(list);
        }));
}

void QmlPatientService::getPatientDiseases(const QString& patientId)
{
    if (!m_patients) {
        // The id is sent back with the empty list, as with a real answer, so a page can tell which
        // patient the signal belongs to.
        Q_EMIT patientDiseasesLoaded(patientId, {});
        return;
    }
    m_patients->getPatientDiseases(utf8(patientId),
        postedToService<std::vector<std::string>>(
            this, [patientId](QmlPatientService* self, const std::vector<std::string>& codes) {
                Q_EMIT self->patientDiseasesLoaded(patientId, textList(codes));
            }));
}

void QmlPatientService::addPatientDisease(const QString& patientId, const QString& diseaseId)
{
    // Without a manager the request is dropped silently, as there is no failure signal for disease
    // writes.
    if (m_patients)
        m_patients->addPatientDisease(utf8(patientId), utf8(diseaseId),
            diseaseWriteAnswer(patientId, &QmlPatientService::patientDiseaseAdded));
}

void QmlPatientService::removePatientDisease(const QString& patientId, const QString& diseaseId)
{
    if (m_patients)
        m_patients->removePatientDisease(utf8(patientId), utf8(diseaseId),
            diseaseWriteAnswer(patientId, &QmlPatientService::patientDiseaseRemoved));
}

// Shared by adding and removing, which differ only in the signal passed as `done`. The patient id
// is captured because the manager's answer does not contain it, yet the reload needs it.
std::function<void(bool, const std::string&)> QmlPatientService::diseaseWriteAnswer(
    const QString& patientId, void (QmlPatientService::*done)())
{
    // A failed disease write says nothing and reloads nothing.
    return postedToService<bool, std::string>(
        this, [patientId, done](QmlPatientService* self, bool ok, const std::string&) {
            if (!ok)
                return;
            QPointer<QmlPatientService> guard(self);
            // Q_EMIT expands to nothing, so this is a call through a member pointer. It works
            // because a Qt signal is an ordinary member function generated by moc.
            Q_EMIT(self->*done)();
            if (guard)
                guard->getPatientDiseases(patientId);
        });
}

void QmlPatientService::getPatientNotes(const QString& patientId)
{
    if (!m_patients) {
        Q_EMIT patientNotesLoaded(patientId, QString());
        return;
    }
    m_patients->getPatientNotes(utf8(patientId),
        postedToService<std::string>(this, [patientId](QmlPatientService* self, const std::string& notes) {
            Q_EMIT self->patientNotesLoaded(patientId, text(notes));
        }));
}

void QmlPatientService::updatePatientNotes(const QString& patientId, const QString& notes)
{
    if (!m_patients) {
        Q_EMIT patientNotesUpdateFailed(connectionError());
        return;
    }
    m_patients->updatePatientNotes(utf8(patientId), utf8(notes),
        postedToService<bool, std::string>(
            this, [](QmlPatientService* self, bool ok, const std::string& result) {
                // On failure the manager's text is passed on as it is, unlike in updatePatient().
                // On success the notes are not read again.
                if (ok)
                    Q_EMIT self->patientNotesUpdated();
                else
                    Q_EMIT self->patientNotesUpdateFailed(text(result));
            }));
}
