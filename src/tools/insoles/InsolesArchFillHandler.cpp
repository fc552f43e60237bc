/*
 * Lets the user outline a medial and a lateral arch region on the scan, previews the raised or
 * pressed surface in colour and applies it as an undoable command. Bus events enter through
 * subscribeToEvents and change the region states, from which the visuals, preview and panel state
 * are derived. Boundaries are kept in foot-frame coordinates and edited on the current mesh, while
 * fills are computed on a stored base copy, so that repeated fills do not add up. Mesh signatures
 * tell whether the current mesh still stems from that base; basePolyData must settle this before
 * isMeshDerived is asked.
 */
#include "tools/insoles/InsolesArchFillHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/crop/CropSpline.h"
#include "tools/insoles/ApplyMoldCommand.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesArchFillCommand.h"
#include "tools/insoles/InsolesArchFillEvents.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <cmath>
#include <limits>

using insoles::FootFrame;
using insoles::FootPoint;
using insoles::InsolesArchRegion;

namespace {

// Tool id announced while a boundary is edited; an ActiveToolChangedEvent with a different id ends
// the editing.
constexpr int kArchFillToolId = 64;
// Largest displacement (mm) still treated as no change, in the preview text and in the decision
// whether applying fills or removes.
constexpr double kArchNoDisplacementMm = 0.001;
// Pick radii in display pixels, compared with a strict less-than. Handles are tried first, with
// the wider radius; a click that misses them is tested against the curve.
constexpr double kArchHandlePickPx = 12.0;
constexpr double kArchSplinePickPx = 8.0;
constexpr std::array<double, 3> kArchMedialColour {0.96, 0.62, 0.04};
constexpr std::array<double, 3> kArchLateralColour {0.08, 0.72, 0.65};
constexpr InsolesArchRegion kArchSides[] = {InsolesArchRegion::Medial, InsolesArchRegion::Lateral};

const std::array<double, 3>& archRegionColour(int side)
{
    return side == 0 ? kArchMedialColour : kArchLateralColour;
}

// World point to (forward, medial, up) coordinates in mm from the heel. Plain dot products invert
// archToWorld as long as the axes are perpendicular unit vectors. With origin (10, 0, 0) and the
// default axes, (13, 2, 5) becomes (3, 2, 5).
FootPoint archToFrame(const FootFrame& f, const FootPoint& p)
{
    const FootPoint d {p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]};
    auto dot = [&](const FootPoint& a) { return d[0] * a[0] + d[1] * a[1] + d[2] * a[2]; };
    return {dot(f.forward), dot(f.medial), dot(f.up)};
}

FootPoint archToWorld(const FootFrame& f, const FootPoint& c)
{
    FootPoint w;
    for (int k = 0; k < 3; ++k)
        w[k] = f.origin[k] + c[0] * f.forward[k] + c[1] * f.medial[k] + c[2] * f.up[k];
    return w;
}

std::string archTr(const char* key)
{
    return Lang::tr(key).toStdString();
}

void appendSentence(std::string& text, const std::string& sentence)
{
    if (!text.empty())
        text += ' ';
    text += sentence;
}

} // namespace

// Starts with the medial region enabled and creates one closed spline per side, which lives as
// long as the handler; showing or hiding a region adds or removes its curve actor.
InsolesArchFillHandler::InsolesArchFillHandler(InsolesArchFillContext context)
    : context_(std::move(context))
{
    regions_[0].enabled = true;
    for (int side = 0; side < 2; ++side) {
        auto spline = std::make_unique<CropSpline>(context_.bus, context_.viewport, context_.meshModule);
        spline->setClosed(true);
        const auto& colour = archRegionColour(side);
        spline->curveActor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
        // Keeps the curve out of VTK picking; clicks on it are resolved in screen space by
        // insertControlPointAt.
        spline->curveActor->PickableOff();
        splines_[static_cast<std::size_t>(side)] = std::move(spline);
    }
}

// The subscribed lambdas capture `this`, so they are removed before anything else; the bus must
// therefore still exist here.
InsolesArchFillHandler::~InsolesArchFillHandler()
{
    if (context_.bus)
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    removeOverlayActors();
    if (previewActor_ && previewRenderer_)
        previewRenderer_->RemoveActor(previewActor_);
}

