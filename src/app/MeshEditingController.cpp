// Mesh editing controller: tool switches, the alignment gizmo and the brush
// slots of the sculpt panel.

#include "app/MeshEditingController.h"

#include "core/AppSessionEvents.h"
#include "core/EventBus.h"
#include "core/ToolManager.h"
#include "scene/AlignRingHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshEditingEvents.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "tools/alignment/AlignmentHandler.h"
#include "tools/common/ToolJobPool.h"
#include "tools/sculpt/SculptHandler.h"
#include "ui/components/tools/SculptTool.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/NavigationCube.h"
#include "viewport/RenderingHandler.h"
#include "viewport/RotationAngleIndicator.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QColor>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace application {

namespace {

// Answers the align, ring and sculpt panels by switching the active tool, building or taking down
// the rotation rings and editing the sculpt handler's brushes. Handlers and the panel are looked
// up through `deps` on each call instead of being cached, and a slot whose collaborator is missing
// returns early. Brush edits pass through changeBrush, which checks the index. Strength and
// falloff edits then continue into reapplySculptForBrush, which redoes the sculpt on the mesh.
// That path shares lastSculptReplaceable and lastSculptBrushIndex with the apply code, and
// changing the active brush resets both.
constexpr int kNoTool = 0;
constexpr int kAlignmentTool = 3;
constexpr int kRingTool = 9;
constexpr int kSculptTool = 15;

// RGB presets for added brushes, picked by brush index modulo the table size, so more brushes than
// entries simply repeat the colours.
constexpr std::array<std::array<int, 3>, 8> kBrushColours {{
    {255, 0, 0},
    {0, 255, 0},
    {0, 0, 255},
    {255, 255, 0},
    {255, 0, 255},
    {0, 255, 255},
    {255, 128, 0},
    {128, 0, 255},
}};

// Gives null when the viewport or its scene layer is missing; callers test the result before
// drawing or removing actors.
vtkRenderer* sceneRenderer(VtkWidget* viewport)
{
    return viewport && viewport->sceneLayer() ? viewport->sceneLayer()->renderer() : nullptr;
}

} // namespace

// This first runner has no command manager, because no workspace is bound yet; bind() replaces it
// with one that works on the workspace's history.
MeshEditingController::MeshEditingController(QObject* parent)
    : QObject(parent)
    , sculptRunner_(
          std::make_unique<ToolJobRunner>(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()}))
{
}

MeshEditingController::~MeshEditingController()
{
    historyLease.release();
}

// ---- helpers ----------------------------------------------------------------------------

SculptHandler* MeshEditingController::sculptHandler() const
{
    // Looked up afresh each time, so a handler of a previously bound workspace is not kept. Null
    // without a container.
    return deps.toolContainer ? deps.toolContainer->getTool<SculptHandler>(kSculptTool) : nullptr;
}

AlignmentHandler* MeshEditingController::alignmentHandler() const
{
    return deps.toolContainer ? deps.toolContainer->getTool<AlignmentHandler>(kAlignmentTool) : nullptr;
}

SculptTool* MeshEditingController::sculptPanel() const
{
    // findChild searches the workspace's whole child tree, so the panel may sit at any depth; null
    // when there is none.
    return deps.workspace ? deps.workspace->findChild<SculptTool*>() : nullptr;
}

void MeshEditingController::render() const
{
    if (deps.viewport && deps.viewport->renderWindow())
        deps.viewport->renderWindow()->Render();
}

void MeshEditingController::activateTool(int toolId)
{
    if (deps.toolManager)
        deps.toolManager->setActiveTool(toolId);
}

// `change` receives the live brush, not a copy, so what it writes is what the next apply reads.
template <typename F> bool MeshEditingController::changeBrush(int index, F&& change)
{
    SculptHandler* handler = sculptHandler();
    if (!handler || !handler->isValidBrushIndex(index) || !handler->brushes[static_cast<std::size_t>(index)])
        return false; // an index outside the list makes the slot do nothing
    change(*handler->brushes[static_cast<std::size_t>(index)]);
    // True also tells the caller that a sculpt handler exists, which is why the slots use
    // sculptHandler() afterwards without a null check.
    return true;
}

