// The launch tasks against the stand-in platform, with the applications
// folder, the home folder and the executable's folder in a temporary folder.
#include "shell/UpdateManager.h"
#include "shell/UpdatePlatform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Each call opens the store afresh as a temporary. QSettings objects for the same store share
// their state within a process, so a value written through one call is seen by the next one and by
// the manager. The store belongs to the user's account and not to the temporary folder, which is
// why SetUp has to clear it.
QSettings updateSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ortivex", "OrtivexApp");
}

// A file that cannot be opened reads as empty, so comparing with non-empty expected bytes also
// fails when the file is missing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, because QFile does not. An existing file is truncated, so a
// second call replaces its contents. The ASSERT leaves only this helper and not the calling test;
// it also requires the return type to stay void.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives each test its own folder tree: gtest builds a new fixture object per test, and dir_
// deletes the tree with it. The executable's folder, the applications root and the home folder are
// siblings under dir_, so a test can tell which of them a task has written to. Only the settings
// outlive a test.
class UpdateManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Registration compares what is stored with what it finds, so values left by an earlier
        // test would change whether the agent is written.
        updateSettings().clear();
        QDir().mkpath(appDir());
    }
    QString appDir() const { return dir_.path() + "/Ortivex.app/Contents/MacOS"; }
    QString root() const { return dir_.path() + "/root"; }
    QString home() const { return dir_.path() + "/home"; }
    QString agentPlist() const
    {
        return home() + "/Library/LaunchAgents/" + UpdateManager::launchAgentLabel() + ".plist";
    }
    QString bundle() const { return root() + "/Applications/Ortivex Labs Update.app"; }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(UpdateManagerTest, TheStoredVersionIsTheRunningOneAfterEveryStart)
{
    StandInUpdatePlatform platform(root(), home(), appDir());
    UpdateManager manager(platform);
    EXPECT_EQ(manager.readRegistryVersion(), "0.0.0");
    // The empty entry skips the write, so the first pass runs with nothing stored, where the
    // version reads as "0.0.0". The others are an older version, a newer one and the running one.
    // A newer stored version is set back too: 1.5.10 becomes 1.5.1.
    for (const char* stored : {"", "1.4.9", "1.5.10", "1.5.1"}) {
        if (*stored)
            manager.writeRegistryVersion(stored);
        manager.enforceRegistryConsistency();
        EXPECT_EQ(manager.readRegistryVersion(), "1.5.1") << stored;
    }
    // The automatic updater may end this process only.
    EXPECT_EQ(manager.readProgramPid(), QCoreApplication::applicationPid());
    manager.checkOnLaunch();
    EXPECT_TRUE(platform.commands().isEmpty());
}

