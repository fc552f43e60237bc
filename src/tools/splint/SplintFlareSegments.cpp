// The segment side of the flare tool: picking, editing, splitting and the
// overlays of the flare segments on the current mesh's boundary rings.

#include "tools/splint/SplintFlareHandler.h"

#include "core/EventBus.h"
#include "core/ToolType.h"
#include "core/ViewportEvents.h"
#include "scene/MeshLookup.h"
#include "tools/geom/Vec3Math.h"
#include "tools/splint/BoundaryOverlays.h"
#include "tools/splint/SplintFlareEvents.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/geometry/SplintUnits.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <limits>

namespace {

// Published as the active tool while a pick is pending; publishing 0 instead ends picking.
constexpr int kFlarePickingTool = static_cast<int>(ToolType::SplintFlarePicker);
constexpr std::array<double, 3> kSplitMarkerColour {0.96, 0.92, 0.07};

/// Nearest vertex of `ring` to `point` (the first on ties); -1 for an empty ring.
std::int64_t nearestVertexOfRing(
    const splint::BoundaryRing& ring, const std::array<double, 3>& point, double* distance2 = nullptr)
{
    std::int64_t best = -1;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < ring.points.size(); ++j) {
        const double d = geom::vec3::distance2(ring.points[j], point);
        if (d < bestD) {
            bestD = d;
            best = static_cast<std::int64_t>(j);
        }
    }
    // Reports the squared distance, which stays infinite for an empty ring, so callers test the
    // returned index before they use it.
    if (distance2)
        *distance2 = bestD;
    return best;
}

} // namespace

std::array<double, 3> SplintFlareHandler::paletteColour(int id)
{
    static constexpr std::array<std::array<double, 3>, 10> palette {{
        {0.231, 0.51, 0.965},
        {0.937, 0.267, 0.267},
        {0.133, 0.773, 0.369},
        {0.961, 0.62, 0.043},
        {0.694, 0.349, 0.957},
        {0.024, 0.714, 0.831},
        {0.937, 0.388, 0.573},
        {0.502, 0.502, 0.502},
        {0.847, 0.871, 0.067},
        {0.18, 0.345, 0.541},
    }};
    // Ids beyond the table wrap around: id 12 gives 12 % 10 = entry 2, the same colour as id 2.
    // Negative ids get entry 0, because a negative remainder would index outside the table.
    return palette[static_cast<std::size_t>(id < 0 ? 0 : id % 10)];
}

void SplintFlareHandler::render()
{
    if (ortivex::ISceneView* view = context_ ? context_->view() : nullptr)
        view->requestRender();
}

void SplintFlareHandler::addActor(const vtkSmartPointer<vtkActor>& actor)
{
    if (ortivex::ISceneView* view = context_ ? context_->view() : nullptr; view && actor)
        view->addActor(actor);
}

// Takes the handle by reference and nulls it even without a view, so a second call on the same
// handle does nothing.
void SplintFlareHandler::removeActor(vtkSmartPointer<vtkActor>& actor)
{
    if (!actor)
        return;
    if (ortivex::ISceneView* view = context_ ? context_->view() : nullptr)
        view->removeActor(actor);
    actor = nullptr;
}

// Drops only the actors. The ring index and endpoints stay in the state, from which
// refreshSegments redraws the ring or arc.
void SplintFlareHandler::removeOverlays(FlareSegmentState& state)
{
    removeActor(state.ringActor);
    removeActor(state.arcActor);
    removeActor(state.startMarker);
    removeActor(state.endMarker);
}

// Checks the index against the rings as last extracted and does not refresh them. Entry points
// such as onPick call ensureRings first.
bool SplintFlareHandler::validRing(int ringIndex) const
{
    return ringIndex >= 0 && ringIndex < static_cast<int>(rings_.size());
}

// Scales the marker radii to the mesh's units; 1.0 when there is no mesh to judge by.
double SplintFlareHandler::unitFactor() const
{
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    return mesh && mesh->polyData ? splint::unitFactorForMesh(mesh->polyData) : 1.0;
}

