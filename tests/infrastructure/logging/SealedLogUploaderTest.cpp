/*
 * Runs the uploader against a local test backend and a temporary log folder. A scan tidies the
 * folder, finishing stale part files and sealing old plain logs, and then sends the finished .enc
 * files one after another, deleting each once it counts as delivered. The tests steer it through
 * the access token, the rotate callback and faults queued in the backend, and judge it by the
 * files left and the requests received. Closing and quitting are separate ways in, with a callback
 * or a time limit. Most tests share the fixture, whose request count runs on until it is cleared.
 */
#include "infrastructure/logging/SealedLogUploader.h"

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "infrastructure/logging/FileLogger.h"
#include "support/SealedLogFixture.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <vector>

using infrastructure::logging::SealedLogUploader;
using testbackend::Fault;
using testbackend::TestBackend;

namespace {

const QString kPrefix = QStringLiteral("ortivex_events");
const QString kUploads = QStringLiteral("/storage/v1/object/client-logs/");
// A fixed present for the folder scans, which take the time as an argument. File ages are set
// relative to it, so the results do not depend on the day of the run.
const QDateTime kNow = QDateTime(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);

// Without a valid modified time the file keeps the one the system gives it. A failed assertion
// here leaves only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.flush(); // a later flush would stamp the file anew
    if (modified.isValid())
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

/// An uploader over a temporary log folder and a fresh local backend.
class SealedLogUploaderTest : public testing::Test {
protected:
    QTemporaryDir dir;
    TestBackend backend;
    // The ages in milliseconds that the uploader passed to the default rotate callback, in order
    // of the calls.
    std::vector<std::int64_t> rotations;
    std::unique_ptr<SealedLogUploader> uploader;
    QString userId;
    QByteArray token; ///< the signed-in user's access token; empty: nobody signed in

    void SetUp() override
    {
        testbackend::installClinicSchema(backend);
        // Started before makeUploader(), which copies the backend's address into the
        // configuration.
        ASSERT_NE(backend.start(), 0);
        userId = backend.addUser(QStringLiteral("tech@clinic.test"), QStringLiteral("pw"));
        token = backend.issueAccessToken(userId);
        uploader = makeUploader(QStringLiteral("Mac Book/Pro#1"));
    }

    std::unique_ptr<SealedLogUploader> makeUploader(const QString& deviceId,
        std::function<bool(std::int64_t)> rotate = {}, std::function<QString()> currentFile = {})
    {
        SealedLogUploader::Config config;
        config.logFolder = dir.path();
        config.filePrefix = kPrefix;
        config.deviceId = deviceId;
        config.uploadUrl = backend.baseUrl() + QStringLiteral("/storage/v1/object/client-logs");
        config.apiKey = backend.anonKey();
        // Reads the member at each call, so a test can sign the user in or out under a running
        // uploader.
        config.accessToken = [this] { return token; };
        // By default the request is noted and nothing is rotated. A test with a real logger passes
        // its own callback.
        config.rotate = rotate ? rotate : [this](std::int64_t ms) {
            rotations.push_back(ms);
            return false;
        };
        config.currentFile = std::move(currentFile);
        return std::make_unique<SealedLogUploader>(std::move(config));
    }

    /// A finished sealed file of the given day (yyyyMMdd) and tag.
    QString finished(const QString& day, const QString& tag)
    {
        // The fixed time of day makes the day and then the tag decide the order of the names.
        const QString path = dir.filePath(kPrefix + u'_' + day + QStringLiteral("T081502_") + tag + ".enc");
        EXPECT_TRUE(testsupport::writeSealedLogFile(path, "{\"event\":\"" + tag.toStdString() + "\"}\n"));
        return path;
    }

