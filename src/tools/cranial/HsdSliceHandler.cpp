/*
 * Keeps the slice planes of the cranial step in step with bus events and publishes the resulting
 * outlines, limits and progress. Activation adopts the default mesh, sets the limits and queues a
 * preparation; its worker cuts and measures a private copy, and the result is stored and published
 * back on the main thread. Until prepDone_ is set, moves of the axis planes and section refreshes
 * return early. Delayed work is checked on arrival against the alive flag, the active flag and a
 * counter, so that work from an earlier state is dropped. Full refreshes compare the mesh's
 * modification time with the one last prepared and start a new preparation when they differ.
 */
#include "tools/cranial/HsdSliceHandler.h"

#include "core/EventBus.h"
#include "core/IMainThreadDispatcher.h"
#include "core/ToolEvents.h"
#include "scene/GizmoDragEvents.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/common/ToolJobPool.h"
#include "tools/headanalysis/SliceContour.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/hsd/HsdLayerEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/HsdSliceEvents.h"
#include "viewport/VtkWidget.h"

#include <QTimer>

#include <vtkActor.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSliceInteractionMode = 49;
// Each new request restarts this wait, so requests less than 75 ms apart end in a single refresh.
constexpr int kRefreshDelayMs = 75;

} // namespace

/// What the preparation hands back to the main thread.
struct HsdSliceHandler::PrepResult {
    // Modification time of the source mesh when it was copied. It ends up in indicesMeshTime_,
    // where a later edit of the mesh shows as a difference.
    unsigned long long meshTime = 0;
    CranialIndices indices;
    std::vector<std::pair<double, double>> contour;
    vtkSmartPointer<vtkPolyData> section;
    vtkSmartPointer<vtkPolyData> copy;
    // Height the section was cut at. applyPrep puts z_ back to it, so that the published height
    // and outline belong together.
    double z = 0.0;
};

// The alive flag is shared, not a plain member, because timers and posted calls hold their own
// reference and may run after the handler is gone.
HsdSliceHandler::HsdSliceHandler(HsdSliceContext* context)
    : context_(context)
    , alive_(std::make_shared<std::atomic<bool>>(true))
    , prepRunner_(ToolJobServices {context ? context->dispatcher : nullptr, nullptr, nullptr, qtPoolLaunch()})
{
}

// The alive flag goes down first, so a callback that still fires returns before it touches a
// member. Unsubscribing matters just as much, since the bus handlers capture this.
HsdSliceHandler::~HsdSliceHandler()
{
    alive_->store(false);
    ++refreshGeneration_;
    active_ = false;
    if (context_ && context_->bus)
        for (std::uint64_t id : subscriptions_)
            context_->bus->unsubscribe(id);
    removeSectionOutline();
}

std::array<double, 3> HsdSliceHandler::cuttingPlaneColour(int n)
{
    static constexpr std::array<std::array<double, 3>, 6> kColours{{{0.576, 0.2, 0.918},
                                                                    {0.047, 0.58, 0.533},
                                                                    {0.918, 0.345, 0.047},
                                                                    {0.859, 0.153, 0.467},
                                                                    {0.792, 0.541, 0.016},
                                                                    {0.31, 0.275, 0.898}}};
    // The C++ remainder keeps the sign of its left operand, hence the second step: -1 gives -1 + 6
    // = 5, and 7 gives 1.
    return kColours[static_cast<std::size_t>(((n % 6) + 6) % 6)];
}

// Spherical angles, with the tilt measured from the Z axis. Tilt 0 gives (0, 0, 1), a horizontal
// cut; tilt 90 with azimuth 0 gives (1, 0, 0), a cut across X. The result has length 1 by
// construction, so no normalising is needed.
std::array<double, 3> HsdSliceHandler::cuttingPlaneNormal(double tiltDeg, double azimuthDeg)
{
    const double t = tiltDeg * kPi / 180.0;
    const double a = azimuthDeg * kPi / 180.0;
    return {std::sin(t) * std::cos(a), std::sin(t) * std::sin(a), std::cos(t)};
}

