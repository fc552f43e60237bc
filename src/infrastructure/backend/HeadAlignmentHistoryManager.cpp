/*
 * Stores head alignment histories in the backend's REST tables and answers fetch requests over the
 * event bus. A save posts one row as an upsert and falls back to a plain insert when the server
 * has no matching constraint. A fetch queries operation_histories first; a 404 leads to the older
 * patient_diseases form, and an empty result for a record id leads to one more search by mesh key.
 * The network calls are asynchronous, and the identity of a fetch travels in the answer captured
 * by each reply handler, not in members, so several fetches can overlap. Bus requests are heard
 * only after subscribeToEvents.
 */
#include "infrastructure/backend/HeadAlignmentHistoryManager.h"

#include "core/EventBus.h"
#include "core/logging/LogManager.h"
#include "core/session/TrainingSession.h"
#include "infrastructure/backend/BackendRequest.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "infrastructure/backend/UserManager.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

using Query = QList<backendrequest::QueryItem>;

const QString kHistoriesTable = QStringLiteral("operation_histories");
// readHistoryRow reads its values from these columns. A column left out here is undefined there:
// without "operations" no row would count as a history.
const QString kHistorySelect = QStringLiteral("mesh_uuid,mesh_file_name,operations,final_transform_matrix");

QString utf8Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Filter value in PostgREST form: "p1" becomes "eq.p1". It stays raw here because urlWithQuery
// does the percent-encoding.
QString eqValue(const std::string& value)
{
    return QStringLiteral("eq.") + utf8Text(value);
}

void addEqOrNullFilter(Query& query, const QString& column, const std::string& value)
{
    // In SQL a null column never equals anything, the empty text included, so a missing value has
    // to be asked for with "is.null" to match the null that saveHistory stores for an empty
    // patient.
    query.append({column, value.empty() ? QStringLiteral("is.null") : eqValue(value)});
}

/// The scan's filters: by record id (and the patient when there is one),
/// else by mesh key and the patient or its absence. `prefix` leads each
/// column ("data->>" for the older form's JSON column).
void addScanFilters(Query& query, const QString& prefix, const std::string& meshUuid,
    const std::string& meshFileName, const std::string& patientId)
{
    // A record id without a patient sets no patient filter, so a row stored under a patient still
    // matches. A mesh key is less specific: without a patient it matches only rows that have none.
    if (!meshUuid.empty()) {
        query.append({prefix + QStringLiteral("mesh_uuid"), eqValue(meshUuid)});
        if (!patientId.empty())
            query.append({prefix + QStringLiteral("patient_id"), eqValue(patientId)});
    } else {
        query.append({prefix + QStringLiteral("mesh_file_name"), eqValue(meshFileName)});
        addEqOrNullFilter(query, prefix + QStringLiteral("patient_id"), patientId);
    }
}

// Gives an empty string for null, undefined and scalar values, so a missing column never turns
// into the text "null".
std::string compactJson(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
    return {};
}

/// Fills the answer from an `operation_histories` row: an array (even an
/// empty one) or an object of operations counts as a history.
void readHistoryRow(const QJsonObject& row, HeadAlignmentHistoryLoadedEvent& answer)
{
    const QJsonValue uuid = row.value(QLatin1String("mesh_uuid"));
    // The row's own record id replaces the one asked for, and a null column leaves it empty. After
    // a search by mesh key the two can differ.
    answer.meshUuid = uuid.isString() ? uuid.toString().toStdString() : std::string();
    const QJsonValue operations = row.value(QLatin1String("operations"));
    answer.found = operations.isArray() || operations.isObject();
    answer.operationsJson = compactJson(operations);
    const QJsonValue matrix = row.value(QLatin1String("final_transform_matrix"));
    answer.finalTransformJson = matrix.isArray() ? compactJson(matrix) : std::string();
    // Success says that the query worked and is set even when "found" is false; receivers need
    // both to tell an empty history from a failure.
    answer.success = true;
}

