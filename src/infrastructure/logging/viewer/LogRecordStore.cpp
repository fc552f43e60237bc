/*
 * Turns the bytes of loaded logs into one flat list of records and derives sessions, program state
 * and mesh points from it. Records name their source and session by index, while sources and
 * sessions name their records by position, so the three lists have to be cleared together.
 * addSource appends records without setting severity or session; buildSessions has to run after
 * the last source before the queries by session mean anything. stateAt and meshPoints then walk
 * one session's index range and compute their answer afresh on each call.
 */
#include "infrastructure/logging/viewer/LogRecordStore.h"

#include "infrastructure/logging/SealedLog.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace infrastructure::logging::viewer {

namespace {

// One hour in milliseconds. The comparison is strict: a gap of exactly 3600000 stays in one
// session, 3600001 opens a new one.
constexpr std::int64_t kLegacySessionGapMs = 3600000;

std::optional<double> readCoordinate(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "nan" and "inf" read as numbers but are no point on a mesh.
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

bool opensSession(const LogRecord& record, const LogRecord* previous, bool haveSession, int currentSource)
{
    // The source check keeps a session from spanning two logs, so the gap test below compares only
    // times of the same source.
    if (!haveSession || record.fileIndex != currentSource || record.event == QLatin1String("session_start"))
        return true;
    // The older bracket form has no session_start: a gap of over an hour splits it.
    return previous && record.legacy && previous->legacy && record.timeMs >= 0 && previous->timeMs >= 0
        && record.timeMs - previous->timeMs > kLegacySessionGapMs;
}

} // namespace

void LogRecordStore::clear()
{
    records.clear();
    sessions.clear();
    sources.clear();
}

int LogRecordStore::addSource(const QString& name, const QByteArray& bytes, bool truncated, int notes)
{
    LogSource source;
    source.name = name;
    // Taken before anything is appended; a source without records therefore points at the place
    // where the next source's records begin.
    source.firstRecord = static_cast<int>(records.size());
    source.truncated = truncated;
    source.notes = notes;
    const int sourceIndex = static_cast<int>(sources.size());

    qsizetype start = 0;
    // The last line needs no line feed: "a\nb" gives the lines a and b. "a\n" gives a and an empty
    // rest, which is neither parsed nor counted as skipped.
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const bool last = end < 0;
        if (last)
            end = bytes.size();
        qsizetype length = end - start;
        if (length > 0 && bytes.at(start + length - 1) == '\r')
            --length;
        if (length > 0) {
            QString line = QString::fromUtf8(bytes.constData() + start, length);
            if (std::optional<LogRecord> record = parseLogLine(line)) {
                // Kept before the decoded line is wiped below. If trimming removed nothing, both
                // strings can share one buffer; line.data() then detaches, so the wipe does not
                // reach the stored text.
                record->rawLine = line.trimmed();
                record->fileIndex = sourceIndex;
                records.push_back(std::move(*record));
                ++source.recordCount;
            } else if (!line.trimmed().isEmpty()) {
                ++source.skippedLines;
            }
            // The decoded line is plaintext of a sealed log: wiped, not only freed.
            secureWipe(line.data(), static_cast<std::size_t>(line.size()) * sizeof(QChar));
        }
        if (last)
            break;
        start = end + 1;
    }
    sources.push_back(source);
    return source.recordCount;
}

int LogRecordStore::skippedLineCount() const
{
    int total = 0;
    for (const LogSource& source : sources)
        total += source.skippedLines;
    return total;
}

void LogRecordStore::buildSessions(const LogEventCatalog& catalog)
{
    sessions.clear();
    int currentSource = -1;
    for (std::size_t i = 0; i < records.size(); ++i) {
        LogRecord& record = records[i];
        const int index = static_cast<int>(i);
        // Has to precede the counting of errors and warnings below, which reads it.
        record.severity = catalog.severityOf(record);
        const LogRecord* previous = i > 0 ? &records[i - 1] : nullptr;
        if (opensSession(record, previous, !sessions.empty(), currentSource)) {
            LogSession session;
            session.firstRecord = index;
            session.fileIndex = record.fileIndex;
            session.isVirtual = record.event != QLatin1String("session_start");
            sessions.push_back(session);
            currentSource = record.fileIndex;
        }
        LogSession& session = sessions.back();
        session.lastRecord = index;
        record.session = static_cast<int>(sessions.size()) - 1;
        // A negative time takes no part in the session's span. The start is the first time met,
        // not the smallest: 5000, 3000, 9000 gives start 5000 and end 9000.
        if (record.timeMs >= 0) {
            if (session.startMs < 0)
                session.startMs = record.timeMs;
            session.endMs = std::max(session.endMs, record.timeMs);
        }
        if (record.severity >= 3)
            ++session.errors;
        else if (record.severity == 2)
            ++session.warnings;

        const bool launch = record.event == QLatin1String("app_launch");
        if (launch || record.event == QLatin1String("session_start")) {
            if (launch)
                ++session.appLaunches;
            for (auto [key, target] : {std::pair {u"version", &session.version},
                     std::pair {u"os", &session.os}, std::pair {u"arch", &session.arch}}) {
                // An empty value does not overwrite: a version from session_start survives an
                // app_launch that carries none, while a later non-empty one replaces it.
                const QString& value = record.fieldValue(QStringView(key));
                if (!value.isEmpty())
                    *target = value;
            }
        }
        // unclean_shutdown is written early in the run after the one that ended badly.
        if (record.event == QLatin1String("unclean_shutdown") && sessions.size() >= 2)
            sessions[sessions.size() - 2].unclean = true;
    }
}

LogState LogRecordStore::stateAt(int recordIndex, const LogEventCatalog& catalog) const
{
    LogState state;
    if (recordIndex < 0 || recordIndex >= static_cast<int>(records.size()))
        return state;
    const int session = records[static_cast<std::size_t>(recordIndex)].session;
    // A record whose session index is out of range is replayed from record 0 instead.
    const int first = session >= 0 && session < static_cast<int>(sessions.size())
        ? sessions[static_cast<std::size_t>(session)].firstRecord
        : 0;
    // No state is stored per record, so the cost grows with the distance from the session's start.
    // For record 14 of a session starting at 10, the five records 10 to 14 are applied in order.
    for (int i = first; i <= recordIndex; ++i)
        catalog.applyRecord(state, records[static_cast<std::size_t>(i)]);
    return state;
}

std::vector<LogMeshPoint> LogRecordStore::meshPoints(int sessionIndex) const
{
    std::vector<LogMeshPoint> points;
    if (sessionIndex < 0 || sessionIndex >= static_cast<int>(sessions.size()))
        return points;
    const LogSession& session = sessions[static_cast<std::size_t>(sessionIndex)];
    // lastRecord is inclusive.
    for (int i = session.firstRecord; i <= session.lastRecord; ++i) {
        const LogRecord& record = records[static_cast<std::size_t>(i)];
        if (record.event != QLatin1String("mesh_interaction"))
            continue;
        const auto x = readCoordinate(record.fieldValue(u"x"));
        const auto y = readCoordinate(record.fieldValue(u"y"));
        const auto z = readCoordinate(record.fieldValue(u"z"));
        // The program logs 0, 0, 0 for interactions with on-screen controls.
        if (!x || !y || !z || (*x == 0.0 && *y == 0.0 && *z == 0.0))
            continue;
        // The point carries the store-wide record index, not its position within the session, so
        // it can be traced back to its record.
        points.push_back({i, *x, *y, *z, record.fieldValue(u"tool"), record.fieldValue(u"type")});
    }
    return points;
}

} // namespace infrastructure::logging::viewer
