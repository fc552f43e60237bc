#pragma once

#include "core/EventBus.h"
#include "infrastructure/backend/SessionRenewal.h"
#include "infrastructure/backend/StorageManager.h"
#include "infrastructure/backend/SupabaseConfig.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class UserManager;
struct CranialImagesDownloadedEvent;
struct CranialImagesUploadRequestedEvent;

/// What the storage client reaches outside itself; tests shorten the waits.
struct StorageClientSeams {
    std::optional<SupabaseConfig> config; ///< unset: SupabaseConfig::instance()
    int sessionWaitMs = 15000; ///< how long waitForSession waits at most for a new access token
    int sessionPollMs = 250; ///< how often it looks
    /// Wait before the second save attempt of a cranial snapshot; the third
    /// waits three times as long.
    int cranialRetryBaseMs = 1000;
    /// Transfer time-out of every request (no byte moved for this long),
    /// milliseconds; 0: the backend requests' default.
    int transferTimeoutMs = 0;
};

/// One storage upload in flight.
struct UploadContext {
    std::string localPath;
    std::string fileName; ///< storage file name (last segment of the object path)
    std::string fileHash; ///< MD5, 32 lower-case hex digits; may be empty
    std::int64_t fileSize = 0; ///< bytes, when the upload started
    int attempt = 1; ///< 1, 2 or 3
    std::string patientId; ///< may be empty
    std::string scanType; ///< may be empty
    std::string accessToken; ///< the bearer this request was sent with
    bool sessionRetried = false; ///< already repeated once after a session renewal
    std::string storageFolder; ///< middle segment of the object path; empty without a patient
};

/// The storage client of the clinic backend: scans to the bucket
/// "mesh-uploads" with a record in `mesh_uploads`, the listing of those
/// records, downloads through signed URLs, the cranial snapshots of a scan
/// (`cranial_snapshots`, the procedure `cranial_snapshot_meta`) and scan dates.
///
/// It works through the bus only: subscribeToEvents adds seven handlers
/// (workspace lifetime) for MeshUploadRequestedEvent,
/// FetchMeshRecordsRequestedEvent, MeshDownloadRequestedEvent,
/// CranialImagesUploadRequestedEvent, CranialUploadAbortRequestedEvent,
/// MeshScanDateUpdateRequestedEvent and CranialImagesDownloadRequestedEvent;
/// each request ends in exactly one result event or callback, except while
/// the application closes or after the client is gone. Training cases never
/// reach the network. Values put into URLs are percent-encoded; no token is
/// logged.
///
/// Files failing the checks (missing, empty, over 100 MiB, not PLY, STL, OBJ
/// or VTP) never reach the network. An upload is hashed (MD5 on Qt's global
/// thread pool) unless a hash was given, streamed from the open file, tried
/// three times, and repeated once after the session was renewed; a storage
/// path keeps a patient's scans under the patient's id when it is a UUID,
/// else under "local_" and the start of the hash.
/// Threading: main thread, apart from the hash task.
class StorageManagerImpl : public QObject, public StorageManager {
    Q_OBJECT
public:
    /// Who asked for a download, answered back on MeshDownloadedEvent.
    struct DownloadOwner {
        int slot = 0;
        std::string requester;
    };

    StorageManagerImpl(
        EventBus* bus, AuthManager* auth, UserManager* users, QObject* parent, StorageClientSeams seams = {});
    /// Drops the uploads in flight without publishing anything.
    ~StorageManagerImpl() override;

    /// Adds the seven subscriptions (workspace lifetime) again; those of an
    /// earlier call are ended first.
    void subscribeToEvents();

    void uploadMesh(const std::string& localPath, const std::string& fileName) override;
    /// Checks the file, then uploads it; an empty `fileHash` is computed first.
    void uploadMesh(const std::string& localPath, const std::string& fileName, const std::string& patientId,
        const std::string& scanType, const std::string& fileHash);

    /// Whether the file may be uploaded; on false `error` holds the English message.
    static bool validateUploadFile(const std::string& localPath, std::string& error);
    /// MD5 of the file as 32 lower-case hex digits, streamed; empty when it
    /// cannot be read. Touches no member (runs on a worker thread).
    static std::string computeFileHash(const std::string& localPath);
    /// The middle segment of a patient's object path: the patient id when it
    /// is a UUID of versions 1 to 5 (standard variant, either case), else
    /// "local_" and the first 16 digits of the hash.
    static std::string storageFolderFor(const std::string& patientId, const std::string& fileHash);

    /// backendsession::renewSession from `previousToken` with the seams'
    /// wait: `completion` gets true once a new access token is held, false
    /// when the refresh ended without one or after the wait. Returns at once.
    void waitForSession(const std::string& previousToken, std::function<void(bool)> completion);

    /// For a reply refused as an expired session: with `alreadyRetried` asks
    /// for a refresh and calls `fail` with the session-expired text; else
    /// waits for a new token (waitForSession from `token`) and calls `retry`,
    /// or `fail` when none came.
    void renewOrFail(const std::string& token, bool alreadyRetried, std::function<void()> retry,
        std::function<void(const std::string&)> fail);

    /// Lists the signed-in user's upload records (of one patient unless the
    /// trimmed id is empty or "dev"); answered by MeshRecordsReceivedEvent.
    void fetchPatientMeshes(const std::string& patientId, const std::string& scanType, bool alreadyRetried);

    /// Uploads a small generated file (a developer tool; nothing calls it).
    Q_INVOKABLE void triggerTestUpload(const QString& patientId);