void InsolesArchFillHandler::subscribeToEvents()
{
    EventBus* bus = context_.bus;
    // A second call finds subscriptions and does nothing, so no event is handled twice.
    if (!bus || !subscriptions_.empty())
        return;
    subscriptions_.push_back(bus->subscribe<InsolesArchFillStepActiveEvent>(
        [this](InsolesArchFillStepActiveEvent& e) { setStepActive(e.active); }));
    subscriptions_.push_back(bus->subscribe<InsolesArchFillRegionEnabledEvent>(
        [this](InsolesArchFillRegionEnabledEvent& e) { onRegionEnabled(e.region, e.enabled); }));
    subscriptions_.push_back(bus->subscribe<InsolesArchFillSuggestRequestedEvent>(
        [this](InsolesArchFillSuggestRequestedEvent&) { onSuggestRequested(); }));
    subscriptions_.push_back(bus->subscribe<InsolesArchFillClearRequestedEvent>(
        [this](InsolesArchFillClearRequestedEvent&) { onClearRequested(); }));
    subscriptions_.push_back(bus->subscribe<InsolesArchFillSplineEditEvent>(
        [this](InsolesArchFillSplineEditEvent& e) { onSplineEdit(e.editing); }));
    subscriptions_.push_back(
        bus->subscribe<InsolesArchFillParamsChangedEvent>([this](InsolesArchFillParamsChangedEvent& e) {
            onParamsChanged(e.region, e.amount, e.percent, e.blend);
        }));
    subscriptions_.push_back(
        bus->subscribe<InsolesArchFillPreviewToggledEvent>([this](InsolesArchFillPreviewToggledEvent& e) {
            // Hiding the preview does not publish by itself, so the panel state is sent here for
            // both directions.
            setPreviewEnabled(e.visible);
            publishState();
        }));
    subscriptions_.push_back(bus->subscribe<InsolesArchFillApplyRequestedEvent>(
        [this](InsolesArchFillApplyRequestedEvent&) { applyFill(); }));
    subscriptions_.push_back(bus->subscribe<InsolesArchFillClickedEvent>(
        [this](InsolesArchFillClickedEvent& e) { onCanvasClicked(e.x, e.y); }));
    subscriptions_.push_back(bus->subscribe<InsolesArchFillHandleDragEvent>(
        [this](InsolesArchFillHandleDragEvent& e) { dragHandle(e.index, e.x, e.y); }));
    subscriptions_.push_back(bus->subscribe<InsolesArchFillHandleDragEndEvent>(
        [this](InsolesArchFillHandleDragEndEvent&) { onDragEnd(); }));
    subscriptions_.push_back(bus->subscribe<ActiveToolChangedEvent>(
        [this](ActiveToolChangedEvent& e) { onActiveToolChanged(e.toolId); }));
    subscriptions_.push_back(bus->subscribe<insoles::InsolesLandmarksChangedEvent>(
        [this](insoles::InsolesLandmarksChangedEvent&) { onLandmarksChanged(); }));
    subscriptions_.push_back(
        bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) {
            // The cached locator indexes the replaced surface; currentMeshLocator builds a new one
            // when it is next needed. This happens even while the step is inactive.
            locator_ = nullptr;
            locatorPoly_ = nullptr;
            if (active_) {
                rebuildRegionVisuals();
                updatePreview();
            }
        }));
}

// ---- step, regions and requests ---------------------------------------------------------------

void InsolesArchFillHandler::setStepActive(bool active)
{
    if (active == active_)
        return;
    // Set before the branches, because rebuildRegionVisuals and updatePreview read it: on entry
    // they must draw, and on leaving, the rebuild inside endEditing must draw nothing.
    active_ = active;
    if (active_) {
        previewStatus_.clear();
        // Fills in empty regions without touching a boundary that already exists, so edits survive
        // leaving and re-entering the step.
        suggestRegions(true);
        rebuildRegionVisuals();
        updatePreview();
    } else {
        endEditing();
        previewOn_ = false;
        hidePreview();
        removeOverlayActors();
        render();
    }
    publishState();
}

void InsolesArchFillHandler::onRegionEnabled(int region, bool enabled)
{
    if (region < 0 || region > 1)
        return;
    // Stored even outside the step, where the next entry picks it up. Disabling keeps the control
    // points, so enabling the region again brings the same boundary back.
    regions_[static_cast<std::size_t>(region)].enabled = enabled;
    if (!active_)
        return;
    suggestRegions(true);
    rebuildRegionVisuals();
    updatePreview();
    publishState();
}

void InsolesArchFillHandler::onSuggestRequested()
{
    // An explicit request replaces the boundary of each enabled region, hand edits included.
    suggestRegions(false);
    rebuildRegionVisuals();
    updatePreview();
    publishState();
}

void InsolesArchFillHandler::onClearRequested()
{
    // Empties both regions, disabled ones too, but leaves the mesh alone: a fill applied earlier
    // stays until the next apply, which then finds no region and restores the base.
    for (ArchRegionState& region : regions_)
        region.controlPoints.clear();
    status_ = Lang::tr("ins_arch_region_cleared").arg(Lang::tr("ins_arch_suggest")).toStdString();
    previewOn_ = false;
    hidePreview();
    rebuildRegionVisuals();
    publishState();
}

void InsolesArchFillHandler::onParamsChanged(int region, double amount, bool percent, double blend)
{
    if (region < 0 || region > 1)
        return;
    ArchRegionState& state = regions_[static_cast<std::size_t>(region)];
    state.amount = amount;
    state.percent = percent;
    state.blend = blend;
    // New values change the fill, not the boundary: amount and blend affect the outline again when
    // a region is next suggested.
    updatePreview();
}

void InsolesArchFillHandler::onLandmarksChanged()
{
    // Settles first whether the scan has become a new base. On a mesh that carries a fill the arch
    // height keeps its earlier value, as the fill may have moved the navicular: if 20 mm became 18
    // mm, a 10 % amount would shrink from 2 mm to 1.8 mm on the next run.
    if (base_) {
        basePolyData();
        if (!isMeshDerived())
            recomputeArchHeight();
    }
    refreshAfterChange();
}

void InsolesArchFillHandler::refreshAfterChange()
{
    if (!active_)
        return;
    suggestRegions(true);
    rebuildRegionVisuals();
    updatePreview();
    publishState();
}

void InsolesArchFillHandler::publishState()
{
    if (!context_.bus)
        return;
    // Readiness uses the test of computeFill, a foot frame and at least three control points, but
    // ignores whether the region is enabled.
    const bool frame = context_.store && context_.store->footFrame().has_value();
    InsolesArchFillStateEvent state;
    state.medialReady = frame && regions_[0].controlPoints.size() > 2;
    state.lateralReady = frame && regions_[1].controlPoints.size() > 2;
    state.editing = editing_;
    state.previewOn = previewOn_;
    state.status = status_;
    state.previewStatus = previewStatus_;
    context_.bus->publish(state);
}

void InsolesArchFillHandler::render()
{
    // Prefers the scene view's render request; without a scene view the renderer's window is drawn
    // directly, if there is one.
    if (context_.sceneView)
        context_.sceneView->requestRender();
    else if (vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr)
        if (vtkRenderWindow* window = renderer->GetRenderWindow())
            window->Render();
}

