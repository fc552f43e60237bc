#include "app/AppRelocation.h"

#include "scene/Lang.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace application::relocation;

namespace {

const QString kDestination = QStringLiteral("/Applications/Ortivex.app");

QByteArray plistWithVersion(const char* version)
{
    return QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                      "<key>CFBundleName</key><string>Ortivex</string>"
                      "<key>CFBundleShortVersionString</key><string>")
        + version + "</string></dict></plist>";
}

/// An in-memory file tree: a set of paths; a directory exists when a path lies below it.
class FakeFiles : public IFileOperations {
public:
    std::set<QString> paths;
    std::set<QString> failingRenameSources;
    std::map<QString, QByteArray> contents;
    std::vector<QString> trashed;
    std::vector<QString> removed;
    std::vector<std::pair<QString, QString>> renames;

    bool exists(const QString& path) override
    {
        for (const QString& p : paths) {
            if (p == path || p.startsWith(path + '/'))
                return true;
        }
        return false;
    }
    bool removeRecursively(const QString& path) override
    {
        removed.push_back(path);
        const auto below = [&](const QString& p) { return p == path || p.startsWith(path + '/'); };
        std::erase_if(paths, below);
        std::erase_if(contents, [&](const auto& entry) { return below(entry.first); });
        return true;
    }
    bool rename(const QString& from, const QString& to) override
    {
        renames.emplace_back(from, to);
        if (failingRenameSources.count(from) || !exists(from))
            return false;
        std::set<QString> moved;
        for (const QString& p : paths)
            moved.insert(p == from || p.startsWith(from + '/') ? to + p.mid(from.size()) : p);
        paths = moved;
        std::map<QString, QByteArray> movedContents;
        for (const auto& [p, bytes] : contents)
            movedContents[p.startsWith(from + '/') ? to + p.mid(from.size()) : p] = bytes;
        contents = movedContents;
        return true;
    }
    bool moveToTrash(const QString& path) override
    {
        trashed.push_back(path);
        return removeRecursively(path);
    }
    std::optional<QByteArray> readFile(const QString& path) override
    {
        const auto it = contents.find(path);
        return it == contents.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }

    /// A bundle at `path` with its executable and, when given, a version.
    void addBundle(const QString& path, const char* version)
    {
        paths.insert(path + "/Contents/MacOS/Ortivex");
        if (version) {
            paths.insert(path + "/Contents/Info.plist");
            contents[path + "/Contents/Info.plist"] = plistWithVersion(version);
        }
    }
};

/// Records every program run; "ditto" copies the bundle in the fake tree unless told to fail.
class FakeProcesses : public IProcessRunner {
public:
    explicit FakeProcesses(FakeFiles& files) : m_files(files) {}

    struct Call {
        QString program;
        QStringList arguments;
        int timeoutMs;
    };
    std::vector<Call> calls;
    std::vector<Call> detached;
    Result dittoResult{true, 0, {}};
    bool dittoCopiesExecutable = true;

    Result run(const QString& program, const QStringList& arguments, int timeoutMs) override
    {
        calls.push_back({program, arguments, timeoutMs});
        if (program == "ditto") {
            if (dittoResult.finished && dittoResult.exitCode == 0) {
                const QString target = arguments.at(1);
                if (dittoCopiesExecutable)
                    m_files.paths.insert(target + "/Contents/MacOS/Ortivex");
                else
                    m_files.paths.insert(target + "/Contents/Resources/partial");
            }
            return dittoResult;
        }
        return {true, 0, {}};
    }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        detached.push_back({program, arguments, -1});
        return true;
    }

    bool ran(const QString& program) const
    {
        return std::any_of(calls.begin(), calls.end(), [&](const Call& c) { return c.program == program; });
    }

private:
    FakeFiles& m_files;
};

class FakeUi : public IRelocationUi {
public:
    int shown = 0;
    int hidden = 0;
    std::vector<QString> criticals;
    void showInstalling(const QString&) override { ++shown; }
    void hideInstalling() override { ++hidden; }
    void showCritical(const QString& text) override { criticals.push_back(text); }
};

class AppRelocationTest : public testing::Test {
protected:
    FakeFiles files;
    FakeProcesses processes{files};
    FakeUi ui;
    RelocationContext context{processes, files, &ui, false};

    bool openedDestination() const
    {
        return processes.detached.size() == 1 && processes.detached[0].program == "open"
            && processes.detached[0].arguments == QStringList{kDestination};
    }
};

} // namespace

