/*
 * Runs patient reads and writes as HTTP requests to the backend's REST tables and keeps the
 * current patient. A public method puts its callback and flags into a PendingRequest, and send
 * files that under the network reply; when the reply finishes, handlePatientsReply finds the
 * record and serve parses the body for the callback that is set. A request refused for an expired
 * session is repeated once after renewal, and a create with a lost answer is settled by looking up
 * its id. Disease names come from a map fetched when first needed.
 */
#include "domain/PatientsManagerImpl.h"

#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/session/TrainingSession.h"
#include "infrastructure/backend/BackendRequest.h"
#include "infrastructure/backend/SessionRenewal.h"
#include "infrastructure/backend/UserManager.h"
#include "scene/Lang.h"
#include "scene/ShellEvents.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <iterator>
#include <utility>

namespace domain {

namespace {

const QString kPatientsPath = QStringLiteral("/rest/v1/patients");
const QString kPatientDiseasesPath = QStringLiteral("/rest/v1/patient_diseases");
const QString kDiseaseTypesPath = QStringLiteral("/rest/v1/disease_types");

// A missing, null or non-string value gives an empty string, so callers test for empty() instead
// of for JSON types. An id sent as a number therefore counts as missing.
std::string textOf(const QJsonObject& row, const char* key)
{
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : std::string();
}

// The objects of a JSON array body, in order; anything else has no rows.
std::vector<QJsonObject> rowsOf(const QByteArray& body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    std::vector<QJsonObject> rows;
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return rows;
    for (const QJsonValue& element : document.array()) {
        // An element that is not an object is passed over; the rest of the list still counts.
        if (element.isObject())
            rows.push_back(element.toObject());
    }
    return rows;
}

// The first element of a non-empty JSON array body; null when there is none.
std::optional<QJsonValue> firstElement(const QByteArray& body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().isEmpty())
        return std::nullopt;
    // The element need not be an object. Callers use toObject(), which then gives an empty object
    // whose fields read as empty text.
    return document.array().first();
}

// Patients embedded in rows of patient_diseases ("patients" objects), each
// once, at its first row.
std::vector<Patient> embeddedPatients(const QByteArray& body, bool withTcNo, const QString& filterText)
{
    std::vector<Patient> patients;
    QSet<QString> taken;
    const QString needle = filterText.toLower();
    for (const QJsonObject& row : rowsOf(body)) {
        const QJsonValue embedded = row.value(QLatin1String("patients"));
        if (!embedded.isObject())
            continue;
        const QJsonObject patient = embedded.toObject();
        const std::string id = textOf(patient, "id");
        const QString key = QString::fromStdString(id);
        // A patient has one row per disease, so ids repeat. Keeping the first row puts a patient
        // of the recent list, which is ordered newest first, at the place of the latest change.
        if (id.empty() || taken.contains(key))
            continue;
        taken.insert(key);
        const std::string name = textOf(patient, "name");
        const std::string tcNo = withTcNo ? textOf(patient, "tc_no") : std::string();
        // The text filter runs here because the request for a disease asks the backend to filter
        // by code alone. Rows read without tc_no, those of the recent list, skip it.
        if (withTcNo && !needle.isEmpty() && !QString::fromStdString(name).toLower().contains(needle)
            && !QString::fromStdString(tcNo).toLower().contains(needle))
            continue;
        patients.emplace_back(id, name, textOf(patient, "doctor_id"), std::string(), tcNo);
    }
    return patients;
}

// A PostgREST value in double quotes: quotes and backslashes escaped, so that
// commas, points, colons and parentheses stay part of the value.
QString quoted(const QString& value)
{
    QString escaped = value;
    // Backslashes go first. In the other order, the backslash put before a quote would itself be
    // doubled, and the quote would end the value early.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// PostgREST takes the operator as part of the query value: the id 42 becomes "eq.42".
QString eq(const std::string& value)
{
    return QStringLiteral("eq.") + QString::fromStdString(value);
}

QByteArray jsonBody(const QJsonObject& members)
{
    return QJsonDocument(members).toJson(QJsonDocument::Indented);
}

} // namespace

PatientsManagerImpl::PatientsManagerImpl(EventBus* bus, UserManager* users, QObject* parent,
    std::optional<SupabaseConfig> config, AuthManager* auth)
    : QObject(parent)
    , PatientsManager(bus)
    , userManager_(users)
    , authManager_(auth)
{
    // A config passed in takes the place of the shared one. Address and key are read once here, so
    // a later change of the config does not reach this object.
    const SupabaseConfig& source = config ? *config : SupabaseConfig::instance();
    baseUrl_ = source.baseUrl();
    apiKey_ = QString::fromUtf8(source.anonKey());
    // One connection serves the replies of this network manager; the handler tells them apart by
    // their entries in pendingRequests_.
    connect(&network_, &QNetworkAccessManager::finished, this, &PatientsManagerImpl::handlePatientsReply);
    if (bus)
        subscribeToEvents(*bus);
}

PatientsManagerImpl::~PatientsManagerImpl()
{
    // Replies aborted while the network manager goes are not answered.
    disconnect(&network_, nullptr, this, nullptr);
    // The bus handlers capture this and must be gone before the object is. The bus is held by
    // plain pointer and has to outlive the manager.
    if (subscribedBus_) {
        for (const std::uint64_t id : subscriptions_)
            subscribedBus_->unsubscribe(id);
    }
}

// ---- requests ---------------------------------------------------------------

QNetworkRequest PatientsManagerImpl::buildRequest(const QUrl& url) const
{
    // The token is fetched anew for each request, so a repeat after a renewal goes out with the
    // token then current. With nobody signed in, the API key stands in as bearer.
    std::string token = userManager_ ? userManager_->getCurrentUserAuthToken() : std::string();
    const QByteArray bearer = token.empty() ? apiKey_.toUtf8() : QByteArray::fromStdString(token);
    return backendrequest::jsonRequest(url, apiKey_.toUtf8(), bearer, kTransferTimeoutMs);
}

// Starts the request and returns at once. Besides sending, it writes the request's own parts into
// pending, which lets resend build the same request again without knowing which public method made
// it.
void PatientsManagerImpl::send(Verb verb, const QString& path, const QList<QPair<QString, QString>>& query,
    PendingRequest pending, const QByteArray& prefer, const QByteArray& body)
{
    QNetworkRequest request = buildRequest(backendrequest::urlWithQuery(baseUrl_ + path, query));
    if (!prefer.isEmpty())
        request.setRawHeader("Prefer", prefer);
    pending.verb = static_cast<int>(verb);
    pending.path = path;
    pending.query = query;
    pending.prefer = prefer;
    pending.body = body;
    // Remembers the token this request went out with, so that renewSession can be told which one
    // was refused, even if another has replaced it by then.
    pending.bearer = userManager_ ? userManager_->getCurrentUserAuthToken() : std::string();
    QNetworkReply* reply = nullptr;
    switch (verb) {
    case Verb::Get:
        reply = network_.get(request);
        break;
    case Verb::Post:
        reply = network_.post(request, body);
        break;
    case Verb::Patch:
        // QNetworkAccessManager has no method for PATCH, so the verb is given by name.
        reply = network_.sendCustomRequest(request, "PATCH", body);
        break;
    case Verb::Delete:
        reply = network_.deleteResource(request);
        break;
    }
    // The reply's address is the key by which handlePatientsReply finds the callbacks again; a
    // reply without an entry is released unanswered.
    if (reply)
        pendingRequests_[reply] = std::move(pending);
}

void PatientsManagerImpl::resend(PendingRequest pending)
{
    // The parts are copied out first because send takes pending by value. Moving it into that
    // parameter may empty path, query and body before the call reads them through its references.
    const QString path = pending.path;
    const auto query = pending.query;
    const QByteArray prefer = pending.prefer;
    const QByteArray body = pending.body;
    send(static_cast<Verb>(pending.verb), path, query, std::move(pending), prefer, body);
}

// Returns true when it has taken the request over; serve must then leave the callbacks alone,
// since they are answered by the repeat or by failPending.
bool PatientsManagerImpl::renewedAndRepeated(
    const PendingRequest& pending, QNetworkReply* reply, const QByteArray& body)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The renewed flag allows a single repeat. If the repeated request is refused as expired too,
    // it is handled as an ordinary failure instead of going round again.
    if (pending.renewed || reply->error() == QNetworkReply::NoError
        || !isJwtExpiredReply(reply->error(), status, body))
        return false;
    // Refused before anything was done (a create included: its id is its
    // own, so the repeat cannot make a second patient).
    QPointer<PatientsManagerImpl> self(this);
    // The record is copied into the lambda because the caller erases its entry as soon as serve
    // returns, while the renewal may end later, perhaps after this object is gone; self covers
    // that case.
    backendsession::renewSession(authManager_, userManager_, pending.bearer, this, {},
        [self, pending = PendingRequest(pending)](bool renewed) mutable {
            if (!self)
                return;
            if (!renewed) {
                self->failPending(pending, Lang::tr("sys_cloud_session_expired").toStdString());
                return;
            }
            pending.renewed = true;
            self->resend(std::move(pending));
        });
    return true;
}

