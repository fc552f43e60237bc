/*
 * Feeds hand-written log bytes to a LogRecordStore and checks the records, sessions, replayed
 * state and mesh points that come out. The records of every source go into one shared list, so the
 * expected record indexes run on from one source to the next. addSource only splits and parses;
 * buildSessions must follow before sessions, state or mesh points are read, and it takes the
 * shipped event catalogue that rates the events.
 */
#include "infrastructure/logging/viewer/LogRecordStore.h"

#include "support/ShippedLogEventCatalog.h"

#include <gtest/gtest.h>

using namespace infrastructure::logging::viewer;
using testsupport::shippedLogEventCatalog;

namespace {

// Joins the parts as they are, with no escaping. A non-empty fields argument must therefore begin
// with a comma and already be valid JSON: ",\"k\":\"v\"" gives {"ts":"t","event":"a","k":"v"} and
// a line feed.
QByteArray jsonLine(const char* ts, const char* event, const char* fields = "")
{
    return QByteArray("{\"ts\":\"") + ts + "\",\"event\":\"" + event + "\"" + fields + "}\n";
}

} // namespace

TEST(LogRecordStore, SplitsLinesAndCountsSkipped)
{
    LogRecordStore store;
    // Blank lines give no record and do not count as skipped either. The source is still
    // registered, which is why the next one gets file index 1.
    EXPECT_EQ(store.addSource("blank", "\n\r\n   \r\n\r\n"), 0);
    ASSERT_EQ(store.sources.size(), 1u);
    EXPECT_EQ(store.sources[0].skippedLines, 0);

    // Six lines with mixed endings: a CRLF record, two lines that are no records, an indented
    // bracket line, a record with a byte that is invalid in UTF-8, and a last record whose line
    // feed is chopped off. That makes four records and two skipped lines.
    const QByteArray bytes = jsonLine("2024-05-01T09:00:00Z", "a").replace("\n", "\r\n")
        + "garbage line\n# comment\r\n" + "  [2024-05-01 09:00:01] [EVENT: b] k=v\n"
        + "{\"ts\":\"t\",\"event\":\"bad \xff byte\"}\n" + jsonLine("2024-05-01T09:00:02Z", "c").chopped(1);
    EXPECT_EQ(store.addSource("log", bytes, true), 4);
    EXPECT_EQ(store.skippedLineCount(), 2);
    const LogSource& source = store.sources[1];
    EXPECT_EQ(source.firstRecord, 0);
    EXPECT_EQ(source.recordCount, 4);
    EXPECT_TRUE(source.truncated);
    ASSERT_EQ(store.records.size(), 4u);
    // The kept raw line has lost its carriage return, and the one below its leading spaces as
    // well.
    EXPECT_EQ(store.records[0].rawLine, QStringLiteral("{\"ts\":\"2024-05-01T09:00:00Z\",\"event\":\"a\"}"));
    EXPECT_EQ(store.records[1].rawLine, QStringLiteral("[2024-05-01 09:00:01] [EVENT: b] k=v"));
    // The invalid byte becomes the replacement character instead of costing the whole line.
    EXPECT_EQ(store.records[2].event, QStringLiteral("bad \uFFFD byte"));
    EXPECT_EQ(store.records[3].event, QStringLiteral("c"));
    for (const LogRecord& r : store.records) {
        EXPECT_EQ(r.fileIndex, 1);
        // -1 means not yet in a session; buildSessions has not run here.
        EXPECT_EQ(r.session, -1);
    }
}