// ---- base mesh --------------------------------------------------------------------------------

vtkPolyData* InsolesArchFillHandler::currentPolyData() const
{
    // The mesh handler is checked before the lookup. The result is borrowed from the mesh and may
    // be null, so callers test it.
    Mesh* mesh = context_.meshModule && context_.meshModule->getMeshHandler()
        ? scene::findMesh(context_.meshModule, "default")
        : nullptr;
    return mesh ? mesh->polyData.Get() : nullptr;
}

// Signature of the current mesh, recomputed when the polydata object or the modification time of
// its points differs from the last call. An in-place edit of the points therefore has to mark them
// modified to be noticed.
std::uint64_t InsolesArchFillHandler::currentSignature(vtkPolyData* current)
{
    const vtkMTimeType time = current->GetPoints() ? current->GetPoints()->GetMTime() : 0;
    if (current != signaturePoly_ || time != signatureTime_) {
        signature_ = insoles::meshSignature(current);
        signaturePoly_ = current;
        signatureTime_ = time;
    }
    return signature_;
}

void InsolesArchFillHandler::recomputeArchHeight()
{
    // Invalidated first, so that a missing frame or navicular leaves no stale height behind and
    // regionAmountMm falls back to measuring the surface.
    archHeight_ = 0.0;
    archHeightValid_ = false;
    if (!context_.store)
        return;
    const auto frame = context_.store->footFrame();
    const auto navicular = context_.store->position(insoles::Navicular);
    if (!frame || !navicular)
        return;
    // Third frame coordinate: the height of the navicular above the plantar plane through the
    // heel, in mm.
    archHeight_ = archToFrame(*frame, *navicular)[2];
    archHeightValid_ = true;
}

// Returns the unfilled surface that fills start from. The known signatures are those of the base
// and of the meshes applied from it, so undo and redo between them keep the base: after one apply
// the list holds base and result, and either one as current mesh answers the same copy.
vtkPolyData* InsolesArchFillHandler::basePolyData()
{
    vtkPolyData* current = currentPolyData();
    if (!current)
        return nullptr;
    const std::uint64_t signature = currentSignature(current);
    if (base_
        && std::find(knownSignatures_.begin(), knownSignatures_.end(), signature) != knownSignatures_.end())
        return base_;
    // Neither the base nor a mesh applied from it (another tool changed the
    // scan): the current mesh becomes the new base.
    base_ = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy, so that later in-place changes of the scan cannot reach the base.
    base_->DeepCopy(current);
    baseSignature_ = signature;
    // Starts the list afresh: results of the previous base no longer count as derived from this
    // one.
    knownSignatures_ = {signature};
    recomputeArchHeight();
    return base_;
}

// True when the scan shows a result applied earlier instead of the base itself. It compares with
// the base signature alone, so a mesh changed by another tool would also answer true until
// basePolyData has adopted it as the new base.
bool InsolesArchFillHandler::isMeshDerived()
{
    vtkPolyData* current = currentPolyData();
    return base_ && current && currentSignature(current) != baseSignature_;
}

// Amount of a region in mm. A percentage refers to the arch height: 10 % of 20 mm gives 2 mm.
// `boundary` must lie on the base surface, since the fallback masks the base with it.
double InsolesArchFillHandler::regionAmountMm(InsolesArchRegion side, const std::vector<FootPoint>& boundary)
{
    const ArchRegionState& region = regions_[index(side)];
    if (!region.percent)
        return region.amount;
    const auto frame = context_.store ? context_.store->footFrame() : std::nullopt;
    if (!frame)
        return 0.0;
    double height = 0.0;
    if (archHeightValid_) {
        // Without a navicular height, the height is measured on the base inside the boundary. With
        // an empty boundary, as during suggestion, it stays 0 and so does the percentage amount.
        height = archHeight_;
    } else if (!boundary.empty() && base_) {
        const auto [h, valid]
            = insoles::archHeightInMask(base_, *frame, insoles::maskInsideSurfaceLoop(base_, boundary));
        if (valid)
            height = h;
    }
    return height * region.amount / 100.0;
}

// ---- suggestion and fill ----------------------------------------------------------------------

void InsolesArchFillHandler::suggestRegions(bool emptyOnly)
{
    // Outlines are laid out from the foot frame, so without one the status names what is needed
    // and existing boundaries stay as they are.
    const auto frame = context_.store ? context_.store->footFrame() : std::nullopt;
    if (!frame) {
        status_ = archTr("ins_arch_suggest_needs");
        return;
    }
    vtkPolyData* current = currentPolyData();
    // Called before isMeshDerived below, because it may replace the base and its signature.
    vtkPolyData* base = basePolyData();
    if (!current || !base)
        return;
    const insoles::FootLandmarkSnapshot landmarks = context_.store->snapshot();
    // A locator of its own, since the suggestion is made on the base while currentMeshLocator
    // covers the current mesh.
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(base);
    locator->BuildLocator();
    const bool derived = isMeshDerived();

    for (InsolesArchRegion side : kArchSides) {
        ArchRegionState& region = regions_[index(side)];
        if (!region.enabled || (emptyOnly && !region.controlPoints.empty()))
            continue;
        const auto outline = insoles::suggestArchOutline(landmarks, *frame, side);
        auto points = insoles::suggestRegionPoints(
            base, locator, *frame, outline, regionAmountMm(side, {}), region.blend);
        // The points were found on the base, but the user sees and edits the current mesh; when
        // that carries a fill, they are carried over to it.
        if (derived)
            points = insoles::transferPointsBarycentric(locator, current, points);
        region.controlPoints.clear();
        // Frame coordinates let the boundary follow the foot: when scan and landmarks turn or
        // shift together, the same numbers lead to the matching place on the moved scan.
        for (const FootPoint& p : points)
            region.controlPoints.push_back(archToFrame(*frame, p));
    }

    // With no boundary on either side, the previous status text stays.
    if (regions_[0].controlPoints.empty() && regions_[1].controlPoints.empty())
        return;
    status_ = archTr("ins_arch_suggested");
    // The notes name optional input that is absent: the navicular concerns the medial region, the
    // styloid the lateral one, and alignment concerns both.
    if (regions_[0].enabled && !context_.store->isSet(insoles::Navicular))
        appendSentence(status_, archTr("ins_arch_no_navicular"));
    if (regions_[1].enabled && !context_.store->isSet(insoles::FifthMetatarsalStyloid))
        appendSentence(status_, archTr("ins_arch_no_styloid"));
    if (!context_.store->isAligned())
        appendSentence(status_, archTr("ins_arch_not_aligned"));
}

