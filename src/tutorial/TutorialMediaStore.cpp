#include "tutorial/TutorialMediaStore.h"

#include "core/io/AtomicFileWrite.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace ortivex::tutorial {

namespace {

const QString kManifestName = QStringLiteral("manifest.json");
constexpr int kTransferTimeoutMs = 60000;

/// A manifest path may only name a file inside the media folder.
bool isSafeRelativePath(const QString& path)
{
    return !path.isEmpty() && !path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('\\'))
        && !path.contains(QStringLiteral("..")) && !QDir::isAbsolutePath(path);
}

std::optional<TutorialMediaKind> kindOf(const QString& text)
{
    if (text == QLatin1String("still"))
        return TutorialMediaKind::Still;
    if (text == QLatin1String("clip"))
        return TutorialMediaKind::Clip;
    if (text == QLatin1String("mesh"))
        return TutorialMediaKind::Mesh;
    return std::nullopt;
}

std::optional<TutorialMediaManifestEntry> parseItem(const QString& id, const QJsonObject& item)
{
    TutorialMediaManifestEntry entry;
    entry.path = item.value(QStringLiteral("path")).toString();
    entry.sha256 = item.value(QStringLiteral("sha256")).toString().toLower();
    entry.bytes = static_cast<qint64>(item.value(QStringLiteral("bytes")).toDouble());
    const auto kind = kindOf(item.value(QStringLiteral("kind")).toString());
    if (!isSafeRelativePath(entry.path) || entry.sha256.size() != 64 || entry.bytes <= 0 || !kind)
        return std::nullopt;
    TutorialMediaDescriptor& d = entry.descriptor;
    d.id = id.toStdString();
    d.kind = *kind;
    d.frameWidth = item.value(QStringLiteral("frameWidth")).toInt();
    d.frameHeight = item.value(QStringLiteral("frameHeight")).toInt();
    switch (*kind) {
    case TutorialMediaKind::Still:
        d.frameCount = 1;
        break;
    case TutorialMediaKind::Clip:
        d.frameCount = item.value(QStringLiteral("frameCount")).toInt();
        d.fps = item.value(QStringLiteral("fps")).toDouble(12.0);
        if (d.frameWidth <= 0 || d.frameHeight <= 0 || d.frameCount <= 0 || !(d.fps > 0))
            return std::nullopt;
        d.posterFrame = std::clamp(item.value(QStringLiteral("posterFrame")).toInt(), 0, d.frameCount - 1);
        break;
    case TutorialMediaKind::Mesh: {
        d.frameCount = 0;
        const QJsonArray alignment = item.value(QStringLiteral("alignment")).toArray();
        if (alignment.size() == 16) {
            for (const QJsonValue& v : alignment)
                d.alignment.push_back(v.toDouble());
        }
        break;
    }
    }
    return entry;
}

