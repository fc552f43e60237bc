// The scoliosis handler's background jobs as the panel sees them: mould runs
// coalesce and drop stale results, a shell waits for the mould, holds the
// history while it builds and reports how it ended, and the brace STL is
// written only from a current, clean shell, on the bytes the check read.

#include "tools/scoliosis/ScoliosisJobBodies.h"

#include "core/CommandManager.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/io/AtomicFileWrite.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "tools/scoliosis/geometry/BraceMapData.h"

#include "support/ScoliosisJobScene.h"

#include "ScoliosisHandlerFixture.h"

#include <vtkSTLReader.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace scoliosis_jobs_test {

using Access = scoliosis::ScoliosisHandlerTestAccess;
using namespace scoliosis;

/// A command that only counts, to see whether undo reaches the history.
struct CountingCommand : ICommand {
    // Points at the test's own counter, because the command itself is moved into the command
    // manager.
    int* undone;
    explicit CountingCommand(int* counter)
        : undone(counter)
    {
    }
    bool execute() override { return true; }
    void undo() override { ++*undone; }
    void redo() override { }
};

/// English texts for the lifetime of the guard, also when an assertion ends the test early.
struct EnglishTexts {
    EnglishTexts()
    {
        Lang::setLanguageSource([] { return QStringLiteral("en"); });
    }
    // An empty function takes the English source away again, so it does not carry over into later
    // tests.
    ~EnglishTexts() { Lang::setLanguageSource({}); }
};

/// The handler with the aligned synthetic torso analysed: what the analysis
/// leaves behind when the first design asks for a mould run.
class ScoliosisJobsTest : public scoliosis_test::ScoliosisHandlerFixture {
protected:
    // Built at first use and shared by the tests of this program. It is const, so whatever a test
    // wants to change has to be copied first.
    static const testsupport::ScoliosisJobScene& analysed()
    {
        static const testsupport::ScoliosisJobScene shared;
        return shared;
    }

    void SetUp() override
    {
        // The handler is created from `context` inside the base SetUp, so the file manager must be
        // in place before that call.
        context.fileManager = &files;
        ScoliosisHandlerFixture::SetUp();
        events.watch<ScoliosisDesignBusyEvent>("designBusy")
            .watch<ScoliosisShellBusyEvent>("shellBusy")
            .watch<ScoliosisStepStatusEvent>("status")
            .watch<ScoliosisManufacturingPlanEvent>("plan")
            .watch<ScoliosisShellBuiltEvent>("built")
            .watch<ScoliosisExportedEvent>("exported");
        stageAnalysis();
    }

    // Writes the analysis results straight into the handler instead of running the analysis. A
    // handler made anew by createHandler has none of this state and needs the call again.
    void stageAnalysis()
    {
        auto working = vtkSmartPointer<vtkPolyData>::New();
        // The scene gets its own copy, as the shared scan must stay unchanged for the other tests.
        working->DeepCopy(analysed().scan);
        loadTorso(working);
        auto& h = *handler;
        Access::torso(h) = working;
        Access::mouldInput(h) = analysed().scan; // the job only reads it
        Access::analysisLandmarks(h) = analysed().landmarks;
        Access::curves(h) = analysed().curves;
        Access::torsoProfile(h) = analysed().profile;
        Access::torsoNormals(h) = std::make_shared<const std::vector<scoliosis::Vec3>>(analysed().normals);
        Access::landmarksEstimated(h) = true;
        Access::analysisReady(h) = true;
        Access::design(h) = analysed().design;
    }

    // The busy events in the order they were published: {true, true, false} reads as two starts
    // followed by one end.
    std::vector<bool> designBusy() const
    {
        std::vector<bool> out;
        for (const auto& e : events.all<ScoliosisDesignBusyEvent>())
            out.push_back(e.busy);
        return out;
    }
    std::vector<bool> shellBusy() const
    {
        std::vector<bool> out;
        for (const auto& e : events.all<ScoliosisShellBusyEvent>())
            out.push_back(e.busy);
        return out;
    }
    /// Whether a status of `page` carried the text of `key` (placeholders cut off).
    bool said(int page, const char* key) const
    {
        // The part before the first placeholder is compared, since the values filled in are not
        // known here. For a text like "Saved %1 files" that would be "Saved ". Later lines of a
        // longer message do not matter.
        QString text = Lang::tr(key);
        const qsizetype cut = text.indexOf(QLatin1Char('%'));
        if (cut >= 0)
            text.truncate(cut);
        for (const auto& e : events.all<ScoliosisStepStatusEvent>())
            if (e.page == page && QString::fromStdString(e.message).startsWith(text))
                return true;
        return false;
    }

