#include "infrastructure/backend/StorageManagerImpl.h"

#include "core/io/AtomicFileWrite.h"
#include "core/session/TrainingSession.h"
#include "infrastructure/backend/AuthManager.h"
#include "infrastructure/backend/BackendRequest.h"
#include "infrastructure/backend/SessionRenewal.h"
#include "infrastructure/backend/UserManager.h"
#include "scene/FileManager.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/StorageEvents.h"
#include "tools/cranial/CranialUploadOrchestrator.h"
#include "ui/components/dialogs/MeshRecordEvents.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr qint64 kMaxUploadBytes = 100LL * 1024 * 1024;
constexpr int kMaxUploadAttempts = 3;
constexpr int kMaxInsertAttempts = 3;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

int httpStatus(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString sessionExpiredText()
{
    return Lang::tr("sys_cloud_session_expired");
}

QString jsonString(const QJsonObject& row, const char* key)
{
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

MeshUploadRecord recordFromRow(const QJsonObject& row)
{
    MeshUploadRecord record;
    record.id = jsonString(row, "id").toStdString();
    record.fileName = jsonString(row, "file_name").toStdString();
    const QJsonValue size = row.value(QLatin1String("file_size"));
    if (size.isDouble())
        record.fileSize = static_cast<std::int64_t>(size.toDouble());
    else if (size.isString())
        record.fileSize = static_cast<std::int64_t>(size.toString().trimmed().toDouble());
    record.cloudUrl = jsonString(row, "cloud_url").toStdString();
    record.storagePath = jsonString(row, "storage_path").toStdString();
    record.uploadedAt = jsonString(row, "uploaded_at").toStdString();
    record.scanDate = QDate::fromString(jsonString(row, "scan_date"), QStringLiteral("yyyy-MM-dd"));
    record.fileHash = jsonString(row, "file_hash").toStdString();
    record.scanType = jsonString(row, "scan_type").toStdString();
    record.notes = jsonString(row, "notes").toStdString();
    record.isProcessed = row.value(QLatin1String("is_processed")).toBool(false);
    return record;
}

/// Whether a local target path may be written by a download: absolute, and
/// no ".." segment that would climb out of the folder it names.
bool isSafeLocalPath(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QStringList segments
        = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return !segments.contains(QStringLiteral(".."));
}

} // namespace

StorageManagerImpl::StorageManagerImpl(
    EventBus* bus, AuthManager* auth, UserManager* users, QObject* parent, StorageClientSeams seams)
    : QObject(parent)
    , StorageManager(bus, auth)
    , m_network(new backendrequest::BackendNetwork(this))
    , m_users(users)
    , m_seams(std::move(seams))
{
    const SupabaseConfig& config = m_seams.config ? *m_seams.config : SupabaseConfig::instance();
    m_baseUrl = config.baseUrl().toStdString();
    m_anonKey = config.anonKey();
}

StorageManagerImpl::~StorageManagerImpl()
{
    m_destroying = true;
    pendingUploads.clear();
    if (EventBus* bus = eventBus())
        for (const std::uint64_t id : m_subscriptions)
            bus->unsubscribe(id);
    delete m_network;
    m_network = nullptr;
}

void StorageManagerImpl::subscribeToEvents()
{
    EventBus* bus = eventBus();
    if (!bus)
        return;
    // Called again for every workspace: one set of handlers, never two.
    for (const std::uint64_t id : m_subscriptions)
        bus->unsubscribe(id);
    m_subscriptions = {
        bus->subscribe<MeshUploadRequestedEvent>([this](MeshUploadRequestedEvent& e) {
            if (!core::session::TrainingSession::blocksCloudWrite(e.patientId, e.localPath))
                uploadMesh(e.localPath, e.fileName, e.patientId, e.scanType, e.fileHash);
        }),
        bus->subscribe<FetchMeshRecordsRequestedEvent>([this](FetchMeshRecordsRequestedEvent& e) {
            fetchPatientMeshes(e.patientId, e.scanType, false);
        }),
        bus->subscribe<MeshDownloadRequestedEvent>([this](MeshDownloadRequestedEvent& e) {
            downloadMeshFile(e.storagePath, e.meshUuid, e.localPath, {e.slot, e.requester}, false);
        }),
        bus->subscribe<CranialImagesUploadRequestedEvent>([this](CranialImagesUploadRequestedEvent& e) {
            std::function<void(bool)> done = std::move(e.onFinished);
            if (core::session::TrainingSession::blocksCloudWrite({}, e.meshFileName.toStdString())) {
                if (done)
                    done(true);
                return;
            }
            QJsonArray slices;
            for (const HeadSlicerSliceRow& row : e.slices)
                slices.append(QJsonObject {{QStringLiteral("nominalMm"), row.roundedHeightMm},
                    {QStringLiteral("heightAboveZMinMm"), row.heightMm},
                    {QStringLiteral("ap"), row.apChordMm}, {QStringLiteral("ml"), row.mlChordMm},
                    {QStringLiteral("diagonal1"), row.diagonal1Mm},
                    {QStringLiteral("diagonal2"), row.diagonal2Mm},
                    {QStringLiteral("circumference"), row.hullPerimeterMm},
                    {QStringLiteral("vol"), row.slabVolumeMm3}, {QStringLiteral("q1"), row.q1VolumeMm3},
                    {QStringLiteral("q2"), row.q2VolumeMm3}, {QStringLiteral("q3"), row.q3VolumeMm3},
                    {QStringLiteral("q4"), row.q4VolumeMm3}});
            uploadCranialImages(e.meshFileName, e.photos, e.manualPhotos, slices, e.meshUploadId,
                e.smoothingApplied, std::move(done));
        }),
        bus->subscribe<CranialUploadAbortRequestedEvent>(
            [this](CranialUploadAbortRequestedEvent&) { abortCranialUpload(); }),
        bus->subscribe<MeshScanDateUpdateRequestedEvent>([this](MeshScanDateUpdateRequestedEvent& e) {
            if (!core::session::TrainingSession::isActive())
                updateMeshScanDate(e.meshUuid, e.scanDate);
        }),
        bus->subscribe<CranialImagesDownloadRequestedEvent>([this](CranialImagesDownloadRequestedEvent& e) {
            if (e.byMeshUuid && !e.meshUploadId.isEmpty())
                fetchCranialSnapshotMeta(e.meshUploadId, e.slot);
            else if (!e.meshUploadId.isEmpty())
                fetchLatestCranialSnapshot(e.meshUploadId, e.slot, e.sliceMetricsOnly, false);
            else
                fetchLatestCranialSnapshot(e.meshFilename, e.slot, e.sliceMetricsOnly, true);
        }),
    };
}

// --- shared helpers ------------------------------------------------------------------

QNetworkRequest StorageManagerImpl::request(const QUrl& url, bool json, int transferTimeoutMs) const
{
    const std::string token = currentToken();
    const QByteArray bearer = token.empty() ? m_anonKey : QByteArray::fromStdString(token);
    const int timeoutMs = transferTimeoutMs > 0 ? transferTimeoutMs : m_seams.transferTimeoutMs;
    return json ? backendrequest::jsonRequest(url, m_anonKey, bearer, timeoutMs)
                : backendrequest::authorizedRequest(url, m_anonKey, bearer, timeoutMs);
}

std::string StorageManagerImpl::currentUserId() const
{
    return m_users ? m_users->getCurrentUserId() : std::string();
}

std::string StorageManagerImpl::currentToken() const
{
    return m_users ? m_users->getCurrentUserAuthToken() : std::string();
}

bool StorageManagerImpl::handlerMayRun()
{
    return !QCoreApplication::closingDown();
}

void StorageManagerImpl::refreshSession()
{
    // The server refused the token as expired: renew it now, whatever its age.
    if (AuthManager* auth = authManager())
        auth->refreshNow();
}

void StorageManagerImpl::renewOrFail(const std::string& token, bool alreadyRetried,
    std::function<void()> retry, std::function<void(const std::string&)> fail)
{
    if (alreadyRetried) {
        refreshSession();
        fail(sessionExpiredText().toStdString());
        return;
    }
    waitForSession(token, [retry = std::move(retry), fail = std::move(fail)](bool renewed) {
        if (renewed)
            retry();
        else
            fail(sessionExpiredText().toStdString());
    });
}

void StorageManagerImpl::waitForSession(
    const std::string& previousToken, std::function<void(bool)> completion)
{
    backendsession::renewSession(authManager(), m_users, previousToken, this,
        {m_seams.sessionWaitMs, m_seams.sessionPollMs}, std::move(completion));
}

// --- upload entry and file checks --------------------------------------------------------

void StorageManagerImpl::uploadMesh(const std::string& localPath, const std::string& fileName)
{
    uploadMesh(localPath, fileName, {}, {}, {});
}

void StorageManagerImpl::uploadMesh(const std::string& localPath, const std::string& fileName,
    const std::string& patientId, const std::string& scanType, const std::string& fileHash)
{
    std::string error;
    if (!validateUploadFile(localPath, error)) {
        publishUploadFailure(fileName, patientId, error);
        return;
    }
    performUpload(localPath, fileName, patientId, scanType, 1,
        fileHash.empty() ? std::nullopt : std::optional<std::string>(fileHash), false);
}

bool StorageManagerImpl::validateUploadFile(const std::string& localPath, std::string& error)
{
    const QFileInfo info(qs(localPath));
    if (!info.exists() || !info.isFile())
        error = "File does not exist";
    else if (info.size() > kMaxUploadBytes)
        error = "File size exceeds 100MB limit";
    else if (info.size() == 0)
        error = "File is empty";
    else if (const QString suffix = info.suffix().toLower(); suffix != QLatin1String("ply")
             && suffix != QLatin1String("stl") && suffix != QLatin1String("obj")
             && suffix != QLatin1String("vtp"))
        error = "Invalid file type. Only PLY, STL, OBJ, and VTP files are allowed";
    else
        return true;
    return false;
}

std::string StorageManagerImpl::computeFileHash(const std::string& localPath)
{
    return FileManager::calculateMD5(localPath);
}

std::string StorageManagerImpl::storageFolderFor(const std::string& patientId, const std::string& fileHash)
{
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$"));
    if (uuid.match(qs(patientId)).hasMatch())
        return patientId;
    return "local_" + fileHash.substr(0, 16);
}

void StorageManagerImpl::publishUploadFailure(
    const std::string& fileName, const std::string& patientId, const std::string& message, bool canRetry)
{
    MeshUploadedEvent event;
    event.fileName = fileName;
    event.patientId = patientId;
    event.errorMessage = message;
    event.canRetry = canRetry;
    publish(event);
}

// --- the storage upload ----------------------------------------------------------------------

void StorageManagerImpl::performUpload(const std::string& localPath, const std::string& fileName,
    const std::string& patientId, const std::string& scanType, int attempt,
    const std::optional<std::string>& hash, bool sessionRetried)
{
    if (!hash) {
        auto* watcher = new QFutureWatcher<std::string>(this);
        connect(watcher, &QFutureWatcher<std::string>::finished, this,
            [this, watcher, localPath, fileName, patientId, scanType, attempt, sessionRetried] {
                const std::string computed = watcher->result();
                watcher->deleteLater();
                if (!m_destroying)
                    performUpload(
                        localPath, fileName, patientId, scanType, attempt, computed, sessionRetried);
            });
        watcher->setFuture(QtConcurrent::run(&StorageManagerImpl::computeFileHash, localPath));
        return;
    }

    auto* file = new QFile(qs(localPath));
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        publishUploadFailure(fileName, patientId, "Cannot open file for reading");
        return;
    }
    UploadContext context {
        localPath, fileName, *hash, file->size(), attempt, patientId, scanType, {}, sessionRetried, {}};
    const std::string userId = currentUserId();
    if (userId.empty()) {
        delete file;
        publishUploadFailure(fileName, patientId, "Upload requires a signed-in user");
        return;
    }
    if (!patientId.empty())
        context.storageFolder = storageFolderFor(patientId, *hash);

    QByteArray url = QByteArray::fromStdString(m_baseUrl) + "/storage/v1/object/"
        + QByteArray::fromStdString(m_bucket) + '/' + QUrl::toPercentEncoding(qs(userId));
    if (!patientId.empty())
        url += '/' + QUrl::toPercentEncoding(qs(context.storageFolder));
    url += '/' + QUrl::toPercentEncoding(qs(fileName));

    const std::string token = currentToken();
    context.accessToken = token.empty() ? m_anonKey.toStdString() : token;
    QNetworkRequest upload = backendrequest::authorizedRequest(QUrl::fromEncoded(url, QUrl::TolerantMode),
        m_anonKey, QByteArray::fromStdString(context.accessToken), m_seams.transferTimeoutMs);
    upload.setRawHeader("x-upsert", "true");
    upload.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));

    QNetworkReply* reply = m_network->post(upload, file);
    file->setParent(reply); // streamed from disk, closed with the reply
    pendingUploads[reply] = context;

    const std::int64_t fileSize = context.fileSize;
    connect(
        reply, &QNetworkReply::uploadProgress, this, [this, fileName, fileSize](qint64 sent, qint64 total) {
            if (!handlerMayRun() || m_destroying || total <= 0)
                return;
            publish(MeshUploadProgressEvent {fileName, static_cast<int>(sent * 100 / total), sent, fileSize});
        });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (!handlerMayRun() || m_destroying) {
            reply->deleteLater();
            return;
        }
        handleFileUploadReply(reply);
    });
    connect(reply, &QObject::destroyed, this, [this, reply] {
        if (!m_destroying)
            pendingUploads.erase(reply);
    });
}

