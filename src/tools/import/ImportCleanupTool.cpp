/*
 * Runs the cleanup brush on the default mesh, driven by events from the bus. A stroke starts by
 * building a locator, copying the mask and attaching the overlay; moves add dabs, and the end
 * compares the mask with the copy and records the difference as one command. Apply cuts the marked
 * region out of the surface, reset wipes the marks. Strokes and recolouring depend on the active
 * flag, and the locator, link flag and mask copy belong to the current stroke.
 */
#include "tools/import/ImportCleanupTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "tools/import/CleanupMaskPaint.h"
#include "tools/import/CleanupMaskStrokeCommand.h"
#include "tools/sculpt/CleanupCommand.h"
#include "viewport/BrushStrokeEvents.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "core/ViewportEvents.h"
#include "viewport/VtkWidget.h"

#include <vtkCamera.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPointSet.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTriangleFilter.h>

#include <chrono>
#include <cmath>

namespace {

/// Shortest time between two renders while painting.
constexpr std::int64_t kRenderIntervalNs = 40'000'000;

/// The mesh's "cleanupMask" when it is a float array (any size), else null.
vtkFloatArray* floatMaskOf(vtkPolyData* polyData)
{
    return polyData ? vtkFloatArray::SafeDownCast(polyData->GetPointData()->GetArray(kCleanupMaskArrayName))
                    : nullptr;
}

bool anyMarked(vtkFloatArray* mask)
{
    // Uses the same 0.5 threshold as the cut, so a mask with nothing but weaker smoothed values
    // does not start one.
    for (vtkIdType i = 0; i < mask->GetNumberOfValues(); ++i) {
        if (mask->GetValue(i) >= 0.5f)
            return true;
    }
    return false;
}

void clearMask(vtkFloatArray* mask, vtkPolyData* polyData)
{
    mask->FillValue(0.0f);
    mask->Modified();
    polyData->Modified();
}

/// The scan without the part where the interpolated mask is at least 0.5,
/// cut along the 0.5 level, triangulated and cleaned; without the mask array.
vtkSmartPointer<vtkPolyData> cutMarkedRegion(vtkPolyData* polyData)
{
    // Working on a copy keeps the change of active scalars, and everything after it, away from the
    // mesh on screen.
    vtkSmartPointer<vtkPolyData> copy = deepCopyPolyData(polyData);
    copy->GetPointData()->SetActiveScalars(kCleanupMaskArrayName);
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(copy);
    clip->SetValue(0.5);
    // Keeps the side below 0.5. On an edge whose ends hold 0 and 0.8 the new point lies at 0.5 /
    // 0.8 = 0.625 of the way from the end with 0.
    clip->InsideOutOn();
    clip->Update();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clip->GetOutputPort());
    triangles->Update();
    // Merges coincident points and drops those that no remaining cell uses.
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(clean->GetOutput());
    // The clipped mask belongs to the old marks; without it the next stroke on this surface starts
    // from a new all-zero array.
    result->GetPointData()->RemoveArray(kCleanupMaskArrayName);
    return result;
}

} // namespace

vtkRenderer* ImportCleanupDependencies::sceneRenderer() const
{
    // An explicitly given renderer wins over the viewport's scene layer; the result is null when
    // neither is there.
    if (renderer)
        return renderer;
    RenderingHandler* layer = viewport ? viewport->sceneLayer() : nullptr;
    return layer ? layer->renderer() : nullptr;
}

ImportCleanupTool::ImportCleanupTool(const ImportCleanupDependencies& dependencies)
    : deps_(dependencies)
    , overlay_(std::make_unique<ImportCleanupMaskOverlay>())
    , ids_(vtkSmartPointer<vtkIdList>::New())
{
}

ImportCleanupTool::~ImportCleanupTool()
{
    // The handlers capture this object, so they must leave the bus before it goes away. The
    // overlay, destroyed afterwards, restores the mapper by itself.
    if (deps_.bus) {
        for (std::uint64_t id : subscriptions_)
            deps_.bus->unsubscribe(id);
    }
}

