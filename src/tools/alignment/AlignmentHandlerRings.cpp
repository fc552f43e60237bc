// Ring rotation of the alignment tool: the drag turns the mesh actor through
// its user transform; the bake moves the turn into the geometry.

#include "tools/alignment/AlignmentHandler.h"

#include <vtkCellPicker.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "tools/alignment/RingDragTurn.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"
#include "viewport/RotationAngleIndicator.h"

namespace {

/// The head markers that follow the alignment gizmo: types 0 to 4 (the
/// orbitale stays where the user placed it).
bool followsGizmo(int type) { return type >= HeadMarker::Landmark0 && type <= HeadMarker::RightEar; }

} // namespace

int AlignmentHandler::pickRotationRing(int x, int y, vtkRenderer* renderer)
{
    if (!renderer)
        return -1;
    auto picker = vtkSmartPointer<vtkCellPicker>::New();
    picker->SetTolerance(0.006);
    picker->PickFromListOn();
    bool any = false;
    for (const auto& ring : ownRingActors) {
        if (ring) {
            picker->AddPickList(ring);
            any = true;
        }
    }
    if (!any || !picker->Pick(x, y, 0.0, renderer))
        return -1;
    for (int axis = 0; axis < 3; ++axis) {
        if (ownRingActors[static_cast<std::size_t>(axis)] == picker->GetActor())
            return axis;
    }
    return -1;
}

void AlignmentHandler::beginRingRotation(int axis, int x, int y)
{
    if (!meshActor || axis < 0 || axis > 2)
        return;
    if (!ringdrag::boundsCentre(meshActor, dragCentre_))
        dragCentre_[0] = dragCentre_[1] = dragCentre_[2] = 0.0;
    draggedAxis = axis;
    dragging = true;
    accumulatedAngle = 0.0;
    snapValue = 0.0;
    lastX_ = x;
    lastY_ = y;
    if (angleIndicator)
        angleIndicator->rotationStarted(axis);
}

void AlignmentHandler::updateRingRotation(int x, int y)
{
    if (!dragging || !meshActor || draggedAxis < 0 || draggedAxis > 2)
        return;
    const double step = ringdrag::linearStep(x - lastX_, y - lastY_, 0.1);
    if (step == 0.0)
        return;
    lastX_ = x;
    lastY_ = y;
    accumulatedAngle += step;
    snapValue = accumulatedAngle;
    vtkSmartPointer<vtkTransform> turned = ringdrag::turnedUserTransform(meshActor, draggedAxis, step, dragCentre_);
    meshActor->SetUserTransform(turned);
    if (headMarkers) {
        for (const auto& marker : headMarkers->markers) {
            if (marker && followsGizmo(marker->type) && marker->mesh && marker->mesh->actor)
                marker->mesh->actor->SetUserTransform(turned);
        }
    }
    if (angleIndicator)
        angleIndicator->rotationDelta(draggedAxis, step);
}

void AlignmentHandler::bakeUserTransform()
{
    if (!meshActor)
        return;
    vtkSmartPointer<vtkTransform> turn = vtkTransform::SafeDownCast(meshActor->GetUserTransform());
    auto* mapper = vtkPolyDataMapper::SafeDownCast(meshActor->GetMapper());
    vtkPolyData* input = mapper ? mapper->GetInput() : nullptr;
    if (!turn || !input)
        return;
    transformPolyDataInPlace(input, turn);
    mapper->SetInputData(input);
    mapper->Modified();
    if (headMarkers) {
        for (const auto& marker : headMarkers->markers) {
            if (!marker || !followsGizmo(marker->type) || !marker->mesh)
                continue;
            transformPolyDataInPlace(marker->mesh->polyData, turn);
            if (marker->mesh->actor)
                marker->mesh->actor->SetUserTransform(nullptr);
        }
    }
    meshActor->SetUserTransform(nullptr);
}

void AlignmentHandler::resetRingDrag()
{
    dragging = false;
    draggedAxis = -1;
    accumulatedAngle = 0.0;
    snapValue = 0.0;
    if (angleIndicator)
        angleIndicator->rotationStopped();
}