std::string statusOf(QNetworkReply* reply)
{
    return std::to_string(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

bool succeeded(QNetworkReply* reply)
{
    return reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

} // namespace

std::shared_ptr<const TutorialMediaManifest> parseTutorialMediaManifest(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return nullptr;
    const QJsonObject items = document.object().value(QStringLiteral("items")).toObject();
    auto manifest = std::make_shared<TutorialMediaManifest>();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (auto entry = parseItem(it.key(), it.value().toObject()))
            manifest->insert(it.key(), std::move(*entry));
    }
    if (manifest->isEmpty())
        return nullptr;
    return manifest;
}

SupabaseTutorialMediaStore::SupabaseTutorialMediaStore(TutorialMediaStoreConfig config,
    TokenProvider accessTokenProvider, QObject* parent, QNetworkAccessManager* network)
    : QObject(parent)
    , config_(std::move(config))
    , accessTokenProvider_(std::move(accessTokenProvider))
    , network_(network)
{
    if (!network_) {
        ownedNetwork_ = std::make_unique<QNetworkAccessManager>();
        network_ = ownedNetwork_.get();
    }
    if (!localMode() && !config_.cacheDir.isEmpty())
        QDir().mkpath(config_.cacheDir);
    const QString folder = localMode() ? config_.localDir : config_.cacheDir;
    if (folder.isEmpty())
        return;
    QFile file(QDir(folder).filePath(kManifestName));
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (auto parsed = parseTutorialMediaManifest(file.readAll()))
        manifest_ = std::move(parsed);
    // A cached manifest serves at once; the first request still fetches a fresh one.
    if (localMode())
        manifestState_ = Ready;
}

SupabaseTutorialMediaStore::~SupabaseTutorialMediaStore() = default;

QString SupabaseTutorialMediaStore::localFile(const TutorialMediaManifestEntry& entry) const
{
    if (localMode())
        return QFileInfo(QDir(config_.localDir).filePath(entry.path)).absoluteFilePath();
    const QString fileName = QFileInfo(entry.path).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? fileName.mid(dot + 1) : QString();
    return QDir(config_.cacheDir).filePath(entry.sha256 + QLatin1Char('.') + suffix);
}

std::optional<TutorialMediaDescriptor> SupabaseTutorialMediaStore::resolve(const std::string& id)
{
    if (!manifest_)
        return std::nullopt;
    const auto it = manifest_->constFind(QString::fromStdString(id));
    if (it == manifest_->constEnd())
        return std::nullopt;
    const QString path = localFile(*it);
    const QFileInfo info(path);
    if (!info.isFile() || (!localMode() && info.size() != it->bytes))
        return std::nullopt;
    TutorialMediaDescriptor descriptor = it->descriptor;
    descriptor.localPath = path.toStdString();
    return descriptor;
}

bool SupabaseTutorialMediaStore::hasVisualMedia(const std::string& id)
{
    if (!manifest_)
        return false;
    const auto it = manifest_->constFind(QString::fromStdString(id));
    return it != manifest_->constEnd() && it->descriptor.kind != TutorialMediaKind::Mesh;
}

void SupabaseTutorialMediaStore::prefetch(const std::vector<std::string>& ids)
{
    for (const std::string& id : ids) {
        const QString key = QString::fromStdString(id);
        if (!id.empty() && !resolve(id) && !wanted_.contains(key))
            wanted_.append(key);
    }
    if (wanted_.isEmpty() || localMode())
        return;
    switch (manifestState_) {
    case NotLoaded:
    case Failed:
        requestManifest();
        break;
    case Ready:
        queueWanted();
        break;
    default:
        break;
    }
}

void SupabaseTutorialMediaStore::prioritize(const std::string& id)
{
    if (id.empty() || resolve(id))
        return;
    const QString key = QString::fromStdString(id);
    wanted_.removeAll(key);
    wanted_.prepend(key);
    const auto queuedAt = std::find(downloadQueue_.begin(), downloadQueue_.end(), key);
    if (queuedAt != downloadQueue_.end()) {
        downloadQueue_.erase(queuedAt);
        downloadQueue_.push_front(key);
        return;
    }
    // The running download is not queued again: it would be announced twice.
    if (localMode() || key == downloadingId_)
        return;
    if (manifestState_ == NotLoaded) {
        requestManifest();
    } else if (manifestState_ == Ready && manifest_ && manifest_->contains(key)) {
        queued_.insert(key);
        downloadQueue_.push_front(key);
        runDownloads();
    }
}

int SupabaseTutorialMediaStore::addReadyListener(std::function<void(const std::string& id)> listener)
{
    const int id = nextListenerId_++;
    readyListeners_[id] = std::move(listener);
    return id;
}

void SupabaseTutorialMediaStore::removeReadyListener(int id)
{
    readyListeners_.erase(id);
}

QNetworkReply* SupabaseTutorialMediaStore::get(const QString& objectPath)
{
    const QString token = accessTokenProvider_ ? accessTokenProvider_() : QString();
    if (token.isEmpty() || config_.baseUrl.isEmpty())
        return nullptr;
    QNetworkRequest request(QUrl(config_.baseUrl + QStringLiteral("/storage/v1/object/authenticated/")
        + config_.bucket + QLatin1Char('/') + objectPath));
    request.setRawHeader("apikey", config_.apiKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(kTransferTimeoutMs);
    return network_->get(request);
}

bool SupabaseTutorialMediaStore::requestManifest()
{
    QNetworkReply* reply = get(kManifestName);
    if (!reply)
        return false;
    manifestState_ = Loading;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onManifestFinished(reply); });
    return true;
}

void SupabaseTutorialMediaStore::onManifestFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    auto parsed = succeeded(reply) ? parseTutorialMediaManifest(body) : nullptr;
    if (!parsed) {
        manifestState_ = Failed;
        report("tutorial_media_fetch_failed",
            {{"stage", "manifest"}, {"status", statusOf(reply)},
                {"error", reply->errorString().left(160).toStdString()}});
        return;
    }
    manifest_ = std::move(parsed);
    manifestState_ = Ready;
    // The cached manifest serves the media after a restart; a failed write
    // keeps the one cached before.
    if (!config_.cacheDir.isEmpty())
        ortivex::io::writeFileAtomically(QDir(config_.cacheDir).filePath(kManifestName), body);
    const QStringList snapshot = wanted_;
    for (const QString& id : snapshot) {
        if (resolve(id.toStdString())) {
            wanted_.removeAll(id);
            announce(id);
        }
    }
    queueWanted();
}