void StorageManagerImpl::handleFileUploadReply(QNetworkReply* reply)
{
    reply->deleteLater();
    const auto found = pendingUploads.find(reply);
    if (found == pendingUploads.end())
        return;
    const UploadContext context = found->second;
    pendingUploads.erase(found);

    if (reply->error() != QNetworkReply::NoError) {
        const QByteArray body = reply->readAll();
        if (isJwtExpiredReply(reply->error(), httpStatus(reply), body)) {
            renewOrFail(
                context.accessToken, context.sessionRetried,
                [this, context] {
                    performUpload(context.localPath, context.fileName, context.patientId, context.scanType,
                        context.attempt, context.fileHash, true);
                },
                [this, context](const std::string& text) {
                    publishUploadFailure(context.fileName, context.patientId, text, true);
                });
            return;
        }
        // An address refused by the request rules stays refused: not tried again.
        const backendrequest::Failure failure = backendrequest::failureOf(reply);
        const bool mayRepeat = failure != backendrequest::Failure::InsecureAddress
            && failure != backendrequest::Failure::RedirectRefused;
        if (mayRepeat && context.attempt < kMaxUploadAttempts) {
            performUpload(context.localPath, context.fileName, context.patientId, context.scanType,
                context.attempt + 1, context.fileHash, context.sessionRetried);
            return;
        }
        publishUploadFailure(context.fileName, context.patientId,
            "Upload failed after " + std::to_string(context.attempt) + (context.attempt == 1 ? " attempt: " : " attempts: ")
                + backendrequest::failureText(reply).toStdString(),
            mayRepeat);
        return;
    }

    const QString key
        = QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("Key")).toString();
    std::string storagePath = currentUserId();
    if (!context.storageFolder.empty())
        storagePath += "/" + context.storageFolder;
    storagePath += "/" + context.fileName;
    const std::string authenticated = m_baseUrl + "/storage/v1/object/authenticated/";
    const std::string cloudUrl
        = key.isEmpty() ? authenticated + m_bucket + "/" + storagePath : authenticated + key.toStdString();
    insertMeshRecord(context, storagePath, cloudUrl, 1, false);
}

