#pragma once

#include "tools/scoliosis/geometry/TorsoFrame.h"

#include <string>
#include <vector>

class vtkPolyData;

/// The anatomy of an aligned torso scan estimated from the three clicked
/// landmarks (C7 and both anterior superior iliac spines): the landmarks the
/// user did not click, the points the user never clicks (S1, both PSIS, both
/// scapulae, xiphoid, upper front point, rib hump) and the spine line, the
/// groove of the back traced through stacked horizontal sections by dynamic
/// programming, each section then placed on the symmetry line of the back
/// about the groove (median surface per column, so noise and stray points
/// barely move it) and the line smoothed along the spine by a robust local
/// quadratic over 15 % of the S1-C7 length either way (SpineCurveFit.h). S1
/// is where that line meets S1's height.
///
/// Coordinates are those of the aligned torso frame (TorsoFrame.h), in
/// millimetres. Pure functions of a read-only scan; any thread with an
/// unchanging scan. Nothing throws.
namespace scoliosis {

/// Spine levels along the spine line: 0 = C7, 1-12 = T1-T12, 13-17 = L1-L5, 18 = S1.
inline constexpr int kSpineLevelCount = 19;
inline constexpr int kThoracicLevelCount = 12;
inline constexpr int kLumbarLevelCount = 5;

/// The analysis landmarks. Every point is (0, 0, 0) until estimated; a point
/// counts as set when not all its coordinates are exactly 0 (isSet).
struct TorsoLandmarks {
    Vec3 c7 {}; ///< copied from the landmark set
    Vec3 upperFront {}; ///< most anterior midline point 20 mm below C7
    Vec3 xiphoid {}; ///< most anterior midline point at 55 % of the trunk height
    Vec3 pubis {}; ///< clicked, else the most anterior midline point below the ASIS
    Vec3 asisLeft {}; ///< copied
    Vec3 asisRight {}; ///< copied
    Vec3 psisLeft {}; ///< most posterior point 20-50 mm left of the midline, 25 mm above the ASIS
    Vec3 psisRight {}; ///< the same on the right
    Vec3 crestLeft {}; ///< clicked, else the leftmost point at the crest height
    Vec3 crestRight {}; ///< clicked, else the rightmost point at the crest height
    Vec3 trochanterLeft {}; ///< clicked, else the leftmost point at the trochanter height
    Vec3 trochanterRight {}; ///< clicked, else the rightmost point at the trochanter height
    Vec3 axillaLeft {}; ///< clicked, else the leftmost point 20 % of the trunk below C7
    Vec3 axillaRight {}; ///< clicked, else the rightmost point at that height
    Vec3 scapulaLeft {}; ///< most posterior point 45-95 mm left of the midline, 42 % below C7
    Vec3 scapulaRight {}; ///< the same on the right
    std::vector<Vec3> thoracicLevels; ///< T1 .. T12 on the spine line, T1 first
    std::vector<Vec3> lumbarLevels; ///< L1 .. L5, L1 first
    Vec3 s1 {}; ///< top of the sacrum on the back midline
    Vec3 ribHumpPoint {}; ///< most posterior point of the rib hump at the section of largest rotation
    bool ready = false; ///< the estimate is complete
    std::string error; ///< kScanNotUsable or kLandmarkNotUsable when refused, else empty
};

/// Not all three coordinates are exactly 0.
bool isSet(const Vec3& p);

/// All points of a scan ordered by 4 mm height buckets, for gathering
/// horizontal sections without reading the whole scan. Bucket b holds the
/// points whose int((z - zMin) / 4), clamped to the buckets, is b, in the
/// scan's point order. Empty for a null scan, one without points, or one
/// whose points are not usable (geom::pointsUsable). Read-only after
/// construction: any number of threads may gather sections at once.
class HeightBuckets {
public:
    static constexpr double kBucketMm = 4.0;

    explicit HeightBuckets(vtkPolyData* scan);

    bool empty() const { return points_.empty(); }
    double zMin() const { return zMin_; }
    double zMax() const { return zMax_; }

    /// The section at height `h` with half-width `w`: every point with
    /// |z - h| <= w, bucket by bucket upwards and, within a bucket, in the
    /// scan's order. `out` is cleared first.
    void pointsNear(double h, double w, std::vector<Vec3>& out) const;

private:
    std::vector<Vec3> points_; ///< the scan's points, sorted by bucket (stable)
    std::vector<std::size_t> first_; ///< bucket b spans points_[first_[b] .. first_[b + 1])
    double zMin_ = 0.0;
    double zMax_ = 0.0;
};

/// Estimates the analysis landmarks on `scan`, aligned to the torso frame,
/// with `landmarks` in the same frame. Not ready (all fields zero) for a null
/// or empty scan, without C7 and both ASIS placed, or when C7 lies less than
/// 50 mm above the ASIS midpoint; with `error` set for a scan or placed
/// landmark that is not usable, or a C7 more than geom::kMaxExtentMm above
/// the ASIS (kLandmarkNotUsable). Every other shortfall is absorbed by
/// fallbacks; a clicked pubis, crest, trochanter or axilla is copied, never
/// estimated. Points far from the bulk of the scan are left out.
TorsoLandmarks estimateLandmarks(vtkPolyData* scan, const LandmarkSet& landmarks);

/// The 19 points of the spine line indexed like the spine levels (C7, T1-T12,
/// L1-L5, S1); empty unless there are at least 12 thoracic and 5 lumbar points.
std::vector<Vec3> spineLine(const TorsoLandmarks& landmarks);

/// The midline valley of the back in one section at height `z`: the bottom of
/// the back profile (32 bins of 5 mm over x = -80 .. 80) whose smoothed depth
/// is a local extreme nearest to `x0` (within 35 mm), else the occupied bin
/// nearest to `x0`. `out` = (x, y of the bin's most posterior point, z).
/// False (out unchanged) for a section of fewer than 20 points or without a
/// back point in the bins.
bool spinalGroovePoint(const std::vector<Vec3>& section, Vec3& out, double x0, double z);

} // namespace scoliosis
