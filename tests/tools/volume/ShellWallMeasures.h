#pragma once

// How a volume shell sits on the scan it was built on: how far its inner face
// lies from the scan and how thick its wall is, away from the rims, with
// every distance a closest-point distance to the scan's triangles (what a
// caliper across the wall and a fitting on the limb measure).

#include "scene/MeshLoadService.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/TriangleDistanceTree.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace testsupport {

/// Figures of one shell against its scan, in mm. Points nearer the scan
/// than half the wall count as the inner face, the others as the outer one.
struct ShellWallFigures {
    double innerMost = 0.0; ///< largest distance of an inner-face point from the scan
    double wallMedian = 0.0; ///< outer-face points' distance from the scan
    double wallP05 = 0.0; ///< 5th percentile of that distance
    double wallP95 = 0.0; ///< 95th percentile
    double wallMin = 0.0;
    std::size_t innerPoints = 0;
    std::size_t outerPoints = 0;
};

/// Points along the open edges of `scan` (the rims, slots and holes), every
/// 0.25 mm at most, and whether a point lies within `awayMm` of them.
class RimBand {
public:
    RimBand(vtkPolyData* scan, double awayMm)
        : away_(awayMm)
    {
        auto rim = vtkSmartPointer<vtkPoints>::New();
        for (const auto& [from, to] : geom::extractBoundaryEdges(scan, false)) {
            double a[3], b[3];
            scan->GetPoint(from, a);
            scan->GetPoint(to, b);
            const double len = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1])
                + (b[2] - a[2]) * (b[2] - a[2]));
            const int steps = std::max(1, static_cast<int>(std::ceil(len / 0.25)));
            for (int s = 0; s < steps; ++s) {
                const double u = static_cast<double>(s) / steps;
                rim->InsertNextPoint(
                    a[0] + u * (b[0] - a[0]), a[1] + u * (b[1] - a[1]), a[2] + u * (b[2] - a[2]));
            }
        }
        cloud_->SetPoints(rim);
        if (rim->GetNumberOfPoints() > 0) {
            locator_->SetDataSet(cloud_);
            locator_->BuildLocator();
        }
    }

    bool near(const double* p) const
    {
        if (cloud_->GetNumberOfPoints() == 0)
            return false;
        double q[3];
        cloud_->GetPoint(locator_->FindClosestPoint(p), q);
        return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) < away_;
    }

private:
    double away_;
    vtkSmartPointer<vtkPolyData> cloud_ = vtkSmartPointer<vtkPolyData>::New();
    vtkSmartPointer<vtkStaticPointLocator> locator_ = vtkSmartPointer<vtkStaticPointLocator>::New();
};

/// The figures of the shell points farther than `awayMm` from every open
/// edge of `scan`.
inline ShellWallFigures shellWallFigures(vtkPolyData* shell, vtkPolyData* scan, double wallMm, double awayMm)
{
    const RimBand rims(scan, awayMm);
    const geom::TriangleDistanceTree tree(scan);
    std::vector<double> walls;
    ShellWallFigures figures;
    std::int64_t hint = -1;
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        double p[3];
        shell->GetPoint(i, p);
        if (rims.near(p))
            continue;
        const double d = std::sqrt(tree.closestDistance2({p[0], p[1], p[2]}, hint));
        if (d < wallMm / 2.0) {
            figures.innerMost = std::max(figures.innerMost, d);
            ++figures.innerPoints;
        } else {
            walls.push_back(d);
        }
    }
    figures.outerPoints = walls.size();
    if (walls.empty())
        return figures;
    std::sort(walls.begin(), walls.end());
    const auto at = [&walls](double q) { return walls[static_cast<std::size_t>(q * (walls.size() - 1))]; };
    figures.wallMedian = at(0.5);
    figures.wallP05 = at(0.05);
    figures.wallP95 = at(0.95);
    figures.wallMin = walls.front();
    return figures;
}

/// Crossing pairs among the polygons of `shell` that `group` puts into each
/// of `groups` groups (an index below `groups`, or -1 for none), counted
/// group by group: a pair whose polygons fall into two groups is not counted.
/// `group` is called with the polygon's corner count and ids.
inline std::vector<std::int64_t> crossingPairsByGroup(
    vtkPolyData* shell, int groups, const std::function<int(vtkIdType, const vtkIdType*)>& group)
{
    std::vector<vtkSmartPointer<vtkCellArray>> kept(static_cast<std::size_t>(groups));
    for (auto& cells : kept)
        cells = vtkSmartPointer<vtkCellArray>::New();
    auto it = vtk::TakeSmartPointer(shell->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType k = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(k, ids);
        const int g = group(k, ids);
        if (g >= 0 && g < groups)
            kept[static_cast<std::size_t>(g)]->InsertNextCell(k, ids);
    }
    std::vector<std::int64_t> pairs;
    for (const auto& cells : kept) {
        auto faces = vtkSmartPointer<vtkPolyData>::New();
        faces->SetPoints(shell->GetPoints());
        faces->SetPolys(cells);
        pairs.push_back(mesh::MeshLoadService {}.detectSelfIntersections(faces, {}).intersectingPairs);
    }
    return pairs;
}

/// Pairs of crossing triangles among those of `shell` whose corners all lie
/// farther than `awayMm` from every open edge of `scan`.
inline std::int64_t crossingPairsAwayFromRims(vtkPolyData* shell, vtkPolyData* scan, double awayMm)
{
    const RimBand rims(scan, awayMm);
    return crossingPairsByGroup(shell, 1, [&](vtkIdType k, const vtkIdType* ids) {
        for (vtkIdType m = 0; m < k; ++m)
            if (rims.near(shell->GetPoint(ids[m])))
                return -1;
        return 0;
    }).front();
}

} // namespace testsupport
