#include "infrastructure/logging/SealedLogUploader.h"

#include "infrastructure/backend/BackendRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace infrastructure::logging {

namespace {

constexpr int kPoolExpiryMs = 30000;
constexpr qint64 kStaleNameAgeSeconds = 1799;
constexpr qint64 kStaleUntouchedSeconds = 899;
constexpr int kMaxDevicePart = 128;
const QLatin1String kPart(sealed::kPartSuffix);
const QLatin1String kFinished(sealed::kFinishedSuffix);

QFileInfoList filesMatching(const QString& directory, const QStringList& patterns)
{
    return QDir(directory).entryInfoList(patterns, QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList finishedFiles(const QString& directory, const QString& prefix)
{
    QStringList paths;
    for (const QFileInfo& info : filesMatching(directory, {prefix + QStringLiteral("_*") + kFinished}))
        paths << info.absoluteFilePath();
    return paths;
}

// Seals one plain log of an older version into "<prefix>_<mtime>_legacy<hex>.enc"
// in 1 MiB blocks, each wiped after sealing; deletes the plain file only once
// the sealed one is complete, else leaves it for a later scan.
void resealLegacyFile(
    const QFileInfo& legacy, const QString& directory, const QString& prefix, const LogKey& key)
{
    QFile source(legacy.absoluteFilePath());
    // Unbuffered: the only copy of a block is the one wiped below.
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    const QString base = directory + u'/' + prefix + u'_'
        + legacy.lastModified().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss"))
        + QStringLiteral("_legacy")
        + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
    const QString partPath = base + kPart;
    SealedLogWriter writer;
    bool ok = writer.open(QFile::encodeName(partPath).toStdString(), key);
    QByteArray block;
    while (ok && !source.atEnd()) {
        block = source.read(SealedLogUploader::kLegacyBlockBytes);
        if (block.isEmpty() && source.error() != QFileDevice::NoError) {
            ok = false;
            break;
        }
        ok = writer.writeChunk(block.constData(), static_cast<std::size_t>(block.size()));
        secureWipe(block.data(), static_cast<std::size_t>(block.size()));
    }
    writer.close();
    source.close();
    if (ok && QFile::rename(partPath, base + kFinished))
        QFile::remove(legacy.absoluteFilePath());
    else
        QFile::remove(partPath);
}

} // namespace

SealedLogUploader::SealedLogUploader(Config config, QObject* parent, QNetworkAccessManager* network)
    : QObject(parent)
    , m_config(std::move(config))
    , m_network(network)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(kPoolExpiryMs);
    if (!m_network)
        m_network = new backendrequest::BackendNetwork(this);
    m_scanTimer = new QTimer(this);
    m_scanTimer->setObjectName(QStringLiteral("logUploadScanTimer"));
    m_scanTimer->setSingleShot(true);
    connect(m_scanTimer, &QTimer::timeout, this, [this] {
        startScan();
        m_scanTimer->start(m_config.scanIntervalMs);
    });
}

SealedLogUploader::~SealedLogUploader()
{
    m_pool.waitForDone();
}

void SealedLogUploader::start()
{
    m_scanTimer->start(m_config.firstScanMs);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { uploadBeforeQuit(kQuitTimeLimitMs); });
}

void SealedLogUploader::requestScan()
{
    QMetaObject::invokeMethod(
        this, [this] { startScan(); }, Qt::QueuedConnection);
}

void SealedLogUploader::startScan()
{
    if (m_stopped || m_quitting)
        return;
    if (m_scanRunning || m_uploadInFlight) {
        m_rescanPending = true;
        return;
    }
    m_scanRunning = true;
    m_rescanPending = false;
    const bool force = m_forceRotation;
    m_forceRotation = false;
    // Without uploads a rotation would only split the log into small files.
    const auto rotate = m_config.uploadUrl.isEmpty() ? std::function<bool(std::int64_t)>() : m_config.rotate;
    m_pool.start([this, directory = m_config.logFolder, prefix = m_config.filePrefix, rotate,
                     currentFile = m_config.currentFile, force, firstAge = m_config.activeFileAgeMs,
                     laterAge = m_config.activeFileAgeAfterRotationMs] {
        if (rotate) {
            const std::int64_t age = force ? 0 : m_rotatedByUploader.load() ? laterAge : firstAge;
            if (rotate(age))
                m_rotatedByUploader.exchange(true);
        }
        const QString active = currentFile ? currentFile() : QString();
        const QStringList files = scanLogDirectory(
            directory, prefix, recipientPublicKey(), QDateTime::currentDateTimeUtc(), active);
        QMetaObject::invokeMethod(
            this, [this, files] { scanFinished(files); }, Qt::QueuedConnection);
    });
}