void MeshEditingController::setCursorRadius(double radius)
{
    CustomInteractorStyle* style = deps.viewport ? deps.viewport->interactorStyle() : nullptr;
    if (!style)
        return;
    // `radius` is in world units; the screen radius is updated after it so that the update works
    // from the new value.
    style->sculptCursor.worldRadius = radius;
    style->sculptCursor.updateScreenRadius();
}

// ---- tool switches and the alignment gizmo ---------------------------------------------------

void MeshEditingController::onRingToolActivateRequested()
{
    activateTool(kRingTool);
}

void MeshEditingController::onRingToolDeactivateRequested()
{
    activateTool(kNoTool);
}

void MeshEditingController::onDrawingPlaneActivateRequested()
{
}

void MeshEditingController::onAlignToolActivateRequested()
{
    // The tool is switched before the checks below, so with no mesh or renderer it becomes active
    // without showing rings.
    activateTool(kAlignmentTool);
    AlignmentHandler* handler = alignmentHandler();
    Mesh* mesh = scene::defaultMesh(deps.meshModule);
    vtkRenderer* renderer = sceneRenderer(deps.viewport);
    if (!handler || !mesh || !deps.viewport || !deps.viewport->renderWindow() || !renderer)
        return;
    HeadMarkerHandler* markers = deps.meshModule->getHeadMarkerHandler();
    handler->setTargetActor(mesh->actor);
    handler->headMarkers = markers;
    handler->showRotationRings(deps.viewport->interactor(), renderer);
    if (vtkOrientationMarkerWidget* hud = handler->gizmoWidget())
        deps.viewport->bindHudSlot(QStringLiteral("rotationHud"), hud);
    if (CustomInteractorStyle* style = deps.viewport->interactorStyle()) {
        // The callback keeps raw pointers to the handler and the renderer, so it must not outlast
        // them; onApplyAlignRequested clears it before hiding the rings. -1 means that no ring was
        // hit.
        style->ringPickCallback = [handler, renderer](int x, int y) {
            return handler ? handler->pickRotationRing(x, y, renderer) : -1;
        };
        style->headMeshActor = mesh->actor;
        style->headScene = deps.meshModule;
    }
    render();
}

void MeshEditingController::onAlignFlipRequested()
{
    AlignmentHandler* handler = alignmentHandler();
    // ownRings is the sign that the rings are on screen; without them a flip request has no
    // effect.
    if (!handler || !handler->ownRings)
        return;
    handler->flipAlignment();
    render();
}

void MeshEditingController::onApplyAlignRequested()
{
    AlignmentHandler* handler = alignmentHandler();
    if (!deps.toolContainer || !deps.toolManager || !deps.meshModule || !deps.commandFactory
        || !deps.commandManager || !handler)
        return;
    // Read before the rings are hidden, because the event at the end depends on the state at
    // entry.
    const bool wasShown = handler->ownRings;
    // The hint does not end the call: the clean-up below still runs when the rings were not shown,
    // and only the finished event is left out.
    if (!wasShown && deps.eventBus) {
        const QString text = Lang::tr("tut_ue_msg_align_not_active").arg(Lang::tr("activate_align_tool"));
        deps.eventBus->publish(OverlayHintRequestedEvent {text.toStdString(), 4000});
    }
    CustomInteractorStyle* style = deps.viewport ? deps.viewport->interactorStyle() : nullptr;
    // Cleared first, so that a pick can no longer reach the handler while the rings are being
    // taken down.
    if (style)
        style->ringPickCallback = nullptr;
    handler->hideRotationRings();
    // The actors must leave the renderer before the handler is reset. The renderer holds its own
    // reference to each actor, so once the ring list is emptied they would stay drawn with nothing
    // here left to find them.
    if (AlignRingHandler* rings = deps.meshModule->getAlignRingHandler()) {
        if (vtkRenderer* renderer = sceneRenderer(deps.viewport)) {
            for (const auto& ring : rings->rings) {
                if (ring && ring->mesh && ring->mesh->actor)
                    renderer->RemoveActor(ring->mesh->actor);
            }
        }
        *rings = AlignRingHandler {};
    }
    render();
    deps.toolManager->deactivateActiveTool();
    if (deps.viewport && deps.viewport->navigationCube())
        deps.viewport->navigationCube()->animateToView(0);
    // Published last, when the rings are gone and the tool is switched off, so subscribers meet
    // the finished state.
    if (wasShown && deps.eventBus)
        deps.eventBus->publish(AlignApplyFinishedEvent {});
}

