#include "infrastructure/logging/viewer/LogViewerController.h"

#include "ViewerLogFixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

using infrastructure::logging::viewer::LogViewerController;
using viewerfixture::recordLine;

namespace {

/// ISO time of `ms` milliseconds after 2024-05-01 09:00 UTC.
QByteArray sessionTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(1714554000000LL + ms, Qt::UTC).toString(Qt::ISODateWithMs).toUtf8();
}

} // namespace

class LogViewerReplayTest : public testing::Test {
protected:
    QTemporaryDir dir;
    LogViewerController viewer {nullptr, {}};

    /// One session: a start record, then one record per offset (milliseconds
    /// from the start; negative: no time).
    void loadSession(const std::vector<qint64>& offsets, const char* event = "app_launch")
    {
        QByteArray log = recordLine(sessionTime(0), "session_start");
        for (qint64 ms : offsets)
            log += recordLine(ms < 0 ? QByteArray("none") : sessionTime(ms), event);
        const QString path = dir.filePath("s.jsonl");
        ASSERT_TRUE(viewerfixture::writeFile(path, log));
        viewer.loadLocalFiles({path});
        ASSERT_EQ(viewer.currentSession(), 0);
    }
};

TEST_F(LogViewerReplayTest, TickSpendsBudgetInTheRecordsOwnTime)
{
    loadSession({160, 320, 480, 640});
    viewer.setSpeed(4);
    viewer.play();
    ASSERT_TRUE(viewer.playing());
    viewer.replayTick(40); // 160 ms of log time: one record
    EXPECT_EQ(viewer.replayPos(), 1);
    viewer.replayTick(100); // 400 ms: two records, 80 ms carried over
    EXPECT_EQ(viewer.replayPos(), 3);
    viewer.replayTick(20); // 80 + 80 ms pays the last gap
    EXPECT_EQ(viewer.replayPos(), 4);
    EXPECT_FALSE(viewer.playing());

    // play() at the end starts again from the first record.
    QSignalSpy playing(&viewer, &LogViewerController::playingChanged);
    viewer.play();
    EXPECT_EQ(viewer.replayPos(), 0);
    EXPECT_TRUE(viewer.playing());
    viewer.replayTick(1000000);
    EXPECT_EQ(viewer.replayPos(), 4);
    EXPECT_FALSE(viewer.playing());
    EXPECT_EQ(playing.count(), 2); // started, then stopped once at the end
}

TEST_F(LogViewerReplayTest, SkippedGapsAndUntimedRecords)
{
    // One-hour pauses between records, and an untimed record in between.
    loadSession({3600000, -1, 7200000});
    viewer.play();
    viewer.replayTick(999);
    EXPECT_EQ(viewer.replayPos(), 0);
    viewer.setSkipGaps(true);
    // The hour costs 1000 ms; the steps into and out of the untimed record cost nothing.
    viewer.replayTick(1);
    EXPECT_EQ(viewer.replayPos(), 3);
    EXPECT_FALSE(viewer.playing());

    viewer.setSkipGaps(false);
    viewer.seek(0);
    viewer.play();
    viewer.setSpeed(64);
    viewer.replayTick(3600000 / 64 - 1);
    EXPECT_EQ(viewer.replayPos(), 0);
}

TEST_F(LogViewerReplayTest, SettersClampAndPositionsClamp)
{
    loadSession({});
    EXPECT_EQ(viewer.replayLength(), 1);
    QSignalSpy replay(&viewer, &LogViewerController::replayChanged);
    viewer.play();
    EXPECT_FALSE(viewer.playing());
    viewer.seek(5);
    EXPECT_EQ(viewer.replayPos(), 0);
    EXPECT_EQ(replay.count(), 0);

    viewer.setSpeed(0);
    EXPECT_EQ(viewer.speed(), 1);
    viewer.setSpeed(100);
    EXPECT_EQ(viewer.speed(), 64);
    viewer.setMeshPlane(QStringLiteral("XZ"));
    EXPECT_EQ(viewer.meshPlane(), QStringLiteral("xy"));
    viewer.setMeshPlane(QStringLiteral("xz"));
    EXPECT_EQ(viewer.meshPlane(), QStringLiteral("xz"));
}

