#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkPoints;
class vtkPolyData;

/// Geometric ground of the palmar cut of a hand or forearm scan: the
/// palmar-dorsal axis and on which side of it the palm lies, the unit factor
/// for millimetre depths, the palm-side surface patch and the per-point
/// distance to that patch. Stateless; the patch and the field are meant for
/// worker threads on private copies of the mesh.
namespace splint {

struct PalmarAxisEstimate {
    std::array<double, 3> axis {0.0, 0.0, 1.0}; ///< direction of least spread (the hand's thickness)
    double sign = 1.0; ///< +1 or -1: the side of the axis on which the palm lies
    /// Smallest over middle covariance eigenvalue; near 1 the thickness is not
    /// well separated from the width (above 0.6 counts as ambiguous).
    double eigenRatio = 1.0;
    bool valid = false;
};

/// Cone of cell normals around the palmar direction that forms the patch.
inline constexpr double kPalmarPatchAngleDegrees = 60.0;

/// Axis of least point spread, its palmar sign from the area-weighted
/// oriented cell normals, and the eigenvalue ratio. Defaults (not valid) for
/// a null mesh or one with fewer than 3 points.
PalmarAxisEstimate estimatePalmarAxis(vtkPolyData* mesh);

/// axis * sign, negated once more when `flip`: points out of the hand on the
/// side whose surface becomes the palmar patch.
std::array<double, 3> palmarDirection(const PalmarAxisEstimate& estimate, bool flip);

/// Model units per millimetre of the mesh (see unitFactorForBounds).
double unitFactor(vtkPolyData* mesh);

/// The largest connected patch of cells whose oriented unit normal lies
/// strictly within `maxAngleDegrees` of `direction`; null when none.
vtkSmartPointer<vtkPolyData> extractPalmarSurface(
    vtkPolyData* mesh, const std::array<double, 3>& direction, double maxAngleDegrees);

/// Unsigned distance from every point of `points` (in order) to the nearest
/// point of `surface`'s polygons, through a nearest-first triangle tree built
/// once; the queries run in parallel. Empty without surface cells.
std::vector<double> distancesToPalmarSurface(vtkPolyData* surface, vtkPoints* points);

/// Unsigned distance of every mesh point (in point order) to `surface`, in
/// model units; empty without mesh or surface cells.
std::vector<double> computePalmarDistances(vtkPolyData* mesh, vtkPolyData* surface);

} // namespace splint
