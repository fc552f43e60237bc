// Ring drags of the alignment tool: the pointer turns the scan actor through
// its user transform with magnetic 30° snapping; the bake moves the turn into
// the geometry.

#include "tools/alignment/AlignmentHandler.h"

#include <cmath>

#include <vtkCamera.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "tools/alignment/RingDragTurn.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"
#include "viewport/RotationAngleIndicator.h"

namespace {

/// The head markers that follow the alignment gizmo: the first of each type
/// 0 to 4 (the orbitale stays where the user placed it).
template <typename Fn>
void forGizmoMarkers(HeadMarkerHandler* markers, Fn&& fn)
{
    if (!markers)
        return;
    for (int type = HeadMarker::Landmark0; type <= HeadMarker::RightEar; ++type) {
        if (auto marker = markers->firstMarkerOfType(type); marker && marker->mesh)
            fn(*marker->mesh);
    }
}

} // namespace

// Averages the vertices of the mapper's input, so the centre is in the geometry's own coordinates,
// without the actor's user transform. Densely meshed regions weigh more than in a bounds centre: x
// values 0, 0, 0 and 8 give 2, where the bounds would give 4.
void AlignmentHandler::computeRotationCentre()
{
    if (!meshActor)
        return;
    auto* mapper = vtkPolyDataMapper::SafeDownCast(meshActor->GetMapper());
    vtkPolyData* input = mapper ? mapper->GetInput() : nullptr;
    const vtkIdType n = input ? input->GetNumberOfPoints() : 0;
    if (n > 0) {
        double sum[3] = {0.0, 0.0, 0.0};
        double p[3];
        for (vtkIdType i = 0; i < n; ++i) {
            input->GetPoint(i, p);
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
        for (int k = 0; k < 3; ++k)
            rotationCentre_[static_cast<std::size_t>(k)] = sum[k] / static_cast<double>(n);
        return;
    }
    // Reached when the mapper has no points. If the bounds give no centre either, rotationCentre_
    // keeps its previous value.
    double centre[3];
    if (ringdrag::boundsCentre(meshActor, centre))
        rotationCentre_ = {centre[0], centre[1], centre[2]};
}

// Starts a drag from the angle the ring already has, so a second drag on the same axis continues
// the first. The method then gathers what an angular drag needs; each early return after the
// indicator step leaves the drag running with pointer_.angular false.
void AlignmentHandler::beginRingRotation(int axis, int x, int y)
{
    if (!meshActor)
        return;
    draggedAxis = axis;
    pointer_.last = {static_cast<double>(x), static_cast<double>(y)};
    dragging = true;
    const double a = (axis >= 0 && axis <= 2) ? axisAngles_[static_cast<std::size_t>(axis)] : 0.0;
    dragStartAngle_ = a;
    dragCurrentAngle_ = a;
    dragAccumulated_ = 0.0;
    resetSnapAround(a);
    if (indicator_) {
        indicator_->rotationStarted(axis);
        // The standing angle goes out as the first delta and updateRingRotation sends differences
        // after it: starting at 30 and turning by 15 reports 30, then 15.
        indicator_->rotationDelta(axis, a);
    }
    // Computed once per drag, so all steps of one drag turn about the same point.
    computeRotationCentre();

    pointer_.angular = false;
    if (axis < 0 || axis > 2 || !widget_)
        return;
    vtkRenderWindowInteractor* interactor = widget_->GetInteractor();
    vtkRenderWindow* window = interactor ? interactor->GetRenderWindow() : nullptr;
    vtkRenderer* gizmo = gizmoRenderer();
    const int* size = window ? window->GetSize() : nullptr;
    if (!size || size[0] < 1 || size[1] < 1 || !gizmo || !gizmo->GetActiveCamera())
        return;
    const double* vp = widget_->GetViewport();
    // The viewport is given as fractions of the window. With a viewport from 0.8 to 1.0 in a
    // window 1000 pixels wide, the centre lies at 900.
    pointer_.centre = {(vp[0] + vp[2]) / 2.0 * size[0], (vp[1] + vp[3]) / 2.0 * size[1]};
    pointer_.lastAngle = std::atan2(y - pointer_.centre[1], x - pointer_.centre[0]);
    // The gizmo's camera copies the view direction of the scene camera at each
    // scene render; reading the scene camera itself also holds before the
    // first render after a camera change.
    vtkRenderer* scene = widget_->GetCurrentRenderer();
    vtkCamera* camera = scene && scene->GetActiveCamera() ? scene->GetActiveCamera() : gizmo->GetActiveCamera();
    const double* position = camera->GetPosition();
    const double* focal = camera->GetFocalPoint();
    // Tells from which side of the axis the user looks. Seen from the negative side, a positive
    // turn runs the other way on screen, hence the sign of -1; a view exactly across the axis
    // counts as positive.
    const double along = position[axis] - focal[axis];
    pointer_.sign = along >= 0.0 ? 1.0 : -1.0;
    pointer_.angular = true;
}

void AlignmentHandler::updateRingRotation(int x, int y)
{
    if (!dragging || !meshActor || draggedAxis < 0 || draggedAxis > 2)
        return;
    const double c = pointer_.increment(x, y);
    if (c == 0.0)
        return;
    dragAccumulated_ += c;
    // Built from the unsnapped sum, so snapping does not feed back into the drag. If raw 28 is
    // held at 30, a further increment of 1 gives raw 29, not 31, and the pointer can still leave
    // the snap.
    const double raw = dragStartAngle_ + dragAccumulated_;
    const double angle = snap_.apply(raw);
    const double delta = angle - dragCurrentAngle_;
    dragCurrentAngle_ = angle;
    axisAngles_[static_cast<std::size_t>(draggedAxis)] = angle;
    // While the snap holds the angle, delta is zero and neither the indicator nor the actors are
    // touched.
    if (std::abs(delta) >= 1e-6) {
        if (indicator_)
            indicator_->rotationDelta(draggedAxis, delta);
        applyRingRotation(draggedAxis, delta);
    }
    pointer_.last = {static_cast<double>(x), static_cast<double>(y)};
}

// Hands one and the same transform to the scan and to the markers, so they turn as one body about
// rotationCentre_. The points themselves stay unchanged until bakeUserTransform.
void AlignmentHandler::applyRingRotation(int axis, double degrees)
{
    if (axis < 0 || axis > 2 || !meshActor)
        return;
    vtkSmartPointer<vtkTransform> turned
        = ringdrag::turnedUserTransform(meshActor, axis, degrees, rotationCentre_.data());
    meshActor->SetUserTransform(turned);
    forGizmoMarkers(headMarkers, [&](Mesh& marker) {
        if (marker.actor)
            marker.actor->SetUserTransform(turned);
    });
}

void AlignmentHandler::bakeUserTransform()
{
    if (!meshActor)
        return;
    // The smart pointer keeps the transform alive after the actors drop it below. The cast gives
    // null when no turn is set, and then there is nothing to bake.
    vtkSmartPointer<vtkTransform> turn = vtkTransform::SafeDownCast(meshActor->GetUserTransform());
    auto* mapper = vtkPolyDataMapper::SafeDownCast(meshActor->GetMapper());
    vtkPolyData* input = mapper ? mapper->GetInput() : nullptr;
    if (!turn || !input)
        return;
    transformPolyDataInPlace(input, turn);
    mapper->SetInputData(input);
    mapper->Modified();
    forGizmoMarkers(headMarkers, [&](Mesh& marker) {
        transformPolyDataInPlace(marker.polyData, turn);
        if (marker.actor)
            marker.actor->SetUserTransform(nullptr);
    });
    // Cleared once the points carry the turn; left in place, it would turn the scan a second time
    // on display.
    meshActor->SetUserTransform(nullptr);
}

// Ends the drag without touching the user transform, so a turn not yet baked stays visible. The
// axis of -1 makes updateRingRotation return at once.
void AlignmentHandler::resetRingDrag()
{
    dragging = false;
    draggedAxis = -1;
    resetSnap();
    resetDragAngles();
    if (indicator_)
        indicator_->rotationStopped();
}
