// The alignment tool as a tool and as a typed-angle target: activation,
// principal axes, typed angles and the flip.

#include "tools/alignment/AlignmentHandler.h"

#include <cmath>

#include <vtkOrientationMarkerWidget.h>
#include <vtkPropAssembly.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include "core/EventBus.h"
#include "scene/AlignRing.h"
#include "scene/ToolClickEvents.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/RotationAngleIndicator.h"

AlignmentHandler::AlignmentHandler()
{
    snap_.reset();
}

AlignmentHandler::~AlignmentHandler()
{
    GizmoAngleTargetRegistry::instance().clearIfActive(this);
    indicator_.reset();
    for (auto& ring : rings_)
        ring.reset();
    if (widget_) {
        widget_->SetEnabled(0);
        widget_ = nullptr;
    }
    assembly_ = nullptr;
    meshActor = nullptr;
}

void AlignmentHandler::deactivate()
{
    active_ = false;
    if (dragging && meshActor)
        bakeUserTransform();
    resetRingDrag();
    hideRotationRings();
}

void AlignmentHandler::attachEventBus(EventBus* bus)
{
    bus_ = bus;
}

EventBus* AlignmentHandler::bus() const
{
    if (bus_)
        return bus_;
    return EventBus::TryGetInstance().get();
}

void AlignmentHandler::alignMeshToPrincipalAxes(vtkPolyData* polyData)
{
    if (!active_ || !polyData)
        return;
    alignToPrincipalAxes(importOptions, polyData);
}

void AlignmentHandler::resetSnapAround(double angle)
{
    snap_.resetAt(angle);
}

void AlignmentHandler::resetSnap()
{
    snap_ = RotationSnap{30.0, 1.0, 2.0, 0.5};
    snap_.reset();
}

void AlignmentHandler::resetDragAngles()
{
    dragStartAngle_ = 0.0;
    dragAccumulated_ = 0.0;
    dragCurrentAngle_ = 0.0;
}

void AlignmentHandler::onHistoryMoved(const CommandManager& commands)
{
    if (!ownRings || dragging)
        return;
    axisAngles_ = turns_.anglesNow(commands);
}

std::vector<GizmoAxisInfo> AlignmentHandler::gizmoAxes()
{
    if (!ownRings || !meshActor)
        return {};
    return ringdrag::axisRows(axisAngles_);
}

int AlignmentHandler::activeAxis()
{
    return dragging ? draggedAxis : hoveredAxis_;
}

bool AlignmentHandler::angleInputAnchor(int& x, int& y)
{
    if (!ownRings || !widget_)
        return false;
    vtkRenderWindowInteractor* interactor = widget_->GetInteractor();
    vtkRenderWindow* window = interactor ? interactor->GetRenderWindow() : nullptr;
    if (!window)
        return false;
    const int* size = window->GetSize();
    if (!size || size[0] <= 0 || size[1] <= 0)
        return false;
    const double* viewport = widget_->GetViewport();
    x = static_cast<int>(size[0] * (viewport[0] + viewport[2]) / 2.0);
    y = static_cast<int>(size[1] * viewport[3]);
    return true;
}

void AlignmentHandler::beginAngleInput(int axis)
{
    if (axis < 0 || axis > 2 || !meshActor)
        return;
    computeRotationCentre();
    if (indicator_) {
        indicator_->rotationStarted(axis);
        indicator_->rotationDelta(axis, axisAngles_[static_cast<std::size_t>(axis)]);
    }
}

void AlignmentHandler::setAngle(int axis, double degrees)
{
    if (!meshActor)
        return;
    const double delta = ringdrag::takeTypedAngle(axisAngles_, axis, degrees, indicator_.get());
    if (delta == 0.0)
        return;
    applyRingRotation(axis, delta);
}

void AlignmentHandler::endAngleInput(int axis, bool commit)
{
    if (indicator_)
        indicator_->rotationStopped();
    if (axis >= 0 && axis <= 2)
        resetSnapAround(axisAngles_[static_cast<std::size_t>(axis)]);
    if (!commit)
        return;
    if (EventBus* events = bus()) {
        // The tool system records the turn while the handler still reports
        // the drag: it snapshots the scan, asks for the bake and runs the
        // undoable command.
        dragging = true;
        draggedAxis = axis;
        events->publish(AlignRingRotationStoppedEvent{-1, 0.0, {0.0, 0.0, 0.0}});
        dragging = false;
        draggedAxis = -1;
    } else {
        bakeUserTransform();
    }
}

void AlignmentHandler::flipAlignment()
{
    if (!meshActor || !ownRings)
        return;
    beginAngleInput(0);
    setAngle(0, axisAngles_[0] + 180.0);
    endAngleInput(0, true);
}
