/*
 * Carries the ring constriction through as one command: execute saves the state before, loads the
 * rings into the ring tool, runs it, and then brings the handler's rings in line with the result.
 * Command and tool exchange data through the tool's public fields: ringCopies, ringIds and profile
 * go in, lastRefusal and axisCentre are read afterwards. Stations are matched to rings by id,
 * because sorting the profile breaks any match by index. Undo and redo put back a ring snapshot
 * and then let the history swap the mesh.
 */
#include "tools/rings/ConstrictionCommand.h"

#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/RingEvents.h"
#include "scene/RingHandler.h"
#include "scene/SceneEvents.h"
#include "tools/rings/VtkRingTool.h"
#include "viewport/ISceneView.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

/// Rebuilds the tube of a ring from its current points inside the existing
/// visual (same mesh, mapper, actor and colour).
void rebuildRingTube(Ring& ring)
{
    if (ring.points.size() < 3 || !ring.visual || !ring.visual->polyData)
        return;
    const auto n = static_cast<vtkIdType>(ring.points.size());
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetNumberOfPoints(n);
    for (vtkIdType i = 0; i < n; ++i)
        pts->SetPoint(i, ring.points[static_cast<std::size_t>(i)].data());
    auto ids = vtkSmartPointer<vtkIdList>::New();
    // One id more than there are points: the polyline ends on point 0 again, so four points give 0
    // 1 2 3 0 and the tube closes.
    ids->SetNumberOfIds(n + 1);
    for (vtkIdType i = 0; i < n; ++i)
        ids->SetId(i, i);
    ids->SetId(n, 0);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(ids);
    auto line = vtkSmartPointer<vtkPolyData>::New();
    line->SetPoints(pts);
    line->SetLines(lines);

    // Same tube settings as Ring::buildTube.
    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(line);
    tube->SetNumberOfSides(32);
    tube->SetRadius(ring.tubeRadius);
    tube->CappingOff();
    tube->Update();
    // Copying into the existing polydata keeps the object the mapper and actor already refer to.
    // recreateRingsOnMesh later reads the actor's centre, so the new tube has to be in place by
    // then.
    ring.visual->polyData->DeepCopy(tube->GetOutput());
    ring.visual->polyData->Modified();
    if (ring.visual->actor && ring.visual->actor->GetMapper())
        ring.visual->actor->GetMapper()->Update();
}

} // namespace

std::vector<Ring::Point> constrictLoop(const std::vector<Ring::Point>& points, double cx, double cy,
                                       double fraction)
{
    std::vector<Ring::Point> out;
    out.reserve(points.size());
    // With centre (10, 10) and fraction 0.25, the point (30, 10, 5) moves to (25, 10, 5). Fraction
    // 0 keeps the loop and 1 collapses it onto the centre.
    for (const auto& p : points)
        out.push_back({cx + (p[0] - cx) * (1.0 - fraction), cy + (p[1] - cy) * (1.0 - fraction), p[2]});
    return out;
}

ConstrictionCommand::ConstrictionCommand(RingHandler* ringHandlerIn, IMeshModule* meshModuleIn,
                                         ortivex::ISceneView* viewIn, VtkRingTool* ringToolIn)
    : ringHandler(ringHandlerIn), meshModule(meshModuleIn), view(viewIn), ringTool(ringToolIn),
      history(SurfaceSwapStyle{.restoreWholeMesh = true, .announce = false})
{
}

ConstrictionCommand::~ConstrictionCommand() = default;

bool ConstrictionCommand::execute()
{
    if (!ringHandler || !meshModule || !view)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh)
        return false;
    // A copy of the map, not of the rings: the pointers still lead to the handler's own Ring
    // objects.
    const std::map<int, std::shared_ptr<Ring>> ringsById = ringHandler->rings;
    if (ringsById.empty())
        return false;

    // Both captures must come before the tool runs, since the tool deforms the mesh and the later
    // steps replace the rings.
    before = captureRingSnapshot();
    history.captureBefore(*mesh);
    if (ringTool) {
        ringTool->target = mesh->polyData;
        loadRingsIntoTool(ringsById);
        // Target, ring copies and stations have to be loaded by now; lastRefusal and axisCentre
        // are read only after these two calls.
        ringTool->activate();
        ringTool->refresh();
        // A refused constriction left the mesh as it was: the rings stay too.
        if (!ringTool->lastRefusal.empty())
            return false;
    }
    ApplyConstrictionToRings();
    // Taken after the rings have been cut again and renumbered, so that redo brings back those
    // rings and not the shrunk loops in between.
    after = captureRingSnapshot();
    view->requestRender();
    return true;
}