// Keeps rings_ in step with the default mesh, extracting again only when the mesh's modification
// time differs from the stored stamp. It can replace rings_, so no reference into that vector may
// be held across a call.
void SplintFlareHandler::ensureRings()
{
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData) {
        rings_.clear();
        ringsStamp_ = 0;
        return;
    }
    const std::uint64_t stamp = mesh->polyData->GetMTime();
    // An empty result does not count as cached: a mesh without boundary rings is searched again on
    // each call.
    if (stamp == ringsStamp_ && !rings_.empty())
        return;
    rings_ = splint::extractBoundaryRings(mesh->polyData);
    ringsStamp_ = stamp;
}

void SplintFlareHandler::endPicking()
{
    // Zeroed before the publish, so code that runs in response to the tool switch already sees
    // picking as ended.
    pickMode_ = 0;
    if (context_ && context_->bus)
        context_->bus->publish(SetActiveToolEvent {0});
}

// Modes as onPick reads them: 0 none, 1 add a segment on the nearest ring, 2 and 3 first and
// second endpoint of an edit, 4 split point. Mode 2 swaps the segment's arc and markers for a
// highlight of its whole ring, since the new endpoints may lie anywhere on it.
void SplintFlareHandler::onPickRequest(int mode, int segmentId)
{
    // Both members must be set before drawRingHighlight below: it draws the ring of a segment that
    // has endpoints only while these two say that segment is being edited.
    pickMode_ = mode;
    pickSegmentId_ = segmentId;
    ensureRings();
    if (mode == 2 && segmentId >= 0) {
        if (auto it = segments_.find(segmentId); it != segments_.end()) {
            // The first edit click overwrites startIdx, so pickEditPoint needs this copy to put
            // the old endpoints back.
            pendingStartIdx_ = it->second.startIdx;
            pendingEndIdx_ = it->second.endIdx;
            removeActor(it->second.arcActor);
            removeActor(it->second.startMarker);
            removeActor(it->second.endMarker);
            drawRingHighlight(segmentId);
            render();
        }
    }
    if (mode == 0) {
        pendingStartIdx_ = -1;
        pendingEndIdx_ = -1;
    }
    requestPicking(pickMode_);
}

// The mode comes by value, so it survives even if the publish resets pickMode_ on the way.
void SplintFlareHandler::requestPicking(int mode)
{
    if (context_ && context_->bus)
        context_->bus->publish(SetActiveToolEvent {mode != 0 ? kFlarePickingTool : 0});
    // Switching the viewport to flare picking deactivates the tool that was
    // active, which may be this one; that must not end the picking just asked for.
    pickMode_ = mode;
}

// Finds the nearest vertex over all rings, the earlier ring winning a tie, then hands the click to
// the handler of the current mode. Without any ring vertex the click is ignored and picking goes
// on.
void SplintFlareHandler::onPick(const std::array<double, 3>& point)
{
    if (pickMode_ == 0)
        return;
    ensureRings();
    std::int64_t ring = -1;
    std::int64_t vertex = -1;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t r = 0; r < rings_.size(); ++r) {
        double d = 0.0;
        const std::int64_t v = nearestVertexOfRing(rings_[r], point, &d);
        // Skips empty rings, which return -1.
        if (v >= 0 && d < best) {
            best = d;
            ring = static_cast<std::int64_t>(r);
            vertex = v;
        }
    }
    if (ring < 0)
        return;
    // Edits use both ring and vertex, adding uses only the ring, and splitting searches again
    // because its point must lie on the segment being split.
    if (pickMode_ == 2 || pickMode_ == 3)
        pickEditPoint(point, ring, vertex);
    else if (pickMode_ == 4)
        pickSplitPoint(point);
    else if (pickMode_ == 1)
        addSegment(static_cast<int>(ring));
}

