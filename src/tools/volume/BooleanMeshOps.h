#pragma once

#include <vtkSmartPointer.h>

#include <atomic>
#include <vector>

class vtkPolyData;

/// Exact Boolean operations on closed triangle meshes (CGAL corefinement on
/// Surface_mesh with exact predicates), used to fuse lock parts and seam
/// solids into a thickened shell. Every failure is a null or false result;
/// nothing is thrown to the caller. Stateless; separate calls may run at the
/// same time on separate inputs. Inputs are never modified.
namespace volume {

/// (base minus cut) united with every addition, in list order. Each input is
/// triangulated, its soup repaired and oriented, its degenerate faces removed
/// and its faces oriented to bound a volume first. `cut` may be null or
/// empty (nothing subtracted); null or empty additions are skipped. Result:
/// double points and triangles only, no arrays. Null when base cannot be made
/// a closed oriented mesh, when any input has a point that is not finite or
/// is out of scale (geom::pointsUsable), when any used input is open,
/// non-manifold or not orientable, when a Boolean fails (self-intersections included) or when its
/// result is empty or open; later additions are then not tried. Additions
/// that reach neither each other nor a common face of the result are united
/// in one corefinement (the same triangles; intersection points may differ
/// from one union per addition by round-off in the last bits). The result is
/// then rid of what the rounded intersection points leave: edges under
/// 0.1 µm, flat faces, needles and caps (an angle above 179.9°); null when it
/// is then not a clean closed solid by mesh::checkProductMesh (any number of
/// parts), so that a caller never hands on a union it cannot print.
///
/// A union into a result of 200,000 faces or more corefines only the faces
/// of the result whose boxes come within 2 mm of the addition's box, when
/// they are under half of all, and puts the kept faces back in their place;
/// the faces beyond, and the seam with them, are left exactly as they were.
/// An addition that no face comes near is added as it is, or left out when
/// it lies inside the result.
///
/// Otherwise, where the result and the addition have 200,000 faces or more
/// together, only their bands are corefined: the faces of each whose boxes
/// may meet a face box of the other, when they are under half of all faces.
/// Every pair of faces that meet lies in the bands, so the bands are cut as
/// the whole would be, and the crossing-face check sees the same faces; the
/// rest of each is kept or left out whole, by the side of the other its
/// region between the cuts lies on, and joined to the kept band faces along
/// the bands' uncut borders. The same triangles as the whole union (an
/// intersection point may round differently in its last bits where its edge
/// runs the other way in a band).
///
/// Where neither shortcut can decide (an addition touching the result along
/// a face among others, one nested inside the other, surfaces that do not
/// meet) the whole result is corefined, as it is for smaller ones. Edges
/// joined by the tidy step meet at the lesser of their two ends (by x, then
/// y, then z), whatever order the union's faces were built in.
///
/// `cancel` (optional) is checked between the steps and, through the
/// corefinement's progress hooks, inside each Boolean; once it is set the
/// result is null (the caller tells a cancel from a failure by the flag).
vtkSmartPointer<vtkPolyData> composeSolids(vtkPolyData* base, vtkPolyData* cut,
    const std::vector<vtkPolyData*>& additions, const std::atomic<bool>* cancel = nullptr);

namespace detail {
/// composeSolids with every union corefining the whole result, never only
/// its faces near the addition: the reference the near unions are measured
/// and checked against.
vtkSmartPointer<vtkPolyData> composeSolidsUnitingWhole(vtkPolyData* base, vtkPolyData* cut,
    const std::vector<vtkPolyData*>& additions, const std::atomic<bool>* cancel = nullptr);

/// composeSolids with every union corefining only the bands where the two
/// meet, null where a union cannot be made so: shows that the bands apply.
vtkSmartPointer<vtkPolyData> composeSolidsUnitingBands(vtkPolyData* base, vtkPolyData* cut,
    const std::vector<vtkPolyData*>& additions, const std::atomic<bool>* cancel = nullptr);
} // namespace detail

/// True when `mesh` has cells, every cell has at least 3 points, and every
/// edge (consecutive ids, last back to first) is used exactly twice.
bool isClosedManifold(vtkPolyData* mesh);

} // namespace volume
