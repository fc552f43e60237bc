/*
 * Turns three foot points, two metatarsal heads and the heel, into a cut plane, a toe box preview
 * and, on Apply, an undoable change of the foot mesh. Requests arrive as bus events; points come
 * from shared landmarks or hand picks and both end in placeMarker, which fills the arrays the
 * geometry reads. Changes of points or parameters lead to updatePreview, which replaces the actors
 * slot by slot. Apply computes its mesh afresh from the same points and parameters and does not
 * take over the previewed one. Hand-picked points take precedence over landmarks.
 */
#include "tools/lowerextremity/ToeCapHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/IMainThreadDispatcher.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/lowerextremity/AfoAlignEvents.h"
#include "tools/lowerextremity/FootLandmarkMarker.h"
#include "tools/lowerextremity/ToeCapApplyCommand.h"
#include "tools/lowerextremity/geometry/ToeCapBox.h"
#include "tools/lowerextremity/ToeCapEvents.h"
#include "tools/lowerextremity/geometry/ToeCapJoin.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkLineSource.h>
#include <vtkPlaneSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using TcPoint = ToeCapHandler::Point;

TcPoint tcSub(const TcPoint& a, const TcPoint& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double tcDot(const TcPoint& a, const TcPoint& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double tcLength(const TcPoint& a)
{
    return std::sqrt(tcDot(a, a));
}
// Divides without a zero check, so the caller must first make sure that the vector has a length.
TcPoint tcUnit(const TcPoint& a)
{
    const double l = tcLength(a);
    return {a[0] / l, a[1] / l, a[2] / l};
}

vtkSmartPointer<vtkActor> tcActor(vtkPolyData* polyData, double r, double g, double b, double opacity)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyData);
    // Otherwise scalars carried by the mesh could override the colour set below.
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(r, g, b);
    actor->GetProperty()->SetOpacity(opacity);
    // Keeps pickers from hitting the preview instead of the foot behind it.
    actor->PickableOff();
    return actor;
}

/// Mean of every k-th mesh point (k = max(1, n / 20000)).
TcPoint sampledCentroid(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    // An empty mesh would otherwise divide by a zero count below.
    if (n == 0)
        return {0, 0, 0};
    // Integer division: 50000 points give step 2 and 25000 samples, while anything below 40000
    // points is read in full.
    const vtkIdType step = std::max<vtkIdType>(1, n / 20000);
    TcPoint sum {0, 0, 0};
    vtkIdType count = 0;
    for (vtkIdType i = 0; i < n; i += step, ++count) {
        const double* p = mesh->GetPoint(i);
        sum = {sum[0] + p[0], sum[1] + p[1], sum[2] + p[2]};
    }
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

} // namespace

ToeCapHandler::ToeCapHandler(ToeCapToolContext context)
    : context_(context)
{
}

// Clears the shared flag first, so that a preview task still queued in the dispatcher returns
// before touching this object. The bus and the view are used here and must still exist.
ToeCapHandler::~ToeCapHandler()
{
    *alive_ = false;
    if (context_.bus) {
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    }
    dropPreviewActors();
}

template <typename E> void ToeCapHandler::publish(E event)
{
    if (context_.bus)
        context_.bus->publish(std::move(event));
}

// A second call does nothing while subscriptions exist, so no event is handled twice.
void ToeCapHandler::subscribeEvents()
{
    if (!context_.bus || !subscriptions_.empty())
        return;
    EventBus& bus = *context_.bus;
    subscriptions_.push_back(bus.subscribe<ToeCapActivateRequestedEvent>([this](auto&) { activate(); }));
    subscriptions_.push_back(bus.subscribe<ToeCapDeactivateRequestedEvent>([this](auto&) { deactivate(); }));
    subscriptions_.push_back(
        bus.subscribe<FootLandmarksSharedEvent>([this](auto& e) { onFootLandmarksShared(e); }));
    subscriptions_.push_back(
        bus.subscribe<ToeCapPickPointRequestedEvent>([this](auto& e) { requestPick(e.role); }));
    subscriptions_.push_back(bus.subscribe<ToeCapPointPickedEvent>([this](auto& e) {
        if (pendingRole_ < 0)
            return; // another tool's pick
        const int role = pendingRole_;
        // Disarmed before the pick is handled: one request takes one pick, and onPointPicked arms
        // the next role itself if one is left.
        pendingRole_ = -1;
        onPointPicked(role, e.point);
    }));
    subscriptions_.push_back(bus.subscribe<ToeCapParamsChangedEvent>(
        [this](auto& e) { setParams(e.shape, e.cutOffsetMm, e.bandMm); }));
    subscriptions_.push_back(bus.subscribe<ToeCapApplyRequestedEvent>([this](auto&) { applyToeCap(); }));
    subscriptions_.push_back(bus.subscribe<ToeCapClearRequestedEvent>([this](auto&) { clear(); }));
}