void ImportCleanupTool::registerEvents()
{
    EventBus* bus = deps_.bus;
    // A second call does nothing; subscribing twice would paint two dabs for one mouse move.
    if (!bus || !subscriptions_.empty())
        return;
    auto& s = subscriptions_;
    s.push_back(bus->subscribe<ImportCleanupStartedEvent>(
        [this](ImportCleanupStartedEvent& e) { startStroke(e.x, e.y, e.rightButton); }));
    s.push_back(bus->subscribe<ImportCleanupUpdatedEvent>([this](ImportCleanupUpdatedEvent& e) {
        // Moves count only within a stroke that startStroke accepted, and stop painting as soon as
        // the tool is deactivated.
        if (active_ && painting_)
            paintAt(e.x, e.y);
    }));
    s.push_back(
        bus->subscribe<ImportCleanupFinishedEvent>([this](ImportCleanupFinishedEvent&) { finishStroke(); }));
    s.push_back(bus->subscribe<ImportCleanupBrushSizeChangedEvent>(
        [this](ImportCleanupBrushSizeChangedEvent& e) { setBrushSize(e.value); }));
    s.push_back(bus->subscribe<ImportCleanupSmoothModeChangedEvent>(
        [this](ImportCleanupSmoothModeChangedEvent& e) { setSmoothMode(e.on); }));
    s.push_back(bus->subscribe<ImportCleanupApplyRequestedEvent>(
        [this](ImportCleanupApplyRequestedEvent&) { apply(); }));
    s.push_back(bus->subscribe<ImportCleanupResetRequestedEvent>(
        [this](ImportCleanupResetRequestedEvent&) { reset(); }));
    s.push_back(bus->subscribe<CleanupMaskChangedEvent>([this](CleanupMaskChangedEvent&) {
        // An undo or redo can arrive while the tool is inactive; the mask values still change, but
        // the mesh must keep its own colours.
        if (!active_)
            return;
        // After a reset the overlay let go of the mapper; take it again so a
        // later reset can give the mesh its colours back.
        if (!overlay_->captured()) {
            if (Mesh* mesh = defaultMesh())
                overlay_->attach(mesh->polyData, mesh->actor);
        }
        overlay_->applyColouring();
        render();
    }));
}

Mesh* ImportCleanupTool::defaultMesh() const
{
    return scene::defaultMesh(deps_.sceneModel);
}

vtkPolyData* ImportCleanupTool::defaultPolyData() const
{
    Mesh* mesh = defaultMesh();
    return mesh ? mesh->polyData.Get() : nullptr;
}

void ImportCleanupTool::render()
{
    if (ortivex::ISceneView* view = deps_.view())
        view->requestRender();
}

void ImportCleanupTool::renderThrottled()
{
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    // With a render at 0 ms, dabs at 10 and 30 ms are painted without one and a dab at 45 ms
    // renders again. finishStroke renders without this limit, so the last dabs do show up.
    if (renderedOnce_ && now - lastRenderNs_ < kRenderIntervalNs)
        return;
    render();
    lastRenderNs_ = now;
    renderedOnce_ = true;
}

void ImportCleanupTool::deactivate()
{
    active_ = false;
    reset();
}

void ImportCleanupTool::setBrushSize(double size)
{
    // Zero, negative and NaN sizes are ignored and the previous radius stays. The value is used
    // directly as the dab radius.
    if (size > 0.0)
        brushRadius_ = size;
}

void ImportCleanupTool::startStroke(double x, double y, bool erase)
{
    erase_ = erase;
    Mesh* mesh = defaultMesh();
    vtkPolyData* polyData = defaultPolyData();
    // A non-null polydata also proves that the mesh was found, which is why mesh is used further
    // down without a check of its own.
    if (!active_ || !deps_.sceneModel || !deps_.sceneRenderer() || !polyData
        || polyData->GetNumberOfPoints() == 0)
        return;
    painting_ = true;
    // Locator and links are prepared anew for the stroke, since the surface may have been replaced
    // since the last one.
    locator_ = buildCleanupLocator(polyData);
    linksReady_ = false;
    vtkFloatArray* mask = ensureCleanupMask(polyData);
    strokeSnapshot_.clear();
    // A real copy is needed because the dabs write into the array in place. It is taken before the
    // first dab, so it holds the values that undo has to bring back.
    if (mask)
        strokeSnapshot_.assign(mask->GetPointer(0), mask->GetPointer(0) + mask->GetNumberOfValues());
    // Attached before anything is painted, so the overlay captures the mesh's own colouring.
    overlay_->attach(polyData, mesh->actor);
    // The press itself paints one dab, so a click without movement leaves a mark.
    paintAt(x, y);
}