std::string PatientsManagerImpl::signedInUserId() const
{
    return userManager_ ? userManager_->getCurrentUserId() : std::string();
}

// ---- reads ------------------------------------------------------------------

void PatientsManagerImpl::searchPatients(const std::string& query, PatientsCallback callback)
{
    // An empty text needs no pattern, so it takes the unfiltered list, which has the same order by
    // name.
    if (query.empty()) {
        getAllPatients(std::move(callback));
        return;
    }
    const QString pattern = quoted(QLatin1Char('%') + QString::fromStdString(query) + QLatin1Char('%'));
    // One arg() call fills both places. The query "ay" gives
    // (name.ilike."%ay%",tc_no.ilike."%ay%"), which matches either column without regard to case.
    const QString filter = QStringLiteral("(name.ilike.%1,tc_no.ilike.%1)").arg(pattern);
    PendingRequest pending;
    pending.onPatients = std::move(callback);
    send(Verb::Get, kPatientsPath,
        {{QStringLiteral("or"), filter}, {QStringLiteral("order"), QStringLiteral("name.asc")}},
        std::move(pending));
}

void PatientsManagerImpl::searchPatientsFiltered(
    const std::string& query, const std::string& diseaseCode, PatientsCallback callback)
{
    PendingRequest pending;
    pending.onPatients = std::move(callback);
    // Tells serve that the patients sit inside disease rows. The query text is kept in filterText
    // and applied to name and tc_no when the answer arrives, which is why the select names tc_no.
    pending.embeddedDiseaseRows = true;
    pending.filterText = QString::fromStdString(query);
    send(Verb::Get, kPatientDiseasesPath,
        {{QStringLiteral("select"), QStringLiteral("patients(id,name,doctor_id,tc_no)")},
            {QStringLiteral("disease_code"), eq(diseaseCode)}},
        std::move(pending));
}

