/*
 * Turns stored preferences into values that callers can use directly: an export format out of a
 * fixed list, and a start folder that existed when it was checked. Each function reads the
 * settings afresh on every call, so a changed preference counts from the next call. The dialog
 * folder takes the remembered folder first and falls back to the projects folder.
 */
#include "scene/ExportSettings.h"

#include "scene/QmlSettingsService.h"
#include "scene/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QString exportFormatSetting()
{
    const QString value = QSettings().value(QStringLiteral("data/exportFormat"), QStringLiteral("ply-bin")).toString();
    for (const char* accepted : {"obj", "ply-bin", "ply-ascii", "stl-bin"}) {
        // The comparison is case-sensitive and covers the whole string, so "STL-BIN" matches
        // nothing and falls through to "ply-bin".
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
    const QString candidate = documents + QStringLiteral("/Ortivex");
    // Without the test for an empty Documents path the candidate would be "/Ortivex", a folder at
    // the root of the file system.
    if (!documents.isEmpty() && QFileInfo(candidate).isDir())
        return candidate;
    // A folder that does not exist would open the dialog in its parent with
    // its name typed in as the file name.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString fileDialogFolder()
{
    const QString last = SettingsStore::instance()->settingsService()->lastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return projectsDirectory();
}

void rememberFileDialogFolder(const QString& chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    const QFileInfo chosen(chosenPath);
    // A file about to be saved need not exist yet: isDir() is then false and "/scans/a.stl" gives
    // "/scans".
    const QString folder = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    SettingsStore::instance()->settingsService()->setLastFolder(folder);
}
