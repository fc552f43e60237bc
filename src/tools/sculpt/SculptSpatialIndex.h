#pragma once

#include <cstdint>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkPolyData;
class vtkStaticCellLocator;
class vtkStaticPointLocator;

/// A new static point locator over the points of `polyData`, built at once;
/// null for a null polydata, one without points, and (refused) one whose
/// points are not finite or out of scale (geom::pointsUsable): the brushes
/// then do nothing on it. Only reads the polydata, so it may run on a worker
/// while nobody changes it. O(points).
vtkSmartPointer<vtkStaticPointLocator> buildPointLocator(vtkPolyData* polyData);

/// A new static cell locator over `polyData`, built at once (what the mesh
/// handler's picker uses); null for a null polydata or one without points,
/// and refused like buildPointLocator. Same threading as buildPointLocator.
vtkSmartPointer<vtkStaticCellLocator> buildCellLocator(vtkPolyData* polyData);

/// Whether a brush dab of `size` mm at world point `p` can be worked: a
/// size that is finite, above 0 and at most geom::kMaxExtentMm, and a point
/// whose coordinates are finite and within ±geom::kMaxCoordinateMm. The
/// sculpt and side-tool brushes do nothing for any other dab.
bool sculptDabUsable(double size, const double p[3]);

/// Edge topology of one polydata state, used by the Smooth brush and the
/// sculpt kernels. Not owning the polydata; compare it by identity only.
struct SculptTopology {
    vtkPolyData* polyData = nullptr; ///< the polydata it was built for (identity)
    std::int64_t pointCount = 0; ///< n
    std::int64_t cellCount = 0; ///< the polydata's cell count at build time
    /// Per point, the points it shares a cell edge with: ascending, unique.
    std::vector<std::vector<vtkIdType>> neighbours;
    /// Per point, 1 when it ends an edge that exactly one cell uses.
    std::vector<std::uint8_t> isBoundary;
    /// Per boundary point, the points joined to it by such one-cell edges:
    /// ascending, unique; empty for the other points.
    std::vector<std::vector<vtkIdType>> boundaryNeighbours;
};

/// Builds the topology of `polyData` taken as n points. Every cell with m > 1
/// points is a closed ring: the pairs (p(o), p((o + 1) mod m)) are its edges,
/// so a two-point line uses its edge twice and never makes a boundary. Pairs
/// with an id outside [0, n) or two equal ids are skipped. With no polydata or
/// n < 1 the result has cell count 0 and empty lists.
///
/// Reads the cell arrays through their own iterators only, so it may run on a
/// worker thread while the main thread renders the same polydata.
/// Cost: linear in the cell count plus a sort of every point's list.
SculptTopology buildSculptTopology(vtkPolyData* polyData, vtkIdType n);