void PatientsManagerImpl::getAllPatients(PatientsCallback callback)
{
    PendingRequest pending;
    pending.onPatients = std::move(callback);
    send(Verb::Get, kPatientsPath, {{QStringLiteral("order"), QStringLiteral("name.asc")}},
        std::move(pending));
}

void PatientsManagerImpl::getRecentPatients(int limit, PatientsCallback callback)
{
    QList<QPair<QString, QString>> query {
        {QStringLiteral("select"), QStringLiteral("patient_id,updated_at,patients(id,name,doctor_id)")},
        {QStringLiteral("doctor_id"), eq(signedInUserId())},
        {QStringLiteral("order"), QStringLiteral("updated_at.desc")}};
    // A limit of 0 or less asks for the whole list. The limit counts disease rows, and rows of one
    // patient are merged later: a limit of 5 with two rows for the same patient gives four
    // patients.
    if (limit > 0)
        query.append({QStringLiteral("limit"), QString::number(limit)});
    PendingRequest pending;
    pending.onPatients = std::move(callback);
    pending.embeddedRecentRows = true;
    send(Verb::Get, kPatientDiseasesPath, query, std::move(pending));
}

void PatientsManagerImpl::getPatientById(const std::string& patientId, PatientsCallback callback)
{
    PendingRequest pending;
    pending.onPatients = std::move(callback);
    send(Verb::Get, kPatientsPath, {{QStringLiteral("id"), eq(patientId)}}, std::move(pending));
}

void PatientsManagerImpl::getPatientDiseases(const std::string& patientId, StringListCallback callback)
{
    PendingRequest pending;
    pending.onDiseaseCodes = std::move(callback);
    send(
        Verb::Get, kPatientDiseasesPath, {{QStringLiteral("patient_id"), eq(patientId)}}, std::move(pending));
}