void SupabaseTutorialMediaStore::queueWanted()
{
    const QStringList snapshot = wanted_;
    for (const QString& id : snapshot) {
        if (!manifest_ || !manifest_->contains(id)) {
            wanted_.removeAll(id);
            report("tutorial_media_missing", {{"id", id.toStdString()}});
            continue;
        }
        if (queued_.contains(id))
            continue;
        queued_.insert(id);
        downloadQueue_.push_back(id);
    }
    runDownloads();
}

void SupabaseTutorialMediaStore::runDownloads()
{
    while (!downloading_ && !downloadQueue_.empty()) {
        const QString id = downloadQueue_.front();
        downloadQueue_.pop_front();
        queued_.remove(id);
        if (resolve(id.toStdString())) {
            wanted_.removeAll(id);
            announce(id);
        } else {
            startDownload(id);
        }
    }
}

void SupabaseTutorialMediaStore::startDownload(const QString& id)
{
    const TutorialMediaManifestEntry entry = manifest_ ? manifest_->value(id) : TutorialMediaManifestEntry {};
    QNetworkReply* reply = get(entry.path);
    if (!reply)
        return; // stays wanted
    // The bytes are held until their digest matches, then written once: a
    // file under the media's name is always a whole, verified one.
    auto bytes = std::make_shared<QByteArray>();
    downloading_ = true;
    downloadingId_ = id;
    auto drain = [reply, bytes] { bytes->append(reply->readAll()); };
    connect(reply, &QNetworkReply::readyRead, this, drain);
    connect(reply, &QNetworkReply::finished, this, [this, reply, bytes, drain, id, entry] {
        reply->deleteLater();
        downloading_ = false;
        downloadingId_.clear();
        drain();
        const std::string key = id.toStdString();
        if (!succeeded(reply)) {
            report("tutorial_media_fetch_failed",
                {{"stage", "get"}, {"id", key}, {"status", statusOf(reply)},
                    {"error", reply->errorString().left(160).toStdString()}});
        } else if (QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex())
            != entry.sha256) {
            report("tutorial_media_fetch_failed", {{"stage", "hash"}, {"id", key}});
        } else if (ortivex::io::writeFileAtomically(localFile(entry), *bytes)) {
            wanted_.removeAll(id);
            announce(id);
        } else {
            report("tutorial_media_fetch_failed", {{"stage", "write"}, {"id", key}});
        }
        runDownloads();
    });
}

void SupabaseTutorialMediaStore::announce(const QString& id)
{
    // A listener may add or remove listeners while it runs.
    const auto listeners = readyListeners_;
    const std::string key = id.toStdString();
    for (const auto& [listenerId, listener] : listeners) {
        if (listener)
            listener(key);
    }
}

void SupabaseTutorialMediaStore::report(
    const std::string& event, std::map<std::string, std::string> fields) const
{
    if (telemetrySink_)
        telemetrySink_(event, fields);
}

namespace {
SharedTutorialMediaSource& sharedSource()
{
    static SharedTutorialMediaSource source;
    return source;
}
} // namespace

void setSharedTutorialMediaSource(SharedTutorialMediaSource source)
{
    sharedSource() = std::move(source);
}

ITutorialMediaStore* sharedTutorialMediaStore()
{
    static QPointer<SupabaseTutorialMediaStore> store;
    if (store)
        return store.data();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    const SharedTutorialMediaSource& source = sharedSource();
    TutorialMediaStoreConfig config {source.baseUrl, source.apiKey, QStringLiteral("tutorial-media"),
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/tutorial-media"),
        qEnvironmentVariable("ORTIVEX_TUTORIAL_MEDIA_DIR")};
    // Token and telemetry are looked up at each use, so a source that is
    // replaced or cleared later (its owner gone) is never called stale.
    store = new SupabaseTutorialMediaStore(
        std::move(config),
        [] {
            const auto& provider = sharedSource().accessToken;
            return provider ? provider() : QString();
        },
        app);
    store->setTelemetrySink([](const std::string& event, const std::map<std::string, std::string>& fields) {
        if (const auto& sink = sharedSource().telemetry)
            sink(event, fields);
    });
    return store.data();
}

} // namespace ortivex::tutorial
