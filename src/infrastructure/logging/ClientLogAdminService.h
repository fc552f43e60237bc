#pragma once

#include "infrastructure/logging/SealedLog.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>

#include <cstdint>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace infrastructure::logging {

/// Retrieval of every installation's sealed client logs for platform
/// administrators: the administrator check, browsing the "client-logs" bucket
/// (device/yyyy-MM-dd/file.enc), and runs that download and decrypt logs into
/// a folder of JSON-lines files (download) or into memory (fetchToMemory).
///
/// The log private key is fetched from the backend at the start of each run
/// and wiped when the run ends, on abort and in the destructor; reply bodies
/// holding it and decrypted buffers are wiped. Every path built from listing
/// names is validated before any request or file write; files are written
/// atomically. Failures are error codes of LogAdminCodes.h, never exceptions;
/// the API key and tokens are never logged.
///
/// Threading: the service's thread (the main thread) for every call, reply and
/// signal; decryption runs on a private one-thread pool. Late replies and
/// decryption results are dropped by generation counters.
class ClientLogAdminService : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString baseUrl; ///< without a trailing slash
        QByteArray apiKey; ///< the backend's anonymous key, sent as "apikey"
        /// The signed-in user's access token; empty (or no function) when signed out.
        std::function<QString()> accessTokenProvider;
    };

    struct ListEntry {
        QString name; ///< relative to the listed prefix
        bool isFolder = false;
        qint64 size = -1; ///< bytes; -1 when the listing gives none
        QString owner; ///< the user who uploaded the file; empty when the listing names none
    };

    /// What reading a sealed file found besides its records (bits of `notes`).
    enum SourceNote : int {
        noteCut = 1, ///< its end is missing: it was cut
        noteNotKnownWhole = 2, ///< an older file without end marker: not known to be whole
        noteTrailingBytes = 4, ///< bytes after its end, or after its last whole chunk, are not shown
        /// Not known to be uploaded by a signed-in user into the device's
        /// folder (the listing names no uploader): its records may not be the device's.
        noteForeign = 8,
    };

    struct Result {
        bool ok = false; ///< the run went through its whole file list
        int total = 0; ///< files queued
        int decrypted = 0; ///< decrypted (and written, in a download run)
        int failed = 0;
        int truncated = 0; ///< decrypted files that were cut (noteCut)
        int notKnownWhole = 0; ///< decrypted files of the older format (noteNotKnownWhole)
        int trailingBytes = 0; ///< decrypted files with bytes not shown (noteTrailingBytes)
        int foreign = 0; ///< decrypted storage objects without a known uploader (noteForeign)
        QString folder; ///< the download folder; empty for a memory run
        QString code; ///< error code when !ok
        QString detail;
    };

    /// Without `network` the service makes its own, as its child.
    ClientLogAdminService(Config config, QObject* parent = nullptr, QNetworkAccessManager* network = nullptr);
    /// Waits for the decryption in progress, then wipes the key.
    ~ClientLogAdminService() override;

    /// Answers adminChecked once, unless a later checkAdmin or abort supersedes it.
    void checkAdmin();
    /// Lists one level of the bucket ("" , "device/" or "device/date/"); answers
    /// browsed (entries as maps of name, isFolder, size) or browseFailed.
    void browse(const QString& prefix);
    /// Drops outstanding browses and admin checks; ends an active run with "aborted".
    void abort();

    /// Downloads the sealed files of the last `days` UTC days (1..366) of the
    /// devices whose id starts with `deviceFilter` into `folder`/device/date/
    /// name.jsonl. False, with no effect, while a run is active; the outcome
    /// is reported by finished.
    bool download(const QString& deviceFilter, int days, const QString& folder);
    /// Decrypts storage objects (device/date/name.enc, duplicates dropped) and
    /// local sealed files into memory: memoryLogReady per file, then
    /// memoryFetchFinished. False, with no effect, while a run is active.
    bool fetchToMemory(const QStringList& remotePaths, const QStringList& localFiles);
    bool isRunning() const { return m_runActive; }

    static bool isValidObjectPath(const QString& path);
    static bool isValidBrowsePrefix(const QString& prefix);
    static bool isValidDeviceId(const QString& text);
    static bool isValidDateName(const QString& text);
    static bool isValidLogFileName(const QString& text);
    /// The error code of a failed reply from its status and body markers.
    static QString classifyError(int httpStatus, const QByteArray& body);
    /// Device ids: trimmed, only A-Z a-z 0-9 "-", at most 128 characters.
    static QString normalizeDeviceFilter(const QString& text);
    /// The valid date names within the `days` days up to `runDate`, oldest first.
    static QStringList selectDates(const QStringList& names, int days, const QDate& runDate);
    /// folder/device/date/name.jsonl for device/date/name.enc; empty when invalid.
    static QString targetPathFor(const QString& folder, const QString& objectPath);
    static QList<ListEntry> parseListEntries(const QByteArray& body);