    /// Runs the held work of the jobs without delivering what it posts.
    void runHeldWorkOnly()
    {
        // Results posted by the work stay in the dispatcher until runAll or runJobs, which gives a
        // test the moment between a finished worker and its delivery. The item leaves the queue
        // before it runs, so work that queues more does not disturb the loop.
        while (!heldWork.empty()) {
            auto work = std::move(heldWork.front());
            heldWork.pop_front();
            work();
        }
    }

    /// One full mould run, installed.
    void runMould()
    {
        Access::startMouldJob(*handler);
        runJobs();
        // A failing ASSERT in a helper leaves just the helper; the calling test is marked as
        // failed but goes on.
        ASSERT_TRUE(Access::rectifiedReady(*handler)) << Access::rectified(*handler).error;
    }

    vtkIdType currentMeshCells() { return workingMesh()->polyData->GetNumberOfCells(); }

    /// A shell of the installed mould result as the build makes it, on a
    /// small triangle budget; built once per suite.
    scoliosis::ShellResult smallShell()
    {
        // Needs an installed mould result, so callers run runMould first. The static is filled by
        // the first caller; that holds for later tests because they start from the same analysed
        // scene. Copies of the result share one mesh, which is therefore to be treated as
        // read-only.
        static scoliosis::ShellResult shared = [this] {
            scoliosis::ShellJobInput in = scoliosis::makeShellJobInput(
                Access::rectified(*handler), Access::featureLayout(*handler), Access::design(*handler), {});
            in.params.targetTriangles = 20000;
            return scoliosis::runShellJob(in, {}, nullptr).result;
        }();
        return shared;
    }

    /// `shell` as the working mesh and the handler's current shell.
    void stageCurrentShell(vtkSmartPointer<vtkPolyData> shell, bool watertight)
    {
        // The mesh is loaded first and the handler's pointer is then read back from the scene: a
        // shell counts as current while it is the very object in the working mesh and its design
        // equals the present one.
        loadTorso(shell);
        auto& h = *handler;
        Access::shellMesh(h) = workingMesh()->polyData;
        Access::shellDesign(h) = Access::design(h);
        Access::shellWatertight(h) = watertight;
    }

    QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened gives empty bytes, so callers check the size or content
        // before they rely on it.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    FileManager files {nullptr};
    QTemporaryDir folder;
};

TEST_F(ScoliosisJobsTest, RequestsDuringARunCoalesceIntoOneRerun)
{
    auto& h = *handler;
    Access::announceDesign(h) = true; // a first design waits for its numbers
    Access::startMouldJob(h);
    ASSERT_EQ(heldWork.size(), 1U);
    // Together with the first request this makes four. The three late ones merely set the rerun
    // flag, so two runs and two plan events come out in the end.
    for (int edit = 0; edit < 3; ++edit)
        Access::startMouldJob(h); // as every design edit asks while the run works
    EXPECT_EQ(heldWork.size(), 1U) << "never a second run at once";
    EXPECT_TRUE(Access::mouldRerun(h));
    EXPECT_EQ(designBusy(), (std::vector<bool> {true}));

    runHeldWorkOnly();
    // Delivering the first result also starts the rerun, which is why new work is held again right
    // afterwards.
    dispatcher.runAll(); // the first result is shown, the rerun starts
    EXPECT_EQ(events.count<ScoliosisManufacturingPlanEvent>(), 1U);
    EXPECT_EQ(heldWork.size(), 1U);
    EXPECT_EQ(designBusy(), (std::vector<bool> {true, true})) << "no busy false between chained runs";
    EXPECT_FALSE(said(3, "scs_design_generated")) << "announced by the last run only";

    // The return value is the number of jobs run: the single rerun, which starts no further one.
    EXPECT_EQ(runJobs(), 1);
    EXPECT_EQ(events.count<ScoliosisManufacturingPlanEvent>(), 2U);
    EXPECT_EQ(designBusy(), (std::vector<bool> {true, true, false}));
    EXPECT_TRUE(said(3, "scs_design_generated"));
    EXPECT_FALSE(Access::mouldRunning(h));
    EXPECT_TRUE(Access::rectifiedReady(h));
    EXPECT_FALSE(Access::featureLayout(h).features.empty());
    EXPECT_EQ(Access::padHeights(h).size(), Access::design(h).pads.size());
    ASSERT_TRUE(Access::mapData(h));
    EXPECT_TRUE(Access::mapData(h)->valid);
    EXPECT_TRUE(Access::mould(h).ok);
}