void HsdSliceHandler::subscribeToEvents()
{
    // A call without a bus leaves subscribed_ unset, so a later call can still subscribe.
    if (subscribed_ || !context_ || !context_->bus)
        return;
    subscribed_ = true;
    EventBus* bus = context_->bus;
    auto keep = [this](std::uint64_t id) { subscriptions_.push_back(id); };
    keep(bus->subscribe<HsdCranialStepActiveChangedEvent>([this](HsdCranialStepActiveChangedEvent& e) {
        if (e.active)
            activate();
        else
            deactivate();
    }));
    keep(bus->subscribe<HsdSliceZChangedEvent>([this](HsdSliceZChangedEvent& e) {
        if (active_)
            setSliceZ(e.z);
    }));
    keep(bus->subscribe<HsdSlicePlaneMovedEvent>([this](HsdSlicePlaneMovedEvent& e) {
        if (active_)
            moveSlicePlane(e.axis, e.position);
    }));
    keep(bus->subscribe<HsdCranialAddCuttingPlaneEvent>([this](HsdCranialAddCuttingPlaneEvent&) {
        if (active_)
            addCuttingPlane();
    }));
    keep(bus->subscribe<HsdCranialRemoveCuttingPlaneEvent>([this](HsdCranialRemoveCuttingPlaneEvent& e) {
        if (active_)
            removeCuttingPlane(e.index);
    }));
    keep(bus->subscribe<HsdLayersChangedEvent>([this](HsdLayersChangedEvent&) {
        if (active_)
            scheduleSectionRefresh();
    }));
    // The flag is stored even while the step is inactive, because buildSectionContours reads it
    // whenever sections are built later.
    keep(bus->subscribe<HsdSymmetryToggleRequestedEvent>([this](HsdSymmetryToggleRequestedEvent& e) {
        symmetryOverlay_ = e.on;
        if (!active_)
            return;
        if (e.on) {
            showPlaneQuads();
            updatePlaneQuads();
        } else {
            removePlaneQuads();
        }
        render();
        scheduleSectionRefresh();
    }));
    // A failed generation keeps the cached target outlines; a successful one drops them before the
    // refresh that rebuilds them.
    keep(bus->subscribe<TargetShapeGeneratedEvent>([this](TargetShapeGeneratedEvent& e) {
        if (!active_ || !e.success)
            return;
        invalidateTargetCaches();
        scheduleSectionRefresh();
    }));
    keep(bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
        [this](DefaultMeshSurfaceReplacedEvent&) { onSurfaceReplaced(); }));
    keep(bus->subscribe<HsdSymmetryRecaptureRequestedEvent>([this](HsdSymmetryRecaptureRequestedEvent&) {
        if (!active_ || !sourceMesh_)
            return;
        // A deep copy, so that later edits of the source mesh leave the captured shape as it was.
        symmetrySnapshot_ = vtkSmartPointer<vtkPolyData>::New();
        symmetrySnapshot_->DeepCopy(sourceMesh_);
        scheduleSectionRefresh();
    }));
    keep(bus->subscribe<HsdCranialSetCuttingAngleEvent>([this](HsdCranialSetCuttingAngleEvent& e) {
        if (active_)
            setCuttingAngle(e.index, e.tiltDeg, e.azimuthDeg);
    }));
    keep(bus->subscribe<HsdCranialDragCuttingPlaneEvent>([this](HsdCranialDragCuttingPlaneEvent& e) {
        if (active_)
            dragCuttingPlane(e.id, e.delta[0], e.delta[1], e.delta[2]);
    }));
    // When the active tool falls back to id 0 during the step, the viewport gets the slice
    // interaction mode again. With the symmetry overlay on, the mode is left alone.
    keep(bus->subscribe<ActiveToolChangedEvent>([this](ActiveToolChangedEvent& e) {
        if (active_ && !symmetryOverlay_ && e.toolId == 0 && context_->viewport)
            if (CustomInteractorStyle* style = context_->viewport->interactorStyle())
                style->setInteractionMode(kSliceInteractionMode);
    }));
}

