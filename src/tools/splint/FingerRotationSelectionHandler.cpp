/*
 * Keeps the list of segment regions and turns bus events into changes to it. A new strategy
 * empties the list; entering the step fills an empty list with the standard segments and paints
 * it, and leaving the step gives the scan its colours back. The active flag, the lasso edit flag
 * and the joint region id decide which viewport events get through. Region ids, not pointers, link
 * parents, sub-regions and the rotation chain, because the list can move its elements. Changes are
 * made to the list first and announced afterwards.
 */
#include "tools/splint/FingerRotationSelectionHandler.h"
#include "tools/splint/FingerRotationSelectionPublish.h"

#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/splint/FingerRotationEvents.h"
#include "tools/splint/FingerRotationToolContext.h"
#include "tools/splint/geometry/JointMarkers.h"
#include "tools/splint/SplintStepEvents.h"
#include "viewport/FingerRotationEvents.h"
#include "viewport/ISceneView.h"

#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <unordered_set>

FingerRotationSelectionHandler::FingerRotationSelectionHandler(const FingerRotationToolContext* context)
    : context_(context)
{
}

FingerRotationSelectionHandler::~FingerRotationSelectionHandler() = default;

Mesh* FingerRotationSelectionHandler::mesh() const
{
    return context_ ? scene::defaultMesh(context_->meshModule) : nullptr;
}

vtkRenderer* FingerRotationSelectionHandler::renderer() const
{
    return context_ && context_->renderer ? context_->renderer() : nullptr;
}

void FingerRotationSelectionHandler::render() const
{
    // A scene view gets a render request; the render window is drawn directly only when there is
    // no scene view.
    if (context_ && context_->sceneView)
        context_->sceneView->requestRender();
    else if (vtkRenderer* r = renderer(); r && r->GetRenderWindow())
        r->GetRenderWindow()->Render();
}

// The callbacks capture a plain `this`, so the handler must still exist whenever the bus delivers
// one of these events.
void FingerRotationSelectionHandler::subscribeToEvents()
{
    if (!context_ || !context_->bus)
        return;
    EventBus* bus = context_->bus;
    bus->subscribe<FingerRotationSelectionLassoStartedEvent>(
        [this](FingerRotationSelectionLassoStartedEvent& e) {
            // The edit flag splits pointer input in two: drawing events pass only while it is off,
            // and grab, move, release, confirm and cancel only while it is on.
            if (active_ && !lassoEditMode_)
                beginLasso(e.x, e.y);
        });
    bus->subscribe<FingerRotationSelectionLassoUpdatedEvent>(
        [this](FingerRotationSelectionLassoUpdatedEvent& e) {
            if (active_ && !lassoEditMode_)
                extendLasso(e.x, e.y);
        });
    bus->subscribe<FingerRotationSelectionLassoFinishedEvent>(
        [this](FingerRotationSelectionLassoFinishedEvent&) {
            if (active_ && !lassoEditMode_)
                finishLasso();
        });
    bus->subscribe<FingerRotationSelectionRemoveRequestedEvent>(
        [this](FingerRotationSelectionRemoveRequestedEvent& e) { removeRegion(e.selectionId); });
    bus->subscribe<FingerRotationLassoEditGrabRequestedEvent>(
        [this](FingerRotationLassoEditGrabRequestedEvent& e) {
            if (active_ && lassoEditMode_)
                grabLassoHandle(e.x, e.y);
        });
    bus->subscribe<FingerRotationLassoEditMoveEvent>([this](FingerRotationLassoEditMoveEvent& e) {
        if (active_ && lassoEditMode_)
            moveLassoHandle(e.x, e.y);
    });
    bus->subscribe<FingerRotationLassoEditReleaseEvent>([this](FingerRotationLassoEditReleaseEvent&) {
        if (active_ && lassoEditMode_)
            releaseLassoHandle();
    });
    bus->subscribe<FingerRotationLassoEditConfirmRequestedEvent>(
        [this](FingerRotationLassoEditConfirmRequestedEvent&) {
            if (active_ && lassoEditMode_)
                confirmLassoEdit();
        });
    bus->subscribe<FingerRotationLassoEditCancelRequestedEvent>(
        [this](FingerRotationLassoEditCancelRequestedEvent&) {
            if (active_ && lassoEditMode_)
                leaveLassoEdit();
        });
    bus->subscribe<FingerRotationAddJointModeToggleRequestedEvent>(
        [this](
            FingerRotationAddJointModeToggleRequestedEvent& e) { setAddJointMode(e.enabled, e.targetId); });
    bus->subscribe<FingerRotationAddRegionRequestedEvent>(
        [this](FingerRotationAddRegionRequestedEvent&) { addCustomRegion(); });
    bus->subscribe<FingerRotationJointPointClickedEvent>([this](FingerRotationJointPointClickedEvent& e) {
        // A joint region id of -1 means joint mode is off, so such clicks are ignored.
        if (active_ && jointRegionId_ != -1 && !lassoEditMode_)
            addJointPoint(e.x, e.y);
    });
    bus->subscribe<FingerRotationRegionSelectedEvent>(
        [this](FingerRotationRegionSelectedEvent& e) { selectedRegionId_ = e.selectionId; });
    bus->subscribe<WorkspaceSelectedEvent>(
        [this](WorkspaceSelectedEvent& e) { setStrategy(createSegmentStrategy(e.workspaceName)); });
    bus->subscribe<FingerRotationStepActiveChangedEvent>(
        [this](FingerRotationStepActiveChangedEvent& e) { setStepActive(e.active); });
}

