/*
 * Drives the session controller and the hub that owns it through step changes, undo, redo, escape,
 * dark mode and head export, without a real window. The fixture wires one bus, one command manager
 * and one tool manager into a dependency record and binds the session to it; a recorder on the
 * same bus turns published events into short labels. Most tests call a session slot directly and
 * then compare the labels, the command stacks or the scripted dialogs' log. Binding comes first
 * and also resets the remembered step, so tests that change the dependencies bind again. The last
 * test builds its own hub and bus instead of using the fixture.
 */
#include "app/AppSessionController.h"

#include "core/AppSessionEvents.h"
#include "app/ControllerHub.h"
#include "app/HeadClinicalController.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolManager.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "tools/lowerextremity/LegEdgeCurlHandler.h"
#include "tools/sculpt/SculptEvents.h"
#include "workspaces/ToolContainer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

using Labels = std::vector<std::string>;

/// A command that only counts its calls.
class CountingCommand : public ICommand {
public:
    bool execute() override { return true; }
    void undo() override {}
    void redo() override {}
};

/// A leg edge curl tool with an edit to back out of.
class PendingCurl : public LegEdgeCurlHandler {
public:
    bool pending = true;
    // Reports the edit without ending it; only undoPendingCurl() clears the flag, and it returns
    // whether there was an edit to clear.
    bool stepBack() override { return pending; }
    bool undoPendingCurl() override
    {
        const bool had = pending;
        pending = false;
        return had;
    }
};

// Claims to be active and throws from deactivate(), so a step change has to get past a tool that
// cannot be shut down.
class ThrowingTool : public ITool {
public:
    void activate() override {}
    void deactivate() override { throw std::runtime_error("broken tool"); }
    void refresh() override {}
    bool isActive() const override { return true; }
};

/// A session controller bound to a bus, a command manager and a tool manager.
class SessionFixture : public ::testing::Test {
protected:
    // The tool manager and the dependency record get the same bus and the same container, so a
    // tool a test puts in the container is seen through both. The wiring is complete before bind()
    // hands the record to the session.
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        toolManager.toolContainer = &container;
        toolManager.eventBus = bus.get();
        deps.eventBus = bus.get();
        deps.toolContainer = &container;
        deps.commandManager = &commands;
        deps.toolManager = &toolManager;
        session.bind(deps);
        recorder.watch<HeadAlignmentPersistRequestedEvent>("persist")
            .watch<CranialAutoSaveRequestedEvent>("autosave")
            .watch<ToolsDeactivatedEvent>("deactivated")
            .watch<SculptSetTargetMeshEvent>("sculptTarget")
            .watch<UndoRedoPerformedEvent>("undoRedo");
    }
    // The bus instance is global while each test has its own bus, so it is cleared here to keep
    // one test's bus from reaching the next.
    void TearDown() override { EventBus::SetInstance(nullptr); }

    /// Labels of the auto-save requests only.
    Labels saves() const
    {
        Labels out;
        for (const std::string& label : recorder.labels()) {
            if (label == "persist" || label == "autosave")
                out.push_back(label);
        }
        return out;
    }

    // Declaration order matters: the recorder is constructed from *bus, so the bus must come
    // first. The session is last and so is destroyed first, while the managers its dependencies
    // point to still exist.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    testsupport::EventRecorder recorder{*bus};
    CommandManager commands;
    ToolContainer container;
    ToolManager toolManager;
    application::ControllerDeps deps;
    application::AppSessionController session;
};

} // namespace

TEST_F(SessionFixture, AutoSaveOnlyWhenLeavingTheCranialSteps)
{
    struct Row {
        QString workspace;
        std::vector<int> steps;
        Labels expected;
    };
    // A save belongs to the step being left, not the one entered. In the first row 1→2 gives
    // "persist", 2→3 gives "autosave", 3→3 gives nothing because the step does not change, and 3→0
    // gives "autosave". The first step of a row leaves nothing, so it never saves.
    const std::vector<Row> table{
        {"Head Socket Analyses", {1, 2, 3, 3, 0}, {"persist", "autosave", "autosave"}},
        {"Head Socket Design", {1, 2, 2}, {"persist"}},
        {"Compare Models", {3, 1, 0}, {"autosave", "persist"}},
        {"Compare", {2, 4}, {"autosave"}},
        {"Lower Extremity", {1, 2, 3, 0}, {}},
        {"head socket analyses", {1, 2, 3, 0}, {}}, // exact names only
    };
    for (const Row& row : table) {
        // Binding again forgets the previous row's last step, which would otherwise count as a
        // step being left under the new workspace name.
        session.bind(deps);
        session.workspaceName = row.workspace;
        recorder.clear();
        for (int step : row.steps)
            session.onWorkspaceStepChanged(step);
        EXPECT_EQ(saves(), row.expected) << row.workspace.toStdString();
        // The step is tracked in workspaces that save nothing too.
        EXPECT_EQ(session.lastStep, row.steps.back());
    }
}

TEST_F(SessionFixture, RebindForgetsTheStepSoTheNextWorkspaceSavesNothing)
{
    session.workspaceName = "Head Socket Analyses";
    session.onWorkspaceStepChanged(2);
    // Without the reset, the move to 3 below would be 2→3, which saves in this workspace.
    session.bind(deps); // the next workspace
    EXPECT_EQ(session.lastStep, -1);
    session.onWorkspaceStepChanged(3);
    EXPECT_TRUE(saves().empty());
}

TEST_F(SessionFixture, StepChangeLeavesNoToolActiveEvenWhenItThrows)
{
    container.tools[20] = std::make_unique<ThrowingTool>();
    // An id of 0 means that no tool is active, which is what the step change must end with
    // although deactivate() throws. The event and both hooks are still expected exactly once, so
    // the exception may not cut the step change short.
    toolManager.activeToolId = 20;
    int entered = 0, left = 0;
    session.stepEnteredHook = [&] { ++entered; };
    session.stepLeftHook = [&] { ++left; };
    session.onWorkspaceStepChanged(1);
    EXPECT_EQ(toolManager.activeToolId, 0);
    EXPECT_EQ(recorder.count<ToolsDeactivatedEvent>(), 1u);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
}

TEST_F(SessionFixture, PageSwitchWaitsForTheHistoryLock)
{
    session.onWorkspaceStepChanged(2);
    EXPECT_EQ(commands.activePage(), 2);

    CommandManager::HistoryLease lease = commands.acquireHistoryLease();
    ASSERT_TRUE(lease);
    session.onWorkspaceStepChanged(3);
    EXPECT_EQ(commands.activePage(), 2); // deferred while a job holds the history
    lease.release();
    // The postponed page switch arrives through the event loop, so events are processed until page
    // 3 is active instead of checking right after the release.
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return commands.activePage() == 3; }, 2000));
}

TEST_F(SessionFixture, UndoRevertsAPendingCurlEditBeforeTheHistory)
{
    auto curl = std::make_unique<PendingCurl>();
    // The container takes ownership below; this plain pointer is kept to read the flag and stays
    // valid as long as the tool remains in the container.
    PendingCurl* curlTool = curl.get();
    container.tools[toolId(ToolType::LegEdgeCurl)] = std::move(curl);
    // Gives the history one command, so an undo that wrongly skipped the curl edit would show as
    // an empty undo stack.
    ASSERT_TRUE(commands.executeCommand(std::make_unique<CountingCommand>()));

    session.onUndoRequested();
    EXPECT_EQ(commands.undoStack().size(), 1u); // history left alone
    EXPECT_FALSE(curlTool->pending);
    // Compares the whole sequence: the curl undo announces the target mesh first and the undo
    // after it, even though the history did not move.
    EXPECT_EQ(recorder.labels(), (Labels{"sculptTarget", "undoRedo"}));

    session.onUndoRequested(); // nothing pending any more: the history moves
    EXPECT_TRUE(commands.undoStack().empty());
    session.onRedoRequested();
    EXPECT_EQ(commands.undoStack().size(), 1u);
    // One event each for the curl undo, the history undo and the redo.
    EXPECT_EQ(recorder.count<UndoRedoPerformedEvent>(), 3u);
}

TEST_F(SessionFixture, UndoWithAnEmptyHistorySaysSoInsteadOfStayingSilent)
{
    recorder.watch<OverlayHintRequestedEvent>("hint");
    auto hints = [&] { return recorder.all<OverlayHintRequestedEvent>(); };

    session.onUndoRequested();
    ASSERT_EQ(hints().size(), 1u);
    EXPECT_EQ(QString::fromStdString(hints()[0].text), Lang::tr("undo_nothing_on_page"));
    EXPECT_GT(hints()[0].durationMs, 0);

    ASSERT_TRUE(commands.executeCommand(std::make_unique<CountingCommand>()));
    session.onUndoRequested(); // a step to take back: no hint
    EXPECT_EQ(hints().size(), 1u);

    ASSERT_TRUE(commands.executeCommand(std::make_unique<CountingCommand>()));
    // Undone directly on the manager, so the undo stack is empty again when the lock is taken. The
    // request below therefore meets both conditions at once, and the unchanged hint count shows
    // that the lock keeps the empty-history hint away.
    commands.undo();
    CommandManager::HistoryLease lease = commands.acquireHistoryLease();
    ASSERT_TRUE(lease);
    session.onUndoRequested(); // locked: the refusal speaks for itself
    EXPECT_EQ(hints().size(), 1u);
}

TEST_F(SessionFixture, RedoWithoutACommandManagerPublishesNothing)
{
    // Only the command manager is taken away; the bus stays bound, so anything published would
    // still be recorded.
    deps.commandManager = nullptr;
    session.bind(deps);
    session.onRedoRequested();
    session.onUndoRequested();
    EXPECT_TRUE(recorder.labels().empty());
}