TEST_F(ScoliosisJobsTest, ResultOfAReplacedScanIsDroppedAndTheNewScanRuns)
{
    auto& h = *handler;
    Access::startMouldJob(h);
    // The worker finishes on the old scan before the scan is exchanged; its result then waits in
    // the dispatcher while it goes stale.
    runHeldWorkOnly();
    // The analysis replaces the torso copy during the run, as a new alignment does.
    auto moved = vtkSmartPointer<vtkPolyData>::New();
    moved->DeepCopy(analysed().scan);
    Access::mouldInput(h) = moved;
    // The raised id is what marks the waiting result as stale, since it still carries the old one.
    ++Access::mouldRequestId(h);

    dispatcher.runAll();
    EXPECT_FALSE(Access::rectified(h).torso) << "the stale result is not installed";
    EXPECT_EQ(events.count<ScoliosisManufacturingPlanEvent>(), 0U);
    // Nobody asked for this run. Dropping a stale result has to start one, or the new scan would
    // stay without a plan.
    ASSERT_EQ(heldWork.size(), 1U) << "a run on the new scan";
    // The dropped run sends no false of its own; the second true belongs to the restart.
    EXPECT_EQ(designBusy(), (std::vector<bool> {true, true}));

    runJobs();
    EXPECT_TRUE(Access::rectifiedReady(h));
    EXPECT_EQ(events.count<ScoliosisManufacturingPlanEvent>(), 1U);
    EXPECT_EQ(designBusy(), (std::vector<bool> {true, true, false}));
}

TEST_F(ScoliosisJobsTest, DesignUndoneDuringARunEndsTheBusyState)
{
    auto& h = *handler;
    Access::startMouldJob(h);
    runHeldWorkOnly();
    // Undoing the first design while the run works asks for a rerun without a design.
    Access::design(h) = scoliosis::BraceDesign {};
    // Set by hand, in place of the request that an undo would make during the run.
    Access::mouldRerun(h) = true;
    dispatcher.runAll();
    EXPECT_TRUE(heldWork.empty());
    // The finished result belongs to a design that no longer exists and must not be installed,
    // although its run succeeded.
    EXPECT_FALSE(Access::rectified(h).torso);
    EXPECT_EQ(designBusy(), (std::vector<bool> {true, false})) << "the busy state does not stay on";
}

TEST_F(ScoliosisJobsTest, MissingInputsClearTheResultsWithoutABusyState)
{
    runMould();
    // Forgets the busy events of the successful run, so that the last check sees what the second
    // request alone publishes.
    events.clear();
    auto& h = *handler;
    Access::design(h) = scoliosis::BraceDesign {}; // undoing the first design
    // With no valid design there is nothing to compute: the call clears the earlier results at
    // once and holds no work. Results left in place would show a plan for a design that has been
    // undone.
    Access::startMouldJob(h);
    EXPECT_TRUE(heldWork.empty());
    EXPECT_FALSE(Access::rectified(h).torso);
    EXPECT_TRUE(Access::featureLayout(h).features.empty());
    EXPECT_EQ(Access::rectifiedArea(h), 0.0);
    EXPECT_FALSE(Access::mapData(h));
    EXPECT_FALSE(Access::mould(h).ok);
    EXPECT_TRUE(designBusy().empty());
}

