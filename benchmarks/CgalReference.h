#pragma once

#include <vtkSmartPointer.h>

#include <memory>

class vtkPolyData;

namespace cgalreference {

/// A copy of a triangle surface as a CGAL Surface_mesh, for timing CGAL's
/// Polygon Mesh Processing beside the program's kernels on the same input.
/// CGAL stays inside CgalReferenceCgal.cpp.
class CgalSurface {
public:
    explicit CgalSurface(vtkPolyData* triangles);
    CgalSurface(const CgalSurface& other);
    ~CgalSurface();

    /// Closes every border cycle with triangulate_refine_and_fair_hole; the
    /// number of holes it closed.
    int fillHolesRefineAndFair();
    /// isotropic_remeshing over all faces at `targetEdgeLength` (mm).
    void isotropicRemesh(double targetEdgeLength, int iterations);
    /// The same with the border kept as the program's remesher keeps it:
    /// border vertices never move and border edges are split but never
    /// collapsed (collapse_constraints false).
    void isotropicRemeshKeepingBorder(double targetEdgeLength, int iterations);
    /// This surface := this ∪ other by corefine_and_compute_union (other is
    /// corefined too); false when the union fails.
    bool uniteWith(CgalSurface& other);
    /// Pairs of faces that intersect, by self_intersections with
    /// Parallel_tag (neighbours sharing a vertex count only where they
    /// overlap beyond it, as CGAL decides).
    std::size_t selfIntersectingPairs() const;
    std::size_t faceCount() const;
    /// The surface as double points and triangles (point id = vertex index).
    vtkSmartPointer<vtkPolyData> toPolyData() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace cgalreference
