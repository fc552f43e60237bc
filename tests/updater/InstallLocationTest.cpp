/*
 * Checks how the updater turns its arguments, the folder it runs from, the stored settings and the
 * bundle on disk into decisions: where to install, which version counts as installed, which
 * process id it was handed and which package suits the processor. Some tests pass every input as a
 * parameter, while the others set arguments through ScopedPlatform and let the code under test
 * pick them up. Keys written to QSettings outlive the object that wrote them, so the test that
 * sets them also removes them.
 */
#include "InstallLocation.h"
#include "UpdaterFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

using updatertest::ScopedPlatform;

TEST(InstallLocation, OptionsAreWholeArgumentsAndValuesMustNotLookLikeOptions)
{
    struct Case {
        QStringList arguments;
        bool force;
        const char* current;
        const char* installDir;
    };
    // The first row shows trimming: " 1.4.0 " is read as "1.4.0". "--force=1" and "--FORCE" do not
    // count as --force, because the match is on the whole argument and its case. A following
    // argument that is itself an option, or is blank, leaves the value empty, and when
    // --install-dir is given twice the first one wins.
    for (const Case& c : {
             Case {{"--current", " 1.4.0 ", "--auto"}, false, "1.4.0", ""},
             Case {{"--force=1", "--current"}, false, "", ""}, // last argument: no value
             Case {{"--current", "--auto"}, false, "", ""},
             Case {{"--current", "  "}, false, "", ""},
             Case {{"--install-dir", "--auto", "--force"}, true, "", ""},
             Case {{"--install-dir", "/a b", "--install-dir", "/c", "--FORCE"}, false, "", "/a b"},
         }) {
        const QStringList args = QStringList {QStringLiteral("OrtivexUpdater")} + c.arguments;
        EXPECT_EQ(hasOption(args, QStringLiteral("--force")), c.force)
            << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(optionValue(args, QStringLiteral("--current")), QLatin1String(c.current));
        EXPECT_EQ(optionValue(args, QStringLiteral("--install-dir")), QLatin1String(c.installDir));
    }
}

TEST(InstallLocation, DestinationAndLegacyBundleFollowWhereTheUpdaterRuns)
{
    QTemporaryDir plain;
    // Puts a bundle in the subfolder "with" and none directly in the temporary folder, so the last
    // two cases differ only in whether Ortivex.app lies beside the executable.
    QDir(plain.path()).mkpath(QStringLiteral("with/Ortivex.app"));
    const QString canonical = QStringLiteral("/canon/Ortivex.app");
    struct Case {
        QString installDir;
        QString exeDir;
        QString destination;
        QString legacy;
    };
    // An install folder given as an option beats the running place and names no legacy copy. It is
    // used as it stands if it ends in .app in either case, else "/Ortivex.app" is added:
    // "rel/../inst" becomes /work/here/inst/Ortivex.app. Without the option a bundle is updated in
    // place, except on a mounted volume, under AppTranslocation, in Downloads or with a version in
    // its name. Those go to the canonical place, and the last two also report the old copy as
    // legacy.
    const QList<Case> cases {
        {"/Opt/Tools", "/Applications/Ortivex.app/Contents/MacOS", "/Opt/Tools/Ortivex.app", ""},
        {"/Opt/Tools/Custom.APP", "", "/Opt/Tools/Custom.APP", ""},
        {"rel/../inst", "", "/work/here/inst/Ortivex.app", ""},
        {"", "/Applications/Ortivex.app/Contents/MacOS", "/Applications/Ortivex.app", ""},
        {"", "/Volumes/Ortivex/Ortivex.app/Contents/MacOS", canonical, ""},
        {"", "/private/var/folders/x/AppTranslocation/y/Ortivex.app/Contents/MacOS", canonical, ""},
        {"", "/Users/u/Downloads/Ortivex.app/Contents/MacOS", canonical, "/Users/u/Downloads/Ortivex.app"},
        {"", "/Applications/Ortivex 1.4.app/Contents/MacOS", canonical, "/Applications/Ortivex 1.4.app"},
        {"", "/opt/own/ORTIVEX.APP/Contents/MacOS", "/opt/own/ORTIVEX.APP", ""},
        {"", "/opt/own/Clinic.app/Contents/MacOS", "/opt/own/Clinic.app", ""},
        {"", plain.path(), canonical, ""},
        {"", plain.path() + "/with", plain.path() + "/with/Ortivex.app", ""},
    };
    for (const Case& c : cases) {
        // The working folder and the canonical path are passed in, so the expected paths hold on
        // every machine.
        const InstallTarget target
            = resolveInstallTarget(c.installDir, c.exeDir, QStringLiteral("/work/here"), canonical);
        EXPECT_EQ(target.destinationApp, c.destination)
            << c.installDir.toStdString() << c.exeDir.toStdString();
        EXPECT_EQ(target.legacyApp, c.legacy) << c.installDir.toStdString() << c.exeDir.toStdString();
    }
}

// Outside a bundle and without --install-dir nothing lands at the root of the
// file system (the tests run as root on CI).
TEST(InstallLocation, DefaultPlaceIsPerUserOffMacOS)
{
    ScopedPlatform platform;
    // This folder is in no bundle and has no Ortivex.app beside it, so the canonical place is the
    // one left to choose.
    platform.arguments({}).executableDir(QStringLiteral("/nonexistent/bin"));
    const QString destination = resolveInstallTarget().destinationApp;
    EXPECT_EQ(destination, updater::canonicalAppPath());
    EXPECT_TRUE(destination.endsWith(QLatin1String("/Ortivex.app")));
#ifndef Q_OS_MACOS
    EXPECT_TRUE(destination.startsWith(QDir::homePath())) << destination.toStdString();
#endif
}