// The flag has to be set first, because tryPrefill returns at once for an inactive tool.
void ToeCapHandler::activate()
{
    active_ = true;
    tryPrefill();
}

void ToeCapHandler::deactivate()
{
    active_ = false;
    pendingRole_ = -1;
    reset();
}

// Unlike deactivate this leaves the tool active. The stored landmarks survive, but they fill the
// points again only on the next activation or landmark event.
void ToeCapHandler::clear()
{
    pendingRole_ = -1;
    reset();
}

// Forgets the points and tells the panel, but keeps the shape parameters and the shared landmarks.
// The armed role is left to the callers, which clear it beforehand so that the published prefill
// state shows -1.
void ToeCapHandler::reset()
{
    dropPreviewActors();
    set_ = {false, false, false};
    prefilled_ = {false, false, false};
    publish(ToeCapPointsStateEvent {0, 3});
    publishPrefillState();
    publishEmptyMetrics();
    render();
}

void ToeCapHandler::dropPreviewActors()
{
    for (auto& actor : actors_) {
        if (actor && context_.view)
            context_.view->removeActor(actor);
        actor = nullptr;
    }
}

// Landmarks are stored even while the tool is inactive, and activate picks them up later. When
// they become invalid, purely hand-picked points stay, but a single prefilled point causes all
// three to be dropped.
void ToeCapHandler::onFootLandmarksShared(const FootLandmarksSharedEvent& event)
{
    landmarksValid_ = event.valid;
    if (event.valid) {
        landmarks_ = {event.firstMetatarsal, event.fifthMetatarsal, event.heel};
        landmarksFromInsoles_ = event.fromInsoles;
        if (active_)
            tryPrefill();
        return;
    }
    if (!active_ || prefilledCount() == 0)
        return;
    // The landmarks the points came from are gone: so are all points.
    dropPreviewActors();
    set_ = {false, false, false};
    prefilled_ = {false, false, false};
    publish(ToeCapPointsStateEvent {0, 3});
    publishPrefillState();
    publishEmptyMetrics();
    render();
}

// Fills all three points from the landmarks or none of them. It goes ahead only if no point was
// picked by hand and the landmarks lie close to the current mesh.
void ToeCapHandler::tryPrefill()
{
    if (!landmarksValid_ || !active_)
        return;
    for (int r = 0; r < 3; ++r) {
        if (set_[r] && !prefilled_[r])
            return; // one hand-picked point blocks the whole prefill
    }
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() == 0)
        return;
    // GetLength is the bounding box diagonal: a diagonal of 300 allows 6, while below 150 the
    // floor of 3 applies. Distances are compared squared, and the search for a landmark stops at
    // the first mesh point within the tolerance.
    const double tolerance = std::max(0.02 * mesh->polyData->GetLength(), 3.0);
    for (const Point& landmark : landmarks_) {
        double best = std::numeric_limits<double>::infinity();
        for (vtkIdType i = 0; i < mesh->polyData->GetNumberOfPoints() && best > tolerance * tolerance; ++i) {
            const double* p = mesh->polyData->GetPoint(i);
            best = std::min(best,
                (p[0] - landmark[0]) * (p[0] - landmark[0]) + (p[1] - landmark[1]) * (p[1] - landmark[1])
                    + (p[2] - landmark[2]) * (p[2] - landmark[2]));
        }
        if (best > tolerance * tolerance)
            return; // landmarks of another scan or frame
    }
    // Runs only after all three landmarks passed, so a mismatch leaves the existing points
    // untouched.
    for (int r = 0; r < 3; ++r)
        placeMarker(r, landmarks_[r], true);
    publish(ToeCapPointsStateEvent {setCount(), 3});
    publishPrefillState();
    render();
    // The costly preview is posted, so this call returns with just the markers shown. By the time
    // the task runs the handler may be gone, the tool inactive or the points cleared, hence the
    // three checks. Without a dispatcher the preview waits for the next change.
    if (context_.dispatcher) {
        context_.dispatcher->post([this, alive = alive_]() {
            if (*alive && active_ && setCount() == 3)
                updatePreview();
        });
    }
}

