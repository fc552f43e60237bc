#pragma once

#include "tools/helmet/geometry/SymmetryPlane.h"

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkImplicitPolyDataDistance;
class vtkPolyData;

/// Deviation of a head from its symmetric shape: mirror images across the
/// mid-sagittal plane and the signed distance to the union of a few
/// reference surfaces. Negative values lie inside a reference surface (the
/// head is flatter there than its mirror image). Millimetres; main thread
/// (the distance functions are not safe to share between threads).
namespace cranial {

using helmet::reflectPointAcrossPlane;
using helmet::SymmetryVec3;

/// Name of the per-vertex deviation array (vtkFloatArray, one component, mm).
inline constexpr const char* kCranialSymmetryArray = "cranialSymmetry";

/// A new polydata: `input` reflected across the plane, with its cells and
/// normals reversed so that the mirror image faces outward again. Null when
/// `input` is null or not usable (geom::pointsUsable), the origin or the
/// normal has a coordinate that is not finite, or the normal is shorter than
/// 1e-12 (or its length overflows). The input is not changed.
vtkSmartPointer<vtkPolyData> mirrorPolyDataAcrossPlane(
    vtkPolyData* input, const SymmetryVec3& origin, const SymmetryVec3& normal);

/// Signed distance to the union of up to three outward-facing surfaces: the
/// smallest of the signed distances. Slot 1 is required, slots 2 and 3 optional.
class SymmetryDistanceField {
public:
    SymmetryDistanceField();
    ~SymmetryDistanceField();
    SymmetryDistanceField(const SymmetryDistanceField&) = delete;
    SymmetryDistanceField& operator=(const SymmetryDistanceField&) = delete;

    /// Builds one distance function per surface. A null or empty `first`
    /// keeps the previous surfaces; a null or empty second or third empties
    /// its slot.
    void setSurfaces(vtkPolyData* first, vtkPolyData* second, vtkPolyData* third);
    /// Signed distance of p (mm); 0 while slot 1 is empty.
    double evaluate(const double p[3]) const;
    /// `evaluate` of every point, in parallel for many points: each thread
    /// queries its own distance functions over shallow copies of the
    /// surfaces (built on first use after setSurfaces, then kept). The values
    /// are those of `evaluate`. Not to be called from two threads at once.
    std::vector<double> evaluateMany(const std::vector<std::array<double, 3>>& points) const;
    /// Slot 1 holds a surface.
    bool isBuilt() const;
    /// The surface of slot 0, 1 or 2 (null when empty).
    vtkPolyData* surface(int slot) const;

private:
    using Distances = std::array<vtkSmartPointer<vtkImplicitPolyDataDistance>, 3>;
    static double evaluateWith(const Distances& distances, const double p[3]);

    std::array<vtkSmartPointer<vtkPolyData>, 3> surfaces_;
    Distances distances_;
    /// Distance functions of the extra threads of evaluateMany.
    mutable std::vector<Distances> threadDistances_;
};

/// Sets `field` to (mirror, target, third) and writes the field's value at
/// every vertex of `mesh` into its "cranialSymmetry" point array (replacing an
/// older one; the active scalars stay). Does nothing when `mesh` or `mirror`
/// is null or has no points.
void computeCranialSymmetryArray(SymmetryDistanceField& field, vtkPolyData* mesh, vtkPolyData* mirror,
                                 vtkPolyData* target, vtkPolyData* third);

} // namespace cranial
