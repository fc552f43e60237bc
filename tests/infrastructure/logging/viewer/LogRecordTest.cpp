/*
 * Fixes how one line of log text becomes a record and how a record becomes a JSON line again.
 * parseLogLine reads a JSON form and an older bracket form into the same record type and relies on
 * the time rules that the parseLogTimestamp tests spell out: JSON times count as UTC, bracket
 * times as local unless they end in Z. recordToJsonLine goes the other way, with jsonStringLiteral
 * covering the escaping.
 */
#include "infrastructure/logging/viewer/LogRecord.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace infrastructure::logging::viewer;

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// The text must end in Z; without a zone mark Qt would read it as local time and the result would
// depend on the machine.
std::int64_t utcMs(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

} // namespace

TEST(LogRecordParse, LinesThatAreNotRecords)
{
    // Each line misses one condition: no content, a comment, no brackets, a blank event name, no
    // space between the brackets, no second bracket, a JSON object without event, an event that is
    // no string or is blank, an array, broken JSON, and EVENT without its colon.
    for (const char* line : {"", "   ", "# comment", "2024-05-01 x", "[2024-05-01 09:30:12] [EVENT:   ]",
             "[2024-05-01 09:30:12][EVENT: x]", "[2024-05-01] EVENT: x", "{\"ts\":\"2024-05-01T09:30:12Z\"}",
             "{\"event\":3}", "{\"event\":\"   \"}", "[1,2]", "{not json", "[x] [EVENT x]"}) {
        EXPECT_FALSE(parseLogLine(QString::fromUtf8(line))) << line;
    }
}

TEST(LogRecordParse, BracketFormSplitsPairsAtKeysAfterWhiteSpace)
{
    const auto record
        = parseLogLine(u"  [2024-05-01 09:30:12.345] [EVENT: tool_changed] tool=crop tool_type_id=6 ");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->rawTs, QStringLiteral("2024-05-01 09:30:12.345"));
    // There is no Z, so the expected value is built in local time too and the test holds in any
    // time zone.
    EXPECT_EQ(record->timeMs,
        QDateTime(QDate(2024, 5, 1), QTime(9, 30, 12, 345), Qt::LocalTime).toMSecsSinceEpoch());
    EXPECT_EQ(record->event, QStringLiteral("tool_changed"));
    EXPECT_EQ(record->fields, (Pairs {{"tool", "crop"}, {"tool_type_id", "6"}}));
    EXPECT_TRUE(record->legacy);
    EXPECT_EQ(record->session, -1);
    EXPECT_EQ(record->severity, 1);

    // A key counts only at the start or after white space. In "msg=a=b c" the second equals sign
    // follows a letter glued to the first, and "c" has none, so everything stays in msg. Text
    // before the first key is dropped, values are trimmed, and a key without a value keeps an
    // empty one.
    const struct {
        const char* rest;
        Pairs pairs;
    } cases[] = {
        {"msg=a=b c", {{"msg", "a=b c"}}},
        {"msg=hello x=1", {{"msg", "hello"}, {"x", "1"}}},
        {"lead text a=1  b= two words ", {{"a", "1"}, {"b", "two words"}}},
        {"no pairs here", {}},
        {"a= b=", {{"a", ""}, {"b", ""}}},
    };
    for (const auto& c : cases) {
        // "[t]" is no readable time, yet the line is still a record.
        const auto r = parseLogLine(QStringLiteral("[t] [EVENT: e] ") + QString::fromUtf8(c.rest));
        ASSERT_TRUE(r) << c.rest;
        EXPECT_EQ(r->fields, c.pairs) << c.rest;
    }
}

TEST(LogRecordParse, BracketFormWithoutFieldsAndUtcMark)
{
    const auto record = parseLogLine(u"[2024-05-01T09:30:12Z] [EVENT:app_launch]");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->event, QStringLiteral("app_launch"));
    EXPECT_TRUE(record->fields.empty());
    EXPECT_EQ(record->timeMs, utcMs("2024-05-01T09:30:12Z"));
}