// --- upload records and listing ----------------------------------------------------------------

void StorageManagerImpl::insertMeshRecord(const UploadContext& context, const std::string& storagePath,
    const std::string& cloudUrl, int attempt, bool renewed)
{
    const std::string token = currentToken();
    QJsonObject row {{QStringLiteral("user_id"), qs(currentUserId())},
        {QStringLiteral("file_name"), qs(context.fileName)},
        {QStringLiteral("file_hash"), qs(context.fileHash)},
        {QStringLiteral("file_size"), static_cast<qint64>(context.fileSize)},
        {QStringLiteral("storage_path"), qs(storagePath)}, {QStringLiteral("cloud_url"), qs(cloudUrl)},
        {QStringLiteral("scan_type"),
            context.scanType.empty() ? QJsonValue(QJsonValue::Null) : qs(context.scanType)}};
    if (!context.patientId.empty())
        row.insert(QStringLiteral("patient_id"), qs(context.patientId));

    QNetworkRequest insert = request(
        QUrl(qs(m_baseUrl) + QStringLiteral("/rest/v1/mesh_uploads?on_conflict=storage_path")), true);
    insert.setRawHeader("Prefer", "resolution=merge-duplicates,return=representation");
    qInfo("[StorageManagerImpl] insertMeshRecord scanType=%s file=%s", context.scanType.c_str(),
        context.fileName.c_str());
    QNetworkReply* reply = m_network->post(insert, QJsonDocument(row).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, context, storagePath, cloudUrl, attempt, renewed, token] {
            handleInsertReply(reply, context, storagePath, cloudUrl, attempt, renewed, token);
        });
}

