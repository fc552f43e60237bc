#pragma once

#include <array>
#include <optional>
#include <vector>

#include <vtkSmartPointer.h>

class vtkPolyData;

// Geometry of the measurement side tools: angles between picked legs, paths
// over the surface, the volume inside an axis box and the closed section of a
// plane. Inputs are read, never modified; every result owns new polydata.
// Any thread; no bus, settings or widgets.

namespace measuretool {

using Point3 = std::array<double, 3>;

/// Angles in degrees in [0, 180]; a value is absent when a leg (or its
/// projection) is shorter than 1e-9.
struct AngleSet {
    std::optional<double> angle3d;
    std::optional<double> angleXY; ///< z dropped
    std::optional<double> angleYZ; ///< x dropped
    std::optional<double> angleXZ; ///< y dropped
};

/// The angle at `vertex` between the legs to `a` and to `c`, in space and
/// projected on the three coordinate planes.
AngleSet computeAngles(const Point3& a, const Point3& vertex, const Point3& c);

/// A path between two picks and its length in mm.
struct SurfaceSegment {
    vtkSmartPointer<vtkPolyData> path; ///< one poly line from the first pick to the second
    double length = 0;
};

/// The straight segment from a to b.
SurfaceSegment straightSegment(const Point3& a, const Point3& b);

/// The shortest vertex path over `mesh` between the vertices nearest to a
/// and b, with its ends moved onto a and b and pulled taut on the surface.
/// Falls back to the straight segment without a usable mesh (none, at most
/// 2 points, or a point that is not finite), when both picks snap to one
/// vertex or when the graph search finds nothing. A pick that is not finite
/// or beyond geom::kMaxCoordinateMm gives no path (null, length 0).
SurfaceSegment computeGeodesicPath(vtkPolyData* mesh, const Point3& a, const Point3& b);

/// Pulls an on-surface polyline taut while keeping it on the surface: at most
/// 401 points and 300 sweeps; the two ends never move. Returns the input
/// unchanged for a mesh without polygons or with a point that is not finite,
/// fewer than 3 points or a point that is not finite or beyond
/// geom::kMaxCoordinateMm.
std::vector<Point3> relaxPathOnSurface(vtkPolyData* mesh, const std::vector<Point3>& points);

/// `segments` + 1 points evenly spaced by arc length from the first to the
/// last point; a copy for fewer than 2 points, no segments or zero length.
std::vector<Point3> resamplePolyline(const std::vector<Point3>& points, int segments);

/// A polydata with the points in order and one poly line through them.
vtkSmartPointer<vtkPolyData> polylineFromPoints(const std::vector<Point3>& points);

/// Sum of the distances between consecutive points in point order; 0 for
/// null or fewer than 2 points.
double polylineLength(vtkPolyData* polyline);

/// Axis box in mm: x low, x high, y low, y high, z low, z high.
using Box = std::array<double, 6>;

struct BoxVolumeResult {
    double volume = 0; ///< mm³
    double surfaceArea = 0; ///< mm², the closing faces of the cut included
    bool valid = false; ///< false without points, with a point that is not finite, or for a box
                        ///< empty on an axis or with a side not finite or beyond geom::kMaxCoordinateMm
    vtkSmartPointer<vtkPolyData> clipped; ///< the closed piece (empty when the box misses the mesh)
};

/// Clips the closed surface `mesh` with the six faces of `box` and measures
/// the closed piece inside.
BoxVolumeResult measureVolumeInBox(vtkPolyData* mesh, const Box& box);

/// One closed section of a plane through a mesh.
struct SectionCut {
    bool valid = false;
    double perimeter = 0; ///< length of the closed loop, mm
    vtkSmartPointer<vtkPolyData> loop; ///< closed poly line (first point repeated at the end)
    vtkSmartPointer<vtkPolyData> tube; ///< tube of radius 0.8 mm around the loop
    Point3 centroid {0, 0, 0}; ///< mean of the loop's points
    Point3 maxYPoint {0, 0, 0}; ///< first loop point with the largest y
    Point3 maxXPoint {0, 0, 0}; ///< first loop point with the largest x
};

/// Cuts `mesh` with the plane (origin, normal), joins the contour into chains
/// and keeps the one holding the point nearest to `seed` (the earlier chain on
/// a tie), closed when it was open. Invalid for fewer than 3 points, a mesh
/// point that is not finite, a normal shorter than 1e-9 or not finite, an
/// origin or seed not finite or beyond geom::kMaxCoordinateMm, a plane that
/// misses the mesh or a loop of at most 2 points.
SectionCut cutNearestSection(
    vtkPolyData* mesh, const Point3& origin, const Point3& normal, const Point3& seed);

} // namespace measuretool