void SealedLogUploader::scanFinished(const QStringList& files)
{
    m_scanRunning = false;
    if (m_quitting)
        return;
    m_queue = files;
    uploadNext();
}

QStringList SealedLogUploader::scanLogDirectory(const QString& directory, const QString& prefix,
    const LogKey& key, const QDateTime& now, const QString& activePath)
{
    if (!QFileInfo(directory).isDir())
        return {};
    for (const QFileInfo& legacy :
        filesMatching(directory, {prefix + QStringLiteral(".log"), prefix + QStringLiteral("_*.log")}))
        resealLegacyFile(legacy, directory, prefix, key);

    const QString activeName = activePath.isEmpty() ? QString() : QFileInfo(activePath).fileName();
    for (const QFileInfo& part : filesMatching(directory, {prefix + QStringLiteral("_*") + kPart})) {
        if (!activeName.isEmpty() && part.fileName() == activeName)
            continue;
        const QDateTime named = timestampFromFileName(prefix, part.fileName());
        if (!named.isValid() || named.secsTo(now) <= kStaleNameAgeSeconds
            || part.lastModified().secsTo(now) <= kStaleUntouchedSeconds)
            continue;
        // A crashed run's file: readable up to its last chunk when it has any.
        if (part.size() > static_cast<qint64>(sealed::kHeaderSize))
            QFile::rename(part.absoluteFilePath(), part.absoluteFilePath().chopped(5));
        else
            QFile::remove(part.absoluteFilePath());
    }
    return finishedFiles(directory, prefix);
}

QDateTime SealedLogUploader::timestampFromFileName(const QString& prefix, const QString& fileName)
{
    const QString start = prefix + u'_';
    if (!fileName.startsWith(start) || fileName.size() < start.size() + 15)
        return {};
    // Date and time apart: read as local time, a UTC stamp could fall into a
    // daylight-saving gap.
    const QString text = fileName.mid(start.size(), 15);
    const QDate date = QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(text.mid(9), QStringLiteral("HHmmss"));
    if (text.at(8) != u'T' || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

QString SealedLogUploader::objectPathFor(
    const QString& deviceId, const QString& prefix, const QString& fileName, const QDateTime& now)
{
    QString device;
    for (const QChar c : deviceId) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-')
            device += c;
    }
    device.truncate(kMaxDevicePart);
    if (device.isEmpty())
        device = QStringLiteral("unknown-device");
    const QDateTime stamp = timestampFromFileName(prefix, fileName);
    const QDate day = stamp.isValid() ? stamp.date() : now.toUTC().date();
    return device + u'/' + day.toString(QStringLiteral("yyyy-MM-dd")) + u'/' + fileName;
}

void SealedLogUploader::uploadNext()
{
    if (m_uploadInFlight)
        return;
    const QByteArray token = m_config.accessToken ? m_config.accessToken() : QByteArray();
    if (m_config.uploadUrl.isEmpty() || token.isEmpty())
        m_queue.clear(); // no backend or nobody signed in: the files stay on disk
    while (!m_stopped && !m_queue.isEmpty()) {
        const QString path = m_queue.takeFirst();
        auto* file = new QFile(path);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            continue;
        }
        const QString object = objectPathFor(m_config.deviceId, m_config.filePrefix,
            QFileInfo(path).fileName(), QDateTime::currentDateTimeUtc());
        // Each segment percent-encoded: a disk name may hold '#', '?', '%' or spaces.
        QByteArray encoded;
        for (const QString& segment : object.split(u'/'))
            encoded += '/' + QUrl::toPercentEncoding(segment);
        QNetworkRequest request
            = backendrequest::authorizedRequest(QUrl(m_config.uploadUrl + QString::fromLatin1(encoded)),
                m_config.apiKey, token, kUploadTimeoutMs);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
        request.setRawHeader("x-upsert", "false");
        QNetworkReply* reply = m_network->post(request, file);
        file->setParent(reply);
        m_uploadInFlight = true;
        m_currentUpload = path;
        connect(reply, &QNetworkReply::finished, this,
            [this, reply, file, path] { handleUploadReply(reply, file, path); });
        return;
    }
    if (!m_stopped && !m_quitting && m_rescanPending) {
        startScan();
        return;
    }
    becomeIdle();
}