void StorageManagerImpl::handleInsertReply(QNetworkReply* reply, const UploadContext& context,
    const std::string& storagePath, const std::string& cloudUrl, int attempt, bool renewed,
    const std::string& token)
{
    reply->deleteLater();
    if (!handlerMayRun() || m_destroying)
        return;
    const int status = httpStatus(reply);
    const QByteArray body = reply->readAll();
    const bool failed = reply->error() != QNetworkReply::NoError;
    const bool expired = failed && isJwtExpiredReply(reply->error(), status, body);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    QJsonValue id;
    if (document.isArray() && !document.array().isEmpty())
        id = document.array().first().toObject().value(QLatin1String("id"));
    else if (document.isObject())
        id = document.object().value(QLatin1String("id"));
    // A 2xx without the row (its answer cut short) wrote the row all the
    // same: the repeat finds it and says its id.
    if (!failed && !id.isString() && attempt < kMaxInsertAttempts) {
        insertMeshRecord(context, storagePath, cloudUrl, attempt + 1, renewed);
        return;
    }
    if (failed) {
        qWarning("[StorageManagerImpl] insertMeshRecord failed status=%d attempt=%d", status, attempt);
        // The record is an upsert on its storage path: sending it again after
        // a lost or cut answer finds the row it wrote, never a second one.
        if (!expired && backendrequest::isTransient(reply) && attempt < kMaxInsertAttempts) {
            insertMeshRecord(context, storagePath, cloudUrl, attempt + 1, renewed);
            return;
        }
        if (expired && !renewed) {
            // One renewal of the session and one repeat; the object is stored already.
            renewOrFail(
                token, false,
                [this, context, storagePath, cloudUrl, attempt] {
                    insertMeshRecord(context, storagePath, cloudUrl, attempt, true);
                },
                [this, context](const std::string& text) {
                    publishUploadFailure(context.fileName, context.patientId, text, true);
                });
            return;
        }
        if (expired)
            refreshSession();
    } else {
        qInfo("[StorageManagerImpl] insertMeshRecord ok status=%d path=%s", status, storagePath.c_str());
    }

    MeshUploadedEvent event;
    event.cloudUrl = cloudUrl;
    event.fileName = context.fileName;
    event.fileHash = context.fileHash;
    event.meshUuid = id.isString() ? id.toString().toStdString() : std::string();
    event.success = !failed;
    if (failed)
        event.errorMessage = expired ? sessionExpiredText().toStdString()
                                     : Lang::tr("sys_cloud_record_not_saved")
                                           .arg(backendrequest::failureText(reply))
                                           .toStdString();
    event.patientId = context.patientId;
    event.canRetry = failed;
    publish(event);
}

