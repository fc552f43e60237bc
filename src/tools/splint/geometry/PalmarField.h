#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <limits>
#include <string>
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
    std::string errorKey; ///< why the mesh was refused (SplintInputChecks keys); empty otherwise
};

/// Cone of cell normals around the palmar direction that forms the patch.
inline constexpr double kPalmarPatchAngleDegrees = 60.0;

/// Axis of least spread of the points the faces use (all points of a mesh
/// without faces), its palmar sign from the area-weighted oriented cell
/// normals, and the eigenvalue ratio. Defaults (not valid) for a null mesh or
/// one with fewer than 3 such points; not valid with `errorKey` set for a
/// mesh the cut refuses (splint::faceConstructionRefusal: a point not finite,
/// out of scale, or a face reaching far from the hand). A lone stray vertex
/// that no face uses is left out.
PalmarAxisEstimate estimatePalmarAxis(vtkPolyData* mesh);

/// axis * sign, negated once more when `flip`: points out of the hand on the
/// side whose surface becomes the palmar patch.
std::array<double, 3> palmarDirection(const PalmarAxisEstimate& estimate, bool flip);

/// Model units per millimetre of the mesh (see unitFactorForBounds).
double unitFactor(vtkPolyData* mesh);

/// The largest connected patch of cells whose oriented unit normal lies
/// strictly within `maxAngleDegrees` of `direction`; null when none. Null
/// with `errorKey` set (when given) for a mesh the cut refuses
/// (faceConstructionRefusal), a direction that is not finite or of zero length,
/// or an angle not within 0 … 180.
vtkSmartPointer<vtkPolyData> extractPalmarSurface(vtkPolyData* mesh, const std::array<double, 3>& direction,
    double maxAngleDegrees, std::string* errorKey = nullptr);

/// Why extractPalmarSurface refuses `mesh`, `direction` and `maxAngleDegrees`
/// (kRefusedBadValue for an angle not within 0 … 180 or a direction that is
/// not finite or of zero length, else faceConstructionRefusal); null when it
/// does not.
const char* palmarSurfaceRefusal(
    vtkPolyData* mesh, const std::array<double, 3>& direction, double maxAngleDegrees);

/// Unsigned distance from every point of `points` (in order) to the nearest
/// point of `surface`'s polygons, through a nearest-first triangle tree built
/// once; the queries run in parallel. Empty without surface cells, for a
/// point of either that is not finite or out of scale, and when `cancel`
/// (optional, checked every 2048 points) is raised. A distance at or beyond
/// `cap` (at least 0) is given as `cap` itself: a caller that reads the field only below
/// some distance saves the searches of the far points. A point that the last
/// nearest triangle shows to lie within `floor` (when positive) gets its
/// distance to that triangle, at most `floor`, not its own: a caller that
/// reads only whether a distance lies within the floor saves those searches.
std::vector<double> distancesToPalmarSurface(vtkPolyData* surface, vtkPoints* points,
    const std::atomic<bool>* cancel = nullptr, double cap = std::numeric_limits<double>::infinity(),
    double floor = 0.0);

/// For each of `regionCount` regions, whether one of its points (`region`
/// holds each point's region) lies within `tolerance` of `surface`, by the
/// distance distancesToPalmarSurface gives (below, not equal): once a region
/// has such a point, its other points are not measured. All false where
/// distancesToPalmarSurface gives no distances; points whose region is not
/// within 0 … regionCount - 1 are not measured.
std::vector<char> regionsNearPalmarSurface(vtkPolyData* surface, vtkPoints* points,
    const std::vector<long>& region, long regionCount, double tolerance);

/// Unsigned distance of every mesh point (in point order) to `surface`, in
/// model units; empty without mesh or surface cells, when cancelled, and with
/// `errorKey` set (when given) for a mesh the cut refuses (faceConstructionRefusal):
/// the bound of the field's cost, which grows with the box a face spans.
std::vector<double> computePalmarDistances(vtkPolyData* mesh, vtkPolyData* surface,
    std::string* errorKey = nullptr, const std::atomic<bool>* cancel = nullptr);

} // namespace splint
