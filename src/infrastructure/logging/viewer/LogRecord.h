#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace infrastructure::logging::viewer {

/// One event of a client log, read from a JSON line or from the older bracket
/// form ("[ts] [EVENT: name] key=value ..."). A plain value type.
struct LogRecord {
    QString rawTs; ///< the time-stamp text as found in the line
    std::int64_t timeMs = -1; ///< milliseconds since the Unix epoch; -1 when rawTs does not parse
    QString event; ///< trimmed, never empty
    /// Bracket form: in line order; JSON form: ascending key order. Keys may repeat.
    std::vector<std::pair<QString, QString>> fields;
    QString rawLine; ///< the whole source line, trimmed; filled by the record store
    bool legacy = false; ///< the line had the bracket form
    int fileIndex = 0; ///< index of the source in the record store
    int session = -1; ///< index of the session, set when sessions are built
    int severity = 1; ///< 0 debug, 1 info, 2 warning, 3 error, 4 critical

    /// The value of the first pair whose key equals `key` exactly, or an empty string.
    const QString& fieldValue(QStringView key) const;
};

/// One line (without its line break) to a record; nullopt when the line is
/// blank, starts with neither "[" nor "{", or does not have either form.
/// Reentrant; the bracket form's patterns are compiled once per process.
std::optional<LogRecord> parseLogLine(QStringView line);

/// "YYYY-MM-DD?hh:mm:ss[.fff...]" to milliseconds since the epoch, or -1 when
/// the text is shorter than 19 characters, malformed or not a valid date and
/// time. With `localUnlessZ` the time is local unless a "Z" follows the
/// seconds (or their fraction); without it the time is always UTC. Offsets
/// such as "+03:00" are ignored.
std::int64_t parseLogTimestamp(QStringView text, bool localUnlessZ);

/// One JSON line (no line break) for the record: a JSON record's own line when
/// it has one, else {"ts":..,"event":..,key:value...} without white space,
/// every value a string.
QString recordToJsonLine(const LogRecord& record);

/// `text` as a JSON string literal, quotes included (RFC 8259 escaping;
/// control characters as \b \f \n \r \t or \u00xx, everything else as it is).
QString jsonStringLiteral(QStringView text);

} // namespace infrastructure::logging::viewer