TEST_F(UpdateManagerTest, TheLaunchAgentIsWrittenAndLoadedOnlyWhenItsPathGenerationOrFileChanged)
{
    StandInUpdatePlatform platform(root(), home(), appDir());
    UpdateManager manager(platform);

    // This call has to come before an updater is created. It shows that a start without one leaves
    // no trace, so a later start that finds an updater still counts as the first registration.
    manager.registerScheduledTask(); // no updater beside the executable
    EXPECT_FALSE(QFileInfo::exists(agentPlist()));
    EXPECT_TRUE(platform.commands().isEmpty());
    EXPECT_TRUE(updateSettings().allKeys().isEmpty());

    touch(appDir() + "/../OrtivexUpdater"); // one folder up is accepted too
    // The manager stores and writes the cleaned path, so Contents/MacOS/../OrtivexUpdater is
    // expected as Contents/OrtivexUpdater.
    const QString updater = QDir::cleanPath(appDir() + "/../OrtivexUpdater");
    manager.registerScheduledTask();
    // The unload comes first even on the first registration, when no agent of this label was
    // loaded by the test. launchctl reads the property list at load time, so an agent that is
    // already loaded would otherwise keep its former definition.
    const QStringList loaded {"launchctl unload " + agentPlist(), "launchctl load " + agentPlist()};
    EXPECT_EQ(platform.commands(), loaded);
    EXPECT_EQ(updateSettings().value("UpdateLaunchAgentCommand").toString(), updater + " --auto");
    EXPECT_EQ(updateSettings().value("UpdateLaunchAgentPlistGen").toInt(), 2);
    EXPECT_TRUE(updateSettings().value("UpdateLaunchAgentRegistered").toBool());
    // The file is compared byte for byte. With RunAtLoad false, loading the agent does not start
    // the updater at once; StartInterval is in seconds, and 86400 is one day. A change to this
    // text reaches existing installations only if the generation number changes with it, since an
    // unchanged start does not rewrite the file.
    EXPECT_EQ(readAll(agentPlist()),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "  <key>Label</key>\n"
        "  <string>"
            + UpdateManager::launchAgentLabel().toUtf8()
            + "</string>\n"
              "  <key>ProgramArguments</key>\n"
              "  <array>\n"
              "    <string>"
            + updater.toUtf8()
            + "</string>\n"
              "    <string>--auto</string>\n"
              "  </array>\n"
              "  <key>RunAtLoad</key>\n"
              "  <false/>\n"
              "  <key>StartInterval</key>\n"
              "  <integer>86400</integer>\n"
              "  <key>ProcessType</key>\n"
              "  <string>Background</string>\n"
              "</dict>\n"
              "</plist>\n");

    // The rows run in order on one manager and one settings store, so each starts from what the
    // previous one left. In the last row the updater one folder up still exists; the new one
    // beside the executable is preferred, which changes the stored command and so forces a
    // rewrite.
    const struct {
        const char* what;
        std::function<void()> change;
        bool rewrites;
    } starts[] = {
        {"nothing changed", [] {}, false},
        {"the agent file was deleted", [&] { QFile::remove(agentPlist()); }, true},
        {"an older generation", [&] { updateSettings().setValue("UpdateLaunchAgentPlistGen", 1); }, true},
        {"the application moved", [&] { touch(appDir() + "/OrtivexUpdater"); }, true},
    };
    for (const auto& s : starts) {
        s.change();
        // The platform keeps its commands for its whole life, so only the growth counts. A rewrite
        // adds an unload and a load: the total stays at 2 after the first row, then goes to 4, 6
        // and 8.
        const qsizetype before = platform.commands().size();
        manager.registerScheduledTask();
        EXPECT_EQ(platform.commands().size() - before, s.rewrites ? 2 : 0) << s.what;
        EXPECT_TRUE(QFileInfo::exists(agentPlist())) << s.what;
    }
    EXPECT_EQ(updateSettings().value("UpdateLaunchAgentCommand").toString(),
        QDir::cleanPath(appDir() + "/OrtivexUpdater") + " --auto");
}

TEST_F(UpdateManagerTest, AFailedLoadStoresNothingSoTheNextStartTriesAgain)
{
    // Records each command through the base class, then replaces the result: 5 for a load, 0 for
    // anything else, so the unload before it still succeeds. value(0) gives an empty string for an
    // empty argument list, where indexing would be out of range.
    struct FailingLoad : StandInUpdatePlatform {
        using StandInUpdatePlatform::StandInUpdatePlatform;
        int run(const QString& program, const QStringList& arguments) override
        {
            StandInUpdatePlatform::run(program, arguments);
            return arguments.value(0) == "load" ? 5 : 0;
        }
    } platform(root(), home(), appDir());
    touch(appDir() + "/OrtivexUpdater");
    UpdateManager manager(platform);
    manager.registerScheduledTask();
    EXPECT_TRUE(QFileInfo::exists(agentPlist()));
    // The file is already on disk at this point, so the file alone must not count as a
    // registration. The missing stored command is what makes the next start repeat both launchctl
    // calls, giving 2 + 2 = 4.
    EXPECT_FALSE(updateSettings().contains("UpdateLaunchAgentCommand"));
    manager.registerScheduledTask();
    EXPECT_EQ(platform.commands().size(), 4) << "loaded again at the next start";
}

