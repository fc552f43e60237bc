/*
 * Runs the composition root on a real event bus with a recording logger, and judges it by the
 * session marker on disk, the named log records and whether the shell window closes. The marker's
 * path is shared: the first test needs it absent, the second plants it by hand, and a root that
 * shuts down removes it. Two tests hold the root in an inner block, so the checks after the brace
 * see what its destruction leaves behind.
 */
#include "app/InfrastructureManager.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "shell/AppShellWindow.h"
#include "scene/ShellEvents.h"
#include "support/RecordingLogger.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Opening for writing creates the file or empties an existing one, but not a missing folder. A
// failed ASSERT returns from this helper only, so the calling test runs on.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(InfrastructureManager, FirstLaunchRecordsLaunchAndKeepsTheMarkerWhileRunning)
{
    EventBus bus;
    testsupport::RecordingLogger logger;
    // A leftover marker would count as an unclean shutdown and spoil the checks below, so the test
    // stops here.
    ASSERT_FALSE(QFileInfo::exists(InfrastructureManager::sessionMarkerPath()));
    {
        InfrastructureManager root(&bus);
        root.initialize(nullptr);
        EXPECT_TRUE(QFileInfo::exists(InfrastructureManager::sessionMarkerPath()));
        EXPECT_NE(root.userManager(), nullptr);
        EXPECT_NE(root.authManager(), nullptr);

        const auto launch = logger.named("app_launch");
        ASSERT_EQ(launch.size(), 1u);
        EXPECT_EQ(launch[0].fields.at("version"), "1.5.1");
        EXPECT_FALSE(launch[0].fields.at("os").empty());
        EXPECT_FALSE(launch[0].fields.at("arch").empty());
        const auto gpu = logger.named("gpu_info");
        ASSERT_EQ(gpu.size(), 1u);
        EXPECT_TRUE(gpu[0].fields.count("cpu") && gpu[0].fields.count("os_build"));
        EXPECT_TRUE(logger.named("unclean_shutdown").empty());
        EXPECT_TRUE(logger.named("crash_report_pending").empty()); // no feedback folder
    }
    EXPECT_FALSE(QFileInfo::exists(InfrastructureManager::sessionMarkerPath())); // clean shutdown
}

TEST(InfrastructureManager, KilledRunIsReportedOnceAtTheNextLaunch)
{
    // The marker cannot be created until its folder exists.
    QDir().mkpath(appDataDirectory());
    touch(InfrastructureManager::sessionMarkerPath()); // left behind by a run that did not end
    EventBus bus;
    testsupport::RecordingLogger logger;
    InfrastructureManager root(&bus);
    root.initialize(nullptr);
    EXPECT_EQ(logger.named("unclean_shutdown").size(), 1u);
    // The old marker is reported, yet one must remain to cover the run now in progress.
    EXPECT_TRUE(QFileInfo::exists(InfrastructureManager::sessionMarkerPath()));
}

TEST(InfrastructureManager, CountsOnlyCrashDumpFiles)
{
    QTemporaryDir feedback;
    touch(feedback.filePath("crash_2024-01-01.dmp"));
    touch(feedback.filePath("crash_2024-01-02.dmp"));
    touch(feedback.filePath("notes.txt"));
    // A folder with a matching name must not count, so four entries give 2.
    QDir(feedback.path()).mkdir("crash_folder.dmp");
    EXPECT_EQ(InfrastructureManager::countCrashDumps(feedback.path()), 2);
    EXPECT_EQ(InfrastructureManager::countCrashDumps(feedback.filePath("missing")), 0);
}

TEST(InfrastructureManager, DroppedEntriesAreReportedOnlyWhenNew)
{
    testsupport::RecordingLogger logger;
    InfrastructureManager::DroppedEntryReporter reporter;
    reporter.check(0, "periodic");
    EXPECT_TRUE(logger.named("log_queue_dropped").empty());
    // The reporter takes a running total and logs the growth since its last report: 10 after 0
    // logs 10, 10 again logs nothing, 13 logs 3.
    reporter.check(10, "periodic");
    reporter.check(10, "shutdown"); // nothing new since the periodic report
    auto records = logger.named("log_queue_dropped");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fields, (std::map<std::string, std::string>{{"count", "10"}, {"scope", "periodic"}}));
    reporter.check(13, "shutdown");
    records = logger.named("log_queue_dropped");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].fields.at("count"), "3");
    EXPECT_EQ(records[1].fields.at("scope"), "shutdown");
}

TEST(InfrastructureManager, EachWorkspaceResubscribesTheEventLogOnce)
{
    EventBus bus;
    testsupport::RecordingLogger logger;
    InfrastructureManager root(&bus);
    root.initialize(nullptr);
    for (int workspace = 0; workspace < 3; ++workspace) {
        bus.clearSubscriptions(); // the workspace teardown
        root.attachWorkspace(nullptr, nullptr);
    }
    bus.publish(LogoutRequestedEvent{});
    // No record would mean the subscription was lost in a teardown, more than one that attaching
    // stacked them.
    EXPECT_EQ(logger.named("user_logout_requested").size(), 1u);
}

TEST(InfrastructureManager, ShellWindowWaitsForTheLogUploadBeforeClosing)
{
    EventBus bus;
    AppShellWindow shell;
    shell.setQuitScheduler([&shell] { shell.close(); }); // as the application's quit closes its windows
    {
        InfrastructureManager root(&bus);
        root.initialize(&shell);
        shell.show();
        shell.close();
        // close() has returned with the window still up; it hides only once events are processed.
        EXPECT_TRUE(shell.isVisible()); // the before-close handler runs first
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return !shell.isVisible(); }, 5000));
    }
    shell.show();
    shell.close(); // the handler went with the composition root
    EXPECT_FALSE(shell.isVisible());
}
