/*
 * Fetches a package to disk and starts its installation, with all state kept on the object's
 * thread. The constructor either refuses its input or sends the request; takeArrivedBytes() then
 * stores the data, and onDownloadFinished() closes the file and calls startInstall(), which runs
 * runInstall() on a pool thread. A non-null m_reply means that a download is running, and cancel()
 * chooses its path by it. The setters emit only on a real change, and setFinished() comes last
 * because listeners then read the error flag and the status.
 */
#include "Downloader.h"

#include "InstallLocation.h"
#include "UpdaterPlatform.h"
#include "UpdaterText.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr double kMiB = 1048576.0;
constexpr qint64 kReadBufferBytes = 1024 * 1024;

} // namespace

Downloader::Downloader(const QString& version, const QString& downloadUrl, const QString& expectedSha256,
    const QString& signature, QObject* parent, DownloadLimits limits)
    : QObject(parent)
    , m_downloadUrl(downloadUrl)
    , m_version(version)
    , m_expectedSha256(expectedSha256.trimmed().toLower())
    , m_signature(signature.trimmed())
    , m_network(new QNetworkAccessManager(this))
    , m_limits(limits)
{
    m_tempFolder = updater::privateTempFolder();
    m_packagePath = m_tempFolder + QStringLiteral("/OrtivexUpdate.zip");
    m_installDir = QFileInfo(resolveInstallTarget().destinationApp).absolutePath();

    if (!signedrelease::isSecurePackageUrl(m_downloadUrl)) {
        fail(updTr("upd_insecure_url_keep"));
        return;
    }
    // Only the length is tested here: SHA-256 has 32 bytes, thus 64 hex digits. A text of that
    // length with other characters fails later, in verifyChecksum().
    if (m_expectedSha256.size() != 64) {
        fail(updTr("upd_sha_missing_keep"));
        return;
    }
    if (m_signature.isEmpty()) {
        fail(updTr("upd_sig_missing_keep"));
        return;
    }
    m_packageFile = new QFile(m_packagePath, this);
    // With an empty folder the path would be "/OrtivexUpdate.zip", so the folder is tested before
    // open() can touch the file system root. Truncate drops what an earlier run left.
    if (m_tempFolder.isEmpty() || !m_packageFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(updTr("upd_file_create_failed").arg(m_packagePath));
        return;
    }

    setPhase(0);
    setStatus(updTr("upd_connecting"));

    QNetworkRequest request(QUrl(m_downloadUrl, QUrl::TolerantMode));
    // Follows redirects, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0 OrtivexUpdater/1.0"));
    request.setTransferTimeout(m_limits.stallTimeoutMs);
    updater::applyTestTrust(request);
    m_progressTimer.start();
    m_reply = m_network->get(request);
    // The network layer reads no further ahead than this; what arrives is
    // written out at once, so the limit below is checked before every write.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        bool known = false;
        // Without a Content-Length header `known` stays false and nothing is refused here; the
        // running count in takeArrivedBytes() then enforces the limit alone.
        const qint64 declared
            = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known) : 0;
        if (known && declared > m_limits.maxPackageBytes)
            refuseTooLarge();
    });
    connect(m_reply, &QIODevice::readyRead, this, &Downloader::takeArrivedBytes);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &Downloader::onDownloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &Downloader::onDownloadFinished);
}

Downloader::~Downloader()
{
    // Disconnected first, because abort() emits finished() and would run onDownloadFinished() on
    // an object being destroyed.
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
    if (m_packageFile && m_packageFile->isOpen())
        m_packageFile->close();
    // The install task reads this object: stop it at its next check and wait.
    m_stop.store(true);
    if (m_installWatcher)
        m_installWatcher->waitForFinished();
}

void Downloader::fail(const QString& text)
{
    setStatus(text);
    recordError();
    setPhase(-1);
    setFinished(true);
}

void Downloader::setProgress(int value)
{
    if (value != m_progress) {
        m_progress = value;
        Q_EMIT progressChanged();
    }
}

void Downloader::setStatus(const QString& text)
{
    if (text != m_status) {
        m_status = text;
        Q_EMIT statusChanged();
    }
}

void Downloader::setPhase(int value)
{
    if (value != m_phase) {
        m_phase = value;
        Q_EMIT phaseChanged();
    }
}

void Downloader::setFinished(bool value)
{
    if (value != m_isFinished) {
        m_isFinished = value;
        Q_EMIT isFinishedChanged();
    }
}

void Downloader::recordError()
{
    m_hasError = true;
    Q_EMIT hasErrorChanged(); // every time, also when already set
}

void Downloader::postState(const QString& status, int phase, int error)
{
    // The lambda holds copies, since it runs after the caller has moved on. With `this` as context
    // it runs in the object's thread, and is dropped if the object is destroyed before that.
    QMetaObject::invokeMethod(
        this,
        [this, status, phase, error] {
            if (error == 1)
                recordError();
            if (phase != kKeepPhase)
                setPhase(phase);
            if (!status.isEmpty())
                setStatus(status);
        },
        Qt::QueuedConnection);
}

void Downloader::onDownloadProgress(qint64 received, qint64 total)
{
    // This also lifts phase -1 to 1, so no report may arrive after a failure; onDownloadFinished()
    // disconnects the reply for that reason.
    if (m_phase < 1)
        setPhase(1);
    // Drops reports that come within 100 ms of the last one shown. The final one, with received
    // equal to total, always passes.
    if (received != total && m_progressTimer.isValid() && m_progressTimer.elapsed() < 100)
        return;
    m_progressTimer.restart();
    if (total < 1) {
        setStatus(updTr("upd_downloading_mb").arg(updFormatNumber(double(received) / kMiB, 1)));
        return;
    }
    // Multiplied before dividing, as an integer division of the two would give 0 until the end.
    // The result is rounded down: 999 of 1000 bytes give 99.
    setProgress(static_cast<int>(received * 100 / total));
    setStatus(
        QStringLiteral("%1 MB / %2 MB")
            .arg(updFormatNumber(double(received) / kMiB, 1), updFormatNumber(double(total) / kMiB, 1)));
}

