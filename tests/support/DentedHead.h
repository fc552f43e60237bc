#pragma once

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <numbers>

namespace testsupport {

/// Pushes the right side (x > 0) of a head centred at the origin in by
/// `depth` mm along -x within 20 mm of the right pole (y = 0, z = 0), fading
/// out to 35 mm: a flattened side whose mirror image is known.
inline void dentRightSide(vtkPolyData* mesh, double depth)
{
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double r = std::hypot(p[1], p[2]);
        if (p[0] <= 0.0 || r >= 35.0)
            continue;
        p[0] -= depth * (r < 20.0 ? 1.0 : 0.5 * (1.0 + std::cos((r - 20.0) / 15.0 * std::numbers::pi)));
        points->SetPoint(i, p);
    }
    points->Modified();
}

} // namespace testsupport
