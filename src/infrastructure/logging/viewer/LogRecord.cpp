#include "infrastructure/logging/viewer/LogRecord.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTime>

namespace infrastructure::logging::viewer {

namespace {

const QRegularExpression& bracketLinePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\[([^\]]+)\]\s+\[EVENT:\s*([^\]]+)\]\s?(.*)$)"));
    return pattern;
}

const QRegularExpression& bracketKeyPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?:^|\s)([A-Za-z_][A-Za-z0-9_]*)=)"));
    return pattern;
}

std::optional<LogRecord> parseBracketLine(const QString& line)
{
    const QRegularExpressionMatch match = bracketLinePattern().match(line);
    if (!match.hasMatch())
        return std::nullopt;
    LogRecord record;
    record.event = match.captured(2).trimmed();
    if (record.event.isEmpty())
        return std::nullopt;
    record.rawTs = match.captured(1).trimmed();
    record.timeMs = parseLogTimestamp(record.rawTs, true);
    record.legacy = true;

    const QString rest = match.captured(3).trimmed();
    if (rest.isEmpty())
        return record;
    // A value runs from the end of its "key=" up to where the next key match
    // begins (the white space before the next key included, then trimmed).
    QRegularExpressionMatchIterator it = bracketKeyPattern().globalMatch(rest);
    QString key;
    qsizetype valueStart = -1;
    while (it.hasNext()) {
        const QRegularExpressionMatch keyMatch = it.next();
        if (valueStart >= 0)
            record.fields.emplace_back(
                key, rest.mid(valueStart, keyMatch.capturedStart() - valueStart).trimmed());
        key = keyMatch.captured(1);
        valueStart = keyMatch.capturedEnd();
    }
    if (valueStart >= 0)
        record.fields.emplace_back(key, rest.mid(valueStart).trimmed());
    return record;
}

QString jsonValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::asprintf("%.15g", value.toDouble());
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

std::optional<LogRecord> parseJsonLine(const QString& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    LogRecord record;
    record.event = object.value(QLatin1String("event")).toString().trimmed();
    if (record.event.isEmpty())
        return std::nullopt;
    record.rawTs = object.value(QLatin1String("ts")).toString();
    record.timeMs = parseLogTimestamp(record.rawTs, false);
    // QJsonObject keeps its keys sorted and, for a key given twice, the last value.
    record.fields.reserve(static_cast<std::size_t>(object.size()));
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        if (key.isEmpty() || key == QLatin1String("ts") || key == QLatin1String("event"))
            continue;
        record.fields.emplace_back(key, jsonValueText(it.value()));
    }
    return record;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

/// The number of the ASCII digits at [from, from + count), or -1.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isDigit(text[i]))
            return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

} // namespace

const QString& LogRecord::fieldValue(QStringView key) const
{
    static const QString empty;
    for (const auto& [name, value] : fields) {
        if (name == key)
            return value;
    }
    return empty;
}

std::optional<LogRecord> parseLogLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.front() == u'[')
        return parseBracketLine(trimmed.toString());
    if (trimmed.front() == u'{')
        return parseJsonLine(trimmed.toString());
    return std::nullopt;
}

std::int64_t parseLogTimestamp(QStringView text, bool localUnlessZ)
{
    if (text.size() < 19)
        return -1;
    if (text[4] != u'-' || text[7] != u'-' || text[13] != u':' || text[16] != u':')
        return -1;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return -1;

    int millis = 0;
    qsizetype stop = 19;
    if (text.size() > 19 && text[19] == u'.') {
        static constexpr int kWeights[] = {100, 10, 1};
        stop = 20;
        while (stop < text.size() && isDigit(text[stop])) {
            if (stop - 20 < 3)
                millis += kWeights[stop - 20] * (text[stop].unicode() - u'0');
            ++stop;
        }
    }
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return -1;
    const QTime time(hour, minute, second, millis);
    const bool utc = !localUnlessZ || (stop < text.size() && text[stop] == u'Z');
    return QDateTime(date, time, utc ? Qt::UTC : Qt::LocalTime).toMSecsSinceEpoch();
}

QString jsonStringLiteral(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QString::asprintf("\\u%04x", c.unicode());
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QString recordToJsonLine(const LogRecord& record)
{
    if (!record.legacy && !record.rawLine.isEmpty())
        return record.rawLine;
    QString out = QStringLiteral("{\"ts\":") + jsonStringLiteral(record.rawTs) + QStringLiteral(",\"event\":")
        + jsonStringLiteral(record.event);
    for (const auto& [key, value] : record.fields)
        out += u',' + jsonStringLiteral(key) + u':' + jsonStringLiteral(value);
    out += u'}';
    return out;
}

} // namespace infrastructure::logging::viewer
