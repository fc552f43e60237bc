#include "scene/ExportSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QString exportFormatSetting()
{
    const QString value = QSettings().value(QStringLiteral("data/exportFormat"), QStringLiteral("ply-bin")).toString();
    for (const char* accepted : {"obj", "ply-bin", "ply-ascii", "stl-bin"}) {
        if (value == QLatin1String(accepted))
            return value;
    }
    return QStringLiteral("ply-bin");
}

QString projectsDirectory()
{
    const QString configured = QSettings().value(QStringLiteral("paths/projects")).toString().trimmed();
    if (!configured.isEmpty() && QFileInfo(configured).isDir())
        return configured;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return {};
    const QString candidate = documents + QStringLiteral("/Ortivex");
    return QFileInfo(candidate).isDir() ? candidate : documents;
}
