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
    std::size_t faceCount() const;
    /// The surface as triangle polys over double points (for measuring it).
    vtkSmartPointer<vtkPolyData> toPolyData() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace cgalreference
