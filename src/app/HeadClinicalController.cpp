// Head clinical controller: binding, shared helpers and the slice operations
// of the head slicer panel (add, remove, move, reset, re-slice).

#include "app/HeadClinicalController.h"

#include "app/HeadClinicalEvents.h"
#include "core/EventBus.h"
#include "core/MainThreadBusyScope.h"
#include "core/ToolManager.h"
#include "scene/HeadLayerHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/MeshLookup.h"
#include "tools/common/ToolJobPool.h"
#include "tools/headanalysis/HeadSlicerEvents.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceTemplate.h"

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace application {

namespace {

constexpr int kHeadSlicerTool = 14;
// Strict limit for treating two z values as one slice: a request at 20.0004 finds the slice at 20,
// while one at 20.002 does not. Adding, removing, moving and unfocusing all match heights with it.
constexpr double kSameHeightMm = 0.001;

} // namespace

std::vector<double> volumeTableHeights(const QList<double>& sliceHeights, double zmin, double zmax)
{
    std::vector<double> sorted(sliceHeights.begin(), sliceHeights.end());
    // The base joins the list before sorting because it need not be the lowest height. Slices at
    // -10 and 20 on a mesh from -30 to 80 give -10, 0, 20; slices at 20 and 40 on a mesh from 12
    // to 80 give 12, 20, 40.
    sorted.push_back(zmin <= 0.0 && 0.0 <= zmax ? 0.0 : zmin);
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> heights;
    for (double h : sorted) {
        // The distance is taken from the last height kept, not from the last one seen, so close
        // values cannot chain away: 0, 0.00006 and 0.00012 keep 0 and 0.00012.
        if (heights.empty() || std::abs(h - heights.back()) >= 1e-4)
            heights.push_back(h);
    }
    return heights;
}

std::vector<double> automaticSliceHeights(std::optional<int> widestHeightMm)
{
    std::vector<double> heights {0.0, 10.0, 20.0, 30.0, 40.0, 60.0};
    // A widest height of 35 yields 0, 10, 20, 30, 35, 40, 60; a widest height of 30 adds nothing,
    // as the duplicate goes below.
    if (widestHeightMm)
        heights.push_back(static_cast<double>(*widestHeightMm));
    std::sort(heights.begin(), heights.end());
    // std::unique drops only equal neighbours, so the sort must come first. Exact comparison is
    // enough because every value is a whole number.
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    return heights;
}

double focusCameraDistance(double extentMm, double viewAngleDeg)
{
    // Written as a negated test so that a NaN extent also takes the fallback distance.
    if (!(extentMm > 1.0))
        return 300.0;
    // Dividing by 360 instead of 180 halves the angle while turning it into radians. At 30
    // degrees, an extent of 200 mm gives 144 / tan(15°), about 537 mm; an extent of 50 mm gives
    // about 134 and is raised to 250.
    const double halfAngle = viewAngleDeg * 3.14159265358979323846 / 360.0;
    return std::max(250.0, 1.2 * (0.6 * extentMm) / std::tan(halfAngle));
}

HeadClinicalController::HeadClinicalController(QObject* parent)
    : QObject(parent)
    , volumeRunner_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()})
    , maxScanRunner_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()})
    , cutRunner_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()})
{
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this] { onUnitChanged(); });
}

HeadClinicalController::~HeadClinicalController()
{
    // The runners cancel what still runs: it has no one left to report to.
    disconnect(legendRowConnection);
}

void HeadClinicalController::bind(const ControllerDeps& newDeps)
{
    // A placement's cuts belong to the workspace let go of; its busy task went with its viewport.
    if (cutRunner_.running()) {
        cutRunner_.cancel();
        maxScanRunning = false;
    }
    placementBusy_ = false;
    deps = newDeps;
    // An empty step means none has been entered since binding; addLayer then leaves the visibility
    // of a new layer alone.
    currentStep.clear();
    coordinateAxesOn = false;
    cornerAxesOn = false;
    // The old connection is dropped first: binding the same viewport again would otherwise deliver
    // each legend click twice.
    disconnect(legendRowConnection);
    legendRowConnection = {};
    if (deps.viewport) {
        legendRowConnection = connect(deps.viewport, &VtkWidget::hudLegendRowToggled, this,
            [this](const QString& key) { onLegendRowToggled(key); });
    }
}