// Computes the fill of the enabled regions on the base. `valid` stays false without a frame, base
// points or a usable region; a valid computation may still be refused, which `result.ok` tells, so
// callers check both.
InsolesArchFillHandler::Computation InsolesArchFillHandler::computeFill()
{
    Computation out;
    const auto frame = context_.store ? context_.store->footFrame() : std::nullopt;
    vtkPolyData* base = basePolyData();
    if (!frame || !base || base->GetNumberOfPoints() == 0)
        return out;
    const bool derived = isMeshDerived();
    std::vector<insoles::ArchFillRegionSpec> specs;
    for (InsolesArchRegion side : kArchSides) {
        const ArchRegionState& region = regions_[index(side)];
        if (!region.enabled || region.controlPoints.size() <= 2)
            continue;
        // Brings the curve up to date before it is sampled in the next step; the samples are read
        // from the spline, not from the control points.
        updateRegionSpline(side);
        std::vector<FootPoint> boundary = regionSplineSamples(side);
        // The samples lie on the current mesh, while mask and fill work on the base, so they are
        // carried back when the two differ.
        if (derived && !boundary.empty())
            if (vtkCellLocator* locator = currentMeshLocator())
                boundary = insoles::transferPointsBarycentric(locator, base, boundary);
        // Comes after the transfer, because a percentage may be measured on the base inside this
        // boundary, and before the boundary is moved into the spec.
        const double amount = regionAmountMm(side, boundary);
        specs.push_back(insoles::ArchFillRegionSpec {std::move(boundary), amount, region.blend});
        // Kept parallel to `specs`, so applyFill can name the side of each result by its index.
        out.sides.push_back(side);
    }
    if (specs.empty())
        return out;
    out.valid = true;
    // Starts from the base each time: a 3 mm fill followed by a 5 mm one asks for 5 mm in total,
    // not 8 mm.
    out.result = insoles::computeArchFill(base, *frame, specs);
    return out;
}

// ---- preview ----------------------------------------------------------------------------------

void InsolesArchFillHandler::hidePreview()
{
    // Uses the renderer that received the actor, which need not be the one the context returns
    // now.
    if (previewActor_ && previewRenderer_)
        previewRenderer_->RemoveActor(previewActor_);
    previewActor_ = nullptr;
    previewRenderer_ = nullptr;
    Mesh* mesh = context_.meshModule && context_.meshModule->getMeshHandler()
        ? scene::findMesh(context_.meshModule, "default")
        : nullptr;
    // Brings back the scan that updatePreview hid. Nothing is rendered here; callers that need the
    // change on screen at once render themselves.
    if (mesh && mesh->actor)
        mesh->actor->VisibilityOn();
}

void InsolesArchFillHandler::setPreviewEnabled(bool visible)
{
    // The preview cannot be switched on outside the step.
    previewOn_ = visible && active_;
    if (previewOn_) {
        updatePreview();
    } else {
        hidePreview();
        render();
    }
}

