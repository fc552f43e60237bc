#pragma once

#include "infrastructure/logging/SealedLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace infrastructure::logging {

/// Moves finished sealed log files (<prefix>_*.enc) into the backend bucket
/// "client-logs" as <device>/<yyyy-MM-dd>/<file name> and deletes each local
/// file once the backend has it (an object that exists already counts as
/// delivered: uploads never replace one).
///
/// Every minute (first after 15 s), when the file logger finishes a file,
/// when the shell window closes and when the application quits, a scan on a
/// one-thread pool asks the file logger to finish its current file (when it
/// is older than 60 s, 5 min once this uploader rotated one, at once on
/// close and quit; Config's timing may shorten these), re-seals plain logs
/// of older versions (<prefix>.log, <prefix>_*.log), finishes ".enc.part"
/// files a crashed run left behind, and lists the finished files; they are
/// then uploaded one at a time, oldest first, streamed from disk, with the
/// signed-in user's access token as bearer: the backend takes a device's logs
/// only from its clinic's signed-in users and records who wrote each file.
/// While nobody is signed in the files wait on disk for a later scan.
///
/// Failures: a client error (4xx) keeps the file, and the third in a row
/// stops the uploader for the run; any other failure drops the queue until a
/// scan 2 min later. Without an upload URL nothing is uploaded and nothing is
/// rotated: the files stay on disk, pruned by the file logger. Nothing is
/// reported to the user or the log.
///
/// Threading: a QObject of the main thread; requestScan may be called from
/// any thread; the scan touches only its copies and the file logger's
/// functions (which lock the logger).
class SealedLogUploader : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstScanMs = 15000;
    static constexpr int kScanIntervalMs = 60000;
    static constexpr std::int64_t kActiveFileAgeMs = 60000;
    static constexpr std::int64_t kActiveFileAgeAfterRotationMs = 300000;
    static constexpr int kRetryAfterFailureMs = 120000;
    static constexpr int kUploadTimeoutMs = 120000;
    static constexpr int kQuitTimeLimitMs = 3000;
    static constexpr int kLegacyBlockBytes = 1048576;

    struct Config {
        QString logFolder; ///< where the file logger writes
        QString filePrefix; ///< "ortivex_events"
        QString deviceId; ///< the diagnostics logger's device id
        QString uploadUrl; ///< base URL + "/storage/v1/object/client-logs"; empty: no uploads
        QByteArray apiKey; ///< the backend's anonymous key
        /// The signed-in user's access token, read on the main thread before
        /// each upload; empty or unset: nobody signed in, nothing is uploaded.
        std::function<QByteArray()> accessToken;
        std::function<bool(std::int64_t ms)> rotate; ///< the file logger's rotateIfOlderThan
        std::function<QString()> currentFile; ///< the file logger's current ".enc.part" path
        int firstScanMs = kFirstScanMs; ///< after start
        int scanIntervalMs = kScanIntervalMs; ///< between scans
        /// Age at which a scan finishes the active file; the second once this uploader rotated one.
        std::int64_t activeFileAgeMs = kActiveFileAgeMs;
        std::int64_t activeFileAgeAfterRotationMs = kActiveFileAgeAfterRotationMs;
    };

    /// `network`: used for the uploads; null: an own one, child of the uploader.
    explicit SealedLogUploader(
        Config config, QObject* parent = nullptr, QNetworkAccessManager* network = nullptr);
    /// Waits for a running scan; its result is not delivered.
    ~SealedLogUploader() override;

    /// Starts the scan cycle and hooks the application's quit (3 s of uploads).
    void start();
    /// Asks for a scan; callable from any thread.
    void requestScan();
    /// Finishes the active file, uploads what is finished, then calls `done`
    /// once, at the latest after `timeoutMs`; from then on the uploader is
    /// quitting. A second call before the first finished replaces its `done`.
    void uploadBeforeClose(std::function<void()> done, int timeoutMs);
    /// At quit: finishes the active file and uploads within `timeoutMs` in a
    /// nested event loop (no legacy or stale-file work). Nothing after a close.
    void uploadBeforeQuit(int timeoutMs);

    /// After three client errors in a row: nothing more for this run.
    bool isStopped() const { return m_stopped; }
    bool isIdle() const { return !m_scanRunning && !m_uploadInFlight && !m_rescanPending; }

    /// "<device part>/<yyyy-MM-dd>/<file name>"; the day from the name's time
    /// stamp, else `now`'s UTC date. The device part keeps ASCII letters,
    /// digits and "-" of `deviceId`, at most 128, else "unknown-device".
    static QString objectPathFor(
        const QString& deviceId, const QString& prefix, const QString& fileName, const QDateTime& now);
    /// The UTC time in "<prefix>_yyyyMMddTHHmmss..."; invalid when there is none.
    static QDateTime timestampFromFileName(const QString& prefix, const QString& fileName);
    /// The scan's file work (see the class comment) at `now`; returns the
    /// absolute paths of the finished files, sorted by name. `activePath`
    /// (the logger's current file) is never touched.
    static QStringList scanLogDirectory(const QString& directory, const QString& prefix, const LogKey& key,
        const QDateTime& now, const QString& activePath);

private:
    void startScan();
    void scanFinished(const QStringList& files);
    void uploadNext();
    void handleUploadReply(QNetworkReply* reply, QFile* file, const QString& path);
    void becomeIdle();
    void finishClose();

    Config m_config;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_scanTimer = nullptr;
    QThreadPool m_pool;
    QStringList m_queue;
    QString m_currentUpload;
    std::function<void()> m_idleCallback;
    std::function<void()> m_closeCallback;
    QPointer<QTimer> m_deadlineTimer;
    bool m_quitting = false;
    bool m_forceRotation = false;
    std::atomic<bool> m_rotatedByUploader {false};
    bool m_scanRunning = false;
    bool m_rescanPending = false;
    bool m_uploadInFlight = false;
    bool m_stopped = false;
    int m_clientErrors = 0;
};

} // namespace infrastructure::logging
