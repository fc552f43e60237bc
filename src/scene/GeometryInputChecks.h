#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkPoints;
class vtkPolyData;

/// Checks every geometry kernel runs at its entry, so that points or
/// parameters that no operation should produce (not a number, infinity, a
/// stray vertex far from the scan, a bounding box kilometres wide) give the
/// kernel's own failure result instead of a crash, a hang or a grid that
/// does not fit in memory. Pure functions; any thread; they read their
/// input only.
namespace geom {

/// True when every coordinate of the points is finite (no NaN, no infinity).
/// True for null or empty points.
bool allPointsFinite(vtkPoints* points);
/// The same for the mesh's point array (true for a null mesh).
bool allPointsFinite(const vtkPolyData* mesh);

/// True when the three coordinates of `p` are finite.
bool finitePoint(const std::array<double, 3>& p);

/// True when `value` is finite and lo <= value <= hi.
bool finiteInRange(double value, double lo, double hi);

/// `value` clamped to lo .. hi; `fallback` when it is not finite.
double clampFinite(double value, double lo, double hi, double fallback);

/// Largest coordinate magnitude a kernel accepts, mm (10 km). A scan is at
/// most a few metres across; anything beyond is a broken transform or unit,
/// and 0.01 mm keys of such coordinates would not fit in 32 bits.
inline constexpr double kMaxCoordinateMm = 1e7;

/// Largest extent along any axis a kernel accepts, mm (10 m): a whole body
/// fits many times; a scan in micrometres read as millimetres does not, and
/// its slices or grids at millimetre spacing would not end.
inline constexpr double kMaxExtentMm = 1e4;

/// The bounds of `points` (not null), the same values vtkPoints::GetBounds
/// gives. A small set (a hole's patch) is read here in one pass: the
/// threaded pass behind GetBounds costs far more to start than reading a few
/// thousand points.
void pointBounds(vtkPoints* points, double bounds[6]);

/// True when all points are finite, within ±kMaxCoordinateMm and their box
/// no larger than kMaxExtentMm along any axis (true for a null or empty mesh).
bool pointsUsable(const vtkPolyData* mesh);
/// The same for a point set on its own, such as a loop of markers (true for
/// null or empty points).
bool pointsUsable(vtkPoints* points);

/// True when the three coordinates of `p` are finite and within ±kMaxCoordinateMm.
bool usablePoint(const std::array<double, 3>& p);
/// True when every point is usablePoint (true for an empty list): markers,
/// picks and control points a kernel takes beside its mesh.
bool allPointsUsable(const std::vector<std::array<double, 3>>& points);

/// The points of a scan that lie far away from its bulk: farther from the
/// points' coordinate-wise median than `kFarPointFactor` times the distance
/// below which 90 % of the points lie. A head scan keeps its neck and
/// shoulders; a stray scanner vertex a metre away is far.
inline constexpr double kFarPointFactor = 4.0;

/// The mesh without its far points: the same mesh when it has none,
/// otherwise a copy that keeps only the cells (verts, lines, polys, strips)
/// none of whose points is far, with the points no kept cell uses removed
/// and the point and cell data carried over. `farPointCount` says how many
/// were far; `newIds` maps each input point to its id in the copy (-1 when
/// dropped) and is empty when the mesh is returned as it is. `mesh` is null
/// (refused) for a null mesh, a non-finite point, or when what remains is not
/// usable (pointsUsable): the one entry check of a measurement on a scan.
struct NearMesh {
    vtkSmartPointer<vtkPolyData> mesh;
    vtkIdType farPointCount = 0;
    std::vector<vtkIdType> newIds;
    int setAsideShellCount = 0; ///< measuredHead: face shells other than the head left out
};
NearMesh withoutFarPoints(vtkPolyData* mesh);

/// The head a measurement works on: when the scan has more than one
/// connected shell of faces (debris: hair, a cap, the chair), only the
/// largest (most faces; the first of equals) with the vertices, lines and
/// unused points outside the other shells, then withoutFarPoints on that.
/// `setAsideShellCount` says how many shells were left out; `newIds` maps
/// the input's points (empty when the mesh is returned as it is).
NearMesh measuredHead(vtkPolyData* mesh);

/// Connected shells of faces (polygons and strips sharing points) of `mesh`;
/// 0 for a null mesh or one without faces.
int faceShellCount(vtkPolyData* mesh);

} // namespace geom
