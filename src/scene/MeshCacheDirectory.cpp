#include "scene/MeshCacheDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>
#include <utility>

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

namespace {

std::function<void()> g_beforeMakingFolder;

/// Makes `folder` when it is missing, or narrows it when it is a folder open
/// to others. False only when it was missing and could not be made.
bool makeOrNarrow(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink()) {
        if (g_beforeMakingFolder)
            g_beforeMakingFolder();
        // The folder itself is made with its final mode, so it is never open
        // to others for a moment; its parents are ordinary folders.
        QDir().mkpath(info.absolutePath());
        return QDir().mkdir(folder, kOwnerOnly);
    }
    if (info.isDir() && !info.isSymLink() && (info.permissions() & kOpenToOthers))
        QFile::setPermissions(folder, kOwnerOnly);
    return true;
}

} // namespace

QString ensureMeshCacheDirectory()
{
    const QString folder = meshCacheDirectory();
    if (makeOrNarrow(folder))
        return folder;
    // Another account may have made the shared folder since it was chosen:
    // the choice is made again, and a per-user folder it falls back to is made.
    const QString again = meshCacheDirectory();
    if (again != folder)
        makeOrNarrow(again);
    return again;
}

void setBeforeMakingMeshCacheFolderForTesting(std::function<void()> hook)
{
    g_beforeMakingFolder = std::move(hook);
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