    /// Reads the upload record `meshUuid` (its size and hash), signs the
    /// object's URL for 60 s, fetches at most the record's size, checks size
    /// and MD5 against the record, and only then replaces `localPath`;
    /// answered by MeshDownloadedEvent. A path that is not absolute or holds
    /// a ".." segment is refused before anything is sent.
    void downloadMeshFile(const std::string& storagePath, const std::string& meshUuid,
        const std::string& localPath, const DownloadOwner& owner, bool isRetry);

    /// Saves the cranial pictures and slice metrics of a scan, merged with the
    /// stored row; `onFinished` gets true when saved or when there was nothing
    /// to save.
    void uploadCranialImages(const QString& meshFilename, const QMap<QString, QImage>& presetImages,
        const QMap<QString, QImage>& manualImages, const QJsonArray& sliceMetrics,
        const QString& meshUploadId, bool isSmoothingApplied, std::function<void(bool)> onFinished);
    /// Aborts the cranial lookup or save in flight, if any.
    void abortCranialUpload();
    /// Every non-null image as base64 text of its JPEG (quality 85), by key.
    static QJsonObject encodeImagesToJson(const QMap<QString, QImage>& images);

    /// The newest snapshot row of the signed-in user for an upload id or a
    /// file name; answered by CranialImagesDownloadedEvent (nothing for an empty key).
    void fetchLatestCranialSnapshot(
        const QString& key, int panelIndex, bool sliceMetricsOnly, bool byFileName);
    /// The picture keys, smoothing flag and slice metrics of an upload's snapshot.
    void fetchCranialSnapshotMeta(const QString& meshUploadId, int panelIndex);

    /// Sets (an invalid date: clears) the scan date of an upload record;
    /// answered by MeshScanDateUpdatedEvent.
    void updateMeshScanDate(const QString& meshUuid, const QDate& scanDate);

private:
    void performUpload(const std::string& localPath, const std::string& fileName,
        const std::string& patientId, const std::string& scanType, int attempt,
        const std::optional<std::string>& hash, bool sessionRetried);
    void handleFileUploadReply(QNetworkReply* reply);
    /// Writes the upload's record (an upsert on its storage path): repeated
    /// up to three times after a lost or cut answer, and once after a
    /// session renewal (`renewed` then true).
    void insertMeshRecord(const UploadContext& context, const std::string& storagePath,
        const std::string& cloudUrl, int attempt, bool renewed);
    void handleInsertReply(QNetworkReply* reply, const UploadContext& context, const std::string& storagePath,
        const std::string& cloudUrl, int attempt, bool renewed, const std::string& token);
    void handleListingReply(QNetworkReply* reply, const std::string& patientId, const std::string& scanType,
        const std::string& token, bool alreadyRetried);
    /// `canRetry`: the failure was the network's or the server's, so the
    /// same request may succeed later.
    void publishUploadFailure(const std::string& fileName, const std::string& patientId,
        const std::string& message, bool canRetry = false);
    void publishRecordsFailure(const std::string& patientId, const std::string& message);

    /// What a downloaded file must be, from its upload record (0 or empty: unknown).
    struct ExpectedFile {
        std::int64_t size = 0;
        QString md5Hex;
    };
    void signDownload(const std::string& storagePath, const std::string& meshUuid,
        const std::string& localPath, const DownloadOwner& owner, bool isRetry, const ExpectedFile& expected);
    void handleSignReply(QNetworkReply* reply, const std::string& storagePath, const std::string& meshUuid,
        const std::string& localPath, const DownloadOwner& owner, bool isRetry, const std::string& token,
        const ExpectedFile& expected);
    void downloadFromSignedUrl(const std::string& url, const std::string& meshUuid,
        const std::string& localPath, const DownloadOwner& owner, const ExpectedFile& expected);
    void publishDownload(const std::string& url, const std::string& meshUuid, const std::string& localPath,
        const DownloadOwner& owner, const std::string& error);

    struct CranialSave;
    void handleCranialLookupReply(QNetworkReply* reply, CranialSave save);
    void saveCranialSnapshot(CranialSave save, int attempt);
    void handleCranialSaveReply(QNetworkReply* reply, CranialSave save, int attempt);
    void releaseCranialReply(QNetworkReply* reply);
    void handleSnapshotReply(QNetworkReply* reply, const QString& key, int panelIndex, bool sliceMetricsOnly);
    void handleMetaReply(QNetworkReply* reply, const QString& meshUploadId, int panelIndex);
    /// A failed read-back: asks for a refresh on an expired session and
    /// publishes `answer` as it stands (unsuccessful). False when the reply succeeded.
    bool publishedFailure(QNetworkReply* reply, const CranialImagesDownloadedEvent& answer);

    /// The request's "apikey" and "Authorization" headers (the user's token,
    /// else the anonymous key); with `json` the JSON content type as well.
    QNetworkRequest request(const QUrl& url, bool json, int transferTimeoutMs = 0) const;
    std::string currentUserId() const;
    std::string currentToken() const;
    /// Whether a reply handler may still run (the application is not closing).
    static bool handlerMayRun();
    /// Asks the authentication client for a refresh, when there is one.
    void refreshSession();
    template <typename E> void publish(E event)
    {
        if (EventBus* bus = eventBus())
            bus->publish(std::move(event));
    }

    QNetworkAccessManager* m_network = nullptr;
    std::map<QNetworkReply*, UploadContext> pendingUploads;
    QPointer<QNetworkReply> currentCranialReply;
    UserManager* m_users = nullptr;
    std::string m_baseUrl;
    std::string m_bucket = "mesh-uploads";
    QByteArray m_anonKey;
    StorageClientSeams m_seams;
    std::vector<std::uint64_t> m_subscriptions;
    bool m_destroying = false;
};
