#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class vtkPolyData;

/// The geometric ground of the scoliosis brace model: the ten torso
/// landmarks the user clicks, the principal axes of a torso scan, the torso
/// frame the workflow aligns the scan to, the aids for landmark picking and
/// the frame as a 4 x 4 matrix.
///
/// Lengths in millimetres, angles in degrees, points and vectors as x, y, z.
/// Left and right are the patient's own sides. The aligned torso frame has
/// +X from the left to the right anterior superior iliac spine (towards the
/// patient's right), +Y anterior, +Z up towards C7, its origin on the trunk
/// axis at the height of the midpoint of the two anterior superior iliac
/// spines; the back lies at negative Y.
///
/// Pure functions over value records and a read-only scan: no state, no
/// events, no texts. Any thread, as long as the scan is not modified
/// meanwhile. A unit vector that cannot be normalised (length at most 1e-12)
/// becomes (0, 0, 0). Nothing throws: a missing or unusable input gives the
/// documented defaults, and a scan or landmark that no operation should
/// produce (a coordinate that is not finite, a box kilometres wide) also
/// sets `error` to a translation key.
namespace scoliosis {

using Vec3 = std::array<double, 3>;

/// A scan whose points are not finite or out of scale (scene/GeometryInputChecks.h).
inline constexpr const char* kScanNotUsable = "scs_scan_not_usable";
/// A placed landmark whose coordinates are not finite or beyond the coordinate bound.
inline constexpr const char* kLandmarkNotUsable = "scs_landmark_not_usable";

/// The ten torso landmarks, by index. 1, 4, 6 and 8 are the left members of
/// the four left/right pairs; each partner is the next index.
enum class LandmarkIndex : std::uint8_t {
    C7 = 0, ///< spinous process of C7 (vertebra prominens); required
    AsisLeft = 1, ///< left anterior superior iliac spine; required
    AsisRight = 2, ///< right anterior superior iliac spine; required
    Pubis = 3, ///< pubic symphysis; optional, enables the anterior pelvic plane
    AxillaLeft = 4, ///< deepest point of the left armpit on the torso side
    AxillaRight = 5, ///< right armpit
    CrestLeft = 6, ///< left iliac crest, lateral top of the pelvis
    CrestRight = 7, ///< right iliac crest
    TrochanterLeft = 8, ///< left greater trochanter, most lateral point of the hip
    TrochanterRight = 9, ///< right greater trochanter
};

inline constexpr int kLandmarkCount = 10;

inline constexpr std::size_t toIndex(LandmarkIndex landmark)
{
    return static_cast<std::size_t>(landmark);
}

/// Key of a landmark ("c7", "asisL", ...): the name of its landmark events;
/// "" for an index above 9.
const char* landmarkKey(unsigned index);
/// Translation key of a landmark's short name ("scg_short_c7", "scg_short_asis_l",
/// ...) as the prompts and the torso guide show it; "" for an index above 9.
const char* landmarkNameKey(unsigned index);
/// Index of the other member of a left/right pair; -1 for C7, the pubis and
/// an index above 9.
int landmarkPartner(unsigned index);

/// The clicked landmarks. `point[i]` is meaningless where `placed[i]` is false.
struct LandmarkSet {
    std::array<bool, kLandmarkCount> placed {};
    std::array<Vec3, kLandmarkCount> point {};