// Replies that finish while the application object is being destroyed are dropped: handlers then
// neither publish nor send a follow-up request.
bool historyReplyMayRun()
{
    return !QCoreApplication::closingDown();
}

void logEvent(const char* event, const char* key, const char* value)
{
    core::logging::LogManager::instance().log(event, {{key, value}});
}

} // namespace

HeadAlignmentHistoryManager::HeadAlignmentHistoryManager(
    EventBus* bus, UserManager* users, QObject* parent, std::optional<SupabaseConfig> config)
    : QObject(parent)
    , m_bus(bus)
    , m_users(users)
    , m_network(new backendrequest::BackendNetwork(this))
{
    // Address and key are copied once, so a configuration changed later does not reach this
    // object.
    const SupabaseConfig& source = config ? *config : SupabaseConfig::instance();
    m_baseUrl = source.baseUrl().toStdString();
    m_anonKey = source.anonKey().toStdString();
}

HeadAlignmentHistoryManager::~HeadAlignmentHistoryManager()
{
    // The handlers capture this object; a subscription left on the bus would call into a destroyed
    // manager.
    if (m_bus)
        for (const std::uint64_t id : m_subscriptions)
            m_bus->unsubscribe(id);
}

void HeadAlignmentHistoryManager::subscribeToEvents()
{
    if (!m_bus)
        return;
    // Called again for every workspace: one pair of handlers, never two.
    for (const std::uint64_t id : m_subscriptions)
        m_bus->unsubscribe(id);
    // The ids are replaced as a pair; the destructor and the next call remove exactly these.
    m_subscriptions = {
        m_bus->subscribe<HeadAlignmentHistorySaveRequestedEvent>(
            [this](HeadAlignmentHistorySaveRequestedEvent& e) {
                saveHistory(
                    e.meshUuid, e.meshFileName, e.patientId, e.operationsJson, e.finalTransformMatrixJson);
            }),
        m_bus->subscribe<HeadAlignmentHistoryFetchRequestedEvent>(
            [this](HeadAlignmentHistoryFetchRequestedEvent& e) {
                fetchHistory(e.meshUuid, e.meshFileName, e.patientId, e.requestSource);
            }),
    };
}

// The signed-in user's token, or the public key when there is no user manager or no token. It is
// read anew for each request, so a follow-up request picks up a token renewed in the meantime.
QByteArray HeadAlignmentHistoryManager::bearer() const
{
    const std::string token = m_users ? m_users->getCurrentUserAuthToken() : std::string();
    return QByteArray::fromStdString(token.empty() ? m_anonKey : token);
}

std::string HeadAlignmentHistoryManager::currentUserId() const
{
    return m_users ? m_users->getCurrentUserId() : std::string();
}

void HeadAlignmentHistoryManager::publish(const HeadAlignmentHistoryLoadedEvent& answer)
{
    if (m_bus)
        m_bus->publish(answer);
}

// --- save ----------------------------------------------------------------------------------

