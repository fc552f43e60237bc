/*
 * Runs the mould tool's interaction on the scan: bus events turn clicks into loop markers, the
 * closed loop splits the scan's cells into two sides, and the side to be raised is coloured. Loop
 * points are inserted and the loop is closed through the command manager; recomputeRegions then
 * fills seedSide_ and otherSideCells_, and paintRegions writes them into the "MoldDepth" point
 * array. prepareColouring points the mesh mapper at that array and keeps the earlier state in
 * saved_ until deactivate restores it. Both activate and deactivate clear the loop, and clicks are
 * ignored while a preview is shown or a job runs.
 */
#include "tools/mould/MoldHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/MarkerEvents.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/crop/CropCommands.h"
#include "tools/crop/CropSpline.h"
#include "tools/cut/SplineLoopCutService.h"
#include "tools/mould/MoldDepth.h"
#include "tools/mould/MoldEvents.h"
#include "tools/mould/MoldLandmarkCommands.h"
#include "tools/mould/MoldTrimLineStrategy.h"
#include "tools/region/LoopMarkerEditing.h"
#include "tools/region/RegionSelectMarkerCommands.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWeakPointer.h>

#include <QString>

namespace {

constexpr double kLoopMarkerSize = 4.0;
constexpr double kHighlightColour[3] = {1.0, 0.55, 0.15};

// The legend is built as HTML, so characters such as < or & in a translation have to be escaped to
// show up as text.
QString escapedText(const char* key)
{
    return Lang::tr(key).toHtmlEscaped();
}

} // namespace

/// The mesh mapper's colouring before the tool changed it.
struct MoldHandler::SavedMapperState {
    // Weak, so it turns null when the mapper is destroyed and restoreColouring then skips it. It
    // also tells prepareColouring whether the mesh has been given another mapper since.
    vtkWeakPointer<vtkMapper> mapper;
    // Stays empty when no named array was active or when the active one was the mould's own.
    std::string activeScalars;
    int scalarVisibility = 0;
    int scalarMode = 0;
    int colorMode = 0;
    int interpolateBeforeMapping = 0;
    int useLookupTableScalarRange = 0;
    int arrayAccessMode = 0;
    int arrayId = -1;
    std::string arrayName;
    // A counted reference keeps the earlier table alive while the mapper uses the tool's table.
    vtkSmartPointer<vtkScalarsToColors> lookupTable;
    double range[2] = {0.0, 1.0};
};

MoldHandler::MoldHandler(const MoldToolContext& context)
    : context_(context)
    , spline_(std::make_unique<CropSpline>(context.bus, context.viewport, context.scene))
    , runner_(ToolJobServices {context.dispatcher, context.commands, nullptr, {}})
{
}

MoldHandler::~MoldHandler()
{
    // The subscribed handlers capture this object, so they must be gone from the bus before it is
    // destroyed.
    if (context_.bus)
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    // The history outlives the workspace's tools: its landmark and loop marker
    // commands point at this handler, its closed flag and its spline.
    if (context_.commands) {
        context_.commands->removeCommandsByCategory("mold_landmark");
        context_.commands->removeCommandsByCategory("marker");
    }
}

// Subscribes a handler and keeps its id for the destructor. The bus must not be null here;
// subscribeEvents checks that before its first call.
template <typename E, typename F> void MoldHandler::on(F handler)
{
    subscriptions_.push_back(context_.bus->subscribe<E>(std::function<void(E&)>(std::move(handler))));
}

