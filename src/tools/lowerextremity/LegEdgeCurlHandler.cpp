/*
 * Runs the edge curl tool as an event-driven editor: it reads the default mesh into base arrays,
 * builds one weighted band per rim, and shows the curl by writing moved points and normals
 * straight into the live mesh. An edit changes the segment values, then rebuilds and merges bands,
 * updates preview, overlay and status, and renders. Each preview is computed from the base arrays,
 * not from the last preview, and the rest snapshot is what a pending curl is reverted to. Applying
 * records the shown surface as a command; leaving the step with an unapplied curl restores the
 * snapshot.
 */
#include "tools/lowerextremity/LegEdgeCurlHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/common/BackgroundBusySign.h"
#include "tools/lowerextremity/ApplyLegEdgeCurlCommand.h"
#include "tools/lowerextremity/LegEdgeCurlStatusEvents.h"
#include "tools/lowerextremity/LegEdgeStepEvents.h"
#include "tools/lowerextremity/geometry/LegEdgeVec.h"
#include "viewport/ISceneView.h"

#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

// Asked for whenever the step is reported active; 0 is asked for when the step is left.
constexpr int kLegEdgeMode = 32;

// Uses a steady clock, so a change of the system time cannot stretch or skip the interval between
// quality checks in updatePreview.
std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// The point normals array when it has 3 components and one tuple per point.
vtkDataArray* usableNormals(vtkPolyData* pd)
{
    if (!pd)
        return nullptr;
    vtkDataArray* n = pd->GetPointData() ? pd->GetPointData()->GetNormals() : nullptr;
    return n && n->GetNumberOfComponents() == 3 && n->GetNumberOfTuples() == pd->GetNumberOfPoints()
        ? n
        : nullptr;
}

/// Normalised sum of the incident triangles' (b − a) × (c − a) at `points`.
legedge::Vec3 curlVertexNormal(
    const legedge::VertexTriangles& adj, const int* triangles, const double* points, int v)
{
    // Each cross product is twice as long as its triangle's area, so larger triangles pull the sum
    // more. A vertex without usable triangles, or whose triangles cancel out, yields the zero
    // vector, which updateNormals takes as having no normal.
    legedge::Vec3 sum {0.0, 0.0, 0.0};
    const int n = adj.view.pointCount;
    for (int o = adj.offsets[v]; o < adj.offsets[v + 1]; ++o) {
        const int* t = triangles + 3 * adj.triangleIds[o];
        if (t[0] < 0 || t[1] < 0 || t[2] < 0 || t[0] >= n || t[1] >= n || t[2] >= n)
            continue;
        const legedge::Vec3 a {points[3 * t[0]], points[3 * t[0] + 1], points[3 * t[0] + 2]};
        const legedge::Vec3 b {points[3 * t[1]], points[3 * t[1] + 1], points[3 * t[1] + 2]};
        const legedge::Vec3 c {points[3 * t[2]], points[3 * t[2] + 1], points[3 * t[2] + 2]};
        sum = legedge::vec::add(sum, legedge::vec::cross(legedge::vec::sub(b, a), legedge::vec::sub(c, a)));
    }
    return legedge::vec::unitOr(sum, 1e-12, {0.0, 0.0, 0.0});
}

/// A copy of the scan for reading it; null without one.
vtkSmartPointer<vtkPolyData> snapshotOf(vtkPolyData* surface)
{
    // The deep copy lets a worker read the surface while the live mesh goes on changing.
    return surface && surface->GetPoints() ? deepCopyPolyData(surface) : nullptr;
}

} // namespace

LegEdgeCurlHandler::LegEdgeCurlHandler(LegEdgeCurlContext context)
    : ctx_(std::move(context))
    , entryJob_(ToolJobServices {ctx_.dispatcher, ctx_.commands, nullptr, ctx_.launch})
{
}

LegEdgeCurlHandler::~LegEdgeCurlHandler()
{
    ++entryGeneration_; // the cancel below answers nothing
    entryJob_.cancel();
    setBusySign(false);
}

template <typename E> void LegEdgeCurlHandler::publish(E event)
{
    if (ctx_.bus)
        ctx_.bus->publish(std::move(event));
}