void SealedLogUploader::becomeIdle()
{
    if (m_idleCallback)
        m_idleCallback();
    if (m_closeCallback && isIdle())
        finishClose();
}

void SealedLogUploader::handleUploadReply(QNetworkReply* reply, QFile* file, const QString& path)
{
    reply->deleteLater();
    m_uploadInFlight = false;
    m_currentUpload.clear();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    const bool duplicate
        = status == 409 || (status == 400 && (body.contains("Duplicate") || body.contains("already exists")));
    if (reply->error() == QNetworkReply::NoError || duplicate) {
        m_clientErrors = 0;
        file->close();
        QFile::remove(path);
        uploadNext();
        return;
    }
    if (status >= 400 && status <= 499) {
        if (m_clientErrors++ < 2) {
            uploadNext(); // the file stays for a later scan
            return;
        }
        m_stopped = true;
        m_queue.clear();
        becomeIdle();
        return;
    }
    m_queue.clear();
    m_rescanPending = false;
    if (m_quitting || m_closeCallback) {
        becomeIdle();
        return;
    }
    m_scanTimer->start(kRetryAfterFailureMs);
}

void SealedLogUploader::uploadBeforeClose(std::function<void()> done, int timeoutMs)
{
    if (m_closeCallback) {
        m_closeCallback = std::move(done);
        return;
    }
    if (m_stopped || m_quitting) {
        m_quitting = true;
        if (done)
            done();
        return;
    }
    m_closeCallback = std::move(done);
    m_scanTimer->stop();
    m_deadlineTimer = new QTimer(this);
    m_deadlineTimer->setSingleShot(true);
    connect(m_deadlineTimer, &QTimer::timeout, this, &SealedLogUploader::finishClose);
    m_deadlineTimer->start(timeoutMs);
    m_forceRotation = true;
    if (m_scanRunning || m_uploadInFlight)
        m_rescanPending = true;
    else
        startScan();
}

void SealedLogUploader::finishClose()
{
    if (!m_closeCallback)
        return;
    if (m_deadlineTimer) {
        m_deadlineTimer->stop();
        m_deadlineTimer->deleteLater();
    }
    m_quitting = true;
    m_queue.clear();
    const std::function<void()> done = std::move(m_closeCallback);
    m_closeCallback = nullptr;
    if (done)
        done();
}

void SealedLogUploader::uploadBeforeQuit(int timeoutMs)
{
    if (m_closeCallback || m_quitting) {
        m_quitting = true;
        m_closeCallback = nullptr;
        return;
    }
    m_quitting = true;
    m_scanTimer->stop();
    if (m_stopped)
        return;
    QElapsedTimer stopwatch;
    stopwatch.start();
    m_pool.waitForDone(std::min(timeoutMs, 1000));
    if (m_config.rotate && !m_config.uploadUrl.isEmpty())
        m_config.rotate(0);
    m_queue.clear();
    for (const QString& path : finishedFiles(m_config.logFolder, m_config.filePrefix)) {
        if (path != m_currentUpload)
            m_queue << path;
    }
    const qint64 remaining = timeoutMs - stopwatch.elapsed();
    if (remaining > 0) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(remaining), &loop, &QEventLoop::quit);
        m_idleCallback = [&loop] { loop.quit(); };
        uploadNext();
        if (m_uploadInFlight)
            loop.exec();
        m_idleCallback = nullptr;
    }
    m_queue.clear();
}

} // namespace infrastructure::logging