// The old regions belong to the old strategy and are dropped even if the new one is null. New
// standard segments are not made here but by createDefaultSegments, which does nothing without a
// strategy.
void FingerRotationSelectionHandler::setStrategy(std::unique_ptr<IFingerRotationSegmentStrategy> strategy)
{
    strategy_ = std::move(strategy);
    resetRegions();
}

void FingerRotationSelectionHandler::setStepActive(bool active)
{
    if (active) {
        // Segments come first because paintAllRegions returns at once on an empty list.
        createDefaultSegments();
        paintAllRegions();
    } else {
        restoreScanColours();
    }
}

// The result points into the regions_ vector, so it must not be used after a region is added or
// erased; look the id up again instead.
SegmentRegion* FingerRotationSelectionHandler::findRegion(int id)
{
    auto it
        = std::find_if(regions_.begin(), regions_.end(), [id](const SegmentRegion& r) { return r.id == id; });
    return it == regions_.end() ? nullptr : &*it;
}

const SegmentRegion* FingerRotationSelectionHandler::findRegion(int id) const
{
    return const_cast<FingerRotationSelectionHandler*>(this)->findRegion(id);
}

std::array<unsigned char, 3> FingerRotationSelectionHandler::nextPaletteColour()
{
    const auto& palette = segmentPalette();
    // The index counts from 1 and wraps after six colours: 1 takes slot 0, 6 takes slot 5 and 7
    // takes slot 0 again.
    const auto colour = palette[static_cast<std::size_t>((nextColourIndex_ - 1) % 6)];
    ++nextColourIndex_;
    return colour;
}

void FingerRotationSelectionHandler::appendRegion(SegmentRegion region)
{
    // The event is filled before the move below, which may leave the region's name empty, and
    // published after the insertion so that listeners find the region in the list.
    FingerRotationSelectionAddedEvent added {
        region.id, region.parentId, region.name, region.colour[0], region.colour[1], region.colour[2]};
    regions_.push_back(std::move(region));
    publish(added);
}

void FingerRotationSelectionHandler::createDefaultSegments()
{
    // Entering the step again must keep the regions and the vertices already assigned to them, so
    // a non-empty list is left alone.
    if (!regions_.empty() || !strategy_)
        return;
    const bool chains = strategy_->chainsSegments();
    for (const SegmentDefinition& definition : strategy_->segments()) {
        SegmentRegion region;
        region.id = nextRegionId_++;
        region.name = Lang::tr(definition.key.c_str()).toStdString();
        region.colour = nextPaletteColour();
        if (definition.base)
            baseRegionIds_.insert(region.id);
        // Only a chained strategy records an order. Straight after a reset, the foot strategy
        // gives ids 1 to 4, chainOrder_ {1, 2, 3, 4} and chainRootId_ 1.
        if (chains) {
            if (definition.base)
                chainRootId_ = region.id;
            chainOrder_.push_back(region.id);
        }
        appendRegion(std::move(region));
    }
}