void HsdSliceHandler::readBoundsAndLimits()
{
    // Zeroed first so that no bounds of an earlier mesh remain. The point count is tested because
    // VTK reports inverted bounds for an empty mesh.
    bounds_ = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (sourceMesh_ && sourceMesh_->GetNumberOfPoints() > 0)
        sourceMesh_->GetBounds(bounds_.data());
    const auto& b = bounds_;
    // The slice range starts 30 above the lowest point, capped at the top so that it never
    // inverts. For z from 0 to 200 the limits are 30 and 200 and the start height is 100. For z
    // from 0 to 40 the middle, 20, lies below the limit, so the slice starts at 30.
    zLower_ = std::min(b[4] + 30.0, b[5]);
    zUpper_ = b[5];
    middleZ_ = (b[4] + b[5]) * 0.5;
    z_ = std::max(zLower_, middleZ_);
    centreX_ = x_ = (b[0] + b[1]) * 0.5;
    centreY_ = y_ = (b[2] + b[3]) * 0.5;
}

void HsdSliceHandler::activate()
{
    if (active_)
        return;
    Mesh* mesh = scene::defaultMesh(context_->meshModule);
    // Without a default mesh the step does not become active, and the handlers that test active_
    // go on ignoring their events.
    if (!mesh || !mesh->polyData)
        return;
    active_ = true;
    prepDone_ = false;
    workingCopy_ = nullptr;
    sourceMesh_ = mesh->polyData;
    // The snapshot survives deactivation. A different point count is taken as the sign that it
    // belongs to another mesh.
    if (symmetrySnapshot_ && symmetrySnapshot_->GetNumberOfPoints() != sourceMesh_->GetNumberOfPoints())
        symmetrySnapshot_ = nullptr;
    // Has to come before the plane is placed and the state published, since both use the centre
    // and limits set here.
    readBoundsAndLimits();
    axialPlane_ = vtkSmartPointer<vtkPlane>::New();
    axialPlane_->SetOrigin(centreX_, centreY_, z_);
    axialPlane_->SetNormal(0.0, 0.0, 1.0);
    try {
        removePlaneQuads();
        removeCuttingPlaneActors();
        applyWorkspaceBackground();
        ensureSectionOutlineActor();
    } catch (...) {
        // The viewport's state is cosmetic; the slice tool works without it.
    }
    publishSliceState();
    if (context_->bus) {
        const auto& b = bounds_;
        context_->bus->publish(HsdHeadMetricsEvent{zUpper_ - zLower_, b[1] - b[0], b[3] - b[2]});
    }
    publishPrepProgress(0, "hel_slice_prep_cranial", false, true);
    render();

    if (!context_->dispatcher)
        return;
    // The token is captured by value: a deactivation, or a preparation started by another route in
    // the meantime, changes prepToken_ and turns this call into a no-op.
    context_->dispatcher->post([this, alive = alive_, token = prepToken_]() {
        if (alive->load() && active_ && token == prepToken_)
            startAsyncPrep();
    });
}

void HsdSliceHandler::deactivate()
{
    if (!active_)
        return;
    // Both counters move before anything is torn down, so a waiting refresh timer or queued start
    // no longer matches, even if the step is activated again before it fires.
    ++refreshGeneration_;
    ++prepToken_;
    prepRunner_.cancel();
    active_ = false;
    prepDone_ = false;
    workingCopy_ = nullptr;
    removeSectionOutline();
    removePlaneQuads();
    removeCuttingPlaneActors();
    restoreWorkspaceBackground();
    publishPrepProgress(0, "", true, true);
    render();
}