void MeshEditingController::onSculptToolActivateRequested()
{
    if (!deps.toolManager)
        return;
    // handleSculptResult also calls this slot after a successful apply, so it has to work when the
    // sculpt tool is already active.
    activateTool(kSculptTool);
    SculptHandler* handler = sculptHandler();
    if (!handler)
        return;
    // Brings the cursor in line with the active brush; with no active brush it keeps its former
    // radius.
    if (const Brush* active = handler->activeBrush())
        setCursorRadius(active->size);
    handler->refreshTargetMesh();
    render();
}

// ---- brushes --------------------------------------------------------------------------------

void MeshEditingController::onSculptSizeChanged(int brushIndex, int newSize)
{
    if (!changeBrush(brushIndex, [newSize](Brush& b) { b.size = static_cast<float>(newSize); }))
        return;
    SculptHandler* handler = sculptHandler();
    // The size is stored for whichever brush was named, but the cursor shows the active brush
    // only. The mesh is not sculpted again here; the new size counts from the next apply.
    if (brushIndex == handler->activeBrushIndex && deps.viewport && deps.viewport->interactorStyle()) {
        setCursorRadius(newSize);
        render();
    }
}

void MeshEditingController::onSculptStrengthChanged(int brushIndex, double newStrength)
{
    // NaN or infinity is refused before it is stored, so the brush keeps its last finite strength.
    if (!std::isfinite(newStrength))
        return;
    // The change reaches the mesh at once through a re-apply, whereas size, type and colour edits
    // only alter the brush and the view.
    if (changeBrush(brushIndex, [newStrength](Brush& b) { b.strength = newStrength; }))
        reapplySculptForBrush(brushIndex);
}

void MeshEditingController::onSculptTypeChanged(int brushIndex, int type)
{
    if (!changeBrush(brushIndex, [type](Brush& b) { b.type = static_cast<BrushType>(type); }))
        return;
    SculptHandler* handler = sculptHandler();
    // An edit to a brush that is not active is stored without refreshing the target mesh or
    // redrawing.
    if (brushIndex == handler->activeBrushIndex) {
        handler->refreshTargetMesh();
        render();
    }
}

void MeshEditingController::onBrushColorChanged(int brushIndex, int r, int g, int b)
{
    if (!changeBrush(brushIndex, [r, g, b](Brush& brush) { brush.color = {r, g, b}; }))
        return;
    SculptHandler* handler = sculptHandler();
    if (brushIndex == handler->activeBrushIndex) {
        handler->refreshTargetMesh();
        render();
    }
}

void MeshEditingController::onTransitionMultiplierChanged(int brushIndex, double multiplier)
{
    // Only stored: no redraw and no re-apply. The value takes effect when the next apply copies
    // the brush.
    changeBrush(
        brushIndex, [multiplier](Brush& b) { b.transitionMultiplier = static_cast<float>(multiplier); });
}

void MeshEditingController::onSmoothingPassesChanged(int brushIndex, int passes)
{
    changeBrush(brushIndex, [passes](Brush& b) { b.smoothingPasses = passes; });
}

void MeshEditingController::onParametricFalloffChanged(int brushIndex, double x1, double x2, double k)
{
    // std::clamp would let NaN through, so non-finite values are turned away first; one bad value
    // rejects all three.
    if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(k))
        return;
    x1 = std::clamp(x1, 0.0, 0.99);
    // x1 is clamped first because the lower bound of x2 is built from it, which keeps x2 at least
    // 0.01 above x1. For example x1 = 0.5 with x2 = 0.3 gives x2 = 0.51, and x1 = 2 becomes 0.99,
    // which pushes x2 to 1.0.
    x2 = std::max(x1 + 0.01, std::clamp(x2, 0.01, 1.0));
    k = std::clamp(k, 0.2, 5.0);
    if (changeBrush(brushIndex, [x1, x2, k](Brush& b) {
            b.x1 = x1;
            b.x2 = x2;
            b.k = k;
        }))
        reapplySculptForBrush(brushIndex);
}