// Rebuilds the preview from the current regions and parameters. It replaces the scan on screen
// with a coloured copy of the filled base and never alters the scan's own surface.
void InsolesArchFillHandler::updatePreview()
{
    if (!previewOn_) {
        hidePreview();
        return;
    }
    if (!active_ || selectedHandle_ >= 0)
        return; // during a handle drag the preview waits for its end
    Computation c = computeFill();
    vtkPolyData* base = basePolyData();
    vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr;
    if (!renderer || !base) {
        hidePreview();
        render();
        return;
    }
    // A refused fill shows the scan again, but previewOn_ stays set, so the next change of
    // parameters or boundary tries anew.
    if (c.valid && !c.result.ok) {
        hidePreview();
        previewStatus_ = archTr("ins_arch_refused");
        publishState();
        render();
        return;
    }
    // Asked after basePolyData, which computeFill and the call above have already run.
    const bool derived = isMeshDerived();
    insoles::ArchFillResult shown;
    if (c.valid) {
        shown = c.result;
    } else if (derived) {
        // No region is left but the scan carries a fill: zero displacements, one per base point,
        // show the plain base, which is what applying would restore now.
        shown.displacement.assign(static_cast<std::size_t>(base->GetNumberOfPoints()), 0.0);
        shown.direction.assign(
            static_cast<std::size_t>(base->GetNumberOfPoints()), FootPoint {0.0, 0.0, 0.0});
    } else {
        hidePreview();
        render();
        return;
    }
    vtkSmartPointer<vtkPolyData> previewPoly = insoles::applyArchFillToPolyData(base, shown);
    if (!previewPoly)
        return;

    // Built once and reused. Entry 0 has x = -1 and gives blue (0.15, 0.45, 0.95), entry 255 has x
    // = 1 and gives orange (0.96, 0.45, 0.05), and the middle entries are close to grey 0.85.
    if (!lookupTable_) {
        lookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
        lookupTable_->SetNumberOfTableValues(256);
        for (int i = 0; i < 256; ++i) {
            const double x = 2.0 * i / 255.0 - 1.0;
            const double a = std::abs(x);
            if (x < 0.0)
                lookupTable_->SetTableValue(i, 0.85 - 0.7 * a, 0.85 - 0.4 * a, 0.85 + 0.1 * a, 1.0);
            else
                lookupTable_->SetTableValue(i, 0.85 + 0.11 * a, 0.85 - 0.4 * a, 0.85 - 0.8 * a, 1.0);
        }
    }
    // Created when there is no preview yet or hidePreview has dropped the last one; otherwise the
    // actor stays and gets new input below.
    if (!previewActor_) {
        previewActor_ = vtkSmartPointer<vtkActor>::New();
        previewActor_->SetMapper(vtkSmartPointer<vtkPolyDataMapper>::New());
        previewActor_->PickableOff();
        renderer->AddActor(previewActor_);
        previewRenderer_ = renderer;
    }
    // The range is symmetric so that zero displacement falls on the grey middle of the table. The
    // floor of 0.5 mm keeps tiny changes pale: a maximum of 0.2 mm maps -0.5 to 0.5, one of 3 mm
    // maps -3 to 3.
    const double m = std::max(0.5, shown.maxAbsDisplacement);
    auto* mapper = vtkPolyDataMapper::SafeDownCast(previewActor_->GetMapper());
    mapper->SetInputData(previewPoly);
    mapper->SetLookupTable(lookupTable_);
    mapper->SetScalarModeToUsePointFieldData();
    mapper->SelectColorArray("ArchFill");
    mapper->SetColorModeToMapScalars();
    mapper->ScalarVisibilityOn();
    mapper->SetScalarRange(-m, m);
    // The preview is a complete surface in nearly the same place as the scan, so the two would
    // cover each other.
    if (Mesh* mesh = scene::findMesh(context_.meshModule, "default"); mesh && mesh->actor)
        mesh->actor->VisibilityOff();

    bool negative = false, positive = false, clamped = false;
    for (const auto& region : shown.regions) {
        negative = negative || region.effectiveAmount < 0.0;
        positive = positive || region.effectiveAmount > 0.0;
        clamped = clamped || region.clamped;
    }
    // Signs on both sides give the combined word, negative amounts alone the press word. The fill
    // word also covers amounts of zero and an empty region list.
    const char* word = negative && positive ? "ins_arch_word_fill_press"
        : negative                          ? "ins_arch_word_press_inward"
                                            : "ins_arch_word_fill";
    if (shown.maxAbsDisplacement <= kArchNoDisplacementMm) {
        previewStatus_ = archTr(derived ? "ins_arch_preview_none_derived" : "ins_arch_preview_none");
    } else {
        previewStatus_ = Lang::tr("ins_arch_preview_status")
                             .arg(ortivex::measure::mm(shown.maxAbsDisplacement), Lang::tr(word))
                             .toStdString();
        if (clamped)
            appendSentence(previewStatus_, archTr("ins_arch_clamped_note"));
    }
    publishState();
    render();
}

// ---- apply ------------------------------------------------------------------------------------

void InsolesArchFillHandler::applyFill()
{
    Computation c = computeFill();
    vtkPolyData* base = basePolyData();
    if (c.valid && !c.result.ok) {
        previewStatus_ = archTr("ins_arch_refused");
        publishState();
        return;
    }
    // A valid computation whose displacement stays at or below 0.001 mm does not count as a fill.
    const bool fill = c.valid && c.result.maxAbsDisplacement > kArchNoDisplacementMm;
    const bool derived = isMeshDerived();
    // Nothing to add and nothing to take away. The message tells apart regions without effect from
    // no usable region at all.
    if (!base || (!fill && !derived)) {
        previewStatus_ = archTr(c.valid ? "ins_arch_no_change" : "ins_arch_no_region");
        publishState();
        return;
    }
    vtkSmartPointer<vtkPolyData> next;
    if (fill) {
        next = insoles::applyArchFillToPolyData(base, c.result);
        if (!next)
            return;
        // The displacement array serves the preview colours and must not stay in the scan's data.
        next->GetPointData()->RemoveArray("ArchFill");
    } else {
        // The command receives a copy, so the base does not become the scan's own surface and
        // remains available for the next fill.
        next = vtkSmartPointer<vtkPolyData>::New();
        next->DeepCopy(base);
    }
    const std::uint64_t nextSignature = insoles::meshSignature(next);
    // A locked history (another operation running) would refuse the command:
    // say so and leave the boundary editing and the preview as they are.
    if (!context_.commands || context_.commands->isHistoryLocked()) {
        previewStatus_ = archTr("ins_shell_busy");
        publishState();
        return;
    }

    // Known before the command runs: the mesh change it announces already
    // finds the new surface derived from the base.
    knownSignatures_.push_back(nextSignature);
    endEditing();
    // Cleared before the command runs, because the surface replacement it announces calls
    // updatePreview, which would otherwise build a new preview in the middle of the apply.
    previewOn_ = false;
    hidePreview();

    // The inner command swaps the surface; the wrapper gives the step its own name in the history.
    // Ownership of both passes to the command manager.
    auto command = std::make_unique<InsolesArchFillCommand>(
        std::make_unique<ApplyMoldCommand>(context_.meshModule, context_.sceneView, next, context_.bus));
    // A refused command changed nothing: say so and claim no success.
    if (!context_.commands->executeCommand(std::move(command))) {
        knownSignatures_.pop_back();
        previewStatus_ = archTr("ins_shell_busy");
        publishState();
        return;
    }

    if (fill) {
        previewStatus_ = archTr("ins_arch_applied");
        // Sides and region results share their index; the double bound stops at the shorter list.
        for (std::size_t i = 0; i < c.sides.size() && i < c.result.regions.size(); ++i) {
            const auto& region = c.result.regions[i];
            const char* key = region.clamped ? "ins_arch_applied_region_clamped" : "ins_arch_applied_region";
            // One sentence per region with the side, the direction word, the effective amount and
            // the apex height. The amount is given without its sign, as the word already tells the
            // direction.
            appendSentence(previewStatus_,
                Lang::tr(key)
                    .arg(Lang::tr(c.sides[i] == InsolesArchRegion::Lateral ? "ins_arch_lateral"
                                                                           : "ins_arch_medial"),
                        Lang::tr(region.effectiveAmount < 0.0 ? "ins_arch_word_press" : "ins_arch_word_fill"),
                        ortivex::measure::mm(std::abs(region.effectiveAmount)),
                        ortivex::measure::mm(region.apexHeight))
                    .toStdString());
        }
    } else {
        previewStatus_ = archTr("ins_arch_removed");
    }
    // `removed` is the opposite of `fill`: an apply without a fill gets this far when it restored
    // the base.
    if (context_.bus)
        context_.bus->publish(InsolesArchFillAppliedEvent {!fill});
    publishState();
    render();
}