void PatientsManagerImpl::getDiseaseTypes(DiseaseTypesCallback callback)
{
    PendingRequest pending;
    pending.onDiseaseTypes = std::move(callback);
    send(Verb::Get, kDiseaseTypesPath,
        {{QStringLiteral("select"), QStringLiteral("code,display_name")},
            {QStringLiteral("order"), QStringLiteral("display_name.asc")}},
        std::move(pending));
}

// ---- disease display names ----------------------------------------------------

void PatientsManagerImpl::ensureDiseaseMap(std::function<void()> waiter)
{
    // With the map at hand the waiter runs inside this call; otherwise it waits for the reply.
    // Callers must cope with both timings.
    if (diseaseMapLoaded_) {
        if (waiter)
            waiter();
        return;
    }
    // An empty waiter is queued as well, because the length of the list shows whether a request is
    // out: the first entry starts it, later ones just wait.
    pendingDiseaseMapCallbacks_.push_back(std::move(waiter));
    if (pendingDiseaseMapCallbacks_.size() != 1)
        return; // the one request is already out
    getDiseaseTypes([this](const std::vector<DiseaseType>& types) {
        diseaseMap_.clear();
        for (const DiseaseType& type : types)
            diseaseMap_[type.code] = type.displayName;
        diseaseMapLoaded_ = true;
        // Emptied before the waiters run, so a waiter that asks again goes on at once.
        std::vector<std::function<void()>> waiters = std::move(pendingDiseaseMapCallbacks_);
        // A moved-from vector is valid but its content is unspecified. Clearing it makes the size
        // certain, which the test for the first waiter depends on.
        pendingDiseaseMapCallbacks_.clear();
        for (const std::function<void()>& w : waiters) {
            if (w)
                w();
        }
    });
}

std::vector<std::string> PatientsManagerImpl::displayNames(const std::vector<std::string>& codes) const
{
    std::vector<std::string> names;
    names.reserve(codes.size());
    for (const std::string& code : codes) {
        const auto found = diseaseMap_.find(code);
        // A code without an entry stands for itself, so the result has the length and order of
        // codes. If the map knows A but not B, the codes A and B give A's name and then "B".
        names.push_back(found != diseaseMap_.end() ? found->second : code);
    }
    return names;
}

void PatientsManagerImpl::getPatientName(const std::string& patientId, StringCallback callback)
{
    // An empty name stands both for an unknown patient and for a failed request.
    getPatientById(patientId, [callback = std::move(callback)](const std::vector<Patient>& found) {
        if (callback)
            callback(found.empty() ? std::string() : found.front().getName());
    });
}

void PatientsManagerImpl::getPatientDiseaseDisplayNames(
    const std::string& patientId, StringListCallback callback)
{
    // The map comes first, so displayNames can work at once when the codes arrive. The first use
    // may therefore cost two requests in a row, later ones a single request.
    ensureDiseaseMap([this, patientId, callback = std::move(callback)]() mutable {
        getPatientDiseases(
            patientId, [this, callback = std::move(callback)](const std::vector<std::string>& codes) {
                if (callback)
                    callback(displayNames(codes));
            });
    });
}

void PatientsManagerImpl::getPatientDiseaseDisplayNamesBatch(
    const std::vector<std::string>& patientIds, StringListMapCallback callback)
{
    // No ids would make the filter "in.()", so nothing is sent and the base class answers instead.
    if (patientIds.empty()) {
        PatientsManager::getPatientDiseaseDisplayNamesBatch(
            patientIds, std::move(callback)); // answers at once
        return;
    }
    ensureDiseaseMap([this, patientIds, callback = std::move(callback)]() mutable {
        QStringList ids;
        for (const std::string& id : patientIds)
            ids.append(QString::fromStdString(id));
        // Turns the codes serve has grouped by patient into names. The groups are built from the
        // rows received, so a patient without a disease row has no entry in the map, not an empty
        // list.
        auto named = [this, callback = std::move(callback)](
                         const std::unordered_map<std::string, std::vector<std::string>>& codesByPatient) {
            if (!callback)
                return;
            std::unordered_map<std::string, std::vector<std::string>> names;
            for (const auto& [id, codes] : codesByPatient)
                names.emplace(id, displayNames(codes));
            callback(names);
        };
        PendingRequest pending;
        pending.onDiseaseCodesByPatient = std::move(named);
        // One request covers the whole batch: the ids a and b become patient_id=in.(a,b).
        send(Verb::Get, kPatientDiseasesPath,
            {{QStringLiteral("select"), QStringLiteral("patient_id,disease_code")},
                {QStringLiteral("patient_id"), QStringLiteral("in.(%1)").arg(ids.join(QLatin1Char(',')))}},
            std::move(pending));
    });
}