void MoldHandler::subscribeEvents()
{
    // A second call does nothing; otherwise each event would be handled twice.
    if (!context_.bus || !subscriptions_.empty())
        return;
    on<MoldActivateRequestedEvent>([this](MoldActivateRequestedEvent&) { activate(); });
    on<MoldClickedEvent>([this](MoldClickedEvent& e) { click(e.x, e.y, e.renderer); });
    // grabProbe does not test the tool's state itself. click does so before calling it, and this
    // direct path has to do the same.
    on<MoldGrabProbeEvent>([this](MoldGrabProbeEvent& e) {
        if (active_ && !previewActive_ && !runner_.running())
            grabProbe(e.x, e.y, e.renderer);
    });
    on<MoldHoverEvent>([this](MoldHoverEvent& e) { hover(e.x, e.y, e.renderer); });
    on<MoldMarkerDragEvent>([this](MoldMarkerDragEvent& e) { markerDrag(e.index, e.x, e.y); });
    on<MoldMarkerDragEndEvent>([this](MoldMarkerDragEndEvent& e) { markerDragEnd(e.index); });
    on<MoldParamsChangedEvent>(
        [this](MoldParamsChangedEvent& e) { setParams(e.depthMm, e.bandMm, e.smoothingPasses); });
    on<MoldApplyRequestedEvent>([this](MoldApplyRequestedEvent&) { applyMold(); });
    on<MoldConfirmRequestedEvent>([this](MoldConfirmRequestedEvent&) { confirm(); });
    on<MoldBackToSplineRequestedEvent>([this](MoldBackToSplineRequestedEvent&) { backToSpline(); });
    on<MoldClearRequestedEvent>([this](MoldClearRequestedEvent&) { clear(); });
    on<MoldRegionSideToggledEvent>([this](MoldRegionSideToggledEvent& e) { setOtherSide(e.otherSide); });
    on<MoldTrimLineTypeChangedEvent>(
        [this](MoldTrimLineTypeChangedEvent& e) { changeTrimLineType(e.index); });
    on<MoldTrimLinePickRefRequestedEvent>(
        [this](MoldTrimLinePickRefRequestedEvent&) { startPickingLandmarks(); });
    on<MoldTrimLineUndoRefRequestedEvent>([this](MoldTrimLineUndoRefRequestedEvent&) { undoLandmark(); });
    on<MoldTrimLineRedoRefRequestedEvent>([this](MoldTrimLineRedoRefRequestedEvent&) { redoLandmark(); });
    on<MoldTrimLineGenerateRequestedEvent>(
        [this](MoldTrimLineGenerateRequestedEvent&) { generateTrimLine(); });
    on<MoldTrimLineParamsChangedEvent>(
        [this](MoldTrimLineParamsChangedEvent& e) { setTrimLineParams(e.values); });
    // Passing false keeps a "MoldDepth" array that already fits the surface, with its values; an
    // array that is absent or of another size is replaced by zeros.
    on<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) {
        if (!active_)
            return;
        prepareColouring(false);
        render();
    });
    // The tool's own id is left out, so announcing this tool does not shut it down again.
    on<ActiveToolChangedEvent>([this](ActiveToolChangedEvent& e) {
        if (active_ && e.toolId != toolId(ToolType::Mold))
            deactivate();
    });
    on<workspaceStepChangedEvent>([this](workspaceStepChangedEvent&) {
        if (active_)
            deactivate();
    });
}

// ---- services ---------------------------------------------------------------------------

Mesh* MoldHandler::scan() const
{
    return scene::defaultMesh(context_.scene);
}

MarkerHandler* MoldHandler::markers() const
{
    return context_.scene ? context_.scene->getMarkerHandler() : nullptr;
}

// The viewport's scene view takes precedence; the view from the context serves only when there is
// no viewport.
ortivex::ISceneView* MoldHandler::view() const
{
    return context_.viewport ? context_.viewport->sceneView() : context_.view;
}

// Null without a viewport or a scene layer, so callers test the result before using it.
vtkRenderer* MoldHandler::sceneRenderer() const
{
    return context_.viewport && context_.viewport->sceneLayer() ? context_.viewport->sceneLayer()->renderer()
                                                                : nullptr;
}

void MoldHandler::render()
{
    if (ortivex::ISceneView* v = view())
        v->requestRender();
}

void MoldHandler::hint(const std::string& text, int durationMs)
{
    if (context_.bus)
        context_.bus->publish(OverlayHintRequestedEvent {text, durationMs});
}

std::vector<MoldHandler::Point> MoldHandler::markerCentres() const
{
    return regionMarkerCentres(markers());
}

