#include "scene/MeshCacheDirectory.h"

#include <QDir>
#include <QStandardPaths>

QString meshCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/ortivex_meshes");
}

bool isMeshCacheDirectory(const QString& path)
{
    const QString cache = QDir::cleanPath(meshCacheDirectory());
    if (cache.isEmpty() || !cache.endsWith(QStringLiteral("/ortivex_meshes")))
        return false;
    if (cache.count(QLatin1Char('/')) < 2)
        return false;
    return cache == QDir::cleanPath(path);
}