void Downloader::takeArrivedBytes()
{
    if (!m_reply || m_tooLarge || !m_packageFile || !m_packageFile->isOpen())
        return;
    const qint64 arrived = m_reply->bytesAvailable();
    // Tested before reading, so a chunk that would cross the limit is dropped whole: with a limit
    // of 100, 90 written and 20 arrived, nothing more is written. A package of exactly the limit
    // is accepted.
    if (m_written + arrived > m_limits.maxPackageBytes) {
        refuseTooLarge();
        return;
    }
    const QByteArray bytes = m_reply->read(arrived);
    m_written += bytes.size();
    m_packageFile->write(bytes); // a short write shows as a checksum mismatch
}

void Downloader::refuseTooLarge()
{
    if (!m_reply || m_tooLarge)
        return;
    // Set before abort(), which can run onDownloadFinished() before it returns; the flag also
    // keeps takeArrivedBytes() from writing again.
    m_tooLarge = true;
    m_reply->abort(); // its end deletes the package and says why
}

void Downloader::onDownloadFinished()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    // Takes the rest still held in the reply before the file is closed. This last piece can itself
    // pass the limit and set m_tooLarge.
    if (reply->error() == QNetworkReply::NoError)
        takeArrivedBytes();
    if (m_packageFile && m_packageFile->isOpen())
        m_packageFile->close();
    // An aborted reply may still report progress: nothing of it counts now.
    disconnect(reply, nullptr, this, nullptr);
    m_reply = nullptr;
    // Deletion waits for the event loop, so the error, the HTTP status and the error text can
    // still be read below.
    reply->deleteLater();
    // The flag outranks the reply's own error: a reply that had already ended well when the limit
    // was passed would otherwise count as a success and be installed.
    const QNetworkReply::NetworkError error = m_tooLarge ? QNetworkReply::UnknownContentError : reply->error();
    // A cancel by the user is no failure: no error is recorded and the finished flag stays false;
    // done() alone reports it.
    if (error == QNetworkReply::OperationCanceledError && m_cancelled) {
        QFile::remove(m_packagePath);
        Q_EMIT done();
        return;
    }
    if (error != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        recordError();
        setPhase(-1);
        if (m_tooLarge)
            setStatus(updTr("upd_download_too_large")
                          .arg(updFormatNumber(double(m_limits.maxPackageBytes) / kMiB, 0)));
        // Nothing but cancel() aborts the request, so any other cancel is the
        // transfer time-out of a stalled server.
        else if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            setStatus(updTr("upd_download_stalled").arg(m_limits.stallTimeoutMs / 1000));
        else
            setStatus(updTr("upd_download_error")
                          .arg(status > 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString()));
        QFile::remove(m_packagePath);
        setFinished(true);
        return;
    }
    // A download of unknown size never set a percentage, so the bar is filled here.
    setProgress(100);
    startInstall();
}

void Downloader::startInstall()
{
    setPhase(2);
    setStatus(updTr("upd_extracting"));
    setProgress(0);
    m_installWatcher = new QFutureWatcher<void>(this);
    // Connected before setFuture(), so that even a task that ends at once is noticed.
    connect(m_installWatcher, &QFutureWatcher<void>::finished, this, [this] {
        m_installWatcher->deleteLater();
        m_installWatcher = nullptr;
        // The task queued its postState() calls before it ended, so m_hasError is up to date here.
        // The deferred flag is set directly by the task and therefore atomic.
        if (!m_hasError && !m_installDeferred.load()) {
            setPhase(4);
            setStatus(updTr("upd_install_done"));
            setProgress(100);
        }
        setFinished(true);
    });
    m_installWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [this] { runInstall(); }));
}

void Downloader::cancel()
{
    if (m_reply) {
        // Tells the user's cancel from a stalled transfer, which can end with the same error code.
        m_cancelled = true;
        m_reply->abort(); // its end removes the package and emits done()
        return;
    }
    // Null when the constructor refused the input before creating the file. Closing a file that is
    // already closed does no harm.
    if (m_packageFile) {
        m_packageFile->close();
        QFile::remove(m_packagePath);
    }
    Q_EMIT done();
}

void Downloader::close()
{
    Q_EMIT done();
}

void Downloader::openInstallDir()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_installDir));
}

void Downloader::openInstalledApp()
{
    // Resolved anew on each call instead of being derived from m_installDir.
    const QString app = resolveInstallTarget().destinationApp;
    if (!app.isEmpty())
        updater::openBundle(app);
}

bool Downloader::verifyChecksum() const
{
    if (m_expectedSha256.size() != 64)
        return false;
    // Opens the file by its own handle, as this runs on the pool thread. onDownloadFinished() has
    // closed m_packageFile by then, so all written bytes are on disk.
    QFile file(m_packagePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    // toHex() gives lower-case digits, which is why the constructor lowers the expected text.
    return QString::fromLatin1(hash.result().toHex()) == m_expectedSha256;
}

bool Downloader::verifySignature() const
{
    // Any result other than Verified counts as a refusal.
    return signedrelease::verifyPackageFile(m_packagePath, m_signature, updater::trustedReleaseKeys())
        == signedrelease::PackageCheck::Verified;
}