// Two points or fewer enclose nothing, so such a curve is reported as null, just like a missing
// one.
vtkPolyData* MoldHandler::loopPolyline() const
{
    vtkPolyData* curve = spline_ ? spline_->curve() : nullptr;
    return curve && curve->GetNumberOfPoints() > 2 ? curve : nullptr;
}

// Chooses the point that decides which part of the split counts as the seed side: keptSide_ when
// it is set, else the mean of the marker centres. Markers at (0, 0, 0), (3, 0, 0) and (0, 3, 0)
// give (1, 1, 0). Without markers it returns false, even when keptSide_ is set.
bool MoldHandler::seedPoint(Point& seed) const
{
    const std::vector<Point> centres = markerCentres();
    if (centres.empty())
        return false;
    if (keptSide_) {
        seed = *keptSide_;
        return true;
    }
    seed = {0, 0, 0};
    for (const Point& c : centres)
        for (int k = 0; k < 3; ++k)
            seed[k] += c[k] / static_cast<double>(centres.size());
    return true;
}

// ---- activation -------------------------------------------------------------------------

void MoldHandler::activate()
{
    active_ = true;
    if (previewActive_)
        removePreview();
    resetLoop();
    prepareColouring(true);
    if (context_.bus)
        context_.bus->publish(MoldPreviewControlsVisibleEvent {false});
    render();
}

void MoldHandler::deactivate()
{
    active_ = false;
    // Remembered on entry, because the event at the end depends on whether a preview was shown
    // before removePreview ran.
    const bool hadPreview = previewActive_;
    if (hadPreview)
        removePreview();
    resetLoop();
    resetLandmarks();
    updateLegend();
    // Comes after resetLoop, which still works with the loop and legend of the tool; from here on
    // the mesh has its earlier colouring back.
    restoreColouring();
    if (hadPreview && context_.bus)
        context_.bus->publish(MoldPreviewControlsVisibleEvent {false});
    render();
}

// ---- loop -------------------------------------------------------------------------------

void MoldHandler::click(double x, double y, vtkRenderer* renderer)
{
    if (!active_ || previewActive_ || runner_.running())
        return;
    // Grabbing goes first, so that a click on an existing marker does not place another one on top
    // of it.
    if (grabProbe(x, y, renderer))
        return;
    Mesh* mesh = scan();
    if (!context_.scene || !mesh || !renderer)
        return;
    const PickedPoint hit = context_.scene->getInteractionPoint(mesh, x, y, renderer);
    // The click missed the scan.
    if (!hit)
        return;
    if (pickingLandmarks_) {
        if (context_.commands)
            context_.commands->executeCommand(std::make_unique<PickLandmarkCommand>(this, *hit));
        return;
    }
    addLoopPoint(*hit);
}

// While the loop is open, a point is appended, or the loop is closed if the click lands near the
// first marker. Once it is closed, a click inserts a point between existing ones at the index
// closedLoopInsertIndex returns.
void MoldHandler::addLoopPoint(const Point& p)
{
    MarkerHandler* handler = markers();
    if (!spline_ || !handler || !context_.commands)
        return;
    const std::vector<Point> centres = markerCentres();
    const int n = static_cast<int>(centres.size());
    int index = n;
    if (loopClosed_) {
        index = loopedit::closedLoopInsertIndex(p, centres);
    } else {
        spline_->setClosed(false);
        // Three markers are the fewest that enclose an area, so with two a click near the first
        // one just appends a third. The closing click adds no point of its own.
        if (n >= 3 && loopedit::nearFirstMarker(centres, p, loopedit::kCloseRadiusFactor)) {
            context_.commands->executeCommand(
                std::make_unique<CloseCropLoopCommand>(&loopClosed_, handler, view(), spline_.get()));
            // Reads loopClosed_, whose address the command was given, so it has to follow the
            // command.
            recomputeRegions();
            if (context_.bus)
                context_.bus->publish(MoldLoopStateChangedEvent {loopClosed_});
            hint(Lang::tr("ort_mold_loop_closed_hint").toStdString(), 3500);
            return;
        }
    }
    context_.commands->executeCommand(
        std::make_unique<InsertMarkerCommand>(handler, view(), spline_.get(), index, p, kLoopMarkerSize));
    // A new point shifts the border of a closed loop, so both sides must be split again. An open
    // loop has no sides yet.
    if (loopClosed_)
        recomputeRegions();
}