    QStringList localFiles() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    /// Scans and waits until the uploader has nothing left to do.
    void scanUntilIdle(int expectedRequests)
    {
        // Both conditions are needed: an uploader that has not begun may look idle, and the last
        // request may arrive before its answer has been handled. expectedRequests is the total
        // since the backend's requests were last cleared, not the number for this scan.
        uploader->requestScan();
        ASSERT_TRUE(testsupport::processEventsUntil([&] {
            return backend.requestsTo("POST", kUploads).size() >= expectedRequests && uploader->isIdle();
        }));
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(SealedLogUploaderPaths, DeviceAndDayFolders)
{
    const QString name = QStringLiteral("ortivex_events_20250314T081502_a1b2c3d4.enc");
    struct Case {
        QString device;
        QString file;
        QString expected;
    };
    // Blanks, slashes, # and the accented letter are dropped from the device name; if nothing
    // remains, a fixed name takes its place, and long names end at 128 characters. The day comes
    // from the file's name. Where that has none, or an impossible one such as month 13 and day 99,
    // the modification time supplies it.
    const Case cases[] = {
        {QStringLiteral("Mac Book/Pro#1"), name, QStringLiteral("MacBookPro1/2025-03-14/") + name},
        {QStringLiteral(" /#\u00e9"), name, QStringLiteral("unknown-device/2025-03-14/") + name},
        {QString(130, u'a'), name, QString(128, u'a') + QStringLiteral("/2025-03-14/") + name},
        {QStringLiteral("dev-1"), QStringLiteral("ortivex_events_legacy.enc"),
            QStringLiteral("dev-1/2024-12-31/ortivex_events_legacy.enc")},
        {QStringLiteral("dev-1"), QStringLiteral("ortivex_events_20251399T000000_x.enc"),
            QStringLiteral("dev-1/2024-12-31/ortivex_events_20251399T000000_x.enc")},
    };
    const QDateTime lateOnNewYearsEve(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC);
    for (const Case& c : cases)
        EXPECT_EQ(SealedLogUploader::objectPathFor(c.device, kPrefix, c.file, lateOnNewYearsEve), c.expected);
}

TEST_F(SealedLogUploaderTest, FinishesOnlyStalePartFilesAndNeverTheActiveOne)
{
    struct Case {
        const char* name;
        int nameAgeMinutes;
        int untouchedMinutes;
        int size;
        bool active;
        const char* outcome; // "kept", "deleted" or "finished"
    };
    // A part file is finished only when both its name and its last change are old enough; 20 and
    // 10 minutes are too recent, 31 and 16 suffice. At 44 bytes it holds just the header and is
    // dropped, from 45 on it is kept as a log. The active file is left alone at any age.
    const Case cases[] = {
        {"named 20 minutes ago", 20, 16, 45, false, "kept"},
        {"31 minutes, modified 10 minutes ago", 31, 10, 45, false, "kept"},
        {"31 minutes, untouched 16, header only", 31, 16, 44, false, "deleted"},
        {"31 minutes, untouched 16, one chunk begun", 31, 16, 45, false, "finished"},
        {"the active file", 31, 16, 45, true, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 31 minutes the name carries 20250314T112900, since the clock stands at 12:00.
        const QString part = dir.filePath(kPrefix + u'_'
            + kNow.addSecs(-60 * c.nameAgeMinutes).toString(QStringLiteral("yyyyMMdd'T'HHmmss"))
            + "_0000000a.enc.part");
        // The filler is no valid sealed file, so size, age and name decide here, not the content.
        writeFile(part, QByteArray(c.size, 'x'), kNow.addSecs(-60 * c.untouchedMinutes));
        const QStringList listed
            = SealedLogUploader::scanLogDirectory(dir.path(), kPrefix, testsupport::testLogPublicKey(), kNow,
                c.active ? part : dir.filePath(QStringLiteral("ortivex_events_other.enc.part")));
        // The part file is looked for first. Finishing means renaming, so the finished file has
        // the same name without the five characters of ".part".
        const QString outcome = QFileInfo::exists(part) ? QStringLiteral("kept")
            : QFileInfo::exists(part.chopped(5))        ? QStringLiteral("finished")
                                                        : QStringLiteral("deleted");
        EXPECT_EQ(outcome, QString::fromLatin1(c.outcome));
        EXPECT_EQ(listed, outcome == u"finished" ? QStringList {part.chopped(5)} : QStringList());
        // Four of the cases use the same name, so whatever this one left would change the next.
        QFile::remove(part);
        QFile::remove(part.chopped(5));
    }
}

TEST_F(SealedLogUploaderTest, ResealsPlainLogsOfOlderVersions)
{
    const QDateTime modified(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    // Ten bytes over 1 MiB, so that the last block is a short one.
    const QByteArray plain = QByteArray(1048576 + 10, 'p'); // two blocks
    writeFile(dir.filePath(QStringLiteral("ortivex_events.log")), plain, modified);
    writeFile(dir.filePath(QStringLiteral("other.log")), "not ours");

    const QStringList listed
        = SealedLogUploader::scanLogDirectory(dir.path(), kPrefix, testsupport::testLogPublicKey(), kNow, {});
    ASSERT_EQ(listed.size(), 1);
    // The new name takes the plain file's modification time, which keeps the log under its own day
    // instead of the day of sealing.
    EXPECT_TRUE(QFileInfo(listed.first())
                    .fileName()
                    .contains(QRegularExpression(
                        QStringLiteral("^ortivex_events_20240506T070809_legacy[0-9a-f]{8}\\.enc$"))))
        << listed.first().toStdString();
    const auto read = testsupport::readTestSealedLogFile(listed.first());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.plaintext.size(), static_cast<std::size_t>(plain.size()));
    // The plain original is gone once its sealed copy exists. The foreign log is untouched,
    // because its name lacks the prefix.
    EXPECT_EQ(
        localFiles(), (QStringList {QFileInfo(listed.first()).fileName(), QStringLiteral("other.log")}));

    // Sealing that cannot start (no shared secret with a low-order key)
    // keeps the plain file and leaves no part file.
    QFile::remove(listed.first());
    writeFile(dir.filePath(QStringLiteral("ortivex_events_1.log")), "old");
    EXPECT_TRUE(SealedLogUploader::scanLogDirectory(dir.path(), kPrefix, {}, kNow, {}).isEmpty());
    EXPECT_EQ(
        localFiles(), (QStringList {QStringLiteral("ortivex_events_1.log"), QStringLiteral("other.log")}));
}

TEST_F(SealedLogUploaderTest, UploadsFinishedFilesOldestFirstAndDeletesThem)
{
    const QString older = finished(QStringLiteral("20250313"), QStringLiteral("aaaaaaaa"));
    const QString newer = finished(QStringLiteral("20250314"), QStringLiteral("bbbbbbbb"));
    // Read before the scan, since a delivered file is deleted.
    const QByteArray olderBytes = [&] {
        QFile f(older);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    scanUntilIdle(2);

    EXPECT_EQ(localFiles(), QStringList());
    const auto sent = backend.requestsTo("POST", kUploads);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].path, kUploads + "MacBookPro1/2025-03-13/" + QFileInfo(older).fileName());
    EXPECT_EQ(sent[1].path, kUploads + "MacBookPro1/2025-03-14/" + QFileInfo(newer).fileName());
    // Asks the storage not to replace an object of the same name. A file sent twice is then
    // answered as a duplicate instead of being overwritten.
    EXPECT_EQ(sent[0].headers.value("x-upsert"), "false");
    EXPECT_EQ(sent[0].headers.value("content-type"), "application/octet-stream");
    EXPECT_EQ(sent[0].headers.value("authorization"), "Bearer " + token);
    const QString object = QStringLiteral("MacBookPro1/2025-03-13/") + QFileInfo(older).fileName();
    EXPECT_EQ(backend.object(QStringLiteral("client-logs"), object), olderBytes);
    EXPECT_EQ(backend.objectOwner(QStringLiteral("client-logs"), object), userId);
    // A normal scan asks once for rotation, and only of a file older than a minute.
    EXPECT_EQ(rotations, (std::vector<std::int64_t> {60000}));
}

TEST_F(SealedLogUploaderTest, FilesWaitOnDiskWhileNobodyIsSignedIn)
{
    token.clear();
    const QString path = finished(QStringLiteral("20250314"), QStringLiteral("eeeeeeee"));
    // Expects no request, so this waits for the uploader to become idle. The lack of a token must
    // not leave it hanging.
    scanUntilIdle(0);
    EXPECT_TRUE(backend.requestsTo("POST", kUploads).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));

    // The same uploader goes on with the new token; it needs no restart after signing in.
    token = backend.issueAccessToken(userId);
    scanUntilIdle(1);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(backend.objectOwner(
                  QStringLiteral("client-logs"), "MacBookPro1/2025-03-14/" + QFileInfo(path).fileName()),
        userId);
}

TEST_F(SealedLogUploaderTest, DuplicatesCountAsDeliveredOtherClientErrorsKeepTheFile)
{
    struct Case {
        const char* name;
        Fault fault;
        bool deleted;
    };
    // Status 400 alone does not decide: the body has to speak of a duplicate or an existing
    // resource. Such a file has already arrived, perhaps with an answer that was lost, and sending
    // it again would gain nothing.
    const Case cases[] = {
        {"409", Fault {.status = 409, .body = "{}"}, true},
        {"400 Duplicate", Fault {.status = 400, .body = R"({"error":"Duplicate"})"}, true},
        {"400 already exists", Fault {.status = 400, .body = R"({"message":"The resource already exists"})"},
            true},
        {"400 other", Fault {.status = 400, .body = R"({"error":"InvalidKey"})"}, false},
    };
    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = finished(QStringLiteral("20250314"), QStringLiteral("cccccccc"));
        backend.addFault("POST", kUploads, c.fault);
        // The requests are not cleared between the cases, so the expected total grows by one each
        // time.
        scanUntilIdle(++requests);
        EXPECT_EQ(!QFileInfo::exists(path), c.deleted);
        // Clears away the file that the last case keeps, or it would be sent along with the next
        // scan.
        QFile::remove(path);
    }
    // The backend's own duplicate answer.
    const QString path = finished(QStringLiteral("20250314"), QStringLiteral("dddddddd"));
    backend.putObject(
        QStringLiteral("client-logs"), "MacBookPro1/2025-03-14/" + QFileInfo(path).fileName(), "old");
    scanUntilIdle(++requests);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(SealedLogUploaderTest, ThreeClientErrorsInARowStopIt)
{
    struct Case {
        const char* name;
        std::vector<int> statuses; // one per file, 0: the backend's own answer
        bool stopped;
        int left;
    };
    // Four files in the second case: two refusals, one success that sets the count back to zero,
    // one more refusal. Three files stay, but never three refusals in a row.
    const Case cases[] = {
        {"three 403s", {403, 403, 403}, true, 3},
        {"a success between them resets the count", {403, 403, 0, 403}, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        backend.clearRequests();
        // A new uploader for each case, since the count of refusals and the stopped state belong
        // to the object.
        uploader = makeUploader(QStringLiteral("dev"));
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            // The index goes into the day, so the files are sent in the order in which their
            // faults are queued.
            finished(QStringLiteral("2025031%1").arg(i), QStringLiteral("0000000%1").arg(i));
            // Faults apply to consecutive requests: an empty one lets one through.
            backend.addFault("POST", kUploads,
                c.statuses[i] != 0 ? Fault {.status = c.statuses[i], .body = "{}"} : Fault {});
        }
        scanUntilIdle(static_cast<int>(c.statuses.size()));
        EXPECT_EQ(uploader->isStopped(), c.stopped);
        EXPECT_EQ(localFiles().size(), c.left);
    }
    // Stopped: a close continues at once and nothing more is sent.
    bool done = false;
    // The previous case left three files in the folder, and these meet the three faults queued
    // here.
    uploader = makeUploader(QStringLiteral("dev"));
    for (int i = 0; i < 3; ++i)
        backend.addFault("POST", kUploads, Fault {.status = 403, .body = "{}"});
    // Without this the requests of the previous case would already satisfy the wait for three.
    backend.clearRequests();
    scanUntilIdle(3);
    ASSERT_TRUE(uploader->isStopped());
    uploader->uploadBeforeClose([&] { done = true; }, 15000);
    // Checked without running the event loop in between: the callback has to come from within the
    // call itself.
    EXPECT_TRUE(done);
    EXPECT_EQ(backend.requestsTo("POST", kUploads).size(), 3);
}

TEST_F(SealedLogUploaderTest, ANetworkFailureDropsTheQueueUntilALaterScan)
{
    finished(QStringLiteral("20250313"), QStringLiteral("aaaaaaaa"));
    finished(QStringLiteral("20250314"), QStringLiteral("bbbbbbbb"));
    // One fault for two files. The second is not even tried, because a server error says nothing
    // about the file and would likely meet the next one too.
    backend.addFault("POST", kUploads, Fault {.status = 503, .body = "{}"});
    scanUntilIdle(1);
    EXPECT_EQ(backend.requestsTo("POST", kUploads).size(), 1);
    EXPECT_EQ(localFiles().size(), 2);
    auto* timer = uploader->findChild<QTimer*>(QStringLiteral("logUploadScanTimer"));
    ASSERT_TRUE(timer->isActive());
    // The scan timer now runs with the retry interval. A server error does not count towards
    // stopping the uploader, so it will try again.
    EXPECT_EQ(timer->interval(), SealedLogUploader::kRetryAfterFailureMs);
    EXPECT_FALSE(uploader->isStopped());
}

TEST_F(SealedLogUploaderTest, CloseUploadsTheActiveFileOnceThenQuitHasNothingToDo)
{
    // The whole path: entries logged, the file sealed, finished on close and
    // delivered to the bucket, where the test key opens it.
    auto logger = std::make_unique<infrastructure::logging::FileLogger>(
        dir.filePath(QStringLiteral("ortivex_events.log")).toStdString(), testsupport::testLogPublicKey());
    // A plain pointer for the callbacks, which therefore need the logger to outlive the uploader.
    infrastructure::logging::FileLogger* files = logger.get();
    int rotateCalls = 0;
    uploader = makeUploader(
        QStringLiteral("dev-1"),
        [&](std::int64_t ms) {
            ++rotateCalls;
            return files->rotateIfOlderThan(ms);
        },
        [files] { return QString::fromStdString(files->currentFilePath()); });
    logger->log("mesh_upload_failed", {{"reason", "timeout"}});

    int doneCalls = 0;
    // Had the first callback run as well, doneCalls would be 101; alone it would give 100. The
    // value 1 proves that the second replaced it.
    uploader->uploadBeforeClose([&] { doneCalls += 100; }, 15000); // replaced by the second call
    uploader->uploadBeforeClose([&] { ++doneCalls; }, 15000);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return doneCalls > 0; }));
    EXPECT_EQ(doneCalls, 1);
    // Two close requests share one rotation and one upload.
    EXPECT_EQ(rotateCalls, 1);

    const auto sent = backend.requestsTo("POST", kUploads);
    ASSERT_EQ(sent.size(), 1);
    // Cuts off the bucket's path and leaves the object's name, which is what the backend stores it
    // under.
    const QString object = sent[0].path.mid(kUploads.size());
    EXPECT_TRUE(
        object.startsWith(QStringLiteral("dev-1/") + QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd")))
        << object.toStdString();
    const auto read = testsupport::readTestSealedLog(backend.object(QStringLiteral("client-logs"), object));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_NE(
        read.plaintext.find("\"event\":\"mesh_upload_failed\",\"reason\":\"timeout\""), std::string::npos);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.enc")}, QDir::Files), QStringList());

    // An entry written after the close. Quitting neither rotates it out nor sends another request,
    // since the close has done that work.
    logger->log("late", {});
    uploader->uploadBeforeQuit(3000);
    EXPECT_EQ(rotateCalls, 1);
    EXPECT_EQ(backend.requestsTo("POST", kUploads).size(), 1);
    // Destroyed here because the fixture's uploader would outlive the logger and the counter, both
    // local to this test and used by its callbacks.
    uploader.reset();
}

TEST_F(SealedLogUploaderTest, QuitUploadsWhatIsFinishedWithinItsTimeLimit)
{
    finished(QStringLiteral("20250313"), QStringLiteral("aaaaaaaa"));
    // The test runs no event loop of its own, so the call itself has to wait for the upload, for
    // at most 3 seconds.
    uploader->uploadBeforeQuit(3000);
    // An age of 0 asks for rotation however young the active file is, unlike the minute used by a
    // normal scan.
    EXPECT_EQ(rotations, (std::vector<std::int64_t> {0}));
    EXPECT_EQ(localFiles(), QStringList());
    EXPECT_EQ(backend.requestsTo("POST", kUploads).size(), 1);
}

TEST(SealedLogUploaderUnconfigured, LeavesTheFilesOnDiskAndRotatesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeSealedLogFile(dir.filePath(QStringLiteral("ortivex_events_x.enc")), "a\n"));
    int rotations = 0;
    // No address, key or token is set. Closing must still call back, or a build without upload
    // settings could not finish its close.
    SealedLogUploader::Config config;
    config.logFolder = dir.path();
    config.filePrefix = kPrefix;
    // Would report a rotation if it were asked; the count shows that it is not.
    config.rotate = [&](std::int64_t) { return ++rotations > 0; };
    SealedLogUploader uploader(std::move(config));
    bool done = false;
    uploader.uploadBeforeClose([&] { done = true; }, 15000);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return done; }));
    EXPECT_EQ(rotations, 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("ortivex_events_x.enc"))));
}

TEST_F(SealedLogUploaderTest, AFileNameWithUrlCharactersArrivesUnderExactlyThatName)
{
    // Unescaped, # would start a fragment and ? a query, both cutting the name short, and %41
    // would arrive as the letter A. The percent sign itself therefore has to be encoded too.
    const QString path = finished(QStringLiteral("20250314"), QStringLiteral("a b#c?d%41e"));
    const QByteArray bytes = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    scanUntilIdle(1);

    const QString object = QStringLiteral("MacBookPro1/2025-03-14/") + QFileInfo(path).fileName();
    const auto sent = backend.requestsTo("POST", kUploads);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].path, kUploads + object);
    EXPECT_EQ(backend.object(QStringLiteral("client-logs"), object), bytes);
    EXPECT_EQ(localFiles(), QStringList());
}
