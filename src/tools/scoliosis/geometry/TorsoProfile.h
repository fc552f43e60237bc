#pragma once

#include "tools/scoliosis/geometry/TorsoFrame.h"

#include <string>
#include <vector>

class vtkPolyData;

/// The aligned torso described by horizontal sections: section bands between
/// the pelvis and C7 with the rotation of the back surface in each (the
/// surface angle of trunk rotation and the rib hump), and the torso profile,
/// the trunk axis with a typical radius per height, with its lookups.
///
/// Coordinates are those of the aligned torso frame (TorsoFrame.h), in
/// millimetres; angles in degrees, atan2(dy, dx) around the trunk axis (0
/// right, 90 front, +-180 left, -90 back). Pure functions over value records
/// and a read-only scan; any thread with an unchanging scan. Nothing throws.
namespace scoliosis {

struct TorsoLandmarks;
class HeightBuckets;

/// Scan points of one horizontal band, unordered.
using SectionBand = std::vector<Vec3>;

/// Rotation of the back surface in one band.
struct SectionRotation {
    double angle = 0.0; ///< degrees between the line of the two sides' most posterior points and x
    double humpHeight = 0.0; ///< mm, difference in y of those two points (of the smoothed back profile)
    bool rightProminent = true; ///< the right side's point is the more posterior one
    double z = 0.0; ///< mm, height of the band
    bool found = false; ///< both sides were found at least 10 mm apart in x
};

/// Trunk rotation of one section along the spine (the curve analysis keeps a list of them).
struct RotationSample {
    double z = 0.0; ///< mm, height of the section
    int level = 0; ///< index of the spine line point nearest in height
    double angle = 0.0; ///< degrees, positive when the right side of the back is the more posterior
};

/// The trunk axis at one height.
struct ProfileSample {
    double z = 0.0;
    double centerX = 0.0;
    double centerY = 0.0;
    double radius = 0.0; ///< median horizontal distance of the height's points from the centre, >= 20
};

/// Profile samples in ascending z, possibly with gaps.
using TorsoProfile = std::vector<ProfileSample>;

/// Bands of half-width 3 mm every `step` mm (15 when step < 2) from 12 % above
/// S1 to 12 % below C7 of the spine's length, each with at least 10 points;
/// `heights` holds the band heights in parallel. Both are cleared first and
/// stay empty for a null or empty scan, landmarks that are not ready, or a
/// spine shorter than 50 mm or longer than geom::kMaxExtentMm. A scan that
/// is not usable leaves them empty and sets `*error` (when given) to
/// kScanNotUsable; far points are left out.
void sliceTorsoContours(vtkPolyData* scan, const TorsoLandmarks& landmarks, std::vector<SectionBand>& bands,
    std::vector<double>& heights, double step, std::string* error = nullptr);
/// The same on the height buckets of an already checked scan.
void sliceTorsoContours(const HeightBuckets& buckets, const TorsoLandmarks& landmarks,
    std::vector<SectionBand>& bands, std::vector<double>& heights, double step);

/// The rotation of the back in `band` at height `z`, as a scoliometer laid
/// on the back reads it: the back half (points behind the band's mean y) as
/// a profile across the band, the median y per 2.5 mm column smoothed by a
/// robust local quadratic over 12.5 mm either way (robustLocalQuadratic; a
/// column with fewer than three neighbours keeps its line or its own
/// value), and the most posterior point of that profile at least 15 mm right
/// and left of the band's mean x. Scanner noise and a stray point move the
/// profile, not single points. Not found for fewer than 10 points or sides
/// less than 10 mm apart.
SectionRotation sectionRotation(const SectionBand& band, double z);

/// The band of largest rotation angle (strictly above 0), its angle, hump
/// and side those of the signed angles and humps of the measured bands
/// fitted along the height (robustLocalQuadratic over 45 mm either way,
/// with three or more measured bands); not found (z 0) without a measured
/// band. Bands beyond either list's length are ignored.
SectionRotation maxSectionRotation(const std::vector<SectionBand>& bands, const std::vector<double>& heights);

/// The signed trunk rotation of every measured band at a 15 mm step, with
/// the spine level nearest in height. Empty, as sliceTorsoContours, when
/// nothing can be sliced; `*error` as there.
std::vector<RotationSample> sectionRotationProfile(
    vtkPolyData* scan, const TorsoLandmarks& landmarks, std::string* error = nullptr);

/// The torso profile in bins of max(step, 2) mm over the scan's height: the
/// centre on the spine line's x and midway between the most posterior and
/// most anterior point within 40 mm of it, the median radius (at least 20),
/// smoothed once (1/4, 1/2, 1/4). Bins of fewer than 8 points are gaps.
/// Empty for a null or empty scan; empty with `*error` = kScanNotUsable for a
/// scan that is not usable. Far points are left out. O(points).
TorsoProfile buildTorsoProfile(
    vtkPolyData* scan, const TorsoLandmarks& landmarks, double step, std::string* error = nullptr);

/// Centre of the trunk axis at height `z`, linear between samples and held
/// beyond the ends; (0, 0) for an empty profile.
void profileCenterAt(const TorsoProfile& profile, double& x, double& y, double z);
/// Radius at height `z`, interpolated as the centre; 120 for an empty profile.
double profileRadiusAt(const TorsoProfile& profile, double z);
/// Angle of `p` around the trunk axis at its height, degrees.
double profileAngleAt(const TorsoProfile& profile, const Vec3& p);
/// Horizontal distance of `p` from the trunk axis at its height, mm.
double profileDistance(const TorsoProfile& profile, const Vec3& p);

} // namespace scoliosis
