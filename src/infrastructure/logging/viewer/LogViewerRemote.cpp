// The log viewer controller's browsing of the backend's client logs
// (devices, dates, files) and its export of the filtered records.
#include "infrastructure/logging/viewer/LogViewerController.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/Lang.h"
#include "ui/dialogs/DialogProvider.h"

#include <QApplication>
#include <QDir>
#include <QIODevice>
#include <QStandardPaths>

#include <algorithm>

namespace infrastructure::logging::viewer {

namespace {

// Browses the backend's client logs as a tree of devices, dates and files, loads chosen files and
// exports the filtered records. Each selection clears the lists below it and sends a browse
// request, and onBrowsed() tells from the depth of the answered prefix which list to fill. Answers
// may belong to a device or date that is no longer selected, so they are compared with the current
// selection before they replace the visible lists. Status messages are kept as functions and
// translated when read, so they follow a change of language.
std::function<QString()> remoteText(const char* key)
{
    // Only the pointer is captured, so the key must outlive the function. String literals, as
    // passed in this code, do.
    return [key] { return Lang::tr(key); };
}

// The count is fixed when the function is made; only the wording is looked up later.
std::function<QString()> remoteCount(const char* key, qsizetype count)
{
    return [key, count] { return Lang::tr(key).arg(count); };
}

} // namespace

bool LogViewerController::remoteAvailable() const
{
    return remoteAllowedNow();
}

// Starts over from the top of the tree. Without permission only the status changes and the lists
// stay as they are.
void LogViewerController::refreshDevices()
{
    if (!remoteAllowedNow()) {
        m_remoteStatus = remoteText("st_accountpanel_logs_err_not_admin");
        Q_EMIT remoteChanged();
        return;
    }
    m_devices.clear();
    m_dates.clear();
    m_files.clear();
    // With the selection emptied, a late answer for the former device can no longer fill the date
    // or file list.
    m_remoteDevice.clear();
    m_remoteDate.clear();
    m_remoteBusy = true;
    m_remoteStatus = remoteText("lv_remote_listing");
    Q_EMIT remoteChanged();
    Q_EMIT devicesChanged();
    Q_EMIT datesChanged();
    Q_EMIT filesChanged();
    // The empty prefix asks for the top level, which onBrowsed() handles as depth 0. It is sent
    // last, so the answer meets state that is already cleared.
    m_adminService->browse(QString());
}

void LogViewerController::selectDevice(const QString& device)
{
    // The closing slash is part of the prefix and sets the depth: device "a" becomes "a/", depth
    // 1.
    const QString prefix = device + QLatin1Char('/');
    if (!remoteAllowedNow() || !ClientLogAdminService::isValidBrowsePrefix(prefix))
        return;
    m_remoteDevice = device;
    // The old date belonged to the former device and must not be matched against the new one's
    // listings.
    m_remoteDate.clear();
    m_dates.clear();
    m_files.clear();
    m_remoteStatus = remoteText("lv_remote_listing");
    Q_EMIT remoteChanged();
    Q_EMIT datesChanged();
    Q_EMIT filesChanged();
    m_adminService->browse(prefix);
}

// Needs a selected device, because the prefix is built from both: device "a" and date "b" give
// "a/b/", depth 2. A refused date leaves the selection and the file list untouched.
void LogViewerController::selectDate(const QString& date)
{
    const QString prefix = m_remoteDevice + QLatin1Char('/') + date + QLatin1Char('/');
    if (!remoteAllowedNow() || m_remoteDevice.isEmpty()
        || !ClientLogAdminService::isValidBrowsePrefix(prefix))
        return;
    m_remoteDate = date;
    m_files.clear();
    m_remoteStatus = remoteText("lv_remote_listing");
    Q_EMIT remoteChanged();
    Q_EMIT filesChanged();
    m_adminService->browse(prefix);
}

// Handles both listings the user asked for and those sent from here to fill in the counts of the
// device rows.
void LogViewerController::onBrowsed(const QString& prefix, const QVariantList& entries)
{
    // The number of slashes gives the level: "" is 0 for devices, "a/" is 1 for dates and "a/b/"
    // is 2 for files. Missing parts come out as empty strings.
    const qsizetype depth = prefix.count(QLatin1Char('/'));
    const QStringList parts = prefix.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString device = parts.value(0);
    const QString date = parts.value(1);

    if (depth == 0) {
        m_devices.clear();
        for (const QVariant& value : entries) {
            const QVariantMap entry = value.toMap();
            const QString name = entry.value("name").toString();
            // Names that would not form a valid prefix are dropped, since they could not be
            // browsed further. The -1 values mark counts that are not known yet.
            if (entry.value("isFolder").toBool() && ClientLogAdminService::isValidBrowsePrefix(name + '/'))
                m_devices.append(
                    QVariantMap {{"id", name}, {"lastDate", QString()}, {"dates", -1}, {"files", -1}});
        }
        // The busy state ends with the device list; the count requests sent below run without it.
        m_remoteBusy = false;
        m_remoteStatus = remoteCount("lv_remote_devices", m_devices.size());
        Q_EMIT remoteChanged();
        Q_EMIT devicesChanged();
        // Each device's date count comes from its own listing.
        const QVariantList listed = m_devices;
        // Walks a copy, so a change to m_devices during these calls cannot disturb the loop.
        for (const QVariant& entry : listed) {
            if (m_adminService)
                m_adminService->browse(entry.toMap().value("id").toString() + QLatin1Char('/'));
        }
        return;
    }

    if (depth == 1) {
        QStringList names;
        for (const QVariant& value : entries) {
            const QVariantMap entry = value.toMap();
            if (entry.value("isFolder").toBool())
                names.append(entry.value("name").toString());
        }
        // Descending text order puts the greatest name first, and that name is used as the
        // device's last date.
        std::sort(names.begin(), names.end());
        std::reverse(names.begin(), names.end());
        for (QVariant& value : m_devices) {
            QVariantMap entry = value.toMap();
            if (entry.value("id").toString() != device)
                continue;
            entry["dates"] = static_cast<int>(names.size());
            entry["lastDate"] = names.value(0);
            // Only the first date is asked for its files, and only while the count is still -1, so
            // listing the same device again does not repeat the request.
            const bool countFiles = !names.isEmpty() && entry.value("files").toInt() < 0;
            // The map is a copy of the row, so the changes count only once it is written back.
            value = entry;
            if (countFiles && m_adminService)
                m_adminService->browse(prefix + names.first() + QLatin1Char('/'));
        }
        // Listings fetched just for the counts stop at the device row. Only the selected device
        // fills the date list and sets the status.
        if (device == m_remoteDevice) {
            m_dates.clear();
            for (const QString& name : names)
                m_dates.append(QVariantMap {{"date", name}});
            m_remoteStatus = remoteCount("lv_remote_dates", m_dates.size());
        }
        Q_EMIT remoteChanged();
        Q_EMIT devicesChanged();
        if (device == m_remoteDevice)
            Q_EMIT datesChanged();
        return;
    }

    QVariantList collected;
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        if (entry.value("isFolder").toBool())
            continue;
        const QString name = entry.value("name").toString();
        const QString path = prefix + name;
        // The same check as in loadRemoteFiles(), so listed files are not refused later for their
        // path.
        if (ClientLogAdminService::isValidObjectPath(path))
            collected.append(QVariantMap {{"name", name}, {"path", path}, {"size", entry.value("size")}});
    }
    bool countChanged = false;
    for (QVariant& value : m_devices) {
        QVariantMap entry = value.toMap();
        // The row's file count stands for the last date alone, so listing an older date does not
        // change it.
        if (entry.value("id").toString() == device && entry.value("lastDate").toString() == date
            && entry.value("files").toInt() != collected.size()) {
            entry["files"] = static_cast<int>(collected.size());
            value = entry;
            countChanged = true;
        }
    }
    // An answer for a date the user has left may still update the device row above, but not the
    // visible files.
    if (device == m_remoteDevice && date == m_remoteDate) {
        m_files = collected;
        m_remoteStatus = remoteCount("lv_remote_files", m_files.size());
    }
    Q_EMIT remoteChanged();
    if (countChanged)
        Q_EMIT devicesChanged();
    if (device == m_remoteDevice && date == m_remoteDate)
        Q_EMIT filesChanged();
}

