#pragma once

#include "tools/cut/CropCutKind.h"
#include "tools/cut/SectionLoop.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkDataSet;
class vtkPolyData;

/// Small stateless helpers around a crop: loops as polylines, dragging a loop
/// point, choosing and ordering the pieces of a cut, and a fingerprint of the
/// mesh and the crop line. Millimetres throughout.
namespace geom {

/// One closed polyline through the loop (ids 0..n-1 and 0 again); an empty
/// polydata (not null) for fewer than 3 points.
vtkSmartPointer<vtkPolyData> polylineFromPoints(const std::vector<Point3>& loop);

/// Moves loop point `index` onto `target` and its neighbours along with it,
/// each by exp(-(s / sigma)^2) of the displacement, where s is the shorter
/// arc length to the dragged point and sigma = max(widthFactor, 1e-6) x the
/// perimeter. Unchanged for an index outside the loop, 2 points or fewer, or
/// a perimeter below 1e-9.
std::vector<Point3> dragLoopPoint(
    const std::vector<Point3>& loop, int index, const Point3& target, double widthFactor);

/// The pieces whose point mean lies below the plane (on the side opposite its
/// normal), appended; when none does, a copy of the piece with the most
/// points. Null for an empty list or only null or empty pieces.
vtkSmartPointer<vtkPolyData> keepPiecesBelowPlane(
    const std::vector<vtkPolyData*>& pieces, const Point3& planePoint, const Point3& planeNormal);

/// What makes a closed cut loop unusable.
enum class CutLoopFault {
    None,
    TooFewPoints,  ///< fewer than three distinct corners (A, B, A encloses nothing)
    CrossesItself, ///< two of its segments meet, seen across its fitted plane
    NonFinite,     ///< a coordinate is NaN or infinite
};

/// Checks the closed loop `loop` (points in order, closing segment implied;
/// a repeated last point is allowed) before it cuts: at least three distinct
/// `corners` (the points the user placed; the loop's own points when empty)
/// and no two non-neighbouring segments meeting once the loop is projected
/// on its least-squares plane, touching and overlapping included (exact
/// orientation tests). A figure-eight, a loop that doubles back on itself and
/// one closed from two points are refused. With `projectionNormal` (need not
/// be unit; finite and not zero) the loop is projected across that direction
/// instead of its fitted plane: a cut looks across the surface's own normal.
CutLoopFault checkCutLoop(const std::vector<Point3>& loop, const std::vector<Point3>& corners = {},
    const Point3* projectionNormal = nullptr);

/// The points of `polyline` in order (null: none).
std::vector<Point3> pointsOf(vtkPolyData* polyline);

/// Area of the polygon cells (fan triangulation), mm^2; 0 for a missing
/// polydata or one without polys.
double polygonArea(vtkPolyData* polyData);

/// Mean of all points; the origin for a missing or empty dataset.
Point3 pointCentroid(vtkDataSet* dataSet);

} // namespace geom

/// Indices of the cut pieces in the order they are offered, largest area
/// first (missing or cell-less pieces count as area -1, last). Standard keeps
/// that order; Hsd (helmet design) puts piece 0 first; Insoles puts first the
/// piece of positive area with a polygon vertex nearest `point`. The rest
/// keep their order.
std::vector<int> orderCropPieces(const std::vector<vtkPolyData*>& pieces, CropCutKind kind,
                                 const geom::Point3& point);

/// Fingerprint of the mesh and the crop line, to tell whether either changed
/// while a cut ran.
struct CropLineSignature {
    std::int64_t meshPointCount = -1;
    std::int64_t meshCellCount = -1;
    std::array<double, 6> meshBounds {};
    std::int64_t linePointCount = 0;
    std::array<double, 3> lineCoordinateSums {};
    std::int64_t circlePointCount = 0; ///< circle-crop loop points in circle mode, else 0
};

CropLineSignature makeCropLineSignature(vtkPolyData* mesh, vtkPolyData* line, std::int64_t circlePointCount);
/// Exact equality of every field (a NaN never compares equal).
bool sameCropLineSignature(const CropLineSignature& a, const CropLineSignature& b);