    bool isPlaced(LandmarkIndex landmark) const { return placed[toIndex(landmark)]; }
    const Vec3& at(LandmarkIndex landmark) const { return point[toIndex(landmark)]; }
    void place(LandmarkIndex landmark, const Vec3& p)
    {
        placed[toIndex(landmark)] = true;
        point[toIndex(landmark)] = p;
    }
    /// C7 and both anterior superior iliac spines are placed.
    bool hasTriplet() const
    {
        return isPlaced(LandmarkIndex::C7) && isPlaced(LandmarkIndex::AsisLeft)
            && isPlaced(LandmarkIndex::AsisRight);
    }
};

/// Principal axes of a scan's sampled points (every s-th point, s = n / 40000,
/// at least 1). `secondAxis`, `minorAxis`, `mainAxis` form a right-handed
/// triple in that order.
struct PrincipalFrame {
    Vec3 centroid {0.0, 0.0, 0.0}; ///< mean of the sampled points
    Vec3 mainAxis {0.0, 0.0, 1.0}; ///< largest variance, turned so that z >= 0
    Vec3 secondAxis {1.0, 0.0, 0.0}; ///< normalised minorAxis x mainAxis
    Vec3 minorAxis {0.0, 1.0, 0.0}; ///< smallest variance; sign as the solver yields
    double minAlong = 0.0; ///< smallest projection on mainAxis from the centroid, <= 0
    double maxAlong = 0.0; ///< largest projection on mainAxis, >= 0
    double halfWidth = 0.0; ///< largest |projection| on secondAxis, >= 0
    bool upright = false; ///< |mainAxis.z| > 0.8
    bool valid = false; ///< maxAlong - minAlong > 0.001
    std::string error; ///< kScanNotUsable when the scan was refused, else empty
};

/// How a torso frame was built. The alignment accepts only 3 and 4.
enum class FrameSource : std::uint8_t {
    None = 0, ///< nothing built
    PrincipalAxes = 1, ///< principal axes of the scan (front and back undetermined)
    PrincipalAxesC7 = 2, ///< principal axes, anterior direction from C7
    Landmarks = 3, ///< ASIS line, C7 and the vertical reference
    LandmarksPelvicPlane = 4, ///< ASIS line and the pubis: the anterior pelvic plane
};

/// A rigid frame in scan coordinates.
struct TorsoFrame {
    Vec3 origin {0.0, 0.0, 0.0};
    Vec3 xAxis {1.0, 0.0, 0.0}; ///< lateral, towards the patient's right
    Vec3 yAxis {0.0, 1.0, 0.0}; ///< anterior
    Vec3 zAxis {0.0, 0.0, 1.0}; ///< up
    double pelvicObliquity = 0.0; ///< degrees between the ASIS line and the plane across the vertical
                                  ///< reference (landmark frames)
    double trunkTilt
        = 0.0; ///< degrees between zAxis and the scan's +Z: the lean the alignment removes (landmark frames)
    bool valid = false;
    FrameSource source = FrameSource::None;
    std::string error; ///< kScanNotUsable or kLandmarkNotUsable when refused, else empty
};

/// A camera pose: where the camera looks from, at what, and which way is up.
struct CameraPose {
    Vec3 focalPoint {0.0, 0.0, 0.0};
    Vec3 position {0.0, 0.0, 1.0};
    Vec3 viewUp {0.0, 0.0, 1.0};
};

/// A 4 x 4 matrix of doubles, row by row.
using FrameMatrix = std::array<double, 16>;

/// Principal axes of `scan` (covariance of at most about 40000 sampled
/// points, cyclic Jacobi eigen solver). The default frame (invalid) for a
/// null scan or one with fewer than 10 points; the default frame with
/// kScanNotUsable for a scan that is not usable. Points far from the bulk of
/// the scan (a stray scanner vertex, geom::withoutFarPoints) are left out.
PrincipalFrame principalFrame(vtkPolyData* scan);

/// The torso frame of `scan`, built in stages up to `mode`: 0 nothing; 1 the
/// principal-axes frame; 2 additionally the frame whose anterior direction
/// comes from C7 (needs a C7 at least 3 mm off the centre of the scan's
/// 15 mm slab around it); 3 additionally the landmark frame without the
/// pubis; 4 and above the landmark frame with the pubis when it is placed.
/// `principal` is principalFrame of the same scan. The result's `source`
/// is the last stage reached; `scan` may be null (no C7 stage then). A scan
/// or placed landmark that is not usable gives the default frame with `error` set.
/// The vertical reference of the landmark frame is the scan's +Z while the
/// torso's main axis lies within 15 degrees of it (a patient standing in the
/// scanner: the posture gives the pelvic obliquity), else the torso's own
/// main axis (turned towards C7 when the scan is not upright): a torso
/// scanned tilted comes out upright. A scan standing upside down aligns
/// upside down; its C7 then fails isPlausibleC7.
TorsoFrame torsoFrame(
    vtkPolyData* scan, const PrincipalFrame& principal, const LandmarkSet& landmarks, int mode);

/// The frame of the landmarks alone: x along the ASIS line, z from `upHint`
/// (or (0, 0, 1) when none; C7 - ASIS midpoint when the hint runs along the
/// ASIS line), y anterior; with a placed pubis, y is the normal of the
/// anterior pelvic plane. The origin is the ASIS midpoint moved onto the
/// centre of the scan's points within 30 mm of its height (scan may be
/// null). Invalid unless C7 and both ASIS are placed and the axes can be
/// built. `source` stays None: the caller sets it.
TorsoFrame landmarkFrame(const LandmarkSet& landmarks, vtkPolyData* scan, const Vec3* upHint);

/// Whether a clicked C7 at `p` lies high enough on the scan: above 60 % of
/// the principal extent, or also below 40 % when the scan is not upright (it
/// may stand upside down). True when the principal frame is not valid.
bool isPlausibleC7(const PrincipalFrame& principal, const Vec3& p);

/// Repairs left/right landmarks clicked on the wrong side of `frame` (needs
/// source 2 or above): a pair whose right member lies more than 10 mm left of
/// its left member is swapped; a lone member more than 10 mm on the wrong
/// side of the origin moves to its partner's slot. Returns the indices
/// changed, in the order of the changes (a swapped pair gives left, then right).
std::vector<int> fixLandmarkSides(const TorsoFrame& frame, LandmarkSet& landmarks);

/// The camera pose that shows where landmark `index` is clicked: C7 from
/// behind, the ASIS and pubis from the front, paired lateral landmarks from
/// the patient's own side, an index above 9 from the front; at `distance`
/// from the principal centroid. With a principal-axes frame (front and back
/// unknown) the camera stays on the side of `currentOffset` (focal point to
/// position). The default pose unless both frames are valid.
CameraPose landmarkCameraPose(const TorsoFrame& frame, const PrincipalFrame& principal, unsigned index,
    const Vec3& currentOffset, double distance);

/// The rigid transform from scan coordinates into the aligned torso frame.
FrameMatrix frameToMatrix(const TorsoFrame& frame);

/// A copy of `landmarks` with every placed point mapped by the affine part of
/// `matrix`; placed flags and unplaced points unchanged.
LandmarkSet transformLandmarks(const FrameMatrix& matrix, const LandmarkSet& landmarks);

} // namespace scoliosis