void FingerRotationSelectionHandler::addCustomRegion()
{
    SegmentRegion region;
    region.id = nextRegionId_++;
    // A custom region is not entered in chainOrder_, so it has no successors and rotates with its
    // own vertices alone.
    region.custom = true;
    region.name = Lang::tr("finger_rotation_custom_region_fmt").arg(nextCustomNumber_++).toStdString();
    region.colour = nextPaletteColour();
    appendRegion(std::move(region));
}

void FingerRotationSelectionHandler::removeRegion(int selectionId)
{
    const SegmentRegion* found = findRegion(selectionId);
    if (!found)
        return;
    std::vector<int> removal;
    int clearId = -1;
    int unlockId = -1;
    // Sub-regions of one split go together: if region 2 was split into 7 and 8, removing 7 removes
    // 8 as well and unlocks 2.
    if (found->parentId != -1) {
        for (const SegmentRegion& r : regions_)
            if (r.parentId == found->parentId)
                removal.push_back(r.id);
        unlockId = found->parentId;
    } else if (found->custom) {
        // A custom region disappears along with its sub-regions.
        removal.push_back(found->id);
        for (const SegmentRegion& r : regions_)
            if (r.parentId == found->id)
                removal.push_back(r.id);
    } else {
        // A standard segment stays in the list; its sub-regions are removed, and it is itself
        // emptied and unlocked further down.
        for (const SegmentRegion& r : regions_)
            if (r.parentId == found->id)
                removal.push_back(r.id);
        clearId = found->id;
    }

    Mesh* m = mesh();
    vtkUnsignedCharArray* colours = m && m->polyData && m->polyData->GetNumberOfPoints() > 0
        ? vtkUnsignedCharArray::SafeDownCast(m->polyData->GetPointData()->GetScalars())
        : nullptr;
    // The vertices must be gathered before any list is cleared or erased, since afterwards nothing
    // tells which points need recolouring.
    std::unordered_set<vtkIdType> affected;
    if (colours) {
        const vtkIdType n = m->polyData->GetNumberOfPoints();
        auto collect = [&](int id) {
            if (const SegmentRegion* r = findRegion(id))
                for (vtkIdType v : r->vertexIds)
                    if (v >= 0 && v < n)
                        affected.insert(v);
        };
        for (int id : removal)
            collect(id);
        if (clearId != -1)
            collect(clearId);
    }
    if (clearId != -1) {
        SegmentRegion* r = findRegion(clearId);
        r->vertexIds.clear();
        r->locked = false;
        if (jointRegionId_ == clearId)
            leaveJointMode(clearId);
    }
    // The scan's colours go back first and the surviving regions paint over them next. Without
    // that second pass, a vertex shared with a remaining region would lose that region's colour.
    if (colours && !affected.empty())
        restoreVertexColours(std::vector<vtkIdType>(affected.begin(), affected.end()));
    regions_.erase(std::remove_if(regions_.begin(), regions_.end(),
                       [&](const SegmentRegion& r) {
                           return std::find(removal.begin(), removal.end(), r.id) != removal.end();
                       }),
        regions_.end());
    if (colours && !affected.empty()) {
        for (const SegmentRegion& r : regions_) {
            std::vector<vtkIdType> mine;
            for (vtkIdType v : r.vertexIds)
                if (affected.count(v))
                    mine.push_back(v);
            paintVertices(mine, r.colour);
        }
    }
    if (unlockId != -1) {
        // The parent is looked up afresh because the erase may have moved it. It is painted last,
        // so its colour wins wherever it overlaps another region.
        if (SegmentRegion* parent = findRegion(unlockId)) {
            parent->locked = false;
            paintVertices(parent->vertexIds, parent->colour);
        }
    }
    for (int id : removal) {
        // If joint mode was aimed at a removed region, it ends before the removal of that region
        // is announced.
        if (id == jointRegionId_)
            leaveJointMode(id);
        publish(FingerRotationSelectionRemovedEvent {id});
    }
    publishContentChanged();
    render();
}