void MeshEditingController::onAddBrushRequested()
{
    SculptHandler* handler = sculptHandler();
    if (!handler)
        return;
    handler->addBrush();
    const int index = static_cast<int>(handler->brushes.size()) - 1;
    Brush& brush = *handler->brushes.back();
    brush.strength = 0.0;
    // The modulo wraps the index round the eight presets: the brush at index 9 takes entry 1,
    // which is green.
    const auto& preset = kBrushColours[static_cast<std::size_t>(index) % kBrushColours.size()];
    brush.color = {preset[0], preset[1], preset[2]};
    if (SculptTool* panel = sculptPanel()) {
        // QColor::name() gives the row its text as a hex string, "#ff0000" for the first preset.
        const QColor colour(preset[0], preset[1], preset[2]);
        panel->addBrushItem(index, colour.name(), colour);
    }
}

void MeshEditingController::onRemoveBrushRequested(int brushIndex)
{
    SculptHandler* handler = sculptHandler();
    // The last remaining brush cannot be removed, so the list keeps at least one entry.
    if (!handler || handler->brushes.size() <= 1 || !handler->isValidBrushIndex(brushIndex))
        return;
    const int oldActive = handler->activeBrushIndex;
    handler->brushes.erase(handler->brushes.begin() + brushIndex);
    const int size = static_cast<int>(handler->brushes.size());
    if (size == 0)
        handler->activeBrushIndex = -1;
    else if (oldActive >= 0 && oldActive < size)
        handler->activeBrushIndex = oldActive == brushIndex ? std::max(0, brushIndex - 1) : oldActive;
    else
        handler->activeBrushIndex = size - 1;
    if (SculptTool* panel = sculptPanel()) {
        // The row goes first, because the index selected next counts in the shortened list.
        panel->removeBrushItem(brushIndex);
        if (handler->activeBrushIndex >= 0)
            panel->selectBrushRow(handler->activeBrushIndex);
    }
    handler->refreshTargetMesh();
    render();
}

void MeshEditingController::onActiveBrushChanged(int brushIndex)
{
    SculptHandler* handler = sculptHandler();
    if (!handler)
        return;
    const int size = static_cast<int>(handler->brushes.size());
    const bool valid = handler->isValidBrushIndex(brushIndex);
    // An index outside the list is pulled to the nearest end: with 3 brushes, 7 becomes 2 and -1
    // becomes 0. The empty list is handled apart, since std::clamp is undefined when its upper
    // bound lies below the lower one.
    handler->activeBrushIndex = size == 0 ? -1 : std::clamp(brushIndex, 0, size - 1);
    if (valid && deps.viewport && deps.viewport->interactorStyle()
        && handler->brushes[static_cast<std::size_t>(brushIndex)])
        setCursorRadius(handler->brushes[static_cast<std::size_t>(brushIndex)]->size);
    handler->refreshTargetMesh();
    render();
    // Choosing a brush closes the replace chain: a later strength or falloff change adds a new
    // sculpt on top instead of undoing the last one.
    lastSculptReplaceable = false;
    lastSculptBrushIndex = -1;
}

void MeshEditingController::onRequestBrushSettings(int brushIndex)
{
    SculptHandler* handler = sculptHandler();
    SculptTool* panel = sculptPanel();
    if (!handler || !panel || !handler->isValidBrushIndex(brushIndex))
        return;
    const Brush& b = *handler->brushes[static_cast<std::size_t>(brushIndex)];
    // The panel takes the size as an integer, so a fraction is cut off: 12.7 is shown as 12. The
    // stored brush keeps its exact value.
    panel->setBrushSettings(brushIndex, static_cast<int>(b.type), static_cast<int>(b.size),
        QColor(b.color[0], b.color[1], b.color[2]), b.smoothingPasses, b.strength, b.transitionMultiplier,
        b.x1, b.x2, b.k);
}

} // namespace application
