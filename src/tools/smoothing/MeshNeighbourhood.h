#pragma once

#include "tools/geom/LargeVector.h"

#include <vtkType.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class vtkCellArray;
class vtkPoints;
class vtkPolyData;

namespace geom {
struct PointRings;
}

/// The coordinates of `points` (not null) as doubles, xyz interleaved;
/// copied in parallel.
geom::LargeBuffer<double> coordinatesOf(vtkPoints* points);

/// Neighbour lists of all points in one flat array (list i is
/// ids[offsets[i] .. offsets[i + 1])).
struct NeighbourLists {
    geom::LargeVector<std::size_t> offsets; ///< point count + 1 entries
    geom::UnfilledVector<vtkIdType> ids; ///< resized unwritten: the builders write every entry

    std::span<const vtkIdType> operator[](std::size_t i) const
    {
        return {ids.data() + offsets[i], offsets[i + 1] - offsets[i]};
    }
    std::size_t size() const { return offsets.empty() ? 0 : offsets.size() - 1; }
};

/// Edge neighbourhood of a mesh, built once per smoothing or analysis call.
struct MeshNeighbourhood {
    NeighbourLists neighbours; ///< per point, in order of first appearance of the edges
    geom::LargeVector<std::uint8_t> boundary; ///< per point, 1 when it ends an edge used by exactly one cell
    geom::UnfilledVector<double> edgeLengths; ///< length of every distinct edge, in order of first appearance
};

/// Roughness of a scan, the basis of the smoothing recommendation.
struct MeshNoiseReport {
    bool recommendSmoothing = false;
    double roughness = 0.0; ///< mean umbrella deviation / median edge length
    std::int32_t outlierCount = 0; ///< points whose deviation is above the spike threshold
    std::int32_t pointCount = 0;
};

/// Fills `out` from the cells of `mesh`: triangles, strips, polygons, pixels
/// and quads are closed rings (the last id joins the first), other cells open
/// chains. Pairs with an invalid or repeated id are skipped. Returns true when
/// at least one edge was found. Reads only.
bool buildMeshNeighbourhood(vtkPolyData* mesh, MeshNeighbourhood& out);

/// The neighbourhood buildMeshNeighbourhood gives for a surface of polygons
/// only, taken from `polys`, its point rings (built over them) and the
/// current `points`; the edge lengths are the same values in another order
/// (by lower end, then upper end), which their median does not see. Returns
/// true when at least one edge was found.
bool meshNeighbourhoodFromRings(
    vtkCellArray* polys, const geom::PointRings& rings, vtkPoints* points, MeshNeighbourhood& out);

/// Umbrella deviation of every interior point with at least two neighbours:
/// its distance to the centroid of its neighbours' current positions.
/// `perPoint` gets one value per point (0 for the others); `values` the
/// deviations of the qualifying points only, in point order.
void computeUmbrellaDeviations(vtkPolyData* mesh, const MeshNeighbourhood& neighbourhood,
    std::vector<double>& perPoint, std::vector<double>& values);

/// Pulls isolated spikes into the surface: each pass moves every interior
/// point whose umbrella deviation exceeds max(0.15 x median edge length,
/// 3 x median deviation) to the centroid of its neighbours (all at once).
/// Stops after a pass that moves nothing or after `maxPasses`. Modifies the
/// points in place and returns the number of moves; 0 and no change for a
/// mesh without points object, with 3 points or fewer, without cells or
/// edges, or whose points are not usable (geom::pointsUsable).
std::uint32_t removeSpikes(vtkPolyData* mesh, int maxPasses);

/// removeSpikes over a neighbourhood already built for `mesh`'s cells.
std::uint32_t removeSpikes(vtkPolyData* mesh, const MeshNeighbourhood& neighbourhood, int maxPasses);

/// Roughness report of `mesh`; the zero report (no recommendation) when it
/// has 3 points or fewer, no cells, no usable edges, or points that are not
/// usable (geom::pointsUsable: NaN, infinite, beyond 10 km, a box over
/// 10 m). Smoothing is recommended when the roughness exceeds 0.045 or more
/// than 0.5 % of the points are outliers. Reads only.
MeshNoiseReport estimateSurfaceNoise(vtkPolyData* mesh);
