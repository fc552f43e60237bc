#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"

#include <cstdint>
#include <vector>

/// Curve analysis of the spine line and its clinical grading: the coronal
/// curves with their Cobb-like angles, the three regional curves, the sagittal
/// angles, the trunk balance, the Lenke and Rigo types, the merge of the
/// curves entered from a radiograph and the treatment indication.
///
/// Degrees and millimetres in the aligned torso frame (+X the patient's
/// right, +Y anterior, +Z up). Spine lines list their points by level, top
/// first: 0 = C7, 1-12 = T1-T12, 13-17 = L1-L5, 18 = S1. Pure functions over
/// values; any thread.
namespace scoliosis {

struct TorsoLandmarks;

/// Where a curve record comes from.
inline constexpr std::uint8_t kCurveNotFound = 0; ///< the default span of its region
inline constexpr std::uint8_t kCurveFromSurface = 1;
inline constexpr std::uint8_t kCurveFromRadiograph = 2;

/// One coronal curve.
struct Curve {
    double cobb = 0.0; ///< degrees: difference of the coronal tilts at the two end levels
    int upperLevel = 0;
    int lowerLevel = 0;
    int apexLevel = 0;
    bool convexRight = true; ///< the apex lies on the +X side of the chord between the ends
    bool structural = false; ///< cobb >= 25
    CurveRegion region = CurveRegion::MainThoracic;
    std::uint8_t source = kCurveNotFound; ///< "found" when not kCurveNotFound
    /// The surface value: `cobb` for a surface curve; after a radiograph
    /// replaced the record, the previous surface `cobb` (0 when not found).
    double surfaceCobb = 0.0;
};

struct CurveSummary {
    Curve proximalThoracic; ///< region 0
    Curve mainThoracic; ///< region 1
    Curve thoracolumbar; ///< region 2 (thoracolumbar/lumbar)
    std::vector<Curve> curves; ///< every curve detected on the surface, top first
    std::vector<RotationSample> rotation; ///< filled by the workflow (sectionRotationProfile)
    double kyphosis = 0.0; ///< degrees, T5-T12
    double lordosis = 0.0; ///< degrees, L1-S1
    double coronalOffset = 0.0; ///< mm, C7.x - S1.x (positive: C7 right of S1)
    double sagittalOffset = 0.0; ///< mm, C7.y - S1.y (positive: C7 in front of S1)
    double atr = 0.0; ///< degrees, largest angle of trunk rotation of the back
    double ribHump = 0.0; ///< mm, height difference of the two sides of the back there
    std::uint8_t lenkeType = 1; ///< 1-6, kLenkeNoCurve (0) without a curve
    std::uint8_t lumbarShiftGrade = 0; ///< lumbar modifier: 0 A, 1 B, 2 C
    std::uint8_t sagittalGrade = 1; ///< kyphosis modifier: 0 -, 1 N, 2 +
    std::uint8_t rigoType = 0; ///< 0-8: A1, A2, A3, B1, B2, C1, C2, E1, E2; kRigoNoCurve (9) without a curve
    bool proximalStructural = false; ///< merged proximal thoracic cobb >= 25
    bool radiographMerged = false; ///< a radiograph curve replaced a region record
    bool valid = false; ///< computed from a complete spine line
};

/// Values of TreatmentIndication::kind.
enum : std::uint8_t {
    kIndicationUnknown = 0, ///< analysis required
    kIndicationObservation = 1,
    kIndicationConsiderBracing = 2,
    kIndicationBracing = 3,
    kIndicationBorderline = 4,
    kIndicationSurgical = 5,
};

/// Values of the criterion fields of TreatmentIndication.
enum : std::uint8_t { kCriterionUnknown = 0, kCriterionMet = 1, kCriterionNotMet = 2 };

struct TreatmentIndication {
    std::uint8_t kind = kIndicationUnknown;
    double decisiveCobb = 0.0; ///< degrees, Cobb angle of the decisive curve
    bool fromRadiograph = false; ///< the decisive curve came from the radiograph
    bool growthRemaining = true; ///< the patient is taken to be still growing
    std::uint8_t ageCriterion = kCriterionUnknown; ///< age of at least 10 years
    std::uint8_t risserCriterion = kCriterionUnknown; ///< Risser 0 to 2
    std::uint8_t cobbCriterion = kCriterionUnknown; ///< Cobb from 25 to 40 degrees
    std::uint8_t treatmentCriterion = kCriterionMet; ///< no prior treatment
    std::uint8_t menarcheCriterion = kCriterionUnknown; ///< less than a year ago, not yet, or male
};

/// The SRS bracing criteria are met: age, Risser, Cobb and treatment met and
/// menarche not failed.
bool srsBracingCriteriaMet(const TreatmentIndication& indication);

/// Median of three per coordinate, then two passes of the 1/4, 1/2, 1/4
/// kernel; end points keep their values. Lines of fewer than 3 points come
/// back unchanged.
std::vector<Vec3> smoothSpineLine(const std::vector<Vec3>& line);

/// The coronal curves of `line` between alternating extrema of its smoothed
/// tilt, top first; swings below `minAngle` degrees (at least 0.5) are merged
/// into their neighbours. Empty for fewer than 4 points or a point that is
/// not usable (geom::allPointsUsable). Curves come with
/// `source` kCurveFromSurface and their region from the apex level
/// (< 6 proximal thoracic, < 12 main thoracic, else thoracolumbar/lumbar).
std::vector<Curve> detectCurves(const std::vector<Vec3>& line, double minAngle);

/// Difference of the smoothed sagittal tilts at levels `a` and `b` (clamped
/// to the line), in degrees, never negative; 0 for an empty line, one with
/// a point that is not usable, or a == b.
double sagittalAngleBetween(const std::vector<Vec3>& line, int a, int b);

/// Surface analysis of a spine line of 19 points, C7 first and S1 last
/// (curves at 5 degrees, regional records, T5-T12 kyphosis, L1-S1 lordosis,
/// sagittal grade, balance of C7 over S1). A region without a curve keeps its
/// default span (levels 1-5 apex 3, 5-11 apex 8, 11-16 apex 14, `source`
/// kCurveNotFound). A line without exactly 19 points, or with a point that
/// is not usable, gives the default summary, `valid` false.
CurveSummary classifySpineLine(const std::vector<Vec3>& line);

/// classifySpineLine of the spine line of `landmarks` (spineLine).
CurveSummary classifyCurves(const TorsoLandmarks& landmarks);

/// `surface` with its regional records replaced by the radiograph curves of
/// `clinical` whose cobb is above 0 (in order, a later one of a region
/// winning; `surfaceCobb` keeps the surface value), and its kyphosis and
/// lordosis by the entered values that are not negative.
CurveSummary mergeRadiographCurves(const CurveSummary& surface, const ClinicalData& clinical);

/// Below this Cobb angle, degrees, no regional curve is a scoliosis: the
/// spine is classified as having no curve (no Lenke or Rigo type).
inline constexpr double kNoCurveCobb = 10.0;
/// CurveSummary::lenkeType and rigoType of a spine without a curve.
inline constexpr std::uint8_t kLenkeNoCurve = 0;
inline constexpr std::uint8_t kRigoNoCurve = 9;

/// Lenke curve type 1-6 from the three regional cobb values (25 degrees
/// counts as structural; ties go to the main thoracic curve);
/// kLenkeNoCurve when all three are below kNoCurveCobb.
std::uint8_t lenkeCurveType(const CurveSummary& summary);

/// Rigo curve pattern type 0-8 (A1, A2, A3, B1, B2, C1, C2, E1, E2);
/// kRigoNoCurve when the three regional cobb values are below kNoCurveCobb.
std::uint8_t rigoClassification(const CurveSummary& summary);

/// Grade of |shift| / width: 0 below 0.08, 1 below 0.16, else 2; 0 when
/// width <= 0.
std::uint8_t gradeRelativeShift(double shiftMm, double widthMm);

/// Treatment indication and SRS bracing criteria of the decisive curve of
/// `summary` (usually the merged one) for the patient of `clinical`.
TreatmentIndication assessTreatmentIndication(const CurveSummary& summary, const ClinicalData& clinical);

} // namespace scoliosis
