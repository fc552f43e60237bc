/*
 * Runs the generated swap script under bash on fake bundles in a sandbox, and checks the small
 * functions around it: quoting, finding the bundle and package root, and reading the status word.
 * Swap lays out an installed 1.5.1 and an unpacked 1.6.0 and fills the script's values. A test
 * changes those values, starts the script with box.run() and then compares the exit code, the
 * status file, the installed version and the recorded launches. Changes to the values must come
 * before run(), since the script is made from them.
 */
#include "SwapScript.h"
#include "InstallLocation.h"
#include "UpdaterFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using updatertest::SwapSandbox;
using updatertest::writeFakeBundle;

namespace {

QString bundleVersion(const QString& bundle)
{
    return readBundleShortVersion(bundle);
}

/// A sandbox with the installed 1.5.1 and an unpacked 1.6.0 package.
struct Swap {
    // The order of these members matters: root is built from box and src from root, and members
    // are initialised in the order they are declared.
    SwapSandbox box;
    QString root = box.path(QStringLiteral("pkg/OrtivexExtract/Ortivex 1.6"));
    QString src = root + QStringLiteral("/Ortivex.app");
    SwapScriptValues values;

    // A newExitCode other than 0 gives the new bundle a program that fails when launched. With
    // installed set to false there is no earlier bundle, and so nothing to make a backup of.
    explicit Swap(int newExitCode = 0, bool installed = true)
    {
        if (installed)
            writeFakeBundle(box.dstApp(), QStringLiteral("1.5.1"));
        writeFakeBundle(src, QStringLiteral("1.6.0"), newExitCode);
        values = box.values(root, src, QStringLiteral("1.6.0"));
    }
    QString status() const { return QString::fromUtf8(updatertest::readAll(box.statusFile())).trimmed(); }
    /// Neither the staged copy nor the backup, the package or the script stays.
    void expectCleanedUp() const
    {
        // These paths come from box.dstApp() and not from values.dstApp. A test that sends the
        // swap elsewhere has to look beside its own destination itself.
        EXPECT_FALSE(QFileInfo::exists(box.dstApp() + QStringLiteral(".new")));
        EXPECT_FALSE(QFileInfo::exists(box.dstApp() + QStringLiteral(".old")));
        EXPECT_FALSE(QFileInfo::exists(root));
        EXPECT_FALSE(QFileInfo::exists(box.path(QStringLiteral("tmp/ortivex_apply_update.sh"))));
    }
};

} // namespace

TEST(SwapScript, QuotedTextsReachBashUnchanged)
{
    for (const QString& text : {QStringLiteral("/Users/o'neil/Applications"), QStringLiteral("a b  c"),
             QStringLiteral("$HOME `id` $(id) \\n"), QStringLiteral("two\nlines"), QStringLiteral("'"),
             QString(), QStringLiteral("İçerik — ünlü")}) {
        QProcess bash;
        // The text passes through an assignment and is printed from "$X", where bash neither
        // splits nor expands it again. printf '%s' adds no line end and leaves backslashes alone,
        // so the output can be compared exactly.
        bash.start(QStringLiteral("/bin/bash"),
            {QStringLiteral("-c"), QStringLiteral("X=%1\nprintf '%s' \"$X\"").arg(shellQuote(text))});
        ASSERT_TRUE(bash.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(bash.readAllStandardOutput()), text) << text.toStdString();
    }
    // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote is
    // added and the text is opened again: 'o' then \' then 'neil'.
    EXPECT_EQ(shellQuote(QStringLiteral("o'neil")), QStringLiteral("'o'\\''neil'"));
}