// The lists stay as they were. Code and detail are captured by value, because the message is put
// together only when it is read.
void LogViewerController::onBrowseFailed(const QString&, const QString& code, const QString& detail)
{
    m_remoteBusy = false;
    m_remoteStatus
        = [code, detail] { return Lang::tr("lv_remote_failed").arg(adminErrorText(code, detail)); };
    Q_EMIT remoteChanged();
}

// Paths that fail the check are dropped, and nothing starts if none remain. A load already running
// also blocks a new one.
void LogViewerController::loadRemoteFiles(const QStringList& remotePaths)
{
    if (!remoteAllowedNow() || m_busy)
        return;
    QStringList paths;
    for (const QString& path : remotePaths) {
        if (ClientLogAdminService::isValidObjectPath(path))
            paths.append(path);
    }
    if (paths.isEmpty())
        return;
    // Makes the load order independent of the order in which the files were picked.
    std::sort(paths.begin(), paths.end());
    m_remoteBusy = true;
    Q_EMIT remoteChanged();
    startMemoryFetch(paths, {}, {});
    // If m_busy is off after the call, no fetch is under way, so the remote busy flag is taken
    // back here. The second test avoids a needless signal when the flag has already been cleared.
    if (!m_busy && m_remoteBusy) {
        m_remoteBusy = false;
        Q_EMIT remoteChanged();
    }
}

