#include "tools/alignment/RingDragTurn.h"

#include <algorithm>
#include <cmath>

#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkProp3D.h>

namespace ringdrag {

double linearStep(int dx, int dy, double minimumDegrees)
{
    const double step = 0.5 * (dx + dy);
    if (std::abs(step) < minimumDegrees)
        return 0.0;
    return std::clamp(step, -45.0, 45.0);
}

vtkSmartPointer<vtkTransform> turnedUserTransform(vtkProp3D* actor, int axis, double degrees, const double centre[3])
{
    if (!actor || axis < 0 || axis > 2)
        return nullptr;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    if (vtkMatrix4x4* current = actor->GetUserMatrix())
        transform->SetMatrix(current);
    transform->PostMultiply();
    double direction[3] = {0.0, 0.0, 0.0};
    direction[axis] = 1.0;
    transform->Translate(-centre[0], -centre[1], -centre[2]);
    transform->RotateWXYZ(degrees, direction);
    transform->Translate(centre[0], centre[1], centre[2]);
    return transform;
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
