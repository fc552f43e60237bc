#pragma once

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <vtkType.h>

#include "core/FootMeasurements.h"
#include "tools/insoles/FootLandmarks.h"

class vtkPolyData;

namespace insoles {

using SectionPoint = std::array<double, 2>; ///< (forward, medial) coordinates, mm

/// A scan prepared once for horizontal sections in a foot frame.
struct FootSection {
    FootFrame frame;
    std::vector<double> heights; ///< per point: (p - origin) . up
    std::vector<SectionPoint> planeCoords; ///< per point: ((p - origin) . forward, (p - origin) . medial)
    std::vector<std::array<vtkIdType, 3>> triangles; ///< fan triangles of the polygons
    double maxHeight = std::numeric_limits<double>::lowest();
};

/// Section hull: 2D points in (forward, medial) coordinates, counter-clockwise.
using SectionHull = std::vector<SectionPoint>;

/// True when the three coordinates are finite and within
/// ±geom::kMaxCoordinateMm: a landmark or frame origin a kernel accepts.
bool usableFootPoint(const FootPoint& point);

/// True when the frame's origin is a usable point and its three axes are
/// finite and of unit length (within 1e-6).
bool usableFootFrame(const FootFrame& frame);

/// True when every placed landmark of the snapshot is a usable point.
bool usableLandmarks(const FootLandmarkSnapshot& snapshot);

/// True when the frame is left-handed, that is a left foot:
/// (up x forward) . medial <= 0.
bool frameIndicatesLeftFoot(const FootFrame& frame);

/// Unsigned distance (mm) of `point` from the plane through a, b and c; 0 when
/// the three are collinear.
double distanceToLandmarkPlane(
    const FootPoint& a, const FootPoint& b, const FootPoint& c, const FootPoint& point);

/// Row-major 4x4 matrix turning half a turn about the line through `point`
/// along `direction` (the y axis for a zero direction). Its own inverse.
std::array<double, 16> halfTurnMatrix(const FootPoint& point, const FootPoint& direction);

/// The rearfoot angle (degrees) signed for the frame's handedness, so that a
/// positive angle turns a right and a left foot in mirrored directions.
double signedRearfootAngle(const FootFrame& frame, double angleDeg);

/// Midpoint of the two malleoli, or the one that is placed, or none.
std::optional<FootPoint> malleolusReference(const FootLandmarkSnapshot& snapshot);

/// Heights, plane coordinates and fan triangles of `polyData` in `frame`;
/// empty (no triangles) for a null polydata, one without points or polygons,
/// one whose points are not usable (geom::pointsUsable) or a frame that is
/// not finite.
FootSection prepareFootSection(vtkPolyData* polyData, const FootFrame& frame);

/// Convex hull of the horizontal section at `height` (mm above the heel) of
/// the loop that holds `reference` (or lies nearest to it): the section points
/// are joined into loops when closer than 8 mm, so another leg or a stray
/// fragment is not measured. Empty when the section has fewer than 6 crossing
/// points, the chosen loop gives no polygon, or `height` or `reference` is
/// not finite.
SectionHull sectionHullAt(const FootSection& section, const FootPoint& reference, double height);

/// sectionHullAt on a freshly prepared section, mapped back to world points.
std::vector<FootPoint> sectionHullPoints(
    vtkPolyData* polyData, const FootFrame& frame, const FootPoint& reference, double height);

/// The hull's points as world points (mm) at `height` above the frame origin.
std::vector<FootPoint> sectionHullToWorld(const FootFrame& frame, const SectionHull& hull, double height);

/// Perimeter of a hull including its closing edge (what a tape measure reads).
double hullGirth(const SectionHull& hull);

/// The required landmarks (Heel, FirstMetatarsalHead, FifthMetatarsalHead)
/// that do not lie on the sole: at least three scan points lie more than
/// 10 mm below the landmark (along the frame's up) within 6 mm of the
/// vertical through it, as under a pick on the top or the side of the foot
/// and never under a plantar one. Such a pick tilts the plantar plane (a
/// 250 mm foot then measures 238 mm) and, when the bulk of the scan ends up
/// below the plane, turns the foot upside down. A foot without a leg whose
/// three picks all lie on its top is not caught: its frame is upside down as
/// a whole and the scan lies on one side of the plane as it would for the
/// sole. Empty for a null scan or one without points; any thread.
std::vector<int> landmarksOffTheSole(
    const FootLandmarkSnapshot& snapshot, const FootFrame& frame, vtkPolyData* scan);

/// Measurements of one foot, or why there are none.
struct FootMeasurementResult {
    bool ok = false;
    std::string message; ///< developer text of the refusal; empty when ok
    std::vector<int> offSoleLandmarks; ///< refused for these (landmarksOffTheSole); empty otherwise
    FootMeasurements measurements; ///< all absent unless ok
    vtkIdType farPointCount = 0; ///< stray scan points left out of the scan-based values
};

/// The foot measurements from the landmarks, the frame and the scan (which
/// may be null: the scan-based values are then absent); what cannot be
/// computed stays absent. Stray scanner points far from the foot
/// (geom::withoutFarPoints) are left out of the scan-based values.
/// Refused (ok false, a message, nothing measured) for a frame or a placed
/// landmark that is not finite or lies beyond geom::kMaxCoordinateMm, and for
/// a scan with a point that is not finite or whose near points are not
/// usable (geom::pointsUsable), and for required landmarks off the sole
/// (landmarksOffTheSole on the near points; `offSoleLandmarks` names them). The girth search takes at most 76
/// sections. Any thread; the scan is only read.
FootMeasurementResult computeFootMeasurements(
    const FootLandmarkSnapshot& snapshot, const FootFrame& frame, vtkPolyData* polyData);

SuggestedInsoleValues suggestInsoleValues(
    const FootLandmarkSnapshot& snapshot, const FootFrame& frame, const FootMeasurements& measurements);

} // namespace insoles