TEST(SwapScript, VariableBlockHoldsEveryValueQuotedOrBare)
{
    SwapScriptValues values;
    values.dstApp = QStringLiteral("/A/Ortivex.app");
    values.autoMode = true;
    const QStringList lines = swapScriptText(values).split(u'\n');
    ASSERT_GT(lines.size(), 15);
    // Texts are quoted even when empty, numbers and the flag stand bare, and the order is fixed. A
    // new variable in the block has to be added here, and the count of 15 raised.
    EXPECT_EQ(lines.mid(0, 15),
        (QStringList {"#!/bin/bash", "set +e", "UPDATER_NAME='OrtivexUpdater'", "SRC_APP=''",
            "DST_APP='/A/Ortivex.app'", "LEGACY_APP=''", "SRC_ROOT=''", "EXPECT_VER=''", "EXPECT_ARCH=''",
            "APP_PID=0", "AUTO=1", "MIN_IDLE=300", "MAX_WAIT=21600", "STATUS=''", "CANONICAL_APP=''"}));
    // Without stand-ins the body reaches the system's own tools.
    EXPECT_TRUE(lines.contains(QStringLiteral("PLISTBUDDY=('/usr/libexec/PlistBuddy')")));
    // The tools are held in bash arrays, which can also carry a command with leading arguments as
    // separate words.
    EXPECT_TRUE(lines.contains(QStringLiteral("OPEN=('open')")));
}

