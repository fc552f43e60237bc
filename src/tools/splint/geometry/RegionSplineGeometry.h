#pragma once

#include <vtkSmartPointer.h>

#include <vector>

class vtkParametricSpline;
class vtkPolyData;

/// One control point of a region spline (mm).
struct RegionControlPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    int markerId = -1; ///< the editor's marker for this point, -1 for none
    int selected = 0; ///< 1 while its marker is the selected one
};

/// A closed outline on the shell that bounds a pattern region: the control
/// points, the Kochanek spline through them and that spline sampled into a
/// polyline (laid onto the surface when one was given).
struct RegionSpline {
    int index = 0; ///< position in the list it was generated into
    std::vector<RegionControlPoint> controlPoints;
    vtkSmartPointer<vtkParametricSpline> spline;
    vtkSmartPointer<vtkPolyData> curve;
};

/// Geometry of the pattern tool's region splines. Stateless; main thread
/// (each call reads its inputs and builds new VTK objects). Millimetres.
namespace regionspline {

/// Most control points an outline is resampled to (and most default splines).
inline constexpr int kMaxRegionControlPoints = 500;
/// Largest inward offset of an outline, mm (a hundred 2 mm steps).
inline constexpr double kMaxRegionOffsetMm = 200.0;

/// One spline per open border of `mesh`: the border's longest polyline
/// resampled to round(length / spacing) points (3 … kMaxRegionControlPoints;
/// spacing below 0.001 means 10), moved `offset` mm (at most
/// kMaxRegionOffsetMm) inwards along the surface in steps of at most 2 mm
/// when offset > 0, and laid onto the mesh. A closed mesh gets
/// defaultRegionSplines(bounds, 4). Empty for a null mesh, for points that
/// are not finite or out of scale (splint::pointsRefusal) and for an offset
/// or spacing that is not finite.
std::vector<RegionSpline> generateRegionSplines(vtkPolyData* mesh, double offset, double spacing);

/// `count` (> 1, else none) ellipses of eight points, 1.1 times the half
/// extents of the box in x and y, at heights k / (count + 1) of its z range;
/// not laid onto any surface. `bounds` as xmin, xmax, ymin, ymax, zmin, zmax;
/// none when a bound is not finite; at most kMaxRegionControlPoints.
std::vector<RegionSpline> defaultRegionSplines(const double bounds[6], int count);

/// The spline through `points` (closed for more than two), sampled at
/// max(50, 10 × points) and, with a surface, relaxed onto it.
RegionSpline buildRegionSpline(
    const std::vector<RegionControlPoint>& points, int index, vtkPolyData* surface);

/// Moves control point `i` (keeping its marker id and selection) and
/// rebuilds the spline in place; an i outside the list, or a coordinate not
/// finite or beyond ±geom::kMaxCoordinateMm, does nothing.
void moveRegionControlPoint(RegionSpline& spline, int i, double x, double y, double z, vtkPolyData* surface);

vtkSmartPointer<vtkParametricSpline> makeControlSpline(
    const std::vector<RegionControlPoint>& points, bool closed);
vtkSmartPointer<vtkPolyData> sampleControlSpline(vtkParametricSpline* spline, int resolution);

/// Lays `curve` onto `surface` in place: the sample nearest each control
/// point snaps to the surface point closest to that control point and stays
/// fixed; the others are pulled 85 % onto the surface, then ten rounds of
/// smoothing (a quarter towards the neighbours' midpoint; an open curve's
/// ends use themselves as their outer neighbour) each followed by moving
/// half-way to the surface. Nothing for a null curve, a surface without
/// cells or fewer than three curve points, and for a curve, surface or
/// control point that is not finite or out of scale.
void relaxCurveOnSurface(
    vtkPolyData* curve, vtkPolyData* surface, const std::vector<RegionControlPoint>& points, bool closed);

} // namespace regionspline
