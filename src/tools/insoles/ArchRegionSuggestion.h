#pragma once

#include "tools/insoles/ArchFillGeometry.h"

#include <optional>
#include <vector>

class vtkAbstractCellLocator;
class vtkPolyData;

namespace insoles {

/// The arch regions of the arch fill tool.
enum class InsolesArchRegion : int { Medial = 0, Lateral = 1 };

using OutlinePoint = std::array<double, 2>; ///< (forward, medial) in the foot frame, mm

/// Eight-point outline of the medial or lateral arch region in the plantar
/// plane, proportioned by the metatarsal heads and centred at the navicular
/// (medial) or the fifth metatarsal styloid (lateral) when placed. Empty
/// without both heads, with a head less than 1 mm in front of the heel, with
/// the heads less than 1 mm apart across the foot, or for a frame or a placed
/// landmark that is not usable (usableFootFrame, usableFootPoint).
std::vector<OutlinePoint> suggestArchOutline(
    const FootLandmarkSnapshot& landmarks, const FootFrame& frame, InsolesArchRegion side);

/// Closed centripetal Catmull-Rom curve through `outline`: `samplesPerSegment`
/// points per segment (at least 1), each segment starting at its control
/// point. Fewer than three points come back unchanged.
std::vector<OutlinePoint> sampleClosedCatmullRom(
    const std::vector<OutlinePoint>& outline, int samplesPerSegment);

/// Points whose (forward, medial) lie inside `polygon` (even-odd rule).
PointMask maskInsidePolygon2D(
    vtkPolyData* polyData, const FootFrame& frame, const std::vector<OutlinePoint>& polygon);

/// The sole point under plane point (f, m): the first surface hit going up
/// from 60 mm below the plantar plane to `top` mm above it; beyond the edge
/// of the scan the sole's edge at that forward position; otherwise the
/// surface point nearest the plane point. Empty without a locator, for a
/// frame that is not usable or a point or `top` that is not finite.
std::optional<FootPoint> projectOutlinePoint(
    vtkAbstractCellLocator* locator, const FootFrame& frame, const OutlinePoint& point, double top);

/// The outline's points on the sole of `base` (searching up to the region's
/// ceiling plus blend), in outline order; a plane point where nothing is
/// found. Empty (refused) without a base or locator, with two points or
/// fewer, for a base whose points are not usable (geom::pointsUsable), a
/// frame that is not (usableFootFrame), an outline point beyond
/// ±geom::kMaxCoordinateMm or an amount or blend that is not finite.
std::vector<FootPoint> suggestRegionPoints(vtkPolyData* base, vtkAbstractCellLocator* locator,
    const FootFrame& frame, const std::vector<OutlinePoint>& outline, double amountMm, double blendMm);

} // namespace insoles