// ---- boundary editor --------------------------------------------------------------------------

vtkCellLocator* InsolesArchFillHandler::currentMeshLocator()
{
    vtkPolyData* current = currentPolyData();
    if (!current || !current->GetPoints())
        return nullptr;
    const vtkMTimeType time = current->GetPoints()->GetMTime();
    if (!locator_ || locatorPoly_ != current || locatorTime_ != time) {
        locator_ = vtkSmartPointer<vtkCellLocator>::New();
        locator_->SetDataSet(current);
        locator_->BuildLocator();
        locatorPoly_ = current;
        locatorTime_ = time;
    }
    return locator_;
}

// World positions of the control points, snapped to the nearest place on the current surface. The
// stored coordinates stay unsnapped; order and count are kept, so entry i belongs to control point
// i. Empty without a foot frame.
std::vector<FootPoint> InsolesArchFillHandler::regionHandlePositions(InsolesArchRegion side)
{
    std::vector<FootPoint> out;
    const auto frame = context_.store ? context_.store->footFrame() : std::nullopt;
    if (!frame)
        return out;
    vtkCellLocator* locator = currentMeshLocator();
    for (const FootPoint& c : regions_[index(side)].controlPoints) {
        FootPoint p = archToWorld(*frame, c);
        if (locator) {
            double closest[3], distance2 = 0.0;
            vtkIdType cell = -1;
            int subId = 0;
            locator->FindClosestPoint(p.data(), closest, cell, subId, distance2);
            // The cell stays -1 when the locator finds nothing; the unsnapped position is used
            // then.
            if (cell >= 0)
                p = {closest[0], closest[1], closest[2]};
        }
        out.push_back(p);
    }
    return out;
}

// Passes the snapped handles to the side's spline. With two points or fewer the old curve remains,
// so computeFill and rebuildRegionVisuals check the count before they rely on it.
void InsolesArchFillHandler::updateRegionSpline(InsolesArchRegion side)
{
    const auto positions = regionHandlePositions(side);
    if (positions.size() <= 2)
        return;
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const FootPoint& p : positions)
        points->InsertNextPoint(p.data());
    CropSpline& spline = *splines_[index(side)];
    // Without a viewport the splines were constructed with a null one, so they are given the
    // renderer here.
    if (!context_.viewport && context_.renderer)
        if (vtkRenderer* renderer = context_.renderer())
            spline.setRenderer(renderer);
    spline.setControlPoints(points);
}