void ImportCleanupTool::paintAt(double x, double y)
{
    Mesh* mesh = defaultMesh();
    vtkRenderer* renderer = deps_.sceneRenderer();
    MeshHandler* meshes = deps_.sceneModel ? deps_.sceneModel->getMeshHandler() : nullptr;
    if (!meshes || !renderer || !locator_ || !mesh || !mesh->polyData)
        return;
    vtkPolyData* polyData = mesh->polyData;
    // The locator works on a points-only dataset that shares the mesh's points object. Comparing
    // the two pointers shows whether its ids still refer to this surface; on a replaced one they
    // would mark unrelated points.
    auto* located = vtkPointSet::SafeDownCast(locator_->GetDataSet());
    if (!located || located->GetPoints() != polyData->GetPoints())
        return; // the scan was replaced during the stroke
    const PickedPoint hit = meshes->pickPointOnMesh(mesh, renderer, x, y);
    // A ray that misses the mesh skips this dab but not the stroke, which goes on when the cursor
    // is back over the surface.
    if (!hit)
        return;
    if (!ensureCleanupMask(polyData))
        return;
    CleanupBrushDab dab;
    dab.centre = *hit;
    dab.radius = brushRadius_;
    dab.erase = erase_;
    dab.smooth = smoothMode_;
    // Asking a VTK renderer for its active camera creates one when there is none, so its existence
    // is checked first. Without a camera the dab marks points whatever their facing.
    if (renderer->IsActiveCameraCreated()) {
        double eye[3];
        renderer->GetActiveCamera()->GetPosition(eye);
        dab.cameraPosition = std::array<double, 3> {eye[0], eye[1], eye[2]};
    }
    if (dab.smooth && !dab.erase && !linksReady_) {
        polyData->BuildLinks(); // once per stroke; smoothing walks the point-cell links
        linksReady_ = true;
    }
    // The id list is a member and is reused from dab to dab, which saves an allocation on every
    // mouse move.
    paintCleanupMask(polyData, locator_, dab, ids_);
    overlay_->applyColouring();
    renderThrottled();
}

void ImportCleanupTool::finishStroke()
{
    painting_ = false;
    // Comes before the early returns, because the throttle may have held back the picture of the
    // last dabs.
    render();
    vtkFloatArray* mask = floatMaskOf(defaultPolyData());
    std::vector<float> snapshot;
    // The swap empties the member, so a second finish event without a new stroke records nothing.
    snapshot.swap(strokeSnapshot_);
    if (!deps_.sceneModel || !deps_.commands || snapshot.empty() || !mask)
        return;
    std::vector<MaskChange> changes;
    // The mask may have been replaced by one of another size during the stroke; the comparison
    // stays within the shorter of the two.
    const vtkIdType n
        = std::min<vtkIdType>(static_cast<vtkIdType>(snapshot.size()), mask->GetNumberOfValues());
    for (vtkIdType i = 0; i < n; ++i) {
        const float before = snapshot[static_cast<std::size_t>(i)];
        const float after = mask->GetValue(i);
        // Painting 1 over an existing 1 adds no entry, so a stroke over marked ground alone leaves
        // no step in the history.
        if (before != after || std::isnan(before) || std::isnan(after))
            changes.push_back(MaskChange {i, before, after});
    }
    if (changes.empty())
        return;
    deps_.commands->pushCommand(
        std::make_unique<CleanupMaskStrokeCommand>(deps_.sceneModel, deps_.view(), std::move(changes)));
}

void ImportCleanupTool::apply()
{
    Mesh* mesh = defaultMesh();
    vtkPolyData* polyData = defaultPolyData();
    vtkFloatArray* mask = floatMaskOf(polyData);
    if (!deps_.sceneModel || !deps_.sceneRenderer() || !mask || !anyMarked(mask))
        return;
    // Computed before the scene is touched, so the returns below can leave mesh, marks and colours
    // as they are.
    vtkSmartPointer<vtkPolyData> result = cutMarkedRegion(polyData);
    if (result->GetNumberOfCells() == 0)
        return; // everything marked: nothing changes and the mask stays

    // The command needs the concrete module class. Without it, a view or a command manager, the
    // surface is swapped directly further down and no undo step is recorded.
    auto* module = dynamic_cast<MeshModule*>(deps_.sceneModel);
    ortivex::ISceneView* view = deps_.view();
    std::unique_ptr<CleanupCommand> command;
    if (deps_.commands && module && view) {
        command = std::make_unique<CleanupCommand>(module, view, result, afterApply);
        // A locked history would refuse the cut after the marks were cleared:
        // keep the marks instead.
        if (deps_.commands->rejectIfHistoryLocked("executeCommand", command.get()))
            return;
    }
    // Overlay and marks go first, so the command starts from a mesh with its own colours and an
    // all-zero mask.
    overlay_->restore();
    clearMask(mask, polyData);
    if (command) {
        deps_.commands->executeCommand(std::move(command));
        return;
    }
    // The assignment may release the old surface, so polyData and mask must not be used after it.
    // The mapper needs the new data as well, or it would go on drawing the old one.
    mesh->polyData = result;
    mesh->mapper->SetInputData(result);
    render();
}

void ImportCleanupTool::reset()
{
    vtkPolyData* polyData = defaultPolyData();
    // Clears the marks of all strokes at once without recording a command. The overlay then lets
    // go, and the next stroke or mask change attaches it again.
    if (vtkFloatArray* mask = deps_.sceneModel ? floatMaskOf(polyData) : nullptr)
        clearMask(mask, polyData);
    overlay_->restore();
    render();
}
