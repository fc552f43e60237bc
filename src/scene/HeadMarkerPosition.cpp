/*
 * Computes a landmark's world position from the bounding-box centre of its geometry and the
 * placement of its actor.
 */
#include "scene/HeadMarkerPosition.h"

#include "scene/HeadMarker.h"
#include "scene/Mesh.h"

#include <vtkLinearTransform.h>

namespace scene {

std::optional<std::array<double, 3>> headMarkerWorldPosition(const std::shared_ptr<HeadMarker>& marker)
{
    if (!marker || !marker->mesh || !marker->mesh->polyData || marker->mesh->polyData->GetNumberOfPoints() == 0)
        return std::nullopt;
    double centre[3];
    marker->mesh->polyData->GetCenter(centre);
    std::array<double, 3> world{centre[0], centre[1], centre[2]};
    vtkActor* actor = marker->mesh->actor;
    if (!actor)
        return world;
    // A linear user transform takes precedence, and the actor's position is then not added.
    // Without one, a centre of (1, 2, 3) and a position of (10, 0, 0) give (11, 2, 3).
    if (auto* transform = vtkLinearTransform::SafeDownCast(actor->GetUserTransform())) {
        transform->TransformPoint(centre, world.data());
        return world;
    }
    const double* position = actor->GetPosition();
    return std::array<double, 3>{centre[0] + position[0], centre[1] + position[1], centre[2] + position[2]};
}

} // namespace scene