void HeadAlignmentHistoryManager::saveHistory(const std::string& meshUuid, const std::string& meshFileName,
    const std::string& patientId, const std::string& operationsJson,
    const std::string& finalTransformMatrixJson)
{
    // A save publishes no event, whatever its outcome: skips, conflicts and the fallback show only
    // in the log.
    if (!m_bus || !m_network)
        return;
    // Training data is turned away before anything else is looked at, so it never reaches the
    // backend even when a user is signed in.
    if (core::session::TrainingSession::blocksCloudWrite(patientId, meshFileName)) {
        logEvent("history_save_skipped", "reason", "training");
        return;
    }
    const std::string userId = currentUserId();
    // Either the record id or the mesh key is enough to name the scan; the user is required
    // because each row belongs to a doctor.
    if (userId.empty() || (meshFileName.empty() && meshUuid.empty())) {
        logEvent("history_save_skipped", "reason", "missing_user_or_mesh");
        return;
    }
    // Text that does not parse, or is no array, is not an error: operations are then stored as []
    // and the matrix as null. An empty matrix text takes this way.
    const QJsonDocument operations = QJsonDocument::fromJson(QByteArray::fromStdString(operationsJson));
    const QJsonDocument matrix = QJsonDocument::fromJson(QByteArray::fromStdString(finalTransformMatrixJson));
    const QJsonObject row {{QStringLiteral("doctor_id"), utf8Text(userId)},
        {QStringLiteral("patient_id"),
            patientId.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(utf8Text(patientId))},
        {QStringLiteral("mesh_uuid"),
            meshUuid.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(utf8Text(meshUuid))},
        {QStringLiteral("mesh_file_name"), utf8Text(meshFileName)},
        {QStringLiteral("workspace"), QStringLiteral("head")}, {QStringLiteral("schema_version"), 1},
        {QStringLiteral("operations"), operations.isArray() ? operations.array() : QJsonArray()},
        {QStringLiteral("final_transform_matrix"),
            matrix.isArray() ? QJsonValue(matrix.array()) : QJsonValue(QJsonValue::Null)}};
    // The row is sent as an array of one, and handleSaveReply posts these same bytes again if the
    // upsert has to become an insert.
    const QByteArray body = QJsonDocument(QJsonArray {row}).toJson(QJsonDocument::Compact);

    QNetworkRequest upsert = backendrequest::jsonRequest(
        QUrl(utf8Text(m_baseUrl)
            + QStringLiteral("/rest/v1/operation_histories"
                             "?on_conflict=doctor_id,patient_id,mesh_file_name,workspace")),
        QByteArray::fromStdString(m_anonKey), bearer());
    // A row that collides on the four columns of on_conflict is updated instead of refused. The
    // record id is not among them, so it is overwritten with the rest. "return=minimal" keeps the
    // row out of the answer.
    upsert.setRawHeader("Prefer", "resolution=merge-duplicates,return=minimal");
    QNetworkReply* reply = m_network->post(upsert, body);
    // The body is captured by value because the fallback needs it after saveHistory has returned;
    // with this object as context, the handler is not called once the manager is gone.
    connect(reply, &QNetworkReply::finished, this, [this, reply, body] { handleSaveReply(reply, body); });
}

void HeadAlignmentHistoryManager::handleSaveReply(QNetworkReply* reply, const QByteArray& body)
{
    // Deletion is deferred to the event loop, so the reply can still be read below and each early
    // return frees it.
    reply->deleteLater();
    if (!historyReplyMayRun() || reply->error() == QNetworkReply::NoError)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A conflict ends the save here; the row is not posted again.
    if (status == 409) {
        logEvent("history_save_conflict", "status", "409");
        return;
    }
    const QByteArray answer = reply->readAll();
    // Only the missing constraint leads to a second post, recognised by the error code or by the
    // message text. A 400 with another cause, such as a bad column, would fail again as a plain
    // insert.
    if (status != 400 || !m_network
        || (!answer.contains("42P10") && !answer.contains("no unique or exclusion constraint")))
        return;
    // The table lacks the constraint the upsert names: a plain insert instead.
    logEvent("history_upsert_fallback", "status", "400");
    QNetworkRequest insert = backendrequest::jsonRequest(
        QUrl(utf8Text(m_baseUrl) + QStringLiteral("/rest/v1/operation_histories")),
        QByteArray::fromStdString(m_anonKey), bearer());
    // No conflict handling is asked for, so repeated saves may leave several rows for one scan.
    // Fetches sort by recorded_at and take one row, so they still give a single answer.
    insert.setRawHeader("Prefer", "return=minimal");
    QNetworkReply* fallback = m_network->post(insert, body);
    // The reply is only freed and starts nothing further, so one save makes at most two posts.
    connect(fallback, &QNetworkReply::finished, fallback, &QObject::deleteLater);
}

// --- fetch ---------------------------------------------------------------------------------

QNetworkReply* HeadAlignmentHistoryManager::get(const QString& table, const Query& query)
{
    // Uses m_network unchecked: each caller tests it before coming here. The table name goes into
    // the path as it stands, while the query items are encoded.
    return m_network->get(backendrequest::authorizedRequest(
        backendrequest::urlWithQuery(utf8Text(m_baseUrl) + QStringLiteral("/rest/v1/") + table, query),
        QByteArray::fromStdString(m_anonKey), bearer()));
}

