#include "Downloader.h"
#include "InstallLocation.h"
#include "SwapScript.h"
#include "UpdaterDownloadFixture.h"

#include "support/backend/ClinicSchema.h"
#include "support/backend/TestBackend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using updatertest::kValidHash;
using updatertest::UpdaterDownload;

TEST_F(UpdaterDownload, RefusedAddressChecksumOrFileEndsAtOnceWithoutARequest)
{
    // The signature has a valid default, so only the row that passes an empty one tests a missing
    // signature.
    struct Case {
        QString url;
        QString sha;
        const char* status;
        QString signature = sign("bytes");
    };
    const QString url = backend.tlsBaseUrl() + QStringLiteral("/p.zip");
    // Each row spoils one input. An https address without a host gets the same refusal as plain
    // http, and a checksum must have exactly 64 digits: 63, 65 and none are all refused.
    for (const Case& c :
        {Case {QStringLiteral("http://127.0.0.1/p.zip"), kValidHash,
             "The update address is not secure (HTTPS required). The current version is kept."},
            Case {QStringLiteral("HTTPS://127.0.0.1/p.zip"), kValidHash,
                "The update address is not secure (HTTPS required). The current version is kept."},
            Case {QStringLiteral("https:///p.zip"), kValidHash,
                "The update address is not secure (HTTPS required). The current version is kept."},
            Case {url, kValidHash,
                "The release names no signature for the update package; nothing was downloaded. The "
                "current version is kept.",
                QString()},
            Case {url, kValidHash.left(63),
                "The update package cannot be verified (SHA-256 missing). The current version is kept."},
            Case {url, kValidHash + u'a',
                "The update package cannot be verified (SHA-256 missing). The current version is kept."},
            Case {url, QString(),
                "The update package cannot be verified (SHA-256 missing). The current version is kept."}}) {
        Downloader d(QStringLiteral("1.6.0"), c.url, c.sha, c.signature);
        // The status is read right after construction, without an event loop, so the refusal has
        // to happen inside the constructor.
        EXPECT_EQ(d.status(), QString::fromUtf8(c.status)) << c.url.toStdString();
        EXPECT_EQ(d.phase(), -1);
        EXPECT_TRUE(d.hasError() && d.isFinished());
        EXPECT_FALSE(QFileInfo::exists(d.packagePath()));
        QSignalSpy done(&d, &Downloader::done);
        // Cancelling a downloader that has already ended still emits done(), and does so before
        // cancel() returns; a window waiting for done() can therefore always close.
        d.cancel();
        EXPECT_EQ(done.count(), 1);
    }
    // Gives a request that was queued by mistake time to reach the server before the list is
    // checked.
    QTest::qWait(50);
    EXPECT_TRUE(backend.requestsTo("GET", QStringLiteral("/")).isEmpty());

    // The package's place is taken by a folder: the file cannot be created.
    const QString packagePath = updater::privateTempFolder() + QStringLiteral("/OrtivexUpdate.zip");
    ASSERT_TRUE(QDir().mkpath(packagePath));
    // The checksum is in capitals with spaces around it, yet the run gets as far as creating the
    // file. Checksums are thus trimmed and compared without regard to case.
    Downloader blocked(
        QStringLiteral("1.6.0"), url, QStringLiteral("  ") + kValidHash.toUpper() + u' ', sign("bytes"));
    EXPECT_EQ(blocked.status(), QStringLiteral("Could not create file: ") + packagePath);
    EXPECT_EQ(blocked.phase(), -1);
    QDir(packagePath).removeRecursively();
}

