/*
 * Holds the state of the symmetry mode and changes it in answer to bus events. Switching the mode
 * on, returning to the step, new shape parameters and layer changes lead to updateSymmetryFields,
 * which settles the plane, mirrors the mesh, fills the display array and rebuilds the push field
 * when its inputs differ. baseline_ keeps the point positions that a reset writes back and a
 * commit compares with. referenceMesh_ is a separate copy taken with the first baseline; it
 * survives commits until the mode goes off, so the push field and the target do not drift with the
 * edits.
 */
#include "tools/cranial/CranialSymmetryHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/HsdDeformityEvents.h"
#include "core/ToolEvents.h"
#include "scene/GeometryInputChecks.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/MeshLookup.h"
#include "tools/cranial/CranialEvents.h"
#include "tools/cranial/CranialSandStrokeCommand.h"
#include "tools/helmet/geometry/SymmetryPlane.h"
#include "tools/hsd/HsdLayerEvents.h"
#include "viewport/BrushStrokeEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/HsdSliceEvents.h"
#include "viewport/VtkWidget.h"

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using Vec3 = std::array<double, 3>;

// Sent as an interaction mode and also compared with tool ids, so both numberings have to agree on
// this value.
constexpr int kSandBrushMode = 50;
constexpr int kSliceMode = 49;
constexpr double kPi = 3.14159265358979323846;

double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