TEST(LogRecordStore, SessionsBySessionStartSourceAndLegacyGap)
{
    LogRecordStore store;
    // These are records 0 to 4. The app_launch line repeats the version, and the two VTK lines are
    // out of time order.
    store.addSource("one",
        jsonLine("2024-05-01T09:00:00.000Z", "session_start", ",\"version\":\"2.0\",\"os\":\"linux\"")
            + jsonLine("2024-05-01T09:00:01.000Z", "app_launch", ",\"version\":\"2.1\",\"arch\":\"x64\"")
            + jsonLine("2024-05-01T19:00:00.000Z", "vtk_error")
            + jsonLine("2024-05-01T18:00:00.000Z", "vtk_warning")
            + jsonLine("2024-05-01T19:00:00.001Z", "session_start"));
    // Records 5 and 6 have no session_start, so the change of source alone opens a session for
    // them.
    store.addSource("two", jsonLine("2024-05-02T08:00:00Z", "upload_failed") + jsonLine("", "tool_changed"));
    // Bracket lines, records 7 to 11. Only these are also split by the time between neighbours.
    store.addSource("legacy",
        "[2024-05-03T08:00:00Z] [EVENT: a]\n[2024-05-03T09:00:00Z] [EVENT: b]\n[2024-05-03T10:00:00.001Z] "
        "[EVENT: "
        "c]\n[bad time] [EVENT: d]\n[2024-05-03T23:00:00Z] [EVENT: e]\n");
    store.buildSessions(shippedLogEventCatalog());

    // Two sessions from the first source, one from the second and two from the legacy one.
    ASSERT_EQ(store.sessions.size(), 5u);
    const LogSession& first = store.sessions[0];
    EXPECT_FALSE(first.isVirtual);
    EXPECT_EQ(first.lastRecord, 3) << "JSON records ten hours apart stay together";
    // The later app_launch value replaces the 2.0 of session_start, while os stays because
    // app_launch does not carry it.
    EXPECT_EQ(first.version, QStringLiteral("2.1"));
    EXPECT_EQ(first.os, QStringLiteral("linux"));
    EXPECT_EQ(first.arch, QStringLiteral("x64"));
    EXPECT_EQ(first.appLaunches, 1);
    EXPECT_EQ(first.errors, 1);
    EXPECT_EQ(first.warnings, 1);
    // The end is the latest time seen and not that of the last record: record 3 is from 18:00, but
    // record 2 from 19:00 sets the end, ten hours after 09:00.
    EXPECT_EQ(first.endMs - first.startMs, 10 * 3600000);

    EXPECT_FALSE(store.sessions[1].isVirtual)
        << "a session_start one millisecond later still opens a session";
    EXPECT_EQ(store.sessions[1].firstRecord, 4);

    const LogSession& second = store.sessions[2];
    EXPECT_TRUE(second.isVirtual);
    EXPECT_EQ(second.fileIndex, 1);
    EXPECT_EQ(second.errors, 1);
    EXPECT_EQ(second.startMs, second.endMs) << "a record without time leaves start and end alone";

    // Legacy: exactly one hour stays, one hour and 1 ms splits; an unreadable
    // time breaks no gap, so d and e stay in the same session.
    EXPECT_EQ(store.sessions[3].firstRecord, 7);
    EXPECT_EQ(store.sessions[3].lastRecord, 8);
    EXPECT_TRUE(store.sessions[4].isVirtual);
    EXPECT_EQ(store.sessions[4].firstRecord, 9);
    // Record 11 is 13 hours after record 9, but its direct neighbour, record 10, has no readable
    // time to measure a gap from.
    EXPECT_EQ(store.sessions[4].lastRecord, 11);
    EXPECT_EQ(store.records[10].session, 4);
    // Parsing alone leaves a record at severity 1; the 3 marks vtk_error as an error.
    EXPECT_EQ(store.records[2].severity, 3);
}

TEST(LogRecordStore, UncleanShutdownMarksTheSessionBefore)
{
    LogRecordStore store;
    const QByteArray start = jsonLine("2024-05-01T09:00:00Z", "session_start");
    const QByteArray unclean = jsonLine("2024-05-01T09:00:01Z", "unclean_shutdown");
    // Session 0 holds the leading unclean_shutdown, session 1 the first start, session 2 the
    // second start and the last unclean_shutdown. That last record marks session 1, while the
    // leading one has no session before it to mark.
    store.addSource("log", unclean + start + start + unclean);
    store.buildSessions(shippedLogEventCatalog());
    ASSERT_EQ(store.sessions.size(), 3u);
    EXPECT_FALSE(store.sessions[0].unclean);
    EXPECT_TRUE(store.sessions[1].unclean);
    EXPECT_FALSE(store.sessions[2].unclean);
    EXPECT_EQ(store.sessions[0].errors, 1) << "unclean_shutdown is critical";
}