// The whole road: download over HTTPS, verification (published in capitals),
// unpacking, the swap script and its status file; the installed bundle is
// the new one and was relaunched.
TEST_F(UpdaterDownload, VerifiedPackageIsInstalledEndToEnd)
{
    // The bundle lies one folder down, and that folder has a space in its name, so both the search
    // for the bundle and the handling of paths are tested.
    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex 1.6/Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex 1.6")}, &bytes);

    Downloader d(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes).toUpper(), sign(bytes));
    // Connected after construction but before the event loop runs, so the lists hold the changes
    // made from then on. The phases must come once each and in rising order.
    QList<int> phases;
    QStringList statuses;
    QObject::connect(&d, &Downloader::phaseChanged, [&] { phases.append(d.phase()); });
    QObject::connect(&d, &Downloader::statusChanged, [&] { statuses.append(d.status()); });
    ASSERT_TRUE(waitFinished(d)) << d.status().toStdString();
    EXPECT_FALSE(d.hasError()) << d.status().toStdString();
    EXPECT_EQ(phases, (QList<int> {1, 2, 3, 4}));
    EXPECT_EQ(d.status(), QStringLiteral("Installation complete."));
    EXPECT_EQ(d.progress(), 100);
    for (const char* expected : {"Extracting files...", "Verifying the downloaded file...",
             "Preparing the update...", "Applying the update; restarting the application..."})
        EXPECT_TRUE(statuses.contains(QLatin1String(expected))) << expected;
    EXPECT_EQ(readBundleShortVersion(box.dstApp()), QStringLiteral("1.6.0"));
    // The launch log gets one line with the bundle's version for each start. The application
    // starts in its own process, so the log is polled rather than read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.launches() == QStringLiteral("1.6.0\n"); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(d.packagePath()));
    EXPECT_EQ(d.installDir(), box.path(QStringLiteral("Applications")));
    d.openInstalledApp(); // the window's "Open Application"
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.launches() == QStringLiteral("1.6.0\n1.6.0\n"); }, 5000));
    const QList<testbackend::RecordedRequest> gets = backend.requestsTo("GET", QStringLiteral("/storage/"));
    // A single request shows that the package was neither probed beforehand nor fetched again.
    ASSERT_EQ(gets.size(), 1);
}

TEST_F(UpdaterDownload, TamperedPackageIsNeverUnpacked)
{
    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex.app")}, &bytes);
    const QString earlier = updater::privateTempFolder() + QStringLiteral("/OrtivexExtract/earlier-run");
    ASSERT_TRUE(QDir().mkpath(earlier));

    // The server keeps the original zip; only this local copy has one bit flipped. Checksum and
    // signature are made from the altered copy, so the download matches neither, and the message
    // shows that the checksum is what gets reported.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    Downloader d(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes), sign(bytes));
    ASSERT_TRUE(waitFinished(d));
    EXPECT_TRUE(d.hasError());
    EXPECT_EQ(d.phase(), -1);
    EXPECT_EQ(d.status(),
        QStringLiteral(
            "The update file could not be verified (SHA-256). Your current version was not changed."));
    EXPECT_FALSE(QFileInfo::exists(d.packagePath()));
    EXPECT_TRUE(QFileInfo::exists(earlier)); // nothing was unpacked over it
    EXPECT_EQ(readBundleShortVersion(box.dstApp()), QStringLiteral("1.5.1"));
    EXPECT_EQ(box.launches(), QString());
}

// Checksum and signature fit the served bytes in each case, so the download and its verification
// pass and the failure comes from unpacking or from the search for the bundle.
TEST_F(UpdaterDownload, FailuresAfterTheDownloadKeepTheInstalledBundle)
{
    struct Case {
        const char* name;
        QByteArray content; // empty: zip the staged entries
        QStringList entries;
        QByteArray ditto; // a stand-in for "ditto" on the search path (none here by default)
        QByteArray unzip; // a stand-in for "unzip"; empty: the system's
        QString status; // the whole status, or its beginning when it ends with "*"
    };
    // Three folders lie above the bundle here, against one in the end-to-end test, which puts it
    // deeper than the search goes.
    updatertest::writeFakeBundle(stage(QStringLiteral("NoBundle/a/b/Ortivex.app")), QStringLiteral("1.6.0"));
    const QByteArray junk("this is not an archive");
    // When both tools fail, their messages are joined in the order ditto, then unzip, with a line
    // break between. Without any output from them, a general text with advice takes their place.
    const QList<Case> cases {
        {"not a zip", junk, {}, {}, {},
            QStringLiteral("The update package is not a readable zip archive. Nothing was installed; your "
                           "current version was not changed.")},
        {"both tools fail with messages", {}, {QStringLiteral("NoBundle")}, "echo 'ditto: A' >&2; exit 1",
            "echo 'unzip: B' >&2; exit 9", QStringLiteral("Zip extraction failed: ditto: A\nunzip: B")},
        {"both tools fail silently", {}, {QStringLiteral("NoBundle")}, "exit 1", "exit 1",
            QStringLiteral("Zip extraction failed: unzip not found or failed. Install unzip and retry.")},
        {"no bundle within two levels", {}, {QStringLiteral("NoBundle")}, {}, {},
            QStringLiteral("Ortivex.app was not found in the package.")},
    };
    for (const Case& c : cases) {
        for (const auto& [tool, body] : {std::pair {"ditto", c.ditto}, std::pair {"unzip", c.unzip}}) {
            QFile stub(box.path(QStringLiteral("bin/") + QLatin1String(tool)));
            if (body.isEmpty()) {
                stub.remove();
                continue;
            }
            ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
            stub.write("#!/bin/bash\n" + body + "\n");
            stub.close();
            stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
        }
        QByteArray bytes = c.content;
        // For an empty content, publish() zips the staged entries and fills in the bytes, so the
        // checksum and signature below describe what is served in either case.
        const QString url = bytes.isEmpty() ? publish(c.entries, &bytes) : publishBytes(bytes);
        Downloader d(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes), sign(bytes));
        ASSERT_TRUE(waitFinished(d)) << c.name;
        EXPECT_TRUE(d.hasError()) << c.name;
        EXPECT_EQ(d.phase(), -1) << c.name;
        if (c.status.endsWith(u'*'))
            EXPECT_TRUE(d.status().startsWith(c.status.chopped(1)))
                << c.name << ": " << d.status().toStdString();
        else
            EXPECT_EQ(d.status(), c.status) << c.name;
        EXPECT_FALSE(QFileInfo::exists(d.packagePath())) << c.name;
        EXPECT_EQ(readBundleShortVersion(box.dstApp()), QStringLiteral("1.5.1")) << c.name;
    }
    QFile::remove(box.path(QStringLiteral("bin/ditto")));
    QFile::remove(box.path(QStringLiteral("bin/unzip")));
}

