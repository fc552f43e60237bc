#pragma once

#include "tools/lowerextremity/geometry/ToeCapBox.h"

#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkCellArray;
class vtkMatrix4x4;
class vtkPolyData;

namespace toecap {

/// A closed loop of points (no repeated end point) and, beside them, the ids
/// of those points in the band's point list.
struct ToeLoop {
    std::vector<Vec3> points;
    std::vector<vtkIdType> ids;
};

/// Fits the toe box onto the foot: the foot is cut `bandMm` (at least 2)
/// behind the cut plane through `origin` (`normal` towards the toes), the
/// toe piece beyond that cut is dropped (other pieces there stay), the box is
/// opened at the plane and a lofted band of 80..512 points per ring and 3..64
/// rings joins the foot's cut loop to the box mouth. `finalMode` adds the rest
/// of the foot (the new model); otherwise only band and open box (the
/// preview). Seams merge at 0.001 mm; world coordinates with point normals.
/// Null for missing inputs, a foot or box with a point that is not finite or
/// outside the shared bounds (scene/GeometryInputChecks.h), a plane, direction
/// or band that is not finite or beyond them, a degenerate normal or
/// direction, nothing of the foot beyond the band start, a loop not found, no
/// band triangle or when memory runs out. Pure.
vtkSmartPointer<vtkPolyData> joinToeCapToFoot(vtkPolyData* mesh, vtkPolyData* box, const Vec3& origin,
    const Vec3& normal, const Vec3& direction, double bandMm, bool finalMode);

/// A new polydata: `polyData` transformed by `matrix`.
vtkSmartPointer<vtkPolyData> transformByMatrix(vtkMatrix4x4* matrix, vtkPolyData* polyData);
/// The boundary loop of `polyData` near the level z = `z0` (mean |z - z0| at
/// most `tolerance`) with the most points; empty when none has 3.
ToeLoop findCutLoop(vtkPolyData* polyData, double z0, double tolerance);
/// Shoelace area in x-y (positive counter-clockwise).
double loopSignedArea(const ToeLoop& loop);
/// Closed 3D length.
double loopPerimeter(const ToeLoop& loop);
/// `m` points at equal arc length along the closed loop (no ids).
ToeLoop resampleLoop(const ToeLoop& loop, int m);
/// Rotates `loop` to start at its point angularly (around its x-y centroid)
/// closest to the first point of `reference`. Nothing when the sizes differ
/// or a loop has at most one point.
void alignLoopStart(ToeLoop& loop, const ToeLoop& reference);
/// Appends the nP + nQ triangles between loops `p` and `q` (ids into the band)
/// to `cells`, walking both by normalised arc length.
void stitchLoops(const ToeLoop& p, ToeLoop q, vtkCellArray* cells);

} // namespace toecap