void HeadAlignmentHistoryManager::fetchHistory(const std::string& meshUuid, const std::string& meshFileName,
    const std::string& patientId, const std::string& requestSource)
{
    if (!m_bus || !m_network)
        return;
    // The answer is filled with the identity of the request first, so that a failed or empty
    // answer can also be matched to its request.
    HeadAlignmentHistoryLoadedEvent answer;
    answer.meshUuid = meshUuid;
    answer.meshFileName = meshFileName;
    answer.requester = requestSource;
    if (core::session::TrainingSession::blocksCloudWrite(patientId, meshFileName)) {
        // For training data the answer comes from the session without any request: a known sample
        // alignment is given as one marker operation with its matrix, otherwise the error
        // "training" is published.
        if (const auto alignment = core::session::TrainingSession::compareSampleAlignment(meshFileName)) {
            answer.operationsJson = R"([{"type":"TRAINING_SAMPLE_ALIGNMENT"}])";
            answer.finalTransformJson = *alignment;
            answer.success = answer.found = true;
        } else {
            answer.error = "training";
        }
        publish(answer);
        return;
    }
    const std::string userId = currentUserId();
    if (userId.empty() || (meshFileName.empty() && meshUuid.empty())) {
        answer.error = "missing_user_or_mesh";
        publish(answer);
        return;
    }
    // The doctor filter limits the search to the user's own rows; sorting newest first with a
    // limit of 1 makes the first row the latest history.
    Query query {{QStringLiteral("select"), kHistorySelect}, {QStringLiteral("doctor_id"), eqValue(userId)}};
    addScanFilters(query, {}, meshUuid, meshFileName, patientId);
    query.append({{QStringLiteral("workspace"), QStringLiteral("eq.head")},
        {QStringLiteral("order"), QStringLiteral("recorded_at.desc")},
        {QStringLiteral("limit"), QStringLiteral("1")}});
    QNetworkReply* reply = get(kHistoriesTable, query);
    // The answer is captured by value and the lambda is mutable, since readHistoryRow changes this
    // copy when the reply arrives.
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer, patientId]() mutable {
        reply->deleteLater();
        if (!historyReplyMayRun())
            return;
        if (reply->error() != QNetworkReply::NoError) {
            // Has to be tested before the general error path, which would publish the 404 as a
            // failure. The older form's search publishes the answer itself, hence the return
            // without publishing.
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 404) {
                fetchLegacyHistory(answer.meshUuid, answer.meshFileName, patientId, answer.requester);
                return;
            }
            answer.error = backendrequest::failureText(reply).toStdString();
            publish(answer);
            return;
        }
        const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).array();
        if (!rows.isEmpty()) {
            // The second search makes sense only when the first went by record id and a mesh key
            // is known. With id "u1" and key "a.stl", no row for mesh_uuid=eq.u1 leads to
            // mesh_file_name=eq.a.stl; without an id the first query has already used the key.
            readHistoryRow(rows.first().toObject(), answer);
        } else if (!answer.meshUuid.empty() && !answer.meshFileName.empty()) {
            fetchHistoryByFileName(answer.meshFileName, patientId, answer.requester);
            return;
        } else {
            // No stored history is a successful answer, not an error.
            answer.success = true;
        }
        publish(answer);
    });
}