// Both ways of ending a transfer early, by the server's answer and by the user, must leave no
// package file behind, but only the first counts as an error.
TEST_F(UpdaterDownload, HttpErrorAndCancelDeleteThePartialPackage)
{
    const QString url = publishBytes("bytes");
    backend.addFault(
        "GET", QStringLiteral("/storage/"), testbackend::Fault {.status = 404, .body = "missing"});
    {
        Downloader d(QStringLiteral("1.6.0"), url, kValidHash, sign("bytes"));
        ASSERT_TRUE(waitFinished(d));
        EXPECT_TRUE(d.hasError());
        EXPECT_TRUE(d.status().startsWith(QLatin1String("Download error: "))) << d.status().toStdString();
        EXPECT_FALSE(QFileInfo::exists(d.packagePath()));
    }
    backend.addFault("GET", QStringLiteral("/storage/"), testbackend::Fault {.stall = true});
    {
        Downloader d(QStringLiteral("1.6.0"), url, kValidHash, sign("bytes"));
        QSignalSpy done(&d, &Downloader::done);
        // The server's record still holds the request that got the 404, so a count of two means
        // the second download has reached the server.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return backend.requestsTo("GET", QStringLiteral("/storage/")).size() == 2; }));
        // The file is on disk while the transfer hangs; without this check, its absence after
        // cancel() would prove nothing.
        EXPECT_TRUE(QFileInfo::exists(d.packagePath()));
        d.cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() > 0; }, 5000));
        // Aborting a transfer can bring late signals; the extra wait would reveal a second done().
        QTest::qWait(50);
        EXPECT_EQ(done.count(), 1);
        // A cancelled download is neither failed nor finished, so the window shows no error page
        // for it.
        EXPECT_FALSE(d.hasError());
        EXPECT_FALSE(d.isFinished());
        EXPECT_FALSE(QFileInfo::exists(d.packagePath()));
    }
}

// Automatic mode: done() as soon as the script has started; the script then
// installs on its own.
TEST_F(UpdaterDownload, AutomaticModeHandsOverAndIsDone)
{
    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex.app")}, &bytes);
    Downloader d(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes), sign(bytes));
    // Set before the event loop first runs, and so before the run can reach the hand-over where
    // the mode matters.
    d.autoMode = true;
    QSignalSpy done(&d, &Downloader::done);
    ASSERT_TRUE(done.wait(30000)) << d.status().toStdString();
    EXPECT_FALSE(d.hasError());
    const QString status = updater::privateTempFolder() + QStringLiteral("/ortivex_update.status");
    // done() came when the script started, so its result is still open here and has to be awaited
    // through the status file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(status); }, 20000));
    EXPECT_EQ(updatertest::readAll(status).trimmed(), QByteArray("ok"));
    EXPECT_EQ(readBundleShortVersion(box.dstApp()), QStringLiteral("1.6.0"));
    // Not running before, automatic: not started afterwards either.
    EXPECT_EQ(box.launches(), QString());
    EXPECT_TRUE(QFileInfo::exists(updater::privateTempFolder() + QStringLiteral("/ortivex_update.log")));
}