void ToeCapHandler::requestPick(int role)
{
    // Activation may prefill the points; the armed role then lets the user replace one of them.
    if (!active_)
        activate();
    pendingRole_ = role >= 0 && role <= 2 ? role : 0;
    publishPrefillState();
}

void ToeCapHandler::onPointPicked(int role, const Point& point)
{
    if (role < 0 || role > 2 || !context_.view)
        return;
    placeMarker(role, point, false);
    // Comes after placeMarker, because the preview reads the stored points.
    updatePreview();
    publish(ToeCapMarkerPlacedEvent {role});
    publish(ToeCapPointsStateEvent {setCount(), 3});
    pendingRole_ = -1;
    // Arms the lowest other role that is empty or only prefilled. With all three prefilled,
    // picking role 1 arms 0, picking 0 arms 2, and picking 2 leaves -1, as every point is then
    // hand-picked.
    for (int other = 0; other < 3; ++other) {
        if (other != role && (!set_[other] || prefilled_[other])) {
            pendingRole_ = other;
            break;
        }
    }
    publishPrefillState();
}

void ToeCapHandler::placeMarker(int role, const Point& point, bool prefilled)
{
    // Without a view nothing is stored either, so a point never counts as set without its marker
    // having been placed.
    if (!context_.view)
        return;
    showActor(role, makeFootLandmarkMarker(context_.meshModule, role, point));
    points_[role] = point;
    set_[role] = true;
    prefilled_[role] = prefilled;
}

// Takes the old actor out of the view before the slot is overwritten, since the slot is what
// remembers it. A null actor just empties the slot. Markers use their role as slot number.
void ToeCapHandler::showActor(int slot, vtkSmartPointer<vtkActor> actor)
{
    if (actors_[slot] && context_.view)
        context_.view->removeActor(actors_[slot]);
    actors_[slot] = std::move(actor);
    if (actors_[slot] && context_.view)
        context_.view->addActor(actors_[slot]);
}

void ToeCapHandler::setParams(const toecap::ToeCapShapeParams& shape, double cutOffsetMm, double bandMm)
{
    shape_ = shape;
    cutOffsetMm_ = cutOffsetMm;
    bandMm_ = bandMm;
    updatePreview();
}

// Gives the plane through the middle of the metatarsal line, shifted by the cut offset, with its
// normal pointing from the heel to the toes. Empty when a point is missing or the points are too
// close together or in line.
std::optional<ToeCapHandler::CutPlane> ToeCapHandler::computeCutPlane() const
{
    if (!set_[0] || !set_[1] || !set_[2])
        return std::nullopt;
    const Point across = tcSub(points_[1], points_[0]);
    if (tcLength(across) < 1e-9)
        return std::nullopt;
    const Point d = tcUnit(across);
    const Point mid {(points_[0][0] + points_[1][0]) / 2, (points_[0][1] + points_[1][1]) / 2,
        (points_[0][2] + points_[1][2]) / 2};
    const Point toToes = tcSub(mid, points_[2]);
    if (tcLength(toToes) < 1e-9)
        return std::nullopt;
    const Point t = tcUnit(toToes);
    // Removes the part of the heel-to-toes direction that runs along the metatarsal line, so
    // normal and line are perpendicular. Heads at (0,0,0) and (80,0,0) with the heel at
    // (20,-150,0) give t of about (0.13, 0.99, 0) and, after scaling, n = (0,1,0); an offset of 5
    // puts the origin at (40,5,0).
    Point n {t[0] - tcDot(t, d) * d[0], t[1] - tcDot(t, d) * d[1], t[2] - tcDot(t, d) * d[2]};
    if (tcLength(n) < 1e-9)
        return std::nullopt; // heel on the metatarsal line
    n = tcUnit(n);
    if (tcDot(t, n) < 0.0)
        n = {-n[0], -n[1], -n[2]};
    return CutPlane {
        {mid[0] + cutOffsetMm_ * n[0], mid[1] + cutOffsetMm_ * n[1], mid[2] + cutOffsetMm_ * n[2]}, n, d};
}