void StorageManagerImpl::publishRecordsFailure(const std::string& patientId, const std::string& message)
{
    MeshRecordsReceivedEvent event;
    event.patientId = patientId;
    event.errorMessage = message;
    publish(event);
}

void StorageManagerImpl::fetchPatientMeshes(
    const std::string& patientId, const std::string& scanType, bool alreadyRetried)
{
    const QString trimmed = qs(patientId).trimmed();
    const bool onePatient
        = !trimmed.isEmpty() && trimmed.compare(QLatin1String("dev"), Qt::CaseInsensitive) != 0;
    const std::string userId = currentUserId();
    if (userId.empty()) {
        publishRecordsFailure(patientId, Lang::tr("sys_cloud_login_required_for_scans").toStdString());
        return;
    }
    QList<backendrequest::QueryItem> query;
    if (onePatient)
        query.append({QStringLiteral("patient_id"), QStringLiteral("eq.") + trimmed});
    query.append({QStringLiteral("user_id"), QStringLiteral("eq.") + qs(userId)});
    query.append({QStringLiteral("select"), QStringLiteral("*")});
    query.append({QStringLiteral("order"), QStringLiteral("uploaded_at.desc")});
    if (!scanType.empty())
        query.append({QStringLiteral("scan_type"), QStringLiteral("eq.") + qs(scanType)});

    const std::string token = currentToken();
    QNetworkReply* reply = m_network->get(request(
        backendrequest::urlWithQuery(qs(m_baseUrl) + QStringLiteral("/rest/v1/mesh_uploads"), query), false));
    connect(reply, &QNetworkReply::finished, this, [this, reply, patientId, scanType, token, alreadyRetried] {
        handleListingReply(reply, patientId, scanType, token, alreadyRetried);
    });
}

