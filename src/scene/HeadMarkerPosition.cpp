#include "scene/HeadMarkerPosition.h"

#include <vtkActor.h>
#include <vtkLinearTransform.h>
#include <vtkPolyData.h>

#include "scene/HeadMarker.h"
#include "scene/Mesh.h"

std::optional<std::array<double, 3>> headMarkerWorldPosition(const std::shared_ptr<HeadMarker>& marker)
{
    if (!marker || !marker->mesh || !marker->mesh->polyData || marker->mesh->polyData->GetNumberOfPoints() == 0)
        return std::nullopt;
    double b[6];
    marker->mesh->polyData->GetBounds(b);
    std::array<double, 3> p{(b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0, (b[4] + b[5]) / 2.0};
    vtkActor* actor = marker->mesh->actor;
    if (!actor)
        return p;
    if (vtkLinearTransform* user = actor->GetUserTransform()) {
        double out[3];
        user->TransformPoint(p.data(), out);
        return std::array<double, 3>{out[0], out[1], out[2]};
    }
    const double* offset = actor->GetPosition();
    return std::array<double, 3>{p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]};
}
