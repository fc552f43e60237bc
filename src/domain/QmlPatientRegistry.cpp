/*
 * Sends the QML pages' procedure calls and table reads to the backend and keeps the current
 * patient they work on. `call` checks the name, adds the clinic and hands over to `dispatch`,
 * which uses the gateway if one is set and `sendRequest` otherwise; `fetchRest` goes to
 * `sendRequest` directly. Answers come back through a `Reply` to `invokeCallback`, which turns
 * them into JSON text for the script. Answers hang on `m_requests`, so replacing that object drops
 * the ones still out. The current patient changes through `setCurrentPatient` and
 * `clearCurrentPatient`, which signal the pages and tell the patients manager. The user manager
 * has to be set first, as clinic and token are read from it.
 */
#include "domain/QmlPatientRegistry.h"

#include "domain/PatientId.h"
#include "infrastructure/backend/BackendRequest.h"
#include "infrastructure/backend/SessionRenewal.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "infrastructure/patients/PatientsManager.h"
#include "scene/Lang.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Shared by `sendRequest` and `refreshCurrentPatient`, which build their requests separately.
constexpr int kTransferTimeoutMs = 20000;

// Names compared exactly, case included, by `withoutIdentityItems`; a field spelled differently
// stays among the missing items.
const QStringList kIdentityFields {QStringLiteral("kimlik"), QStringLiteral("kimlik_no"),
    QStringLiteral("kimlik_turu"), QStringLiteral("tc"), QStringLiteral("tc_no"), QStringLiteral("tc_kimlik"),
    QStringLiteral("codice_fiscale")};

QString toQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Has the same three keys as `replyError`, so a page reads local refusals and server failures
// alike; http 0 says that no server status is involved.
QVariantMap registryError(const QString& code, const QString& detail = {})
{
    return {{QStringLiteral("http"), 0}, {QStringLiteral("kod"), code}, {QStringLiteral("mesaj"), detail}};
}

QString compactJson(const QJsonValue& value)
{
    // A JSON document holds an object or an array at its top, so a bare value needs the wrapper: 3
    // becomes {"v":3}, and a null value {"v":null}.
    QJsonObject wrapper {{QStringLiteral("v"), value}};
    return QString::fromUtf8(QJsonDocument(wrapper).toJson(QJsonDocument::Compact));
}

void invokeCallback(const QJSValue& callback, bool ok, const QVariant& data, const QVariantMap& error)
{
    // An undefined callback is allowed and means that nobody wants the outcome; `rememberWork`
    // relies on this.
    if (!callback.isCallable())
        return;
    // A script error raised by the callback is the page's own; it is not ours to report.
    const QString dataText = compactJson(data.isValid() ? QJsonValue::fromVariant(data) : QJsonValue());
    const QString errorText
        = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(error)).toJson(QJsonDocument::Compact));
    // Results travel as JSON text because a bool and strings make script values without an engine,
    // which building script objects would need. The copy gives a non-const handle to the same
    // function.
    QJSValue(callback).call({QJSValue(ok), QJSValue(dataText), QJSValue(errorText)});
}

// The JSON body as a variant (any JSON value, scalars included); invalid when it does not parse.
QVariant parsedBody(const QByteArray& body)
{
    // Wrapped in an array, so that a procedure's scalar answer ("text", 3, true) parses too.
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']');
    // The size check rejects what the added brackets would let through: an empty body gives []
    // with no element, and "1,2" gives two. A body of null passes as a valid variant, so it stays
    // distinct from an unreadable one.
    if (!document.isArray() || document.array().size() != 1)
        return {};
    return document.array().first().toVariant();
}