void StorageManagerImpl::handleListingReply(QNetworkReply* reply, const std::string& patientId,
    const std::string& scanType, const std::string& token, bool alreadyRetried)
{
    reply->deleteLater();
    if (!handlerMayRun() || m_destroying)
        return;
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        if (!isJwtExpiredReply(reply->error(), httpStatus(reply), body)) {
            publishRecordsFailure(patientId, backendrequest::failureText(reply).toStdString());
        } else {
            renewOrFail(
                token, alreadyRetried,
                [this, patientId, scanType] { fetchPatientMeshes(patientId, scanType, true); },
                [this, patientId](const std::string& text) { publishRecordsFailure(patientId, text); });
        }
        return;
    }
    MeshRecordsReceivedEvent event;
    event.patientId = patientId;
    for (const QJsonValue& row : QJsonDocument::fromJson(body).array())
        event.records.push_back(recordFromRow(row.toObject()));
    event.success = true;
    publish(event);
}

void StorageManagerImpl::triggerTestUpload(const QString& patientId)
{
    auto* file = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/ortivex_test_XXXXXX.vtp"), this);
    if (!file->open()) {
        delete file;
        return;
    }
    file->write(
        "Dummy VTP content for testing storage hierarchy.\nGenerated by StorageManagerImpl dev tool.\n");
    file->close();
    uploadMesh(file->fileName().toStdString(),
        "test_data_" + std::to_string(QDateTime::currentSecsSinceEpoch()) + ".vtp", patientId.toStdString(),
        {}, {});
}

// --- signed download -----------------------------------------------------------------------------

void StorageManagerImpl::publishDownload(const std::string& url, const std::string& meshUuid,
    const std::string& localPath, const DownloadOwner& owner, const std::string& error)
{
    publish(
        MeshDownloadedEvent {url, meshUuid, localPath, owner.slot, error.empty(), error, owner.requester});
}

