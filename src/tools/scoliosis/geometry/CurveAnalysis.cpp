/*
 * Turns a spine line into graded coronal curves in stages, each reading the values left by the one
 * before. detectCurves smooths the line, takes its tilt at each level, thins the tilt extrema and
 * makes a curve from each wide enough pair; classifySpineLine then sorts these into three regional
 * records and adds the sagittal angles and balance. mergeRadiographCurves overwrites records in a
 * copy of that summary. The Lenke, Rigo and treatment functions read only the summary and clinical
 * data handed to them, so they describe radiograph values only when given the merged summary. No
 * state is kept between calls.
 */
#include "tools/scoliosis/geometry/CurveAnalysis.h"

#include "scene/GeometryInputChecks.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace scoliosis {

namespace {

constexpr double kCurveRadToDeg = 180.0 / std::numbers::pi;
// Shared by Curve::structural and the Lenke typing, so both count exactly 25 degrees as
// structural. The 25 degree limits of the treatment indication are separate literals.
constexpr double kStructuralCobb = 25.0;

// Lean from the vertical in the plane of coordinate `axis` (0 coronal, 1
// sagittal) and z, from the point above minus the point below; positive when
// the upper part lies further along +axis.
double tiltAt(const std::vector<Vec3>& line, std::size_t level, std::size_t axis)
{
    // The end levels have a neighbour on one side only, so they use themselves as the other point;
    // the test for 0 also keeps the unsigned index from wrapping.
    const Vec3& above = line[level == 0 ? 0 : level - 1];
    const Vec3& below = line[std::min(level + 1, line.size() - 1)];
    const double d = above[axis] - below[axis];
    const double dz = above[2] - below[2];
    if (std::abs(d) < 1e-9 && std::abs(dz) < 1e-9)
        return 0.0;
    // Flipping d together with a negative dz treats the segment as if it ran upwards, which keeps
    // the angle within -90 to 90 degrees. With d = 10 and dz = 40 the tilt is about 14 degrees;
    // with d = -10 and dz = -40 it is the same.
    const double s = dz >= 0.0 ? 1.0 : -1.0;
    return std::atan2(s * d, std::abs(dz)) * kCurveRadToDeg;
}

// The larger of min(a, b) and min(max(a, b), c). For 2, 9, 4 that is max(2, min(9, 4)) = 4, so a
// single outlier in the middle is dropped.
double median3(double a, double b, double c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Drops the middle one of three successive extrema that do not alternate,
// the first such triple first, until every triple alternates.
void keepAlternating(std::vector<std::size_t>& extrema, const std::vector<double>& tilt)
{
    bool removed = true;
    while (removed && extrema.size() >= 3) {
        removed = false;
        for (std::size_t k = 0; k + 2 < extrema.size(); ++k) {
            const double next = tilt[extrema[k + 2]] - tilt[extrema[k + 1]];
            const double previous = tilt[extrema[k + 1]] - tilt[extrema[k]];
            // Two steps in the same direction, or a step of zero, give a product of at least 0.
            // Tilts 0, 4, 9 give 5 * 4 = 20, so the 4 goes. Only middle entries are erased, so the
            // first and last extremum stay.
            if (next * previous >= 0.0) {
                extrema.erase(extrema.begin() + static_cast<std::ptrdiff_t>(k + 1));
                removed = true;
                // The erase shifts the later entries and can spoil a triple already checked, so
                // the scan starts again from the top.
                break;
            }
        }
    }
}

// Merges the smallest swing between neighbouring extrema into its
// neighbours until every swing is at least max(minAngle, 0.5).
void mergeSmallSwings(std::vector<std::size_t>& extrema, const std::vector<double>& tilt, double minAngle)
{
    // The floor of 0.5 degrees makes tiny ripples merge even when the caller asks for a minAngle
    // of 0.
    const double threshold = std::max(minAngle, 0.5);
    while (extrema.size() >= 3) {
        std::size_t smallest = 0;
        double smallestSwing = std::abs(tilt[extrema[1]] - tilt[extrema[0]]);
        for (std::size_t k = 1; k + 1 < extrema.size(); ++k) {
            const double swing = std::abs(tilt[extrema[k + 1]] - tilt[extrema[k]]);
            if (swing < smallestSwing) {
                smallest = k;
                smallestSwing = swing;
            }
        }
        if (smallestSwing >= threshold)
            return;
        const auto at = extrema.begin() + static_cast<std::ptrdiff_t>(smallest);
        // At either end of the list just the inner extremum of the swing goes, so the line's first
        // and last level remain as limits. Elsewhere both go, which joins the three swings into
        // one: tilts 0, 12, 9, 20 with a threshold of 5 become 0, 20.
        if (smallest == 0)
            extrema.erase(at + 1);
        else if (smallest + 2 == extrema.size())
            extrema.erase(at);
        else
            extrema.erase(at, at + 2);
        // A removal at an end can leave neighbours with equal tilts, so alternation is restored
        // before the next smallest swing is sought.
        keepAlternating(extrema, tilt);
    }
}

CurveRegion regionOfApex(int apex)
{
    if (apex < 6)
        return CurveRegion::ProximalThoracic;
    return apex < 12 ? CurveRegion::MainThoracic : CurveRegion::ThoracolumbarLumbar;
}

// The curve between extrema a and b of the smoothed line: apex where the line
// lies farthest from the chord between the ends.
Curve curveBetween(
    const std::vector<Vec3>& smoothed, const std::vector<double>& tilt, std::size_t a, std::size_t b)
{
    const Vec3& top = smoothed[a];
    const Vec3& bottom = smoothed[b];
    // With both ends at the same height the interpolation by z below would divide by zero, so the
    // chord is then replaced by the mean x of the ends.
    const bool slanted = std::abs(top[2] - bottom[2]) > 1e-9;
    std::size_t apex = a + 1;
    double apexOffset = 0.0;
    for (std::size_t m = a + 1; m < b; ++m) {
        const Vec3& p = smoothed[m];
        // The chord is read at the height of the point. With ends at x 0, z 100 and x 20, z 0, a
        // point at x 12, z 75 meets the chord at x 5 and has an offset of +7, convex to the right.
        const double chordX = slanted ? top[0] + (bottom[0] - top[0]) * (p[2] - top[2]) / (bottom[2] - top[2])
                                      : (top[0] + bottom[0]) / 2.0;
        const double offset = p[0] - chordX;
        // The first inner level is taken unconditionally; after that only a strictly larger offset
        // wins, so of equal offsets the upper level becomes the apex.
        if (m == a + 1 || std::abs(offset) > std::abs(apexOffset)) {
            apex = m;
            apexOffset = offset;
        }
    }
    Curve curve;
    curve.cobb = std::abs(tilt[a] - tilt[b]);
    curve.upperLevel = static_cast<int>(a);
    curve.lowerLevel = static_cast<int>(b);
    curve.apexLevel = static_cast<int>(apex);
    // On a nearly straight span the sign of the offset is noise, so the tilts decide: a line that
    // bulges to +X leans towards +X at its lower end and away from it at its upper end, hence
    // tilt[b] > tilt[a].
    curve.convexRight = std::abs(apexOffset) > 1e-6 ? apexOffset > 0.0 : tilt[b] > tilt[a];
    curve.structural = curve.cobb >= kStructuralCobb;
    curve.region = regionOfApex(curve.apexLevel);
    curve.source = kCurveFromSurface;
    curve.surfaceCobb = curve.cobb;
    return curve;
}

// Only region and levels are set; cobb stays 0 and source stays kCurveNotFound, so comparisons by
// angle treat the record as absent while its levels can still be read.
Curve defaultRegionCurve(CurveRegion region)
{
    Curve curve;
    curve.region = region;
    switch (region) {
    case CurveRegion::ProximalThoracic:
        curve.upperLevel = 1;
        curve.lowerLevel = 5;
        curve.apexLevel = 3;
        break;
    case CurveRegion::MainThoracic:
        curve.upperLevel = 5;
        curve.lowerLevel = 11;
        curve.apexLevel = 8;
        break;
    case CurveRegion::ThoracolumbarLumbar:
        curve.upperLevel = 11;
        curve.lowerLevel = 16;
        curve.apexLevel = 14;
        break;
    }
    return curve;
}

// Returns a reference into `summary`, so callers overwrite the record through it. Both the surface
// choice and the radiograph merge use this mapping.
Curve& regionRecord(CurveSummary& summary, CurveRegion region)
{
    switch (region) {
    case CurveRegion::ProximalThoracic:
        return summary.proximalThoracic;
    case CurveRegion::ThoracolumbarLumbar:
        return summary.thoracolumbar;
    case CurveRegion::MainThoracic:
        break;
    }
    return summary.mainThoracic;
}

// Two neighbouring main thoracic curves cannot both be main thoracic: a
// lower one with its apex at T10 or below is thoracolumbar, else an upper one
// with its apex at T7 or above is proximal thoracic.
void repairRegions(std::vector<Curve>& curves)
{
    for (std::size_t i = 1; i < curves.size(); ++i) {
        if (curves[i - 1].region != CurveRegion::MainThoracic
            || curves[i].region != CurveRegion::MainThoracic)
            continue;
        // An end level lies between the apices of successive curves, so they differ by at least 2:
        // a lower apex of 9 or less implies an upper one of 7 or less, and one of the two tests
        // holds. Apices 7 and 11 relabel the lower curve, 6 and 9 the upper.
        if (curves[i].apexLevel >= 10)
            curves[i].region = CurveRegion::ThoracolumbarLumbar;
        else if (curves[i - 1].apexLevel <= 7)
            curves[i - 1].region = CurveRegion::ProximalThoracic;
    }
}

void chooseRegionalCurves(CurveSummary& summary)
{
    for (const CurveRegion region :
        {CurveRegion::ProximalThoracic, CurveRegion::MainThoracic, CurveRegion::ThoracolumbarLumbar}) {
        const Curve* largest = nullptr;
        // The strict comparison keeps the upper of two equal curves and ignores a cobb of 0. The
        // record is a copy, so `curves` still lists every detected curve afterwards.
        for (const Curve& curve : summary.curves)
            if (curve.region == region && curve.cobb > (largest ? largest->cobb : 0.0))
                largest = &curve;
        regionRecord(summary, region) = largest ? *largest : defaultRegionCurve(region);
    }
}

// Both limits belong to the normal grade: 10 and 40 give 1, 9.9 gives 0 and 40.1 gives 2.
std::uint8_t gradeKyphosis(double kyphosis)
{
    if (kyphosis < 10.0)
        return 0;
    return kyphosis > 40.0 ? 2 : 1;
}

// The first known sign of maturity decides and the later ones are not consulted: Risser 4 means no
// growth remaining even at age 11. Risser 0 is a real value, while a Sanders stage or age of 0
// counts as not given. With nothing known the patient is taken to be growing.
bool growthRemaining(const ClinicalData& clinical)
{
    if (clinical.risser >= 0)
        return clinical.risser < 3;
    if (clinical.sanders > 0)
        return clinical.sanders < 5;
    if (clinical.age > 0.0)
        return clinical.age < (clinical.sex == PatientSex::Male ? 15.0 : 14.0);
    return true;
}

// Limits are tested from the top down, so each test relies on the ones above having failed. 50 is
// still borderline and 40 still in the bracing range; 22 gives kIndicationConsiderBracing while
// growing, otherwise kIndicationObservation.
std::uint8_t indicationKind(bool valid, double cobb, bool growing)
{
    if (!valid || cobb <= 0.0)
        return kIndicationUnknown;
    if (cobb > 50.0)
        return kIndicationSurgical;
    if (cobb > 40.0)
        return kIndicationBorderline;
    if (cobb >= 25.0)
        return growing ? kIndicationBracing : kIndicationObservation;
    if (cobb >= 20.0)
        return growing ? kIndicationConsiderBracing : kIndicationObservation;
    return kIndicationObservation;
}

std::uint8_t menarcheCriterion(const ClinicalData& clinical)
{
    switch (clinical.sex) {
    case PatientSex::Male:
        // Male patients get a met criterion, so that this one cannot hold back
        // srsBracingCriteriaMet.
        return kCriterionMet;
    case PatientSex::Female:
        switch (clinical.menarche) {
        case MenarcheStatus::NotYet:
            return kCriterionMet;
        case MenarcheStatus::Occurred:
            return clinical.monthsSinceMenarche < 12 ? kCriterionMet : kCriterionNotMet;
        case MenarcheStatus::Unknown:
            break;
        }
        break;
    case PatientSex::Unknown:
        break;
    }
    return kCriterionUnknown;
}

} // namespace

// An unknown age, Risser or Cobb criterion fails the test, whereas an unknown menarche passes,
// because that one is only checked for not being failed.
bool srsBracingCriteriaMet(const TreatmentIndication& indication)
{
    return indication.ageCriterion == kCriterionMet && indication.risserCriterion == kCriterionMet
        && indication.cobbCriterion == kCriterionMet && indication.treatmentCriterion == kCriterionMet
        && indication.menarcheCriterion != kCriterionNotMet;
}

std::vector<Vec3> smoothSpineLine(const std::vector<Vec3>& line)
{
    const std::size_t n = line.size();
    if (n < 3)
        return line;
    std::vector<Vec3> smoothed = line;
    // The median reads the untouched `line`, not `smoothed`, so the result doesn't depend on the
    // order of levels. Values 0, 0, 30, 0, 0 become all 0 here, before the averaging below could
    // spread the spike to its neighbours.
    for (std::size_t i = 1; i + 1 < n; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            smoothed[i][c] = median3(line[i - 1][c], line[i][c], line[i + 1][c]);
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass needs its own copy; reading values already averaged in the same pass would
        // drag the smoothing down the line.
        const std::vector<Vec3> previous = smoothed;
        for (std::size_t i = 1; i + 1 < n; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                smoothed[i][c] = 0.25 * previous[i - 1][c] + 0.5 * previous[i][c] + 0.25 * previous[i + 1][c];
    }
    return smoothed;
}

std::vector<Curve> detectCurves(const std::vector<Vec3>& line, double minAngle)
{
    const std::size_t n = line.size();
    if (n < 4 || !geom::allPointsUsable(line))
        return {};
    const std::vector<Vec3> smoothed = smoothSpineLine(line);
    std::vector<double> tilt(n);
    for (std::size_t j = 0; j < n; ++j)
        tilt[j] = tiltAt(smoothed, j, 0);

    std::vector<std::size_t> extrema {0};
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double into = tilt[i] - tilt[i - 1];
        const double after = tilt[i + 1] - tilt[i];
        // A plateau is recorded at its first level only, since the next one has `into` equal to 0.
        // Tilts 0, 5, 5, 8 record the first 5 although the tilt goes on rising; keepAlternating
        // then removes it.
        if ((into > 0.0 && after <= 0.0) || (into < 0.0 && after >= 0.0))
            extrema.push_back(i);
    }
    extrema.push_back(n - 1);
    keepAlternating(extrema, tilt);
    mergeSmallSwings(extrema, tilt, minAngle);

    std::vector<Curve> curves;
    for (std::size_t k = 0; k + 1 < extrema.size(); ++k) {
        const std::size_t a = extrema[k];
        const std::size_t b = extrema[k + 1];
        // The merge stops once two extrema are left, however small their swing, so the angle is
        // checked again here. curveBetween also needs at least one level strictly between the ends
        // to serve as apex.
        if (std::abs(tilt[a] - tilt[b]) < minAngle || b <= a + 1)
            continue;
        curves.push_back(curveBetween(smoothed, tilt, a, b));
    }
    return curves;
}

double sagittalAngleBetween(const std::vector<Vec3>& line, int a, int b)
{
    if (line.empty() || !geom::allPointsUsable(line))
        return 0.0;
    const int last = static_cast<int>(line.size()) - 1;
    // Clamping relies on the empty line having been turned away, as `last` would be -1. Levels
    // beyond the end can fall together: 18 and 25 on a line of 19 points both become 18, and the
    // result is 0.
    a = std::clamp(a, 0, last);
    b = std::clamp(b, 0, last);
    if (a == b)
        return 0.0;
    // The whole line is smoothed, not just the section, so the tilts at `a` and `b` also draw on
    // points outside it.
    const std::vector<Vec3> smoothed = smoothSpineLine(line);
    return std::abs(
        tiltAt(smoothed, static_cast<std::size_t>(a), 1) - tiltAt(smoothed, static_cast<std::size_t>(b), 1));
}

CurveSummary classifySpineLine(const std::vector<Vec3>& line)
{
    CurveSummary summary;
    if (line.size() != kSpineLevelCount || !geom::allPointsUsable(line))
        return summary;
    summary.curves = detectCurves(line, 5.0);
    // Must run before the regional choice, which goes by each curve's region; otherwise two main
    // thoracic curves would compete for one record and the smaller be lost from the records.
    repairRegions(summary.curves);
    chooseRegionalCurves(summary);
    summary.kyphosis = sagittalAngleBetween(line, 5, 12);
    summary.lordosis = sagittalAngleBetween(line, 13, 18);
    summary.sagittalGrade = gradeKyphosis(summary.kyphosis);
    // The line's first and last points are the C7 and S1 of the landmarks.
    summary.coronalOffset = line.front()[0] - line.back()[0];
    summary.sagittalOffset = line.front()[1] - line.back()[1];
    summary.valid = true;
    return summary;
}

CurveSummary classifyCurves(const TorsoLandmarks& landmarks)
{
    return classifySpineLine(spineLine(landmarks));
}

// Only the regional records, the kyphosis with its grade and the lordosis change. `curves`,
// `valid`, proximalStructural and the Lenke and Rigo types are carried over from `surface` as they
// are.
CurveSummary mergeRadiographCurves(const CurveSummary& surface, const ClinicalData& clinical)
{
    CurveSummary merged = surface;
    for (const RadiographCurve& entered : clinical.radiographCurves) {
        // Written as a negation so that a NaN angle is skipped as well as zero and negative ones.
        if (!(entered.cobb > 0.0))
            continue;
        const CurveRegion region = entered.region == CurveRegion::ProximalThoracic
                || entered.region == CurveRegion::ThoracolumbarLumbar
            ? entered.region
            : CurveRegion::MainThoracic;
        Curve& target = regionRecord(merged, region);
        // A record an earlier entry replaced already holds the surface value.
        if (target.source != kCurveFromRadiograph)
            target.surfaceCobb = target.source == kCurveFromSurface ? target.cobb : 0.0;
        target.cobb = entered.cobb;
        target.upperLevel = std::clamp(entered.upper, 0, kSpineLevelCount - 1);
        target.lowerLevel = std::clamp(entered.lower, 0, kSpineLevelCount - 1);
        // std::clamp needs its upper bound not below its lower one, so entries with the levels
        // swapped, such as upper 11 and lower 5, get the apex 11.
        target.apexLevel
            = std::clamp(entered.apex, target.upperLevel, std::max(target.upperLevel, target.lowerLevel));
        target.convexRight = entered.convexRight;
        target.structural = target.cobb >= kStructuralCobb;
        target.region = region;
        target.source = kCurveFromRadiograph;
        merged.radiographMerged = true;
    }
    // A negative angle means not entered; 0 is a real value and replaces the surface one. The
    // grade is renewed with the kyphosis so that the two agree.
    if (clinical.kyphosis >= 0.0) {
        merged.kyphosis = clinical.kyphosis;
        merged.sagittalGrade = gradeKyphosis(merged.kyphosis);
    }
    if (clinical.lordosis >= 0.0)
        merged.lordosis = clinical.lordosis;
    return merged;
}

std::uint8_t lenkeCurveType(const CurveSummary& summary)
{
    const double pt = summary.proximalThoracic.cobb;
    const double mt = summary.mainThoracic.cobb;
    const double tl = summary.thoracolumbar.cobb;
    const double largest = std::max({pt, mt, tl});
    if (!(largest >= kNoCurveCobb))
        return kLenkeNoCurve;
    // Exact comparison works because `largest` is a copy of one of the three values. The sum gives
    // 1 alone, 2 with a structural proximal curve, 3 with a structural lumbar one and 4 with both:
    // 30, 45, 20 gives 2.
    if (mt == largest)
        return static_cast<std::uint8_t>(
            1 + (pt >= kStructuralCobb ? 1 : 0) + (tl >= kStructuralCobb ? 2 : 0));
    if (tl == largest) {
        if (mt >= kStructuralCobb)
            return pt >= kStructuralCobb ? 4 : 6;
        return 5;
    }
    // Reached when the proximal curve is strictly the largest; the lumbar angle plays no part
    // here, so 40, 30, 28 gives 2.
    return mt >= kStructuralCobb ? 2 : 1;
}

// The first matching rule wins, so their order matters. coronalOffset and lumbarShiftGrade must be
// filled in beforehand. A main curve of 32 with a lumbar one of 26 and an offset of 14 mm gives 3;
// with 8 mm it gives 4.
std::uint8_t rigoClassification(const CurveSummary& summary)
{
    const double mt = summary.mainThoracic.cobb;
    const double tl = summary.thoracolumbar.cobb;
    const int lumbarApex = summary.thoracolumbar.apexLevel;
    const double imbalance = std::abs(summary.coronalOffset);
    if (!(std::max({summary.proximalThoracic.cobb, mt, tl}) >= kNoCurveCobb))
        return kRigoNoCurve;
    if (tl > mt + 5.0 && tl >= 15.0)
        return lumbarApex < 14 ? 8 : 7;
    if (mt >= 20.0 && tl >= 20.0)
        return imbalance > 10.0 ? 3 : 4;
    if (tl < 15.0 && imbalance < 10.0)
        return summary.lumbarShiftGrade == 0 ? 5 : 6;
    if (tl < 10.0)
        return 2;
    // The lumbar angle is at least 10 here, so the apex belongs to an actual curve and not to the
    // default span of the region.
    return lumbarApex < 14 ? 1 : 0;
}

std::uint8_t gradeRelativeShift(double shiftMm, double widthMm)
{
    // Rejects a zero, negative or NaN width before the division. A shift of -24 mm on a width of
    // 200 mm gives the ratio 0.12 and grade 1.
    if (!(widthMm > 0.0))
        return 0;
    const double ratio = std::abs(shiftMm) / widthMm;
    if (ratio < 0.08)
        return 0;
    return ratio < 0.16 ? 1 : 2;
}

TreatmentIndication assessTreatmentIndication(const CurveSummary& summary, const ClinicalData& clinical)
{
    // Ties go to the main thoracic curve, and the proximal one takes over only when strictly
    // larger. The pointer refers into `summary` and is used only during this call.
    const Curve* decisive = summary.thoracolumbar.cobb > summary.mainThoracic.cobb ? &summary.thoracolumbar
                                                                                   : &summary.mainThoracic;
    if (summary.proximalThoracic.cobb > decisive->cobb)
        decisive = &summary.proximalThoracic;

    TreatmentIndication indication;
    indication.decisiveCobb = decisive->cobb;
    indication.fromRadiograph = decisive->source == kCurveFromRadiograph;
    indication.growthRemaining = growthRemaining(clinical);
    // Without a valid summary or a positive angle the Cobb criterion stays unknown instead of not
    // met, in step with indicationKind, which returns kIndicationUnknown in the same cases.
    const bool graded = summary.valid && indication.decisiveCobb > 0.0;
    indication.kind = indicationKind(summary.valid, indication.decisiveCobb, indication.growthRemaining);
    if (clinical.age > 0.0)
        indication.ageCriterion = clinical.age < 10.0 ? kCriterionNotMet : kCriterionMet;
    if (clinical.risser >= 0)
        indication.risserCriterion = clinical.risser <= 2 ? kCriterionMet : kCriterionNotMet;
    if (graded)
        indication.cobbCriterion = indication.decisiveCobb >= 25.0 && indication.decisiveCobb <= 40.0
            ? kCriterionMet
            : kCriterionNotMet;
    indication.treatmentCriterion = clinical.previousTreatment ? kCriterionNotMet : kCriterionMet;
    indication.menarcheCriterion = menarcheCriterion(clinical);
    return indication;
}

} // namespace scoliosis