// Points of the curve as last set by updateRegionSpline, in curve order; insertControlPointAt
// relies on that order. Empty when there is no curve.
std::vector<FootPoint> InsolesArchFillHandler::regionSplineSamples(InsolesArchRegion side) const
{
    std::vector<FootPoint> out;
    vtkPolyData* curve = splines_[index(side)]->curve();
    if (!curve || !curve->GetPoints())
        return out;
    out.reserve(static_cast<std::size_t>(curve->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < curve->GetNumberOfPoints(); ++i) {
        FootPoint p;
        curve->GetPoint(i, p.data());
        out.push_back(p);
    }
    return out;
}

void InsolesArchFillHandler::removeOverlayActors()
{
    // Actors are taken from the renderer that received them. The curve actors leave the view but
    // stay with their splines for the next rebuild.
    if (overlayRenderer_)
        for (const auto& actor : overlayActors_)
            overlayRenderer_->RemoveActor(actor);
    overlayActors_.clear();
    handleGroups_.clear();
    overlayRenderer_ = nullptr;
}

void InsolesArchFillHandler::rebuildRegionVisuals()
{
    // Comes before the checks, so that an inactive step, a lost frame or a missing mesh leaves a
    // cleared view.
    removeOverlayActors();
    vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr;
    vtkPolyData* current = currentPolyData();
    const bool frame = context_.store && context_.store->footFrame().has_value();
    if (!active_ || !frame || !renderer || !current) {
        render();
        return;
    }
    const double diagonal = current->GetLength();
    // Handles take 0.7 % of the bounding-box diagonal: 1.89 mm for a diagonal of 270 mm. A mesh
    // without extent gets 2 mm.
    const double radius = diagonal > 1e-6 ? 0.007 * diagonal : 2.0;
    for (InsolesArchRegion side : kArchSides) {
        const ArchRegionState& region = regions_[index(side)];
        if (!region.enabled || region.controlPoints.size() <= 2)
            continue;
        updateRegionSpline(side);
        overlayActors_.push_back(splines_[index(side)]->curveActor);
        HandleGroup group;
        group.side = static_cast<int>(side);
        // Handles exist while editing; otherwise the group is added without positions, so
        // pickHandleAt finds nothing in it.
        if (editing_) {
            const auto positions = regionHandlePositions(side);
            for (std::size_t i = 0; i < positions.size(); ++i) {
                // A handle id is side * 1000 + index: 4 is medial point 4 and 1004 lateral point
                // 4. pickHandleAt and insertControlPointAt build the same ids and dragHandle takes
                // them apart, so the factor must agree in all of them.
                const bool selected = selectedHandle_ == group.side * 1000 + static_cast<int>(i);
                auto sphere = vtkSmartPointer<vtkSphereSource>::New();
                sphere->SetCenter(positions[i].data());
                sphere->SetRadius(selected ? 1.3 * radius : radius);
                sphere->SetThetaResolution(16);
                sphere->SetPhiResolution(16);
                auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
                mapper->SetInputConnection(sphere->GetOutputPort());
                auto actor = vtkSmartPointer<vtkActor>::New();
                actor->SetMapper(mapper);
                const auto& colour
                    = selected ? std::array<double, 3> {1.0, 1.0, 1.0} : archRegionColour(group.side);
                actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
                actor->PickableOff();
                overlayActors_.push_back(actor);
                group.positions.push_back(positions[i]);
                // The source is kept so that dragHandle can move the sphere without a rebuild.
                group.spheres.push_back(sphere);
            }
        }
        handleGroups_.push_back(std::move(group));
    }
    for (const auto& actor : overlayActors_)
        renderer->AddActor(actor);
    overlayRenderer_ = renderer;
    render();
}

void InsolesArchFillHandler::publishToolChange(int toolId)
{
    if (!context_.bus)
        return;
    // The handler also subscribes to this event; the flag makes onActiveToolChanged ignore its own
    // announcement, which works for subscribers called during publish.
    publishingToolChange_ = true;
    context_.bus->publish(ActiveToolChangedEvent {toolId});
    publishingToolChange_ = false;
}

// Leaves boundary editing, releases the tool with id 0 and redraws the curves without handles. The
// boundaries stay, and a call while not editing does nothing.
void InsolesArchFillHandler::endEditing()
{
    if (!editing_)
        return;
    editing_ = false;
    selectedHandle_ = -1;
    publishToolChange(0);
    rebuildRegionVisuals();
}

void InsolesArchFillHandler::deactivate()
{
    // Ends the editing alone; step, regions and preview setting stay.
    endEditing();
}

void InsolesArchFillHandler::onSplineEdit(bool editing)
{
    // Editing needs the active step. A request outside it changes nothing, but the state is
    // published below, so the panel learns that editing is off.
    const bool next = active_ && editing;
    if (next != editing_) {
        editing_ = next;
        selectedHandle_ = -1;
        publishToolChange(next ? kArchFillToolId : 0);
        rebuildRegionVisuals();
    }
    publishState();
}

void InsolesArchFillHandler::onActiveToolChanged(int toolId)
{
    // Reacts when another tool takes over. It does not announce tool 0 as endEditing does, since
    // that would switch off the tool just chosen.
    if (publishingToolChange_ || !editing_ || toolId == kArchFillToolId)
        return;
    editing_ = false;
    rebuildRegionVisuals();
    publishState();
}

namespace {

// Projects a world point to display pixels through the renderer's camera. Depth is dropped, so
// picking compares distances on screen.
bool archDisplayPoint(vtkRenderer* renderer, const FootPoint& p, double out[2])
{
    renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    out[0] = d[0];
    out[1] = d[1];
    return true;
}

} // namespace

// Id of the handle nearest to the click, or -1. Of two handles 9 and 5 pixels away the second
// wins; one exactly 12 pixels away is not picked.
int InsolesArchFillHandler::pickHandleAt(double x, double y)
{
    vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr;
    if (!renderer)
        return -1;
    int best = -1;
    double bestDistance = kArchHandlePickPx;
    for (const HandleGroup& group : handleGroups_)
        for (std::size_t i = 0; i < group.positions.size(); ++i) {
            double d[2];
            archDisplayPoint(renderer, group.positions[i], d);
            const double distance = std::hypot(d[0] - x, d[1] - y);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = group.side * 1000 + static_cast<int>(i);
            }
        }
    return best;
}