void LegEdgeCurlHandler::subscribeToEvents()
{
    EventBus* bus = ctx_.bus;
    if (!bus)
        return;
    bus->subscribe<LegEdgeStepActiveChangedEvent>([this](LegEdgeStepActiveChangedEvent& e) {
        // An active event that arrives while already active only asks for the interaction mode
        // again, so an edit in progress is not reset.
        if (e.active) {
            if (!active_)
                activate();
            if (ctx_.setInteractionMode)
                ctx_.setInteractionMode(kLegEdgeMode);
        } else if (active_) {
            deactivate();
            if (ctx_.setInteractionMode)
                ctx_.setInteractionMode(0);
        }
    });
    bus->subscribe<LegEdgePressEvent>([this](LegEdgePressEvent& e) { onPress(e.x, e.y, e.renderer); });
    bus->subscribe<LegEdgeDragEvent>([this](LegEdgeDragEvent& e) { onDrag(e.x, e.y, e.renderer); });
    bus->subscribe<LegEdgeReleaseEvent>([this](LegEdgeReleaseEvent&) { onRelease(); });
    bus->subscribe<LegEdgeHoverEvent>([this](LegEdgeHoverEvent& e) { onHover(e.x, e.y, e.renderer); });
    bus->subscribe<LegEdgeSecondaryPressEvent>(
        [this](LegEdgeSecondaryPressEvent& e) { onSecondaryPress(e.x, e.y, e.renderer); });
    bus->subscribe<LegEdgeSegmentAngleChangedEvent>(
        [this](LegEdgeSegmentAngleChangedEvent& e) { setSegmentAngle(e.loop, e.index, e.deg); });
    bus->subscribe<LegEdgeSegmentBandChangedEvent>(
        [this](LegEdgeSegmentBandChangedEvent& e) { setSegmentBand(e.loop, e.index, e.mm); });
    bus->subscribe<LegEdgeSegmentActivatedEvent>(
        [this](LegEdgeSegmentActivatedEvent& e) { onSegmentActivated(e.loop, e.index); });
    bus->subscribe<LegEdgeSplitBeginEvent>([this](LegEdgeSplitBeginEvent&) { onSplitBegin(); });
    bus->subscribe<LegEdgeSplitPointEvent>(
        [this](LegEdgeSplitPointEvent& e) { onSplitPoint(e.loop, e.position); });
    bus->subscribe<LegEdgeSplitCommitEvent>([this](LegEdgeSplitCommitEvent&) { onSplitCommit(); });
    bus->subscribe<LegEdgeSplitCancelEvent>([this](LegEdgeSplitCancelEvent&) { onSplitCancel(); });
    bus->subscribe<LegEdgeSegmentRemovedEvent>(
        [this](LegEdgeSegmentRemovedEvent& e) { onSegmentRemoved(e.loop, e.index); });
    bus->subscribe<LegEdgeTaperChangedEvent>([this](LegEdgeTaperChangedEvent& e) {
        transitionWidth_ = e.mm;
        shapingChanged();
    });
    bus->subscribe<LegEdgeArcFocusChangedEvent>([this](LegEdgeArcFocusChangedEvent& e) {
        shape_.falloff = std::clamp(e.focus, 0.0, 1.0);
        shapingChanged();
    });
    bus->subscribe<LegEdgeArcPeakChangedEvent>([this](LegEdgeArcPeakChangedEvent& e) {
        shape_.peakPosition = std::clamp(e.peak, 0.0, 1.0);
        // With a falloff near zero the peak position is stored and reported, but no band is
        // rebuilt for it; the next rebuild passes it on with the rest of the shape.
        if (shape_.falloff < 1e-9)
            publishStatus();
        else
            shapingChanged();
    });
    bus->subscribe<LegEdgeApplyEvent>([this](LegEdgeApplyEvent&) { apply(); });
    bus->subscribe<LegEdgeClearEvent>([this](LegEdgeClearEvent&) { clear(); });
    bus->subscribe<LegEdgeNudgeAngleEvent>([this](LegEdgeNudgeAngleEvent& e) { onNudge(e.step, e.fine); });
    bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
        [this](DefaultMeshSurfaceReplacedEvent&) { onMeshReplaced(); });
    // Teardown ends the edit but, unlike leaving the step, does not set the interaction mode.
    bus->subscribe<WorkspaceTeardownEvent>([this](WorkspaceTeardownEvent&) {
        if (active_)
            deactivate();
    });
}

// ---- mesh access -------------------------------------------------------------

vtkPolyData* LegEdgeCurlHandler::defaultPolyData() const
{
    Mesh* mesh = scene::defaultMesh(ctx_.meshModule);
    return mesh ? mesh->polyData.Get() : nullptr;
}

legedge::MeshView LegEdgeCurlHandler::view() const
{
    // The view only points into the handler's arrays, so it has to be made anew when they are
    // reassigned, as installEntry does for the adjacency.
    return {basePoints_.data(), int(basePoints_.size() / 3), triangles_.data(), int(triangles_.size() / 3)};
}

void LegEdgeCurlHandler::render()
{
    vtkRenderer* renderer = ctx_.renderer ? ctx_.renderer() : nullptr;
    if (renderer && renderer->GetRenderWindow())
        renderer->GetRenderWindow()->Render();
}

double LegEdgeCurlHandler::startTolerance() const
{
    // A mean edge of 0.5 gives 1.5, while 0.2 would give 0.6 and is raised to the floor of 1.
    return std::max(3.0 * vertexTriangles_.meanEdgeLength, 1.0);
}

bool LegEdgeCurlHandler::extractRim()
{
    // Reads on the calling thread and with no band width, so the fields arrive unbuilt and the
    // first band of each rim starts without one.
    return installEntry(prepareLegEdgeEntry(snapshotOf(defaultPolyData())));
}

bool LegEdgeCurlHandler::installEntry(LegEdgeEntry entry)
{
    // The old surface's data goes before the new entry is checked, so a failed read leaves no rims
    // behind for later calls to work on.
    basePoints_.clear();
    triangles_.clear();
    rims_.clear();
    rimStates_.clear();
    closePairs_.clear();
    rimFrames_.clear();
    rimNearbyIds_.clear();
    rimFields_.clear();
    restSnapshot_ = nullptr;
    appliedResult_.reset();
    applied_ = false;
    splitMode_ = false;
    if (!entry.usable())
        return false;
    restSnapshot_ = std::move(entry.rest);
    basePoints_ = std::move(entry.points);
    triangles_ = std::move(entry.triangles);
    rims_ = std::move(entry.rims);
    vertexTriangles_ = std::move(entry.adjacency);
    vertexTriangles_.view = view(); // the same arrays, now the handler's
    closePairs_ = std::move(entry.closePairs);
    rimFrames_ = std::move(entry.frames);
    rimNearbyIds_ = std::move(entry.nearbyBoundaryIds);
    rimFields_ = std::move(entry.fields);
    meshArea_ = entry.area;
    // The preview buffer starts at the rest positions and has the same size as the base array;
    // updatePreview then resets and bends only the vertices it needs to.
    displayPoints_ = basePoints_;
    return true;
}

