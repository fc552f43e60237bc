#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstddef>
#include <vector>

class vtkPolyData;

/// Bridge between the defeature kernel and its CGAL translation unit; no CGAL
/// type appears here.
namespace defeature_detail {

/// Triangles over their own point list (indices into `points`).
struct TriangleSoup {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<std::size_t, 3>> triangles;
};

struct FilledMesh {
    vtkSmartPointer<vtkPolyData> mesh; ///< float points and triangles, no arrays
    std::vector<vtkIdType> newPointIds; ///< result point ids of the vertices the fill created
};

/// Repairs and orients the soup, converts it to a surface mesh, fills and
/// fairs the boundary cycle whose centroid lies nearest to `seamCentre` and
/// converts the result back. False (and `out` untouched) when the repaired
/// mesh is empty or not a pure triangle mesh, or has no boundary cycle.
/// CGAL exceptions propagate to the caller.
bool fillNearestHole(
    TriangleSoup soup, const std::array<double, 3>& seamCentre, int fairingContinuity, FilledMesh& out);

} // namespace defeature_detail
