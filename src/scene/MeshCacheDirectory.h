#pragma once

#include <QString>

/// The local mesh cache folder: the platform's temporary folder
/// (QStandardPaths::TempLocation) followed by "/ortivex_meshes". The folder
/// may not exist yet. The file loader keeps VTP copies of loaded scans there;
/// the settings dialog measures and empties the same folder.
QString meshCacheDirectory();

/// True only when the cleaned cache folder is not empty, ends with
/// "/ortivex_meshes" (case-sensitive), contains at least two "/", and equals
/// `path` after QDir::cleanPath. Guards every deletion inside the cache.
bool isMeshCacheDirectory(const QString& path);
