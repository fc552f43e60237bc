#pragma once

#include <QtGlobal>

/// The local mesh cache (meshCacheDirectory): VTP copies of loaded scans, one
/// per-load subfolder each, kept for the upload and pruned by size.

/// Removes the oldest cache files until the cache holds at most
/// `sizeLimitBytes`, but never a file modified within the last
/// `keepMinutes` (so the cache may stay above its limit for that long).
/// Walks the cache folder recursively; symbolic links are never followed or
/// removed, nothing outside the cache folder is touched, and a cache folder
/// that is itself a symbolic link is left alone. Per-load folders emptied by
/// the pruning are removed. Does nothing for a limit of 0 or less or when the
/// folder does not exist. Removal failures are ignored. Main thread.
void pruneMeshCache(qint64 sizeLimitBytes, int keepMinutes);

/// Total size in bytes of the regular files below the cache folder (symbolic
/// links are neither counted nor followed); 0 when the folder does not exist.
qint64 meshCacheSizeBytes();

/// Removes every regular file below the cache folder and returns how many
/// went. Files are listed first and removed afterwards; a symbolic link, a
/// path that is not inside the cache folder and a file that cannot be removed
/// are skipped; folders stay. Removes nothing unless isSafeMeshCacheRoot
/// accepts the folder. Main thread.
int clearMeshCache();

/// The cache size limit from `data/cacheLimitGb` (default 8), clamped to
/// 1..20 GiB, in bytes. Read afresh at every call.
qint64 meshCacheLimitBytes();

/// Whether loaded meshes are scaled to millimetres automatically: true unless
/// `import/unitAutoScale` is exactly "off" (case-sensitive). Read afresh.
bool unitAutoScaleEnabled();
