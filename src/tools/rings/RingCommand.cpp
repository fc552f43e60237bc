/*
 * Places rings at a picked surface point and swaps the whole ring table for undo and redo.
 * Execution captures the table, creates each ring through the ring handler and captures the table
 * again; undo and redo then load one of those two snapshots instead of reversing single steps.
 * Both routes add the tube actors to the view themselves and announce each label over the event
 * bus. The label and centre helpers in the rings namespace also serve the ring tool's own label
 * refresh.
 */
#include "tools/rings/RingCommand.h"

#include "core/EventBus.h"
#include "core/RingPanelEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Label.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/RingEvents.h"
#include "scene/RingHandler.h"
#include "scene/RingLabelText.h"
#include "viewport/ISceneView.h"

#include <vtkGenericCell.h>
#include <vtkStaticCellLocator.h>

#include <memory>
#include <utility>

namespace rings {

void announceRingLabel(int number, const std::string& text, const std::array<double, 3>& anchor)
{
    auto label = std::make_shared<Label>(text, scene::ringLabelId(number));
    label->setAttachmentPoint(anchor);
    if (auto bus = EventBus::GetInstance())
        bus->publish(RingAttachmentRequestedEvent {number, number, label});
}

std::array<double, 3> ringCentre(const Ring& ring)
{
    if (ring.visual && ring.visual->actor) {
        const double* c = ring.visual->actor->GetCenter();
        return {c[0], c[1], c[2]};
    }
    std::array<double, 3> sum {0.0, 0.0, 0.0};
    // The second loop is used only when the first is empty. With both empty nothing is divided and
    // the origin is returned.
    const auto& loop = ring.points.empty() ? ring.cutPoints : ring.points;
    for (const auto& p : loop)
        for (int k = 0; k < 3; ++k)
            sum[k] += p[k];
    if (!loop.empty())
        for (double& v : sum)
            v /= static_cast<double>(loop.size());
    return sum;
}

} // namespace rings

RingCommand::RingCommand(ortivex::ISceneView* view, IMeshModule* module,
    std::optional<std::array<double, 3>> click, double radius, bool group)
    : sceneView(view)
    , meshModule(module)
    , clickPoint(click)
    , tubeRadius(radius)
    , placeGroup(group)
{
}

RingCommand::~RingCommand() = default;

ConstrictionCommand::RingStateSnapshot RingCommand::captureRingSnapshot() const
{
    return ConstrictionCommand::snapshotOf(meshModule ? meshModule->getRingHandler() : nullptr);
}

std::optional<std::array<double, 3>> RingCommand::closestSurfacePoint(
    Mesh* mesh, const std::array<double, 3>& point, double offset)
{
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfCells() == 0)
        return std::nullopt;
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh->polyData);
    locator->BuildLocator();
    // Only the height is shifted: a click at z 400 with offset 30 searches from z 370. The result
    // is the nearest surface point to that query, so its x, y and z may all differ from it.
    double query[3] = {point[0], point[1], point[2] - offset};
    double closest[3];
    vtkIdType cellId = -1;
    int subId = 0;
    double distance2 = 0.0;
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    locator->FindClosestPoint(query, closest, cell, cellId, subId, distance2);
    // The id keeps its initial -1 when the search finds no cell, and `closest` then holds nothing
    // usable.
    if (cellId < 0)
        return std::nullopt;
    return std::array<double, 3> {closest[0], closest[1], closest[2]};
}

bool RingCommand::execute()
{
    RingHandler* handler = meshModule ? meshModule->getRingHandler() : nullptr;
    // Tested before the first snapshot, so a false return leaves the ring table, both snapshots
    // and `executed` untouched.
    if (!meshModule || !sceneView || !handler || !clickPoint)
        return false;
    before = captureRingSnapshot();
    addRingAt(*clickPoint);
    if (placeGroup) {
        Mesh* mesh = scene::defaultMesh(meshModule);
        // Each offset counts from the click, not from the previous ring: a click at z 400 queries
        // z 370, 340, 300 and 280. An offset without a surface point is skipped and the rest still
        // get their rings.
        for (double offset : groupOffsets)
            if (auto point = closestSurfacePoint(mesh, *clickPoint, offset))
                addRingAt(*point);
    }
    after = captureRingSnapshot();
    // Undo and redo test this flag; without it they would load a still empty snapshot and clear
    // the ring table.
    executed = true;
    return true;
}

void RingCommand::addRingAt(const std::array<double, 3>& point)
{
    RingHandler* handler = meshModule->getRingHandler();
    // One above the highest number in use, so gaps are not refilled: rings 1, 2 and 5 give 6. An
    // empty table starts at 1.
    const int number = handler->rings.empty() ? 1 : handler->rings.rbegin()->first + 1;
    handler->createRing(number, point, scene::defaultMesh(meshModule), tubeRadius);
    auto it = handler->rings.find(number);
    if (it == handler->rings.end() || !it->second)
        return;
    if (it->second->visual && it->second->visual->actor)
        sceneView->addActor(it->second->visual->actor);
    rings::announceRingLabel(number, scene::ringLabelText(number, it->second->initialPerimeter, 0.0), point);
    sceneView->requestRender();
}

void RingCommand::restoreSnapshot(const ConstrictionCommand::RingStateSnapshot& snapshot)
{
    RingHandler* handler = meshModule->getRingHandler();
    // The numbers are collected first because removing a ring changes the table that the loop
    // would be walking.
    std::vector<int> present;
    for (const auto& entry : handler->rings)
        present.push_back(entry.first);
    for (int id : present)
        handler->removeRing(id);
    for (const auto& [id, ring] : snapshot.rings) {
        handler->insertRing(id, ring);
        const auto& stored = handler->rings[id];
        if (!stored || !stored->visual)
            continue;
        if (stored->visual->actor)
            sceneView->addActor(stored->visual->actor);
        rings::announceRingLabel(id,
            scene::ringLabelText(id, scene::closedLoopPerimeter(stored->points), 0.0),
            rings::ringCentre(*stored));
    }
    handler->selectedRingId = snapshot.selectedRingId;
    // Stays 0 when the restored selection matches no ring, so the panel does not keep the
    // percentage of an earlier one.
    double percent = 0.0;
    if (auto it = handler->rings.find(handler->selectedRingId); it != handler->rings.end() && it->second)
        percent = it->second->constrictionPercent;
    if (auto bus = EventBus::GetInstance()) {
        bus->publish(LoadRingConstrictionPercentageEvent {percent});
        bus->publish(RingUiStateRequestedEvent {});
    }
    sceneView->requestRender();
}

void RingCommand::undo()
{
    if (executed && meshModule && sceneView && meshModule->getRingHandler())
        restoreSnapshot(before);
}

void RingCommand::redo()
{
    if (executed && meshModule && sceneView && meshModule->getRingHandler())
        restoreSnapshot(after);
}