void HsdSliceHandler::publishPrepProgress(int percent, const std::string& key, bool finished, bool succeeded)
{
    if (context_->bus)
        context_->bus->publish(HsdCranialPrepProgressEvent{std::clamp(percent, 0, 100), finished, succeeded, key});
}

void HsdSliceHandler::publishSliceState()
{
    if (!context_->bus)
        return;
    const auto& b = bounds_;
    context_->bus->publish(HsdSliceStateEvent{z_, zLower_, zUpper_, centreX_, centreY_, x_, b[0], b[1], y_, b[2], b[3]});
}

// Marks the preparation as done although it failed, so that the planes can still be moved. A later
// refresh tries again if the mesh time still differs from indicesMeshTime_.
void HsdSliceHandler::failPrep(const char* key)
{
    prepDone_ = true;
    publishPrepProgress(100, key, true, false);
}

// Null also stands for a missing or empty baseline and for a failed copy; startAsyncPrep then
// measures the copy of the default mesh instead.
vtkSmartPointer<vtkPolyData> HsdSliceHandler::confirmedTargetsHead()
{
    if (!HelmetSession::instance().snapshot().targetCommitted)
        return nullptr;
    const vtkSmartPointer<vtkPolyData> baseline = helmetBaselineHead();
    if (!baseline || baseline->GetNumberOfPoints() == 0)
        return nullptr;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    try {
        copy->DeepCopy(baseline);
    } catch (...) {
        return nullptr;
    }
    return copy;
}

void HsdSliceHandler::startAsyncPrep()
{
    if (!active_)
        return;
    if (!sourceMesh_) {
        failPrep("hel_slice_mesh_missing");
        return;
    }
    publishPrepProgress(5, "hel_slice_copying_mesh", false, true);
    vtkSmartPointer<vtkPolyData> copy;
    try {
        copy = vtkSmartPointer<vtkPolyData>::New();
        // Copied here on the main thread, so that the worker never reads a mesh that may be edited
        // meanwhile.
        copy->DeepCopy(sourceMesh_);
    } catch (...) {
        failPrep("hel_slice_copy_failed");
        return;
    }
    if (copy->GetNumberOfPoints() == 0) {
        failPrep("hel_slice_mesh_empty");
        return;
    }
    // Makes a start still waiting in the dispatcher stale, so the same mesh is not prepared twice.
    ++prepToken_;
    const unsigned long long meshTime = sourceMesh_->GetMTime();
    // Once the target is confirmed it is the default mesh; the head figures
    // the panel shows ("Current head") and the next target starts from stay
    // those of the head the target was made from.
    vtkSmartPointer<vtkPolyData> ownHead = confirmedTargetsHead();
    // The cached indices are keyed by the default mesh's time alone. That says nothing about the
    // baseline head, so with a confirmed target they are computed afresh.
    const bool reuse = !ownHead && meshTime == indicesMeshTime_ && cachedIndices_.valid;
    const CranialIndices reusable = cachedIndices_;
    const double z = z_;
    const double cx = centreX_;
    const double cy = centreY_;

    ToolJob<PrepResult> job;
    job.leaseHistory = false; // measuring only: the history may move on meanwhile
    // Captures values and smart pointers but not this, so the worker reads no member that the main
    // thread may be changing.
    job.work = [copy = std::move(copy), ownHead = std::move(ownHead), meshTime, reuse, reusable, z, cx, cy](
                   const ToolJobControl& control) {
        PrepResult result;
        result.meshTime = meshTime;
        result.copy = copy;
        result.z = z;
        control.progress(35);
        try {
            const double origin[3] = {cx, cy, z};
            const double normal[3] = {0.0, 0.0, 1.0};
            result.section = headanalysis::slicePolyDataByPlane(copy, origin, normal);
            result.contour = hsdsections::longestPolyline2D(result.section, 0, 1);
        } catch (...) {
            // A failed cut costs only the outline; the indices are still measured below.
            result.contour.clear();
        }
        // Checked before the measuring, so a superseded job skips that step.
        if (control.cancelled())
            return result;
        control.progress(60);
        try {
            result.indices = reuse ? reusable : computeCranialIndices(ownHead ? ownHead : copy);
        } catch (...) {
            result.indices = CranialIndices {};
        }
        control.progress(90);
        return result;
    };
    job.onProgress = [this](int percent) {
        // The worker's steps 35, 60 and 90 map to cutting, measuring and applying in that order;
        // the bounds are exclusive, so 60 already counts as measuring.
        const char* key = percent < 60 ? "hel_slice_cutting" : percent < 90 ? "hel_slice_measuring" : "hel_slice_applying";
        publishPrepProgress(percent, key, false, true);
    };
    job.onResult = [this](PrepResult result) {
        if (active_)
            applyPrep(result);
    };
    // Only a failure is reported. A cancelled job stays silent, because the deactivation or newer
    // preparation that cancelled it publishes its own progress.
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        if (end == ToolJobEnd::Failed)
            failPrep("hel_slice_copy_failed");
    };
    prepRunner_.cancel(); // the newest preparation wins
    prepRunner_.start(std::move(job));
}