TEST(LogRecordParse, JsonFormConvertsValuesAndSortsKeys)
{
    // Covers each JSON type and two odd keys. Arrays and objects become compact JSON text, null
    // becomes empty text, the empty key is dropped and the last of two equal keys wins. The keys
    // ts and event do not show up among the fields.
    const auto record = parseLogLine(
        u"{\"ts\":\"2024-05-01T09:30:12.345Z\",\"event\":\" x \",\"d\":true,\"c\":null,\"b\":1,\"a\":[1, 2],"
        u"\"\":\"dropped\",\"e\":{\"k\": \"v\"},\"f\":0.5,\"g\":1e20,\"h\":\"first\",\"h\":\"last\"}");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->event, QStringLiteral("x"));
    EXPECT_FALSE(record->legacy);
    EXPECT_EQ(record->timeMs, utcMs("2024-05-01T09:30:12.345Z"));
    EXPECT_EQ(record->fields,
        (Pairs {{"a", "[1,2]"}, {"b", "1"}, {"c", ""}, {"d", "true"}, {"e", "{\"k\":\"v\"}"}, {"f", "0.5"},
            {"g", "1e+20"}, {"h", "last"}}));
    EXPECT_EQ(record->fieldValue(u"h"), QStringLiteral("last"));
    // The lookup is case-sensitive, and a key that is not there gives an empty string.
    EXPECT_EQ(record->fieldValue(u"H"), QString());
}

TEST(LogRecordParse, JsonTimeIsUntrimmedAndAlwaysUtc)
{
    // The offset is ignored, so the result is 09:30 UTC and not 07:30. The fraction is cut to
    // milliseconds: .3456789 counts as 345.
    const auto record = parseLogLine(u"{\"ts\":\"2024-05-01 09:30:12.3456789+02:00\",\"event\":\"x\"}");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->timeMs, utcMs("2024-05-01T09:30:12.345Z"));
    const auto spaced = parseLogLine(u"{\"ts\":\" 2024-05-01T09:30:12Z\",\"event\":\"x\"}");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->rawTs, QStringLiteral(" 2024-05-01T09:30:12Z"));
    // One leading space makes the time unreadable; the record survives with -1 and the untouched
    // text.
    EXPECT_EQ(spaced->timeMs, -1);
}

TEST(LogRecordParse, FirstOfRepeatedBracketKeysIsFound)
{
    // Unlike in JSON, both pairs are kept in line order, and the lookup returns the first.
    const auto record = parseLogLine(u"[t] [EVENT: e] k=1 k=2");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fields.size(), 2u);
    EXPECT_EQ(record->fieldValue(u"k"), QStringLiteral("1"));
}

