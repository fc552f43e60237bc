#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <string>
#include <vector>

class vtkCellLocator;
class vtkGenericCell;
class vtkPolyData;
class vtkStaticPointLocator;

/// Trimline tools of the solid helmet builder. The inner liner of a helmet is
/// an open cap; its free edge, the trimline, becomes the rim of the shell.
/// Everything here works on meshes private to the caller, on the caller's
/// thread, and never modifies its input. Lengths are millimetres.
namespace helmet::shell {

using Point3 = std::array<double, 3>;

/// The trimline of a mesh: its longest closed boundary loop.
struct TrimlineLoop {
    std::vector<vtkIdType> ids;  ///< the chosen loop's point ids in walking order
    std::vector<Point3> points;  ///< the same points' coordinates
    double perimeterMm = 0.0;    ///< closed perimeter (last point back to the first included)
    int loopCount = 0;           ///< boundary loops of at least 3 points found
    int boundaryEdgeCount = 0;   ///< edges used by exactly one polygon
};

/// The trimline as the longest boundary loop. Edges are the consecutive
/// (cyclic) id pairs with distinct ids of every polygon of at least 3 points;
/// those used once are boundary edges. Loops are walked from the lowest id,
/// always taking the lowest-id neighbour whose edge is still free (so a rim
/// point shared by two loops, a bow-tie, is resolved deterministically); a
/// later loop must be strictly longer to be chosen. Null, empty or
/// polygon-free meshes, and closed meshes, give no loop.
TrimlineLoop extractTrimlineLoop(vtkPolyData* mesh);

/// Length-weighted centre of the closed polyline through `points`: (0,0,0)
/// for none, the point itself for one, the first point when the total length
/// is ≤ 1e-12.
Point3 loopCentroid(const std::vector<Point3>& points);

/// Distance of points to a closed trimline polyline. Owns its polyline and
/// locators; `distance` does not change the field but VTK locators are not
/// safe for concurrent queries: one thread at a time.
class SolidTrimlineField {
public:
    /// The polyline closes back from the last point to the first. With fewer
    /// than 2 points nothing is built and every distance is 1e30.
    /// `maxDistanceMm` (negative counts as 0) bounds the exact segment search;
    /// farther points get the distance to the nearest loop point.
    SolidTrimlineField(const std::vector<Point3>& loopPoints, double maxDistanceMm);
    ~SolidTrimlineField();
    SolidTrimlineField(const SolidTrimlineField&) = delete;
    SolidTrimlineField& operator=(const SolidTrimlineField&) = delete;

    /// Distance of `p` to the trimline (1e30 without a trimline). `segment`
    /// (optional) gets the nearest segment j, from point j to point j+1
    /// (cyclic), or for a point beyond the search radius the index of the
    /// nearest loop point; −1 when none. `parameter` (optional) gets the
    /// position along that segment, 0 … 1 (0 beyond the search radius).
    double distance(const double p[3], vtkIdType* segment = nullptr, double* parameter = nullptr) const;

    /// True when the polyline has at least one segment.
    bool hasLines() const;
    double maxDistanceMm() const { return maxDistanceMm_; }

private:
    double maxDistanceMm_ = 0.0;
    vtkSmartPointer<vtkPolyData> polyline_;
    vtkSmartPointer<vtkCellLocator> cellLocator_;
    vtkSmartPointer<vtkStaticPointLocator> pointLocator_;
    vtkSmartPointer<vtkGenericCell> cell_; ///< scratch cell of the segment search
    double bounds_[6] = {0, 0, 0, 0, 0, 0}; ///< of the polyline
};

/// How the rim is bent outward.
struct FlareParams {
    double flareAngleDeg = 15.0; ///< bend angle at the rim (degrees); ≤ 0 applies no flare
    double flareLipMm = 8.0;     ///< band next to the rim bent at the full angle (negative counts as 0)
    double flareBlendMm = 3.0;   ///< band behind the lip where the angle ramps up from 0 (negative counts as 0)
};

struct FlareResult {
    /// The flared copy of the liner; an unchanged copy when the flare stopped
    /// after copying; null when the input was null or empty.
    vtkSmartPointer<vtkPolyData> mesh;
    bool ok = false;                    ///< at least one point moved
    int movedVertexCount = 0;
    double meanRimDisplacementMm = 0.0; ///< mean displacement of the moved trimline points
    double bandMm = 0.0;                ///< lip + blend width used
    std::string error;                  ///< Turkish reason when not applied; empty for a zero angle or band
};

/// In-plane displacement of a strip bent along its arc length, sampled every
/// 0.01 mm from the band's inner edge (index 0, no movement) to the rim
/// (index ceil(band / 0.01)): `u` along the surface towards the rim (≤ 0,
/// the strip shortens), `v` along the outward normal.
struct FlareProfile {
    std::vector<double> u;
    std::vector<double> v;
};

/// The bend angle at arc length s is angle·smoothstep(s / ramp), or the full
/// angle for ramp ≤ 1e-9; the table integrates (cos φ − 1, sin φ) by the
/// trapezoid rule. Empty for band ≤ 1e-9.
FlareProfile flareProfile(double bandMm, double rampMm, double angleDeg);

/// Widest flare band applyTrimlineFlare bends, mm.
inline constexpr double kMaxFlareBandMm = 1000.0;

/// Bends the band of width lip + blend next to the trimline outward, as a
/// strip bent along its arc length by an angle that ramps (smoothstep) from 0
/// at the band's inner edge to the full angle over the blend width and stays
/// full across the lip. The bend happens in the plane of the outward surface
/// normal and the surface direction towards the rim, both smoothed along the
/// loop. The displacement profile is integrated once into a table at 0.01 mm
/// steps. `loop` must be the trimline of `liner` (its ids index its points).
/// A band wider than kMaxFlareBandMm or an angle that is not finite is an
/// error (the mesh comes back unbent).
FlareResult applyTrimlineFlare(vtkPolyData* liner, const TrimlineLoop& loop, const FlareParams& params);

} // namespace helmet::shell