void StorageManagerImpl::downloadMeshFile(const std::string& storagePath, const std::string& meshUuid,
    const std::string& localPath, const DownloadOwner& owner, bool isRetry)
{
    // The target comes from a record's file name: nothing outside the folder it names.
    if (!isSafeLocalPath(qs(localPath))) {
        publishDownload(
            {}, meshUuid, localPath, owner, "Failed to open local file for writing: " + localPath);
        return;
    }
    // The record says what the file must be: its size and hash are checked
    // before the local copy is replaced.
    const std::string token = currentToken();
    const QUrl lookup = backendrequest::urlWithQuery(qs(m_baseUrl) + QStringLiteral("/rest/v1/mesh_uploads"),
        {{QStringLiteral("id"), QStringLiteral("eq.") + qs(meshUuid)},
            {QStringLiteral("select"), QStringLiteral("file_size,file_hash")}});
    QNetworkReply* reply = m_network->get(request(lookup, false));
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, storagePath, meshUuid, localPath, owner, isRetry, token] {
            reply->deleteLater();
            if (!handlerMayRun() || m_destroying)
                return;
            const QByteArray body = reply->readAll();
            if (reply->error() != QNetworkReply::NoError) {
                if (isJwtExpiredReply(reply->error(), httpStatus(reply), body))
                    renewOrFail(
                        token, isRetry,
                        [this, storagePath, meshUuid, localPath, owner] {
                            downloadMeshFile(storagePath, meshUuid, localPath, owner, true);
                        },
                        [this, meshUuid, localPath, owner](const std::string& text) {
                            publishDownload({}, meshUuid, localPath, owner, text);
                        });
                else
                    publishDownload({}, meshUuid, localPath, owner,
                        Lang::tr("sys_cloud_download_failed").arg(backendrequest::failureText(reply)).toStdString());
                return;
            }
            const QJsonArray rows = QJsonDocument::fromJson(body).array();
            if (rows.size() != 1 || !rows.first().isObject()) {
                publishDownload({}, meshUuid, localPath, owner, Lang::tr("sys_cloud_record_missing").toStdString());
                return;
            }
            const MeshUploadRecord record = recordFromRow(rows.first().toObject());
            signDownload(storagePath, meshUuid, localPath, owner, isRetry,
                ExpectedFile {record.fileSize, QString::fromStdString(record.fileHash).toLower()});
        });
}

void StorageManagerImpl::signDownload(const std::string& storagePath, const std::string& meshUuid,
    const std::string& localPath, const DownloadOwner& owner, bool isRetry, const ExpectedFile& expected)
{
    const QByteArray url = QByteArray::fromStdString(m_baseUrl) + "/storage/v1/object/sign/"
        + QByteArray::fromStdString(m_bucket) + '/' + QUrl::toPercentEncoding(qs(storagePath), "/");
    const std::string token = currentToken();
    QNetworkRequest sign = request(QUrl::fromEncoded(url, QUrl::TolerantMode), true);
    QNetworkReply* reply = m_network->post(sign, QByteArrayLiteral("{\"expiresIn\":60}"));
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, storagePath, meshUuid, localPath, owner, isRetry, token, expected] {
            handleSignReply(reply, storagePath, meshUuid, localPath, owner, isRetry, token, expected);
        });
}

void StorageManagerImpl::handleSignReply(QNetworkReply* reply, const std::string& storagePath,
    const std::string& meshUuid, const std::string& localPath, const DownloadOwner& owner, bool isRetry,
    const std::string& token, const ExpectedFile& expected)
{
    reply->deleteLater();
    if (!handlerMayRun() || m_destroying)
        return;
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        if (!isJwtExpiredReply(reply->error(), httpStatus(reply), body)) {
            publishDownload({}, meshUuid, localPath, owner, "Failed to get signed URL");
        } else {
            renewOrFail(
                token, isRetry,
                [this, storagePath, meshUuid, localPath, owner] {
                    downloadMeshFile(storagePath, meshUuid, localPath, owner, true);
                },
                [this, meshUuid, localPath, owner](
                    const std::string& text) { publishDownload({}, meshUuid, localPath, owner, text); });
        }
        return;
    }
    const QString signedUrl
        = QJsonDocument::fromJson(body).object().value(QLatin1String("signedURL")).toString();
    if (signedUrl.isEmpty()) {
        publishDownload({}, meshUuid, localPath, owner, "Supabase did not return signedURL");
        return;
    }
    downloadFromSignedUrl(
        m_baseUrl + "/storage/v1" + signedUrl.toStdString(), meshUuid, localPath, owner, expected);
}