TEST_F(ScoliosisJobsTest, ShellAskedForDuringAMouldRunStartsAfterItUnderTheLease)
{
    auto& h = *handler;
    int undone = 0;
    // Gives the history something to undo. With an empty history the refused undo further down
    // would prove nothing.
    commands.executeCommand(std::make_unique<CountingCommand>(&undone));
    Access::startMouldJob(h);
    // The shell needs the mould result, so the request is remembered. The shell's busy state stays
    // off until the build really starts.
    Access::buildShell(h);
    EXPECT_TRUE(said(7, "scs_shell_waiting_mould"));
    EXPECT_TRUE(Access::shellQueued(h));
    EXPECT_TRUE(shellBusy().empty());

    runHeldWorkOnly();
    dispatcher.runAll(); // the mould result, then the queued build starts
    // The mould's busy state ends with its own result; the shell's begins separately.
    EXPECT_EQ(designBusy(), (std::vector<bool> {true, false}));
    EXPECT_FALSE(Access::shellQueued(h));
    EXPECT_TRUE(Access::shellRunning(h));
    EXPECT_EQ(shellBusy(), (std::vector<bool> {true}));
    EXPECT_TRUE(said(7, "scs_shell_building_start"));
    ASSERT_EQ(heldWork.size(), 1U);

    // The history is lent to the build: no undo may change what it works on.
    EXPECT_TRUE(commands.isHistoryLocked());
    EXPECT_FALSE(commands.undo());
    EXPECT_EQ(undone, 0);
    // A second request changes nothing.
    Access::buildShell(h);
    EXPECT_TRUE(said(7, "scs_shell_already_running"));
    // The build stays held and is not run, so the test does not pay for a full-size shell.
    EXPECT_EQ(heldWork.size(), 1U);
}

TEST_F(ScoliosisJobsTest, QueuedShellAfterAFailedRectificationAsksForADesign)
{
    auto& h = *handler;
    Access::startMouldJob(h);
    Access::buildShell(h);
    // The run rectifies a scan it cannot use (no points): the mould reports it, the shell cannot start.
    runHeldWorkOnly();
    // Swapped after the worker has finished on the good scan: its result is then stale, and the
    // restart meets a mesh without points and fails.
    Access::mouldInput(h) = vtkSmartPointer<vtkPolyData>::New();
    ++Access::mouldRequestId(h); // the stale result restarts on the empty scan
    runJobs();
    EXPECT_FALSE(Access::rectifiedReady(h));
    // The queued request is answered rather than forgotten. It did not get as far as a build, so
    // no shell busy event appears.
    EXPECT_TRUE(said(7, "scs_design_first"));
    EXPECT_FALSE(Access::shellRunning(h));
    EXPECT_TRUE(shellBusy().empty());
}

TEST_F(ScoliosisJobsTest, TeardownDuringABuildCancelsItAndReleasesTheHistory)
{
    runMould();
    auto& h = *handler;
    Access::buildShell(h);
    ASSERT_TRUE(commands.isHistoryLocked());
    events.clear();
    // The worker is still held here. Message, busy state and history lock have to be settled by
    // the teardown itself, without waiting for the job.
    bus->publish(WorkspaceTeardownEvent {});
    EXPECT_TRUE(said(7, "scs_shell_cancelled"));
    EXPECT_EQ(shellBusy(), (std::vector<bool> {false}));
    EXPECT_FALSE(Access::shellRunning(h));
    EXPECT_FALSE(commands.isHistoryLocked());
    // The worker still ends; what it posts is dropped.
    events.clear();
    // Taken after the teardown, so a late install by the worker would show up as a different cell
    // count.
    const auto before = currentMeshCells();
    runJobs();
    EXPECT_TRUE(events.labels().empty());
    EXPECT_EQ(currentMeshCells(), before);
}

TEST_F(ScoliosisJobsTest, CompletionsAfterTheHandlerIsGoneDoNothing)
{
    runMould();
    // The build is asked for first on purpose: during a mould run it would be queued, and one job
    // would be held instead of two.
    Access::buildShell(*handler);
    Access::startMouldJob(*handler);
    ASSERT_EQ(heldWork.size(), 2U);
    handler.reset();
    EXPECT_FALSE(commands.isHistoryLocked()) << "the lease ends with the handler";
    events.clear();
    runJobs();
    EXPECT_TRUE(events.labels().empty());
}

TEST_F(ScoliosisJobsTest, WorkersThatCannotStartEndEveryBusyState)
{
    // Stands for a system that cannot start a thread. The handler is created again so that it
    // takes the new launcher from the context.
    context.launchJob = [](std::function<void()>) { throw std::runtime_error("no thread left"); };
    createHandler();
    stageAnalysis();
    auto& h = *handler;
    Access::startMouldJob(h);
    EXPECT_FALSE(Access::mouldRunning(h));
    // The busy state goes on before the launch, so the failed launch has to take it back.
    EXPECT_EQ(designBusy(), (std::vector<bool> {true, false}));
    EXPECT_TRUE(said(3, "scs_job_start_failed"));

    // A shell on an installed mould result: flag cleared, lease given back.
    Access::rectified(h) = scoliosis::runMouldJob(analysed().mouldInput(), 0).rectified;
    Access::buildShell(h);
    EXPECT_FALSE(Access::shellRunning(h));
    EXPECT_FALSE(commands.isHistoryLocked());
    EXPECT_EQ(shellBusy(), (std::vector<bool> {true, false}));
    EXPECT_TRUE(said(7, "scs_job_start_failed"));
}

