#pragma once

#include "support/MeshFactory.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace trimlinetest {

/// A foot-like box: 90 mm across (x), 240 mm heel to toe (+y), 60 mm high,
/// sole at z 0; `divisions` per cube edge (6 x 2 x divisions² triangles).
inline vtkSmartPointer<vtkPolyData> footBox(int divisions = 60)
{
    auto box = testsupport::MeshFactory::cube(1.0, divisions);
    vtkPoints* pts = box->GetPoints();
    for (vtkIdType i = 0; i < pts->GetNumberOfPoints(); ++i) {
        double p[3];
        pts->GetPoint(i, p);
        pts->SetPoint(i, 90.0 * p[0], 240.0 * (p[1] + 0.5), 60.0 * (p[2] + 0.5));
    }
    return box;
}

} // namespace trimlinetest
