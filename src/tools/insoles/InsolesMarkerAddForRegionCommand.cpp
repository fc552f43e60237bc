/*
 * Adds a sized marker to a marker handler and takes it out again by the id it remembers. execute
 * works out the id and stores it with the size, undo finds the marker by that id, and redo runs
 * execute again with the stored size.
 */
#include "tools/insoles/InsolesMarkerAddForRegionCommand.h"

#include "scene/Marker.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "viewport/ISceneView.h"

namespace {

constexpr double kRegionMarkerSizeMm = 4.0;

} // namespace

InsolesMarkerAddForRegionCommand::InsolesMarkerAddForRegionCommand(
    MarkerHandler* markerHandlerIn, ortivex::ISceneView* viewIn, const std::array<double, 3>& point)
    : markerHandler(markerHandlerIn)
    , view(viewIn)
{
    position.x = point[0];
    position.y = point[1];
    position.z = point[2];
    position.hasValue = true;
}

bool InsolesMarkerAddForRegionCommand::execute()
{
    return execute(kRegionMarkerSizeMm);
}

bool InsolesMarkerAddForRegionCommand::execute(double size)
{
    if (!markerHandler)
        return false;
    // Gaps are not refilled: ids 1, 2 and 5 give 6. InsolesRegionSelectionHandler::placeMarker
    // works out the same id beforehand, so the two rules must change together.
    const int id = markerHandler->markers.empty() ? 1 : markerHandler->markers.rbegin()->first + 1;
    markerHandler->addMarker(id, position.x, position.y, position.z, size);
    addedId = id;
    savedPosition = {position.x, position.y, position.z};
    savedSize = size;
    if (view) {
        auto it = markerHandler->markers.find(id);
        if (it != markerHandler->markers.end() && it->second && it->second->mesh && it->second->mesh->actor)
            view->addActor(it->second->mesh->actor);
        view->requestRender();
    }
    return true;
}

void InsolesMarkerAddForRegionCommand::undo()
{
    // Remove the marker this command added, not simply the newest one: other
    // markers may have been added (or this one replaced) since.
    if (!markerHandler || addedId < 0)
        return;
    auto it = markerHandler->markers.find(addedId);
    if (it == markerHandler->markers.end())
        return;
    // The actor is reached through the marker entry, so it has to leave the view before
    // removeMarker drops that entry.
    if (view && it->second && it->second->mesh && it->second->mesh->actor)
        view->removeActor(it->second->mesh->actor);
    markerHandler->removeMarker(addedId);
    // With the id reset, a second undo without a redo in between returns early.
    addedId = -1;
    if (view)
        view->requestRender();
}

void InsolesMarkerAddForRegionCommand::redo()
{
    execute(savedSize);
}