TEST(LogRecordStore, StateAtReplaysTheSession)
{
    LogRecordStore store;
    // The time "t" is unreadable, so only session_start separates the two sessions: records 0 to 2
    // and 3 to 4.
    store.addSource("log",
        jsonLine("t", "session_start", ",\"version\":\"2.0\"") + jsonLine("t", "user_login_success")
            + jsonLine("t", "tool_changed", ",\"tool_type_id\":\"6\"") + jsonLine("t", "session_start")
            + jsonLine("t", "tool_changed", ",\"tool\":\"sculpt\""));
    store.buildSessions(shippedLogEventCatalog());
    // The record asked for is itself replayed, so the tool change at index 2 already shows.
    const LogState atTool = store.stateAt(2, shippedLogEventCatalog());
    // The state keeps the raw id as text, and stateValueText turns it into a name. Both
    // tool_type_id and tool feed the same state key.
    EXPECT_EQ(atTool.value("tool").toString(), QStringLiteral("6"));
    EXPECT_TRUE(atTool.value("loggedIn").toBool());
    EXPECT_EQ(
        shippedLogEventCatalog().stateValueText("tool", atTool.value("tool"), "en"), QStringLiteral("Crop"));
    const LogState second = store.stateAt(4, shippedLogEventCatalog());
    EXPECT_FALSE(second.contains("loggedIn")) << "state starts afresh in each session";
    EXPECT_EQ(second.value("tool").toString(), QStringLiteral("sculpt"));
    EXPECT_TRUE(store.stateAt(-1, shippedLogEventCatalog()).isEmpty());
    // Five records end at index 4, so 5 is the first index past the end and gives an empty state,
    // as -1 does.
    EXPECT_TRUE(store.stateAt(5, shippedLogEventCatalog()).isEmpty());
}

TEST(LogRecordStore, MeshPoints)
{
    LogRecordStore store;
    // Only records 0 and 6 give points. Record 1 is dropped for being zero on all three axes, 2
    // lacks x, 3 has a decimal comma, 4 is not a number and 5 is another event. Record 6 shows
    // that JSON numbers work like strings and that one non-zero axis is enough.
    store.addSource("log",
        jsonLine("t", "mesh_interaction",
            ",\"x\":\"1.5\",\"y\":\" -2 \",\"z\":\"3\",\"tool\":\"ring_tool\",\"type\":\"click\"")
            + jsonLine("t", "mesh_interaction", ",\"x\":\"0\",\"y\":\"0\",\"z\":\"0\"")
            + jsonLine("t", "mesh_interaction", ",\"y\":\"1\",\"z\":\"1\"")
            + jsonLine("t", "mesh_interaction", ",\"x\":\"1,5\",\"y\":\"1\",\"z\":\"1\"")
            + jsonLine("t", "mesh_interaction", ",\"x\":\"nan\",\"y\":\"1\",\"z\":\"1\"")
            + jsonLine("t", "marker_added", ",\"x\":\"1\",\"y\":\"1\",\"z\":\"1\"")
            + jsonLine("t", "mesh_interaction", ",\"x\":0,\"y\":0,\"z\":0.1"));
    store.buildSessions(shippedLogEventCatalog());
    const std::vector<LogMeshPoint> points = store.meshPoints(0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].recordIndex, 0);
    EXPECT_DOUBLE_EQ(points[0].x, 1.5);
    EXPECT_DOUBLE_EQ(points[0].y, -2.0);
    EXPECT_EQ(points[0].tool, QStringLiteral("ring_tool"));
    EXPECT_EQ(points[0].type, QStringLiteral("click"));
    EXPECT_EQ(points[1].recordIndex, 6);
    EXPECT_DOUBLE_EQ(points[1].z, 0.1);
    EXPECT_TRUE(points[1].tool.isEmpty());
    // The argument is a session index; one outside the list gives no points.
    EXPECT_TRUE(store.meshPoints(1).empty());
    EXPECT_TRUE(store.meshPoints(-1).empty());
}