// Handles both clicks of an endpoint edit. The first parks its vertex in startIdx and moves to
// mode 3; the second restores the old endpoints, ends picking and lets splitSegment cut the
// segment at the two vertices.
void SplintFlareHandler::pickEditPoint(
    const std::array<double, 3>& point, std::int64_t nearestRing, std::int64_t nearestVertex)
{
    auto it = segments_.find(pickSegmentId_);
    if (it == segments_.end() || !validRing(it->second.ringIndex)) {
        // A segment that is gone, or whose ring no longer exists on the
        // current mesh, cannot be edited: end picking and leave it as it was.
        if (it != segments_.end() && pickMode_ == 3) {
            // In mode 3 startIdx holds the first click rather than the real endpoint, so the saved
            // pair goes back.
            it->second.startIdx = pendingStartIdx_;
            it->second.endIdx = pendingEndIdx_;
        }
        pickSegmentId_ = -1;
        pendingStartIdx_ = -1;
        pendingEndIdx_ = -1;
        endPicking();
        return;
    }
    FlareSegmentState& state = it->second;
    // A click closest to another ring is moved to the nearest vertex of the segment's own ring,
    // since endpoints are indices into that ring.
    const std::int64_t v = nearestRing == state.ringIndex
        ? nearestVertex
        : nearestVertexOfRing(rings_[static_cast<std::size_t>(state.ringIndex)], point);
    const int id = pickSegmentId_;
    if (pickMode_ == 2) {
        state.startIdx = v;
        placeEndpointMarker(id, 0, v);
        render();
        pickMode_ = 3;
        return;
    }
    // Read before the restore below overwrites it. The restore in turn must precede splitSegment,
    // which decides from startIdx and endIdx whether it cuts a whole ring or an arc.
    const std::int64_t w = state.startIdx;
    const bool wholeRing = pendingStartIdx_ < 0 || pendingEndIdx_ < 0;
    state.startIdx = pendingStartIdx_;
    state.endIdx = pendingEndIdx_;
    pickSegmentId_ = -1;
    pendingStartIdx_ = -1;
    pendingEndIdx_ = -1;
    endPicking();
    // With clicks at 10 and then 40, a whole ring becomes 10 to 40 in a new colour and 40 to 10 in
    // the old one (piece 1). An arc 5 to 60 becomes 5 to 10 in the old colour (piece 0), 10 to 40
    // and 40 to 60. Equal clicks split nothing.
    if (v != w)
        splitSegment(id, {w, v}, wholeRing ? 1 : 0);
}

// Limits the search to the source segment: the whole ring, or the vertices of its arc with both
// ends included. A source that is gone, or whose ring is, cancels the split.
void SplintFlareHandler::pickSplitPoint(const std::array<double, 3>& point)
{
    auto it = segments_.find(splitSourceId_);
    if (it == segments_.end() || !validRing(it->second.ringIndex)) {
        cancelSplit();
        return;
    }
    const FlareSegmentState& state = it->second;
    const splint::BoundaryRing& ring = rings_[static_cast<std::size_t>(state.ringIndex)];
    const auto n = static_cast<std::int64_t>(ring.points.size());
    if (n == 0)
        return;
    const bool arc = state.startIdx >= 0 && state.endIdx >= 0;
    // Arcs run in rising index order and may pass vertex 0; adding n keeps the remainder
    // non-negative. With n = 100, start 90 and end 10 the span is 20: vertex 5 lies 15 steps from
    // the start and is kept, vertex 50 lies 60 steps away and is skipped.
    const std::int64_t span = arc ? (state.endIdx - state.startIdx + n) % n : n;
    std::int64_t best = -1;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::int64_t j = 0; j < n; ++j) {
        if (arc && (j - state.startIdx + n) % n > span)
            continue;
        const double d = geom::vec3::distance2(ring.points[static_cast<std::size_t>(j)], point);
        if (d < bestD) {
            bestD = d;
            best = j;
        }
    }
    if (best >= 0)
        addSplitPoint(best);
}

// Announces the segment with its ring's vertex count (0 if the ring is not valid), its colour and
// the default angle and depth.
void SplintFlareHandler::publishSegmentAdded(int id, const FlareSegmentState& state)
{
    if (!context_ || !context_->bus)
        return;
    const auto size = validRing(state.ringIndex)
        ? static_cast<std::int64_t>(rings_[static_cast<std::size_t>(state.ringIndex)].points.size())
        : 0;
    context_->bus->publish(FlareSegmentAddedEvent {id, state.ringIndex, size, state.colour[0],
        state.colour[1], state.colour[2], defaultAngleDeg(), defaultOffsetMm()});
}

void SplintFlareHandler::addSegment(int ringIndex)
{
    const int id = nextSegmentId_++;
    FlareSegmentState state;
    state.ringIndex = ringIndex;
    state.colour = paletteColour(id);
    // Must be stored before drawing: drawRingHighlight looks the segment up by id and keeps the
    // actor in the stored state, not in this local copy.
    segments_.emplace(id, state);
    drawRingHighlight(id);
    render();
    publishSegmentAdded(id, segments_.at(id));
    endPicking();
}

