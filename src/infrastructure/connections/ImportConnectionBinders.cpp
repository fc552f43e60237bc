/*
 * Links the mesh import panel, its repair dialogs and the event bus. Panel requests become bus
 * events, and other bus events carry the import state back to the panel. Requests for a message or
 * a shell repair dialog are not handled inside the bus callback but posted to the main loop, where
 * the window is tested again before anything opens. The user's choice returns to the bus as a
 * shell repair request with a numeric action. One shared state holds the open dialog, so open and
 * close requests work on the same one.
 */
#include "infrastructure/connections/ImportConnectionBinders.h"

#include "infrastructure/connections/BinderSupport.h"
#include "scene/Lang.h"
#include "tools/import/ImportConnectionEvents.h"
#include "tools/import/ImportEvents.h"
#include "ui/components/DuplicateShellDialog.h"
#include "ui/components/tools/ImportTool.h"
#include "ui/dialogs/DialogProvider.h"

namespace infrastructure::connections {

// Shared by the open and close subscriptions and their posted calls, which keep it alive after
// bind has returned. The pointer in it turns null by itself when the dialog is deleted.
struct ImportConnectionBinder::State {
    QPointer<DuplicateShellDialog> dialog;
};

namespace {

// Both values travel in ShellRepairRequestedEvent beside the 0 and 1 of repairActionOf, so they
// must stay different from those and from each other.
constexpr int kContinueWithoutRepair = -10;
constexpr int kVoxelRemesh = -3;

int repairActionOf(DuplicateShellDialog::Choice choice)
{
    // KeepLargest gives 0 and RemoveEnclosed gives 1; any other choice, one added later included,
    // falls to -10 and goes on without repair.
    switch (choice) {
    case DuplicateShellDialog::KeepLargest:
        return 0;
    case DuplicateShellDialog::RemoveEnclosed:
        return 1;
    default:
        return kContinueWithoutRepair;
    }
}

/// Posts `call` to the next event-loop turn on the application object.
template <class Call>
void postToMainLoop(Call call)
{
    // Without an application object there is no loop to post to, and the call is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

void showRepairInfo(EventBus* bus, WorkspaceTemplate* workspace, int kind, const QString& text)
{
    auto& dialogs = ortivex::ui::DialogProvider::instance();
    const QString title = Lang::tr("import_shell_analysis_title");
    // Kind 1 asks and can start a remesh, kind 2 opens a demo dialog whose choice is not sent to
    // the bus, and any other kind just shows the text.
    if (kind == 1) {
        // Self-intersections: the import handler asks whether to rebuild the
        // surface; only an explicit Yes starts the voxel remesh.
        if (dialogs.question(workspace, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes)
            bus->publish(ShellRepairRequestedEvent{kVoxelRemesh});
    } else if (kind == 2) {
        DuplicateShellDialog* sample = DuplicateShellDialog::createDemo(workspace);
        sample->setAttribute(Qt::WA_DeleteOnClose);
        sample->show();
    } else {
        dialogs.information(workspace, title, text);
    }
}

void openShellDialog(EventBus* bus, WorkspaceTemplate* workspace, QObject* context,
                     const std::shared_ptr<ImportConnectionBinder::State>& state, const mesh::ShellAnalysis& report)
{
    // A second request brings the open dialog forward and keeps its content; the new report is not
    // used.
    if (state->dialog) {
        state->dialog->raise();
        state->dialog->activateWindow();
        return;
    }
    auto* dialog = new DuplicateShellDialog(report, workspace);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    state->dialog = dialog;
    QObject::connect(dialog, &QDialog::finished, context, [bus, state, dialog](int) {
        // Cleared before the event goes out, so a dialog asked for in response is not mistaken for
        // this one. The comparison leaves the entry of a newer dialog alone.
        if (state->dialog == dialog)
            state->dialog = nullptr;
        bus->publish(ShellRepairRequestedEvent{repairActionOf(dialog->choice())});
    });
    // show() returns at once; the choice arrives later through the finished handler above.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void ImportToolConnectionBinder::bind(ImportTool* panel, EventBus* bus, QObject* context)
{
    const auto [resolved, receiver] = panelWiring(panel, bus, context);
    if (!resolved)
        return;
    const auto forward = [panel, receiver](auto signal, auto publish) {
        QObject::connect(panel, signal, receiver, publish);
    };
    forward(&ImportTool::openFileRequested, [resolved] { resolved->publish(OpenFileRequestedEvent{}); });
    forward(&ImportTool::repairFillHolesSmoothRequested,
            [resolved] { resolved->publish(FillHolesRepairRequestedEvent{true}); });
    forward(&ImportTool::fillHolesApplyRequested, [resolved] { resolved->publish(FillHolesApplyRequestedEvent{}); });
    forward(&ImportTool::fillHolesSkipRequested, [resolved] { resolved->publish(FillHolesSkipRequestedEvent{}); });
    forward(&ImportTool::fillHolesAcceptAllRequested,
            [resolved] { resolved->publish(FillHolesAcceptAllRequestedEvent{}); });
    forward(&ImportTool::manualCleanupToggled,
            [resolved](bool enabled) { resolved->publish(ImportManualCleanupToggledEvent{enabled}); });
    forward(&ImportTool::shellRepairRequested,
            [resolved](int strategy) { resolved->publish(ShellRepairRequestedEvent{strategy}); });
    forward(&ImportTool::unitScaleRequested,
            [resolved](double factor) { resolved->publish(ImportUnitScaleRequestedEvent{factor}); });
}

void ImportStateConnectionBinder::bind(EventBus* bus, WorkspaceTemplate* workspace)
{
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    const PanelOf<ImportTool> import = &Toolbox::importTool;
    subscribePanelUpdate<ImportUnitScaleStateEvent>(*resolved, workspace, import, [](ImportTool& panel, const auto& e) {
        panel.setUnitScaleState(e.scale, e.autoScale, e.longestEdge);
    });
    subscribePanelUpdate<ShellAnalysisStartedEvent>(
        *resolved, workspace, import, [](ImportTool& panel, const auto&) { panel.setShellAnalysisState(1, -1); });
    subscribePanelUpdate<ShellAnalysisProgressEvent>(
        *resolved, workspace, import, [](ImportTool& panel, const auto& e) { panel.setShellAnalysisProgress(e.percent); });
    // The panel's state goes from 1 at the start to 2 when no repair is needed or 3 when one is,
    // so needsRepair with recommended action 0 arrives as (3, 0).
    subscribePanelUpdate<ShellAnalysisCompletedEvent>(*resolved, workspace, import, [](ImportTool& panel, const auto& e) {
        panel.setShellAnalysisState(e.needsRepair ? 3 : 2, e.recommendedAction);
    });
}

void ImportConnectionBinder::bind(EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    const PanelOf<ImportTool> import = &Toolbox::importTool;
    subscribeDeferredPanelUpdate<FillHolesPreviewModeChangedEvent>(
        *resolved, workspace, import, [](ImportTool& panel, const auto& e) { panel.setFillHolesPreviewMode(e.active); });
    subscribeDeferredPanelUpdate<FillHolesPreviewStatusEvent>(
        *resolved, workspace, import, [](ImportTool& panel, const auto& e) {
            panel.setFillHolesPreviewStatus(e.current, e.total, QString::fromStdString(e.text));
        });
    subscribeDeferredPanelUpdate<FillHolesPreviewControlsShownEvent>(
        *resolved, workspace, import,
        [](ImportTool& panel, const auto& e) { panel.setFillHolesPreviewControlsVisible(e.shown); });

    QPointer<WorkspaceTemplate> guard(workspace);
    // The connection for the dialog's choice is tied to this object. With neither context nor
    // workspace it is null, and no repair dialog opens.
    QPointer<QObject> receiver(context ? context : workspace);
    auto state = std::make_shared<State>();
    resolved->subscribe<ShellRepairInfoRequestedEvent>(
        [resolved, guard](ShellRepairInfoRequestedEvent& e) {
            postToMainLoop([resolved, guard, kind = e.kind, text = QString::fromStdString(e.message)] {
                if (guard)
                    showRepairInfo(resolved, guard, kind, text);
            });
        },
        EventBus::SubscriptionLifetime::Workspace);
    resolved->subscribe<ShellRepairDialogRequestedEvent>(
        [resolved, guard, receiver, state](ShellRepairDialogRequestedEvent& e) {
            // The report is copied because the event may be gone when the posted call runs.
            postToMainLoop([resolved, guard, receiver, state, report = e.report] {
                if (guard && receiver)
                    openShellDialog(resolved, guard, receiver, state, report);
            });
        },
        EventBus::SubscriptionLifetime::Workspace);
    resolved->subscribe<ShellRepairDialogCloseRequestedEvent>(
        [state](ShellRepairDialogCloseRequestedEvent&) {
            // Closing is posted just like opening, so a close request that follows an open request
            // in the same turn runs after the dialog was created and finds it.
            postToMainLoop([state] {
                if (state->dialog)
                    state->dialog->close();
            });
        },
        EventBus::SubscriptionLifetime::Workspace);
}

} // namespace infrastructure::connections