// ---- helpers ------------------------------------------------------------------------

HeadSlicer* HeadClinicalController::slicer() const
{
    // Looked up again on each call, so no engine pointer outlives a rebind. Callers must handle
    // null.
    HeadSlicerService* service = deps.toolContainer ? deps.toolContainer->headSlicerService : nullptr;
    return service ? service->slicer() : nullptr;
}

HeadSlicerTool* HeadClinicalController::slicerPanel() const
{
    return deps.workspace ? deps.workspace->findChild<HeadSlicerTool*>() : nullptr;
}

HeadAlignmentTool* HeadClinicalController::alignmentPanel() const
{
    return deps.workspace ? deps.workspace->findChild<HeadAlignmentTool*>() : nullptr;
}

Mesh* HeadClinicalController::defaultMesh() const
{
    return scene::defaultMesh(deps.meshModule);
}

vtkRenderer* HeadClinicalController::renderer() const
{
    return deps.viewport && deps.viewport->sceneLayer() ? deps.viewport->sceneLayer()->renderer() : nullptr;
}

void HeadClinicalController::render() const
{
    if (deps.viewport && deps.viewport->renderWindow())
        deps.viewport->renderWindow()->Render();
}

void HeadClinicalController::activateTool(int toolId)
{
    if (deps.toolManager)
        deps.toolManager->setActiveTool(toolId);
}

// Also returns -1 when no engine is bound, so a negative result alone does not prove that the
// height is free; callers test the engine too.
int HeadClinicalController::sliceIdAt(double z) const
{
    HeadSlicer* s = slicer();
    if (!s)
        return -1;
    for (const auto& [id, slice] : s->slices) {
        if (std::abs(slice.heightMm - z) < kSameHeightMm)
            return id;
    }
    return -1;
}

void HeadClinicalController::setBusyText(const QString& text)
{
    if (HeadSlicerTool* panel = slicerPanel())
        panel->setBusyText(text);
}

void HeadClinicalController::fillPanelRow(double z, const HeadSlicer::SliceRecord& s)
{
    if (HeadSlicerTool* panel = slicerPanel())
        panel->updateSliceRow(
            z, s.apChordMm, s.mlChordMm, s.diagonal1Mm, s.diagonal2Mm, s.rminMm, s.rmaxMm, s.hullPerimeterMm);
}

void HeadClinicalController::publishComputedRows()
{
    HeadSlicer* s = slicer();
    if (!s || !deps.eventBus)
        return;
    // Rows are collected from the whole engine, so listeners receive the full set and not just the
    // slice that changed. An empty set is not published here.
    std::vector<HeadSlicerSliceRow> rows = toPublishedRows(s->collectSliceRows());
    if (!rows.empty())
        deps.eventBus->publish(HeadSlicerSlicesReadyEvent {std::move(rows)});
}

// Takes the measurement props out of the view only; the slice records and the layer tubes stay.
// The diagonal labels are removed separately from the props that sliceActors returns.
void HeadClinicalController::removeAllSliceActors()
{
    HeadSlicer* s = slicer();
    vtkRenderer* ren = renderer();
    if (!s || !ren)
        return;
    for (auto& [id, slice] : s->slices) {
        for (const auto& prop : s->sliceActors(id))
            ren->RemoveViewProp(prop);
        if (slice.diagonal1Label)
            ren->RemoveViewProp(slice.diagonal1Label);
        if (slice.diagonal2Label)
            ren->RemoveViewProp(slice.diagonal2Label);
    }
}

// ---- slices ------------------------------------------------------------------------------

void HeadClinicalController::onAddLayerRequested(double z)
{
    addLayer(z, nullptr);
}

