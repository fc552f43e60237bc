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
