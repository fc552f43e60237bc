#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"

#include <array>

/// The heights of the brace's upper and lower edge in eight 45-degree
/// sectors around the trunk, from the analysis landmarks and the design's
/// trim margins, and their periodic Catmull-Rom interpolation at any angle.
///
/// Heights are z of the aligned torso frame in millimetres; angles in degrees
/// around the trunk axis (0 right, 90 front, 180 left, -90 back). Sector k
/// lies at 45 k degrees: 0 right, 1 right-front, 2 front, 3 left-front, 4
/// left, 5 left-back, 6 back, 7 right-back. Pure functions; any thread.
namespace scoliosis {

struct TorsoLandmarks;

struct TrimHeights {
    std::array<double, kTrimSectorCount> upper {}; ///< upper brace edge per sector
    std::array<double, kTrimSectorCount> lower {}; ///< lower brace edge per sector

    /// The sixteen values as the interpolation functions take them: upper at 0..7, lower at 8..15.
    std::array<double, 2 * kTrimSectorCount> packed() const;
};

/// The trim heights from the landmarks and the margins: below the axillae at
/// the sides, above the xiphoid at the front and below the scapulae at the
/// back on top; below the iliac crests (or relative to the trochanters where
/// the trochanter extension is on), above the pubis and above S1 at the
/// bottom; the diagonal sectors are the means of their neighbours.
TrimHeights trimHeights(const TorsoLandmarks& landmarks, const BraceTrim& trim);

/// trimHeights with the design's per-sector offsets added and every sector
/// widened about its mean to a band of at least 60 mm.
TrimHeights sectorTrimHeights(const TorsoLandmarks& landmarks, const BraceTrim& trim);

/// The uniform Catmull-Rom spline through the eight sector values `values`,
/// closed around the trunk, at `angle` (any value; wrapped). Returns
/// values[k] exactly at 45 k degrees. A non-finite angle is read as 0.
double catmullRomOctants(const double* values, double angle);

/// The upper and lower edge at `angle` from the sixteen packed values `heights`.
void trimBandAt(const double* heights, double& upper, double& lower, double angle);

/// How far height `z` lies inside the band at `angle`: min(z - lower,
/// upper - z); positive inside, negative outside, 0 on an edge.
double trimMarginAt(const double* heights, double angle, double z);

} // namespace scoliosis