// Replaces a segment by the pieces between the given vertices, each under a new id.
// `keepColourPiece` is the index of the piece that inherits the old colour. Listeners get the
// removal first, then for each piece its addition followed by its two endpoints. If no piece
// results, the segment stays as it was and nothing is published.
void SplintFlareHandler::splitSegment(int id, const std::vector<std::int64_t>& points, int keepColourPiece)
{
    auto it = segments_.find(id);
    if (id < 0 || points.empty() || it == segments_.end() || !validRing(it->second.ringIndex))
        return;
    const int ringIndex = it->second.ringIndex;
    const auto n = static_cast<std::int64_t>(rings_[static_cast<std::size_t>(ringIndex)].points.size());
    if (n < 3)
        return;
    const std::int64_t s = it->second.startIdx;
    const std::int64_t e = it->second.endIdx;
    std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
    if (s < 0 || e < 0) {
        // Two points keep the order they were given in, so piece 0 runs from the first to the
        // second; callers rely on this when they choose the piece that keeps its colour.
        if (points.size() == 2) {
            if (points[0] != points[1])
                pieces = {{points[0], points[1]}, {points[1], points[0]}};
        } else {
            std::vector<std::int64_t> q;
            for (std::int64_t p : points)
                if (p >= 0 && p < n)
                    q.push_back(p);
            std::sort(q.begin(), q.end());
            q.erase(std::unique(q.begin(), q.end()), q.end());
            // The last piece closes the ring: 5, 20 and 70 give 5 to 20, 20 to 70 and 70 to 5. A
            // single point yields no piece.
            for (std::size_t i = 0; q.size() >= 2 && i < q.size(); ++i)
                pieces.emplace_back(q[i], q[(i + 1) % q.size()]);
        }
    } else {
        const std::int64_t length = (e - s + n) % n;
        // Steps from the arc's start, which order the points correctly even when the arc passes
        // vertex 0. With n = 100 and arc 90 to 10, points 5 and 95 have offsets 15 and 5, giving
        // 90 to 95, 95 to 5 and 5 to 10.
        auto offset = [&](std::int64_t p) { return (p - s + n) % n; };
        std::vector<std::int64_t> q;
        // Points at the ends or outside the arc are dropped, as they would not divide it.
        for (std::int64_t p : points)
            if (p >= 0 && p < n && p != s && p != e && offset(p) > 0 && offset(p) < length)
                q.push_back(p);
        std::sort(q.begin(), q.end(), [&](std::int64_t a, std::int64_t b) { return offset(a) < offset(b); });
        q.erase(std::unique(q.begin(), q.end()), q.end());
        if (length > 0 && !q.empty()) {
            pieces.emplace_back(s, q.front());
            for (std::size_t i = 0; i + 1 < q.size(); ++i)
                pieces.emplace_back(q[i], q[i + 1]);
            pieces.emplace_back(q.back(), e);
        }
    }
    if (pieces.empty())
        return;
    // Copied now because removeSegment erases the entry, after which `it` must not be used.
    const std::array<double, 3> oldColour = it->second.colour;
    removeSegment(id);
    EventBus* bus = context_ ? context_->bus : nullptr;
    if (bus)
        bus->publish(FlareSegmentRemovedEvent {id});
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto [from, to] = pieces[i];
        if (from == to)
            continue;
        const int newId = nextSegmentId_++;
        FlareSegmentState state;
        state.ringIndex = ringIndex;
        state.startIdx = from;
        state.endIdx = to;
        state.colour = static_cast<int>(i) == keepColourPiece ? oldColour : paletteColour(newId);
        segments_.emplace(newId, state);
        drawRingHighlight(newId);
        drawArc(newId);
        publishSegmentAdded(newId, state);
        if (bus) {
            bus->publish(FlareSegmentEndpointSetEvent {newId, 0, from});
            bus->publish(FlareSegmentEndpointSetEvent {newId, 1, to});
        }
    }
    render();
}