void PatientsManagerImpl::mapDiseaseCodesToDisplayNames(
    const std::vector<std::string>& codes, StringListCallback callback)
{
    // The codes are copied into the waiter, since the map may arrive after the caller's vector is
    // gone.
    ensureDiseaseMap([this, codes, callback = std::move(callback)] {
        if (callback)
            callback(displayNames(codes));
    });
}

// ---- writes -----------------------------------------------------------------------

void PatientsManagerImpl::createPatient(
    const std::string& name, const std::string& tcNo, ResultCallback callback)
{
    // The id is chosen here, so that a create whose answer was lost can be
    // looked up, and a repeat can never make a second patient.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject body {{QStringLiteral("id"), id}, {QStringLiteral("name"), QString::fromStdString(name)},
        {QStringLiteral("tc_no"), QString::fromStdString(tcNo)},
        {QStringLiteral("doctor_id"), QString::fromStdString(signedInUserId())}};
    PendingRequest pending;
    pending.onResult = std::move(callback);
    // Makes serve look for an id in the answer and, when it cannot tell whether the row was made,
    // hand over to confirmCreated, which searches for createdId.
    pending.expectsCreatedId = true;
    pending.createdId = id.toStdString();
    // "return=representation" asks PostgREST to send the new row back; without it there would be
    // no id in the answer to read.
    send(Verb::Post, kPatientsPath, {}, std::move(pending), "return=representation", jsonBody(body));
}

void PatientsManagerImpl::updatePatient(
    const std::string& patientId, const std::string& name, const std::string& tcNo, ResultCallback callback)
{
    // Both columns are written whatever they hold, so an empty tcNo replaces the stored one with
    // empty text.
    const QJsonObject body {{QStringLiteral("name"), QString::fromStdString(name)},
        {QStringLiteral("tc_no"), QString::fromStdString(tcNo)}};
    PendingRequest pending;
    pending.onResult = std::move(callback);
    // Goes together with "return=representation" below: success is judged by the rows sent back,
    // so with a minimal answer even a change that worked would be reported as none.
    pending.expectsChangedRow = true;
    send(Verb::Patch, kPatientsPath, {{QStringLiteral("id"), eq(patientId)}}, std::move(pending),
        "return=representation", jsonBody(body));
}

void PatientsManagerImpl::deletePatient(const std::string& patientId, ResultCallback callback)
{
    // One request: the backend removes the patient's disease rows with it.
    PendingRequest pending;
    pending.onResult = std::move(callback);
    // As with an update, the deleted row comes back in the answer, and an empty list means that
    // nothing was deleted.
    pending.expectsChangedRow = true;
    send(Verb::Delete, kPatientsPath, {{QStringLiteral("id"), eq(patientId)}}, std::move(pending),
        "return=representation");
}

void PatientsManagerImpl::addPatientDisease(
    const std::string& patientId, const std::string& diseaseCode, ResultCallback callback)
{
    const QJsonObject body {{QStringLiteral("patient_id"), QString::fromStdString(patientId)},
        {QStringLiteral("disease_code"), QString::fromStdString(diseaseCode)},
        {QStringLiteral("doctor_id"), QString::fromStdString(signedInUserId())}};
    PendingRequest pending;
    pending.onResult = std::move(callback);
    // A minimal answer has no body. Neither expects flag is set, so a 2xx status alone makes this
    // a success.
    send(Verb::Post, kPatientDiseasesPath, {}, std::move(pending), "return=minimal", jsonBody(body));
}

void PatientsManagerImpl::removePatientDisease(
    const std::string& patientId, const std::string& diseaseCode, ResultCallback callback)
{
    PendingRequest pending;
    pending.onResult = std::move(callback);
    pending.expectsChangedRow = true;
    // Both conditions must hold for a row to go. With the patient's id alone, the request would
    // remove the rows of the patient's other diseases too.
    send(Verb::Delete, kPatientDiseasesPath,
        {{QStringLiteral("patient_id"), eq(patientId)}, {QStringLiteral("disease_code"), eq(diseaseCode)}},
        std::move(pending), "return=representation");
}

