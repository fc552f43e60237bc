#include "scene/MeshCache.h"

#include "scene/MeshCacheDirectory.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <vector>

namespace {

struct CachedFile {
    QString path;
    qint64 size = 0;
    QDateTime modified;
};

std::vector<CachedFile> listCacheFiles(const QString& root, qint64& total)
{
    std::vector<CachedFile> files;
    QDirIterator it(root, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile() || info.isSymLink())
            continue;
        files.push_back({info.absoluteFilePath(), info.size(), info.lastModified()});
        total += info.size();
    }
    return files;
}

/// Removes the folder of a pruned file when it is a now-empty per-load folder.
void removeEmptyLoadFolder(const QString& root, const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (folder != root && folder.startsWith(root + QLatin1Char('/')))
        QDir(root).rmdir(folder); // fails harmlessly while the folder holds files
}

} // namespace

void pruneMeshCache(qint64 sizeLimitBytes, int keepMinutes)
{
    if (sizeLimitBytes <= 0)
        return;
    const QString root = QDir::cleanPath(meshCacheDirectory());
    const QFileInfo rootInfo(root);
    if (!isSafeMeshCacheRoot(root) || !rootInfo.isDir() || rootInfo.isSymLink())
        return;

    qint64 total = 0;
    std::vector<CachedFile> files = listCacheFiles(root, total);
    if (total <= sizeLimitBytes)
        return;
    std::sort(files.begin(), files.end(),
              [](const CachedFile& a, const CachedFile& b) { return a.modified < b.modified; });
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-qint64(keepMinutes) * 60);
    for (const CachedFile& file : files) {
        if (total <= sizeLimitBytes)
            break;
        if (file.modified > cutoff)
            continue;
        if (!QDir::cleanPath(file.path).startsWith(root + QLatin1Char('/')))
            continue;
        if (QFile::remove(file.path)) {
            total -= file.size;
            removeEmptyLoadFolder(root, file.path);
        }
    }
}

qint64 meshCacheSizeBytes()
{
    const QString root = QDir::cleanPath(meshCacheDirectory());
    if (!QFileInfo(root).isDir())
        return 0;
    qint64 total = 0;
    listCacheFiles(root, total);
    return total;
}

int clearMeshCache()
{
    const QString root = QDir::cleanPath(meshCacheDirectory());
    if (!isSafeMeshCacheRoot(root) || !QFileInfo(root).isDir())
        return 0;
    qint64 total = 0;
    const std::vector<CachedFile> files = listCacheFiles(root, total);
    int removed = 0;
    for (const CachedFile& file : files) {
        const QFileInfo info(file.path);
        if (info.isSymLink() || !info.isFile())
            continue;
        if (!QDir::cleanPath(file.path).startsWith(root + QLatin1Char('/')))
            continue;
        if (QFile::remove(file.path))
            ++removed;
    }
    return removed;
}

qint64 meshCacheLimitBytes()
{
    const int gb = std::clamp(QSettings().value(QStringLiteral("data/cacheLimitGb"), 8).toInt(), 1, 20);
    return qint64(gb) << 30;
}

bool unitAutoScaleEnabled()
{
    return QSettings().value(QStringLiteral("import/unitAutoScale"), QStringLiteral("auto")).toString()
           != QLatin1String("off");
}