// Adds a control point where the click meets a curve and selects it. It finds the nearest curve
// sample, then the two neighbouring handles whose stretch of the curve holds that sample, and
// inserts between them to keep the boundary's order. The caller must rebuild the visuals
// afterwards, as handle indices may have shifted.
bool InsolesArchFillHandler::insertControlPointAt(double x, double y)
{
    vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr;
    const auto frame = context_.store ? context_.store->footFrame() : std::nullopt;
    if (!renderer || !frame || handleGroups_.empty())
        return false;
    int side = -1;
    std::size_t clicked = 0;
    std::vector<FootPoint> samples;
    // Shared by both groups, so the second one takes over only with a sample nearer than the best
    // of the first.
    double bestDistance = kArchSplinePickPx;
    for (const HandleGroup& group : handleGroups_) {
        auto groupSamples = regionSplineSamples(static_cast<InsolesArchRegion>(group.side));
        bool found = false;
        for (std::size_t i = 0; i < groupSamples.size(); ++i) {
            double d[2];
            archDisplayPoint(renderer, groupSamples[i], d);
            const double distance = std::hypot(d[0] - x, d[1] - y);
            if (distance < bestDistance) {
                bestDistance = distance;
                side = group.side;
                clicked = i;
                found = true;
            }
        }
        if (found)
            samples = std::move(groupSamples);
    }
    if (side < 0)
        return false;
    const auto regionSide = static_cast<InsolesArchRegion>(side);
    ArchRegionState& region = regions_[index(regionSide)];
    const auto handles = regionHandlePositions(regionSide);
    // The index found among the handles is used for the control points, so the two lists must
    // match one to one.
    if (handles.size() <= 1 || handles.size() != region.controlPoints.size())
        return false;

    // For each handle, the index of the nearest curve sample in 3D; this turns handles and click
    // into positions along the curve.
    std::vector<std::size_t> handleSample(handles.size(), 0);
    for (std::size_t h = 0; h < handles.size(); ++h) {
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t s = 0; s < samples.size(); ++s) {
            const double dx = samples[s][0] - handles[h][0], dy = samples[s][1] - handles[h][1],
                         dz = samples[s][2] - handles[h][2];
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < nearest) {
                nearest = d2;
                handleSample[h] = s;
            }
        }
    }
    // If no stretch holds the click, the point goes behind the last handle.
    std::size_t after = handles.size() - 1;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const std::size_t a = handleSample[i], b = handleSample[(i + 1) % handles.size()];
        // The half-open stretch from a to b wraps when the curve closes. With handles at samples
        // 0, 10 and 20 of 30, click 14 lies between the second and third and is inserted at index
        // 2; click 25 lies in the wrapped stretch from 20 to 0 and is inserted at index 3. Equal a
        // and b form an empty stretch.
        const bool inside = a <= b ? (a <= clicked && clicked < b) : (clicked >= a || clicked < b);
        if (inside) {
            after = i;
            break;
        }
    }
    region.controlPoints.insert(region.controlPoints.begin() + static_cast<std::ptrdiff_t>(after + 1),
        archToFrame(*frame, samples[clicked]));
    // The inserted point sits at after + 1, so the drag that follows moves the new handle.
    selectedHandle_ = side * 1000 + static_cast<int>(after) + 1;
    return true;
}

void InsolesArchFillHandler::onCanvasClicked(double x, double y)
{
    if (!editing_ || !active_)
        return;
    int handle = pickHandleAt(x, y);
    // No handle under the pointer: the click may add a point on the curve. If it misses that too,
    // nothing changes and the preview stays.
    if (handle < 0) {
        if (!insertControlPointAt(x, y))
            return;
        handle = selectedHandle_;
    }
    selectedHandle_ = handle;
    // Shows the scan itself during the drag. previewOn_ is left alone, so onDragEnd brings the
    // preview back.
    hidePreview();
    rebuildRegionVisuals();
    publishState();
    // Reports the grabbed id to the owner of the context; dragHandle accepts no id but the
    // selected one.
    if (context_.setGrabbedHandle)
        context_.setGrabbedHandle(handle);
}

// Point of the current mesh under a display position: a line from the near to the far clipping
// plane is intersected with the surface. Empty without a renderer or mesh, or when the line
// misses.
std::optional<FootPoint> InsolesArchFillHandler::pickSurfacePoint(double x, double y)
{
    vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr;
    vtkCellLocator* locator = currentMeshLocator();
    if (!renderer || !locator)
        return std::nullopt;
    double ends[2][4];
    for (int k = 0; k < 2; ++k) {
        // Display depth 0 is the near plane and 1 the far plane.
        renderer->SetDisplayPoint(x, y, double(k));
        renderer->DisplayToWorld();
        renderer->GetWorldPoint(ends[k]);
        // World points come back in homogeneous coordinates; a w near zero cannot be divided out.
        if (std::abs(ends[k][3]) < 1e-12)
            return std::nullopt;
        for (int c = 0; c < 3; ++c)
            ends[k][c] /= ends[k][3];
    }
    double t = 0.0, hit[3], pcoords[3];
    int subId = 0;
    if (!locator->IntersectWithLine(ends[0], ends[1], 1e-6, t, hit, pcoords, subId))
        return std::nullopt;
    return FootPoint {hit[0], hit[1], hit[2]};
}

void InsolesArchFillHandler::dragHandle(int id, double x, double y)
{
    const auto frame = context_.store ? context_.store->footFrame() : std::nullopt;
    // Ids up to 1999 cover the two sides; 2000 would give side 2 and reach past the region array.
    if (id < 0 || id != selectedHandle_ || !frame || id > 1999)
        return;
    const int side = id / 1000;
    const auto point = static_cast<std::size_t>(id % 1000);
    ArchRegionState& region = regions_[static_cast<std::size_t>(side)];
    if (point >= region.controlPoints.size())
        return;
    const auto p = pickSurfacePoint(x, y);
    // Off the surface the handle waits at its last place until the pointer meets the scan again.
    if (!p)
        return;
    region.controlPoints[point] = archToFrame(*frame, *p);
    // Moves the existing sphere and its pick position instead of rebuilding the overlay on each
    // mouse move.
    for (HandleGroup& group : handleGroups_)
        if (group.side == side && point < group.positions.size()) {
            group.positions[point] = *p;
            if (point < group.spheres.size())
                group.spheres[point]->SetCenter(p->data());
        }
    updateRegionSpline(static_cast<InsolesArchRegion>(side));
    render();
}

void InsolesArchFillHandler::onDragEnd()
{
    // Cleared first, because updatePreview returns early while a handle is selected and the
    // preview would stay hidden after the drag.
    selectedHandle_ = -1;
    rebuildRegionVisuals();
    updatePreview();
    publishState();
}