// The published version may carry a prefix, a build tag or fewer parts than
// the bundle's: the script is given the numeric version, so it installs.
TEST_F(UpdaterDownload, PublishedVersionInAnotherSpellingStillInstalls)
{
    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex.app")}, &bytes);
    // The leading v and the tag +build.7 are dropped, which leaves 1.6, and that has to count as
    // equal to the bundle's 1.6.0. A comparison of the plain texts would turn the package down.
    Downloader d(QStringLiteral("v1.6+build.7"), url, updatertest::sha256Hex(bytes), sign(bytes));
    d.autoMode = true;
    QSignalSpy done(&d, &Downloader::done);
    ASSERT_TRUE(done.wait(30000)) << d.status().toStdString();
    const QString status = updater::privateTempFolder() + QStringLiteral("/ortivex_update.status");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(status); }, 20000));
    EXPECT_EQ(updatertest::readAll(status).trimmed(), QByteArray("ok"));
    EXPECT_EQ(readBundleShortVersion(box.dstApp()), QStringLiteral("1.6.0"));
}

// A swap the script postpones is not reported as an installation: the task
// ends without an error, the phase stays below "done".
TEST_F(UpdaterDownload, PostponedSwapIsNotShownAsDone)
{
    // The stand-in tools report a postponement, then hold the script until
    // the test lets it go on.
    const QString status = updater::privateTempFolder() + QStringLiteral("/ortivex_update.status");
    // The script is held for as long as this file does not exist.
    const QString release = box.path(QStringLiteral("release"));
    const QString holdingTools = box.path(QStringLiteral("bin/holding-tools"));
    QFile wrapper(holdingTools);
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    // On a plistbuddy call the wrapper writes defer to the status file and then looks for the
    // release file every 0.1 seconds. After that, as for any other command, exec hands the same
    // arguments to the real tools. Both paths pass through shellQuote because they end up inside
    // shell text.
    wrapper.write("#!/bin/bash\nif [ \"$1\" = plistbuddy ]; then echo defer > " + shellQuote(status).toUtf8()
        + "; while [ ! -e " + shellQuote(release).toUtf8() + " ]; do sleep 0.1; done; fi\nexec '"
        ORTIVEX_UPDATER_TOOLS "' \"$@\"\n");
    wrapper.close();
    wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeOwner);
    // The override is shared by the whole process, so the old value is kept and put back for the
    // tests that follow.
    const auto savedTools = updater::platformOverrides().toolsPath;
    updater::platformOverrides().toolsPath = holdingTools;

    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex.app")}, &bytes);
    {
        Downloader d(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes), sign(bytes));
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.isFinished(); }, 30000)) << d.status().toStdString();
        EXPECT_FALSE(d.hasError());
        // Phase 4 marks a completed installation, as in the end-to-end test; a postponed one stops
        // at 3 although isFinished() is true.
        EXPECT_EQ(d.phase(), 3);
        EXPECT_EQ(d.status(), QStringLiteral("The update was postponed; the current version was kept."));
    }
    updater::platformOverrides().toolsPath = savedTools;
    // Opening for writing creates the empty file, and the waiting wrapper goes on.
    QFile(release).open(QIODevice::WriteOnly);
    // The status file already exists with defer in it, and further plistbuddy calls write defer
    // again before they pass, so the test waits for the content ok and not for the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updatertest::readAll(status).trimmed() == "ok"; }, 20000));
}