// The error object of a failed reply.
QVariantMap replyError(int status, const QByteArray& body, const QString& errorString)
{
    // "kod:kayit_yok No such record" gives the code "kayit_yok" and the detail "No such record".
    // The dot matches line breaks too, so a detail of several lines is kept whole.
    static const QRegularExpression ownCode(
        QStringLiteral("^kod:([a-z0-9_]+)\\s*(.*)$"), QRegularExpression::DotMatchesEverythingOption);
    // Starting values for a body that is not a JSON object or has no message; the steps below
    // replace them with anything more exact the server said.
    QString code = status != 0 ? QStringLiteral("sunucu_hatasi") : QStringLiteral("ag_hatasi");
    QString detail = errorString;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        const QString message = object.value(QStringLiteral("message")).toString();
        const QRegularExpressionMatch match = ownCode.match(message);
        if (match.hasMatch()) {
            code = match.captured(1);
            detail = match.captured(2);
        } else if (!message.isEmpty()) {
            detail = message;
            if (object.value(QStringLiteral("code")).toString() == QLatin1String("42501"))
                code = QStringLiteral("yetki_yok");
        }
    }
    // Comes last so that it wins over a code taken from the message; the detail found above is
    // kept.
    if (status == 401)
        code = QStringLiteral("oturum_suresi_doldu");
    return {
        {QStringLiteral("http"), status}, {QStringLiteral("kod"), code}, {QStringLiteral("mesaj"), detail}};
}

QString summaryText(const QVariantMap& summary, const QString& key)
{
    return summary.value(key).toString().trimmed();
}

// Years, months and days from `from` to `to` in `language`, or empty.
QString ageSpanText(const QDate& from, const QDate& to, const QString& language)
{
    // A start after the end gives no text. `formatAgeAt` relies on this for future birth dates and
    // for corrected ages that have not begun.
    if (!from.isValid() || from > to)
        return {};
    int years = to.year() - from.year();
    int months = to.month() - from.month();
    int days = to.day() - from.day();
    if (days < 0) {
        // Borrows the length of the month before `to`. From 20 January to 5 March 2024: 2 months
        // and -15 days become 1 month and -15 + 29 = 14 days.
        days += to.addMonths(-1).daysInMonth();
        months -= 1;
    }
    // Must follow the day borrow, which can itself take the months below zero. From 10 November
    // 2022 to 15 February 2024: 2 years and -9 months become 1 year and 3 months.
    if (months < 0) {
        years -= 1;
        months += 12;
    }
    // One borrowed month can be too short: from 31 January to 1 March 2023, -30 + 28 leaves -2
    // days, shown as 1 month 0 days.
    days = std::max(days, 0);
    const int totalMonths = years * 12 + months;
    // Small children are shown in months: 2 years 11 months is 35 months plus days, while from 36
    // months on just the full years appear.
    if (totalMonths >= 36)
        return Lang::tr(language, "hk_yas_yil").arg(years);
    if (totalMonths >= 1)
        return Lang::tr(language, "hk_yas_ay_gun").arg(totalMonths).arg(days);
    return Lang::tr(language, "hk_yas_gun").arg(days);
}

} // namespace

QmlPatientRegistry* QmlPatientRegistry::instance()
{
    // Held by pointer because a static object would be destroyed after main returns, when the
    // application object its network manager works with may be gone.
    static QmlPatientRegistry* registry = new QmlPatientRegistry;
    return registry;
}

QmlPatientRegistry::QmlPatientRegistry(QObject* parent, std::optional<SupabaseConfig> config)
    : QObject(parent)
    , m_requests(new QObject(this))
{
    const SupabaseConfig& source = config ? *config : SupabaseConfig::instance();
    m_baseUrl = source.baseUrl();
    m_apiKey = QString::fromUtf8(source.anonKey());
}

void QmlPatientRegistry::setUserManager(UserManager* users)
{
    m_users = users;
    Q_EMIT sessionChanged();
}

void QmlPatientRegistry::setPatientsManager(domain::PatientsManager* patients)
{
    m_patients = patients;
}

