#pragma once

#include "infrastructure/logging/viewer/LogEventCatalog.h"
#include "infrastructure/logging/viewer/LogRecord.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace infrastructure::logging::viewer {

/// One loaded log: a local file or a remote file decrypted into memory.
struct LogSource {
    QString name; ///< local path or remote object name
    int firstRecord = 0; ///< index of its first record in the store
    int recordCount = 0;
    int skippedLines = 0; ///< lines that were neither blank nor records
    bool truncated = false; ///< the sealed file was cut: its end is missing
    int notes = 0; ///< what its reading found besides (ClientLogAdminService::SourceNote bits)
};

/// One run of the program as the log shows it: from a session_start record to
/// the next, or inferred from a change of source or (bracket form only) a
/// time gap of more than an hour.
struct LogSession {
    int firstRecord = 0;
    int lastRecord = -1;
    int fileIndex = 0;
    bool isVirtual = true; ///< not opened by a session_start record
    std::int64_t startMs = -1; ///< first non-negative time met
    std::int64_t endMs = -1; ///< largest time
    QString version;
    QString os;
    QString arch;
    int errors = 0; ///< records of severity 3 or 4
    int warnings = 0; ///< records of severity 2
    int appLaunches = 0;
    bool unclean = false; ///< the next session reported this one did not end cleanly
};

/// A point where the user interacted with the mesh (millimetres).
struct LogMeshPoint {
    int recordIndex = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    QString tool; ///< interacting component, e.g. ring_tool
    QString type; ///< click, hover, drag, drag_start, placement_click
};

/// Every record the log viewer has loaded, its sources and its sessions.
/// A record's index in `records` is its identity everywhere. The store is
/// rebuilt from scratch for every change of sources: clear, addSource per
/// source, buildSessions. Nothing fails: lines that are not records are
/// counted, invalid UTF-8 is replaced, out-of-range indices give empty results.
/// Threading: main thread only, no locks.
struct LogRecordStore {
    std::vector<LogRecord> records;
    std::vector<LogSession> sessions;
    std::vector<LogSource> sources;

    void clear();
    /// Splits `bytes` at line feeds (one CR before each dropped), parses each
    /// line and appends the records and one source. Returns the records added.
    int addSource(const QString& name, const QByteArray& bytes, bool truncated = false, int notes = 0);
    int skippedLineCount() const;
    /// Sets every record's severity and session and rebuilds `sessions`.
    /// Linear in the number of records.
    void buildSessions(const LogEventCatalog& catalog);
    /// The state after the records of the record's session up to and including it.
    LogState stateAt(int recordIndex, const LogEventCatalog& catalog) const;
    /// The mesh_interaction points of a session, in record order; points at
    /// 0, 0, 0 (on-screen controls) and unreadable coordinates are left out.
    std::vector<LogMeshPoint> meshPoints(int sessionIndex) const;
};

} // namespace infrastructure::logging::viewer
