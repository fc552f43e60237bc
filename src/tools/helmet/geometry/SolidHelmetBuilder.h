#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class vtkPolyData;

namespace helmet::shell {

/// How the liner becomes a solid shell (mm, degrees, cm³).
struct SolidHelmetParams {
    double wallMm = 4.0;                 ///< wall at the crown
    double rimWallMm = 3.0;              ///< wall at the trimline (negative counts as 0)
    double thicknessTransitionMm = 25.0; ///< distance from the trimline over which the wall grows (at least 0.001)
    double minWallTargetMm = 3.0;        ///< thinnest acceptable wall
    double flareAngleDeg = 15.0;         ///< rim flare angle; ≤ 0 switches the flare off
    double flareLipMm = 8.0;             ///< flare lip width
    double flareBlendMm = 3.0;           ///< flare blend width
    double rimRounding = -1.0;           ///< rounding of the rim strip; negative gives 0.55
    int rimRows = 16;                    ///< rows of the rim strip, clamped to 1 … 64
    int rimMode = 0;                     ///< 1 closes the rim by tapering the faces together
    double threeWeekGrowthCc = -1.0;     ///< growth allowance of the volume gate; negative = not given
    double headCircumferenceCm = 0.0;    ///< estimates the allowance when it is not given; 0 = none
    double referencePlaneOffsetMm = 2.0; ///< volume-gate plane beyond the highest rim point (negative counts as 0)
    bool checkSelfIntersections = false; ///< run the self-intersection test (slow on large shells)
};

/// What was built and what passed. Copying shares the meshes.
struct SolidHelmetResult {
    vtkSmartPointer<vtkPolyData> liner;        ///< cleaned, triangulated, possibly flared liner that was thickened
    vtkSmartPointer<vtkPolyData> outerSurface; ///< outer offset surface
    vtkSmartPointer<vtkPolyData> solid;        ///< the closed solid shell
    double crownWallMm = 0.0;      ///< wall at the liner point farthest from the trimline
    double trimlineWallMm = 0.0;   ///< mean wall at the trimline points (minWallMm when there are none)
    double minWallMm = 0.0;
    double maxWallMm = 0.0;
    bool minWallOk = false;        ///< minWallMm + 0.1 ≥ minWallTargetMm
    double finalTrimlineWallMedianMm = -1.0; ///< across the rim of the finished solid (−1 = not measured)
    double finalTrimlineWallMinMm = -1.0;
    bool flareApplied = false;
    double flareAngleDeg = 0.0;
    double flareBandMm = 0.0;
    double flareRimDisplacementMm = 0.0;
    double trimlinePerimeterMm = 0.0;
    int boundaryLoopCount = 0;     ///< boundary loops of the liner (the trimline plus openings)
    int boundaryEdgeCount = -1;    ///< of the solid
    int nonManifoldEdgeCount = -1; ///< of the solid
    bool watertight = false;
    bool manifold = false;
    int componentCount = 0;
    std::int64_t selfIntersectionPairs = -1; ///< −1 = not tested
    bool volumeChecked = false;    ///< the inner-volume gate was evaluated
    bool volumeOk = false;
    double innerVolumeCc = 0.0;    ///< cavity beyond the reference plane
    double headVolumeCc = 0.0;     ///< head beyond the reference plane
    double growthAllowanceCc = 0.0;
    bool growthEstimated = false;  ///< the allowance came from the head circumference
    double requiredVolumeCc = 0.0; ///< head + allowance
    std::array<double, 3> referencePlaneOrigin {0.0, 0.0, 0.0};
    std::array<double, 3> referencePlaneNormal {0.0, 0.0, 0.0}; ///< unit, towards the crown
    bool ok = false;               ///< watertight, manifold and no self-intersection found
    std::vector<std::string> warnings; ///< Turkish lines in the order raised
};

/// Turns the inner liner of a cranial helmet (an open cap whose free edge is
/// the trimline) into a closed, printable shell and checks it: flares the rim
/// outward, thickens the liner outward with a wall that grows (smoothstep)
/// from the rim value at the trimline to the crown value, closes the rim,
/// then counts components, open and non-manifold edges, optionally
/// self-intersections, measures the wall (also across the finished rim) and
/// asks whether the cavity beyond a plane just above the rim holds the head
/// plus three weeks of growth.
class SolidHelmetBuilder {
public:
    /// Never throws for bad geometry: every problem is a warning and the
    /// result's flags say what was built and what passed. A liner or head
    /// with a non-finite point or out of scale (geom::pointsUsable) or a
    /// non-finite parameter builds nothing and says why. The inputs are not
    /// changed; `head` (the patient scan) may be null, which only skips the
    /// volume gate. Stateless; runs on the calling thread.
    static SolidHelmetResult build(vtkPolyData* innerLiner, vtkPolyData* head, const SolidHelmetParams& params);
};

/// wall(d) = rim + (crown − rim)·smoothstep(d / transition) with rim =
/// max(rimWallMm, 0), crown = max(wallMm, rim), transition =
/// max(thicknessTransitionMm, 0.001): the wall at distance d from the trimline.
double wallAtTrimlineDistance(const SolidHelmetParams& params, double distanceMm);

/// The three-week growth allowance estimated from the head: the first-order
/// volume change of a head whose circumference grows by 21/30.4375 cm, volume
/// growing with the cube of the circumference. 0 for a circumference ≤ 0.
double estimatedThreeWeekGrowthCc(double headVolumeCc, double headCircumferenceCm);

} // namespace helmet::shell