void FingerRotationSelectionHandler::resetRegions()
{
    std::vector<int> ids;
    // The ids are copied out because the removal events go out only at the end, when the list is
    // empty and all counters are reset.
    for (const SegmentRegion& r : regions_)
        ids.push_back(r.id);
    regions_.clear();
    baseRegionIds_.clear();
    chainOrder_.clear();
    chainRootId_ = -1;
    jointRegionId_ = -1;
    selectedRegionId_ = -1;
    nextRegionId_ = nextColourIndex_ = nextChildNumber_ = nextCustomNumber_ = 1;
    savedColours_ = nullptr;
    // This must run before replacedScalars_ is cleared, as that pointer is what it puts back on
    // the mesh.
    reinstateReplacedScalars();
    replacedScalars_ = nullptr;
    regionColours_ = nullptr;
    for (int id : ids)
        publish(FingerRotationSelectionRemovedEvent {id});
}

std::vector<int> FingerRotationSelectionHandler::chainSuccessorIds(int regionId) const
{
    std::vector<int> successors;
    auto it = std::find(chainOrder_.begin(), chainOrder_.end(), regionId);
    if (it == chainOrder_.end())
        return successors;
    // The increment skips the region itself, and successors without vertices are left out: with
    // order {1, 2, 3, 4} and 3 empty, region 2 yields {4}.
    for (++it; it != chainOrder_.end(); ++it) {
        const SegmentRegion* r = findRegion(*it);
        if (r && !r->vertexIds.empty())
            successors.push_back(*it);
    }
    return successors;
}

std::vector<vtkIdType> FingerRotationSelectionHandler::rotationVertexIds(int regionId) const
{
    const SegmentRegion* region = findRegion(regionId);
    if (!region)
        return {};
    if (!strategy_ || !strategy_->chainsSegments())
        return region->vertexIds;
    // The root is the fixed base of the chain, so rotating it moves nothing.
    if (regionId == chainRootId_)
        return {};
    const std::vector<int> successors = chainSuccessorIds(regionId);
    if (successors.empty())
        return region->vertexIds;
    // Regions may share vertices; the set lists each one once, at the cost of any order.
    std::unordered_set<vtkIdType> all(region->vertexIds.begin(), region->vertexIds.end());
    for (int id : successors) {
        const SegmentRegion* r = findRegion(id);
        // The lookup cannot give null here, since chainSuccessorIds returns only ids it has found
        // in the list.
        all.insert(r->vertexIds.begin(), r->vertexIds.end());
    }
    return {all.begin(), all.end()};
}

void FingerRotationSelectionHandler::publishContentChanged()
{
    // Each region is reported, changed or not, with a flag that tells whether it holds vertices.
    // The loop runs over the live list, so the list must not change while it publishes.
    for (const SegmentRegion& r : regions_)
        publish(FingerRotationSelectionContentChangedEvent {r.id, !r.vertexIds.empty()});
}

// The mode is fully off before the event goes out, so a listener that asks for the joint region
// already gets -1. The argument only fills the event: the removed or emptied region's id, or -1 on
// deactivation.
void FingerRotationSelectionHandler::leaveJointMode(int eventRegionId)
{
    clearJointMarkers();
    jointPoints_.clear();
    jointRegionId_ = -1;
    publish(FingerRotationAddJointModeChangedEvent {false, eventRegionId});
}

// Ends a lasso, a lasso edit or a joint mode in progress, but keeps the regions and their paint;
// the scan's colours return through setStepActive. Mode events are sent only for modes that were
// on.
void FingerRotationSelectionHandler::deactivate()
{
    active_ = false;
    lassoDrawing_ = false;
    lassoOverlay_.clear(renderer());
    if (lassoEditMode_) {
        lassoEditOverlay_.hide(renderer());
        lassoEditMode_ = false;
        grabbedHandle_ = -1;
        publish(FingerRotationLassoEditModeChangedEvent {false});
    }
    if (jointRegionId_ != -1)
        leaveJointMode(-1);
}
