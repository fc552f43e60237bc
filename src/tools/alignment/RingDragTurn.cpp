/*
 * Turns pointer movement or a typed angle into degrees, and degrees into a transform about a world
 * axis, for dragging rotation rings. PointerTurn gives the increment for one pointer sample, and
 * turnedUserTransform adds a turn after the actor's present user matrix without assigning the
 * result to the actor. TurnHistory pairs each recorded command with the angles it left, so the
 * displayed angles can follow undo and redo.
 */
#include "tools/alignment/RingDragTurn.h"

#include "core/CommandManager.h"
#include "viewport/RotationAngleIndicator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <vtkActor.h>
#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkProp3D.h>
#include <vtkProperty.h>

namespace ringdrag {

void TurnHistory::record(const ICommand* command, const std::array<double, 3>& anglesAfter)
{
    if (command)
        turns_.push_back({command, anglesAfter});
}

// A turn on the redo stack is kept although it is not applied, because a redo must bring its
// angles back. With turns recorded at X 10 and then X 25, undoing the second gives 10 and redoing
// it gives 25.
std::array<double, 3> TurnHistory::anglesNow(const CommandManager& commands)
{
    const auto holds = [](const CommandManager::CommandStack& stack, const ICommand* command) {
        return std::any_of(
            stack.begin(), stack.end(), [command](const auto& c) { return c.get() == command; });
    };
    std::erase_if(turns_, [&](const Turn& t) {
        return !holds(commands.undoStack(), t.command) && !holds(commands.redoStack(), t.command);
    });
    for (auto it = turns_.rbegin(); it != turns_.rend(); ++it) {
        if (holds(commands.undoStack(), it->command))
            return it->anglesAfter;
    }
    return {0.0, 0.0, 0.0};
}

std::vector<GizmoAxisInfo> axisRows(const std::array<double, 3>& angles)
{
    static const char* const labels[3] = {"X", "Y", "Z"};
    std::vector<GizmoAxisInfo> rows;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        GizmoAxisInfo info;
        info.axis = static_cast<int>(axis);
        info.label = labels[axis];
        info.value = angles[axis];
        info.min = -360.0;
        info.max = 360.0;
        info.color = kAxisColours[axis];
        rows.push_back(info);
    }
    return rows;
}

// Colours are computed from kAxisColours, not from the ring's present colour, so repeated calls do
// not darken a ring further. A `hovered` outside 0..2 lights none.
void applyRingAppearance(const std::array<vtkActor*, 3>& rings, int hovered)
{
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (!rings[axis])
            continue;
        const auto& base = kAxisColours[axis];
        const bool lit = static_cast<int>(axis) == hovered;
        const double scale = lit ? 1.0 : 0.58;
        vtkProperty* property = rings[axis]->GetProperty();
        property->SetOpacity(1.0);
        property->SetColor(base[0] * scale, base[1] * scale, base[2] * scale);
        property->SetAmbient(lit ? 0.48 : 0.3);
        property->SetDiffuse(lit ? 0.88 : 0.58);
    }
}

double PointerTurn::increment(double x, double y)
{
    if (!angular) {
        const double c = ((x - last[0]) + (y - last[1])) * 0.5;
        return std::abs(c) < 0.1 ? 0.0 : c;
    }
    const double dx = x - centre[0];
    const double dy = y - centre[1];
    if (dx * dx + dy * dy < 64.0)
        return 0.0;
    const double angle = std::atan2(dy, dx);
    double d = angle - lastAngle;
    // Wraps the step across the ±pi seam of atan2: from 3.1 to -3.1 rad the raw difference is
    // -6.2, which becomes +0.083 rad, about 4.8 degrees, instead of nearly a full turn back.
    while (d > std::numbers::pi)
        d -= 2.0 * std::numbers::pi;
    while (d <= -std::numbers::pi)
        d += 2.0 * std::numbers::pi;
    double c = d * 180.0 / std::numbers::pi * sign;
    if (std::abs(c) < 0.05)
        return 0.0;
    if (clampDegrees > 0.0)
        c = std::clamp(c, -clampDegrees, clampDegrees);
    // Ignored samples return before this, so slow movement adds up until it reaches 0.05 degrees.
    // After a clamp the full pointer angle is still taken, so the excess is dropped and not
    // carried into the next sample.
    lastAngle = angle;
    return c;
}

vtkSmartPointer<vtkTransform> turnedUserTransform(vtkProp3D* actor, int axis, double degrees, const double centre[3])
{
    if (!actor || axis < 0 || axis > 2)
        return nullptr;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    if (vtkMatrix4x4* current = actor->GetUserMatrix())
        transform->SetMatrix(current);
    // Post-multiplying makes each later step act after the current matrix M: a point p ends at
    // centre + R (M p - centre).
    transform->PostMultiply();
    double direction[3] = {0.0, 0.0, 0.0};
    direction[axis] = 1.0;
    transform->Translate(-centre[0], -centre[1], -centre[2]);
    transform->RotateWXYZ(degrees, direction);
    transform->Translate(centre[0], centre[1], centre[2]);
    return transform;
}

double takeTypedAngle(std::array<double, 3>& angles, int axis, double degrees, RotationAngleIndicator* indicator)
{
    if (axis < 0 || axis > 2)
        return 0.0;
    double& current = angles[static_cast<std::size_t>(axis)];
    // Only the difference is turned: with 30 shown and 45 typed the result is 15, and the array
    // then holds 45.
    const double delta = degrees - current;
    if (std::abs(delta) < 1e-9)
        return 0.0;
    current = degrees;
    if (indicator)
        indicator->rotationDelta(axis, delta);
    return delta;
}

bool boundsCentre(vtkProp3D* actor, double centre[3])
{
    if (!actor)
        return false;
    const double* b = actor->GetBounds();
    if (!b || !vtkMath::AreBoundsInitialized(b))
        return false;
    for (int i = 0; i < 3; ++i)
        centre[i] = 0.5 * (b[2 * i] + b[2 * i + 1]);
    return true;
}

} // namespace ringdrag