TEST_F(LogViewerReplayTest, MarksStateAndRecordOfTheSession)
{
    QByteArray log = recordLine(sessionTime(0), "session_start", ",\"version\":\"2.1\"");
    for (int i = 1; i < 9; ++i)
        log += recordLine(sessionTime(i * 1000), "app_launch");
    log += recordLine(sessionTime(500), "vtk_warning");
    log += recordLine(sessionTime(-5000), "custom_state_probe"); // before the session's start
    ASSERT_TRUE(viewerfixture::writeFile(dir.filePath("m.jsonl"), log));
    viewer.loadLocalFiles({dir.filePath("m.jsonl")});
    ASSERT_EQ(viewer.replayLength(), 11);

    // The only warning is the tenth record: one mark, at 9/10 of the bar.
    const QVariantList marks = viewer.replayMarks();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_NEAR(marks[0].toMap()["pos"].toDouble(), 359.0 / 399.0, 1e-9);
    EXPECT_FALSE(marks[0].toMap()["error"].toBool());

    viewer.seek(10);
    const QVariantMap record = viewer.replayRecord();
    EXPECT_EQ(record["index"].toInt(), 10);
    EXPECT_EQ(record["elapsed"].toString(), QStringLiteral("\u2014")); // before the session's start
    EXPECT_EQ(record["total"].toString(), QStringLiteral("8.0s"));

    // Going back replays the state from the session's start.
    viewer.seek(1);
    QStringList keys;
    for (const QVariant& row : viewer.replayState())
        keys << row.toMap()["key"].toString();
    EXPECT_TRUE(keys.contains(QStringLiteral("launched")));
    EXPECT_TRUE(keys.contains(QStringLiteral("version")));
}

TEST_F(LogViewerReplayTest, MeshPointsAreTheNewestProjected)
{
    QByteArray log = recordLine(sessionTime(0), "session_start");
    for (int i = 0; i < 2000; ++i)
        log += recordLine(sessionTime(i + 1), "mesh_interaction",
            QByteArray(",\"tool\":\"trim\",\"type\":\"click\",\"x\":\"") + QByteArray::number(5 + i % 7)
                + "\",\"y\":\"" + QByteArray::number(-3 + i % 11) + "\",\"z\":\"2.5\"");
    ASSERT_TRUE(viewerfixture::writeFile(dir.filePath("mesh.jsonl"), log));
    viewer.loadLocalFiles({dir.filePath("mesh.jsonl")});
    ASSERT_EQ(viewer.meshPointTotal(), 2000);
    EXPECT_EQ(viewer.meshPointList().size(), 0); // the start record precedes every point

    viewer.seek(2000);
    const QVariantList points = viewer.meshPointList();
    ASSERT_EQ(points.size(), 1500);
    EXPECT_TRUE(points.last().toMap()["last"].toBool());
    EXPECT_FALSE(points.first().toMap()["last"].toBool());
    for (const QVariant& p : points) {
        const double u = p.toMap()["u"].toDouble();
        const double v = p.toMap()["v"].toDouble();
        EXPECT_GT(u, 0.0);
        EXPECT_LT(u, 1.0);
        EXPECT_GT(v, 0.0);
        EXPECT_LT(v, 1.0);
    }

    // All points at one spot project to the centre, in either plane.
    log = recordLine(sessionTime(0), "session_start");
    for (int i = 0; i < 3; ++i)
        log += recordLine(
            sessionTime(i + 1), "mesh_interaction", ",\"tool\":\"t\",\"x\":\"4\",\"y\":\"4\",\"z\":\"4\"");
    ASSERT_TRUE(viewerfixture::writeFile(dir.filePath("spot.jsonl"), log));
    viewer.loadLocalFiles({dir.filePath("spot.jsonl")});
    viewer.setMeshPlane(QStringLiteral("xz"));
    viewer.seek(3);
    for (const QVariant& p : viewer.meshPointList()) {
        EXPECT_DOUBLE_EQ(p.toMap()["u"].toDouble(), 0.5);
        EXPECT_DOUBLE_EQ(p.toMap()["v"].toDouble(), 0.5);
    }
}

TEST_F(LogViewerReplayTest, SeekToSourceSwitchesSessionAndStopsPlayback)
{
    const QByteArray log = recordLine(sessionTime(0), "session_start")
        + recordLine(sessionTime(100), "app_launch") + recordLine(sessionTime(200), "app_launch")
        + recordLine(sessionTime(10000), "session_start") + recordLine(sessionTime(10100), "app_launch");
    ASSERT_TRUE(viewerfixture::writeFile(dir.filePath("two.jsonl"), log));
    viewer.loadLocalFiles({dir.filePath("two.jsonl")});
    ASSERT_EQ(viewer.currentSession(), 0);
    viewer.play();
    ASSERT_TRUE(viewer.playing());
    viewer.seekToSource(4);
    EXPECT_EQ(viewer.currentSession(), 1);
    EXPECT_FALSE(viewer.playing());
    EXPECT_EQ(viewer.replaySourceIndex(), 4);
    EXPECT_EQ(viewer.replayPos(), 1);
    viewer.seekToSource(99);
    EXPECT_EQ(viewer.replaySourceIndex(), 4);
}