// Fills ringCopies and ringIds in step, skipping null rings in both, so that index i means the
// same ring in each. Rings 1, 3 (null) and 7 give the ids {1, 7}. buildConstrictionStations relies
// on this pairing.
void ConstrictionCommand::loadRingsIntoTool(const std::map<int, std::shared_ptr<Ring>>& ringsById)
{
    ringTool->ringCopies.clear();
    ringTool->ringIds.clear();
    ringTool->ringCopies.reserve(ringsById.size());
    for (const auto& [id, ring] : ringsById) {
        if (!ring)
            continue;
        ringTool->ringCopies.emplace_back(*ring);
        ringTool->ringIds.push_back(id);
    }
    buildConstrictionStations();
}

void ConstrictionCommand::buildConstrictionStations()
{
    auto& profile = ringTool->profile;
    profile.clear();
    profile.reserve(ringTool->ringCopies.size());
    for (std::size_t i = 0; i < ringTool->ringCopies.size(); ++i) {
        const Ring& ring = ringTool->ringCopies[i];
        // A ring of fewer than three points has no visual and so no centre:
        // it cannot place a station and is left out of the profile.
        if (!ring.visual || !ring.visual->actor)
            continue;
        // This is the middle of the tube's bounding box, not the mean of its points, so unevenly
        // spaced points do not pull it to one side.
        const double* c = ring.visual->actor->GetCenter();
        ConstrictionStation station;
        station.centreX = c[0];
        station.centreY = c[1];
        station.centreZ = c[2];
        station.key = c[2];
        // The ring holds a percentage and the station a fraction: 25 becomes 0.25.
        // shrinkRingsToStations converts it back.
        station.fraction = ring.constrictionPercent / 100.0;
        station.ringId = i < ringTool->ringIds.size() ? ringTool->ringIds[i] : static_cast<int>(i);
        profile.push_back(station);
    }
    // Highest station first, as constrictionAt expects: centres at z 40, 120 and 80 end up as 120,
    // 80, 40. Stations of equal height come in no fixed order.
    std::sort(profile.begin(), profile.end(),
              [](const ConstrictionStation& a, const ConstrictionStation& b) { return a.key > b.key; });
}

void ConstrictionCommand::ApplyConstrictionToRings()
{
    if (!ringHandler || !ringTool || !meshModule)
        return;
    const double cx = ringTool->axisCentre[0];
    const double cy = ringTool->axisCentre[1];
    std::map<int, double> fractionById;
    for (const auto& station : ringTool->profile)
        fractionById[station.ringId] = station.fraction;
    // Shrinking comes first because recreateRingsOnMesh takes each ring's percentage, applied flag
    // and tube centre from the state this leaves behind.
    shrinkRingsToStations(cx, cy, fractionById);
    if (Mesh* mesh = scene::defaultMesh(meshModule))
        recreateRingsOnMesh(mesh);
    // The labels name the loops cut on the constricted mesh, as the ring
    // table does: the shrunk loops above leave out the eased entry zone and
    // the smoothing, and read a few millimetres short.
    ringHandler->refreshRingLabels();
}

void ConstrictionCommand::shrinkRingsToStations(double cx, double cy, const std::map<int, double>& fractionById)
{
    for (const auto& [id, ring] : ringHandler->rings) {
        auto f = fractionById.find(id);
        // A ring without a station keeps its loop, percentage and applied flag.
        if (!ring || f == fractionById.end())
            continue;
        const double fraction = f->second;
        if (fraction > 0.0 && !ring->cutPoints.empty()) {
            // Computed from cutPoints and not from the current points, so running this twice on
            // the same Ring gives the same loop instead of shrinking it further.
            ring->points = constrictLoop(ring->cutPoints, cx, cy, fraction);
            rebuildRingTube(*ring);
        }
        // Set for a zero fraction too: the ring then counts as applied although its loop has not
        // moved.
        ring->constrictionPercent = fraction * 100.0;
        ring->constrictionApplied = true;
    }
}