TEST_F(AppRelocationTest, DecisionTable)
{
    files.paths.insert("/Users/ana/dev/CMakeCache.txt");
    struct Case {
        const char* bundle;
        const char* skip;
        bool relocate;
    };
    const Case cases[] = {
        {"", "", false},                                         // not started from a bundle
        {"/Users/ana/Downloads/Ortivex.app", "", true},
        {"/Users/ana/Downloads/Ortivex.app", "1", false},        // skip requested
        {"/Users/ana/Downloads/Ortivex.app", "yes", true},       // non-numeric counts as 0
        {"/Users/ana/Downloads/Ortivex.app", "0", true},
        {"/Users/ana/src/build-debug/Ortivex.app", "", false},   // development paths
        {"/Users/ana/work/ortivex-ci/x/Ortivex.app", "", false},
        {"/Users/ana/src/build/Ortivex.app", "", false},
        {"/Applications/build/Ortivex.app", "", true},           // "/build/" inside /Applications is not
        {"/Users/ana/dev/Ortivex.app", "", false},               // CMakeCache.txt beside the bundle
        {"/Applications/Ortivex.app", "", false},                // already in place
        {"/Applications//Ortivex.app/", "", false},
        {"/Applications/Ortivex 2.app", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shouldRelocateToApplications(c.bundle, c.skip, files), c.relocate) << c.bundle << " skip=" << c.skip;
}

TEST_F(AppRelocationTest, TrashRuleTable)
{
    struct Case {
        const char* path;
        bool trashed;
    };
    const Case cases[] = {
        {"/Users/ana/Downloads/Ortivex.app", true},
        {"/Users/ana/Desktop/Ortivex.app", true},
        {"/Users/ana/Documents/apps/Ortivex.app", true},
        {"/private/var/folders/x/AppTranslocation/y/d/Downloads/Ortivex.app", false},
        {"/Volumes/Ortivex/Downloads/Ortivex.app", false},
        {"/Users/ana/Apps/Ortivex.app", false},
        {"/Users/ana/downloads/Ortivex.app", false}, // case-sensitive
    };
    for (const Case& c : cases) {
        files.trashed.clear();
        moveToTrashIfUserFolder(c.path, files);
        EXPECT_EQ(!files.trashed.empty(), c.trashed) << c.path;
    }
}

TEST_F(AppRelocationTest, VersionFromPlistFileOrTool)
{
    files.addBundle("/x/Ortivex.app", " 1.5.1 ");
    EXPECT_EQ(readBundleVersion("/x/Ortivex.app", context), "1.5.1");
    EXPECT_EQ(readBundleVersion("/missing/Ortivex.app", context), QString());

    context.usePlistTool = true;
    EXPECT_EQ(readBundleVersion("/x/Ortivex.app", context), QString()); // the fake tool prints nothing
    ASSERT_FALSE(processes.calls.empty());
    const auto& query = processes.calls.back();
    EXPECT_EQ(query.program, "/usr/libexec/PlistBuddy");
    EXPECT_EQ(query.arguments,
              (QStringList{"-c", "Print :CFBundleShortVersionString", "/x/Ortivex.app/Contents/Info.plist"}));
    EXPECT_EQ(query.timeoutMs, 4000);
}

TEST_F(AppRelocationTest, FreshInstallFromDownloads)
{
    const QString bundle = "/Users/ana/Downloads/Ortivex.app";
    files.addBundle(bundle, "1.5.1");

    EXPECT_EQ(relocateBundle(bundle, context), RelocationOutcome::Installed);
    EXPECT_TRUE(files.exists(kDestination + "/Contents/MacOS/Ortivex"));
    EXPECT_FALSE(files.exists(kDestination + ".new"));
    ASSERT_TRUE(processes.ran("ditto"));
    EXPECT_EQ(processes.calls.front().program, "ditto");
    EXPECT_EQ(processes.calls.front().arguments, (QStringList{bundle, kDestination + ".new"}));
    EXPECT_EQ(processes.calls.front().timeoutMs, 180000);
    EXPECT_TRUE(processes.ran("xattr"));
    EXPECT_TRUE(processes.ran(
        "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister"));
    EXPECT_EQ(files.trashed, std::vector<QString>{bundle});
    EXPECT_TRUE(openedDestination());
    EXPECT_EQ(ui.shown, 1);
    EXPECT_GE(ui.hidden, 1);
    EXPECT_TRUE(ui.criticals.empty());
}

TEST_F(AppRelocationTest, MountedImageAndTranslocatedCopiesAreInstalledButNotTrashed)
{
    for (const QString& bundle : {QStringLiteral("/Volumes/Ortivex/Ortivex.app"),
                                 QStringLiteral("/private/var/folders/ab/AppTranslocation/CD/d/Ortivex.app")}) {
        FakeFiles localFiles;
        FakeProcesses localProcesses(localFiles);
        localFiles.addBundle(bundle, "1.5.1");
        RelocationContext local{localProcesses, localFiles, nullptr, false};
        EXPECT_EQ(relocateBundle(bundle, local), RelocationOutcome::Installed) << bundle.toStdString();
        EXPECT_TRUE(localFiles.trashed.empty()) << bundle.toStdString();
        EXPECT_TRUE(localFiles.exists(bundle)) << bundle.toStdString();
    }
}

TEST_F(AppRelocationTest, SecondCopyInsideApplicationsReplacesOlderInstallAndIsDeleted)
{
    const QString bundle = "/Applications/Ortivex 2.app";
    files.addBundle(bundle, "1.10.0");
    files.addBundle(kDestination, "1.9.3"); // numeric, not text, comparison

    EXPECT_EQ(relocateBundle(bundle, context), RelocationOutcome::Installed);
    EXPECT_FALSE(files.exists(kDestination + ".old"));
    EXPECT_FALSE(files.exists(bundle)); // deleted outright
    EXPECT_TRUE(files.trashed.empty());
    EXPECT_EQ(files.contents.count(kDestination + "/Contents/Info.plist"), 0u); // old install gone
    EXPECT_TRUE(openedDestination());
}

TEST_F(AppRelocationTest, InstalledCopyOfSameOrNewerVersionIsOpened)
{
    struct Case {
        const char* running;
        const char* installed;
    };
    for (const Case c : {Case{"1.5.1", "1.5.1"}, Case{"1.5.1", "1.6.0"}, Case{nullptr, "1.0.0"}}) {
        FakeFiles localFiles;
        FakeProcesses localProcesses(localFiles);
        const QString bundle = "/Users/ana/Downloads/Ortivex.app";
        localFiles.addBundle(bundle, c.running);
        localFiles.addBundle(kDestination, c.installed);
        RelocationContext local{localProcesses, localFiles, nullptr, false};

        EXPECT_EQ(relocateBundle(bundle, local), RelocationOutcome::OpenedInstalled);
        EXPECT_FALSE(localProcesses.ran("ditto"));
        EXPECT_EQ(localFiles.trashed, std::vector<QString>{bundle});
        ASSERT_EQ(localProcesses.detached.size(), 1u);
        EXPECT_EQ(localProcesses.detached[0].arguments, QStringList{kDestination});
    }
}

TEST_F(AppRelocationTest, CopyFailuresShowTheOnlyFromApplicationsMessage)
{
    const QString bundle = "/Users/ana/Downloads/Ortivex.app";
    files.addBundle(bundle, "1.5.1");
    for (const bool timedOut : {true, false}) {
        processes.dittoResult = timedOut ? IProcessRunner::Result{false, -1, {}} : IProcessRunner::Result{true, 1, {}};
        ui.criticals.clear();
        EXPECT_EQ(relocateBundle(bundle, context), RelocationOutcome::CopyFailed);
        ASSERT_EQ(ui.criticals.size(), 1u);
        EXPECT_EQ(ui.criticals[0], Lang::tr("sys_install_mac_only_from_applications"));
    }
    processes.dittoResult = {true, 0, {}};
    processes.dittoCopiesExecutable = false; // a copy without the main executable
    EXPECT_EQ(relocateBundle(bundle, context), RelocationOutcome::CopyFailed);
    EXPECT_TRUE(files.exists(kDestination + ".new")); // the partial copy stays until the next attempt
    EXPECT_TRUE(processes.detached.empty());
    EXPECT_TRUE(files.exists(bundle));
}

TEST_F(AppRelocationTest, InstalledCopyThatCannotBeMovedAsideKeepsItAndRemovesTheNewCopy)
{
    const QString bundle = "/Users/ana/Downloads/Ortivex.app";
    files.addBundle(bundle, "1.6.0");
    files.addBundle(kDestination, "1.5.0");
    files.failingRenameSources.insert(kDestination);

    EXPECT_EQ(relocateBundle(bundle, context), RelocationOutcome::OverwriteFailed);
    EXPECT_FALSE(files.exists(kDestination + ".new"));
    EXPECT_EQ(QString::fromUtf8(*files.readFile(kDestination + "/Contents/Info.plist")),
              QString::fromUtf8(plistWithVersion("1.5.0")));
    ASSERT_EQ(ui.criticals.size(), 1u);
    EXPECT_EQ(ui.criticals[0], Lang::tr("sys_install_mac_overwrite_failed"));
    EXPECT_TRUE(processes.detached.empty());
    EXPECT_TRUE(files.trashed.empty());
}

TEST_F(AppRelocationTest, NewCopyThatCannotBeMovedInRestoresThePreviousInstall)
{
    const QString bundle = "/Users/ana/Downloads/Ortivex.app";
    files.addBundle(bundle, "1.6.0");
    files.addBundle(kDestination, "1.5.0");
    files.failingRenameSources.insert(kDestination + ".new");

    EXPECT_EQ(relocateBundle(bundle, context), RelocationOutcome::MoveFailed);
    EXPECT_TRUE(files.exists(kDestination + "/Contents/MacOS/Ortivex")); // moved back
    EXPECT_FALSE(files.exists(kDestination + ".old"));
    EXPECT_FALSE(files.exists(kDestination + ".new"));
    ASSERT_EQ(ui.criticals.size(), 1u);
    EXPECT_EQ(ui.criticals[0], Lang::tr("sys_install_mac_move_failed"));
    EXPECT_TRUE(processes.detached.empty());
}