// Starts collecting split points for one segment, first closing and reporting any split under way.
// An unknown id returns before that and leaves a running split alone.
void SplintFlareHandler::startSplit(int id)
{
    ensureRings();
    if (!segments_.count(id))
        return;
    clearSplitMarkers();
    const int previousSource = splitSourceId_;
    // Cleared before endPicking publishes: a cancelSplit run during that publish then finds
    // neither a source nor split mode and does not report the end a second time.
    splitSourceId_ = -1;
    EventBus* bus = context_ ? context_->bus : nullptr;
    if (pickMode_ == 4) {
        endPicking();
        if (bus)
            bus->publish(FlareSplitModeChangedEvent {false, -1, 0});
    } else if (previousSource >= 0 && bus) {
        bus->publish(FlareSplitModeChangedEvent {false, -1, 0});
    }
    render();
    splitSourceId_ = id;
    requestPicking(4);
    if (bus)
        bus->publish(FlareSplitModeChangedEvent {true, id, 0});
}

// Ignores vertices outside the ring and those already chosen, so the published count is of
// distinct points.
void SplintFlareHandler::addSplitPoint(std::int64_t vertex)
{
    auto it = segments_.find(splitSourceId_);
    if (segments_.empty() || it == segments_.end() || !validRing(it->second.ringIndex))
        return;
    const splint::BoundaryRing& ring = rings_[static_cast<std::size_t>(it->second.ringIndex)];
    if (vertex < 0 || vertex >= static_cast<std::int64_t>(ring.points.size())
        || std::find(splitPoints_.begin(), splitPoints_.end(), vertex) != splitPoints_.end())
        return;
    splitPoints_.push_back(vertex);
    // The point counts even without a view, so splitMarkers_ can be shorter than splitPoints_ and
    // the two must not be indexed together.
    if (context_ && context_->view()) {
        // The radius has a floor: a unit factor of 0.001 gives 0.002, while 0.0001 would give
        // 0.0002 and is raised to 0.0007.
        const double radius = std::max(2.0 * unitFactor(), 0.0007);
        if (auto marker = splint::makeSphereMarker(
                ring.points[static_cast<std::size_t>(vertex)], kSplitMarkerColour, radius)) {
            addActor(marker);
            splitMarkers_.push_back(marker);
        }
    }
    render();
    if (context_ && context_->bus)
        context_->bus->publish(
            FlareSplitModeChangedEvent {true, splitSourceId_, static_cast<int>(splitPoints_.size())});
}

void SplintFlareHandler::commitSplit()
{
    if (splitSourceId_ < 0)
        return;
    auto it = segments_.find(splitSourceId_);
    const bool arc = it != segments_.end() && it->second.startIdx >= 0 && it->second.endIdx >= 0;
    // One cut divides an open arc in two, but a closed ring needs two cuts. With fewer points the
    // commit acts as a cancel.
    const std::size_t needed = arc ? 1 : 2;
    EventBus* bus = context_ ? context_->bus : nullptr;
    if (splitPoints_.size() >= needed) {
        // A copy, because splitSegment publishes while it works and clearing the split during that
        // would empty splitPoints_.
        const std::vector<std::int64_t> points = splitPoints_;
        splitSegment(splitSourceId_, points, 0);
        clearSplitMarkers();
        splitSourceId_ = -1;
    } else {
        clearSplitMarkers();
        splitSourceId_ = -1;
        // Another pick mode has taken over, so only the split is reported as ended and that
        // picking goes on.
        if (pickMode_ != 4) {
            if (bus)
                bus->publish(FlareSplitModeChangedEvent {false, -1, 0});
            render();
            return;
        }
    }
    endPicking();
    if (bus)
        bus->publish(FlareSplitModeChangedEvent {false, -1, 0});
    render();
}

// Ends picking only if it was split picking, and publishes only if there was a split to end, so it
// can be called at any time.
void SplintFlareHandler::cancelSplit()
{
    clearSplitMarkers();
    const int previousSource = splitSourceId_;
    splitSourceId_ = -1;
    const bool wasSplitting = pickMode_ == 4;
    if (wasSplitting)
        endPicking();
    if ((previousSource >= 0 || wasSplitting) && context_ && context_->bus)
        context_->bus->publish(FlareSplitModeChangedEvent {false, -1, 0});
    render();
}

void SplintFlareHandler::clearSplitMarkers()
{
    for (auto& marker : splitMarkers_)
        removeActor(marker);
    splitMarkers_.clear();
    splitPoints_.clear();
}