/// Unit vector of v, or the zero vector when v is shorter than 1e-12.
Vec3 unitOrZero(const Vec3& v)
{
    const double length = std::sqrt(dot(v, v));
    if (length < 1e-12)
        return {0.0, 0.0, 0.0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

/// Angle in degrees between v and the unit axis `axis` (0, 1 or 2); 180 for a zero v.
double angleToAxisDeg(const Vec3& v, int axis)
{
    const double length = std::sqrt(dot(v, v));
    // A zero vector has no direction; 180 exceeds the tilt limit in computeSymmetryPlane, so it
    // counts as far off the axis.
    if (length < 1e-12)
        return 180.0;
    // Rounding can push the quotient just past 1, where acos would give NaN; the clamp turns that
    // into 0 degrees.
    return std::acos(std::clamp(v[static_cast<std::size_t>(axis)] / length, -1.0, 1.0)) * 180.0 / kPi;
}

/// Bounds of the head as the head analysis measures it (geom::measuredHead:
/// its largest shell without far points); a stray scanner vertex or a debris
/// blob would move the centre and the cut height by half its distance. False
/// when no head is left to measure.
bool measuredHeadBounds(vtkPolyData* mesh, double bounds[6])
{
    // The smart pointer keeps the measured mesh alive until its bounds are copied. On a false
    // return `bounds` stays unwritten, so callers must test the result before reading it.
    const vtkSmartPointer<vtkPolyData> head = geom::measuredHead(mesh).mesh;
    if (!head || head->GetNumberOfPoints() == 0)
        return false;
    head->GetBounds(bounds);
    return true;
}

Vec3 boundsCentre(vtkPolyData* mesh)
{
    double b[6];
    // With no measurable head the bounds of the whole mesh stand in. They are stored as min and
    // max per axis: x from -80 to 90 gives a centre of 5.
    if (!measuredHeadBounds(mesh, b))
        mesh->GetBounds(b);
    return {(b[0] + b[1]) * 0.5, (b[2] + b[3]) * 0.5, (b[4] + b[5]) * 0.5};
}

std::vector<Vec3> pointPositions(vtkPolyData* mesh)
{
    // The positions are copies, so later moves of the mesh leave them unchanged. Entry i belongs
    // to point id i, which reset and commit rely on.
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<Vec3> positions(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        mesh->GetPoint(i, positions[static_cast<std::size_t>(i)].data());
    return positions;
}

bool differs(const Vec3& a, const Vec3& b)
{
    // Tested per axis so that rounding noise does not count as a move: 10.0 and 10.00000001 are
    // the same, 10.0 and 10.001 differ.
    return std::abs(a[0] - b[0]) > 1e-7 || std::abs(a[1] - b[1]) > 1e-7 || std::abs(a[2] - b[2]) > 1e-7;
}

} // namespace

CranialSymmetryHandler::CranialSymmetryHandler(const CranialSymmetryContext& context)
    : context_(context)
{
}

CranialSymmetryHandler::~CranialSymmetryHandler()
{
    // The callbacks capture `this`, so they must leave the bus before the object is gone. The bus
    // therefore has to outlive the handler.
    if (context_.bus)
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
}

void CranialSymmetryHandler::subscribeToEvents()
{
    // A second set of subscriptions would run each request twice.
    if (subscribed_ || !context_.bus)
        return;
    subscribed_ = true;
    EventBus* bus = context_.bus;
    auto keep = [this](std::uint64_t id) { subscriptions_.push_back(id); };
    keep(bus->subscribe<HsdSymmetryToggleRequestedEvent>(
        [this](HsdSymmetryToggleRequestedEvent& e) { setSymmetryEnabled(e.on); }));
    keep(bus->subscribe<HsdSymmetryCommitRequestedEvent>([this](HsdSymmetryCommitRequestedEvent&) {
        if (enabled_)
            commitSymmetry();
    }));
    keep(bus->subscribe<HsdSymmetryResetRequestedEvent>([this](HsdSymmetryResetRequestedEvent&) {
        // resetToBaseline does not check the mode itself. baseline_ is not cleared when the mode
        // goes off, so without this test a late request could write old positions into the mesh.
        if (enabled_)
            resetToBaseline();
    }));
    keep(bus->subscribe<HsdSymmetryAutoFillRequestedEvent>([this](HsdSymmetryAutoFillRequestedEvent&) { autoFill(); }));
    keep(bus->subscribe<HsdDeformityPredictionReadyEvent>([this](HsdDeformityPredictionReadyEvent& e) {
        // An invalid prediction leaves the last valid index in place.
        if (e.valid)
            predictedCephalicIndex_ = e.cephalicIndex;
    }));
    keep(bus->subscribe<HsdCranialShapeParamsEvent>(
        [this](HsdCranialShapeParamsEvent& e) { onShapeParams(e.sym, e.ratio, e.local); }));
    keep(bus->subscribe<HsdSliceStateEvent>([this](HsdSliceStateEvent& e) {
        // Zero can be a real slice height, so a separate flag records that a height has arrived.
        sliceHeight_ = e.sliceZ;
        sliceHeightKnown_ = true;
    }));
    keep(bus->subscribe<HsdCranialStepActiveChangedEvent>(
        [this](HsdCranialStepActiveChangedEvent& e) { setStepActive(e.active); }));
    keep(bus->subscribe<HsdLayersChangedEvent>([this](HsdLayersChangedEvent&) { onLayersChanged(); }));
    keep(bus->subscribe<CranialSandPaintStartEvent>([this](CranialSandPaintStartEvent&) { beginSandStroke(); }));
    keep(bus->subscribe<CranialSandMouseMoveEvent>([this](CranialSandMouseMoveEvent& e) { paintSand(e.x, e.y); }));
    keep(bus->subscribe<CranialSandPaintEndEvent>([this](CranialSandPaintEndEvent&) { endSandStroke(); }));
    keep(bus->subscribe<ActiveToolChangedEvent>([this](ActiveToolChangedEvent& e) {
        // While the mode is on and the step active, choosing a tool other than 50 or 60 is
        // answered by going back to the sand brush.
        if (enabled_ && stepActive_ && e.toolId != kSandBrushMode && e.toolId != 60)
            setInteractionMode(kSandBrushMode);
    }));
}

vtkPolyData* CranialSymmetryHandler::defaultPolyData() const
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    return mesh ? mesh->polyData.Get() : nullptr;
}

void CranialSymmetryHandler::render()
{
    if (context_.viewport)
        if (auto* window = context_.viewport->renderWindow())
            window->Render();
}

void CranialSymmetryHandler::setInteractionMode(int mode)
{
    if (context_.viewport)
        if (CustomInteractorStyle* style = context_.viewport->interactorStyle())
            style->setInteractionMode(mode);
}

void CranialSymmetryHandler::setSymmetryEnabled(bool on)
{
    // Set before the reset further down: with the mode already off, refreshSymmetryOverlay returns
    // early and does not recompute fields that are about to be dropped.
    enabled_ = on;
    if (on) {
        if (vtkPolyData* mesh = defaultPolyData())
            updateSymmetryFields(mesh);
        overlayShown_ = true;
        render();
        // The first capture also creates referenceMesh_ and drops the target just built from the
        // live mesh, so the next update builds target and push field from the fixed copy.
        captureBaseline();
        setInteractionMode(kSandBrushMode);
        return;
    }
    if (modified_)
        resetToBaseline();
    overlayShown_ = false;
    // Forgetting the plane and the reference makes the next switch-on start from the head and
    // markers as they are then.
    plane_.computed = false;
    referenceMesh_ = nullptr;
    setInteractionMode(kSliceMode);
    render();
}

void CranialSymmetryHandler::setStepActive(bool active)
{
    // Cleared before the reset below, whose overlay refresh then does nothing because the step is
    // no longer active.
    stepActive_ = active;
    if (!active) {
        // Uncommitted brush work is dropped when the clinician leaves the step.
        if (enabled_ && modified_)
            resetToBaseline();
        overlayShown_ = false;
        return;
    }
    // onLayersChanged ignores events while the overlay is hidden, so the fields may be out of date
    // on return and are computed again before it shows.
    if (enabled_ && !overlayShown_) {
        if (vtkPolyData* mesh = defaultPolyData())
            updateSymmetryFields(mesh);
        overlayShown_ = true;
        render();
        setInteractionMode(kSandBrushMode);
    }
}

void CranialSymmetryHandler::onShapeParams(double sym, double ratio, double local)
{
    // Repeated values stop here; going on would discard the cached target and force a new
    // synthesis for the same shape.
    if (std::abs(sym - sym_) < 1e-6 && std::abs(ratio - ratio_) < 1e-6 && std::abs(local - local_) < 1e-6)
        return;
    sym_ = sym;
    ratio_ = ratio;
    local_ = local;
    // Dropped even while the overlay is hidden, so a later update cannot reuse a target made with
    // the old values.
    cachedTarget_ = nullptr;
    if (enabled_ && overlayShown_)
        refreshSymmetryOverlay();
}

void CranialSymmetryHandler::onLayersChanged()
{
    // Layer events are ignored during a stroke, so no refresh or new baseline can cut into it.
    if (!enabled_ || !overlayShown_ || painting_)
        return;
    refreshSymmetryOverlay();
    // Pending moves keep the baseline they started from; capturing here would absorb them, and
    // neither reset nor commit could find them again.
    if (!modified_)
        captureBaseline();
}

void CranialSymmetryHandler::refreshSymmetryOverlay()
{
    if (!enabled_ || !stepActive_)
        return;
    if (vtkPolyData* mesh = defaultPolyData())
        updateSymmetryFields(mesh);
    render();
}

void CranialSymmetryHandler::computeSymmetryPlane(vtkPolyData* mesh)
{
    // An early return leaves plane_.computed false, so the next update with a usable mesh tries
    // again.
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return;
    const Vec3 centre = boundsCentre(mesh);
    Vec3 origin = centre;
    Vec3 normal{1.0, 0.0, 0.0};

    HeadMarkerHandler* markers = context_.meshModule ? context_.meshModule->getHeadMarkerHandler() : nullptr;
    auto positionOf = [markers](int type) -> std::optional<Vec3> {
        return markers ? scene::headMarkerWorldPosition(markers->firstMarkerOfType(type)) : std::nullopt;
    };
    helmet::SymmetryLandmarks landmarks;
    // Type 5 serves twice: as a midline point for the detection and, below, as the orbitale marker
    // that gives the forward direction.
    for (int type : {5, 0, 1, 2})
        if (auto p = positionOf(type))
            landmarks.midlinePoints.push_back(*p);
    const auto left = positionOf(3);
    const auto right = positionOf(4);
    const auto orbitale = positionOf(5);

    if (left && right) {
        const Vec3 L = *left;
        const Vec3 R = *right;
        const Vec3 M{(L[0] + R[0]) * 0.5, (L[1] + R[1]) * 0.5, (L[2] + R[2]) * 0.5};
        // The midpoint of the pair sets the X position of the default plane even when no orbitale
        // marker is usable; Y and Z stay at the head centre. Markers at x = -68 and 74 give 3.
        origin[0] = M[0];
        landmarks.hasLateralPair = true;
        landmarks.lateralA = L;
        landmarks.lateralB = R;
        if (orbitale) {
            // The cross product points up only if L, R and the orbitale run the expected way
            // round. L (-70,0,0), R (70,0,0) and orbitale (0,90,0) give (0,0,1); swapping L and R
            // gives (0,0,-1).
            const Vec3 up = unitOrZero(cross(sub(R, L), sub(*orbitale, L)));
            // The first test rejects three markers on one line, where `up` is zero. The second
            // wants the head centre more than 1 mm above the marker plane, which also rejects
            // swapped sides; both cases go on to the detection.
            if (dot(up, up) >= 0.5 && dot(sub(centre, M), up) > 1.0) {
                const Vec3 v = sub(*orbitale, M);
                const double vu = dot(v, up);
                const Vec3 forward = unitOrZero({v[0] - vu * up[0], v[1] - vu * up[1], v[2] - vu * up[2]});
                // The resulting plane holds the midpoint M, the orbitale and `up`, so its normal
                // need not run exactly from L to R.
                const Vec3 lateral = unitOrZero(cross(forward, up));
                const double largest = std::max({angleToAxisDeg(lateral, 0), angleToAxisDeg(forward, 1),
                                                 angleToAxisDeg(up, 2)});
                // A frame within 3 degrees of the world axes snaps to a pure X plane. With the
                // markers above, an orbitale at (4,90,0) tilts it by about 2.5 degrees and snaps;
                // one at (5,90,0) tilts it by about 3.2 and keeps `lateral`.
                plane_.normal = largest > 3.0 ? lateral : Vec3{1.0, 0.0, 0.0};
                plane_.origin = M;
                plane_.referenceX = M[0];
                plane_.computed = true;
                return;
            }
        }
    }

    helmet::SymmetryPlaneOptions options;
    options.maxAngleDeg = 6.0;
    options.maxOffsetFraction = 0.1;
    options.minImprovement = 0.05;
    options.maxScoreMm = 8.0;
    options.maxEvaluations = 60;
    options.sampleCount = 75;
    options.minPoints = 200;
    const auto detected = helmet::detectSymmetryPlane(mesh, landmarks, nullptr, nullptr, options);
    // A result marked as fallback is not used; the X plane prepared above then stays.
    if (detected.valid && !detected.fallback) {
        origin = detected.origin;
        normal = detected.normal;
    }
    plane_.origin = origin;
    plane_.normal = normal;
    plane_.referenceX = origin[0];
    // Set for the default plane too. updateSymmetryFields does not compute the plane again while
    // this holds, so markers moved in the meantime do not shift it.
    plane_.computed = true;
}

cranial::SymmetricShapeParams CranialSymmetryHandler::targetParams(vtkPolyData* reference) const
{
    cranial::SymmetricShapeParams params;
    params.sym = sym_;
    params.ratio = ratio_;
    params.local = local_;
    // Only a positive index is clamped: 70 becomes 75 and 95 becomes 90, while 0, the value before
    // any prediction, passes through unchanged.
    double ci = predictedCephalicIndex_;
    if (ci >= 90.0)
        ci = 90.0;
    else if (ci > 0.0 && ci < 75.0)
        ci = 75.0;
    params.targetCephalicIndex = ci;
    params.thirdHarmonicLimit = 0.035;
    // A known slice height of 60 puts the cut at 45. Otherwise it lies 35 % up the measured head:
    // z from -20 to 180 gives 50. With neither available the parameter keeps its default.
    if (sliceHeightKnown_) {
        params.cutHeight = sliceHeight_ - 15.0;
    } else if (double b[6]; reference && measuredHeadBounds(reference, b)) {
        params.cutHeight = b[4] + 0.35 * (b[5] - b[4]);
    }
    params.sliceCount = 40;
    params.angularSamples = 120;
    params.harmonics = 6;
    return params;
}

vtkSmartPointer<vtkPolyData> CranialSymmetryHandler::buildSymmetricTarget(vtkPolyData* poly,
                                                                          const cranial::SymmetricShapeParams& params)
{
    // Uses plane_ as it stands, so the plane must be computed first; updateSymmetryFields sees to
    // that order.
    return cranial::synthesizeAcrossPlane(poly, params, plane_.origin, plane_.normal, plane_.referenceX);
}

void CranialSymmetryHandler::updateSymmetryFields(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return;
    if (!plane_.computed)
        computeSymmetryPlane(mesh);
    vtkPolyData* reference = referenceMesh_ ? referenceMesh_.Get() : mesh;
    // Made anew on each call from the live mesh, because brush moves change the mirror image as
    // well.
    const auto mirror = cranial::mirrorPolyDataAcrossPlane(mesh, plane_.origin, plane_.normal);

    vtkPolyData* target = nullptr;
    // With both weights at zero there is no synthesised shape and the comparison uses the mirror
    // alone; the cached target is kept but not passed on.
    if (ratio_ > 1e-6 || local_ > 1e-6) {
        if (!cachedTarget_)
            cachedTarget_ = buildSymmetricTarget(reference, targetParams(reference));
        target = cachedTarget_;
    }
    cranial::computeCranialSymmetryArray(displayField_, mesh, mirror, target, nullptr);

    // The push field's surfaces depend only on the reference, the target and
    // the plane: with none of them changed the built field (and the brush's
    // per-thread distance functions) stay.
    const PushFieldKey key{reference, reference->GetMTime(), target, target ? target->GetMTime() : 0,
                           plane_.origin, plane_.normal};
    if (pushField_.isBuilt() && key == pushFieldKey_)
        return;
    // The display mirror follows the live mesh, whereas the push field needs the mirror of the
    // unedited reference. The two are shared only when no reference exists yet.
    const auto referenceMirror = reference == mesh
        ? mirror
        : cranial::mirrorPolyDataAcrossPlane(reference, plane_.origin, plane_.normal);
    // The push field measures against a reference the brush never moves:
    // without a reference mesh yet it gets its own copy of the mesh.
    vtkSmartPointer<vtkPolyData> fixedReference = referenceMesh_;
    if (!fixedReference) {
        fixedReference = vtkSmartPointer<vtkPolyData>::New();
        fixedReference->DeepCopy(mesh);
    }
    pushField_.setSurfaces(referenceMirror, target, fixedReference);
    pushFieldKey_ = key;
}

void CranialSymmetryHandler::captureBaseline()
{
    // Whatever the mesh holds now counts as unmodified, and without a usable mesh the baseline
    // ends up empty, which reset and commit take as nothing to do.
    modified_ = false;
    baseline_.clear();
    vtkPolyData* mesh = defaultPolyData();
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return;
    baseline_ = pointPositions(mesh);
    // Later captures, such as the one after a commit, renew the baseline but keep this first copy.
    // The cached target was built from the live mesh, so it is dropped with the change of
    // reference.
    if (!referenceMesh_) {
        referenceMesh_ = vtkSmartPointer<vtkPolyData>::New();
        referenceMesh_->DeepCopy(mesh);
        cachedTarget_ = nullptr;
    }
}

void CranialSymmetryHandler::resetToBaseline()
{
    modified_ = false;
    vtkPolyData* mesh = defaultPolyData();
    if (baseline_.empty() || !mesh || !mesh->GetPoints())
        return;
    // A different point count means the ids no longer match the stored positions; writing them
    // would scramble the mesh, so the baseline is discarded.
    if (mesh->GetNumberOfPoints() != static_cast<vtkIdType>(baseline_.size())) {
        baseline_.clear();
        return;
    }
    vtkPoints* points = mesh->GetPoints();
    for (std::size_t i = 0; i < baseline_.size(); ++i)
        points->SetPoint(static_cast<vtkIdType>(i), baseline_[i].data());
    // SetPoint does not raise the modification times, so this is done by hand; otherwise VTK would
    // go on using results cached for the old geometry.
    points->Modified();
    mesh->Modified();
    if (overlayShown_)
        refreshSymmetryOverlay();
    // This handler listens to the event too. modified_ is already false, so onLayersChanged may
    // capture the restored positions as the new baseline.
    if (context_.bus)
        context_.bus->publish(HsdLayersChangedEvent{});
    render();
}

void CranialSymmetryHandler::commitSymmetry()
{
    if (!enabled_)
        return;
    vtkPolyData* mesh = defaultPolyData();
    if (!mesh || mesh->GetNumberOfPoints() == 0 || baseline_.empty()) {
        modified_ = false;
        return;
    }
    // The moves cannot be matched by id after a change of point count, so nothing is recorded and
    // the current mesh becomes the baseline.
    if (mesh->GetNumberOfPoints() != static_cast<vtkIdType>(baseline_.size())) {
        captureBaseline();
        return;
    }
    std::vector<SandStrokeVertex> moved;
    // Only vertices that moved enter the command, each with its position before and after.
    for (std::size_t i = 0; i < baseline_.size(); ++i) {
        Vec3 now;
        mesh->GetPoint(static_cast<vtkIdType>(i), now.data());
        if (differs(now, baseline_[i]))
            moved.push_back({static_cast<vtkIdType>(i), baseline_[i], now});
    }
    if (!moved.empty() && context_.commandManager) {
        ortivex::ISceneView* view = context_.viewport ? context_.viewport->sceneView() : nullptr;
        auto command = std::make_unique<CranialSandStrokeCommand>(context_.meshModule, view, context_.bus,
                                                                  std::move(moved));
        // A locked history refuses the command: the moves stay uncommitted,
        // with their baseline, so a reset can still take them back.
        if (!context_.commandManager->executeCommand(std::move(command)))
            return;
    }
    // Reached when nothing moved as well as after a successful command; the committed positions
    // are what the next reset returns to.
    captureBaseline();
}
