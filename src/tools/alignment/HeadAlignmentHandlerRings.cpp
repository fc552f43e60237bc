// The head rotation rings of the head alignment tool: picking, the drag that
// turns the head through user transforms, and the recorded turn at its end.

#include "tools/alignment/HeadAlignmentHandler.h"

#include <memory>

#include <vtkCellPicker.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include "core/CommandManager.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "tools/alignment/RingDragTurn.h"
#include "tools/alignment/RotateMeshCommand.h"
#include "viewport/RotationAngleIndicator.h"

int HeadAlignmentHandler::pickRotationRing(int x, int y, vtkRenderer* pickRenderer)
{
    vtkRenderer* target = renderer ? renderer : pickRenderer;
    if (!ringsShown || !target)
        return -1;
    auto picker = vtkSmartPointer<vtkCellPicker>::New();
    picker->SetTolerance(0.006);
    picker->PickFromListOn();
    for (const auto& ring : ringActors) {
        if (ring)
            picker->AddPickList(ring);
    }
    if (!picker->Pick(x, y, 0.0, target))
        return -1;
    for (int axis = 0; axis < 3; ++axis) {
        if (ringActors[static_cast<std::size_t>(axis)] == picker->GetActor())
            return axis;
    }
    return -1;
}

void HeadAlignmentHandler::beginRingRotationOn(int ring, int x, int y, vtkActor* headActor, IMeshModule* headScene)
{
    if (headActor)
        targetActor = headActor;
    if (headScene) {
        meshModule = headScene;
        headMarkers = headScene->getHeadMarkerHandler();
    }
    beginRingRotation(ring, x, y);
}

bool HeadAlignmentHandler::beginRingRotation(int ring, int x, int y)
{
    if (!targetActor || ring < 0 || ring > 2)
        return false;
    dragAxis = ring;
    lastX_ = x;
    lastY_ = y;
    dragging = true;
    ringDragRunning = true;
    appliedTotal = 0.0;
    if (!ringdrag::boundsCentre(targetActor, rotationCentre.data()))
        rotationCentre = {0.0, 0.0, 0.0};
    if (angleIndicator)
        angleIndicator->rotationStarted(ring);
    return true;
}

void HeadAlignmentHandler::updateRingRotation(int x, int y)
{
    if (!dragging || !targetActor || dragAxis < 0 || dragAxis > 2)
        return;
    const double step = ringdrag::linearStep(x - lastX_, y - lastY_, 0.1);
    if (step == 0.0)
        return;
    lastX_ = x;
    lastY_ = y;
    appliedTotal += step;
    vtkSmartPointer<vtkTransform> turned =
        ringdrag::turnedUserTransform(targetActor, dragAxis, step, rotationCentre.data());
    targetActor->SetUserTransform(turned);
    if (headMarkers) {
        for (const auto& marker : headMarkers->markers) {
            if (marker && marker->mesh && marker->mesh->actor)
                marker->mesh->actor->SetUserTransform(turned);
        }
    }
    if (angleIndicator)
        angleIndicator->rotationDelta(dragAxis, step);
}

void HeadAlignmentHandler::endRingRotation()
{
    const bool record = dragging && dragAxis >= 0 && dragAxis <= 2 && appliedTotal != 0.0;
    const int axis = dragAxis;
    const double angle = appliedTotal;
    dragging = false;
    ringDragRunning = false;
    dragAxis = -1;
    appliedTotal = 0.0;
    if (angleIndicator)
        angleIndicator->rotationStopped();
    // The drag state is reset before the command runs: it bakes the live
    // transforms, and a nested end must not record the turn twice.
    if (record && commandManager && meshModule) {
        commandManager->executeCommand(std::make_unique<RotateMeshCommand>(
            meshModule, view, bodyPreviewLayer, axis, angle, rotationCentre[0], rotationCentre[1],
            rotationCentre[2]));
    }
}

void HeadAlignmentHandler::hideRotationRings()
{
    endRingRotation();
    for (auto& ring : ringActors) {
        if (ring && renderer)
            renderer->RemoveActor(ring);
        ring = nullptr;
    }
    ringsShown = false;
}
