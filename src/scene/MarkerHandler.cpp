/*
 * Keeps markers in a map ordered by id and asks for a removed marker's actor to be dropped by
 * publishing on the event bus. Inserting and removing by position rebuild the map under shifted
 * keys.
 */
#include "scene/MarkerHandler.h"

#include "core/EventBus.h"
#include "scene/Attachment.h"
#include "scene/Mesh.h"
#include "scene/SceneEvents.h"

int MarkerHandler::removeMarker(int id)
{
    auto it = markers.find(id);
    if (it == markers.end() || !it->second)
        return 0;
    // Keep the marker alive until the viewport has dropped its actor.
    std::shared_ptr<Marker> marker = it->second;
    vtkSmartPointer<vtkProp> actor;
    if (marker->mesh) {
        marker->mesh->attachments.clear();
        actor = marker->mesh->actor;
    }
    if (actor) {
        if (auto bus = EventBus::GetInstance())
            bus->publish(ActorRemoveRequestedEvent{actor});
    }
    // A subscriber may have changed the map during the publication.
    markers.erase(id);
    return 1;
}

void MarkerHandler::addMarker(int id, double x, double y, double z, double size)
{
    markers[id] = std::make_shared<Marker>(markerShape, x, y, z, size);
}

int MarkerHandler::insertMarker(int index, double x, double y, double z, double size)
{
    std::map<int, std::shared_ptr<Marker>> shifted;
    // With ids 0, 1, 2 and index 0, markers 1 and 2 move to 2 and 3, which frees id 1 for the new
    // one.
    for (auto& [key, marker] : markers)
        shifted[key > index ? key + 1 : key] = std::move(marker);
    markers = std::move(shifted);
    const int newId = index + 1;
    markers[newId] = std::make_shared<Marker>(markerShape, x, y, z, size);
    return newId;
}

void MarkerHandler::removeMarkerAt(int id)
{
    // Without this return an absent id would still pull the higher markers down by one.
    if (markers.find(id) == markers.end())
        return;
    if (removeMarker(id) == 0)
        markers.erase(id); // a null entry: nothing to publish
    // Map keys cannot be changed in place, so the markers move into a new map.
    std::map<int, std::shared_ptr<Marker>> renumbered;
    for (auto& [key, marker] : markers)
        renumbered[key > id ? key - 1 : key] = std::move(marker);
    markers = std::move(renumbered);
}
