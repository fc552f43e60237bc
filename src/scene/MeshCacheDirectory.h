#pragma once

#include <QString>

#include <functional>

/// The local mesh cache folder: the platform's temporary folder
/// (QStandardPaths::TempLocation) followed by "/ortivex_meshes". The folder
/// may not exist yet. The file loader keeps VTP copies of loaded scans there;
/// the settings dialog measures and empties the same folder.
///
/// On Linux the temporary folder is shared by every account, and the cache
/// holds patient scans: there the temporary folder is used only while it is
/// missing or a real folder (not a symbolic link) owned by the running user.
/// Otherwise the cache moves to the per-user cache location
/// (QStandardPaths::CacheLocation) with the same folder name, so a folder or a
/// link planted by another account is neither read nor written.
QString meshCacheDirectory();

/// Creates the cache folder when it is missing, readable only by its owner
/// (rwx------), and narrows an existing folder of the user's own to that mode.
/// When the folder cannot be made (another account made the shared one in the
/// meantime), the folder is chosen again and the per-user one made instead.
/// Returns meshCacheDirectory() as it then stands; the folder may still be
/// missing when it could not be made. Main thread.
QString ensureMeshCacheDirectory();

/// Test hook: runs after ensureMeshCacheDirectory chose a missing folder and
/// before it makes it. An empty function removes it.
void setBeforeMakingMeshCacheFolderForTesting(std::function<void()> hook);

/// True only when the cleaned cache folder is not empty, ends with
/// "/ortivex_meshes" (case-sensitive), contains at least two "/", and equals
/// `path` after QDir::cleanPath (a subfolder of the cache is no root). Guards
/// every deletion inside the cache.
bool isSafeMeshCacheRoot(const QString& path);