TEST_F(ScoliosisJobsTest, BuiltShellIsInstalledAsOneUndoableStepWithItsReport)
{
    // The messages below are compared with literal English text.
    const EnglishTexts english;
    events.watch<ScoliosisBraceMetricsReadyEvent>("metrics");
    runMould();
    auto& h = *handler;
    const auto& layout = Access::featureLayout(h);
    // The first progress text expected further down belongs to the cutting of holes and slots, a
    // stage that a layout without features would skip.
    ASSERT_GT(layout.holeCount + layout.strapSlotCount, 0);
    const vtkPolyData* scan = workingMesh()->polyData;
    events.clear();
    Access::buildShell(h);
    runJobs(); // the whole build at its 900,000-triangle budget

    std::vector<QString> progress;
    // Other messages share this event, so the building texts are picked out by their common
    // beginning.
    for (const auto& e : events.all<ScoliosisStepStatusEvent>())
        if (QString::fromStdString(e.message).startsWith(QStringLiteral("Building solid shell...")))
            progress.push_back(QString::fromStdString(e.message));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(progress.front().contains(QStringLiteral("5% · holes and strap slots")))
        << progress.front().toStdString();
    // The last stage is 90 and not 95, because this design builds without text.
    EXPECT_TRUE(progress.back().contains(QStringLiteral("90% · "))) << progress.back().toStdString();

    const auto built = events.all<ScoliosisShellBuiltEvent>();
    ASSERT_EQ(built.size(), 1U);
    EXPECT_TRUE(built[0].watertight);
    EXPECT_EQ(built[0].triangleCount, currentMeshCells());
    EXPECT_EQ(shellBusy(), (std::vector<bool> {true, false}));
    EXPECT_NE(workingMesh()->polyData.GetPointer(), scan);
    // The same object, not an equal copy: the shell counts as current through this identity.
    EXPECT_EQ(Access::shellMesh(h).GetPointer(), workingMesh()->polyData.GetPointer());
    // Marks the working mesh as a solid; the refused install further down checks that a plain scan
    // does not get this mark.
    EXPECT_TRUE(workingMesh()->volumeApplied);
    EXPECT_TRUE(Access::shellCurrent(h));
    EXPECT_FALSE(commands.isHistoryLocked());

    const auto metrics = events.all<ScoliosisBraceMetricsReadyEvent>();
    ASSERT_EQ(metrics.size(), 1U);
    EXPECT_GT(metrics[0].metrics.weightG, 0.0);
    const QString message = QString::fromStdString(metrics[0].text);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Solid TLSO shell built"))) << metrics[0].text;
    EXPECT_TRUE(message.contains(QStringLiteral("ventilation holes and"))) << metrics[0].text;
    EXPECT_TRUE(message.endsWith(Lang::tr("scs_undo_hint"))) << metrics[0].text;

    // One undo puts the scan back: the shell is no longer the working mesh.
    EXPECT_TRUE(commands.undo());
    EXPECT_FALSE(Access::shellCurrent(h));
}

TEST_F(ScoliosisJobsTest, DesignChangedDuringTheBuildDiscardsTheShell)
{
    runMould();
    auto& h = *handler;
    const scoliosis::ShellResult shell = smallShell();
    ASSERT_TRUE(shell.shell) << shell.error;
    // Kept from before the edit, as the design the finished shell was built from.
    const scoliosis::BraceDesign built = Access::design(h);
    Access::design(h).shell.wall += 0.5;
    // finishShellJob is called without a job behind it, so the running flag is set by hand to
    // check that it is cleared.
    Access::shellRunning(h) = true;
    const vtkIdType before = currentMeshCells();
    Access::finishShellJob(h, shell, built, false);
    EXPECT_TRUE(said(7, "scs_shell_design_changed"));
    EXPECT_EQ(shellBusy(), (std::vector<bool> {false}));
    EXPECT_FALSE(Access::shellRunning(h));
    // The shell itself was fine, but it no longer fits the design on screen, so the mesh, the
    // handler's shell and the built event stay as they were.
    EXPECT_EQ(currentMeshCells(), before);
    EXPECT_FALSE(Access::shellMesh(h));
    EXPECT_EQ(events.count<ScoliosisShellBuiltEvent>(), 0U);
}