void LegEdgeCurlHandler::startEntry()
{
    // The counter goes up before the cancel, so an onStopped call for the older job finds a
    // generation that no longer matches and returns without touching the busy sign or the edit.
    const std::uint64_t generation = ++entryGeneration_;
    entryJob_.cancel(); // a read of an earlier surface: its result is dropped
    vtkPolyData* pd = defaultPolyData();
    vtkSmartPointer<vtkPolyData> snapshot = snapshotOf(pd);
    // Without a dispatcher or a surface the read happens on this thread. A null snapshot gives an
    // unusable entry, which finishEntry answers with LegEdgeNoOpenEdgeEvent.
    if (!ctx_.dispatcher || !snapshot) {
        finishEntry(prepareLegEdgeEntry(snapshot, defaultBand_));
        return;
    }
    // Taken together with the snapshot, so stillCurrent can tell whether the live surface has
    // changed since the copy was made.
    const SurfaceRevision revision = SurfaceRevision::of(pd);
    ToolJob<LegEdgeEntry> job;
    job.leaseHistory = false; // reading the scan changes nothing
    job.work = [snapshot = std::move(snapshot), band = defaultBand_](const ToolJobControl& control) {
        return prepareLegEdgeEntry(snapshot, band, control.cancelFlag());
    };
    job.stillCurrent = [this, generation, revision] {
        return active_ && generation == entryGeneration_ && revision.isCurrent(defaultPolyData());
    };
    job.onResult = [this](LegEdgeEntry entry) { finishEntry(std::move(entry)); };
    job.onStopped = [this, generation](ToolJobEnd end, const std::string&) {
        if (generation != entryGeneration_)
            return; // left, or superseded by a newer read
        setBusySign(false);
        if (!active_)
            return;
        if (end == ToolJobEnd::Stale)
            startEntry(); // the scan changed while it was read: read it as it is now
        else if (end == ToolJobEnd::LaunchFailed) // no worker: read it here
            finishEntry(prepareLegEdgeEntry(snapshotOf(defaultPolyData()), defaultBand_));
        else
            publishStatus();
    };
    setBusySign(true);
    entryJob_.start(std::move(job));
}

void LegEdgeCurlHandler::setBusySign(bool on)
{
    setBackgroundBusySign(ctx_.bus, busySign_, on, "leg_edge_curl_preparing");
}

// ---- rim states and bands -----------------------------------------------------

void LegEdgeCurlHandler::initRimStates()
{
    // Resizing keeps states that already exist, so after clear() their nearby ids and fields carry
    // over while the segments go back to a single uncurled one.
    rimStates_.resize(rims_.size());
    for (std::size_t i = 0; i < rims_.size(); ++i) {
        LegEdgeRimState& state = rimStates_[i];
        const legedge::RimLoop& rim = rims_[i];
        state.arcPositions.assign(rim.vertexIds.size(), 0.0);
        // A running sum along the rim: edge lengths 2 and 3 give the first three vertices the
        // positions 0, 2 and 5.
        for (std::size_t k = 1; k < rim.vertexIds.size(); ++k)
            state.arcPositions[k] = state.arcPositions[k - 1] + rim.edgeLengths[k - 1];
        state.segments.starts.clear();
        state.segments.values = {{0.0, defaultBand_}};
        state.frame = rimFrames_[i];
    }
    // The nearby rims and fields read with the scan go to the first states
    // made from it; the bands keep their fields up to date from there.
    for (std::size_t i = 0; i < rimStates_.size() && i < rimFields_.size(); ++i) {
        LegEdgeRimState& state = rimStates_[i];
        if (!state.nearbyComputed && i < rimNearbyIds_.size()) {
            state.nearbyBoundaryIds = std::move(rimNearbyIds_[i]);
            state.nearbyComputed = true;
        }
        if (!state.field.valid)
            state.field = std::move(rimFields_[i]);
    }
    rimNearbyIds_.clear();
    rimFields_.clear();
}

void LegEdgeCurlHandler::restoreSavedStarts()
{
    // Fractions scale with a rim whose perimeter has changed: 0.25 on a perimeter of 400 puts a
    // start at 100. With a different number of rims the saved lists cannot be matched to rims, so
    // nothing is restored.
    if (savedStartFractions_.empty() || savedStartFractions_.size() != rimStates_.size())
        return;
    for (std::size_t i = 0; i < rimStates_.size(); ++i) {
        if (rims_[i].perimeter <= 1e-9)
            continue;
        for (double fraction : savedStartFractions_[i])
            insertStart(int(i), fraction * rims_[i].perimeter);
    }
}

void LegEdgeCurlHandler::resetEditState()
{
    // Drops the edit but leaves the base arrays, the rims, the shaping settings and
    // savedStartFractions_ alone, so the saved starts can survive until the next visit. With
    // fullRewrite_ set and writtenIds_ emptied, the next preview records its vertices afresh.
    rimStates_.clear();
    activeRim_ = activeSegment_ = -1;
    mergedWeights_ = {};
    report_ = {};
    restState_ = {};
    writtenIds_.clear();
    normalIds_.clear();
    restComputedNormals_.clear();
    restNormals_.clear();
    fullRewrite_ = true;
    qualityStale_ = false;
    splitMode_ = false;
    pendingSplits_.clear();
    markerDrag_ = {};
    arrowDrag_ = {};
    hover_ = {};
    previewPending_ = false;
    overlay_.hideSplitPoints();
    overlay_.hideHover();
    overlay_.clear();
}