TEST(SwapScript, NewBundleIsSearchedTwoLevelsDeepEntryByEntry)
{
    struct Case {
        QStringList folders; // made under the root
        QString root; // relative to the temporary folder
        QString expected; // relative to the root; "-" for none
    };
    // The root may be the bundle itself. Otherwise it is looked for directly below the root or one
    // folder further down, so a/b/Ortivex.app is too deep. Entries are followed in turn: A is
    // searched before B.app is considered, so A/X.app wins although it lies deeper. Hidden bundles
    // are passed over, while __MACOSX is searched like another folder.
    const QList<Case> cases {
        {{"Ortivex.app/Contents"}, "Ortivex.app", "."},
        {{"A/X.app", "B.app"}, "r", "A/X.app"},
        {{"pkg/Ortivex.APP"}, "r", "pkg/Ortivex.APP"},
        {{"__MACOSX/Ortivex.app"}, "r", "__MACOSX/Ortivex.app"},
        {{"a/b/Ortivex.app"}, "r", "-"},
        {{".hidden.app", "a/.b.app"}, "r", "-"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString root = dir.path() + u'/' + c.root;
        // With the root "r" the folders go below it. In the first case the root is the bundle, so
        // its folders are made directly in the temporary folder.
        for (const QString& folder : c.folders)
            QDir().mkpath(c.root == "r" ? root + u'/' + folder : dir.path() + u'/' + folder);
        const QString expected = c.expected == "-" ? QString()
            : c.expected == "."                    ? root
                                                   : root + u'/' + c.expected;
        EXPECT_EQ(findNewBundle(root), expected) << c.folders.join(u',').toStdString();
    }
}

TEST(SwapScript, PackageRootIsALoneTopFolder)
{
    struct Case {
        QStringList folders;
        QStringList files;
        const char* expected; // relative to the extraction folder
    };
    // __MACOSX and .DS_Store do not count, so the folder beside them is still alone. A README.txt
    // or a second folder makes the extraction folder itself the root, which the empty text stands
    // for.
    for (const Case& c : {Case {{"Ortivex.app", "__MACOSX"}, {}, "Ortivex.app"},
             Case {{"Ortivex 1.6"}, {".DS_Store"}, "Ortivex 1.6"}, Case {{"Ortivex 1.6"}, {"README.txt"}, ""},
             Case {{"A", "B"}, {}, ""}, Case {{}, {"x"}, ""}}) {
        QTemporaryDir dir;
        for (const QString& folder : c.folders)
            QDir(dir.path()).mkpath(folder);
        for (const QString& file : c.files)
            QFile(dir.path() + u'/' + file).open(QIODevice::WriteOnly);
        const QString expected = *c.expected ? dir.path() + u'/' + QLatin1String(c.expected) : dir.path();
        EXPECT_EQ(findPackageRoot(dir.path()), expected) << c.folders.join(u',').toStdString();
    }
}

TEST(SwapScript, StatusWordsAreExact)
{
    // Blanks around the word are ignored, but "ok" has to be the whole word in lower case: "okay"
    // and "OK" stay Pending. For a failure the start is enough, so "failed: mv" may carry a
    // reason.
    for (const auto& [text, outcome] :
        std::initializer_list<std::pair<const char*, SwapOutcome>> {{"ok\n", SwapOutcome::Succeeded},
            {"  ok \n\n", SwapOutcome::Succeeded}, {"defer\n", SwapOutcome::Deferred},
            {"fail\n", SwapOutcome::Failed}, {"failed: mv", SwapOutcome::Failed},
            {"OK\n", SwapOutcome::Pending}, {"", SwapOutcome::Pending}, {"okay", SwapOutcome::Pending}}) {
        EXPECT_EQ(swapOutcomeFromStatus(QString::fromLatin1(text)), outcome) << text;
    }
}

// Interactive run into a folder whose name holds a blank, a quote and a dollar.
TEST(SwapScript, InteractiveSwapReplacesTheBundleAndRelaunchesIt)
{
    Swap swap;
    const QString odd = swap.box.path(QStringLiteral("o'neil $HOME/Ortivex.app"));
    writeFakeBundle(odd, QStringLiteral("1.5.1"));
    // From here the sandbox's own 1.5.1 is not the destination; the checks on version and backup
    // below use the odd path.
    swap.values.dstApp = odd;
    ASSERT_EQ(swap.box.run(swap.values), 0);
    EXPECT_EQ(swap.status(), QStringLiteral("ok"));
    EXPECT_EQ(bundleVersion(odd), QStringLiteral("1.6.0"));
    // The relaunched program may record itself after the script has ended, so the record is polled
    // for up to five seconds. Equality also rules out a second launch.
    EXPECT_TRUE(QTest::qWaitFor([&] { return swap.box.launches() == QStringLiteral("1.6.0\n"); }, 5000))
        << swap.box.launches().toStdString();
    EXPECT_FALSE(QFileInfo::exists(odd + QStringLiteral(".old")));
    swap.expectCleanedUp();
    const QString log
        = QString::fromUtf8(updatertest::readAll(swap.box.path(QStringLiteral("tmp/ortivex_update.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("swap ok -> ") + odd)) << log.toStdString();
}

// Version and processor are checked on the staged copy, before the live
// bundle is touched; a processor the tools cannot name passes. Versions are
// compared by their numeric triple, not as text.
TEST(SwapScript, StagedCopyIsCheckedBeforeTheLiveBundleIsTouched)
{
    struct Case {
        const char* name;
        QString expectVer;
        QString expectArch;
        QString program; // the new bundle's executable: empty for the fake script
        bool accepted;
        QString bundleVer = QStringLiteral("1.6.0"); // the new bundle's version
    };
    // Both versions are brought to three numbers first: "v1.6", "01.06" and "V1.6-rc" all become
    // 1.6.0, while 1.6 against 1.6.2 still differs in the last number. "1.6.x" and a missing
    // bundle version have no such triple and are refused. For processors, an arm64 program is
    // refused on x86_64 but the reverse is accepted, and the fake script, which names no
    // processor, passes.
    const QList<Case> cases {
        {"other version", QStringLiteral("1.7.0"), QStringLiteral("x86_64"), {}, false},
        {"other patch level", QStringLiteral("1.6.1"), QStringLiteral("x86_64"), {}, false},
        {"other version, short", QStringLiteral("v1.7"), QStringLiteral("x86_64"), {}, false},
        {"not a version", QStringLiteral("1.6.x"), QStringLiteral("x86_64"), {}, false},
        {"arm64 package on x86_64", QStringLiteral("1.6.0"), QStringLiteral("x86_64"),
            QStringLiteral("elf-arm64"), false},
        {"x86_64 package on arm64", QStringLiteral("1.6.0"), QStringLiteral("arm64"),
            QStringLiteral("/bin/true"), true},
        {"undetectable", QStringLiteral("1.6.0"), QStringLiteral("x86_64"), {}, true},
        {"expected with prefix, short", QStringLiteral("v1.6"), QStringLiteral("x86_64"), {}, true},
        {"expected with build tag", QStringLiteral("1.6.0+build.7"), QStringLiteral("x86_64"), {}, true},
        {"expected with leading zeros", QStringLiteral("01.06"), QStringLiteral("x86_64"), {}, true},
        {"bundle short", QStringLiteral("1.6.0"), QStringLiteral("x86_64"), {}, true, QStringLiteral("1.6")},
        {"bundle prefixed", QStringLiteral("1.6.0"), QStringLiteral("x86_64"), {}, true,
            QStringLiteral("V1.6-rc")},
        {"bundle of a newer patch", QStringLiteral("1.6"), QStringLiteral("x86_64"), {}, false,
            QStringLiteral("1.6.2")},
        {"bundle without a version", QStringLiteral("1.6.0"), QStringLiteral("x86_64"), {}, false, QString()},
    };
    for (const Case& c : cases) {
        Swap swap;
        if (c.bundleVer != QLatin1String("1.6.0"))
            writeFakeBundle(swap.src, c.bundleVer);
        const QString program = swap.src + QStringLiteral("/Contents/MacOS/Ortivex");
        if (c.program == QLatin1String("elf-arm64")) {
            updatertest::writeForeignElf(program);
        } else if (!c.program.isEmpty()) {
            // QFile::copy() does not overwrite, so the fake script has to go first. This comes
            // after writeFakeBundle(), which would put the script back.
            QFile::remove(program);
            QFile::copy(c.program, program);
        }
        swap.values.expectVer = c.expectVer;
        swap.values.expectArch = c.expectArch;
        EXPECT_EQ(swap.box.run(swap.values), c.accepted ? 0 : 1) << c.name;
        EXPECT_EQ(swap.status(), c.accepted ? QStringLiteral("ok") : QStringLiteral("fail")) << c.name;
        EXPECT_EQ(bundleVersion(swap.box.dstApp()), c.accepted ? c.bundleVer : QStringLiteral("1.5.1"))
            << c.name;
        if (!c.accepted) {
            // Refusal comes before the running version is disturbed, so nothing is launched, not
            // even the old bundle. A rollback, by contrast, starts the old one again.
            EXPECT_EQ(swap.box.launches(), QString()) << c.name;
        }
        swap.expectCleanedUp();
    }
}

TEST(SwapScript, BundleThatWillNotLaunchIsRolledBack)
{
    Swap swap(/*newExitCode=*/3);
    EXPECT_EQ(swap.box.run(swap.values), 1);
    EXPECT_EQ(swap.status(), QStringLiteral("fail"));
    EXPECT_EQ(bundleVersion(swap.box.dstApp()), QStringLiteral("1.5.1"));
    // Looks for the old version anywhere in the record, as the failed start of the new one may
    // have left a line too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return swap.box.launches().contains(QStringLiteral("1.5.1")); }, 5000));
    swap.expectCleanedUp();

    // Without a backup the failing bundle is removed as well, and the destination ends up empty as
    // it was before.
    Swap fresh(/*newExitCode=*/3, /*installed=*/false); // no backup to go back to
    EXPECT_EQ(fresh.box.run(fresh.values), 1);
    EXPECT_FALSE(QFileInfo::exists(fresh.box.dstApp()));
}

TEST(SwapScript, AutomaticRunWaitsForAnIdleUserOrDefers)
{
    // A busy user, and one whose idle time the platform cannot tell.
    for (const std::optional<int> idleSeconds : {std::optional<int>(10), std::optional<int>()}) {
        // Ten seconds is below the least idle time of 300, and an unknown idle time is treated
        // like a busy user. A maximum wait of 0 lets the script give up at once where it would
        // otherwise go on waiting.
        Swap busy;
        busy.values.appPid = busy.box.startRunningApp();
        if (idleSeconds)
            busy.box.setIdleSeconds(*idleSeconds);
        busy.values.autoMode = true;
        busy.values.maxWaitSeconds = 0;
        // Deferring also exits with 0, so the status word is what tells it from a finished swap.
        EXPECT_EQ(busy.box.run(busy.values), 0);
        EXPECT_EQ(busy.status(), QStringLiteral("defer"));
        EXPECT_TRUE(busy.box.runningAppAlive());
        EXPECT_EQ(bundleVersion(busy.box.dstApp()), QStringLiteral("1.5.1"));
        busy.expectCleanedUp();
    }
    {
        // Not running: no wait, no quit and no relaunch. The id handed over
        // now belongs to another program (a reused id): it is left alone.
        Swap closed;
        qint64 other = 0;
        // Has to succeed before the id is used, because kill() with the id 0 would signal the
        // test's own process group.
        ASSERT_TRUE(QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("120")}, {}, &other));
        closed.values.appPid = other;
        closed.values.autoMode = true;
        EXPECT_EQ(closed.box.run(closed.values), 0);
        EXPECT_EQ(closed.status(), QStringLiteral("ok"));
        EXPECT_EQ(bundleVersion(closed.box.dstApp()), QStringLiteral("1.6.0"));
        // A launch that must not happen cannot be polled for, so a late one is given 300 ms to
        // show up.
        QTest::qWait(300);
        EXPECT_EQ(closed.box.launches(), QString());
        // Signal 0 sends nothing and only asks whether the process exists, so a result of 0 means
        // it is still running.
        EXPECT_EQ(::kill(static_cast<pid_t>(other), 0), 0) << "another program's process was ended";
        ::kill(static_cast<pid_t>(other), SIGKILL);
    }
    {
        // Idle and running: the handed process is ended, the bundle swapped and
        // relaunched; another process, as the program's twin, is left alone.
        Swap idle;
        idle.values.appPid = idle.box.startRunningApp();
        const qint64 twin = idle.box.startLookalike();
        ASSERT_GT(twin, 0);
        // 400 seconds is above the least idle time of 300, so the script goes ahead without
        // deferring.
        idle.box.setIdleSeconds(400);
        idle.values.autoMode = true;
        EXPECT_EQ(idle.box.run(idle.values), 0);
        EXPECT_EQ(idle.status(), QStringLiteral("ok"));
        EXPECT_FALSE(idle.box.runningAppAlive());
        EXPECT_EQ(::kill(static_cast<pid_t>(twin), 0), 0) << "a process that was not handed over was ended";
        ::kill(static_cast<pid_t>(twin), SIGKILL);
        EXPECT_TRUE(QTest::qWaitFor([&] { return idle.box.launches() == QStringLiteral("1.6.0\n"); }, 5000));
    }
}

TEST(SwapScript, LegacyCopyGoesAfterSuccessAndTranslocationGoesToTheCanonicalPlace)
{
    Swap swap;
    const QString legacy = swap.box.path(QStringLiteral("Downloads/Ortivex.app"));
    writeFakeBundle(legacy, QStringLiteral("1.4.0"));
    swap.values.legacyApp = legacy;
    // A destination under AppTranslocation is not written to. The script swaps at canonicalApp
    // instead, so the checks below expect 1.6.0 there and nothing at the translocated path.
    swap.values.dstApp = swap.box.path(QStringLiteral("x/AppTranslocation/y/Ortivex.app"));
    swap.values.canonicalApp = swap.box.dstApp();
    ASSERT_EQ(swap.box.run(swap.values), 0);
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_EQ(bundleVersion(swap.box.dstApp()), QStringLiteral("1.6.0"));
    EXPECT_FALSE(QFileInfo::exists(swap.values.dstApp));

    // Removing the legacy copy after the swap would otherwise delete the bundle that was just
    // installed.
    Swap same; // a legacy path equal to the destination is never removed
    same.values.legacyApp = same.box.dstApp();
    ASSERT_EQ(same.box.run(same.values), 0);
    EXPECT_EQ(bundleVersion(same.box.dstApp()), QStringLiteral("1.6.0"));
}
