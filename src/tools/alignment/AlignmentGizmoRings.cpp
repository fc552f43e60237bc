// Showing the rotation rings of the alignment tools: three rings, one per
// world axis, around the bounds of the actor that the rings turn.

#include "tools/alignment/AlignmentHandler.h"
#include "tools/alignment/HeadAlignmentHandler.h"

#include <vtkRenderer.h>

#include <algorithm>

#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "tools/alignment/RingDragTurn.h"
#include "scene/GizmoAxisColours.h"
#include "viewport/RotationAxisRings.h"

namespace {

/// Builds the three rings around `actor`'s bounds and adds them to `renderer`;
/// false (nothing built) for an empty actor.
bool buildRings(vtkProp3D* actor, vtkRenderer* renderer, std::array<vtkSmartPointer<vtkActor>, 3>& rings)
{
    double b[6];
    actor->GetBounds(b);
    if (b[0] > b[1])
        return false;
    const double centre[3] = {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), 0.5 * (b[4] + b[5])};
    const double radius = std::max(1.0, 0.6 * std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]}));
    for (int axis = 0; axis < 3; ++axis) {
        double normal[3] = {0.0, 0.0, 0.0};
        normal[axis] = 1.0;
        const auto colour = ortivex::gizmoAxisColour(axis);
        auto& ring = rings[static_cast<std::size_t>(axis)];
        ring = makeAxisRing(centre, normal, radius, colour[0], colour[1], colour[2]);
        renderer->AddActor(ring);
    }
    return true;
}

} // namespace

void HeadAlignmentHandler::showRotationRings(vtkRenderWindowInteractor* interactor, vtkRenderer* target)
{
    (void)interactor;
    if (ringsShown)
        hideRotationRings();
    if (!target || !targetActor)
        return;
    renderer = target;
    ringsShown = buildRings(targetActor, target, ringActors);
}

void AlignmentHandler::showRotationRings(vtkRenderWindowInteractor* interactor, vtkRenderer* target)
{
    (void)interactor;
    if (ownRings)
        hideRotationRings();
    if (!target || !meshActor)
        return;
    ringRenderer = target;
    ownRings = buildRings(meshActor, target, ownRingActors);
}

void AlignmentHandler::hideRotationRings()
{
    resetRingDrag();
    for (auto& ring : ownRingActors) {
        if (ring && ringRenderer)
            ringRenderer->RemoveActor(ring);
        ring = nullptr;
    }
    ownRings = false;
}

void AlignmentHandler::flipAlignment()
{
    if (!meshActor || !ownRings)
        return;
    double centre[3];
    if (!ringdrag::boundsCentre(meshActor, centre))
        return;
    vtkSmartPointer<vtkTransform> turned = ringdrag::turnedUserTransform(meshActor, 0, 180.0, centre);
    meshActor->SetUserTransform(turned);
    if (headMarkers) {
        for (const auto& marker : headMarkers->markers) {
            const bool follows
                = marker && marker->type >= HeadMarker::Landmark0 && marker->type <= HeadMarker::RightEar;
            if (follows && marker->mesh && marker->mesh->actor)
                marker->mesh->actor->SetUserTransform(turned);
        }
    }
    bakeUserTransform();
}