Q_SIGNALS:
    void adminChecked(bool isAdmin);
    void progress(int done, int total);
    void finished(infrastructure::logging::ClientLogAdminService::Result result);
    /// `truncatedTail`: the file was cut; `notes`: SourceNote bits.
    void memoryLogReady(QString source, QByteArray plaintext, bool truncatedTail, int notes);
    void memoryFetchFinished(infrastructure::logging::ClientLogAdminService::Result result);
    void browsed(QString prefix, QVariantList entries);
    void browseFailed(QString prefix, QString code, QString detail);

private:
    struct DecryptOutcome {
        bool ok = false;
        bool truncatedTail = false;
        int notes = 0;
        QByteArray plaintext;
    };
    static int notesOf(const SealedLogReadResult& read);

    QString currentToken() const;
    QNetworkRequest makeRequest(const QString& path, const QString& token) const;
    QNetworkReply* postJson(const QString& path, const QByteArray& body);
    void fetchPrivateKey(std::function<void()> continuation);
    void wipeKey();
    void browsePage(const QString& prefix, int offset, std::shared_ptr<QList<ListEntry>> entries);

    bool beginRun(const QString& folder, bool memory);
    void finishRun(bool ok);
    void failRun(const QString& code, const QString& detail);
    void nextListing();
    void listRunPage(const QString& prefix, int offset);
    void onRunListReply(QNetworkReply* reply, const QString& prefix, int offset);
    void processNextFile();
    void onFileReply(QNetworkReply* reply, const QString& objectPath);
    void countFailedFile();
    void submitDecrypt(const QByteArray& bytes, const QString& source, bool remote);
    void onDecryptDone(std::uint64_t generation, const QString& source, DecryptOutcome outcome);
    static DecryptOutcome decryptToFile(const QByteArray& bytes, const LogKey& key, const QString& target);
    static DecryptOutcome decryptToMemory(const QByteArray& bytes, const LogKey& key);

    Config m_config;
    QNetworkAccessManager* m_network = nullptr;
    QThreadPool m_pool;
    LogKey m_privateKey {};
    bool m_keyLoaded = false;
    bool m_runActive = false;
    bool m_memoryMode = false;
    std::uint64_t m_runGeneration = 0;
    std::uint64_t m_browseGeneration = 0;
    std::uint64_t m_adminGeneration = 0;
    QString m_runToken;
    QList<QPointer<QNetworkReply>> m_trackedReplies;
    Result m_result;

    QString m_deviceFilter;
    int m_days = 1;
    QString m_runFolder;
    QDate m_runDate;
    QList<ListEntry> m_listing;
    /// Object path -> uploader, from every listing seen (main thread).
    QHash<QString, QString> m_owners;
    QStringList m_prefixQueue;
    QStringList m_fileQueue;
    int m_nextFileIndex = 0;
    int m_pendingDecrypts = 0;
    bool m_downloadInFlight = false;
};

} // namespace infrastructure::logging

Q_DECLARE_METATYPE(infrastructure::logging::ClientLogAdminService::Result)
