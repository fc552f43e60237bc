#pragma once

// One release's download and installation: the package is fetched over HTTPS
// into the updater's temporary folder (streamed to disk), checked against its
// published SHA-256 and its Ed25519 signature (the release keys), its entries
// checked (no absolute path, no "..", nothing beneath a link), unpacked, its
// links checked (none pointing outside the package), and handed to the swap
// script, which replaces the installed bundle after the updater (automatic
// mode) or while it watches the status file (interactive mode). A package that
// fails a check is never unpacked or never handed over, and the status says why.
//
// The download has a size limit (the package's declared length, never more
// than DownloadLimits::maxPackageBytes) checked before each write, a bounded
// read buffer, and a transfer time-out for a stalled server; a package over the
// limit is aborted, deleted and never installed.
//
// Construction starts the work; a refused address, checksum or signature, or a
// package file that cannot be created, leaves an object already finished with
// an error (phase -1), without network traffic.
//
// Phases: -1 failed, 0 connecting, 1 downloading, 2 extracting, 3 installing,
// 4 done. A swap the script postponed finishes in phase 3, without an error.
//
// Threading: lives on the main thread. The install task runs on the global
// thread pool and changes the state only through postState (queued, in posting
// order). The destructor asks a running task to stop at its next check (tool
// waits, status polls) and waits for it, so the task never outlives the object.

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <atomic>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

/// How much a package download may take and how long it may stall.
struct DownloadLimits {
    /// Largest package taken (bytes): a package declared or received larger
    /// is refused before a byte past the limit is written, and never installed.
    qint64 maxPackageBytes = 2LL * 1024 * 1024 * 1024;
    /// A transfer that moves no byte for this long ends (milliseconds).
    int stallTimeoutMs = 120000;
};

class Downloader : public QObject {
    Q_OBJECT
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY isFinishedChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
    Q_PROPERTY(int phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    /// Keeps the current phase in postState.
    static constexpr int kKeepPhase = -1000;

    /// `signature`: the package's base64 Ed25519 signature from the signed release row.
    Downloader(const QString& version, const QString& downloadUrl, const QString& expectedSha256,
        const QString& signature, QObject* parent = nullptr, DownloadLimits limits = {});
    ~Downloader() override;

    int progress() const { return m_progress; }
    QString status() const { return m_status; }
    bool isFinished() const { return m_isFinished; }
    bool hasError() const { return m_hasError; }
    int phase() const { return m_phase; }
    QString version() const { return m_version; }
    QString packagePath() const { return m_packagePath; }
    QString installDir() const { return m_installDir; }

    /// Set by the automatic flow right after construction, before the install
    /// task can start: the script then runs in its automatic form and done() is
    /// emitted as soon as it has started.
    bool autoMode = false;

    /// True when the package file's SHA-256 equals the expected one. Reads the
    /// file in pieces. Any thread.
    bool verifyChecksum() const;
    /// True when the package file's signature verifies against the release keys. Any thread.
    bool verifySignature() const;

    /// Queues a state change to the object's thread: the error flag (1: record
    /// an error), a phase (kKeepPhase: keep) and a status text (empty: keep).
    void postState(const QString& status, int phase, int error);

    /// The reply's progress (bytes; `total` below 1 when unknown): phase 1 and,
    /// at most every 100 ms and always for the final report, the percentage
    /// and the megabytes in the status.
    void onDownloadProgress(qint64 received, qint64 total);

public Q_SLOTS:
    /// Aborts a running request (its end then deletes the package and emits
    /// done()), or deletes the package file and emits done().
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void openInstallDir();
    Q_INVOKABLE void openInstalledApp();
    /// Emits done().
    Q_INVOKABLE void close();

Q_SIGNALS:
    void progressChanged();
    void statusChanged();
    void isFinishedChanged();
    void hasErrorChanged();
    void phaseChanged();
    void done();

private:
    /// Writes what the reply holds to the package file, unless it would pass
    /// the size limit: then the reply is aborted and nothing more is written.
    void takeArrivedBytes();
    /// Ends a download that passed its size limit: the package file is deleted.
    void refuseTooLarge();
    void onDownloadFinished();
    void startInstall();
    /// The install task's body: verify, unpack, find the package root, hand over.
    void runInstall();
    /// Finds the new bundle under `packageRoot`, writes and starts the swap script.
    void runSwapScript(const QString& packageRoot, const QString& tempFolder);
    bool stopRequested() const { return m_stop.load(); }

    void fail(const QString& text);
    void setProgress(int value);
    void setStatus(const QString& text);
    void setPhase(int value);
    void setFinished(bool value);
    void recordError();

    QString m_downloadUrl;
    QString m_version;
    QString m_expectedSha256;
    QString m_signature;
    QString m_tempFolder;
    QString m_packagePath;
    QString m_installDir;
    int m_progress = 0;
    QString m_status;
    bool m_isFinished = false;
    bool m_hasError = false;
    int m_phase = 0;
    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
    QFile* m_packageFile = nullptr;
    DownloadLimits m_limits;
    qint64 m_written = 0; ///< bytes of the package written so far
    bool m_tooLarge = false; ///< the download passed its size limit and was aborted
    bool m_cancelled = false; ///< cancel() aborted the download
    QElapsedTimer m_progressTimer;
    QFutureWatcher<void>* m_installWatcher = nullptr;
    /// Set by the install task when the script postponed the swap.
    std::atomic_bool m_installDeferred {false};
    /// Raised by the destructor; the install task, which never outlives the
    /// object (the destructor waits for it), checks it.
    std::atomic_bool m_stop {false};
};
