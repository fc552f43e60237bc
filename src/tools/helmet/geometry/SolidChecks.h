#pragma once

#include <vtkType.h>

#include <vector>

class vtkPolyData;

/// Checks of closed solid shells (printability and volumes), shared by the
/// solid helmet builder, the helmet assembly and the rail measurement. None
/// modifies its input; each may run on any thread on a mesh nobody writes.
/// Lengths in millimetres, volumes in cm³ unless the name says otherwise.
namespace helmet::shell {

/// Boundary edges (`nonManifold` false) or non-manifold edges (true) of the
/// mesh, from VTK's feature-edge extraction with feature and manifold edges
/// off; −1 for a null mesh, one without points, or no extraction output.
int countFeatureEdges(vtkPolyData* mesh, bool nonManifold);

/// countFeatureEdges(mesh, false) == 0 (a null mesh is not watertight).
bool isWatertight(vtkPolyData* mesh);

/// countFeatureEdges(mesh, true) == 0.
bool isManifold(vtkPolyData* mesh);

/// |enclosed volume| in mm³ after consistent, automatically outward point
/// normals (no splitting); 0 for a null mesh or one without cells.
double surfaceVolume(vtkPolyData* mesh);

/// Volume in cm³ with every hole filled: triangulated, holes of any size
/// closed, surfaceVolume / 1000; 0 for a null mesh or one without points.
double closedVolumeCc(vtkPolyData* mesh);

/// Volume in cm³ of the part of `mesh` on the side `planeNormal` points to,
/// closed by a face in the plane. `boundaryEdges` receives the open edges left
/// after the cut (−1 when nothing was tried, 0 for an empty cut); the volume
/// is 0 unless the cut part is closed.
double clippedVolumeCc(vtkPolyData* mesh, const double planePoint[3], const double planeNormal[3],
    int& boundaryEdges);

/// Wall across the finished rim, measured on the solid.
struct TrimlineWallMeasurement {
    double medianMm = -1.0;  ///< −1 = not measured (fewer than 8 samples)
    double minimumMm = -1.0; ///< −1 = not measured
    int samples = 0;         ///< rim points tried
    int hits = 0;            ///< samples that gave a wall
};

/// The wall near the rim of a solid, read across its two faces one wall in
/// from the edge: at about 256 points of `loopIds` (ids of `inner`, the rim
/// of the inner face) the point one wall (the inner to outer point's
/// distance) from the rim along the inner face, away from the edge, is put on
/// the solid, and the wall is the distance from there, against the solid's
/// face normal, to the next crossing of its surface (the outer face). The
/// rounded end face of the rim is never read along. Needs a solid with cells
/// oriented outward, a loop, and inner and outer surfaces of the same
/// positive point count; otherwise the initial record. Reads only.
TrimlineWallMeasurement measureTrimlineWall(
    vtkPolyData* solid, vtkPolyData* inner, vtkPolyData* outer, const std::vector<vtkIdType>& loopIds);

} // namespace helmet::shell