void PatientsManagerImpl::getPatientNotes(const std::string& patientId, StringCallback callback)
{
    PendingRequest pending;
    pending.onNotes = std::move(callback);
    // The answer is a list of one row with the notes column. Null notes and an unknown patient
    // both reach the callback as empty text.
    send(Verb::Get, kPatientsPath,
        {{QStringLiteral("id"), eq(patientId)}, {QStringLiteral("select"), QStringLiteral("notes")}},
        std::move(pending));
}

void PatientsManagerImpl::updatePatientNotes(
    const std::string& patientId, const std::string& notes, ResultCallback callback)
{
    PendingRequest pending;
    pending.onResult = std::move(callback);
    pending.expectsChangedRow = true;
    // The body names just the notes column, and a PATCH leaves columns it does not name as they
    // are.
    send(Verb::Patch, kPatientsPath, {{QStringLiteral("id"), eq(patientId)}}, std::move(pending),
        "return=representation", jsonBody({{QStringLiteral("notes"), QString::fromStdString(notes)}}));
}

// ---- replies ------------------------------------------------------------------------

void PatientsManagerImpl::handlePatientsReply(QNetworkReply* reply)
{
    if (!reply)
        return;
    const auto entry = pendingRequests_.find(reply);
    // While the application closes, the reply is released without running its callbacks, which may
    // refer to objects already torn down.
    if (entry == pendingRequests_.end() || QCoreApplication::closingDown()) {
        reply->deleteLater();
        return;
    }
    // Served from a copy: a callback may send new requests through this manager.
    const PendingRequest pending = entry->second;
    serve(pending, reply);
    // Erased by key, not through the iterator found above: callbacks run by serve may have added
    // requests, and an insertion can invalidate iterators.
    pendingRequests_.erase(reply);
    reply->deleteLater();
}

void PatientsManagerImpl::serve(const PendingRequest& pending, QNetworkReply* reply)
{
    const bool failed = reply->error() != QNetworkReply::NoError;
    // readAll empties the reply, so the body is read once here and passed on. A reply that is no
    // longer open counts as an empty answer.
    const QByteArray answer = reply->isOpen() ? reply->readAll() : QByteArray();
    // Comes before the other outcomes; otherwise a refusal that a new token can cure would already
    // have been reported to the caller as a failure.
    if (renewedAndRepeated(pending, reply, answer))
        return;
    // The body of a failed reply is an error message, not rows, so the parsers below get nothing
    // of it.
    const QByteArray body = failed ? QByteArray() : answer;
    if (pending.expectsCreatedId && !createAnswered(reply, body)) {
        // Sent, but its answer is lost or unreadable: the row may exist. Only
        // a lookup of the id chosen for it can tell.
        confirmCreated(pending, failed ? networkErrorText(reply).toStdString() : createAnswerProblem(body));
        return;
    }
    // A read whose answer is no list of rows (cut, or a stranger's page) failed too.
    const bool unreadable = !failed && !pending.onResult && !QJsonDocument::fromJson(body).isArray();
    // Writes are exempt from the list test, as a minimal answer has an empty body that would not
    // parse. They are judged by status and flags further down.
    if (failed || unreadable) {
        failPending(pending,
            failed ? networkErrorText(reply).toStdString() : Lang::tr("sys_net_answer_cut").toStdString());
        return;
    }
    if (pending.onPatients) {
        if (pending.embeddedRecentRows)
            pending.onPatients(embeddedPatients(body, false, {}));
        else if (pending.embeddedDiseaseRows)
            pending.onPatients(embeddedPatients(body, true, pending.filterText));
        else
            pending.onPatients(parsePatients(body));
    }
    if (pending.onDiseaseCodes) {
        std::vector<std::string> codes;
        for (const QJsonObject& row : rowsOf(body)) {
            std::string code = textOf(row, "disease_code");
            if (!code.empty())
                codes.push_back(std::move(code));
        }
        pending.onDiseaseCodes(codes);
    }
    if (pending.onDiseaseCodesByPatient) {
        std::unordered_map<std::string, std::vector<std::string>> codesByPatient;
        for (const QJsonObject& row : rowsOf(body)) {
            std::string id = textOf(row, "patient_id");
            std::string code = textOf(row, "disease_code");
            // Rows missing either value are dropped. Codes of one patient gather under the id in
            // the order received: (p1,A), (p2,B), (p1,C) gives p1 the codes A and C.
            if (!id.empty() && !code.empty())
                codesByPatient[id].push_back(std::move(code));
        }
        pending.onDiseaseCodesByPatient(codesByPatient);
    }
    if (pending.onDiseaseTypes) {
        std::vector<DiseaseType> types;
        for (const QJsonObject& row : rowsOf(body)) {
            if (row.contains(QLatin1String("code")) && row.contains(QLatin1String("display_name")))
                types.push_back(DiseaseType {textOf(row, "code"), textOf(row, "display_name")});
        }
        pending.onDiseaseTypes(types);
    }
    if (pending.onResult) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt reports statuses from 400 up as errors, which were handled above. This catches the
        // remaining answers outside 2xx, such as 304, or 0 when the reply carries no status.
        if (status < 200 || status > 299) {
            pending.onResult(false, QStringLiteral("HTTP %1").arg(status).toStdString());
        } else if (pending.expectsChangedRow) {
            // The backend answers a filter that matched nothing (a row gone,
            // or one this user may not change) with no rows, not with an error.
            if (rowsOf(body).empty())
                pending.onResult(false, Lang::tr("sys_patients_nothing_changed").toStdString());
            else
                pending.onResult(true, std::string());
        } else if (pending.expectsCreatedId) {
            const std::optional<QJsonValue> first = firstElement(body);
            if (!first) {
                pending.onResult(false, "Invalid response format");
            } else {
                // For a create, the text argument of the callback carries the new id on success,
                // where other writes pass an empty string.
                const std::string id = textOf(first->toObject(), "id");
                if (id.empty())
                    pending.onResult(false, "Patient ID not returned");
                else
                    pending.onResult(true, id);
            }
        } else {
            pending.onResult(true, std::string());
        }
    }
    if (pending.onNotes) {
        const std::optional<QJsonValue> first = firstElement(body);
        pending.onNotes(first ? textOf(first->toObject(), "notes") : std::string());
    }
}

