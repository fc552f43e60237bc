// The atomic file write: a failed write (folder that cannot be written, a
// full disk, a writer that gives up or throws) reports why, keeps the old
// file byte for byte and leaves no temporary file behind; a good one replaces
// the old file.
#include "core/io/AtomicFileWrite.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

using ortivex::io::writeFileAtomically;
using ortivex::io::writeFileAtomicallyVia;
using ortivex::io::WriteResult;

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class AtomicFileWriteTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        target = dir.filePath("history.json");
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(kOld);
    }
    /// Only the target is left in the folder, with the old content; the
    /// failure names the path and a reason.
    void expectOldFileKept(const WriteResult& result, const char* label) const
    {
        EXPECT_FALSE(result.ok) << label;
        EXPECT_TRUE(result.error.contains(QStringLiteral("history.json"))) << label;
        EXPECT_FALSE(result.reason.isEmpty()) << label;
        EXPECT_FALSE(result.reason.contains(QStringLiteral("Unknown error"))) << label;
        EXPECT_EQ(contentOf(target), kOld) << label;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"history.json"})
            << label;
    }

    const QByteArray kOld = QByteArray("[\"last good history\"]");
    const QByteArray kNew = QByteArray(100000, 'n'); // larger than Qt's 16 KB write buffer
    QTemporaryDir dir;
    QString target;
};

using Writer = std::function<WriteResult(const QString& path, const QByteArray& bytes)>;

/// The three ways into the helper, each writing `bytes` to `path`.
const std::pair<const char*, Writer> kWriters[] = {
    {"bytes", [](const QString& p, const QByteArray& b) { return writeFileAtomically(p, b); }},
    {"stream ignoring results", // QDataStream's writes are not checked by the writer
        [](const QString& p, const QByteArray& b) {
            return writeFileAtomically(p, [&b](QIODevice& device) {
                QDataStream out(&device);
                out.writeRawData(b.constData(), static_cast<int>(b.size()));
                return true;
            });
        }},
    {"via a file name", // QFile buffers: its write answers in full before the disk is asked
        [](const QString& p, const QByteArray& b) {
            return writeFileAtomicallyVia(
                p,
                [&b](const QString& temporary, qint64& produced) {
                    QFile file(temporary);
                    produced = b.size();
                    return file.open(QIODevice::WriteOnly) && file.write(b) == b.size();
                },
                QStringLiteral(".json"));
        }},
};

TEST_F(AtomicFileWriteTest, SuccessReplacesTheOldFileAndLeavesNothingElse)
{
    for (const auto& [label, write] : kWriters) {
        const WriteResult result = write(target, kNew + label);
        EXPECT_TRUE(result.ok) << label << ": " << result.error.toStdString();
        EXPECT_TRUE(result.error.isEmpty()) << label;
        EXPECT_EQ(contentOf(target), kNew + label) << label;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"history.json"})
            << label;
    }
    // A new file in an existing folder is created; empty content is content too.
    EXPECT_TRUE(writeFileAtomically(dir.filePath("new.json"), kNew).ok);
    EXPECT_EQ(contentOf(dir.filePath("new.json")), kNew);
    EXPECT_TRUE(writeFileAtomically(dir.filePath("empty"), QByteArray()).ok);
    EXPECT_TRUE(QFileInfo(dir.filePath("empty")).isFile());
}

TEST_F(AtomicFileWriteTest, AShortWriteFailsAndKeepsTheOldFile)
{
    // Budgets: nothing at all, inside the first buffered chunk, after
    // several chunks reached the disk, and in the last page.
    for (const qint64 budget : {qint64(0), qint64(10), qint64(50000), kNew.size() - 1}) {
        ortivex::io::testing::ScopedDiskFull full(budget);
        for (const auto& [label, write] : kWriters) {
            SCOPED_TRACE(budget);
            const WriteResult result = write(target, kNew);
            expectOldFileKept(result, label);
            EXPECT_EQ(result.reason, QStringLiteral("No space left on device")) << label;
        }
    }
    // The disk has room again: the same write goes through.
    EXPECT_TRUE(writeFileAtomically(target, kNew).ok);
    EXPECT_EQ(contentOf(target), kNew);
}