void LegEdgeCurlHandler::rebuildRimBand(int i)
{
    LegEdgeRimState& state = rimStates_[std::size_t(i)];
    // Emptied first, so a rim with fewer than two vertices adds nothing to the merge instead of
    // keeping an old band.
    state.weights = {};
    state.band = {};
    const legedge::RimLoop& rim = rims_[std::size_t(i)];
    if (rim.vertexIds.size() < 2)
        return;
    // The nearby ids depend on the surface and its rims, not on segment values, so they are worked
    // out once per state. The field is likewise handed to computeCurlBand from the state, which
    // lets it last from one rebuild to the next.
    if (!state.nearbyComputed) {
        state.nearbyBoundaryIds = legedge::collectNearbyBoundaryVertices(
            view(), rims_, i, rim.vertexIds, true, legEdgeNearbyRadius(vertexTriangles_));
        state.nearbyComputed = true;
    }
    legedge::computeCurlBand(view(), vertexTriangles_, rim, state.nearbyBoundaryIds, state.frame,
        state.segments, transitionWidth_, shape_, state.weights, state.band, state.field);
}

void LegEdgeCurlHandler::mergeRimWeights()
{
    mergedWeights_.weight.assign(basePoints_.size() / 3, 0.0f);
    mergedWeights_.bandIds.clear();
    mergedWeights_.maxBand = mergedWeights_.maxWeightSlope = 0.0;
    for (const LegEdgeRimState& state : rimStates_) {
        mergedWeights_.maxBand = std::max(mergedWeights_.maxBand, state.weights.maxBand);
        mergedWeights_.maxWeightSlope = std::max(mergedWeights_.maxWeightSlope, state.weights.maxWeightSlope);
        for (int id : state.weights.bandIds) {
            if (id < 0 || std::size_t(id) >= mergedWeights_.weight.size()
                || std::size_t(id) >= state.weights.weight.size())
                continue;
            // A vertex in two rims' bands is listed once and takes the larger weight: with 0.3
            // from the first rim and 0.7 from the second, the first adds the id, the second finds
            // a positive weight and only raises it to 0.7.
            if (!(mergedWeights_.weight[id] > 0.0f))
                mergedWeights_.bandIds.push_back(id);
            mergedWeights_.weight[id] = std::max(mergedWeights_.weight[id], state.weights.weight[id]);
        }
    }
}

void LegEdgeCurlHandler::rebuildAllBands()
{
    // The old normals must go back while normalIds_ still names the old band. Once the lists are
    // cleared, a vertex that drops out of the band would keep its bent normal.
    restoreNormals();
    restState_ = {};
    normalIds_.clear();
    restComputedNormals_.clear();
    restNormals_.clear();
    // Makes the next preview write the vertices in writtenIds_ as well, which puts those that left
    // the band back at rest.
    fullRewrite_ = true;
    for (int i = 0; i < int(rimStates_.size()); ++i)
        rebuildRimBand(i);
    mergeRimWeights();
    trackNormals();
    // Capturing the rest state is put off while a marker is being dragged. Until it is captured,
    // evaluateQuality finds it empty, keeps the last report and marks it stale.
    if (markerDrag_.index < 0)
        restState_ = legedge::captureRestState(view(), vertexTriangles_, mergedWeights_, meshArea_);
    else
        qualityStale_ = true;
}

void LegEdgeCurlHandler::restoreNormals()
{
    vtkDataArray* normals = usableNormals(defaultPolyData());
    if (normalIds_.empty() || !normals)
        return;
    for (std::size_t k = 0; k < normalIds_.size(); ++k)
        normals->SetTuple(normalIds_[k], restNormals_.data() + 3 * k);
    normals->Modified();
}

void LegEdgeCurlHandler::trackNormals()
{
    if (mergedWeights_.bandIds.empty() || !vertexTriangles_.valid)
        return;
    const int n = int(basePoints_.size() / 3);
    // Moving a vertex tilts the triangles around it, and with them the normals at their other
    // corners, so the tracked set reaches one ring past the band. This loop only appends, so
    // normalIds_ has to be empty on entry, as rebuildAllBands sees to.
    for (int v : mergedWeights_.bandIds) {
        for (int o = vertexTriangles_.offsets[v]; o < vertexTriangles_.offsets[v + 1]; ++o) {
            const int* t = triangles_.data() + 3 * vertexTriangles_.triangleIds[o];
            for (int c = 0; c < 3; ++c) {
                if (t[c] >= 0 && t[c] < n)
                    normalIds_.push_back(t[c]);
            }
        }
    }
    std::sort(normalIds_.begin(), normalIds_.end());
    normalIds_.erase(std::unique(normalIds_.begin(), normalIds_.end()), normalIds_.end());
    restComputedNormals_.resize(normalIds_.size() * 3);
    for (std::size_t k = 0; k < normalIds_.size(); ++k) {
        const legedge::Vec3 nv
            = curlVertexNormal(vertexTriangles_, triangles_.data(), basePoints_.data(), normalIds_[k]);
        std::copy(nv.begin(), nv.end(), restComputedNormals_.begin() + std::ptrdiff_t(3 * k));
    }
    // Rest normals come from the snapshot because the live array may already hold bent ones.
    // Without usable snapshot normals, the computed ones take their place.
    vtkDataArray* snapshotNormals = usableNormals(restSnapshot_);
    if (!snapshotNormals) {
        restNormals_ = restComputedNormals_;
        return;
    }
    restNormals_.resize(normalIds_.size() * 3);
    for (std::size_t k = 0; k < normalIds_.size(); ++k)
        snapshotNormals->GetTuple(normalIds_[k], restNormals_.data() + 3 * k);
}

