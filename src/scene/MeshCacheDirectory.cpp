#include "scene/MeshCacheDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <unistd.h>
#endif

namespace {

const QLatin1String kFolderName("/ortivex_meshes");
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOpenToOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
    | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

QString temporaryCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + kFolderName;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
/// A missing folder can still be made by us; anything that exists must be a
/// folder of this user's own, reached without a link.
bool isOwnFolderOrMissing(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return !info.isSymLink() && info.isDir() && info.ownerId() == ::getuid();
}
#endif

} // namespace

QString meshCacheDirectory()
{
    const QString temporary = temporaryCacheFolder();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!isOwnFolderOrMissing(temporary))
        return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + kFolderName;
#endif
    return temporary;
}

QString ensureMeshCacheDirectory()
{
    const QString folder = meshCacheDirectory();
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink()) {
        // The folder itself is made with its final mode, so it is never open
        // to others for a moment; its parents are ordinary folders.
        QDir().mkpath(info.absolutePath());
        QDir().mkdir(folder, kOwnerOnly);
    } else if (info.isDir() && !info.isSymLink() && (info.permissions() & kOpenToOthers)) {
        QFile::setPermissions(folder, kOwnerOnly);
    }
    return folder;
}

bool isSafeMeshCacheRoot(const QString& path)
{
    const QString cache = QDir::cleanPath(meshCacheDirectory());
    if (cache.isEmpty() || !cache.endsWith(kFolderName))
        return false;
    if (cache.count(QLatin1Char('/')) < 2)
        return false;
    return cache == QDir::cleanPath(path);
}