// The window may go while the install task follows the script: the
// downloader stops its task and waits for it, so nothing posts to a
// destroyed object, and the script finishes on its own.
TEST_F(UpdaterDownload, DestroyedWhileFollowingTheScriptStopsItsTask)
{
    const QString slowTools = box.path(QStringLiteral("bin/slow-tools"));
    QFile wrapper(slowTools);
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    // Each plistbuddy call takes three seconds longer, which keeps the script at work while the
    // downloader is destroyed.
    wrapper.write(
        "#!/bin/bash\n[ \"$1\" = plistbuddy ] && sleep 3\nexec '" ORTIVEX_UPDATER_TOOLS "' \"$@\"\n");
    wrapper.close();
    wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeOwner);
    const auto savedTools = updater::platformOverrides().toolsPath;
    updater::platformOverrides().toolsPath = slowTools;

    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex.app")}, &bytes);
    // Created on the heap so that the test can choose the moment of destruction.
    auto* d = new Downloader(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes), sign(bytes));
    // Phase 3 with this status means the script has been handed the update and the task is now
    // following it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return d->phase() == 3 && d->status().startsWith(QLatin1String("Applying")); }, 20000));
    delete d;
    // The task has ended once the destructor returns; its pool thread marks
    // itself idle a moment later.
    EXPECT_TRUE(QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 10000));
    updater::platformOverrides().toolsPath = savedTools;

    const QString status = updater::privateTempFolder() + QStringLiteral("/ortivex_update.status");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(status); }, 20000));
    // An ok written after the delete shows that the script does not depend on the downloader's
    // life.
    EXPECT_EQ(updatertest::readAll(status).trimmed(), QByteArray("ok"));
}

TEST_F(UpdaterDownload, ProgressIsThrottledAndShownInMegabytes)
{
    const QString url = publishBytes("bytes");
    // With the transfer stalled, the server's own progress does not mix with the reports that the
    // test makes by hand, and the checksum is never reached.
    backend.addFault("GET", QStringLiteral("/storage/"), testbackend::Fault {.stall = true});
    Downloader d(QStringLiteral("1.6.0"), url, kValidHash, sign("bytes"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !backend.requestsTo("GET", QStringLiteral("/storage/")).isEmpty(); }));
    constexpr qint64 MiB = 1048576;

    // Longer than the 100 ms throttle, so the next report is let through.
    QTest::qWait(120);
    // 5 of 20 MiB gives 25 percent. The text says MB but counts units of 1048576 bytes.
    d.onDownloadProgress(5 * MiB, 20 * MiB);
    EXPECT_EQ(d.phase(), 1);
    EXPECT_EQ(d.progress(), 25);
    EXPECT_EQ(d.status(), QStringLiteral("5.0 MB / 20.0 MB"));
    // If it were let through, this report would raise the percentage to 30.
    d.onDownloadProgress(6 * MiB, 20 * MiB); // within 100 ms: nothing
    EXPECT_EQ(d.progress(), 25);
    d.onDownloadProgress(20 * MiB, 20 * MiB); // the final report always passes
    EXPECT_EQ(d.progress(), 100);
    EXPECT_EQ(d.status(), QStringLiteral("20.0 MB / 20.0 MB"));

    QTest::qWait(120);
    // Qt reports -1 when the total size is unknown. The text then shows only the amount received,
    // here 12 and a half MiB as 12.5.
    d.onDownloadProgress(12 * MiB + MiB / 2, -1);
    EXPECT_EQ(d.status(), QStringLiteral("Downloading 12.5 MB..."));
    EXPECT_EQ(d.progress(), 100); // an unknown total leaves the percentage alone
    // The language is looked up when the text is made, so a change during the download shows in
    // the next report, including the decimal comma. A total of 0 is treated as unknown, like -1.
    platform.env("ORTIVEX_DEFAULT_LANGUAGE", QStringLiteral("tr"));
    QTest::qWait(120);
    d.onDownloadProgress(MiB, 0);
    EXPECT_EQ(d.status(), QStringLiteral("1,0 MB indiriliyor..."));
    d.cancel();
}

// The package, script and status file live in a folder of this user only: a
// link planted under its name, or a folder of another account, is refused
// and nothing is downloaded.
TEST_F(UpdaterDownload, PrivateFolderIsRefusedWhenPlantedOrForeign)
{
    // The user id is part of the name, so each account has its own folder.
    const QString folder = QDir::tempPath() + QStringLiteral("/ortivex-update-%1").arg(getuid());
    // Whatever stands under this name has to go first, or the link below could not be created.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(box.path(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(box.path(QStringLiteral("elsewhere")), folder));
    // An empty path is how the refusal is reported; the downloader then fails as it does when the
    // file cannot be created.
    EXPECT_EQ(updater::privateTempFolder(), QString());
    Downloader planted(
        QStringLiteral("1.6.0"), backend.tlsBaseUrl() + QStringLiteral("/p.zip"), kValidHash, sign("bytes"));
    EXPECT_TRUE(planted.hasError());
    EXPECT_TRUE(planted.status().startsWith(QLatin1String("Could not create file: ")));
    // Nothing may have been written through the link into the folder it points to.
    EXPECT_TRUE(QDir(box.path(QStringLiteral("elsewhere"))).isEmpty());
    // Removes the link itself and not the folder behind it.
    QFile::remove(folder);

    ASSERT_TRUE(QDir().mkpath(folder));
    // Set with chmod because the mode of a newly made folder is cut down by the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    EXPECT_EQ(updater::privateTempFolder(), folder); // our own folder is made private again
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    // Only root can give a folder to another account, so this part is left out for ordinary users.
    if (getuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        EXPECT_EQ(updater::privateTempFolder(), QString());
    }
    QDir(folder).removeRecursively();
}