// Previews the closing segment from the last marker to the first while the cursor is near the
// first one. The scan is picked only with more than two markers, when closing is possible, so
// earlier mouse moves cost no pick.
void MoldHandler::hover(double x, double y, vtkRenderer* renderer)
{
    if (loopClosed_ || !spline_)
        return;
    const std::vector<Point> centres = markerCentres();
    Mesh* mesh = scan();
    PickedPoint hit;
    if (centres.size() > 2 && mesh && context_.scene && renderer)
        hit = context_.scene->getInteractionPoint(mesh, x, y, renderer);
    if (hit && loopedit::nearFirstMarker(centres, *hit, loopedit::kPreviewRadiusFactor))
        spline_->showPreviewLine(centres.back(), centres.front());
    else
        spline_->hidePreviewLine();
}

// Returns true when something was grabbed, which tells click to stop. Landmarks take precedence
// over loop markers, and while landmarks are being picked loop markers cannot be grabbed.
bool MoldHandler::grabProbe(double x, double y, vtkRenderer* renderer)
{
    CustomInteractorStyle* style = context_.viewport ? context_.viewport->interactorStyle() : nullptr;
    const int landmark = landmarkUnderCursor(x, y, renderer);
    if (landmark >= 0) {
        grabLandmark(landmark);
        // The style receives -100 in place of a marker id. markerDrag and markerDragEnd recognise
        // a landmark drag by grabbedLandmark_, not by this number.
        if (style)
            style->grabbedMoldMarker = -100;
        return true;
    }
    if (pickingLandmarks_ || !context_.scene || !renderer)
        return false;
    const MarkerHit hit = context_.scene->getInteractionWithAnyMarker(x, y, renderer);
    vtkActor* actor = hit.found && markers() ? loopedit::markerActor(*markers(), hit.id) : nullptr;
    if (!actor)
        return false;
    // The look is saved before the highlight overwrites it; markerDragEnd puts it back and uses
    // highlighted_ to know which marker it belongs to.
    actor->GetProperty()->GetColor(highlightedColour_.data());
    highlightedOpacity_ = actor->GetProperty()->GetOpacity();
    highlighted_ = hit.id;
    actor->GetProperty()->SetColor(kHighlightColour[0], kHighlightColour[1], kHighlightColour[2]);
    actor->GetProperty()->SetOpacity(1.0);
    if (style)
        style->grabbedMoldMarker = hit.id;
    render();
    return true;
}

void MoldHandler::markerDrag(int id, double x, double y)
{
    Mesh* mesh = scan();
    MeshHandler* meshes = context_.scene ? context_.scene->getMeshHandler() : nullptr;
    vtkRenderer* renderer = sceneRenderer();
    if (!mesh || !meshes || !renderer)
        return;
    // Picking on the scan keeps the dragged item on its surface. When the cursor leaves the scan
    // there is no hit and the item stays where it was.
    const PickedPoint hit = meshes->pickPointOnMesh(mesh, renderer, x, y);
    if (grabbedLandmark_ >= 0) {
        if (hit)
            dragGrabbedLandmarkTo(*hit);
        return;
    }
    vtkActor* actor = markers() ? loopedit::markerActor(*markers(), id) : nullptr;
    if (!actor || !hit)
        return;
    // The marker is shifted by the difference between the hit and the centre of its bounds, which
    // works wherever the origin of its geometry lies. Bounds from x = 8 to 12 have their centre at
    // 10, so a hit at x = 13 adds 3.
    double b[6];
    actor->GetBounds(b);
    actor->AddPosition(
        (*hit)[0] - 0.5 * (b[0] + b[1]), (*hit)[1] - 0.5 * (b[2] + b[3]), (*hit)[2] - 0.5 * (b[4] + b[5]));
    // The curve follows each step of the drag, while the regions wait for markerDragEnd, so the
    // scan is not split again on every mouse move.
    syncCropSplineToMarkers(markers(), nullptr, spline_.get());
    render();
}