// Takes over a finished preparation on the main thread. The mesh time and prepDone_ must be set
// before the refresh runs: with an old time it would start preparing again, and without the flag
// it would return at once.
void HsdSliceHandler::applyPrep(const PrepResult& result)
{
    cachedIndices_ = result.indices;
    indicesMeshTime_ = result.meshTime;
    z_ = result.z;
    workingCopy_ = result.copy;
    try {
        ensureSectionOutlineActor();
        if (outlineMapper_ && result.section)
            outlineMapper_->SetInputData(result.section);
        if (axialPlane_) {
            axialPlane_->SetOrigin(centreX_, centreY_, z_);
            axialPlane_->SetNormal(0.0, 0.0, 1.0);
        }
    } catch (...) {
        // Only the outline is lost; the sections below still go out.
    }
    // Only the head's outline is at hand here; the other layers follow with the refresh scheduled
    // below.
    publishSection(2, {SectionContour{hsdsections::kHeadLayer, result.contour}});
    const CranialIndices& c = result.indices;
    if (context_->bus)
        context_->bus->publish(HsdCranialClassificationReadyEvent{c.cvaiPercent, c.cephalicIndex, c.reserved,
                                                                  c.diagonal1Mm, c.diagonal2Mm, c.valid});
    prepDone_ = true;
    publishPrepProgress(100, "hsd_lid_status_ready", true, true);
    publishSliceState();
    scheduleSectionRefresh();
    render();
}

void HsdSliceHandler::onSurfaceReplaced()
{
    if (!active_)
        return;
    Mesh* mesh = scene::defaultMesh(context_->meshModule);
    // The same polydata object means nothing was swapped. Edits made inside it are noticed by
    // refreshSections through the modification time.
    if (!mesh || !mesh->polyData || mesh->polyData == sourceMesh_)
        return;
    sourceMesh_ = mesh->polyData;
    symmetrySnapshot_ = nullptr;
    workingCopy_ = nullptr;
    // Clearing the time and the indices keeps figures of the old surface from being reused for the
    // new one.
    indicesMeshTime_ = 0;
    cachedIndices_ = CranialIndices{};
    prepDone_ = false;
    invalidateTargetCaches();
    startAsyncPrep();
}

void HsdSliceHandler::invalidateTargetCaches()
{
    for (auto& cache : targetCaches_)
        cache = hsdsections::TargetSectionCache{};
}

void HsdSliceHandler::scheduleSectionRefresh()
{
    // Only the timer holding the newest number does the work. With requests at 0, 30 and 60 ms,
    // the timers at 75 and 105 ms return and the one at 135 ms refreshes.
    const int generation = ++refreshGeneration_;
    QTimer::singleShot(kRefreshDelayMs, [this, alive = alive_, generation]() {
        if (!alive->load() || !active_ || generation != refreshGeneration_)
            return;
        refreshSections();
        render();
    });
}