// A non-null `built` is moved from once the early checks pass, so the caller must not use its
// contents afterwards. When the height is already taken or there is no mesh, the call returns
// before touching it.
void HeadClinicalController::addLayer(double z, HeadSlicer::SliceRecord* built)
{
    activateTool(kHeadSlicerTool);
    HeadSlicer* s = slicer();
    if (!s || sliceIdAt(z) >= 0)
        return;
    Mesh* mesh = defaultMesh();
    if (!mesh || !mesh->polyData)
        return;
    // A cut here holds the main thread for as long as the mesh is large.
    const MainThreadBusyScope busy(built ? nullptr : deps.eventBus);
    // The engine gets the current mesh before any cut, so the slice matches the geometry now in
    // the scene.
    s->setMesh(mesh->polyData, true);
    const int id = built ? s->adoptSlice(std::move(*built)) : s->addSlice(z);
    HeadSlicer::SliceRecord* slice = s->findSlice(id);
    // A slice that misses the mesh gets no tube and no panel row, and does not restart the
    // volumes.
    if (slice && slice->hasContour) {
        HeadLayerHandler* layers = deps.meshModule->getHeadLayerHandler();
        if (layers) {
            auto layer = storeHeadLayer(layers->layers, id, slice->contourPolyData, z);
            // Slices re-made on another step (after an alignment) wait hidden for the slicer step.
            if (layer && layer->actor && !currentStep.empty())
                layer->actor->SetVisibility(currentStep == "head_slicer");
            if (vtkRenderer* ren = renderer())
                ren->AddActor(layer->actor);
            // A placement draws once at its end: a frame of a large scan takes longer than a slice.
            if (!batchAdding)
                render();
        }
        if (HeadSlicerTool* panel = slicerPanel()) {
            // The row has to exist before it can be filled; both calls address it by z, not by
            // slice id.
            panel->addSliceRow(z);
            fillPanelRow(z, *slice);
        }
        // In a batch, the volume run, the redraw and the publishing are skipped for each slice, so
        // their cost does not grow with the number of slices placed.
        if (!batchAdding)
            updateAllVolumes();
    }
    if (!batchAdding)
        publishComputedRows();
}

void HeadClinicalController::onRemoveLayerRequested(double z)
{
    activateTool(kHeadSlicerTool);
    HeadSlicer* s = slicer();
    const int id = sliceIdAt(z);
    if (!s || id < 0)
        return;
    // Focus is left while the slice still exists. Matching by id or by height covers a focus
    // recorded under either one.
    if (sliceFocused && (focusedSliceId == id || std::abs(focusedZ - z) < kSameHeightMm))
        onUnfocusSliceRequested();
    vtkRenderer* ren = renderer();
    // The props are fetched from the engine through the id, so they must leave the renderer before
    // removeSlice drops the record.
    if (ren) {
        for (const auto& prop : s->sliceActors(id))
            ren->RemoveViewProp(prop);
        const HeadSlicer::SliceRecord* slice = s->findSlice(id);
        if (slice && slice->diagonal1Label)
            ren->RemoveViewProp(slice->diagonal1Label);
        if (slice && slice->diagonal2Label)
            ren->RemoveViewProp(slice->diagonal2Label);
    }
    if (HeadLayerHandler* layers = deps.meshModule ? deps.meshModule->getHeadLayerHandler() : nullptr) {
        auto it = layers->layers.find(id);
        // The renderer holds its own reference to the actor, so erasing the layer alone would
        // leave the tube on screen.
        if (it != layers->layers.end() && ren && it->second)
            ren->RemoveActor(it->second->actor);
        eraseHeadLayer(layers->layers, id);
    }
    s->removeSlice(id);
    if (HeadSlicerTool* panel = slicerPanel())
        panel->removeSliceRow(z);
    // Started after the removal, so the table is computed without this height.
    updateAllVolumes();
    render();
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(HeadSlicerSliceRemovedEvent {z});
}