void StorageManagerImpl::downloadFromSignedUrl(const std::string& url, const std::string& meshUuid,
    const std::string& localPath, const DownloadOwner& owner, const ExpectedFile& expected)
{
    QNetworkRequest fetch(QUrl::fromEncoded(QByteArray::fromStdString(url)));
    if (m_seams.transferTimeoutMs > 0)
        fetch.setTransferTimeout(m_seams.transferTimeoutMs);
    // Never more than the record's size (or the upload limit when it has none).
    fetch.setAttribute(backendrequest::kAnswerLimitAttribute,
        expected.size > 0 ? static_cast<qint64>(expected.size) : kMaxUploadBytes);
    QNetworkReply* reply = m_network->get(fetch);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, meshUuid, localPath, owner, expected] {
        reply->deleteLater();
        if (!handlerMayRun() || m_destroying)
            return;
        if (reply->error() != QNetworkReply::NoError) {
            publishDownload(url, meshUuid, localPath, owner,
                Lang::tr("sys_cloud_download_failed").arg(backendrequest::failureText(reply)).toStdString());
            return;
        }
        const QByteArray bytes = reply->readAll();
        const bool sizeMatches = expected.size <= 0 || bytes.size() == expected.size;
        const bool hashMatches = expected.md5Hex.isEmpty()
            || QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() == expected.md5Hex.toLatin1();
        if (!sizeMatches || !hashMatches) {
            // The local copy stays as it was.
            publishDownload(url, meshUuid, localPath, owner, Lang::tr("sys_cloud_download_mismatch").toStdString());
            return;
        }
        const QString path = qs(localPath);
        if (!QFileInfo(path).absoluteDir().exists()) {
            publishDownload(
                url, meshUuid, localPath, owner, "Failed to open local file for writing: " + localPath);
            return;
        }
        // Held in memory (at most the record's size), checked, then written once,
        // atomically: a short write leaves no half file behind and is reported.
        const ortivex::io::WriteResult written = ortivex::io::writeFileAtomically(path, bytes);
        publishDownload(url, meshUuid, localPath, owner,
            written.ok ? std::string() : "Failed to write local file: " + localPath);
    });
}

// --- scan date -------------------------------------------------------------------------------------

void StorageManagerImpl::updateMeshScanDate(const QString& meshUuid, const QDate& scanDate)
{
    MeshScanDateUpdatedEvent answer {meshUuid, scanDate, false, {}};
    if (meshUuid.isEmpty()) {
        answer.errorMessage = QStringLiteral("mesh uuid boş");
        publish(answer);
        return;
    }
    const std::string userId = currentUserId();
    if (userId.empty()) {
        answer.errorMessage = QStringLiteral("oturum yok");
        publish(answer);
        return;
    }
    const QUrl url = backendrequest::urlWithQuery(qs(m_baseUrl) + QStringLiteral("/rest/v1/mesh_uploads"),
        {{QStringLiteral("id"), QStringLiteral("eq.") + meshUuid},
            {QStringLiteral("user_id"), QStringLiteral("eq.") + qs(userId)}});
    QNetworkRequest patch = request(url, true);
    patch.setRawHeader("Prefer", "return=minimal");
    const QJsonObject body {{QStringLiteral("scan_date"),
        scanDate.isValid() ? QJsonValue(scanDate.toString(QStringLiteral("yyyy-MM-dd")))
                           : QJsonValue(QJsonValue::Null)}};
    QNetworkReply* reply
        = m_network->sendCustomRequest(patch, "PATCH", QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer]() mutable {
        reply->deleteLater();
        if (!handlerMayRun() || m_destroying)
            return;
        const int status = httpStatus(reply);
        answer.success = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
        if (!answer.success) {
            answer.errorMessage = backendrequest::failureText(reply);
            if (isJwtExpiredReply(reply->error(), status, {})) {
                refreshSession();
                answer.errorMessage = sessionExpiredText();
            }
        }
        publish(answer);
    });
}