TEST_F(AtomicFileWriteTest, AFolderThatCannotBeWrittenFailsWithAReason)
{
    // Tests run as root, where permissions deny nothing: the folders below
    // cannot exist at all (a missing one, one under a regular file).
    const QString underFile = target + QStringLiteral("/inside.json");
    const QString missing = dir.filePath("no-such-folder/out.json");
    for (const QString& path : {underFile, missing, dir.path(), QString()}) {
        for (const auto& [label, write] : kWriters) {
            SCOPED_TRACE(path.toStdString());
            const WriteResult result = write(path, kNew);
            EXPECT_FALSE(result.ok) << label;
            EXPECT_FALSE(result.error.isEmpty()) << label;
            EXPECT_FALSE(result.reason.isEmpty()) << label;
            EXPECT_FALSE(result.reason.contains(QStringLiteral("Unknown error"))) << label;
        }
    }
    EXPECT_EQ(contentOf(target), kOld);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"history.json"});
}

TEST_F(AtomicFileWriteTest, AWriterThatGivesUpOrThrowsKeepsTheOldFile)
{
    const std::pair<const char*, std::function<WriteResult()>> cases[] = {
        {"stream gives up",
            [&] { return writeFileAtomically(target, [&](QIODevice& d) { return d.write(kNew) < 0; }); }},
        {"stream throws",
            [&] {
                return writeFileAtomically(target, [&](QIODevice& d) -> bool {
                    d.write(kNew);
                    throw std::runtime_error("writer failed");
                });
            }},
        {"no stream", [&] { return writeFileAtomically(target, std::function<bool(QIODevice&)> {}); }},
        {"named writer gives up after writing",
            [&] {
                return writeFileAtomicallyVia(target, [&](const QString& temporary, qint64& produced) {
                    QFile file(temporary);
                    file.open(QIODevice::WriteOnly);
                    produced = file.write(kNew);
                    return false;
                });
            }},
        {"named writer says yes but writes nothing",
            [&] { return writeFileAtomicallyVia(target, [](const QString&, qint64&) { return true; }); }},
        {"named writer does not say how much it wrote",
            [&] {
                return writeFileAtomicallyVia(target, [&](const QString& temporary, qint64&) {
                    QFile file(temporary);
                    return file.open(QIODevice::WriteOnly) && file.write(kNew) == kNew.size();
                });
            }},
        {"named writer wrote less than it says",
            [&] {
                return writeFileAtomicallyVia(target, [&](const QString& temporary, qint64& produced) {
                    QFile file(temporary);
                    produced = kNew.size() + 1;
                    return file.open(QIODevice::WriteOnly) && file.write(kNew) == kNew.size();
                });
            }},
        {"named writer throws",
            [&] {
                return writeFileAtomicallyVia(target, [&](const QString& temporary, qint64&) -> bool {
                    QFile file(temporary);
                    file.open(QIODevice::WriteOnly);
                    file.write(kNew);
                    throw std::runtime_error("writer failed");
                });
            }},
    };
    for (const auto& [label, run] : cases)
        expectOldFileKept(run(), label);
}

TEST_F(AtomicFileWriteTest, ANamedWriterKeepsTheSuffixItLooksAtAndTheTargetsPermissions)
{
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    QString seen;
    ASSERT_TRUE(writeFileAtomicallyVia(
        target,
        [&](const QString& temporary, qint64& produced) {
            seen = temporary;
            QFile file(temporary);
            produced = kNew.size();
            return file.open(QIODevice::WriteOnly) && file.write(kNew) == kNew.size();
        },
        QStringLiteral(".ply"))
                    .ok);
    EXPECT_TRUE(seen.endsWith(QStringLiteral(".ply")));
    EXPECT_EQ(QFileInfo(seen).absolutePath(), QFileInfo(target).absolutePath());
    const auto everyone = QFile::Permissions(0x7077); // owner, group and others, not "user"
    EXPECT_EQ(QFile::permissions(target) & everyone, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace
