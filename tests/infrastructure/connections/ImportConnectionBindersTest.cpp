/*
 * Checks the traffic between the import panel, the event bus and the dialogs a workspace opens.
 * Panel signals are emitted directly and must appear on the bus as typed events, which a recorder
 * on the same bus collects. In the other direction, events ask for the duplicate shell dialog or a
 * message box, and the user's answer returns as a ShellRepairRequestedEvent whose action tells the
 * choice. The dialogs open in a later turn, so the tests run the event loop before they look for
 * them or count answers.
 */
#include "infrastructure/connections/ImportConnectionBinders.h"

#include "core/EventBus.h"
#include "support/EventRecorder.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "tools/import/ImportConnectionEvents.h"
#include "tools/import/ImportEvents.h"
#include "ui/components/DuplicateShellDialog.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/ImportTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace infrastructure::connections;

using testsupport::EventRecorder;

namespace {

// Searches all top-level widgets of the application, so a dialog left open by another test would
// be counted too. Hidden ones are skipped, because a closed dialog can exist for a while before it
// is deleted.
QList<DuplicateShellDialog*> openShellDialogs()
{
    QList<DuplicateShellDialog*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<DuplicateShellDialog*>(w); d && d->isVisible())
            open << d;
    return open;
}

// The condition is never true, so the loop runs for the full limit. This suits checks that nothing
// more happens, for which there is no condition to wait for.
void settle() { testsupport::processEventsUntil([] { return false; }, 30); }

TEST(ImportBinders, PanelRequestsCarryTheirValues)
{
    EventBus bus;
    ImportTool panel;
    ImportToolConnectionBinder::bind(&panel, &bus, nullptr);
    EventRecorder recorder(bus);
    recorder.watch<ShellRepairRequestedEvent>("repair")
        .watch<ImportUnitScaleRequestedEvent>("unit")
        .watch<FillHolesRepairRequestedEvent>("fill")
        .watch<ImportManualCleanupToggledEvent>("cleanup");
    Q_EMIT panel.shellRepairRequested(1);
    Q_EMIT panel.unitScaleRequested(25.4);
    Q_EMIT panel.repairFillHolesSmoothRequested();
    Q_EMIT panel.manualCleanupToggled(true);
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"repair", "unit", "fill", "cleanup"}));
    EXPECT_EQ(recorder.all<ShellRepairRequestedEvent>().at(0).action, 1);
    EXPECT_DOUBLE_EQ(recorder.all<ImportUnitScaleRequestedEvent>().at(0).factor, 25.4);
    // The signal has no argument; the smooth flag is filled in by the binder.
    EXPECT_TRUE(recorder.all<FillHolesRepairRequestedEvent>().at(0).smooth);
    EXPECT_TRUE(recorder.all<ImportManualCleanupToggledEvent>().at(0).enabled);
}

TEST(ImportBinders, OneDuplicateShellDialogPerWorkspaceAnsweredOnce)
{
    EventBus bus;
    WorkspaceTemplate workspace;
    ImportConnectionBinder::bind(&bus, &workspace, nullptr);
    EventRecorder recorder(bus);
    recorder.watch<ShellRepairRequestedEvent>("repair");

    bus.publish(ShellRepairDialogCloseRequestedEvent{}); // none open: nothing
    // Both requests arrive before the event loop runs, so the second must be recognised although
    // no dialog is visible yet.
    bus.publish(ShellRepairDialogRequestedEvent{});
    bus.publish(ShellRepairDialogRequestedEvent{});
    settle();
    ASSERT_EQ(openShellDialogs().size(), 1);

    bus.publish(ShellRepairDialogCloseRequestedEvent{});
    ASSERT_TRUE(testsupport::processEventsUntil([] { return openShellDialogs().isEmpty(); }));
    settle();
    // Closing must answer exactly once, with action -10. The extra settle() gives a second answer
    // time to show up.
    ASSERT_EQ(recorder.count<ShellRepairRequestedEvent>(), 1u);
    EXPECT_EQ(recorder.all<ShellRepairRequestedEvent>().at(0).action, -10) << "closed without a choice";

    bus.publish(ShellRepairDialogRequestedEvent{});
    settle();
    EXPECT_EQ(openShellDialogs().size(), 1) << "a new dialog once the first is closed";
    // Closing the window directly counts as an answer just like the close event, which brings the
    // total to 2.
    openShellDialogs().first()->close();
    settle();
    EXPECT_EQ(recorder.count<ShellRepairRequestedEvent>(), 2u);
}

TEST(ImportBinders, DeferredUpdatesAreDroppedAfterTheWorkspaceIsGone)
{
    testsupport::ScopedDialogProvider dialogs;
    EventBus bus;
    // Held by pointer so that it can be destroyed in mid-test, while the bus lives on.
    auto workspace = std::make_unique<WorkspaceTemplate>();
    ImportConnectionBinder::bind(&bus, workspace.get(), nullptr);
    bus.publish(ShellRepairInfoRequestedEvent{1, "Two shells"});
    bus.publish(ShellRepairDialogRequestedEvent{});
    bus.publish(FillHolesPreviewModeChangedEvent{true});
    // The three events have been published but the loop has not run. Work still queued for the
    // workspace must be dropped here, or settle() would run it against a destroyed object.
    workspace.reset();
    settle();
    EXPECT_TRUE(dialogs->asked.empty());
    EXPECT_TRUE(openShellDialogs().isEmpty());
}

TEST(ImportBinders, SelfIntersectionQuestionStartsTheVoxelRemeshOnlyOnYes)
{
    testsupport::ScopedDialogProvider dialogs;
    EventBus bus;
    WorkspaceTemplate workspace;
    ImportConnectionBinder::bind(&bus, &workspace, nullptr);
    EventRecorder recorder(bus);
    recorder.watch<ShellRepairRequestedEvent>("repair");
    // Just one answer is queued for two questions, so the second falls back to No. Of the three
    // boxes only the first may lead to a request, with action -3; the one published with 0 is
    // merely information.
    dialogs->buttonAnswers = {QMessageBox::Yes};
    bus.publish(ShellRepairInfoRequestedEvent{1, "Rebuild?"});
    bus.publish(ShellRepairInfoRequestedEvent{1, "Rebuild?"}); // unanswered: default No
    bus.publish(ShellRepairInfoRequestedEvent{0, "Info"});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return dialogs->asked.size() == 3; }));
    EXPECT_EQ(dialogs->asked[0].text, QStringLiteral("Rebuild?"));
    EXPECT_EQ(dialogs->asked[2].icon, QMessageBox::Information);
    ASSERT_EQ(recorder.count<ShellRepairRequestedEvent>(), 1u);
    EXPECT_EQ(recorder.all<ShellRepairRequestedEvent>().at(0).action, -3);
}

} // namespace