// Ending the updater while the package is unpacked ends the unpacking too:
// no script is started and the installed bundle stays.
TEST_F(UpdaterDownload, DestroyedWhileUnpackingHandsNothingOver)
{
    QFile stub(box.path(QStringLiteral("bin/unzip")));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write("#!/bin/bash\ntouch \"$ORTIVEX_TEST_LAUNCH_LOG.unzip\"\nexec sleep 30\n");
    stub.close();
    stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);

    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex.app")}, &bytes);
    auto* d = new Downloader(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes), sign(bytes));
    const QString started = box.path(QStringLiteral("launches.log.unzip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(started); }, 20000));
    delete d;
    // The task has ended once the destructor returns; its pool thread marks
    // itself idle a moment later.
    EXPECT_TRUE(QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 1000));
    // Leaves time for a script that was started in spite of the deletion to show up.
    QTest::qWait(300);
    EXPECT_FALSE(
        QFileInfo::exists(updater::privateTempFolder() + QStringLiteral("/ortivex_apply_update.sh")));
    EXPECT_EQ(readBundleShortVersion(box.dstApp()), QStringLiteral("1.5.1"));
    stub.remove();
}

// A package past its size limit (declared so, or a body that never ends) is
// refused before a byte past the limit is written and never installed; a
// server that stops sending ends the download after the stall time-out.
TEST_F(UpdaterDownload, APackageOverItsLimitOrAStalledTransferIsRefusedAndNeverInstalled)
{
    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex.app")}, &bytes);
    const QString tooLarge = QStringLiteral("The update package is larger than its ");
    // The limits are the largest package size in bytes and the stall time in milliseconds, so 2000
    // appears as 2 seconds in the message. The first row allows one byte less than the package
    // has. The third allows one byte more, which leaves the stall as the only reason to stop.
    const struct {
        const char* what;
        testbackend::Fault fault; // none: the package as published
        DownloadLimits limits;
        QString status;
    } cases[] = {
        {"declared larger than the limit", {}, {bytes.size() - 1, 120000}, tooLarge},
        {"a body that never ends", {.endless = true}, {256 * 1024, 120000}, tooLarge},
        {"a server that stops sending", {.stall = true}, {bytes.size() + 1, 2000},
            QStringLiteral("The download stopped: the server sent nothing for 2 seconds.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        backend.clearFaults();
        // A row without a fault adds none, so the server sends the package as published.
        if (c.fault.endless || c.fault.stall)
            backend.addFault("GET", QStringLiteral("/storage/"), c.fault);
        // Checksum and signature are right, so only the limits can end the run.
        Downloader d(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes), sign(bytes), nullptr, c.limits);
        // What reaches the disk, sampled while it runs.
        qint64 largestOnDisk = 0;
        // The timer fires in the same event loop that drives the download. A new QFileInfo for
        // each sample avoids a cached size, and a file that does not exist counts as 0.
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout,
            [&] { largestOnDisk = std::max(largestOnDisk, QFileInfo(d.packagePath()).size()); });
        sample.start(2);
        ASSERT_TRUE(waitFinished(d));
        EXPECT_TRUE(d.hasError());
        EXPECT_EQ(d.phase(), -1);
        EXPECT_TRUE(d.status().startsWith(c.status)) << d.status().toStdString();
        // The final check finds the file deleted, so only the samples can show that it never grew
        // past the limit.
        EXPECT_LE(largestOnDisk, c.limits.maxPackageBytes);
        EXPECT_FALSE(QFileInfo::exists(d.packagePath()));
        EXPECT_EQ(readBundleShortVersion(box.dstApp()), QStringLiteral("1.5.1"));
        EXPECT_EQ(box.launches(), QString());
    }
}