// Loads the files listed for the selected date; with an empty list loadRemoteFiles() simply
// returns.
void LogViewerController::loadRemoteDate()
{
    QStringList paths;
    for (const QVariant& entry : std::as_const(m_files))
        paths.append(entry.toMap().value("path").toString());
    loadRemoteFiles(paths);
}

namespace {

/// A CSV cell: quoted, with inner quotes doubled, when it holds a comma, a
/// quote or a line break; otherwise as it is.
QString csvCell(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too: a"b,c becomes "a""b,c".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Ignores case. Every other format name is exported as JSON Lines.
bool isCsv(const QString& format)
{
    return format.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Writes the rows the records model currently shows, in its order. The rows are indexes into the
// store, so model and store must belong together. The text is built in memory first and then
// written in one atomic step; the result tells whether that worked.
bool LogViewerController::exportTo(const QString& path, const QString& format)
{
    const bool csv = isCsv(format);
    QByteArray out;
    // The header must keep the same order as the columns list below.
    if (csv)
        out += "ts,event,severity,category,session,title,fields\n";
    for (const int index : m_recordsModel->rows()) {
        const LogRecord& record = m_store.records[static_cast<std::size_t>(index)];
        if (!csv) {
            out += recordToJsonLine(record).toUtf8();
            out += '\n';
            continue;
        }
        // All fields share one cell, for example "a=1; b=2".
        QStringList fields;
        for (const auto& [key, value] : record.fields)
            fields.append(key + QLatin1Char('=') + value);
        // The severity is always in English, so the column reads the same in every language, while
        // the title follows the viewer's language. Sessions are counted from 1 as in the session
        // labels, so -1 is written as 0.
        const QStringList columns {
            csvCell(record.rawTs),
            csvCell(record.event),
            m_catalog.severityLabel(record.severity, QStringLiteral("en")).toLower(),
            csvCell(m_catalog.definition(record.event).category),
            QString::number(record.session + 1),
            csvCell(index < m_titles.size() ? m_titles[index] : record.event),
            csvCell(fields.join(QLatin1String("; "))),
        };
        out += columns.join(QLatin1Char(',')).toUtf8();
        out += '\n';
    }
    return ortivex::io::writeFileAtomically(path, out).ok;
}

void LogViewerController::exportFiltered(const QString& format)
{
    const bool csv = isCsv(format);
    const QString defaultFile
        = QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
              .filePath(QStringLiteral("ortivex-logs-filtered.") + (csv ? "csv" : "jsonl"));
    const QString path = ortivex::ui::DialogProvider::instance().getSaveFileName(QApplication::activeWindow(),
        Lang::tr("lv_export_dialog_title"), defaultFile,
        csv ? QStringLiteral("CSV (*.csv)") : QStringLiteral("JSON Lines (*.jsonl)"));
    // An empty path means the dialog was cancelled, which leaves the status as it was.
    if (path.isEmpty())
        return;
    // The path is filled in last, so a percent sign followed by a digit in it is not taken for the
    // count's placeholder.
    if (exportTo(path, format))
        setStatus(Lang::tr("lv_status_exported").arg(m_recordsModel->count()).arg(path));
    else
        setStatus(Lang::tr("lv_status_export_failed").arg(path));
}

} // namespace infrastructure::logging::viewer
