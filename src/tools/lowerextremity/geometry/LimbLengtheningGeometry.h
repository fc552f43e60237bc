#pragma once

#include <array>
#include <atomic>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkPolyData;

// Geometry of the limb lengthening tool. Heights are world z in millimetres;
// the leg is expected to stand along z. Pure functions: inputs are never
// modified, results are new polydata. Any thread.
namespace limb {

/// Cuts `mesh` at z = `cutHeight`, moves the part below down by `gapMm` and
/// closes the gap with a bridge wall: per contour point a cubic Hermite curve
/// from the lower to the upper cut edge whose end tangents follow the
/// surface's upward direction (tangents smoothed twice around the ring), in
/// round(gap / mean edge length) bands (1..600). Parts and bridge are merged
/// at coincident points (1e-4 mm) into one surface with point normals; cells
/// carry RGB bytes in the active cell scalars "Colors" (235, 222, 199) for the
/// limb, (255, 140, 0) for the bridge. Input point scalars are carried
/// through. Null (refused) for a null or empty mesh, a mesh with a point that
/// is not finite or outside the shared bounds (scene/GeometryInputChecks.h),
/// a cut height that is not finite or beyond kMaxCoordinateMm, a gap that is
/// not finite or beyond ±kMaxExtentMm, or when memory runs out; an unchanged
/// copy (no "Colors") for gap <= 0; an empty bridge when the plane misses the mesh.
/// `cancel` (optional) is watched between the phases and inside VTK's filter
/// loops: once set, the work stops within a fraction of a phase and the result
/// is null.
vtkSmartPointer<vtkPolyData> buildLengthenedMesh(
    vtkPolyData* mesh, double cutHeight, double gapMm, const std::atomic<bool>* cancel = nullptr);

/// One quad at z = `cutHeight`, 1.25 times the mesh's x and y extent (at
/// least 1.25 mm each way), centred on the mesh. Null for a null or unusable
/// mesh (as buildLengthenedMesh) or a cut height that is not finite.
vtkSmartPointer<vtkPolyData> makeCutPlane(vtkPolyData* mesh, double cutHeight);

/// A copy of `polyData` moved by (0, 0, dz).
vtkSmartPointer<vtkPolyData> translateAlongZ(vtkPolyData* polyData, double dz);

/// Replaces the cell array "Colors" by one RGB byte colour for every cell and
/// makes it the active cell scalars. Nothing for null.
void paintCellColor(vtkPolyData* polyData, unsigned char r, unsigned char g, unsigned char b);

/// Triangles of `bands` bands between `bands` + 1 closed rings of `ringSize`
/// points (point j of ring r has index r * ringSize + j), band by band, with
/// the quad diagonals alternating like a checkerboard. Empty for bands <= 0
/// or ringSize <= 2.
std::vector<std::array<vtkIdType, 3>> ringStripTriangles(int ringSize, int bands);

/// The number of bridge bands for `gapMm` on `mesh` (sampled mean edge
/// length): round(gap / mean), 1..600; 1 when there are no edges or the gap
/// is not a positive number, 600 for an infinite gap.
int lengtheningBandCount(vtkPolyData* mesh, double gapMm);

} // namespace limb