void MoldHandler::markerDragEnd(int id)
{
    if (grabbedLandmark_ >= 0) {
        endLandmarkDrag();
        return;
    }
    // Ignores the end of a drag for a marker that was not highlighted; a negative highlighted_
    // means there is none.
    if (id != highlighted_ || highlighted_ < 0)
        return;
    if (vtkActor* actor = markers() ? loopedit::markerActor(*markers(), id) : nullptr) {
        actor->GetProperty()->SetColor(highlightedColour_.data());
        actor->GetProperty()->SetOpacity(highlightedOpacity_);
    }
    highlighted_ = -1;
    if (loopClosed_)
        recomputeRegions();
    render();
}

// Cancels a running job and drops the loop, both sides and the kept side. It acts on the markers
// directly and not through a command. The closing event goes out even if there was no loop, so
// listeners end up with the open state in either case.
void MoldHandler::resetLoop()
{
    runner_.cancel();
    loopClosed_ = false;
    keptSide_.reset();
    seedSide_.clear();
    otherSideCells_.clear();
    updateLegend();
    if (spline_) {
        spline_->setClosed(false);
        spline_->hidePreviewLine();
    }
    if (MarkerHandler* handler = markers()) {
        // Counted before the removal, because the event below reports how many markers went.
        const int count = static_cast<int>(handler->markers.size());
        for (auto& [id, marker] : handler->markers)
            if (marker && marker->mesh && marker->mesh->actor)
                marker->mesh->actor->VisibilityOff();
        loopedit::removeAllMarkers(*handler, sceneRenderer());
        if (count > 0 && context_.bus)
            context_.bus->publish(MarkersBeingDeletedEvent {count});
    }
    if (spline_) {
        spline_->clear();
        if (vtkRenderer* r = sceneRenderer())
            r->RemoveActor(spline_->curveActor);
    }
    if (context_.bus)
        context_.bus->publish(MoldLoopStateChangedEvent {false});
}

// ---- regions and colouring --------------------------------------------------------------

void MoldHandler::recomputeRegions()
{
    seedSide_.clear();
    otherSideCells_.clear();
    Mesh* mesh = scan();
    vtkPolyData* loop = loopPolyline();
    Point seed;
    // seedPoint stands last because it fills seed; the block is entered only when it succeeded.
    if (loopClosed_ && mesh && mesh->polyData && loop && seedPoint(seed)) {
        SplineLoopCutService::Partition parts
            = SplineLoopCutService::partitionBySeed(mesh->polyData, loop, seed.data());
        seedSide_ = std::move(parts.seedSide);
        otherSideCells_ = std::move(parts.otherSide);
    }
    paintRegions();
    updateLegend();
}

// The split keeps the cells of both sides, so switching only repaints. A new split is tried only
// when there is none to switch between.
void MoldHandler::setOtherSide(bool otherSide)
{
    otherSide_ = otherSide;
    if (loopClosed_ && (!seedSide_.empty() || !otherSideCells_.empty()))
        paintRegions();
    else
        recomputeRegions();
}

void MoldHandler::setParams(double depthMm, double bandMm, int smoothingPasses)
{
    depth_ = depthMm;
    band_ = bandMm;
    passes_ = smoothingPasses;
}

// Keeps the colour range from collapsing: a depth of 5 gives 0 to 5, while a depth of 0 or below
// gives 0 to 1.
double MoldHandler::colourTop() const
{
    return depth_ > 1e-6 ? depth_ : 1.0;
}

