#pragma once

#include <array>
#include <limits>
#include <optional>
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
/// empty (no triangles) for a null polydata or one without points or polygons.
FootSection prepareFootSection(vtkPolyData* polyData, const FootFrame& frame);

/// Convex hull of the horizontal section at `height` (mm above the heel) of
/// the loop that holds `reference` (or lies nearest to it): the section points
/// are joined into loops when closer than 8 mm, so another leg or a stray
/// fragment is not measured. Empty when the section has fewer than 6 crossing
/// points or the chosen loop gives no polygon.
SectionHull sectionHullAt(const FootSection& section, const FootPoint& reference, double height);

/// sectionHullAt on a freshly prepared section, mapped back to world points.
std::vector<FootPoint> sectionHullPoints(
    vtkPolyData* polyData, const FootFrame& frame, const FootPoint& reference, double height);

/// The hull's points as world points (mm) at `height` above the frame origin.
std::vector<FootPoint> sectionHullToWorld(const FootFrame& frame, const SectionHull& hull, double height);

/// Perimeter of a hull including its closing edge (what a tape measure reads).
double hullGirth(const SectionHull& hull);

/// The foot measurements from the landmarks, the frame and the scan (which
/// may be null: the scan-based values are then absent). Never fails: what
/// cannot be computed stays absent.
FootMeasurements computeFootMeasurements(
    const FootLandmarkSnapshot& snapshot, const FootFrame& frame, vtkPolyData* polyData);

SuggestedInsoleValues suggestInsoleValues(
    const FootLandmarkSnapshot& snapshot, const FootFrame& frame, const FootMeasurements& measurements);

} // namespace insoles