TEST(LogTimestamp, Forms)
{
    // The character between date and time is free. A short fraction is padded on the right, so .5
    // is 500 ms and .04 is 40 ms, and a comma starts no fraction. Dates are checked against the
    // calendar: 29 February exists in 2024, the 30th does not. Seconds are required, and each part
    // needs its full digits.
    const struct {
        const char* text;
        const char* utc; ///< nullptr: -1 expected
    } cases[] = {
        {"2024-05-01T09:30:12Z", "2024-05-01T09:30:12.000Z"},
        {"2024-05-01 09:30:12.5", "2024-05-01T09:30:12.500Z"},
        {"2024-05-01x09:30:12.04", "2024-05-01T09:30:12.040Z"},
        {"2024-05-01T09:30:12.", "2024-05-01T09:30:12.000Z"},
        {"2024-05-01T09:30:12,345Z", "2024-05-01T09:30:12.000Z"},
        {"2024-02-29T23:59:59.999", "2024-02-29T23:59:59.999Z"},
        {"2024-02-30T10:00:00Z", nullptr},
        {"2024-05-01T24:00:00Z", nullptr},
        {"2024-05-01T09:60:00Z", nullptr},
        {"2024-05-01T09:30:60Z", nullptr},
        {"2024-05-01T09:30", nullptr},
        {"2024/05/01T09:30:12Z", nullptr},
        {"2024-05-01T09-30-12Z", nullptr},
        {"2024-5-01T09:30:12Z", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        // With false, a time without a mark is UTC, so the rows without Z expect the same
        // instants.
        EXPECT_EQ(parseLogTimestamp(text, false), c.utc ? utcMs(c.utc) : -1) << c.text;
    }
}

TEST(LogTimestamp, LocalUnlessMarkedUtc)
{
    const std::int64_t local
        = QDateTime(QDate(2024, 1, 15), QTime(8, 0, 0, 120), Qt::LocalTime).toMSecsSinceEpoch();
    EXPECT_EQ(parseLogTimestamp(u"2024-01-15 08:00:00.12", true), local);
    // An offset such as +03:00 changes nothing; only a Z overrides local time.
    EXPECT_EQ(parseLogTimestamp(u"2024-01-15 08:00:00.12+03:00", true), local);
    EXPECT_EQ(parseLogTimestamp(u"2024-01-15 08:00:00.12Z", true), utcMs("2024-01-15T08:00:00.120Z"));
    EXPECT_EQ(parseLogTimestamp(u"2024-01-15 08:00:00Z", true), utcMs("2024-01-15T08:00:00Z"));
}

TEST(LogRecordJson, StoredLineOrBuiltLine)
{
    auto json = parseLogLine(u"{\"event\":\"x\", \"ts\":\"t\"}");
    ASSERT_TRUE(json);
    json->rawLine = QStringLiteral("{\"event\":\"x\", \"ts\":\"t\"}");
    // A JSON record gives back its stored line with the original spacing and key order. Once that
    // line is cleared, the text is rebuilt with ts first.
    EXPECT_EQ(recordToJsonLine(*json), json->rawLine);
    json->rawLine.clear();
    EXPECT_EQ(recordToJsonLine(*json), QStringLiteral("{\"ts\":\"t\",\"event\":\"x\"}"));

    auto bracket = parseLogLine(u"[2024-05-01T09:30:12Z] [EVENT: app_launch]");
    ASSERT_TRUE(bracket);
    // A bracket record is rebuilt as JSON even though it has a stored line, because that line is
    // not JSON.
    bracket->rawLine = QStringLiteral("[2024-05-01T09:30:12Z] [EVENT: app_launch]");
    EXPECT_EQ(recordToJsonLine(*bracket),
        QStringLiteral("{\"ts\":\"2024-05-01T09:30:12Z\",\"event\":\"app_launch\"}"));
    // Fields are written in their stored order, and a repeated key is written twice and not
    // merged.
    bracket->fields = {{"msg", "say \"hi\"\\\tnow"}, {"msg", "2"}};
    EXPECT_EQ(recordToJsonLine(*bracket),
        QStringLiteral("{\"ts\":\"2024-05-01T09:30:12Z\",\"event\":\"app_launch\",\"msg\":\"say "
                       "\\\"hi\\\"\\\\\\tnow\",\"msg\":\"2\"}"));
}

TEST(LogRecordJson, StringLiteralEscaping)
{
    // Slashes and characters beyond ASCII pass through unescaped.
    EXPECT_EQ(jsonStringLiteral(u"a/b ü"), QStringLiteral("\"a/b ü\""));
    // The five control characters with a short JSON escape use it; others get four lower-case hex
    // digits.
    EXPECT_EQ(jsonStringLiteral(QString::fromUtf8("\b\f\n\r\t\x01\x1f")),
        QStringLiteral("\"\\b\\f\\n\\r\\t\\u0001\\u001f\""));
    EXPECT_EQ(jsonStringLiteral(u""), QStringLiteral("\"\""));
}
