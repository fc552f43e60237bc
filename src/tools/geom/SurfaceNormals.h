#pragma once

#include "tools/geom/LargeVector.h"

#include <vtkSmartPointer.h>
#include <vtkTriangle.h>
#include <vtkType.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

class vtkCellArray;
class vtkFloatArray;
class vtkPolyData;

namespace geom {

struct PointRings;

/// True when every edge of `polys` (over `pointCount` points) is used at most
/// twice, and twice only in opposite directions: the surface is manifold along
/// its edges and consistently oriented, so vtkPolyDataNormals' consistency
/// pass would reorder nothing. Ids must be valid. Parallel; reads only.
bool isOrientedManifold(vtkCellArray* polys, vtkIdType pointCount);

/// Point normals as vtkPolyDataNormals gives them (splitting off) when its
/// consistency pass changes nothing: per point the sum of the unit normals of
/// the polygons around it, added in cell order, normalised; a float array
/// named "Normals" with one tuple per point (zero for unused points).
vtkSmartPointer<vtkFloatArray> summedPolygonNormals(vtkPolyData* surface);

/// Cell normals as vtkPolyDataNormals gives them (splitting off) when its
/// consistency pass changes nothing: a float array named "Normals" with one
/// tuple per vert, line and polygon in cell id order, (1, 0, 0) for the
/// verts and lines, each polygon's unit normal as vtkPolygon computes it
/// (zero when degenerate). Strips are not looked at.
vtkSmartPointer<vtkFloatArray> polygonCellNormals(vtkPolyData* surface);
/// The array of polygonCellNormals(surface) with the verts' and lines'
/// tuples written and the polygons' left to write, from `polygonNormals` on.
vtkSmartPointer<vtkFloatArray> cellNormalsToWrite(vtkPolyData* surface, float*& polygonNormals);
/// A triangle's unit normal as polygonCellNormals finds it: in double from
/// its corners' coordinates (three per point in `xyz`), stored as Out.
template <typename Coord, typename Id, typename Out>
inline void writeTriangleNormal(const Coord* xyz, const Id* corners, Out* normal)
{
    double v[3][3];
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            v[j][k] = static_cast<double>(
                xyz[3 * static_cast<std::size_t>(corners[j]) + static_cast<std::size_t>(k)]);
    double n[3] = {0.0, 0.0, 0.0};
    vtkTriangle::ComputeNormal(v[0], v[1], v[2], n);
    for (int k = 0; k < 3; ++k)
        normal[k] = static_cast<Out>(n[k]);
}

/// A point's normal as filterPointNormals makes it of `sum`, the float sum of
/// its polygons' unit normals: divided by that sum's length (its square
/// summed as floats, the root and the division in double); left zero when zero.
inline void normaliseNormalSum(float* sum)
{
    const float squared = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
    const double length = std::sqrt(static_cast<double>(squared));
    if (length != 0.0)
        for (int k = 0; k < 3; ++k)
            sum[k] = static_cast<float>(sum[k] / length);
}

/// Point normals as vtkPolyDataNormals (VTK 9.1) gives them with splitting
/// off when its consistency pass changes nothing: per point the float cell
/// normals of polygonCellNormals around it added as floats in cell order,
/// then divided by the length of that float sum (its square summed as
/// floats, the root and the division in double); zero for a point without
/// polygons. Parallel; reads only. A float
/// array named "Normals" with one tuple per point. `cellNormals` is
/// polygonCellNormals(surface).
vtkSmartPointer<vtkFloatArray> filterPointNormals(vtkPolyData* surface, vtkFloatArray* cellNormals);
/// filterPointNormals with the polygons around each point given: those of
/// point i are polygons[start[i] .. start[i + 1]) (polygon ids counted from
/// the first polygon), in ascending order, each once per corner at i.
vtkSmartPointer<vtkFloatArray> filterPointNormals(
    vtkPolyData* surface, vtkFloatArray* cellNormals, const std::size_t* start, const std::uint32_t* polygons);

/// summedPolygonNormals when isOrientedManifold holds for the polygons of
/// `surface`, null otherwise; one grouping of the polygons serves both.
vtkSmartPointer<vtkFloatArray> orientedManifoldNormals(vtkPolyData* surface);

/// orientedManifoldNormals with the unit normals of the first triangles of
/// `surface` already known: three values per triangle, in cell order, as
/// vtkTriangle::ComputeNormal gives them over the points as doubles (what
/// referenceEdgeLength gives of a mesh whose triangles these are). Their
/// points are not read again. The result is the same as without them.
vtkSmartPointer<vtkFloatArray> orientedManifoldNormals(
    vtkPolyData* surface, std::span<const double> firstTriangleNormals);

/// What orientedManifoldNormals finds of a surface before it normalises.
struct OrientedNormalSums {
    bool measured = false; ///< false: the surface is not one the sums are found for here
    bool oriented = false; ///< isOrientedManifold holds (measured only)
    /// Per point, three values: the unit normals of the triangles around it
    /// added in cell order from zero, which orientedManifoldNormals
    /// normalises (zero for a point of no triangle); empty unless oriented.
    /// Held on the heap, which hands the block back to the next call without
    /// fresh pages.
    ScratchBuffer<double> sums;
};

/// The sums orientedManifoldNormals(surface, firstTriangleNormals) would
/// normalise, for a surface of triangles only (and no other cells) over float
/// or double points, fewer than 2^32 of each; not measured for any other
/// surface. Parallel; reads only.
OrientedNormalSums orientedManifoldNormalSums(vtkPolyData* surface, std::span<const double> firstTriangleNormals);

/// How VTK's windowed-sinc filter with feature-edge smoothing treats the
/// points of a triangle surface. A feature edge is one shared by exactly two
/// triangles whose unit normals (as vtkPolygon computes them) have a dot
/// product at or below the feature angle's cosine. A point on no feature edge
/// is free; one on exactly two of them (and on no boundary or non-manifold
/// edge) slides along them unless they turn by more than the edge angle; any
/// other point on a feature edge is held in place.
struct FeatureEdgePoints {
    enum Kind : std::uint8_t { Free = 0, Held = 1, Slides = 2 };
    /// False when the surface is not all triangles or a value lies within
    /// 1e-9 of a threshold: the filter must then classify itself (and the
    /// vectors are empty).
    bool decided = false;
    bool closedManifold = false; ///< every edge in exactly two triangles
    bool manifold = false; ///< no edge in more than two triangles (boundaries allowed)
    LargeBuffer<Kind> kind; ///< per point
    /// The filter's smoothing stencil of each point on a manifold surface
    /// (boundary smoothing off): stencil[stencilStart[i] ..] holds
    /// stencilSize[i] point ids in ascending order: the whole ring of a free
    /// point, the two feature neighbours of a sliding one, none for a held one
    /// inside the surface, and for a point on a boundary edge its neighbours
    /// along boundary and feature edges (the filter moves those points along
    /// them although it calls them fixed). The slots between stencils are
    /// undefined.
    LargeVector<std::size_t> stencilStart;
    LargeBuffer<std::uint32_t> stencilSize;
    LargeBuffer<std::uint32_t> stencil;
};

/// Classification of the points of `surface` by its feature edges
/// (`featureAngleDegrees`) and the edge angle (`edgeAngleDegrees`). Ids must
/// be valid and distinct within each polygon. Parallel; reads only.
FeatureEdgePoints classifyFeatureEdgePoints(vtkPolyData* surface, double featureAngleDegrees, double edgeAngleDegrees);

/// Point normals of orientedManifoldNormals (null when that gives none) and
/// the classification of classifyFeatureEdgePoints (not decided when the
/// surface is not all triangles) from one grouping of the polygons around
/// each point and one pass of polygon normals. Ids must be valid and
/// distinct within each polygon. Parallel; reads only.
struct NormalsAndFeatureEdgePoints {
    vtkSmartPointer<vtkFloatArray> normals;
    FeatureEdgePoints features;
};
NormalsAndFeatureEdgePoints orientedNormalsAndFeatureEdgePoints(
    vtkPolyData* surface, double featureAngleDegrees, double edgeAngleDegrees);

/// The same over point rings already built from the polygons of `surface`
/// (the points may have moved since).
NormalsAndFeatureEdgePoints orientedNormalsAndFeatureEdgePoints(
    vtkPolyData* surface, const PointRings& rings, double featureAngleDegrees, double edgeAngleDegrees);

} // namespace geom