// ---- preview ------------------------------------------------------------------

void LegEdgeCurlHandler::updatePreview()
{
    vtkPolyData* pd = defaultPolyData();
    if (!pd || !pd->GetPoints() || basePoints_.empty())
        return;
    const std::size_t n = basePoints_.size() / 3;
    if (displayPoints_.size() != basePoints_.size())
        displayPoints_ = basePoints_;
    // A vertex written for an earlier band may no longer belong to any rim's band, so the loop
    // over the current bands would miss it.
    for (int id : writtenIds_) {
        if (id >= 0 && std::size_t(id) < n)
            std::copy_n(basePoints_.begin() + 3 * id, 3, displayPoints_.begin() + 3 * id);
    }
    double largest = 0.0;
    // All bands are reset before any is curled. Where two rims share a vertex, resetting it in the
    // curling loop would wipe out the earlier rim's curl.
    for (const LegEdgeRimState& state : rimStates_) {
        if (state.weights.bandIds.empty() || state.band.hingeDistance.empty())
            continue;
        for (int id : state.weights.bandIds) {
            if (id >= 0 && std::size_t(id) < n)
                std::copy_n(basePoints_.begin() + 3 * id, 3, displayPoints_.begin() + 3 * id);
        }
    }
    for (const LegEdgeRimState& state : rimStates_) {
        if (state.weights.bandIds.empty() || state.band.hingeDistance.empty())
            continue;
        legedge::applyCurl(view(), state.weights, state.band, state.band.maxAngle, displayPoints_.data());
        largest = std::max(largest, std::abs(state.band.maxAngle));
    }
    const bool anyAngle = largest > 1e-9;

    const std::int64_t now = steadyNowNs();
    // During a drag the quality check runs at most once per 100 ms (100,000,000 ns). A skipped
    // check leaves the previous report in place and sets qualityStale_.
    if (dragging() && now - lastQualityTime_ < 100'000'000) {
        qualityStale_ = true;
    } else if (!displayPoints_.empty()) {
        evaluateQuality();
        lastQualityTime_ = now;
    }
    writePreviewPoints();
    // The list is replaced only after the write, because writePreviewPoints needs the old one to
    // put dropped vertices back.
    if (fullRewrite_) {
        writtenIds_ = mergedWeights_.bandIds;
        fullRewrite_ = false;
    }
    // With all angles at zero nothing is pending, so a curl turned back to 0 is neither applied
    // nor reverted on leaving.
    previewPending_ = anyAngle && !mergedWeights_.bandIds.empty();
    // While this is set, refreshResultCopy only marks the copy as dirty, which saves a deep copy
    // of the mesh on each preview.
    inPreview_ = true;
    refreshResultCopy();
    inPreview_ = false;
}

void LegEdgeCurlHandler::evaluateQuality()
{
    if (restState_.empty()) {
        qualityStale_ = true;
        return;
    }
    // The check gets one angle for all rims, the largest by size: rims at -90 and 60 degrees give
    // 90.
    double largest = 0.0;
    for (const LegEdgeRimState& state : rimStates_)
        largest = std::max(largest, std::abs(state.band.maxAngle));
    report_ = legedge::evaluateCurl(
        view(), displayPoints_.data(), restState_, mergedWeights_, largest, closePairs_);
    qualityStale_ = false;
}

void LegEdgeCurlHandler::writePreviewPoints()
{
    vtkPolyData* pd = defaultPolyData();
    vtkPoints* points = pd->GetPoints();
    const vtkIdType count = points->GetNumberOfPoints();
    // Points stored as doubles are written straight into the array; other storage goes through
    // SetPoint, which converts the values.
    auto* doubles = vtkDoubleArray::SafeDownCast(points->GetData());
    const bool direct = doubles && doubles->GetNumberOfComponents() == 3;
    auto write = [&](int id) {
        if (id < 0 || id >= count || std::size_t(3 * id + 2) >= displayPoints_.size())
            return;
        const double* p = displayPoints_.data() + 3 * id;
        if (direct)
            std::copy_n(p, 3, doubles->GetPointer(3 * vtkIdType(id)));
        else
            points->SetPoint(id, p);
    };
    if (fullRewrite_) {
        for (int id : writtenIds_)
            write(id);
    }
    for (int id : mergedWeights_.bandIds)
        write(id);
    // Writing through the raw pointer does not mark the data as changed, so the points and the
    // surface are marked by hand; otherwise the pipeline could go on showing the old positions.
    points->Modified();
    updateNormals();
    pd->Modified();
}