void QmlPatientRegistry::detachProgram()
{
    // The answers' connections, the renewals they wait for and the stand-in
    // gateway's answers all hang on the requests' context: they go with it.
    delete m_requests;
    // The old context goes before the replies do, so ending them below cannot run an answer
    // handler. A new one is needed at once: later requests connect to it, and `dispatch` drops
    // gateway answers without it.
    m_requests = new QObject(this);
    // The requests themselves end too (nothing would read their answers).
    for (QNetworkReply* reply : m_network.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        delete reply;
    // `setUserManager` comes last because it emits sessionChanged; pages that read again on that
    // signal find the other two services already forgotten.
    m_auth = nullptr;
    setPatientsManager(nullptr);
    setUserManager(nullptr);
}

void QmlPatientRegistry::setGateway(Gateway gateway)
{
    m_gateway = std::move(gateway);
}

QString QmlPatientRegistry::tenantId() const
{
    // Without a user manager or a current user the result is empty, which `call` and
    // `rememberWork` take as "no clinic".
    const User* user = m_users ? m_users->getCurrentUser() : nullptr;
    return user ? toQString(user->getTenantId()) : QString();
}

QString QmlPatientRegistry::clinicName() const
{
    const User* user = m_users ? m_users->getCurrentUser() : nullptr;
    return user ? toQString(user->getClinicName()) : QString();
}

QStringList QmlPatientRegistry::roles() const
{
    QStringList list;
    if (const User* user = m_users ? m_users->getCurrentUser() : nullptr) {
        for (const std::string& role : user->getRoles())
            list.append(toQString(role));
    }
    return list;
}

bool QmlPatientRegistry::canManageClinic() const
{
    // Either role is enough. With nobody signed in the list is empty and the answer is false.
    const QStringList list = roles();
    return list.contains(QStringLiteral("sahip")) || list.contains(QStringLiteral("super_admin"));
}

QString QmlPatientRegistry::userEmail() const
{
    return m_users ? toQString(m_users->getCurrentUserEmail()) : QString();
}

QString QmlPatientRegistry::userId() const
{
    return m_users ? toQString(m_users->getCurrentUserId()) : QString();
}

QString QmlPatientRegistry::webPanelUrl() const
{
    return QStringLiteral("https://panel.ortivex.app/yonetim");
}

QString QmlPatientRegistry::authToken() const
{
    // Read anew for each request and never stored here, so a request sent again after a renewal
    // picks up the new token.
    return m_users ? toQString(m_users->getCurrentUserAuthToken()) : QString();
}

void QmlPatientRegistry::refreshSession()
{
    // Cleared before the signal, so pages that react to sessionChanged no longer find the former
    // user's patient.
    if (!m_users || !m_users->isLoggedIn())
        clearCurrentPatient();
    Q_EMIT sessionChanged();
}

const QJsonObject& QmlPatientRegistry::regions() const
{
    // An empty object doubles as the "not loaded" mark, so a table that fails to open or parse is
    // read again at the next lookup.
    if (m_regionsCache.isEmpty()) {
        QFile file(QStringLiteral(":/src/resources/geo/idari_bolgeler.json"));
        if (file.open(QIODevice::ReadOnly))
            m_regionsCache = QJsonDocument::fromJson(file.readAll()).object();
    }
    return m_regionsCache;
}

QStringList QmlPatientRegistry::bolge1Listesi(const QString& bolge) const
{
    return ortivex::patientid::firstLevelNames(regions(), bolge);
}

QStringList QmlPatientRegistry::bolge2Listesi(const QString& bolge, const QString& bolge1) const
{
    return ortivex::patientid::secondLevelNames(regions(), bolge, bolge1);
}

QString QmlPatientRegistry::postaKodu(
    const QString& bolge, const QString& bolge1, const QString& bolge2) const
{
    return ortivex::patientid::postalCode(regions(), bolge, bolge1, bolge2);
}

bool QmlPatientRegistry::isValidCodiceFiscale(const QString& value) const
{
    return ortivex::patientid::isValidCodiceFiscale(value);
}

QVariantMap QmlPatientRegistry::decodeCodiceFiscale(const QString& value) const
{
    // A fiscal code carries just two digits of the birth year, so today's date goes along as the
    // reference.
    const auto facts = ortivex::patientid::decodeCodiceFiscale(value, QDate::currentDate());
    if (!facts)
        return {};
    return {{QStringLiteral("dogum"), facts->birthDate.toString(Qt::ISODate)},
        {QStringLiteral("cinsiyet"), QString(facts->sex)}};
}

QString QmlPatientRegistry::normalizePhone(const QString& value, const QString& defaultPrefix) const
{
    return ortivex::patientid::normalizePhone(value, defaultPrefix);
}

void QmlPatientRegistry::openUrl(const QString& url) const
{
    const QUrl parsed(url);
    if (parsed.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(parsed);
}

void QmlPatientRegistry::call(const QString& rpc, const QVariantMap& params, const QJSValue& callback)
{
    // The name becomes part of the request path in `dispatch`, so it is checked before anything
    // else happens.
    static const QRegularExpression validName(QStringLiteral("^ops_[a-z0-9_]+$"));
    if (!validName.match(rpc).hasMatch()) {
        invokeCallback(callback, false, {}, registryError(QStringLiteral("rpc_adi_gecersiz"), rpc));
        return;
    }
    QVariantMap sent = params;
    // A clinic given by the caller is kept. The one procedure named here is sent without a clinic
    // being added, so it also works for a user who has none.
    if (!sent.contains(QStringLiteral("p_tenant")) && rpc != QLatin1String("ops_goc_masaustu_v1")) {
        const QString tenant = tenantId();
        if (tenant.isEmpty()) {
            invokeCallback(callback, false, {}, registryError(QStringLiteral("klinik_atanmadi")));
            return;
        }
        sent.insert(QStringLiteral("p_tenant"), tenant);
    }
    // The callback is captured by value: the answer comes after `call` has returned, when the
    // caller's reference may no longer exist.
    dispatch(rpc, sent, [callback](bool ok, const QVariant& data, const QVariantMap& error) {
        invokeCallback(callback, ok, data, error);
    });
}

void QmlPatientRegistry::fetchRest(const QString& pathAndQuery, const QJSValue& callback)
{
    // The text is appended as it stands, so "tablo?select=id" is requested as
    // /rest/v1/tablo?select=id. A refused path is returned to the page as the error's mesaj.
    if (pathAndQuery.contains(QLatin1String("..")) || pathAndQuery.startsWith(QLatin1Char('/'))) {
        invokeCallback(callback, false, {}, registryError(QStringLiteral("yol_gecersiz"), pathAndQuery));
        return;
    }
    sendRequest("GET", QStringLiteral("/rest/v1/") + pathAndQuery, {},
        [callback](bool ok, const QVariant& data, const QVariantMap& error) {
            invokeCallback(callback, ok, data, error);
        });
}

void QmlPatientRegistry::dispatch(const QString& rpc, const QVariantMap& params, Reply reply)
{
    if (!m_gateway) {
        const QByteArray body
            = QJsonDocument(QJsonObject::fromVariantMap(params)).toJson(QJsonDocument::Compact);
        sendRequest("POST", QStringLiteral("/rest/v1/rpc/") + rpc, body, std::move(reply));
        return;
    }
    // A stand-in gateway answers from the event loop too, and only while the
    // registry serves the program that asked.
    QPointer<QObject> context(m_requests);
    // `context` covers two moments: it is null if the program was detached before the gateway
    // answered, and as the timer's receiver it also drops an answer already queued. The zero timer
    // keeps the network's order, with the callback running after `call` has returned, even when
    // the gateway answers at once.
    m_gateway(rpc, params,
        [context, reply = std::move(reply)](bool ok, const QVariant& data, const QVariantMap& error) {
            if (context)
                QTimer::singleShot(0, context, [reply, ok, data, error] { reply(ok, data, error); });
        });
}

void QmlPatientRegistry::sendRequest(
    const QByteArray& method, const QString& path, const QByteArray& body, Reply reply, bool renewed)
{
    // Kept with the request, because by the time an answer arrives the user manager may hold
    // another token, and the renewal must be told which one was refused.
    const QString token = authToken();
    QNetworkRequest request = backendrequest::jsonRequest(QUrl(m_baseUrl + path), m_apiKey.toUtf8(),
        (token.isEmpty() ? m_apiKey : token).toUtf8(), kTransferTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    // Any method other than GET is sent as a POST; `body` is not used for a GET.
    QNetworkReply* pending = method == "GET" ? m_network.get(request) : m_network.post(request, body);
    QPointer<QmlPatientRegistry> self(this);
    // With `m_requests` as the receiver, deleting that object in `detachProgram` cuts this
    // connection, and `reply` is then never called.
    connect(pending, &QNetworkReply::finished, m_requests,
        [self, pending, method, path, body, token, renewed, reply = std::move(reply)] {
            // Deferred, because the reply is still emitting its signal; it stays readable until
            // control returns to the event loop.
            pending->deleteLater();
            if (!self)
                return;
            // Reads as 0 when no HTTP status arrived, which `replyError` turns into "ag_hatasi".
            const int status = pending->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray bytes = pending->isOpen() ? pending->readAll() : QByteArray();
            // Both tests are needed: a transfer can break off after a 200 status, so the status
            // alone does not prove success.
            const bool failed = pending->error() != QNetworkReply::NoError || status >= 400;
            // `renewed` limits this to one extra attempt: if the second sending is refused as
            // expired too, it falls through to the ordinary failure below. A request sent with the
            // anonymous key has no token to renew.
            if (failed && !renewed && !token.isEmpty() && isJwtExpiredReply(pending->error(), status, bytes)) {
                // The first refusal's status and body are captured because the network reply is
                // gone when the renewal ends; if it fails, the page gets that refusal, so a 401
                // still reads as "oturum_suresi_doldu". The `m_requests` context ties the renewal
                // to the program now served.
                backendsession::renewSession(self->m_auth, self->m_users, token.toStdString(),
                    self->m_requests, {}, [self, method, path, body, status, bytes, reply](bool fresh) {
                        if (fresh)
                            self->sendRequest(method, path, body, reply, true);
                        else
                            reply(false, {}, replyError(status, bytes, Lang::tr("sys_cloud_session_expired")));
                    });
                return;
            }
            // A 503 is reported with its status as "sunucu_hatasi"; a 200 that broke off is
            // reported with http 0 as "ag_hatasi".
            if (failed) {
                // A 2xx cut short, timed out or over its limit failed on the way, not at the server.
                reply(false, {},
                    replyError(status >= 400 ? status : 0, bytes, backendrequest::failureText(pending)));
                return;
            }
            const QVariant data = parsedBody(bytes);
            // An empty body is a success without a result, as from a procedure that returns
            // nothing, and reaches the page as {"v":null}. Any other body that does not parse is a
            // failure.
            if (!data.isValid() && !bytes.trimmed().isEmpty()) {
                // A cut or foreign answer is no result: never read as "nothing".
                reply(false, {}, registryError(QStringLiteral("ag_hatasi"), Lang::tr("sys_net_answer_cut")));
                return;
            }
            reply(true, data, {});
        });
}

QVariantList QmlPatientRegistry::withoutIdentityItems(const QVariantList& items)
{
    QVariantList kept;
    for (const QVariant& item : items) {
        const QVariantMap map = item.toMap();
        // "alan" decides when the item has it, even if "kod" is there as well. An item with
        // neither key names no identity field and is kept.
        const QString field = map.contains(QStringLiteral("alan"))
            ? map.value(QStringLiteral("alan")).toString()
            : map.value(QStringLiteral("kod")).toString();
        if (!kIdentityFields.contains(field))
            kept.append(item);
    }
    return kept;
}

void QmlPatientRegistry::setCurrentPatient(const QVariantMap& summary)
{
    QVariantMap copy = summary;
    if (copy.contains(QStringLiteral("eksik")))
        copy.insert(
            QStringLiteral("eksik"), withoutIdentityItems(copy.value(QStringLiteral("eksik")).toList()));
    const QString id = copy.value(QStringLiteral("id")).toString();
    if (id.isEmpty()) {
        clearCurrentPatient();
        return;
    }
    // The stored summary is already filtered, so the comparison has to use the filtered copy;
    // otherwise setting the same summary again would look like a change and signal the pages.
    if (m_currentPatient == copy)
        return;
    // Stored before the signal, so handlers read the new patient. The patients manager is told
    // afterwards and can still hold the former id while directly connected handlers run.
    m_currentPatient = copy;
    Q_EMIT currentPatientChanged();
    if (m_patients)
        m_patients->setCurrentPatientId(id.toStdString());
}

void QmlPatientRegistry::clearCurrentPatient()
{
    // Makes repeated clearing silent, as when `refreshSession` runs again with nobody signed in.
    if (m_currentPatient.isEmpty())
        return;
    m_currentPatient.clear();
    Q_EMIT currentPatientChanged();
    if (m_patients)
        m_patients->setCurrentPatientId(std::string());
}

void QmlPatientRegistry::ensureCurrentPatient(const QString& patientId)
{
    if (patientId.isEmpty() || m_currentPatient.value(QStringLiteral("id")).toString() == patientId)
        return;
    // A summary of just the id replaces the former patient at once, so none of the old details
    // stay on show while the new ones load. It must come first, since `refreshCurrentPatient`
    // takes the id from the current patient.
    setCurrentPatient({{QStringLiteral("id"), patientId}});
    refreshCurrentPatient();
}

void QmlPatientRegistry::refreshCurrentPatient()
{
    const QString id = m_currentPatient.value(QStringLiteral("id")).toString();
    // The user's own token only: the detail of a patient is never asked for anonymously.
    const QString token = authToken();
    if (id.isEmpty() || token.isEmpty())
        return;
    const QNetworkRequest request
        = backendrequest::jsonRequest(QUrl(m_baseUrl + QStringLiteral("/rest/v1/rpc/ops_hasta_detay_v1")),
            m_apiKey.toUtf8(), token.toUtf8(), kTransferTimeoutMs);
    const QJsonObject body {{QStringLiteral("p_tenant"), tenantId()}, {QStringLiteral("p_hasta"), id}};
    // Posted directly rather than through `sendRequest`, so an expired token is not renewed here;
    // the summary simply stays as it was.
    QNetworkReply* pending = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QPointer<QmlPatientRegistry> self(this);
    connect(pending, &QNetworkReply::finished, m_requests, [self, pending, id] {
        pending->deleteLater();
        // The id is compared again because the user may have moved on: if B is opened while A's
        // details are on their way, A's answer must not replace B.
        if (!self || pending->error() != QNetworkReply::NoError
            || self->m_currentPatient.value(QStringLiteral("id")).toString() != id)
            return;
        const QVariantMap root = QJsonDocument::fromJson(pending->readAll()).object().toVariantMap();
        // The answer keeps the patient under "hasta" and the doctor, diagnoses, physicians and
        // missing items beside it; the loop below folds these into one flat summary.
        QVariantMap patient = root.value(QStringLiteral("hasta")).toMap();
        if (patient.isEmpty())
            return;
        for (const char* key : {"sorumlu_doktor", "tanilar", "hekimler", "eksik"})
            patient.insert(QLatin1String(key), root.value(QLatin1String(key)));
        // Goes through the setter so that the identity fields are filtered out and the pages are
        // signalled just when something changed.
        self->setCurrentPatient(patient);
    });
}

CranialPatientDemographics QmlPatientRegistry::currentPatientDemographics() const
{
    CranialPatientDemographics record;
    const QString id = m_currentPatient.value(QStringLiteral("id")).toString();
    if (!id.isEmpty()) {
        record.fullName = summaryText(m_currentPatient, QStringLiteral("ad"));
        // Falls back to first name and surname; the outer trim removes the joining space when one
        // of them is missing.
        if (record.fullName.isEmpty())
            record.fullName = (summaryText(m_currentPatient, QStringLiteral("adi")) + QLatin1Char(' ')
                + summaryText(m_currentPatient, QStringLiteral("soyadi")))
                                  .trimmed();
        // The first ten characters are the date, so "2020-05-01T08:30:00" works as well; text that
        // is no date leaves an invalid birth date.
        record.birthDate = QDate::fromString(
            m_currentPatient.value(QStringLiteral("dogum")).toString().left(10), Qt::ISODate);
        // Lower-case letters are accepted; any other value leaves the gender empty.
        const QString sex = m_currentPatient.value(QStringLiteral("cinsiyet")).toString().toUpper();
        if (sex == QLatin1String("K"))
            record.gender = QStringLiteral("Kadın");
        else if (sex == QLatin1String("E"))
            record.gender = QStringLiteral("Erkek");
        const QVariantMap doctor = m_currentPatient.value(QStringLiteral("sorumlu_doktor")).toMap();
        QStringList parts;
        for (const char* key : {"unvan", "ad", "soyad"}) {
            const QString part = summaryText(doctor, QLatin1String(key));
            if (!part.isEmpty())
                parts << part;
        }
        // Empty parts were skipped above, so a missing title or first name leaves no stray space.
        record.doctorName = parts.join(QLatin1Char(' '));
        record.diagnosis = summaryText(m_currentPatient, QStringLiteral("tani_notu"));
        // Last resort for the name, as when the summary still holds just the id. The ids must
        // match because the manager can lag behind or hold another patient, whose name would then
        // end up on this record.
        if (record.fullName.isEmpty() && m_patients
            && m_patients->getCurrentPatientId() == id.toStdString()) {
            if (const std::optional<domain::Patient> patient = m_patients->getCurrentPatient())
                record.fullName = toQString(patient->getName()).trimmed();
        }
    }
    // Outside the patient branch, so the clinic's name is filled in even with no current patient.
    record.clinicName = clinicName().trimmed();
    return record;
}

void QmlPatientRegistry::rememberWork(
    const QString& patientId, const QString& workspace, const QString& scanId)
{
    if (patientId.isEmpty() || workspace.isEmpty() || tenantId().isEmpty())
        return;
    QVariantMap params {{QStringLiteral("p_hasta"), patientId}, {QStringLiteral("p_workspace"), workspace}};
    // Without a scan the parameter is left out rather than sent empty.
    if (!scanId.isEmpty())
        params.insert(QStringLiteral("p_tarama"), scanId);
    call(QStringLiteral("ops_son_calisilanlar_yaz_v1"), params, QJSValue());
}

QString QmlPatientRegistry::formatAge(
    const QString& isoBirthDate, int gestationalWeeks, const QString& language) const
{
    return formatAgeAt(isoBirthDate, gestationalWeeks, QDate::currentDate(), language);
}

QString QmlPatientRegistry::formatAgeAt(
    const QString& isoBirthDate, int gestationalWeeks, const QDate& today, const QString& language)
{
    const QString lang = language.isEmpty() ? Lang::currentLanguage() : language;
    // Cuts a time part off, as in `currentPatientDemographics`; a malformed date becomes invalid
    // and ends in an empty text.
    const QDate birth = QDate::fromString(isoBirthDate.left(10), Qt::ISODate);
    const QString text = ageSpanText(birth, today, lang);
    if (text.isEmpty())
        return {};
    // Corrects for birth before week 40. Born on 1 January 2024 at 32 weeks, the count starts (40
    // - 32) * 7 = 56 days later, on 26 February; on 1 July the age is 6 months 0 days, corrected 4
    // months 5 days. The default of 0 weeks, and 37 weeks or more, give no correction.
    if (gestationalWeeks >= 1 && gestationalWeeks <= 36 && birth.daysTo(today) < 730) {
        const QString corrected = ageSpanText(birth.addDays((40 - gestationalWeeks) * 7), today, lang);
        // Empty while the shifted date is still ahead: ten days after a birth at 32 weeks, just
        // the plain age is shown.
        if (!corrected.isEmpty())
            return text + QStringLiteral(" · ") + Lang::tr(lang, "hk_yas_duzeltilmis").arg(corrected);
    }
    return text;
}