void HsdSliceHandler::refreshSections()
{
    if (!active_ || !prepDone_)
        return;
    // The working copy and indices are out of date once the mesh has been edited. Nothing is
    // published now; applyPrep schedules another refresh when the new copy is ready.
    if (sourceMesh_ && sourceMesh_->GetMTime() != indicesMeshTime_) {
        prepDone_ = false;
        startAsyncPrep();
        return;
    }
    publishAxialSection(false);
    // Section ids 0, 1 and 2 belong to the X, Y and axial planes, so cutting plane i is published
    // as i + 3.
    for (std::size_t i = 0; i < cuttingPlanes_.size(); ++i)
        publishSection(static_cast<int>(i) + 3, buildCuttingPlaneContours(cuttingPlanes_[i].plane));
}

void HsdSliceHandler::setSliceZ(double value)
{
    if (!active_ || !prepDone_)
        return;
    const double clamped = std::min(zUpper_, std::max(zLower_, value));
    // A value that clamps to the current height stops here, so dragging on past a limit neither
    // slices nor publishes again.
    if (std::abs(clamped - z_) < 1e-9)
        return;
    z_ = clamped;
    if (outlineMapper_ && axialPlane_) {
        axialPlane_->SetOrigin(centreX_, centreY_, z_);
        axialPlane_->SetNormal(0.0, 0.0, 1.0);
        updateSectionOutline(axialPlane_, outlineMapper_);
    }
    if (planeQuads_[0].actor)
        updatePlaneQuads();
    publishAxialSection(true);
    publishSliceState();
    presentFast();
}

void HsdSliceHandler::moveSlicePlane(int axis, double value)
{
    if (!active_ || !prepDone_)
        return;
    if (axis == 2) {
        setSliceZ(value);
        return;
    }
    if (axis != 0 && axis != 1)
        return;
    // The bounds run min, max per axis, so axis 1 reads elements 2 and 3.
    const double low = bounds_[static_cast<std::size_t>(2 * axis)];
    const double high = bounds_[static_cast<std::size_t>(2 * axis + 1)];
    // A reference, so that the assignment below writes straight into x_ or y_.
    double& position = axis == 0 ? x_ : y_;
    const double clamped = std::min(high, std::max(low, value));
    if (std::abs(clamped - position) < 1e-9)
        return;
    position = clamped;
    // X plane in (y, z), Y plane in (x, z); head and target only while dragging.
    publishSection(axis, buildSectionContours(axis, axis == 0 ? 1 : 0, 2, true, position));
    if (planeQuads_[0].actor)
        updatePlaneQuads();
    publishSliceState();
    presentFast();
}

void HsdSliceHandler::addCuttingPlane()
{
    if (!sourceMesh_)
        return;
    const int n = static_cast<int>(cuttingPlanes_.size());
    CuttingPlane cut;
    // The first plane stands upright across X. Later ones tilt by 30 degrees and turn by 55 more
    // each time: n = 1 gives azimuth 145, n = 2 gives 200.
    cut.tiltDeg = n == 0 ? 90.0 : 30.0;
    cut.azimuthDeg = n == 0 ? 0.0 : 90.0 + 55.0 * n;
    const auto normal = cuttingPlaneNormal(cut.tiltDeg, cut.azimuthDeg);
    cut.plane = vtkSmartPointer<vtkPlane>::New();
    // Starts at the middle of the head rather than at z_, so it does not depend on where the axial
    // slice stands.
    cut.plane->SetOrigin(centreX_, centreY_, middleZ_);
    cut.plane->SetNormal(normal[0], normal[1], normal[2]);
    cut.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    updateSectionOutline(cut.plane, cut.mapper);
    cut.actor = vtkSmartPointer<vtkActor>::New();
    cut.actor->SetMapper(cut.mapper);
    cut.actor->GetProperty()->SetLineWidth(3.0f);
    auto colour = cuttingPlaneColour(n);
    cut.actor->GetProperty()->SetColor(colour.data());
    cut.actor->PickableOff();
    if (vtkRenderer* renderer = mainRenderer())
        renderer->AddActor(cut.actor);
    cuttingPlanes_.push_back(cut);
    // n was read before the push and is therefore the new plane's index.
    publishSection(n + 3, buildCuttingPlaneContours(cut.plane));
    if (context_->bus)
        context_->bus->publish(HsdCranialCuttingAngleReadyEvent{n, cut.tiltDeg, cut.azimuthDeg});
    publishCuttingStates();
    render();
}

