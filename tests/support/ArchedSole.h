#pragma once

#include "support/MeshFactory.h"
#include "tools/insoles/FootLandmarks.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

namespace testsupport {

/// Height (mm) of the arched sole at (x, y): a 10 mm medial arch dome around
/// (100, 20) on the plantar plane z = 0.
inline double archDomeHeight(double x, double y)
{
    return 10.0
        * std::exp(-((x - 100.0) * (x - 100.0) / (35.0 * 35.0) + (y - 20.0) * (y - 20.0) / (12.0 * 12.0)));
}

/// A sole 200 mm long (x, forward) and 80 mm wide (y from -40 to 40, medial
/// +y) shaped by archDomeHeight: an open triangulated grid of
/// (cells + 1) x (cells * 0.4 + 1) points.
inline vtkSmartPointer<vtkPolyData> archedSole(int cellsAlong = 100)
{
    const int across = cellsAlong * 2 / 5;
    auto sole = MeshFactory::flatGrid(cellsAlong, across, 200.0 / cellsAlong);
    for (vtkIdType i = 0; i < sole->GetNumberOfPoints(); ++i) {
        double p[3];
        sole->GetPoint(i, p);
        p[1] -= 40.0;
        p[2] = archDomeHeight(p[0], p[1]);
        sole->GetPoints()->SetPoint(i, p);
    }
    return sole;
}

/// The arched sole's foot frame: heel at the origin, forward +x, up +z, medial +y.
inline insoles::FootFrame archedSoleFrame()
{
    return insoles::FootFrame {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, true};
}

} // namespace testsupport