// Gives the points of the side to be raised one flat value, the top of the colour range; the real,
// tapered raise is not computed here. Points on the border between the sides belong to cells of
// both and take the raised value.
void MoldHandler::paintRegions()
{
    Mesh* mesh = scan();
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() == 0)
        return;
    vtkPolyData* pd = mesh->polyData;
    const vtkIdType n = pd->GetNumberOfPoints();
    auto* values = vtkFloatArray::SafeDownCast(pd->GetPointData()->GetArray(kMoldDepthArrayName));
    // The array may be missing or sized for another surface. It is then created anew and looked up
    // again, because the old pointer no longer counts.
    if (!values || values->GetNumberOfTuples() != n) {
        prepareColouring(true);
        values = vtkFloatArray::SafeDownCast(pd->GetPointData()->GetArray(kMoldDepthArrayName));
        if (!values || values->GetNumberOfTuples() != n)
            return;
    }
    values->FillValue(0.0f);
    // By default the cells away from the seed are raised; with otherSide_ set, those on the seed's
    // side.
    const std::vector<vtkIdType>& raised = otherSide_ ? seedSide_ : otherSideCells_;
    const float top = static_cast<float>(colourTop());
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c : raised) {
        if (c < 0 || c >= pd->GetNumberOfCells())
            continue;
        pd->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            values->SetValue(ids->GetId(k), top);
    }
    // SetValue does not change the modification time, so the array, the point data and the mapper
    // are marked by hand; otherwise the old colours could stay on screen.
    values->Modified();
    pd->GetPointData()->Modified();
    if (mesh->mapper)
        mesh->mapper->Modified();
    render();
}

// The legend is shown only for an active tool with a closed loop and a split that has cells. It
// has to be called again after a change to one of these, as resetLoop, recomputeRegions and
// deactivate do.
void MoldHandler::updateLegend()
{
    if (!context_.viewport)
        return;
    if (active_ && loopClosed_ && (!seedSide_.empty() || !otherSideCells_.empty())) {
        context_.viewport->setHudInfoSection("mold",
            QStringLiteral("<font color=\"#ff5959\">%1</font><br><font color=\"#73a6ff\">%2</font>")
                .arg(escapedText("ort_mold_legend_raised"), escapedText("ort_mold_legend_kept")));
    } else {
        context_.viewport->setHudInfoSection("mold", QString());
    }
}

// Saves the mapper's state, makes sure a "MoldDepth" array of the right size exists and is active,
// and sets the mapper to show it. With forceNewArray the values start again at 0.
void MoldHandler::prepareColouring(bool forceNewArray)
{
    Mesh* mesh = scan();
    if (!mesh || !mesh->mapper || !mesh->polyData || mesh->polyData->GetNumberOfPoints() == 0)
        return;
    vtkPolyData* pd = mesh->polyData;
    vtkPolyDataMapper* mapper = mesh->mapper;
    // Saved once per mapper. Saving on each call would record the tool's own colouring as the
    // state to go back to.
    if (!saved_ || saved_->mapper.GetPointer() != mapper) {
        saved_ = std::make_unique<SavedMapperState>();
        saved_->mapper = mapper;
        vtkDataArray* active = pd->GetPointData()->GetScalars();
        // The mould's own array may still be active from earlier use; it is not recorded, so
        // restoreColouring does not bring it back.
        if (active && active->GetName() && std::string(active->GetName()) != kMoldDepthArrayName)
            saved_->activeScalars = active->GetName();
        saved_->scalarVisibility = mapper->GetScalarVisibility();
        saved_->scalarMode = mapper->GetScalarMode();
        saved_->colorMode = mapper->GetColorMode();
        saved_->interpolateBeforeMapping = mapper->GetInterpolateScalarsBeforeMapping();
        saved_->useLookupTableScalarRange = mapper->GetUseLookupTableScalarRange();
        saved_->arrayAccessMode = mapper->GetArrayAccessMode();
        saved_->arrayId = mapper->GetArrayId();
        saved_->arrayName = mapper->GetArrayName() ? mapper->GetArrayName() : "";
        saved_->lookupTable = mapper->GetLookupTable();
        mapper->GetScalarRange(saved_->range);
    }
    const vtkIdType n = pd->GetNumberOfPoints();
    vtkDataArray* existing = pd->GetPointData()->GetArray(kMoldDepthArrayName);
    if (forceNewArray || !existing || existing->GetNumberOfTuples() != n) {
        auto values = vtkSmartPointer<vtkFloatArray>::New();
        values->SetName(kMoldDepthArrayName);
        values->SetNumberOfComponents(1);
        values->SetNumberOfTuples(n);
        values->FillValue(0.0f);
        pd->GetPointData()->RemoveArray(kMoldDepthArrayName);
        pd->GetPointData()->AddArray(values);
    }
    pd->GetPointData()->SetActiveScalars(kMoldDepthArrayName);
    // Built once and reused. The hue runs from blue at the low end to red at the top, so untouched
    // points show blue and raised ones red, in line with the legend.
    if (!lookupTable_) {
        lookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
        lookupTable_->SetNumberOfTableValues(256);
        lookupTable_->SetHueRange(0.667, 0.0);
        lookupTable_->SetSaturationRange(1.0, 1.0);
        lookupTable_->SetValueRange(1.0, 1.0);
        lookupTable_->SetAlphaRange(1.0, 1.0);
        lookupTable_->Build();
    }
    colourByDepth(mapper);
    mapper->Modified();
}