// Replaces every ring by a fresh cut at its old centre. What a new cut cannot know is saved in a
// Record first, then all rings are removed, and then they are created again under their old ids.
void ConstrictionCommand::recreateRingsOnMesh(Mesh* mesh)
{
    if (ringHandler->rings.empty())
        return;
    struct Record {
        double percent;
        bool applied;
        double perimeter;
        std::array<double, 3> centre;
        double tubeRadius;
        bool selected;
    };
    std::vector<int> ids;
    std::map<int, Record> records;
    const int selected = ringHandler->selectedRingId;
    for (const auto& [id, ring] : ringHandler->rings) {
        // Ids are gathered first because removing a ring while iterating over the map would
        // invalidate the iterator. A ring without a visual has no centre to cut at: its id is
        // listed but gets no record, so it is removed and not created again.
        ids.push_back(id);
        if (!ring || !ring->visual || !ring->visual->actor)
            continue;
        // The pointer leads into the actor's own storage, so the three numbers are copied into the
        // record before the ring is removed.
        const double* c = ring->visual->actor->GetCenter();
        records[id] = {ring->constrictionPercent, ring->constrictionApplied, ring->initialPerimeter,
                       {c[0], c[1], c[2]}, ring->tubeRadius, id == selected};
    }
    for (int id : ids)
        ringHandler->removeRing(id);

    auto bus = EventBus::GetInstance();
    for (int id : ids) {
        auto rec = records.find(id);
        if (rec == records.end())
            continue;
        const Record& r = rec->second;
        ringHandler->createRing(id, r.centre, mesh, r.tubeRadius);
        // The map shows whether the cut produced a ring; if not, the id is skipped and the others
        // go on.
        auto it = ringHandler->rings.find(id);
        if (it == ringHandler->rings.end() || !it->second)
            continue;
        Ring& ring = *it->second;
        ring.constrictionPercent = r.percent;
        ring.constrictionApplied = r.applied;
        // Keeps the perimeter recorded earlier, not one measured on the narrowed mesh.
        ring.initialPerimeter = r.perimeter;
        if (bus && ring.visual && ring.visual->actor)
            bus->publish(ActorAddRequestedEvent{ring.visual->actor});
        if (r.selected)
            ringHandler->selectedRingId = id;
    }
    // Has to wait until all rings are back, since the loop above finds them by their old ids.
    ringHandler->renumberRings();
}

ConstrictionCommand::RingStateSnapshot ConstrictionCommand::snapshotOf(const RingHandler* handler)
{
    RingStateSnapshot snapshot;
    if (!handler)
        return snapshot;
    snapshot.selectedRingId = handler->selectedRingId;
    snapshot.rings.reserve(handler->rings.size());
    for (const auto& [id, ring] : handler->rings) {
        // Copies the Ring itself, not the shared pointer, so later changes to the handler's rings
        // leave the snapshot's fields alone.
        if (ring)
            snapshot.rings.emplace_back(id, *ring);
    }
    return snapshot;
}

ConstrictionCommand::RingStateSnapshot ConstrictionCommand::captureRingSnapshot() const
{
    return snapshotOf(ringHandler);
}

void ConstrictionCommand::applyRingSnapshot(const RingStateSnapshot& snapshot)
{
    if (ringTool) {
        // restoreRingSnapshot is handed a snapshot it may consume, so it gets a copy; before and
        // after stay usable for the next undo or redo.
        RingStateSnapshot copy;
        copy.selectedRingId = snapshot.selectedRingId;
        copy.rings.reserve(snapshot.rings.size());
        for (const auto& [id, ring] : snapshot.rings)
            copy.rings.emplace_back(id, ring);
        ringTool->restoreRingSnapshot(std::move(copy));
        return;
    }
    if (!ringHandler)
        return;
    std::vector<int> present;
    for (const auto& entry : ringHandler->rings)
        present.push_back(entry.first);
    for (int id : present)
        ringHandler->removeRing(id);
    for (const auto& [id, ring] : snapshot.rings)
        ringHandler->insertRing(id, ring);
    // Set last, once the removals and insertions are done and the selected id is present again.
    ringHandler->selectedRingId = snapshot.selectedRingId;
}

// The rings go back first: they do not depend on the mesh, and the mesh swap
// ends with the render that shows both.
void ConstrictionCommand::undo()
{
    // Checked before the rings are touched, so a missing mesh state leaves the rings alone as
    // well.
    if (!history.hasBefore() || !meshModule || !view)
        return;
    applyRingSnapshot(before);
    history.undo(meshModule, view);
}

void ConstrictionCommand::redo()
{
    if (!history.hasAfter() || !meshModule || !view)
        return;
    applyRingSnapshot(after);
    history.redo(meshModule, view);
}