TEST(InstallLocation, InstalledVersionFromOptionBundleSettingsOrNothing)
{
    QTemporaryDir dir;
    const QString app = dir.path() + QStringLiteral("/Ortivex.app");
    ScopedPlatform platform;

    // A repair keeps the installed version: it never opens the way to an older release.
    platform.arguments({"--force", "--current", "2.0.0"});
    EXPECT_EQ(currentInstalledVersion(), QStringLiteral("2.0.0"));
    EXPECT_TRUE(repairRequested());
    platform.arguments({"--current", "2.0.0", "--pid", "4242"});
    EXPECT_FALSE(repairRequested());
    EXPECT_EQ(programPid(), 4242);
    // A zero, a text that is no number and a missing option all read as 0, which stands for no
    // process.
    for (const QStringList& pid : {QStringList {"--pid", "0"}, QStringList {"--pid", "x"}, QStringList {}}) {
        platform.arguments(pid);
        EXPECT_EQ(programPid(), 0) << pid.join(u' ').toStdString();
    }
    // The launch agent's run hands no pid: the one the program stored at its start.
    QSettings(QStringLiteral("Ortivex"), QStringLiteral("OrtivexApp")).setValue(QStringLiteral("ProgramPid"), 777);
    platform.arguments({"--auto"});
    EXPECT_EQ(programPid(), 777);
    platform.arguments({});
    EXPECT_EQ(programPid(), 0); // an interactive run is always handed its pid
    // EXPECT macros do not leave the test on failure, so this removal also runs after a failed
    // check above.
    QSettings(QStringLiteral("Ortivex"), QStringLiteral("OrtivexApp")).remove(QStringLiteral("ProgramPid"));
    platform.arguments({"--current", "weird", "--install-dir", dir.path()});
    EXPECT_EQ(currentInstalledVersion(), QStringLiteral("weird"));

    // No bundle, no setting; then the setting; then the destination bundle wins.
    platform.arguments({"--install-dir", dir.path(), "--current"});
    // The trailing --current has no value and counts as not given, which lets the lookup go on to
    // the bundle and the setting.
    EXPECT_EQ(currentInstalledVersion(), QStringLiteral("0.0.0"));
    QSettings(QStringLiteral("Ortivex"), QStringLiteral("OrtivexApp"))
        .setValue(QStringLiteral("Version"), QStringLiteral(" 1.5.1 "));
    EXPECT_EQ(currentInstalledVersion(), QStringLiteral("1.5.1"));
    // The bundle's 1.4.2 is lower than the setting's 1.5.1, so the check below shows that the
    // source decides and not the higher number.
    updatertest::writeFakeBundle(app, QStringLiteral("1.4.2"));
    EXPECT_EQ(readBundleShortVersion(app), QStringLiteral("1.4.2"));
    EXPECT_EQ(currentInstalledVersion(), QStringLiteral("1.4.2"));
    QSettings(QStringLiteral("Ortivex"), QStringLiteral("OrtivexApp")).remove(QStringLiteral("Version"));

    updatertest::writeFakeBundle(app, QString()); // a plist without the version
    EXPECT_EQ(readBundleShortVersion(app), QString());
    EXPECT_EQ(readBundleShortVersion(QString()), QString());
}

TEST(InstallLocation, PackageKeysFollowTheProcessorWithWholePairsOnly)
{
    const auto row = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    struct Case {
        const char* json;
        const char* arch;
        const char* url;
        const char* sha;
    };
    for (const Case& c :
        {
            // A pair counts when both its address and its hash are non-empty strings. In the first
            // case the arm64 hash is empty, so an arm64 machine takes the x86_64 pair before the
            // general one. An x86_64 machine is not given the arm64 pair and falls to "G". The
            // number 7 is no hash, so the fourth case yields nothing, and the last shows both
            // values trimmed and the hash put in lower case.
            Case {R"({"download_url_macos_arm64":"A","sha256_macos_arm64":"","download_url_macos_x86_64":"X",
                      "sha256_macos_x86_64":"x","download_url_macos":"G","sha256_macos":"g"})",
                "arm64", "X", "x"},
            Case {
                R"({"download_url_macos_arm64":"A","sha256_macos_arm64":"a","download_url_macos_x86_64":"X"})",
                "arm64", "A", "a"},
            Case {R"({"download_url_macos_arm64":"A","sha256_macos_arm64":"a","download_url_macos":"G",
                      "sha256_macos":"g"})",
                "x86_64", "G", "g"},
            Case {
                R"({"download_url_macos_arm64":"A","download_url_macos_x86_64":"X","sha256_macos_x86_64":7})",
                "arm64", "", ""},
            Case {R"({"download_url_macos":" G ","sha256_macos":"  ABCdef "})", "x86_64", "G", "abcdef"},
        }) {
        const signedrelease::Artifact artifact
            = signedrelease::artifactForMachine(row(c.json), QLatin1String(c.arch));
        EXPECT_EQ(artifact.url, QLatin1String(c.url)) << c.json;
        EXPECT_EQ(artifact.sha256, QLatin1String(c.sha)) << c.json;
    }
    // The signature goes with its own package, never with another one's.
    const signedrelease::Artifact intel = signedrelease::artifactForMachine(
        row(R"({"download_url_macos_x86_64":"X","sha256_macos_x86_64":"x","signature_macos_x86_64":" sx ",
                "signature_macos":"sg"})"),
        QStringLiteral("arm64"));
    // The arm64 machine falls back to the x86_64 pair here, so "sg" of the general package must
    // not come along.
    EXPECT_EQ(intel.signature, QStringLiteral("sx"));
}
