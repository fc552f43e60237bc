#pragma once

#include "support/MeshFactory.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace testsupport {

/// An open tube 200 mm long whose elliptical cross-section (the second
/// semi-axis 0.6 of the first, as a limb is never quite round, so that its
/// principal axes are defined) grows linearly from 15 mm to 45 mm, like a
/// limb socket: its axis points along `direction`, its wide end at the
/// head of that direction, its middle at `centre`.
inline vtkSmartPointer<vtkPolyData> frustum(const double direction[3], const double centre[3])
{
    auto tube = MeshFactory::openCylinder(30.0, 200.0, 48, 40);
    vtkPoints* points = tube->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double scale = 0.5 + p[2] / 200.0;
        points->SetPoint(i, p[0] * scale, 0.6 * p[1] * scale, p[2] - 100.0);
    }
    // Turn +z onto the direction, then move the middle to the centre.
    const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]
                                    + direction[2] * direction[2]);
    const double d[3] = {direction[0] / length, direction[1] / length, direction[2] / length};
    const double axis[3] = {-d[1], d[0], 0.0}; // z x d
    const double angle = std::acos(std::clamp(d[2], -1.0, 1.0)) * 180.0 / M_PI;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(centre);
    if (std::hypot(axis[0], axis[1]) > 1e-12)
        transform->RotateWXYZ(angle, axis);
    else if (d[2] < 0.0)
        transform->RotateX(180.0);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(tube);
    filter->SetTransform(transform);
    filter->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(filter->GetOutput());
    return result;
}

/// Whether the points in the highest fifth of `mesh` lie farther from the
/// vertical line through the bounds centre than those in the lowest fifth.
inline bool wideEndUp(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    const double cx = (b[0] + b[1]) / 2.0, cy = (b[2] + b[3]) / 2.0, band = 0.2 * (b[5] - b[4]);
    double low = 0.0, high = 0.0;
    int lowCount = 0, highCount = 0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        const double r = std::hypot(p[0] - cx, p[1] - cy);
        if (p[2] <= b[4] + band) {
            low += r;
            ++lowCount;
        } else if (p[2] >= b[5] - band) {
            high += r;
            ++highCount;
        }
    }
    return high / std::max(highCount, 1) > low / std::max(lowCount, 1);
}

} // namespace testsupport
