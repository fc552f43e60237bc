/*
 * Connects the open workspace to the shared services: it turns shell signals and bus events into
 * calls on the viewport, the command history and the tools. bind() must supply the dependencies
 * first; since the workspace and viewport pointers are cleared when the user returns to the
 * welcome page, the handlers test what they need on every call. A step change runs a fixed
 * sequence: save request, tool shutdown, history page, cleanup, then a single requested frame.
 * Undo and redo share their follow-up work and announce themselves on the session's bus or,
 * failing that, the process-wide one.
 */
#include "app/AppSessionController.h"

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolId.h"
#include "core/ToolManager.h"
#include "core/ViewportEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "infrastructure/connections/ExportConnectionBinder.h"
#include "infrastructure/connections/MeshExportFunctions.h"
#include "scene/AxesHandler.h"
#include "scene/FileManager.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "tools/lowerextremity/LegEdgeCurlHandler.h"
#include "tools/sculpt/SculptEvents.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "ui/dialogs/DialogProvider.h"
#include "ui/dialogs/MeshSaveDialog.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QSettings>
#include <QtDebug>

#include <vtkGenericOpenGLRenderWindow.h>

namespace application {

namespace {

/// Tool id of the head slicer step's interaction mode.
constexpr int kHeadSlicesMode = 14;
/// Display time of the hint that an undo found nothing to take back.
constexpr int kEmptyUndoHintMs = 5000;

// Exact, case-sensitive names. requestAutoSaveOnLeaving() relies on this test, because its step
// numbers 1 to 3 have their meaning only in these workspaces.
bool isCranialWorkspace(const QString& name)
{
    return name == QLatin1String("Compare") || name == QLatin1String("Compare Models")
        || name == QLatin1String("Head Socket Design") || name == QLatin1String("Head Socket Analyses");
}

} // namespace

AppSessionController::AppSessionController(QObject* parent)
    : QObject(parent)
{
}

// The previous step is forgotten, so the first step change after binding leaves no step and
// requests no save.
void AppSessionController::bind(const ControllerDeps& deps)
{
    deps_ = deps;
    lastStep = -1;
}

void AppSessionController::subscribeToEventBus()
{
    // The handlers look up the viewport when an event arrives, not now, so they follow a later
    // bind() and do nothing while no viewport is set.
    EventBus* bus = deps_.eventBus;
    if (!bus)
        return;
    bus->subscribe<BodyPreviewVisibilityToggledEvent>([this](BodyPreviewVisibilityToggledEvent& event) {
        VtkWidget* viewport = deps_.viewport;
        if (!viewport)
            return;
        if (BodyPreviewLayer& preview = viewport->bodyPreview(); preview.actor)
            preview.actor->SetVisibility(event.visible);
        // The flag is stored even when no preview actor exists yet, so the viewport knows the wish
        // independently of the actor.
        viewport->setBodyPreviewVisible(event.visible);
        renderViewport();
    });
    bus->subscribe<WorkspaceSelectedEvent>([this](WorkspaceSelectedEvent& event) {
        // Recorded before the viewport test, because the auto-save decision needs the name even
        // when there is nothing to clear.
        workspaceName = QString::fromStdString(event.workspaceName);
        VtkWidget* viewport = deps_.viewport;
        if (!viewport)
            return;
        // Drops the preview of the workspace before, then resets both flags, so that the new one
        // starts without a preview on offer.
        viewport->bodyPreview().clear(viewport->sceneLayer() ? viewport->sceneLayer()->renderer() : nullptr);
        viewport->setBodyPreviewAvailable(false);
        viewport->setBodyPreviewVisible(false);
    });
}

// False means there was nothing to settle: no container, no curl handler, or a stepBack() that
// returned false.
bool AppSessionController::settleLegEdgeCurl()
{
    if (!deps_.toolContainer)
        return false;
    auto* curl = deps_.toolContainer->getTool<LegEdgeCurlHandler>(toolId(ToolType::LegEdgeCurl));
    return curl ? curl->stepBack() : false;
}

// ---- dark mode and files ----------------------------------------------------

void AppSessionController::applyDarkMode(bool enabled)
{
    if (deps_.workspace)
        deps_.workspace->setDarkMode(enabled);
    if (deps_.viewport)
        deps_.viewport->setDarkMode(enabled);
}

// The user's own switch: applied, stored in the settings and signalled. onShellDarkModeChanged()
// only applies the mode, so a change coming from the shell is neither stored nor signalled back
// from here.
void AppSessionController::onDarkModeToggled(bool enabled)
{
    applyDarkMode(enabled);
    QSettings().setValue(QStringLiteral("ui/darkMode"), enabled);
    Q_EMIT workspaceDarkModeChanged(enabled);
}

void AppSessionController::onShellDarkModeChanged(bool enabled)
{
    applyDarkMode(enabled);
}

void AppSessionController::onFileSaved(std::string) {}

void AppSessionController::onHeadExportPlyRequested()
{
    if (!deps_.fileManager || !deps_.meshModule)
        return;
    Mesh* mesh = scene::defaultMesh(deps_.meshModule);
    if (!mesh || !mesh->polyData)
        return;
    auto& dialogs = ortivex::ui::DialogProvider::instance();
    const QString path = dialogs.getSaveFileName(deps_.workspace, Lang::tr("sys_file_dialog_save_ply"),
                                                 QString(), ortivex::ui::modelSaveFilter(QStringLiteral(".ply")));
    // An empty path means the dialog was cancelled; this ends quietly, without a warning or an
    // event.
    if (path.isEmpty())
        return;
    QString reason;
    if (!deps_.fileManager->savePLY(path.toStdString(), mesh->polyData, &reason)) {
        dialogs.warning(deps_.workspace, Lang::tr("sys_export_ply_failed_title"),
            withWriteFailureReason(Lang::tr("sys_export_ply_failed").arg(path), reason));
        return;
    }
    // Published only after a successful write; a failed one has already returned after its
    // warning.
    if (deps_.eventBus)
        deps_.eventBus->publish(ModelExportFinishedEvent{true, path.toStdString()});
}

// ---- render style -----------------------------------------------------------

void AppSessionController::onRenderStyleChanged(int styleIndex)
{
    VtkWidget* viewport = deps_.viewport;
    if (!viewport || !viewport->sceneLayer() || !deps_.meshModule)
        return;
    Mesh* mesh = scene::defaultMesh(deps_.meshModule);
    if (!mesh || !mesh->actor)
        return;
    // The style goes to the default mesh's actor alone, whereas onRenderSettingsChanged() hands
    // its settings to the whole scene layer.
    viewport->sceneLayer()->setActorStyle(mesh->actor, styleIndex);
    renderViewport();
}

void AppSessionController::onRenderSettingsChanged(RenderSettings settings)
{
    VtkWidget* viewport = deps_.viewport;
    if (!viewport || !viewport->sceneLayer())
        return;
    viewport->sceneLayer()->applyRenderSettings(settings);
    renderViewport();
}

// ---- undo and redo ----------------------------------------------------------

void AppSessionController::onUndoRequested()
{
    auto* curl = deps_.toolContainer ? deps_.toolContainer->getTool<LegEdgeCurlHandler>(toolId(ToolType::LegEdgeCurl))
                                     : nullptr;
    // A curl not yet committed is taken back before the history is touched. With a pending curl
    // and three commands on the stack, the first undo removes the curl and leaves all three; the
    // next one reaches the stack. The undo events are published in both cases.
    if (!curl || !curl->undoPendingCurl()) {
        if (!deps_.commandManager)
            return;
        // A locked history reports its refusal itself; an empty one would
        // otherwise leave the key press without any answer.
        if (deps_.commandManager->undoStack().empty() && !deps_.commandManager->isHistoryLocked())
            publishEmptyUndoHint();
        // Called even when the stack is empty or locked, since the locked history gives its
        // refusal from inside this call. The hint above must come first, as its test needs the
        // stack as it was before the undo.
        deps_.commandManager->undo();
        renderViewport();
        afterHistoryMove();
    }
    publishUndoRedoEvents();
}

void AppSessionController::onRedoRequested()
{
    if (!deps_.commandManager)
        return;
    // Redo has no curl branch: a pending curl taken back by undo is not restored from here.
    deps_.commandManager->redo();
    renderViewport();
    afterHistoryMove();
    publishUndoRedoEvents();
}

// Calls the hook only while the head slicer step's mode is active and its service holds a slicer;
// otherwise an undo or redo needs nothing further here.
void AppSessionController::afterHistoryMove()
{
    if (!deps_.toolManager || deps_.toolManager->activeToolId != kHeadSlicesMode || !deps_.toolContainer)
        return;
    HeadSlicerService* service = deps_.toolContainer->headSlicerService;
    if (service && service->slicer() && historyChangedHook)
        historyChangedHook();
}

void AppSessionController::publishUndoRedoEvents()
{
    // This pointer must live until the last publish: it may be what keeps the bus behind the raw
    // pointer alive.
    std::shared_ptr<EventBus> processBus;
    EventBus* bus = sessionBus(processBus);
    if (!bus)
        return;
    bus->publish(SculptSetTargetMeshEvent{});
    bus->publish(UndoRedoPerformedEvent{});
}

void AppSessionController::publishEmptyUndoHint()
{
    std::shared_ptr<EventBus> processBus;
    EventBus* bus = sessionBus(processBus);
    if (!bus)
        return;
    // The workspace may word its own hint; the general text serves when none is open.
    const QString text
        = deps_.workspace ? deps_.workspace->emptyUndoHint() : Lang::tr("undo_nothing_on_page");
    bus->publish(OverlayHintRequestedEvent {text.toStdString(), kEmptyUndoHintMs});
}

// Returns the bound bus if there is one and leaves processBus empty. Otherwise processBus receives
// shared ownership of the process-wide bus, and the returned pointer is valid only as long as the
// caller holds it. Null when neither exists.
EventBus* AppSessionController::sessionBus(std::shared_ptr<EventBus>& processBus) const
{
    if (deps_.eventBus)
        return deps_.eventBus;
    processBus = EventBus::TryGetInstance();
    return processBus.get();
}

// ---- navigation and steps ---------------------------------------------------

void AppSessionController::onWelcomeScreenRequested()
{
    if (deps_.workspace)
        deps_.workspace->hide();
    // The pointers are cleared before the signal, so a slot that calls back into this controller
    // finds no workspace and the handlers return early.
    deps_.workspace = nullptr;
    deps_.viewport = nullptr;
    deps_.sceneView = nullptr;
    Q_EMIT navigateToWelcomeRequested();
}

// Must run while lastStep still holds the step being left. Going from 1 to 2 requests the
// alignment save, from 2 to 3 or from 3 back to 1 the cranial one; staying on a step or leaving
// step 0 requests nothing. The event only asks for the save.
void AppSessionController::requestAutoSaveOnLeaving(int step)
{
    EventBus* bus = deps_.eventBus;
    if (!bus || !isCranialWorkspace(workspaceName))
        return;
    const int previous = lastStep;
    if (previous == 1 && step != 1) {
        qInfo().noquote() << "[HeadAlignment] Leaving head_align (step 1) -> background auto save requested";
        bus->publish(HeadAlignmentPersistRequestedEvent{});
    } else if (previous == 2 && step != 2) {
        qInfo().noquote() << "[HeadSlicer] Leaving head_slicer (step 2) -> background auto save requested";
        bus->publish(CranialAutoSaveRequestedEvent{});
    } else if (previous == 3 && step != 3) {
        qInfo().noquote() << "[CranialCapture] Leaving cranial_capture (step 3) -> background auto save requested";
        bus->publish(CranialAutoSaveRequestedEvent{});
    }
}

void AppSessionController::deactivateActiveTool()
{
    if (deps_.toolManager)
        deps_.toolManager->deactivateActiveTool();
}

void AppSessionController::clearTranslateGizmo()
{
    VtkWidget* viewport = deps_.viewport;
    if (!deps_.meshModule || !viewport || !viewport->sceneLayer())
        return;
    if (AxesHandler* axes = deps_.meshModule->getAxesHandler(); axes && axes->gizmo)
        axes->gizmo->clear();
    // Done even when no gizmo exists, because the interactor style keeps its own attachment.
    if (CustomInteractorStyle* style = viewport->interactorStyle())
        style->attachTranslateGizmo(nullptr); // ends the drag, zeroes it, stops the distance read-out
}

void AppSessionController::onWorkspaceStepChanged(int step)
{
    // The order matters: the save request compares the new step with the old lastStep, which the
    // next line overwrites.
    requestAutoSaveOnLeaving(step);
    lastStep = step;
    if (stepEnteredHook)
        stepEnteredHook();
    // The tool is ended before the history is told of the new page, so whatever it does on ending
    // happens while the old page is still the active one.
    deactivateActiveTool();
    if (deps_.commandManager)
        deps_.commandManager->requestActivePage(step);
    if (deps_.toolContainer) {
        if (auto* headAlignment = deps_.toolContainer->getTool<HeadAlignmentHandler>(toolId(ToolType::HeadAlignment)))
            headAlignment->hideRotationRings();
    }
    if (deps_.viewport)
        deps_.viewport->setHeadAlignmentMode(0);
    // stepLeftHook runs after this cleanup, so it meets a scene without rotation rings or gizmo,
    // while stepEnteredHook has run before the tool was ended.
    clearTranslateGizmo();
    if (stepLeftHook)
        stepLeftHook();
    // The search covers nested children too and gives null in workspaces without this panel.
    if (HeadAlignmentTool* panel = deps_.workspace ? deps_.workspace->findChild<HeadAlignmentTool*>() : nullptr) {
        panel->resetAlignButton(); // emits nothing
        panel->resetRotationRingsButton();
    }
    // The view is shown (or hidden) first: a frame drawn while a full-page
    // step hid it would not reach the screen. The frame is asked for, not
    // drawn: the step-entered handlers that run after this change the scene
    // too, and the one paint that follows draws all of it once.
    if (deps_.workspace)
        deps_.workspace->setViewportVisible(deps_.workspace->stepUsesViewport(step));
    if (deps_.viewport)
        deps_.viewport->requestRender();
}

// Draws at once and blocks until the frame is done, unlike the requestRender() used on a step
// change, which lets several changes share one paint.
void AppSessionController::renderViewport()
{
    if (deps_.viewport) {
        if (vtkRenderWindow* window = deps_.viewport->renderWindow())
            window->Render();
    }
}

} // namespace application