TEST_F(UpdateManagerTest, TheClickToRunBundleHoldsExactlyItsFilesAndIsSignedAndRegistered)
{
    StandInUpdatePlatform platform(root(), home(), appDir());
    UpdateManager manager(platform);
    // Leftovers are planted before the install: a whole bundle under the former name, and the
    // former launcher inside the current bundle. The application has its icon only as
    // Ortivex.icns, so finding "icon" in the bundle's AppIcon.icns later shows that it was copied
    // under the other name.
    touch(root() + "/Applications/Ortivex Güncelleme.app/Contents/MacOS/OrtivexGuncelleme");
    touch(bundle() + "/Contents/MacOS/OrtivexGuncelleme");
    touch(root() + "/Applications/Ortivex.app/Contents/Resources/Ortivex.icns", "icon");

    manager.installClickToRunShortcuts();
    EXPECT_FALSE(QFileInfo::exists(root() + "/Applications/Ortivex Güncelleme.app"))
        << "the former bundle goes";
    EXPECT_FALSE(QFileInfo::exists(bundle() + "/Contents/MacOS/OrtivexGuncelleme"))
        << "and the former launcher";

    const QByteArray plist = readAll(bundle() + "/Contents/Info.plist");
    EXPECT_TRUE(plist.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist"));
    for (const char* line : {"  <key>CFBundleName</key><string>Ortivex Labs Update</string>\n",
             "  <key>LSHasLocalizedDisplayName</key><true/>\n",
             "  "
             "<key>CFBundleLocalizations</key><array><string>en</string><string>tr</string><string>it</"
             "string></array>\n",
             "  <key>CFBundleExecutable</key><string>OrtivexLabsUpdate</string>\n",
             "  <key>CFBundleVersion</key><string>2</string>\n",
             "  <key>LSMinimumSystemVersion</key><string>11.0</string>\n"})
        EXPECT_TRUE(plist.contains(line)) << line;

    const struct {
        const char* language;
        const char* name;
    } names[] = {{"en", "Ortivex Labs Update"}, {"tr", "Ortivex Labs Güncelleme"},
        {"it", "Aggiornamento Ortivex Labs"}};
    // The names are appended as raw bytes, so the UTF-8 of "Güncelleme" must appear unchanged in
    // the strings file. Both keys carry the same name.
    for (const auto& n : names)
        EXPECT_EQ(readAll(bundle() + "/Contents/Resources/" + n.language + ".lproj/InfoPlist.strings"),
            QByteArray("CFBundleName = \"") + n.name + "\";\nCFBundleDisplayName = \"" + n.name + "\";\n");

    const QString launcher = bundle() + "/Contents/MacOS/OrtivexLabsUpdate";
    // Splitting twelve lines that each end in a line feed gives a thirteenth, empty element. The
    // size is asserted because the checks below index up to 11.
    const QList<QByteArray> script = readAll(launcher).split('\n');
    ASSERT_EQ(script.size(), 13) << "twelve lines, each ending in a line feed";
    EXPECT_EQ(script[0], "#!/bin/bash");
    EXPECT_EQ(script[8],
        R"(  osascript -e "display dialog \"$M\" buttons {\"$B\"} default button 1 with title \"$T\" with icon stop")");
    // exec replaces the shell with the updater, so no shell process stays behind and the updater's
    // exit code becomes the launcher's.
    EXPECT_EQ(script[11], R"(exec "$UPDATER" --force)");
    // The expected value is 0x7055, which is mode 755: the owner may also write, group and others
    // may read and run. Without the execute bits the bundle could not be started.
    EXPECT_EQ(QFileInfo(launcher).permissions() & 0x7077, // owner, group, others (not the "user" bits)
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther);

    EXPECT_EQ(readAll(bundle() + "/Contents/Resources/AppIcon.icns"), "icon");
    // The order matters: a signature covers the bundle's contents, so signing comes after the
    // files are written, and the bundle is registered once it is signed.
    EXPECT_EQ(platform.commands(),
        (QStringList {"codesign --force -s - " + bundle(),
            "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/"
            "lsregister -f "
                + bundle()}));

    // An icon already in place is never replaced.
    touch(root() + "/Applications/Ortivex.app/Contents/Resources/AppIcon.icns", "newer");
    manager.installClickToRunShortcuts();
    EXPECT_EQ(readAll(bundle() + "/Contents/Resources/AppIcon.icns"), "icon");
}

TEST_F(UpdateManagerTest, NothingIsWrittenOutsideTheStandInRoot)
{
    // The applications folder is a link to a folder elsewhere: the bundle
    // task stops before its property list, and the launch agent is not affected.
    const QString elsewhere = dir_.path() + "/elsewhere";
    QDir().mkpath(elsewhere + "/Ortivex Güncelleme.app/Contents");
    // Seen through the link, this is the former bundle that an install removes. The marker file
    // shows that the removal does not reach through a linked applications folder.
    touch(elsewhere + "/Ortivex Güncelleme.app/Contents/keep");
    QDir().mkpath(root());
    ASSERT_TRUE(QFile::link(elsewhere, root() + "/Applications"));
    touch(appDir() + "/OrtivexUpdater");

    StandInUpdatePlatform platform(root(), home(), appDir());
    // Four kinds of path: the real applications folder, a path that leaves the root through "..",
    // the root itself, and a path below the home folder. The last is allowed although the test has
    // not created its folders, so the check must work for paths that do not exist yet.
    EXPECT_FALSE(platform.mayWrite("/Applications/Ortivex Labs Update.app"));
    EXPECT_FALSE(platform.mayWrite(root() + "/../outside"));
    EXPECT_FALSE(platform.mayWrite(root()));
    EXPECT_TRUE(platform.mayWrite(home() + "/Library/LaunchAgents/a.plist"));

    UpdateManager manager(platform);
    manager.installClickToRunShortcuts();
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/Ortivex Güncelleme.app/Contents/keep"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + "/Ortivex Labs Update.app"));
    EXPECT_TRUE(platform.commands().isEmpty());

    manager.registerScheduledTask();
    EXPECT_TRUE(QFileInfo::exists(agentPlist()));
}

TEST_F(UpdateManagerTest, LinksInsideTheBundleAreNeitherFollowedNorReplaced)
{
    const QString elsewhere = dir_.path() + "/elsewhere";
    const struct {
        const char* what;
        const char* link; ///< inside the bundle
        const char* target; ///< inside `elsewhere`
        bool targetIsFolder;
    } cases[] = {
        {"the resources folder", "/Contents/Resources", "", true},
        {"the icon, a link to a missing file", "/Contents/Resources/AppIcon.icns", "/AppIcon.icns", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are rebuilt for each case, so the link of one case cannot affect the next.
        // removeRecursively deletes a link inside the tree without entering its target.
        QDir(root()).removeRecursively();
        QDir(elsewhere).removeRecursively();
        QDir().mkpath(elsewhere);
        // A source icon must exist, or there would be nothing to copy and the icon case would pass
        // without testing the link.
        touch(root() + "/Applications/Ortivex.app/Contents/Resources/AppIcon.icns", "icon");
        const QString link = bundle() + c.link;
        QDir().mkpath(QFileInfo(link).absolutePath());
        ASSERT_TRUE(QFile::link(elsewhere + c.target, link));

        StandInUpdatePlatform platform(root(), home(), appDir());
        UpdateManager(platform).installClickToRunShortcuts();
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing made or written through the link";
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link itself is left as it was";
        // A linked folder ends the task before the launcher is written, because further files
        // would land behind the link. A linked icon concerns one file only, so just that copy is
        // left out.
        if (c.targetIsFolder)
            EXPECT_FALSE(QFileInfo::exists(bundle() + "/Contents/MacOS/OrtivexLabsUpdate"))
                << "the task stops at the link";
        else
            EXPECT_TRUE(QFileInfo::exists(bundle() + "/Contents/MacOS/OrtivexLabsUpdate"))
                << "the rest of the bundle is made";
    }
}

TEST_F(UpdateManagerTest, AFormerBundleThatIsALinkIsNotFollowedWhenRemoved)
{
    const QString elsewhere = dir_.path() + "/elsewhere";
    // A recursive delete that entered the link would remove this file.
    touch(elsewhere + "/precious.dat");
    QDir().mkpath(root() + "/Applications");
    ASSERT_TRUE(QFile::link(elsewhere, root() + "/Applications/Ortivex Güncelleme.app"));

    StandInUpdatePlatform platform(root(), home(), appDir());
    UpdateManager(platform).installClickToRunShortcuts();
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/precious.dat"));
    EXPECT_TRUE(QFileInfo::exists(bundle() + "/Contents/Info.plist")) << "the bundle itself is still made";
}

TEST_F(UpdateManagerTest, TheLauncherWithoutAnInstalledUpdaterSaysSoInThePreferredLanguage)
{
    StandInUpdatePlatform platform(root(), home(), appDir());
    UpdateManager(platform).installClickToRunShortcuts();
    // Stand-ins for the system's language list and dialog; the updater path
    // of the script, under the real "/Applications", is missing here.
    const QString bin = dir_.path() + "/bin";
    QDir().mkpath(bin);
    // Makes an executable script in the private bin folder. touch creates a plain file, so the
    // execute bit has to be set afterwards.
    const auto tool = [&](const char* name, const QByteArray& body) {
        touch(bin + "/" + name, "#!/bin/bash\n" + body);
        QFile::setPermissions(bin + "/" + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // The launcher calls osascript with -e and the dialog text, so the text is the second
    // argument. It is saved beside the tool without a line feed, which lets the check below
    // compare the end of the text.
    tool("osascript", "printf '%s' \"$2\" > \"$(dirname \"$0\")/dialog\"\n");
    // This must stay ahead of the first start of the script: with an updater in that place the
    // launcher would run it with --force instead of showing the dialog.
    if (QFileInfo::exists("/Applications/Ortivex.app/Contents/MacOS/OrtivexUpdater"))
        GTEST_SKIP() << "an updater is installed on this machine";

    const struct {
        const char* preferred;
        const char* title;
    } cases[] = {{"tr-TR", "Ortivex Labs Güncelleme"}, {"it-IT", "Aggiornamento Ortivex Labs"},
        {"de-DE", "Ortivex Labs Update"}};
    for (const auto& c : cases) {
        // Prints a list in parentheses with the preferred language first and en-US second, so the
        // Turkish and Italian cases pass only if the first entry decides. German has no name of
        // its own and falls back to English.
        tool("defaults", QByteArray("printf '(\\n    \"") + c.preferred + "\",\\n    \"en-US\"\\n)\\n'\n");
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", bin + ":" + env.value("PATH"));
        script.setProcessEnvironment(env);
        script.start(bundle() + "/Contents/MacOS/OrtivexLabsUpdate", {});
        ASSERT_TRUE(script.waitForFinished(10000));
        EXPECT_EQ(script.exitCode(), 1) << c.preferred;
        const QString dialog = QString::fromUtf8(readAll(bin + "/dialog"));
        // Each case expects a different title, so a dialog file left by the previous pass cannot
        // satisfy this one.
        EXPECT_TRUE(dialog.endsWith(
            QStringLiteral("with title \"%1\" with icon stop").arg(QString::fromUtf8(c.title))))
            << dialog.toStdString();
    }
}