// Ends a request without data: callbacks get an empty result, so nobody is left waiting, and a
// write also gets the text.
void PatientsManagerImpl::failPending(const PendingRequest& pending, const std::string& text)
{
    // A read's callback cannot tell a failure from an empty result, so the handler is told
    // separately, before the callback runs. Writes report through onResult, and a create's lookup
    // reports through the create's own callback.
    if (!pending.onResult && !pending.confirmingCreate && readFailureHandler_)
        readFailureHandler_(text);
    if (pending.onPatients)
        pending.onPatients({});
    if (pending.onDiseaseCodes)
        pending.onDiseaseCodes({});
    if (pending.onDiseaseTypes)
        pending.onDiseaseTypes({});
    if (pending.onResult)
        pending.onResult(false, text);
    if (pending.onNotes)
        pending.onNotes({});
    if (pending.onDiseaseCodesByPatient)
        pending.onDiseaseCodesByPatient({});
}

// True when the outcome of a create is known, be it success or refusal; false sends serve to the
// lookup.
bool PatientsManagerImpl::createAnswered(QNetworkReply* reply, const QByteArray& body)
{
    // An error that isTransient does not count as passing is taken as the backend's final word and
    // goes on to failPending.
    if (reply->error() != QNetworkReply::NoError)
        return !backendrequest::isTransient(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status outside 2xx is a clear refusal. A 201 with the body [] is not clear: the row may
    // exist although its id cannot be read.
    return status < 200 || status > 299 || createAnswerProblem(body).empty();
}

// The text doubles as a test: it is empty exactly when the first element carries a readable id.
std::string PatientsManagerImpl::createAnswerProblem(const QByteArray& body)
{
    const std::optional<QJsonValue> first = firstElement(body);
    if (!first)
        return "Invalid response format";
    if (textOf(first->toObject(), "id").empty())
        return "Patient ID not returned";
    return {};
}

void PatientsManagerImpl::confirmCreated(const PendingRequest& created, const std::string& problem)
{
    PendingRequest lookup;
    // Keeps failPending from passing a failed lookup to the read failure handler, since the user
    // asked for a create and not for a read.
    lookup.confirmingCreate = true;
    const std::string id = created.createdId;
    ResultCallback done = created.onResult;
    // Copies are captured because created belongs to the reply being served and is gone when the
    // lookup ends. A failed lookup arrives as an empty list, so the caller hears the create's
    // first problem, not the lookup's.
    lookup.onPatients = [id, problem, done](const std::vector<Patient>& found) {
        if (!done)
            return;
        const bool exists = std::any_of(
            found.begin(), found.end(), [&](const Patient& patient) { return patient.getId() == id; });
        if (exists)
            done(true, id);
        else
            done(false, problem);
    };
    // The lookup goes out without expectsCreatedId, so losing its answer cannot start another
    // lookup.
    send(Verb::Get, kPatientsPath, {{QStringLiteral("id"), eq(id)}}, std::move(lookup));
}

void PatientsManagerImpl::setReadFailureHandler(std::function<void(const std::string&)> handler)
{
    readFailureHandler_ = std::move(handler);
}

QString PatientsManagerImpl::networkErrorText(QNetworkReply* reply)
{
    return backendrequest::failureText(reply);
}

std::vector<Patient> PatientsManagerImpl::parsePatients(const QByteArray& body)
{
    std::vector<Patient> patients;
    for (const QJsonObject& row : rowsOf(body)) {
        // Both columns must be present, but their values may be null: a row with a null name is
        // kept with an empty name.
        if (!row.contains(QLatin1String("id")) || !row.contains(QLatin1String("name")))
            continue;
        patients.emplace_back(textOf(row, "id"), textOf(row, "name"), textOf(row, "doctor_id"),
            textOf(row, "disease_type"), textOf(row, "tc_no"));
    }
    return patients;
}

// ---- current patient ----------------------------------------------------------------

Patient PatientsManagerImpl::makeTrainingPatient()
{
    return Patient(
        "training", Lang::tr("training_patient_name").toStdString(), std::string(), "head", std::string());
}

void PatientsManagerImpl::setCurrentPatientId(const std::string& patientId)
{
    // The id changes before the announcement, so this manager's own handler
    // finds nothing to do when it receives it.
    if (!follow(patientId))
        return;
    if (EventBus* bus = getEventBus())
        bus->publish(CurrentPatientChangedEvent {patientId});
    // Comes after the announcement, so the record is still empty while the event is being
    // published.
    loadCurrentPatient(patientId);
}

// True for a real change. The old record is cleared with the id, so getCurrentPatient cannot give
// the former patient's data while the new record loads.
bool PatientsManagerImpl::follow(const std::string& patientId)
{
    if (patientId == currentPatientId_)
        return false;
    currentPatientId_ = patientId;
    currentPatient_.reset();
    return true;
}

void PatientsManagerImpl::loadCurrentPatient(const std::string& patientId)
{
    if (patientId.empty())
        return;
    // The training patient is built in place and needs no request, so its record is there when
    // this call returns.
    if (core::session::TrainingSession::isTrainingPatient(patientId)) {
        currentPatient_ = makeTrainingPatient();
        return;
    }
    getPatientById(patientId, [this, patientId](const std::vector<Patient>& found) {
        // An answer for an id that is no longer current is dropped.
        if (currentPatientId_ == patientId && !found.empty())
            currentPatient_ = found.front();
    });
}

void PatientsManagerImpl::subscribeToEvents(EventBus& bus)
{
    subscribedBus_ = &bus;
    subscriptions_.push_back(bus.subscribe<CurrentPatientChangedEvent>([this](CurrentPatientChangedEvent& e) {
        // An id that came from the bus is loaded but not published again. For an id this manager
        // published itself, follow returns false and nothing happens.
        if (follow(e.patientId))
            loadCurrentPatient(e.patientId);
    }));
    // Repeats the current id, empty or not, when a workspace is selected, so that subscribers
    // there learn it without a change of patient.
    subscriptions_.push_back(bus.subscribe<WorkspaceSelectedEvent>([this](WorkspaceSelectedEvent&) {
        if (EventBus* own = getEventBus())
            own->publish(CurrentPatientChangedEvent {currentPatientId_});
    }));
}

std::unique_ptr<PatientsManager> createPatientsManager(
    EventBus* bus, UserManager* users, QObject* parent, AuthManager* auth)
{
    // Without a config of its own, the manager uses the shared SupabaseConfig instance.
    return std::make_unique<PatientsManagerImpl>(bus, users, parent, std::nullopt, auth);
}

} // namespace domain