// In this scalar mode VTK reads the active point scalars, so prepareColouring makes "MoldDepth"
// active first. Interpolating before mapping blends the values and not the colours, so a border
// between 0 and the top passes through the hues of the table.
void MoldHandler::colourByDepth(vtkPolyDataMapper* mapper) const
{
    mapper->SetLookupTable(lookupTable_);
    mapper->SetScalarModeToUsePointData();
    mapper->SetColorModeToMapScalars();
    mapper->InterpolateScalarsBeforeMappingOn();
    mapper->SelectColorArray(kMoldDepthArrayName);
    mapper->SetScalarRange(0.0, colourTop());
    mapper->ScalarVisibilityOn();
}

// Undoes prepareColouring and does nothing when no state is saved. The "MoldDepth" array itself
// stays in the point data; it only stops being the active one.
void MoldHandler::restoreColouring()
{
    if (!saved_)
        return;
    Mesh* mesh = scan();
    if (mesh && mesh->polyData) {
        vtkPointData* pointData = mesh->polyData->GetPointData();
        vtkDataArray* active = pointData->GetScalars();
        // The surface may have been replaced since, so the earlier array is made active only if it
        // is still there. Failing that, the mould's array is deactivated, so that it does not go
        // on colouring the scan.
        if (!saved_->activeScalars.empty() && pointData->GetArray(saved_->activeScalars.c_str()))
            pointData->SetActiveScalars(saved_->activeScalars.c_str());
        else if (active && active->GetName() && std::string(active->GetName()) == kMoldDepthArrayName)
            pointData->SetActiveScalars(nullptr);
    }
    // Null when the saved mapper no longer exists; there is then nothing to put back.
    if (vtkMapper* mapper = saved_->mapper.GetPointer()) {
        mapper->SetScalarVisibility(saved_->scalarVisibility);
        mapper->SetScalarMode(saved_->scalarMode);
        mapper->SetColorMode(saved_->colorMode);
        mapper->SetInterpolateScalarsBeforeMapping(saved_->interpolateBeforeMapping);
        mapper->SetUseLookupTableScalarRange(saved_->useLookupTableScalarRange);
        mapper->SetArrayAccessMode(saved_->arrayAccessMode);
        mapper->SetArrayId(saved_->arrayId);
        mapper->SetArrayName(saved_->arrayName.c_str());
        if (saved_->lookupTable)
            mapper->SetLookupTable(saved_->lookupTable);
        mapper->SetScalarRange(saved_->range);
    }
    // Clearing the saved state lets the next prepareColouring record the mapper afresh and makes a
    // second restore harmless.
    saved_.reset();
    if (mesh && mesh->mapper)
        mesh->mapper->Modified();
}
