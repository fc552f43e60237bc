#pragma once

#include "support/MeshFactory.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <set>
#include <utility>
#include <vector>

namespace testsupport {

/// A limb-like scan: an open tube along +z, closed at z = 0 by a fan cap and
/// open at z = length (the open end, circumference about 2 pi radius), with
/// rectangular holes punched through the wall. Each hole removes the quads
/// ring [r, r + rows) x segment [s, s + columns) of the tube.
struct LimbHole {
    int ring;
    int segment;
    int rows;
    int columns;
};

inline vtkSmartPointer<vtkPolyData> limbScan(double radius, double length, int segments, int rings,
                                             const std::vector<LimbHole>& holes)
{
    auto tube = MeshFactory::openCylinder(radius, length, segments, rings);
    std::set<vtkIdType> removed;
    for (const LimbHole& h : holes)
        for (int i = h.ring; i < h.ring + h.rows; ++i)
            for (int j = h.segment; j < h.segment + h.columns; ++j) {
                const vtkIdType quad = static_cast<vtkIdType>(i) * segments + (j % segments);
                removed.insert(2 * quad);
                removed.insert(2 * quad + 1);
            }

    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateEstimate(tube->GetNumberOfPolys() + segments, 3);
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType c = 0; c < tube->GetNumberOfPolys(); ++c) {
        tube->GetPolys()->GetCellAtId(c, npts, pts);
        if (removed.count(c) == 0)
            polys->InsertNextCell(npts, pts);
    }
    // Cap of the proximal ring, facing -z like the outward tube wall.
    const vtkIdType centre = tube->GetPoints()->InsertNextPoint(0.0, 0.0, 0.0);
    for (vtkIdType j = 0; j < segments; ++j) {
        const vtkIdType tri[3] = {centre, (j + 1) % segments, j};
        polys->InsertNextCell(3, tri);
    }
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->SetPoints(tube->GetPoints());
    scan->SetPolys(polys);
    return scan;
}

} // namespace testsupport
