#pragma once

#include "tools/helmet/geometry/SolidHelmetBuilder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// Options of the helmet assembly (vents and strap slots cut into the inner
/// liner, then the solid shell). The defaults are the values the shell build
/// job passes; it sets only the ear points and the solid options itself.
/// Lengths mm, angles radians.
namespace helmet::shell {

/// One requested strap slot.
struct StrapSlotSpec {
    std::array<double, 3> centre {0.0, 0.0, 0.0};
    std::array<double, 3> axis {0.0, 1.0, 0.0};   ///< preferred long axis
    std::array<double, 3> normal {0.0, 0.0, 0.0}; ///< no longer than 1e-9: taken from the surface
    double lengthMm = 20.0;
    double widthMm = 4.0;
    double depthMm = 15.0;
};

struct AssemblyOptions {
    std::vector<StrapSlotSpec> strapSlots;          ///< explicit slots, used as they are when not empty
    bool autoStrapSlots = true;                      ///< two automatic slots when strapSlots is empty
    std::vector<std::array<double, 3>> earPoints;    ///< seeds of the automatic slots, one slot each
    std::array<double, 3> strapSlotAxis {0.0, 1.0, 0.0}; ///< preferred long axis of the automatic slots
    bool ventsEnabled = true;
    std::int32_t maxVents = 16;                      ///< requested vents
    double minRadiusMm = 2.5;
    double maxRadiusMm = 6.0;
    double webMm = 4.0;                              ///< material kept between openings and to the trimline
    double flatnessToleranceMm = 0.35;               ///< sag tolerance of the curvature-limited vent radius
    double openEdgeClearanceMm = 10.0;               ///< floor of a vent's distance to the open edge
    double openEdgeRampMm = 20.0;                    ///< ramp width above it
    double forbiddenPointClearanceMm = 6.0;
    double forbiddenPointRampMm = 16.0;
    double planeClearanceMm = 8.0;
    double planeRampMm = 12.0;
    double capHalfAngleRad = 0.85;                   ///< half-angle of the cap that receives vents
    std::array<double, 3> capAxis {0.0, 0.0, 1.0};
    std::string zoneTypeArray = "helmetZoneType";    ///< liner point array of zone types ("" = none)
    std::int32_t forbiddenZoneType = 0;              ///< vertices of this zone type are forbidden
    std::string zoneIdArray = "helmetZoneId";        ///< liner point array of zone ids ("" = none)
    std::vector<std::int32_t> forbiddenZoneIds;      ///< vertices with one of these zone ids are forbidden
    std::vector<std::array<double, 3>> forbiddenPoints;
    bool planeEnabled = false;                       ///< keep vents away from a plane
    std::array<double, 3> planeNormal {0.0, 0.0, 1.0};
    double planeOffsetMm = 0.0;                      ///< distance = |n̂·p + offset|
    double slotClearanceMm = 8.0;                    ///< floor of a vent's distance to the strap slots
    double slotRampMm = 12.0;
    bool buildSolid = true;                          ///< build the solid around the punched liner
    SolidHelmetParams solid;                         ///< options of the solid build
    double volumeScale = 1.01;                       ///< factor of the solid's volume for scaledVolume
};

} // namespace helmet::shell