TEST_F(SessionFixture, EscapeBacksOutOfACurlEditFirst)
{
    // With no curl tool in the container there is nothing to settle, and the answer is false.
    EXPECT_FALSE(session.settleLegEdgeCurl());
    auto curl = std::make_unique<PendingCurl>();
    PendingCurl* curlTool = curl.get();
    container.tools[toolId(ToolType::LegEdgeCurl)] = std::move(curl);
    EXPECT_TRUE(session.settleLegEdgeCurl());
    // Cleared by hand so that the same tool is now present with no edit, which must give the same
    // answer as no tool at all.
    curlTool->pending = false;
    EXPECT_FALSE(session.settleLegEdgeCurl());
}

TEST_F(SessionFixture, DarkModeFromTheWorkspaceIsStoredAndReachesTheShell)
{
    QSignalSpy spy(&session, &application::AppSessionController::workspaceDarkModeChanged);
    // A change coming from the shell is neither stored nor sent back: the key is still absent, and
    // the spy counts a single signal after both calls. The check needs settings that do not hold
    // the key when the test starts.
    session.onShellDarkModeChanged(true);
    EXPECT_FALSE(QSettings().contains("ui/darkMode"));
    session.onDarkModeToggled(true);
    EXPECT_TRUE(QSettings().value("ui/darkMode").toBool());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
}

TEST_F(SessionFixture, HeadExportAsksForAFileAndWarnsWhenTheWriteFails)
{
    testsupport::ScopedDialogProvider dialogs;
    FileManager files(bus.get());
    MeshModule scene;
    deps.fileManager = &files;
    deps.meshModule = &scene;
    session.bind(deps);

    session.onHeadExportPlyRequested(); // no "default" mesh: no dialog
    EXPECT_TRUE(dialogs->asked.empty());

    scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::cube(20.0)));
    // No file answer is queued, which the scripted provider treats as a cancelled dialog; the
    // request is still logged.
    session.onHeadExportPlyRequested(); // cancelled
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].kind, "save");
    EXPECT_EQ(dialogs->asked[0].caption, Lang::tr("sys_file_dialog_save_ply"));

    QTemporaryDir dir;
    const QString good = dir.filePath("head.ply");
    dialogs->fileAnswers.push_back(good);
    session.onHeadExportPlyRequested();
    EXPECT_TRUE(QFileInfo::exists(good));
    EXPECT_EQ(dialogs->asked.size(), 2u); // no warning

    // The folder is never created, so the write fails. The log then holds the cancelled save at 0,
    // the good save at 1, this save at 2 and the warning at 3.
    const QString bad = dir.filePath("missing-folder/head.ply");
    dialogs->fileAnswers.push_back(bad);
    session.onHeadExportPlyRequested();
    ASSERT_EQ(dialogs->asked.size(), 4u);
    EXPECT_EQ(dialogs->asked[3].kind, "message");
    EXPECT_EQ(dialogs->asked[3].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs->asked[3].caption, Lang::tr("sys_export_ply_failed_title"));
    EXPECT_TRUE(dialogs->asked[3].text.contains(bad));
}

TEST(ControllerHub, RebindInstallsTheHooksAndResetUnbinds)
{
    auto bus = std::make_shared<EventBus>();
    application::ControllerHub hub(bus.get());
    application::AppSessionController* session = hub.sessionController();
    application::HeadClinicalController* clinical = hub.headClinicalController();
    ASSERT_NE(session, nullptr);
    ASSERT_NE(clinical, nullptr);
    // The hub is the session's Qt parent and deletes it, so the plain pointers here must not be
    // deleted or outlive the hub.
    EXPECT_EQ(session->parent(), &hub);

    CommandManager commands;
    application::ControllerDeps deps;
    deps.commandManager = &commands; // no bus in the record: the hub's own is used
    hub.rebind(deps);
    EXPECT_EQ(session->dependencies().eventBus, bus.get());
    EXPECT_EQ(session->dependencies().commandManager, &commands);
    ASSERT_TRUE(session->stepEnteredHook && session->historyChangedHook && session->stepLeftHook);

    // Without a viewport or tools the hooks change nothing and do not fail.
    session->stepEnteredHook();
    session->historyChangedHook();
    session->stepLeftHook();

    hub.subscribeToEventBus();
    // The clinical controller hears this through the hub's subscription, so subscribeToEventBus()
    // has to run before the event is published.
    bus->publish(HeadAlignmentHistoryReplayedEvent{});
    EXPECT_TRUE(clinical->skipNextAlignment);

    hub.setWorkspaceName("Head Socket Design");
    EXPECT_EQ(session->workspaceName, "Head Socket Design");

    // Moves the remembered step away from -1, so that the check after the reset proves it was
    // cleared.
    session->onWorkspaceStepChanged(2);
    hub.resetBindings();
    EXPECT_EQ(session->dependencies().commandManager, nullptr);
    // A reset drops the command manager but keeps the hub's own bus, and the welcome request below
    // still passes from the session through the hub.
    EXPECT_EQ(session->dependencies().eventBus, bus.get());
    EXPECT_EQ(session->lastStep, -1);

    QSignalSpy welcome(&hub, &application::ControllerHub::navigateToWelcomeRequested);
    session->onWelcomeScreenRequested();
    EXPECT_EQ(welcome.count(), 1);
}