TEST_F(ScoliosisJobsTest, RefusedInstallKeepsTheStateAndSaysTheBuildFailed)
{
    runMould();
    auto& h = *handler;
    const scoliosis::ShellResult shell = smallShell();
    ASSERT_TRUE(shell.shell) << shell.error;
    const vtkPolyData* working = workingMesh()->polyData;
    Access::shellRunning(h) = true;
    {
        // Another operation holds the history: the shell command is refused.
        auto lease = commands.acquireHistoryLease();
        ASSERT_TRUE(lease);
        // The design is unchanged this time, so the held history is the one thing that stands
        // against the install.
        Access::finishShellJob(h, shell, Access::design(h), false);
    }
    EXPECT_TRUE(said(7, "scs_shell_build_failed"));
    EXPECT_EQ(workingMesh()->polyData.GetPointer(), working);
    EXPECT_FALSE(workingMesh()->volumeApplied) << "the scan is not marked as a solid";
    EXPECT_FALSE(Access::shellMesh(h));
    // The shell's design is recorded together with a successful install. Recorded earlier, it
    // would describe a shell that is not there.
    EXPECT_FALSE(Access::shellDesign(h).valid);
    EXPECT_EQ(events.count<ScoliosisShellBuiltEvent>(), 0U);
}

TEST_F(ScoliosisJobsTest, ExportRefusalsWriteNothing)
{
    runMould();
    auto& h = *handler;
    const QString path = folder.filePath(QStringLiteral("brace.stl"));
    struct Case {
        const char* what;
        const char* key;
        std::function<void()> stage;
    };
    // Four ways to have no exportable shell. The stale one is staged and then gets a wall 0.5 mm
    // thicker than it was built with; the undone one loses its place as the working mesh; the open
    // one is current but not watertight and gets a message of its own.
    const std::vector<Case> cases {
        {"no shell", "scs_export_needs_shell", [] {}},
        {"stale shell", "scs_export_needs_shell",
            [&] {
                stageCurrentShell(smallShell().shell, true);
                Access::design(h).shell.wall += 0.5;
            }},
        {"shell undone", "scs_export_needs_shell",
            [&] {
                stageCurrentShell(smallShell().shell, true);
                loadTorso(); // the working mesh is no longer the shell
            }},
        {"open shell", "scs_export_blocked", [&] { stageCurrentShell(smallShell().shell, false); }},
    };
    for (const Case& c : cases) {
        events.clear();
        // Resets what an earlier case left: its shell and its thicker wall. The reset comes before
        // the staging, which copies the design for the shell.
        Access::shellMesh(h) = nullptr;
        Access::design(h) = analysed().design;
        c.stage();
        // A refusal comes at once, so no runJobs is needed before the checks.
        bus->publish(ScoliosisExportRequestedEvent {path.toStdString()});
        EXPECT_TRUE(said(7, c.key)) << c.what;
        EXPECT_FALSE(QFile::exists(path)) << c.what;
        EXPECT_EQ(events.count<ScoliosisExportedEvent>(), 0U) << c.what;
    }
    events.clear();
    bus->publish(ScoliosisExportRequestedEvent {""});
    EXPECT_TRUE(events.labels().empty()) << "an empty path does nothing";
}