// Replaces the ring highlight. A segment with both endpoints gets none unless it is being edited,
// so for such a segment the call only removes the old line.
void SplintFlareHandler::drawRingHighlight(int id)
{
    auto it = segments_.find(id);
    if (it == segments_.end() || !validRing(it->second.ringIndex) || !context_ || !context_->view())
        return;
    FlareSegmentState& state = it->second;
    removeActor(state.ringActor);
    const bool editing = id == pickSegmentId_ && (pickMode_ == 2 || pickMode_ == 3);
    if (state.startIdx < 0 || state.endIdx < 0 || editing) {
        auto line = splint::makeClosedLoopPolyline(rings_[static_cast<std::size_t>(state.ringIndex)]);
        if (line) {
            state.ringActor = splint::makeLineActor(line, state.colour, 3.5);
            addActor(state.ringActor);
        }
    }
}

void SplintFlareHandler::drawArc(int id)
{
    auto it = segments_.find(id);
    if (it == segments_.end() || !validRing(it->second.ringIndex) || !context_ || !context_->view())
        return;
    FlareSegmentState& state = it->second;
    removeActor(state.arcActor);
    const splint::BoundaryRing& ring = rings_[static_cast<std::size_t>(state.ringIndex)];
    const auto n = static_cast<std::int64_t>(ring.points.size());
    // Endpoints can lie beyond the ring after the mesh has changed. The old arc is already gone by
    // then, so no stale line remains.
    if (state.startIdx < 0 || state.endIdx < 0 || state.startIdx >= n || state.endIdx >= n)
        return;
    auto line = splint::makeArcPolyline(ring, state.startIdx, state.endIdx, state.arcShortWay);
    if (line) {
        state.arcActor = splint::makeLineActor(line, state.colour, 4.5);
        addActor(state.arcActor);
    }
}

// Slot 0 is the start marker, any other value the end marker. A vertex outside the ring leaves the
// present marker in place.
void SplintFlareHandler::placeEndpointMarker(int id, int slot, std::int64_t vertex)
{
    auto it = segments_.find(id);
    if (it == segments_.end() || !validRing(it->second.ringIndex) || !context_ || !context_->view())
        return;
    const splint::BoundaryRing& ring = rings_[static_cast<std::size_t>(it->second.ringIndex)];
    if (vertex < 0 || vertex >= static_cast<std::int64_t>(ring.points.size()))
        return;
    vtkSmartPointer<vtkActor>& marker = slot == 0 ? it->second.startMarker : it->second.endMarker;
    removeActor(marker);
    marker = splint::makeSphereMarker(ring.points[static_cast<std::size_t>(vertex)], it->second.colour,
        std::max(1.5 * unitFactor(), 0.0005));
    addActor(marker);
}

// Publishes nothing; announcing the removal is left to the caller, as splitSegment does.
void SplintFlareHandler::removeSegment(int id)
{
    auto it = segments_.find(id);
    if (it == segments_.end())
        return;
    // Must come before the erase, which destroys the handles needed to take the actors out of the
    // view.
    removeOverlays(it->second);
    segments_.erase(it);
}

// Leaves the id counter alone, so later segments do not reuse the ids of cleared ones. No removal
// events are sent.
void SplintFlareHandler::clearSegments()
{
    for (auto& entry : segments_)
        removeOverlays(entry.second);
    segments_.clear();
}

// Hides the segments but keeps their data for refreshSegments; a split in progress is given up
// with its points.
void SplintFlareHandler::hideOverlays()
{
    for (auto& entry : segments_)
        removeOverlays(entry.second);
    cancelSplit();
}

// Redraws the segments against the current mesh. Segments are tied to rings by index alone: one
// whose ring index no longer exists loses its overlays but stays in the map. Endpoint markers are
// removed and not drawn again.
void SplintFlareHandler::refreshSegments()
{
    // Forces ensureRings to extract again even if the mesh's modification time is unchanged.
    ringsStamp_ = 0;
    ensureRings();
    for (auto& [id, state] : segments_) {
        if (!validRing(state.ringIndex)) {
            removeOverlays(state);
            continue;
        }
        removeActor(state.startMarker);
        removeActor(state.endMarker);
        drawRingHighlight(id);
        const auto n
            = static_cast<std::int64_t>(rings_[static_cast<std::size_t>(state.ringIndex)].points.size());
        if (state.startIdx >= 0 && state.endIdx >= 0 && state.startIdx < n && state.endIdx < n)
            drawArc(id);
        else
            removeActor(state.arcActor);
    }
    render();
}