// Shows as much as the points allow: the line needs both metatarsal heads, the plane and the box
// also need the heel. Requests one redraw at the end, whatever was replaced.
void ToeCapHandler::updatePreview()
{
    if (!context_.view)
        return;
    if (set_[0] && set_[1]) {
        auto line = vtkSmartPointer<vtkLineSource>::New();
        line->SetPoint1(points_[0].data());
        line->SetPoint2(points_[1].data());
        line->Update();
        auto lineActor = tcActor(line->GetOutput(), 1.0, 0.85, 0.1, 1.0);
        lineActor->GetProperty()->SetLineWidth(3);
        showActor(kLineActor, lineActor);
        if (const auto plane = computeCutPlane()) {
            Mesh* mesh = scene::defaultMesh(context_.meshModule);
            // Half the edge of the square: a mesh diagonal of 300 gives 165, so the 330 wide
            // square reaches past the foot. Without a mesh it is 55.
            const double half = 0.55 * (mesh && mesh->polyData ? mesh->polyData->GetLength() : 100.0);
            const Point& c = plane->origin;
            const Point& d = plane->direction;
            const Point& n = plane->normal;
            // Normal and line direction are perpendicular unit vectors, so their cross product is
            // the second axis within the plane.
            const Point side
                = tcUnit({n[1] * d[2] - n[2] * d[1], n[2] * d[0] - n[0] * d[2], n[0] * d[1] - n[1] * d[0]});
            auto square = vtkSmartPointer<vtkPlaneSource>::New();
            // The plane source takes one corner and the two corners next to it, not a centre.
            square->SetOrigin(c[0] - half * d[0] - half * side[0], c[1] - half * d[1] - half * side[1],
                c[2] - half * d[2] - half * side[2]);
            square->SetPoint1(c[0] + half * d[0] - half * side[0], c[1] + half * d[1] - half * side[1],
                c[2] + half * d[2] - half * side[2]);
            square->SetPoint2(c[0] - half * d[0] + half * side[0], c[1] - half * d[1] + half * side[1],
                c[2] - half * d[2] + half * side[2]);
            square->Update();
            showActor(kPlaneActor, tcActor(square->GetOutput(), 0.2, 0.8, 0.4, 0.25));
        }
        updateBoxPreview();
    }
    render();
}

void ToeCapHandler::updateBoxPreview()
{
    // The old box and its figures go first, so an early return below leaves neither a stale box
    // nor stale numbers in the panel.
    showActor(kBoxActor, nullptr);
    publishEmptyMetrics();
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    const auto plane = computeCutPlane();
    if (!set_[0] || !set_[1] || !mesh || !mesh->polyData || !plane)
        return;
    vtkPolyData* foot = mesh->polyData;
    // Where the middle of the foot lies as seen from the cut plane. Apply passes the same offset,
    // so both builds start from equal input.
    const Point offset = tcSub(sampledCentroid(foot), plane->origin);
    toecap::ToeCapBoxMetrics metrics;
    auto box = toecap::buildToeCapBox(
        foot, plane->origin, plane->direction, plane->normal, shape_, &offset, &metrics);
    if (!box || box->GetNumberOfPoints() <= 3)
        return;

    // How far along the heel-to-toes axis the metatarsal points lie.
    const Point mid {(points_[0][0] + points_[1][0]) / 2, (points_[0][1] + points_[1][1]) / 2,
        (points_[0][2] + points_[1][2]) / 2};
    // The plane exists at this point, which already proves that the heel and the middle are apart.
    const Point t = tcUnit(tcSub(mid, points_[2]));
    // Largest distance of a sampled foot point from the heel along the axis, used below as the
    // foot's length.
    double extent = 0.0;
    const vtkIdType n = foot->GetNumberOfPoints();
    const vtkIdType step = std::max<vtkIdType>(1, n / 50000);
    for (vtkIdType i = 0; i < n; i += step) {
        const double* p = foot->GetPoint(i);
        extent = std::max(extent, tcDot(tcSub({p[0], p[1], p[2]}, points_[2]), t));
    }
    // Position as a share of that length, 0 at the heel and 1 at the farthest point. A length near
    // zero gives -1, which the tests below ignore.
    auto relative
        = [&](const Point& p) { return extent <= 1e-6 ? -1.0 : tcDot(tcSub(p, points_[2]), t) / extent; };
    const double r1 = relative(points_[0]), r5 = relative(points_[1]);
    // With a length of 250, a fifth head at 125 gives 0.5 and raises the warning, while a first
    // head at 150 gives 0.6 and just passes. This is decided here and not by the box builder, so
    // the metrics are published only afterwards.
    metrics.pointsTooFarBack = (r5 >= 0.0 && r5 < 0.52) || (r1 >= 0.0 && r1 < 0.6);
    publish(ToeCapBoxMetricsEvent {metrics.valid, metrics.mouthHeightMm, metrics.tipHeightMm,
        metrics.lengthMm, metrics.widthMm, metrics.frontSlopeDeg, metrics.hasFirstMtp,
        metrics.firstMtpDorsumMm, metrics.firstMtpRoofMm, metrics.pointsTooFarBack});

    auto joined
        = toecap::joinToeCapToFoot(foot, box, plane->origin, plane->normal, plane->direction, bandMm_, false);
    // If the join yields no usable mesh, the bare box is shown, so the preview still reflects the
    // parameters. Apply reports a failure in that case.
    vtkPolyData* shown = joined && joined->GetNumberOfPoints() > 3 ? joined.Get() : box.Get();
    showActor(kBoxActor, tcActor(shown, 0.95, 0.75, 0.2, 0.6));
}