void LegEdgeCurlHandler::updateNormals()
{
    vtkDataArray* normals = usableNormals(defaultPolyData());
    if (normalIds_.empty() || !normals)
        return;
    auto* floats = vtkFloatArray::SafeDownCast(normals);
    for (std::size_t k = 0; k < normalIds_.size(); ++k) {
        const double* rc = restComputedNormals_.data() + 3 * k;
        // Without a computed normal both at rest and now there is no change to carry over, so the
        // normal in the mesh stays as it is.
        if (rc[0] == 0.0 && rc[1] == 0.0 && rc[2] == 0.0)
            continue;
        const legedge::Vec3 now
            = curlVertexNormal(vertexTriangles_, triangles_.data(), displayPoints_.data(), normalIds_[k]);
        if (now[0] == 0.0 && now[1] == 0.0 && now[2] == 0.0)
            continue;
        const double* rest = restNormals_.data() + 3 * k;
        // Adds the change in the computed normal to the stored rest normal, so an unmoved vertex
        // keeps its rest direction even where the mesh's own normals were made differently. With
        // rest (0, 0.6, 0.8), computed rest (0, 0, 1) and computed now (0, 0.6, 0.8), the sum is
        // (0, 1.2, 0.6), which normalises to about (0, 0.89, 0.45).
        const legedge::Vec3 nn {now[0] - rc[0] + rest[0], now[1] - rc[1] + rest[1], now[2] - rc[2] + rest[2]};
        const double len = legedge::vec::norm(nn);
        if (!(len > 1e-9))
            continue;
        const double unit[3] = {nn[0] / len, nn[1] / len, nn[2] / len};
        if (floats) {
            float* out = floats->GetPointer(3 * vtkIdType(normalIds_[k]));
            out[0] = float(unit[0]);
            out[1] = float(unit[1]);
            out[2] = float(unit[2]);
        } else {
            normals->SetTuple(normalIds_[k], unit);
        }
    }
    normals->Modified();
}

