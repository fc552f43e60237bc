#include "tutorial/TutorialMediaStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace ortivex::tutorial {

namespace {

/// A manifest path may only name a file inside the media folder.
bool isSafeRelativePath(const QString& path)
{
    return !path.isEmpty() && !path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('\\'))
        && !path.contains(QStringLiteral("..")) && !QDir::isAbsolutePath(path);
}

} // namespace

LocalTutorialMediaStore::LocalTutorialMediaStore(const QString& folder, QObject* parent)
    : QObject(parent)
    , folder_(folder)
{
    loadManifest();
}

void LocalTutorialMediaStore::loadManifest()
{
    entries_.clear();
    if (folder_.isEmpty())
        return;
    QFile file(QDir(folder_).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject items
        = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("items")).toObject();
    for (auto it = items.begin(); it != items.end(); ++it) {
        const QJsonObject item = it.value().toObject();
        const QString path = item.value(QStringLiteral("path")).toString();
        const QString kind = item.value(QStringLiteral("kind")).toString();
        if (!isSafeRelativePath(path)
            || (kind != QLatin1String("still") && kind != QLatin1String("clip")
                && kind != QLatin1String("mesh")))
            continue;
        TutorialMediaEntry entry;
        entry.localPath = QFileInfo(QDir(folder_).filePath(path)).absoluteFilePath().toStdString();
        entry.kind = kind.toStdString();
        entry.frameWidth = item.value(QStringLiteral("frameWidth")).toInt();
        entry.frameHeight = item.value(QStringLiteral("frameHeight")).toInt();
        entry.frameCount = item.value(QStringLiteral("frameCount")).toInt();
        entry.fps = item.value(QStringLiteral("fps")).toDouble();
        entry.posterFrame = item.value(QStringLiteral("posterFrame")).toInt();
        const QJsonArray alignment = item.value(QStringLiteral("alignment")).toArray();
        if (kind == QLatin1String("mesh") && alignment.size() == 16) {
            for (const QJsonValue& v : alignment)
                entry.alignment.push_back(v.toDouble());
        }
        entries_[it.key().toStdString()] = std::move(entry);
    }
}

std::optional<TutorialMediaEntry> LocalTutorialMediaStore::cachedEntry(const std::string& key)
{
    auto it = entries_.find(key);
    if (it == entries_.end() || !QFileInfo(QString::fromStdString(it->second.localPath)).isFile())
        return std::nullopt;
    return it->second;
}

void LocalTutorialMediaStore::fetch(const std::string& key)
{
    if (cachedEntry(key))
        announce(key);
}

void LocalTutorialMediaStore::prefetch(const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
        fetch(key);
}

int LocalTutorialMediaStore::addReadyListener(std::function<void(const std::string& key)> listener)
{
    const int id = nextListenerId_++;
    listeners_[id] = std::move(listener);
    return id;
}

void LocalTutorialMediaStore::removeReadyListener(int id)
{
    listeners_.erase(id);
}

void LocalTutorialMediaStore::announce(const std::string& key)
{
    QMetaObject::invokeMethod(
        this,
        [this, key] {
            // A listener may remove itself (or others) while being called.
            std::vector<int> ids;
            for (const auto& [id, listener] : listeners_)
                ids.push_back(id);
            for (int id : ids) {
                auto it = listeners_.find(id);
                if (it != listeners_.end() && it->second) {
                    auto listener = it->second;
                    listener(key);
                }
            }
        },
        Qt::QueuedConnection);
}

ITutorialMediaStore* sharedTutorialMediaStore()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    static QPointer<LocalTutorialMediaStore> store;
    if (!store)
        store = new LocalTutorialMediaStore(qEnvironmentVariable("ORTIVEX_TUTORIAL_MEDIA_DIR"), app);
    return store.data();
}

} // namespace ortivex::tutorial
