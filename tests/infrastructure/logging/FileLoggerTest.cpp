#include "infrastructure/logging/FileLogger.h"

#include "support/SealedLogFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

using infrastructure::logging::FileLogger;
using namespace std::chrono_literals;

namespace {

/// A file logger in a temporary folder, sealed to the test key, on a clock
/// that moves only when the test says so.
class FileLoggerTest : public testing::Test {
protected:
    QTemporaryDir dir;
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();

    std::unique_ptr<FileLogger> makeLogger(const QString& folder = {})
    {
        const QString base = folder.isEmpty() ? dir.path() : folder;
        return std::make_unique<FileLogger>((base + QStringLiteral("/ortivex_events.log")).toStdString(),
            testsupport::testLogPublicKey(), [this] { return clock; });
    }

    QStringList files(const QString& pattern) const
    {
        return QDir(dir.path()).entryList({pattern}, QDir::Files, QDir::Name);
    }

    std::string plaintextOf(const QString& name) const
    {
        const auto read = testsupport::readTestSealedLogFile(dir.filePath(name));
        EXPECT_TRUE(read.ok) << read.error;
        return read.plaintext;
    }

    static QStringList lines(const std::string& text)
    {
        QStringList out = QString::fromStdString(text).split(u'\n');
        EXPECT_EQ(out.takeLast(), QString()); // every line ends with a line feed
        return out;
    }

    void makeFinishedFiles(const QString& prefix, int count, qint64 size)
    {
        for (int i = 0; i < count; ++i) {
            QFile f(dir.filePath(
                QStringLiteral("%1_20240101T%2_0000abcd.enc").arg(prefix).arg(i, 6, 10, QChar('0'))));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(size)); // sparse: the size is what counts
        }
    }
};

} // namespace

TEST_F(FileLoggerTest, WritesOneEscapedJsonLinePerEntryAfterTheSessionStart)
{
    auto logger = makeLogger();
    const QString part = QFileInfo(QString::fromStdString(logger->currentFilePath())).fileName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ortivex_events_\\d{8}T\\d{6}_[0-9a-f]{8}\\.enc\\.part$"))
                    .match(part)
                    .hasMatch())
        << part.toStdString();
    logger->log("mesh_upload_failed",
        {{"ts", "forged"}, {"event", "forged"}, {"b", "2"}, {"a", "1"}, {"B", "3"},
            {"value", "q\"b\\t\t\x01\x1b\x7f\xc3\xa9"}});
    logger.reset();

    ASSERT_EQ(files(QStringLiteral("*.part")), QStringList());
    const QStringList finished = files(QStringLiteral("*.enc"));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first(), part.chopped(5));
    const QStringList all = lines(plaintextOf(finished.first()));
    ASSERT_EQ(all.size(), 2);
    const QString ts = QStringLiteral("\\{\"ts\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\",");
    EXPECT_TRUE(QRegularExpression(ts
        + QStringLiteral("\"event\":\"session_start\",\"version\":\"1\\.5\\.1\","
                         "\"os\":\"[^\"]+\",\"arch\":\"[^\"]+\"\\}$"))
                    .match(all[0])
                    .hasMatch())
        << all[0].toStdString();
    EXPECT_TRUE(QRegularExpression(ts
        + QRegularExpression::escape(
            QString::fromUtf8("\"event\":\"mesh_upload_failed\",\"B\":\"3\",\"a\":\"1\",\"b\":\"2\","
                              "\"value\":\"q\\\"b\\\\t\\t\\u0001\\u001b\x7f\xc3\xa9\"}"))
        + QStringLiteral("$"))
                    .match(all[1])
                    .hasMatch())
        << all[1].toStdString();
}

TEST_F(FileLoggerTest, SealsEveryEighthLineOrAfterAQuarterSecond)
{
    auto logger = makeLogger();
    const QString part = QString::fromStdString(logger->currentFilePath());
    for (int i = 0; i < 6; ++i)
        logger->log("app_launch", {});
    EXPECT_EQ(QFileInfo(part).size(), 44); // session start + 6 lines: still buffered
    logger->log("app_launch", {});
    const qint64 afterEight = QFileInfo(part).size();
    EXPECT_GT(afterEight, 44);
    {
        const auto read = testsupport::readTestSealedLogFile(part);
        EXPECT_EQ(lines(read.plaintext).size(), 8);
    }
    // One line followed by silence stays buffered; the next one, 250 ms on, seals both.
    logger->log("one", {});
    clock += 249ms;
    EXPECT_EQ(QFileInfo(part).size(), afterEight);
    clock += 1ms;
    logger->log("two", {});
    EXPECT_GT(QFileInfo(part).size(), afterEight);
}

TEST_F(FileLoggerTest, ALineFollowedBySilenceReachesTheFileAQuarterSecondLater)
{
    // The steady clock and the logger's own flush thread, as in the program.
    FileLogger logger(
        dir.filePath(QStringLiteral("ortivex_events.log")).toStdString(), testsupport::testLogPublicKey());
    const QString part = QString::fromStdString(logger.currentFilePath());
    for (int i = 0; i < 7; ++i)
        logger.log("app_launch", {}); // with the session start line: one chunk
    logger.log("scan_loaded", {{"file", "head.ply"}}); // just after that chunk: buffered
    // Read as the log viewer reads the running program's file.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (text.find("scan_loaded") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        text = testsupport::readTestSealedLogFile(part).plaintext;
    }
    const QStringList all = lines(text);
    ASSERT_EQ(all.size(), 9) << text;
    EXPECT_TRUE(all.last().contains(QStringLiteral("\"event\":\"scan_loaded\",\"file\":\"head.ply\"")))
        << all.last().toStdString();
}