TEST_F(ScoliosisJobsTest, BraceStlReadsBackAsTheWorkingMeshAndAFullDiskKeepsTheOldFile)
{
    runMould();
    auto& h = *handler;
    const scoliosis::ShellResult shell = smallShell();
    // The export takes watertight shells only; without this check a poor shell would look like an
    // export error.
    ASSERT_TRUE(shell.shell && shell.watertight) << shell.error;
    stageCurrentShell(shell.shell, true);
    const QString path = folder.filePath(QStringLiteral("brace"));
    bus->publish(ScoliosisExportRequestedEvent {path.toStdString()});
    EXPECT_FALSE(QFile::exists(path)) << "the file is written by the job";
    runJobs();
    ASSERT_TRUE(said(7, "scs_stl_written")) << "the built shell passes the product check";
    const auto exported = events.all<ScoliosisExportedEvent>();
    ASSERT_EQ(exported.size(), 1U);
    EXPECT_TRUE(exported[0].ok);
    EXPECT_EQ(exported[0].kind, "shell");

    // Binary STL even without the extension, triangle for triangle the working mesh.
    const QByteArray first = fileBytes(path);
    // A binary STL starts with an 80-byte header and a 4-byte triangle count, so 84 bytes is the
    // least it can have. An ASCII file would begin with the word "solid".
    ASSERT_GE(first.size(), 84);
    EXPECT_FALSE(first.startsWith("solid")) << "binary, not ASCII";
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(path.toStdString().c_str());
    reader->Update();
    vtkPolyData* back = reader->GetOutput();
    EXPECT_EQ(back->GetNumberOfCells(), currentMeshCells());
    double a[6], b[6];
    back->GetBounds(a);
    workingMesh()->polyData->GetBounds(b);
    // The file stores 32-bit floats and the mesh may hold doubles, so the bounds agree closely but
    // not exactly.
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(a[k], b[k], 1e-3) << "float coordinates of the file, bound " << k;

    // A full disk: the old file stays, and the user is told.
    events.clear();
    // Written row by row, the fourth value moves the mesh 5 mm along x. An identical shell would
    // give the same bytes and could not show whether the old file was kept or replaced.
    const std::array<double, 16> shift {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    stageCurrentShell(scoliosis::transformPolyData(shell.shell, shift), true); // another shell, other bytes
    {
        // The guard spans both the request and the job, so the write falls inside it.
        ortivex::io::testing::ScopedDiskFull full(1000);
        bus->publish(ScoliosisExportRequestedEvent {path.toStdString()});
        runJobs();
    }
    EXPECT_TRUE(said(7, "scs_stl_write_failed"));
    const auto failed = events.all<ScoliosisExportedEvent>();
    ASSERT_EQ(failed.size(), 1U);
    EXPECT_FALSE(failed[0].ok);
    // Byte for byte the first export: a failed write must not leave a cut-off file in its place.
    EXPECT_EQ(fileBytes(path), first);
}

TEST_F(ScoliosisJobsTest, EmbossedTextIsASecondSmallBodyTheExportAccepts)
{
    runMould();
    auto& h = *handler;
    // The outline is one rectangle of 40 x 12 mm, large enough to be placed as a body of its own.
    ShellJobInput in = makeShellJobInput(Access::rectified(h), Access::featureLayout(h), Access::design(h),
        {{{-20.0, -6.0}, {20.0, -6.0}, {20.0, 6.0}, {-20.0, 6.0}}});
    in.params.targetTriangles = 20000;
    const ShellJobOutcome out = runShellJob(in, {}, nullptr);
    ASSERT_TRUE(out.result.shell) << out.result.error;
    // Without this the test could pass on a shell that carries no text.
    ASSERT_FALSE(out.embossFailed);
    stageCurrentShell(out.result.shell, out.result.watertight);
    const QString path = folder.filePath(QStringLiteral("embossed.stl"));
    bus->publish(ScoliosisExportRequestedEvent {path.toStdString()});
    runJobs();
    EXPECT_TRUE(said(7, "scs_stl_written"));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ScoliosisJobsTest, ShellAskedForWhileTheHistoryIsHeldEndsAtOnce)
{
    runMould();
    auto& h = *handler;
    // Held to the end of the test, so the build cannot get the history at any point.
    auto lease = commands.acquireHistoryLease(); // another tool's operation
    ASSERT_TRUE(lease);
    events.clear();
    Access::buildShell(h);
    EXPECT_TRUE(heldWork.empty());
    EXPECT_FALSE(Access::shellRunning(h));
    // The busy state goes on and off within the one call: the build announces itself, fails to get
    // the history and gives up before any work is handed out.
    EXPECT_EQ(shellBusy(), (std::vector<bool> {true, false}));
    EXPECT_TRUE(said(7, "scs_shell_build_failed"));
}

TEST_F(ScoliosisJobsTest, PlanTextLinesFollowTheMaterialAndTheMouldSolid)
{
    const EnglishTexts english;
    // English texts with a decimal comma: this mix shows which numbers follow the separator
    // setting and which are fixed.
    const ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
    auto& h = *handler;
    MouldResult m;
    m.ok = true;
    // Lies exactly halfway between 312.2 and 312.3; the plan shows it with one decimal, rounded
    // up, as "312,3".
    m.sizeX = 312.25;
    m.fits = true;
    m.fitsRotated = true;
    m.layers = 2;
    m.sheetThickness = 4.0;
    m.ovenMinC = 180;
    m.ovenMaxC = 200;
    m.heatMinutes = 16;
    struct Case {
        const char* what;
        ShellMaterial material;
        bool solid;
        std::vector<const char*> lineKeys; ///< the keys the plan's last lines start with
    };
    const std::vector<Case> cases {
        {"PP without solid", ShellMaterial::PP, false, {"scs_mfg_plan_sheet"}},
        {"PP with solid", ShellMaterial::PP, true, {"scs_mfg_plan_volume", "scs_mfg_plan_sheet"}},
        {"PA12 with solid", ShellMaterial::PA12, true, {"scs_mfg_plan_volume", "scs_mfg_not_thermoformable"}},
    };
    for (const Case& c : cases) {
        Access::design(h).shell.material = c.material;
        m.thermoformable = c.material != ShellMaterial::PA12;
        // An empty mesh is enough, as the text depends on whether there is a solid and takes the
        // volumes from the fields below.
        m.mould = c.solid ? vtkSmartPointer<vtkPolyData>::New() : nullptr;
        // 23,456 cm³ are 23.456 litres, shown as "23.5 L".
        m.mouldVolumeCm3 = 23456.0;
        m.stockVolumeCm3 = 40000.0;
        const QStringList lines
            = QString::fromStdString(Access::manufacturingPlanText(h, m)).split(QLatin1Char('\n'));
        const QStringList head = Lang::tr("scs_mfg_plan_text").split(QLatin1Char('\n'));
        // The fixed text comes first and the extra lines follow it: one for PP without a solid,
        // two when there is a solid. The equal count also shows that no line is added unasked.
        ASSERT_EQ(lines.size(), head.size() + qsizetype(c.lineKeys.size())) << c.what;
        EXPECT_TRUE(lines[2].contains(QStringLiteral("312,3"))) << c.what << " lengths follow the language";
        EXPECT_TRUE(lines[4].contains(Lang::tr("scs_mfg_fits_rotated"))) << c.what;
        for (std::size_t i = 0; i < c.lineKeys.size(); ++i) {
            // Takes the text up to its first placeholder, since the numbers after it vary.
            const QString start = Lang::tr(c.lineKeys[i]).section(QLatin1Char('%'), 0, 0);
            EXPECT_TRUE(lines[head.size() + qsizetype(i)].startsWith(start)) << c.what << " line " << i;
        }
        if (c.solid)
            EXPECT_TRUE(lines[head.size()].contains(QStringLiteral("23.5 L")))
                << "litres always with a point";
    }
}

TEST_F(ScoliosisJobsTest, ShellMetricsWeighTheWorkingMeshInItsMaterial)
{
    events.watch<ScoliosisBraceMetricsReadyEvent>("metrics");
    auto& h = *handler;
    Access::design(h).shell.material = ShellMaterial::PETG;
    Access::publishShellMetrics(h, std::string("built"));
    const auto metrics = events.all<ScoliosisBraceMetricsReadyEvent>();
    ASSERT_EQ(metrics.size(), 1U);
    // The expected weight comes from the same function, so the test checks what the handler feeds
    // into it: the working mesh, the design's wall and the density of PETG, 1.27.
    const BraceMetrics expected
        = computeBraceMetrics(workingMesh()->polyData, Access::design(h).shell.wall, 1.27);
    EXPECT_DOUBLE_EQ(metrics[0].metrics.weightG, expected.weightG);
    EXPECT_EQ(metrics[0].text, "built");
    // The text goes out twice, with the metrics and as a status on page 7.
    EXPECT_TRUE(said(7, "built"));

    // "default" is the key of the working mesh; with it erased the handler finds nothing to weigh
    // and has to return without an event.
    scene.getMeshHandler()->meshes.erase("default");
    events.clear();
    Access::publishShellMetrics(h, std::string("built"));
    EXPECT_TRUE(events.labels().empty()) << "no working mesh: nothing to weigh";
}

} // namespace scoliosis_jobs_test
