#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class vtkPolyData;

/// Topology measurements of the helmet liner before and after its openings
/// are cut: the open boundaries as measured records, counts of boundary and
/// non-manifold edges and of pinch vertices, the triangle area and the
/// distance to the nearest open edge. Lengths mm, areas mm². Pure functions of
/// their input (never modified), any thread.
namespace helmet::shell {

/// One open boundary of a surface: a closed loop (a hole, the trimline) or
/// several loops that share vertices.
struct OpenBoundary {
    std::vector<std::array<double, 3>> points;          ///< distinct vertices, ascending vertex id
    std::vector<std::pair<std::int32_t, std::int32_t>> edges; ///< boundary edges as indices into `points`
    double perimeterMm = 0.0;                          ///< summed edge length
    std::array<double, 3> centroid {0.0, 0.0, 0.0};    ///< mean of `points`
    double areaMm2 = 0.0;                              ///< area spanned by the loop (0 unless hasArea)
    bool hasArea = false;                              ///< one closed loop whose vector area was measured
};

/// The open boundaries of `mesh`, loops sharing a vertex joined into one
/// record; longest perimeter first, ties by smaller centroid x, y, z. Empty
/// for a null mesh or one without points.
std::vector<OpenBoundary> extractOpenBoundaries(vtkPolyData* mesh);

/// Edges used by exactly one polygon; −1 for a null mesh or one without points.
int boundaryEdgeCount(vtkPolyData* mesh);

/// Edges used by three or more polygons; −1 for a null mesh or one without points.
int nonManifoldEdgeCount(vtkPolyData* mesh);

/// The boundary edges (nonManifold false) or the non-manifold edges (true) of
/// `mesh` as line cells, from a feature-edge extraction without feature edges,
/// manifold edges or colouring. Null for a null mesh.
vtkSmartPointer<vtkPolyData> extractFeatureEdges(vtkPolyData* mesh, bool nonManifold);

/// Vertices at which the surface is pinched: the cells around the vertex fall
/// into more than one fan (cells are joined when they share a point other
/// than the vertex). −1 for a null mesh or one without points.
int pinchVertexCount(vtkPolyData* mesh);

/// Summed area of the 3-point polygons (mm²); other cells do not count; 0 for a null mesh.
double triangleArea(vtkPolyData* mesh);

/// Distance from `point` to the nearest edge segment of the boundaries; +∞ without edges.
double distanceToOpenEdges(const std::array<double, 3>& point, const std::vector<OpenBoundary>& boundaries);

} // namespace helmet::shell