TEST_F(FileLoggerTest, RotatesBySizeAndAgeAndTellsTheUploader)
{
    auto logger = makeLogger();
    int finalised = 0;
    logger->setFileFinalizedCallback([&] { ++finalised; });
    const std::string first = logger->currentFilePath();
    const std::string big(1000 * 1024, 'x');
    int entries = 0;
    while (logger->currentFilePath() == first && entries < 20) {
        logger->log("bulk", {{"v", big}});
        ++entries;
    }
    EXPECT_EQ(entries, 9); // the ninth entry passes 8 MiB
    EXPECT_EQ(finalised, 1);
    const QString finished = QString::fromStdString(first).chopped(5);
    ASSERT_TRUE(QFileInfo::exists(finished));
    EXPECT_EQ(lines(testsupport::readTestSealedLogFile(finished).plaintext).size(), 10);
    const qint64 finishedSize = QFileInfo(finished).size();
    logger->log("next", {});
    EXPECT_EQ(QFileInfo(finished).size(), finishedSize); // the next entry goes to the new file

    // Age: the rotation asked by the uploader, then the four-hour limit.
    const std::string second = logger->currentFilePath();
    clock += 59s;
    EXPECT_FALSE(logger->rotateIfOlderThan(60000));
    EXPECT_EQ(logger->currentFilePath(), second);
    clock += 1s;
    EXPECT_TRUE(logger->rotateIfOlderThan(60000));
    EXPECT_EQ(finalised, 1); // the caller acts on the result itself
    const std::string third = logger->currentFilePath();
    EXPECT_NE(third, second);
    clock += 5h;
    EXPECT_FALSE(logger->rotateIfOlderThan(0)); // nothing logged into it yet
    logger->log("late", {});
    EXPECT_EQ(finalised, 2);
    EXPECT_NE(logger->currentFilePath(), third);
    logger.reset();
    EXPECT_EQ(files(QStringLiteral("*.enc")).size(), 3); // the last file held nothing
    EXPECT_EQ(files(QStringLiteral("*.part")), QStringList());
}

TEST_F(FileLoggerTest, KeepsNoFileThatHoldsOnlyItsSessionStart)
{
    auto logger = makeLogger();
    logger->log("a", {});
    ASSERT_TRUE(logger->rotateIfOlderThan(0));
    logger.reset(); // nothing since the rotation
    EXPECT_EQ(files(QStringLiteral("*.part")), QStringList());
    EXPECT_EQ(files(QStringLiteral("*.enc")).size(), 1);
}

TEST_F(FileLoggerTest, PrunesTheOldestFinishedFilesByCountAndSize)
{
    struct Case {
        const char* name;
        int count;
        qint64 size;
        int deleted;
    };
    for (const Case& c :
        {Case {"2001 files of 1 KiB", 2001, 1024, 1}, Case {"25 files of 7 MiB", 25, 7 << 20, 3}}) {
        SCOPED_TRACE(c.name);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        makeFinishedFiles(QStringLiteral("ortivex_events"), c.count, c.size);
        makeFinishedFiles(QStringLiteral("other"), 3, 7 << 20);
        QFile(dir.filePath(QStringLiteral("ortivex_events_20230101T000000_00000000.enc.part")))
            .open(QIODevice::WriteOnly);
        QDir(dir.path()).mkdir(QStringLiteral("ortivex_events_20230101T000000_folder.enc"));

        auto logger = makeLogger(); // prunes at start
        const QStringList left = files(QStringLiteral("ortivex_events_2024*.enc"));
        EXPECT_EQ(left.size(), c.count - c.deleted);
        EXPECT_EQ(left.first(),
            QStringLiteral("ortivex_events_20240101T%1_0000abcd.enc").arg(c.deleted, 6, 10, QChar('0')));
        EXPECT_EQ(files(QStringLiteral("other_*.enc")).size(), 3);
        EXPECT_TRUE(QFileInfo::exists(
            dir.filePath(QStringLiteral("ortivex_events_20230101T000000_00000000.enc.part"))));
        EXPECT_TRUE(
            QFileInfo(dir.filePath(QStringLiteral("ortivex_events_20230101T000000_folder.enc"))).isDir());
    }
}

TEST_F(FileLoggerTest, AnUnwritableFolderOnlyDropsEntries)
{
    const QString missing = dir.filePath(QStringLiteral("gone"));
    auto logger = makeLogger(missing);
    for (int i = 0; i < 20; ++i)
        logger->log("app_launch", {{"k", "v"}});
    clock += 5h;
    logger->log("app_launch", {}); // tries a new file, which fails again
    EXPECT_FALSE(logger->rotateIfOlderThan(0));
    logger.reset();
    EXPECT_FALSE(QFileInfo::exists(missing));
}