void LegEdgeCurlHandler::refreshResultCopy()
{
    if (!appliedResult_)
        return;
    // A drag or a running preview only sets the dirty flag. Otherwise the new copy goes into the
    // existing holder, the same one that apply() passed to the command.
    if (dragging() || inPreview_) {
        resultCopyDirty_ = true;
        return;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(defaultPolyData());
    *appliedResult_ = copy;
    resultCopyDirty_ = false;
}

void LegEdgeCurlHandler::revertPreview()
{
    vtkPolyData* pd = defaultPolyData();
    if (!pd || !restSnapshot_)
        return;
    // Copies into the existing object rather than replacing it, so pointers to the live surface
    // stay valid.
    pd->DeepCopy(restSnapshot_);
    pd->Modified();
    if (Mesh* mesh = scene::defaultMesh(ctx_.meshModule); mesh && mesh->mapper) {
        mesh->mapper->SetInputData(pd);
        mesh->mapper->Update();
    }
    // The state is back at rest before the event goes out, because this handler subscribes to that
    // event too and onMeshReplaced reads and changes the same state.
    writtenIds_.clear();
    fullRewrite_ = true;
    previewPending_ = false;
    displayPoints_ = basePoints_;
    publish(DefaultMeshSurfaceReplacedEvent {});
}

// ---- lifecycle ------------------------------------------------------------------

void LegEdgeCurlHandler::activate()
{
    // Set before startEntry, since a read on this thread reaches finishEntry at once, and
    // finishEntry ignores entries while the step is inactive.
    active_ = true;
    resetEditState();
    startEntry();
}

void LegEdgeCurlHandler::finishEntry(LegEdgeEntry entry)
{
    setBusySign(false);
    if (!active_)
        return;
    if (!installEntry(std::move(entry))) {
        publish(LegEdgeNoOpenEdgeEvent {});
        return;
    }
    vtkRenderer* renderer = ctx_.renderer ? ctx_.renderer() : nullptr;
    if (renderer)
        overlay_.attach(renderer);
    overlay_.setVisible(true);
    refreshOverlay(); // the rim lines at the base positions
    publish(LegEdgeBoundaryCountEvent {int(rims_.size())});
    // The order matters: restoreSavedStarts matches its lists against the rim states, so these
    // must exist, and the bands are computed from the segments that both calls leave behind.
    initRimStates();
    restoreSavedStarts();
    rebuildAllBands();
    setActive(rims_.empty() ? -1 : 0, rims_.empty() ? -1 : 0);
    refreshOverlay();
    publishStatus();
    // Entered with a step change, whose other handlers change the scene too:
    // the view's next paint draws it all once.
    publish(FrameRequestedEvent {});
}

void LegEdgeCurlHandler::deactivate()
{
    ++entryGeneration_; // a read still running is dropped
    entryJob_.cancel();
    setBusySign(false);
    // Reverting has to come before resetEditState, which clears previewPending_. An applied curl
    // stays in the mesh.
    if (active_ && previewPending_ && !applied_)
        revertPreview();
    vtkRenderer* renderer = ctx_.renderer ? ctx_.renderer() : nullptr;
    overlay_.detach(renderer);
    resetEditState();
    active_ = false;
    publish(FrameRequestedEvent {}); // left with a step change, as above
}

void LegEdgeCurlHandler::onMeshReplaced()
{
    vtkPolyData* pd = defaultPolyData();
    if (!active_ || !pd || !pd->GetPoints())
        return;
    if (entryJob_.running()) {
        startEntry(); // the scan being read was replaced: read the new one
        return;
    }
    // An equal point count is taken to mean that the vertex ids still match, so the rims are kept
    // and only the shown positions are read again. With another count the ids are of no use, and
    // the surface is read from scratch below.
    if (std::size_t(pd->GetNumberOfPoints()) * 3 == displayPoints_.size()) {
        for (vtkIdType i = 0; i < pd->GetNumberOfPoints(); ++i)
            pd->GetPoints()->GetPoint(i, displayPoints_.data() + 3 * i);
        fullRewrite_ = true;
        // After an apply, a replaced surface ends that edit: angles go to zero, the bands are
        // rebuilt and the holder is let go, so the next curl is applied as a new command.
        if (applied_) {
            zeroAllAngles();
            rebuildAllBands();
            applied_ = false;
            previewPending_ = false;
            appliedResult_.reset();
            resultCopyDirty_ = false;
        }
        if (!displayPoints_.empty())
            evaluateQuality();
        refreshOverlay();
        publishStatus();
        render();
        return;
    }
    // Read at once on this thread and without restoreSavedStarts, so each rim begins with a single
    // segment. The publishStatus call below then saves that state over the earlier starts.
    resetEditState();
    if (extractRim()) {
        overlay_.setVisible(true);
        publish(LegEdgeBoundaryCountEvent {int(rims_.size())});
        initRimStates();
        rebuildAllBands();
        setActive(0, 0);
        refreshOverlay();
    } else {
        overlay_.setVisible(false);
        publish(LegEdgeNoOpenEdgeEvent {});
    }
    publishStatus();
    render();
}

// ---- requests -------------------------------------------------------------------

void LegEdgeCurlHandler::showEdit()
{
    // The preview comes first because it sets previewPending_ and the quality report, which
    // publishStatus reads.
    updatePreview();
    refreshOverlay();
    publishStatus();
    render();
}

void LegEdgeCurlHandler::setActive(int loop, int index)
{
    activeRim_ = loop;
    activeSegment_ = index;
}

void LegEdgeCurlHandler::zeroAllAngles()
{
    for (LegEdgeRimState& state : rimStates_) {
        for (legedge::SegmentValue& value : state.segments.values)
            value.angle = 0.0;
    }
}

void LegEdgeCurlHandler::setSegmentAngle(int loop, int index, double deg)
{
    if (loop < 0 || loop >= int(rimStates_.size()) || index < 0
        || index >= int(rimStates_[std::size_t(loop)].segments.values.size())) {
        // An index that no longer fits changes nothing, but the status goes out again so that the
        // sender can return to the current values.
        publishStatus();
        return;
    }
    rimStates_[std::size_t(loop)].segments.values[std::size_t(index)].angle = std::clamp(deg, -180.0, 180.0);
    setActive(loop, index);
    // Only this rim's band is computed again; the tracked normals and the rest state from the last
    // full rebuild stay in use.
    rebuildRimBand(loop);
    mergeRimWeights();
    showEdit();
}

void LegEdgeCurlHandler::setSegmentBand(int loop, int index, double mm)
{
    if (loop < 0 || loop >= int(rimStates_.size()) || index < 0
        || index >= int(rimStates_[std::size_t(loop)].segments.values.size())) {
        publishStatus();
        return;
    }
    rimStates_[std::size_t(loop)].segments.values[std::size_t(index)].band = mm;
    // Also becomes the width of the segments that initRimStates makes and of the fields prepared
    // at the next entry.
    defaultBand_ = mm;
    setActive(loop, index);
    // Another width can change which vertices belong to the band, so the tracked normals and the
    // rest state have to be gathered again as well, which takes the full rebuild.
    rebuildAllBands();
    showEdit();
}

void LegEdgeCurlHandler::shapingChanged()
{
    // With a single segment on every rim, a shaping change is only stored and reported, and the
    // bands stay as they are until the next rebuild.
    const bool segmented = std::any_of(rimStates_.begin(), rimStates_.end(),
        [](const LegEdgeRimState& s) { return s.segments.values.size() >= 2; });
    if (segmented) {
        rebuildAllBands();
        showEdit();
    } else {
        publishStatus();
    }
}

void LegEdgeCurlHandler::apply()
{
    if (applied_ || !previewPending_ || mergedWeights_.bandIds.empty())
        return;
    vtkPolyData* pd = defaultPolyData();
    if (!pd || !restSnapshot_)
        return;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(pd);
    // Held through a shared pointer, so refreshResultCopy can later put a newer copy in the holder
    // the command was given.
    appliedResult_ = std::make_shared<vtkSmartPointer<vtkPolyData>>(copy);
    // While the command runs applied_ is still false, so a replacement event arriving in that time
    // does not make onMeshReplaced zero the angles.
    const bool recorded = ctx_.commands
        && ctx_.commands->executeCommand(std::make_unique<ApplyLegEdgeCurlCommand>(
            ctx_.meshModule, ctx_.view, restSnapshot_, appliedResult_));
    if (!recorded) {
        // Refused (history locked) or not run: the curl stays a pending preview
        // outside the history, and Apply stays available.
        appliedResult_.reset();
        applied_ = false;
        previewPending_ = true;
        publishStatus();
        return;
    }
    applied_ = true;
    publishStatus();
    publish(LegEdgeCurlApplyFinishedEvent {});
}

void LegEdgeCurlHandler::clear()
{
    // Reverting comes first, since the rebuild further down is followed by a preview that starts
    // from the rest surface.
    if (previewPending_ && !applied_)
        revertPreview();
    splitMode_ = false;
    pendingSplits_.clear();
    initRimStates();
    setActive(rims_.empty() ? -1 : 0, rims_.empty() ? -1 : 0);
    rebuildAllBands();
    showEdit();
}

bool LegEdgeCurlHandler::undoPendingCurl()
{
    if (!active_ || applied_ || !previewPending_ || mergedWeights_.bandIds.empty())
        return false;
    // Only the angles go; segment starts and widths stay. The preview then finds no angle and
    // clears previewPending_, so a second call returns false.
    zeroAllAngles();
    for (int i = 0; i < int(rimStates_.size()); ++i)
        rebuildRimBand(i);
    mergeRimWeights();
    showEdit();
    return true;
}

bool LegEdgeCurlHandler::stepBack()
{
    if (!active_)
        return false;
    // Each call takes back one layer, the most recent kind of action first: split mode, an arrow
    // drag, a marker drag, a pending curl, then existing splits. A false result tells the caller
    // that nothing was undone here.
    if (splitMode_) {
        onSplitCancel();
        return true;
    }
    if (arrowDrag_.active) {
        // A copy is kept because the drag is cleared before its start angle is put back; the
        // rebuild and preview then run with no arrow drag set.
        const ArrowDrag drag = arrowDrag_;
        arrowDrag_ = {};
        if (drag.loop >= 0 && drag.loop < int(rimStates_.size())
            && drag.index < int(rimStates_[std::size_t(drag.loop)].segments.values.size()) && drag.index >= 0)
            rimStates_[std::size_t(drag.loop)].segments.values[std::size_t(drag.index)].angle
                = drag.startAngle;
        overlay_.hideReadout();
        if (drag.loop >= 0 && drag.loop < int(rimStates_.size()))
            rebuildRimBand(drag.loop);
        mergeRimWeights();
        showEdit();
        return true;
    }
    if (markerDrag_.index >= 0) {
        const MarkerDrag drag = markerDrag_;
        // Cleared before the rebuild, because rebuildAllBands captures the rest state only when no
        // marker drag is set.
        markerDrag_ = {};
        moveStart(drag.loop, drag.index, drag.startPosition);
        rebuildAllBands();
        showEdit();
        return true;
    }
    if (undoPendingCurl())
        return true;
    for (const LegEdgeRimState& state : rimStates_) {
        // An unsplit rim has no starts but one value, so equal counts above zero mean a split rim.
        // One such rim is enough for clear() to reset them all.
        if (!state.segments.starts.empty() && state.segments.starts.size() == state.segments.values.size()) {
            clear();
            return true;
        }
    }
    return false;
}

// ---- status ---------------------------------------------------------------------

void LegEdgeCurlHandler::publishStatus()
{
    LegEdgeStatusEvent e;
    e.hasCurlableEdge = !rimStates_.empty() && !mergedWeights_.bandIds.empty();
    e.canApply = e.hasCurlableEdge && previewPending_ && !applied_;
    for (int r = 0; r < int(rimStates_.size()); ++r) {
        const auto& values = rimStates_[std::size_t(r)].segments.values;
        for (int i = 0; i < int(values.size()); ++i)
            e.segments.push_back({r, i, values[std::size_t(i)].angle, values[std::size_t(i)].band,
                segmentLength(r, i), r == activeRim_ && i == activeSegment_});
    }
    e.activeLoop = activeRim_;
    e.activeIndex = activeSegment_;
    e.loopCount = int(rims_.size());
    e.splitMode = splitMode_;
    e.pendingSplitCount = int(pendingSplits_.size());
    if (splitMode_) {
        for (int r = 0; r < int(rimStates_.size()) && !e.canCommitSplit; ++r) {
            const auto pending = std::count_if(pendingSplits_.begin(), pendingSplits_.end(),
                [r](const PendingSplit& p) { return p.loop == r; });
            // A split needs a new point and at least two starts in total on the same rim. One
            // point on an unsplit rim is not enough, two are, and a single one will do on a rim
            // that already has two starts.
            e.canCommitSplit = pending >= 1
                && std::size_t(pending) + rimStates_[std::size_t(r)].segments.starts.size() >= 2;
        }
    }
    const bool rimActive = activeRim_ >= 0 && activeRim_ < int(rimStates_.size());
    if (rimActive) {
        e.edgeLength = rimPerimeter(activeRim_);
        e.segmentLength = segmentLength(activeRim_, activeSegment_);
        const auto& values = rimStates_[std::size_t(activeRim_)].segments.values;
        if (activeSegment_ >= 0 && activeSegment_ < int(values.size())) {
            e.activeAngle = values[std::size_t(activeSegment_)].angle;
            e.activeBand = values[std::size_t(activeSegment_)].band;
        }
    }
    e.affectedPercent = report_.affectedFraction * 100.0;
    e.creaseAngle = report_.creaseAngle;
    e.worstEdgeChange = report_.worstEdgeChange;
    e.meshRoughness = report_.meshRoughness;
    e.foldedTriangles = report_.foldedTriangles;
    // With a reference band of 10, a separation above 3 counts as torn. A band of almost no width
    // is left out, as any tiny gap would exceed its share.
    e.torn = report_.referenceBand > 1e-6 && report_.separation > 0.3 * report_.referenceBand;
    // The worst edge is shown only when it stands out from the crease itself: with a crease of 20,
    // a change of 30 stays hidden and one of 45 is shown.
    e.showWorstEdge = report_.worstEdgeChange > 1.0 && report_.worstEdgeChange > 2.0 * report_.creaseAngle;
    e.sliverTriangles = report_.sliverTriangles;
    e.separation = report_.separation;
    e.safeAngle = report_.safeAngle;
    e.angle = report_.angle;
    e.transitionWidth = transitionWidth_;
    e.falloff = shape_.falloff;
    e.peakPosition = shape_.peakPosition;
    publish(std::move(e));

    if (entryJob_.running())
        return; // the rims are not read yet: the starts of the last visit stay
    // Each status saves the starts as fractions of the perimeter for restoreSavedStarts: a start
    // at 100 on a perimeter of 400 becomes 0.25. A rim without length keeps an empty list, so list
    // and rim indices still match.
    savedStartFractions_.assign(rimStates_.size(), {});
    for (std::size_t r = 0; r < rimStates_.size(); ++r) {
        const double perimeter = rims_[r].perimeter;
        if (perimeter <= 1e-9)
            continue;
        for (double s : rimStates_[r].segments.starts)
            savedStartFractions_[r].push_back(s / perimeter);
    }
}