// Expects a checked index and a plane that has already been changed; both callers see to that. It
// then brings the outline, section and handles in line with the plane.
void HsdSliceHandler::updateCuttingPlane(int index)
{
    CuttingPlane& cut = cuttingPlanes_[static_cast<std::size_t>(index)];
    updateSectionOutline(cut.plane, cut.mapper);
    publishSection(index + 3, buildCuttingPlaneContours(cut.plane));
    publishCuttingStates();
    render();
}

void HsdSliceHandler::setCuttingAngle(int index, double tiltDeg, double azimuthDeg)
{
    if (index < 0 || index >= static_cast<int>(cuttingPlanes_.size()))
        return;
    CuttingPlane& cut = cuttingPlanes_[static_cast<std::size_t>(index)];
    cut.tiltDeg = tiltDeg;
    cut.azimuthDeg = azimuthDeg;
    const auto normal = cuttingPlaneNormal(tiltDeg, azimuthDeg);
    // Only the normal changes, so the plane turns about its own origin and keeps any earlier drag.
    cut.plane->SetNormal(normal[0], normal[1], normal[2]);
    updateCuttingPlane(index);
}

// The offsets add to the current origin, so each event must carry the movement since the last one,
// not since the drag began. Tilt and azimuth stay as they are, and the origin is not held within
// the head's bounds.
void HsdSliceHandler::dragCuttingPlane(int index, double dx, double dy, double dz)
{
    if (index < 0 || index >= static_cast<int>(cuttingPlanes_.size()))
        return;
    vtkPlane* plane = cuttingPlanes_[static_cast<std::size_t>(index)].plane;
    double origin[3];
    plane->GetOrigin(origin);
    plane->SetOrigin(origin[0] + dx, origin[1] + dy, origin[2] + dz);
    updateCuttingPlane(index);
}

void HsdSliceHandler::removeCuttingPlane(int index)
{
    if (index < 0 || index >= static_cast<int>(cuttingPlanes_.size()))
        return;
    const auto it = cuttingPlanes_.begin() + index;
    // The renderer holds its own reference to the actor, so erasing the entry alone would leave
    // the outline in the scene.
    if (vtkRenderer* renderer = mainRenderer(); renderer && it->actor)
        renderer->RemoveActor(it->actor);
    // Planes behind the erased one move down an index: after removing 0 of three, the former 1 and
    // 2 are 0 and 1. The handles are published again because their ids are these indices.
    cuttingPlanes_.erase(it);
    publishCuttingStates();
    render();
}

// Sends the whole list each time, with ids equal to the current indices. With no planes left, an
// empty list still goes out.
void HsdSliceHandler::publishCuttingStates()
{
    if (!context_->bus)
        return;
    HsdCranialCuttingStatesEvent states;
    for (std::size_t i = 0; i < cuttingPlanes_.size(); ++i) {
        HsdCranialCuttingStatesEvent::Handle handle;
        handle.id = static_cast<int>(i);
        cuttingPlanes_[i].plane->GetOrigin(handle.point.data());
        cuttingPlanes_[i].plane->GetNormal(handle.normal.data());
        states.handles.push_back(handle);
    }
    context_->bus->publish(states);
}
