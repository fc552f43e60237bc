#pragma once

#include <vtkType.h>

#include <array>
#include <cstddef>
#include <vector>

namespace mesh {

struct FlatCells;

/// A surface given as some cells of a mesh's flat cells, with the mesh's
/// point coordinates as doubles (x, y, z interleaved). Only read.
struct EnclosingCells {
    const FlatCells* flat = nullptr;
    const vtkIdType* cells = nullptr; ///< ids of the cells that form the surface
    std::size_t cellCount = 0;
    const double* xyz = nullptr;
    vtkIdType pointCount = 0;
};

/// Whether each probe point lies inside the surface, by counting where rays
/// from the probe cross it: polygons are taken as fans of triangles, strips
/// as their triangles; vertices and lines are crossed by no ray. A probe
/// outside the bounding box of the surface's points is outside. Each ray
/// runs from the probe to beyond that box; crossings closer than `tolerance`
/// of the ray's length count once (a ray through a shared edge or corner
/// crosses once), and rays in fixed, well-spread directions vote until one
/// answer leads by two (at most nine rays), as vtkSelectEnclosedPoints does
/// with its random rays: away from the surface both give the same answer.
///
/// Every probe is tested against every triangle, in parallel over the
/// triangles; meant for a few probes against a large surface (no spatial
/// index is built). Point ids out of range are skipped. Any thread.
std::vector<char> probesEnclosedBy(
    const EnclosingCells& surface, const std::vector<std::array<double, 3>>& probes, double tolerance = 1e-6);

} // namespace mesh