void HeadClinicalController::onLayerZChanged(double oldZ, double newZ)
{
    activateTool(kHeadSlicerTool);
    HeadSlicer* s = slicer();
    const int id = sliceIdAt(oldZ);
    if (!s || id < 0)
        return;
    const MainThreadBusyScope busy(deps.eventBus);
    // A refused move ends here with the layer, the panel row and the volumes as they were.
    if (!s->setSliceHeight(id, newZ))
        return;
    const HeadSlicer::SliceRecord* slice = s->findSlice(id);
    HeadLayerHandler* layers = deps.meshModule ? deps.meshModule->getHeadLayerHandler() : nullptr;
    if (layers && slice) {
        // Moving keeps the slice's id, so its layer is found under the same key and updated in
        // place.
        auto it = layers->layers.find(id);
        if (it != layers->layers.end() && it->second && slice->contourPolyData) {
            it->second->setContour(slice->contourPolyData);
            it->second->applyStyle();
            it->second->z = newZ;
        }
    }
    if (slice && slice->hasContour) {
        fillPanelRow(newZ, *slice);
        updateAllVolumes();
    }
    render();
}

void HeadClinicalController::onShowPlanesToggled(bool visible)
{
    (void)visible;
}

void HeadClinicalController::resetSlices()
{
    // Unfocusing comes first, while the slices and layers it may refer to are still there.
    if (sliceFocused)
        onUnfocusSliceRequested();
    if (HeadLayerHandler* layers = deps.meshModule ? deps.meshModule->getHeadLayerHandler() : nullptr)
        clearHeadLayers(layers->layers, renderer());
    if (HeadSlicer* s = slicer())
        s->clearSlices();
    // Published after the engine is cleared, so listeners learn of the emptied set.
    if (HeadSlicerService* service = deps.toolContainer ? deps.toolContainer->headSlicerService : nullptr)
        service->publishSlicesReady(deps.eventBus);
    if (HeadSlicerTool* panel = slicerPanel())
        panel->resetSlices();
    focusedSliceId = -1;
    focusedZ = 0.0;
    focusProps.clear();
    hoverTargets.clear();
    // This is a raw pointer whose prop may have been kept alive by the lists just cleared, so it
    // must not outlive them.
    hoveredProp = nullptr;
    render();
}

void HeadClinicalController::reapplySlicesAfterAlignment()
{
    HeadSlicer* s = slicer();
    Mesh* mesh = defaultMesh();
    if (!deps.toolContainer || !deps.meshModule || !s || s->slices.empty() || !mesh || !mesh->polyData)
        return;
    // Every slice is cut again on the main thread.
    const MainThreadBusyScope busy(deps.eventBus);
    s->setMesh(mesh->polyData, true);
    // Both values are copied before unfocusing, which can reset them; the copies decide whether
    // focus returns at the end.
    const bool wasFocused = sliceFocused;
    const double wasFocusedZ = focusedZ;
    if (sliceFocused)
        onUnfocusSliceRequested();
    HeadLayerHandler* layers = deps.meshModule->getHeadLayerHandler();
    for (auto& [id, slice] : s->slices) {
        // Passing the unchanged height forces a new cut on the moved mesh. The outcome is read
        // from the record's contour, not from the return value.
        s->setSliceHeight(id, slice.heightMm);
        if (layers) {
            auto it = layers->layers.find(id);
            if (it != layers->layers.end() && it->second) {
                // A slice that no longer meets the moved head keeps its record, layer and row: the
                // tube is hidden and the row shows zeros instead of stale measurements. A later
                // alignment can bring it back.
                const bool shown = slice.hasContour && slice.contourPolyData;
                if (shown) {
                    it->second->setContour(slice.contourPolyData);
                    it->second->applyStyle();
                }
                it->second->actor->SetVisibility(shown);
            }
        }
        if (HeadSlicerTool* panel = slicerPanel()) {
            if (slice.hasContour)
                fillPanelRow(slice.heightMm, slice);
            else
                panel->updateSliceRow(slice.heightMm, 0, 0, 0, 0, 0, 0, 0);
        }
    }
    // Run once after the loop, when every slice has its new contour, rather than once per slice.
    updateAllVolumes();
    if (HeadSlicerService* service = deps.toolContainer->headSlicerService)
        service->publishSlicesReady(deps.eventBus);
    // Focus returns only after all cuts are renewed, so the view is built from the new contour. A
    // slice focused at -5 stays unfocused.
    if (wasFocused && wasFocusedZ >= 0.0)
        onFocusSliceRequested(wasFocusedZ);
    render();
}

} // namespace application