// Checks and builds step by step, and the first failing step ends the request with its own
// message. Points and previews are cleared only after the command has run, so after a failure the
// user can adjust and try again.
void ToeCapHandler::applyToeCap()
{
    auto fail = [this](const char* key) {
        publish(ToeCapApplyFinishedEvent {false, Lang::tr(key).toStdString()});
    };
    if (setCount() < 3)
        return fail("ort_toecap_need_points");
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->polyData)
        return fail("ort_mold_no_mesh");
    const auto plane = computeCutPlane();
    if (!plane)
        return fail("ort_toecap_plane_failed");
    const Point offset = tcSub(sampledCentroid(mesh->polyData), plane->origin);
    auto box = toecap::buildToeCapBox(
        mesh->polyData, plane->origin, plane->direction, plane->normal, shape_, &offset);
    if (!box || box->GetNumberOfPoints() <= 3)
        return fail("ort_toecap_box_failed");
    // Same join as in the preview except for the last argument, and here an unusable result is an
    // error.
    auto result = toecap::joinToeCapToFoot(
        mesh->polyData, box, plane->origin, plane->normal, plane->direction, bandMm_, true);
    if (!result || result->GetNumberOfPoints() <= 3)
        return fail("ort_toecap_fuse_failed");

    auto command = std::make_unique<ToeCapApplyCommand>(context_.meshModule, context_.view, result);
    // A missing command manager and a refused command end with the same message.
    if (!context_.commands || !context_.commands->executeCommand(std::move(command)))
        return fail("history_locked_hint"); // the foot did not change: points and previews stay
    // The points belonged to the surface just replaced, so the next cap starts from none. Shape,
    // offset and band stay as set.
    dropPreviewActors();
    set_ = {false, false, false};
    prefilled_ = {false, false, false};
    pendingRole_ = -1;
    publishEmptyMetrics();
    render();
    publish(ToeCapPointsStateEvent {0, 3});
    publishPrefillState();
    publish(ToeCapApplyFinishedEvent {true, Lang::tr("ort_toecap_applied").toStdString()});
}

int ToeCapHandler::setCount() const
{
    return static_cast<int>(std::count(set_.begin(), set_.end(), true));
}

int ToeCapHandler::prefilledCount() const
{
    return static_cast<int>(std::count(prefilled_.begin(), prefilled_.end(), true));
}

// Has to be called after changes to the prefilled flags or the armed role, as the panel learns of
// them only through this event.
void ToeCapHandler::publishPrefillState()
{
    publish(ToeCapPrefillStateEvent {prefilledCount(), landmarksFromInsoles_, pendingRole_});
}

// A default-constructed event stands for having no box to measure.
void ToeCapHandler::publishEmptyMetrics()
{
    publish(ToeCapBoxMetricsEvent {});
}

void ToeCapHandler::render()
{
    if (context_.view)
        context_.view->requestRender();
}
