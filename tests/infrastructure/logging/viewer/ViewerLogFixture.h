#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace viewerfixture {

/// One JSON-lines record as the file logger writes it.
inline QByteArray recordLine(const char* ts, const char* event, const QByteArray& fields = {})
{
    return QByteArray("{\"ts\":\"") + ts + "\",\"event\":\"" + event + "\"" + fields + "}\n";
}

/// Two sessions as a clinic's day shows them. Session 0 (records 0-4): start,
/// launch, two mesh clicks, a vtk warning. Session 1 (records 5-11): the start
/// reports the first run crashed, then an upload error, a bracket-form line, a
/// noise event that carries a warning severity, a line of garbage, an event
/// the catalogue does not know and a second vtk error.
inline QByteArray clinicDayLog()
{
    return recordLine("2024-05-01T09:00:00.000Z", "session_start", ",\"version\":\"2.1\",\"os\":\"linux\"")
        + recordLine("2024-05-01T09:00:00.500Z", "app_launch", ",\"version\":\"2.1\"")
        + recordLine("2024-05-01T09:00:01.000Z", "mesh_interaction",
            ",\"tool\":\"ring_tool\",\"type\":\"click\",\"x\":\"10.0\",\"y\":\"5.0\",\"z\":\"1.0\"")
        + recordLine("2024-05-01T09:00:02.000Z", "mesh_interaction",
            ",\"tool\":\"ring_tool\",\"type\":\"click\",\"x\":\"20.0\",\"y\":\"15.0\",\"z\":\"3.0\"")
        + recordLine("2024-05-01T09:00:05.000Z", "vtk_warning", ",\"text\":\"degenerate triangle\"")
        + recordLine("2024-05-01T11:00:00.000Z", "session_start", ",\"version\":\"2.2\",\"os\":\"linux\"")
        + recordLine("2024-05-01T11:00:00.100Z", "unclean_shutdown")
        + recordLine("2024-05-01T11:00:01.000Z", "mesh_upload_failed",
            ",\"error_message\":\"timeout\",\"file_name\":\"scan-77.ply\"")
        + "[2024-05-01 11:00:02] [EVENT: vtk_error] text=bad normals\n"
        + recordLine(
            "2024-05-01T11:00:03.000Z", "mesh_interaction", ",\"severity\":\"warning\",\"tool\":\"trim\"")
        + "#### not a record\n" + recordLine("2024-05-01T11:00:04.000Z", "vendor_probe", ",\"k\":\"v\"")
        + recordLine("not-a-time", "vtk_error", ",\"text\":\"second\"");
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace viewerfixture