void HeadAlignmentHistoryManager::fetchHistoryByFileName(
    const std::string& meshFileName, const std::string& patientId, const std::string& requestSource)
{
    const std::string userId = currentUserId();
    if (!m_bus || !m_network || meshFileName.empty() || userId.empty())
        return;
    Query query {{QStringLiteral("select"), kHistorySelect}, {QStringLiteral("doctor_id"), eqValue(userId)},
        {QStringLiteral("mesh_file_name"), eqValue(meshFileName)},
        {QStringLiteral("workspace"), QStringLiteral("eq.head")}};
    // Stricter than the search by record id: without a patient only rows with a null patient
    // match, so another patient's scan of the same name is not taken.
    addEqOrNullFilter(query, QStringLiteral("patient_id"), patientId);
    query.append({{QStringLiteral("order"), QStringLiteral("recorded_at.desc")},
        {QStringLiteral("limit"), QStringLiteral("1")}});
    // The answer starts without a record id; readHistoryRow sets it from the row that is found.
    HeadAlignmentHistoryLoadedEvent answer;
    answer.meshFileName = meshFileName;
    answer.requester = requestSource;
    answerFromFirstRow(get(kHistoriesTable, query), answer, readHistoryRow);
}

void HeadAlignmentHistoryManager::fetchLegacyHistory(const std::string& meshUuid,
    const std::string& meshFileName, const std::string& patientId, const std::string& requestSource)
{
    if (!m_bus || !m_network)
        return;
    // In the older form a history is a patient_diseases row with this fixed code, and its fields
    // lie inside the JSON column "data".
    Query query {{QStringLiteral("select"), QStringLiteral("disease_code,data")},
        {QStringLiteral("disease_code"), QStringLiteral("eq.head_alignment_history")},
        {QStringLiteral("doctor_id"), eqValue(currentUserId())}};
    // The prefix gives columns such as "data->>mesh_uuid". The ->> operator extracts text, so
    // "eq." compares strings, and "is.null" matches a missing key as well as a JSON null.
    addScanFilters(query, QStringLiteral("data->>"), meshUuid, meshFileName, patientId);
    // Rows of this table are sorted by created_at, not by recorded_at as in operation_histories.
    query.append({{QStringLiteral("order"), QStringLiteral("created_at.desc")},
        {QStringLiteral("limit"), QStringLiteral("1")}});
    HeadAlignmentHistoryLoadedEvent answer;
    answer.meshUuid = meshUuid;
    answer.meshFileName = meshFileName;
    answer.requester = requestSource;
    answerFromFirstRow(get(QStringLiteral("patient_diseases"), query), answer,
        [](const QJsonObject& row, HeadAlignmentHistoryLoadedEvent& found) {
            // The older form counts only a non-empty operation list as a history.
            const QJsonObject data = row.value(QLatin1String("data")).toObject();
            const QJsonValue uuid = data.value(QLatin1String("mesh_uuid"));
            found.meshUuid = uuid.isString() ? uuid.toString().toStdString() : std::string();
            // A value that is missing or no array reads as an empty array, so both lists can be
            // tested with isEmpty.
            const QJsonArray operations = data.value(QLatin1String("operations")).toArray();
            const QJsonArray matrix = data.value(QLatin1String("final_transform_matrix")).toArray();
            found.success = true;
            found.found = !operations.isEmpty();
            // An empty list still gives the text "[]" although "found" is false, whereas an empty
            // matrix gives an empty string.
            found.operationsJson = compactJson(operations);
            found.finalTransformJson = matrix.isEmpty() ? std::string() : compactJson(matrix);
        });
}

// Last step of the search by mesh key and of the older form: it publishes one answer and sends no
// further request, so a fetch makes at most two queries.
void HeadAlignmentHistoryManager::answerFromFirstRow(QNetworkReply* reply,
    HeadAlignmentHistoryLoadedEvent answer,
    const std::function<void(const QJsonObject&, HeadAlignmentHistoryLoadedEvent&)>& readRow)
{
    // readRow arrives as a reference to a temporary of the caller, so it is copied into the
    // handler, which runs after this method has returned.
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer, readRow]() mutable {
        reply->deleteLater();
        if (!historyReplyMayRun())
            return;
        if (reply->error() != QNetworkReply::NoError) {
            answer.error = backendrequest::failureText(reply).toStdString();
        } else if (const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).array();
                   !rows.isEmpty()) {
            readRow(rows.first().toObject(), answer);
        } else {
            answer.success = true;
        }
        publish(answer);
    });
}
