#include "tools/scoliosis/geometry/CurveAnalysis.h"

#include "support/SyntheticTorso.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"

#include <algorithm>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace scoliosis;

constexpr double kPi = 3.14159265358979323846;
constexpr double kLevelSpacingMm = 25.0;

// A 19-point spine line, C7 at z = 480 down to S1 at z = 30, with the given
// lateral (x) and sagittal (y) offsets per level.
std::vector<Vec3> spine(const std::function<double(int)>& x, const std::function<double(int)>& y = {})
{
    std::vector<Vec3> line;
    for (int j = 0; j < 19; ++j)
        line.push_back({x(j), y ? y(j) : 0.0, 480.0 - kLevelSpacingMm * j});
    return line;
}

// A dense line, 1 mm apart, with a sine-shaped lateral deviation: the tilt
// -atan(x'(s)) swings between -atan(k) and atan(k), k = 2 pi A / wavelength,
// so every half wave between two inflections is a curve of 2 atan(k).
std::vector<Vec3> denseSine(double amplitudeMm, double wavelengthMm, int points)
{
    std::vector<Vec3> line;
    for (int j = 0; j < points; ++j)
        line.push_back({amplitudeMm * std::sin(2.0 * kPi * j / wavelengthMm), 0.0, 1000.0 - j});
    return line;
}

double amplitudeForCobb(double cobb, double wavelengthMm)
{
    return wavelengthMm * std::tan(cobb / 2.0 * kPi / 180.0) / (2.0 * kPi);
}

double bump(double centre, double sigma, int j)
{
    return std::exp(-0.5 * (j - centre) * (j - centre) / (sigma * sigma));
}

// A C curve convex to the right with its crest at T11.
std::vector<Vec3> thoracicCCurve()
{
    return spine([](int j) { return 35.0 * bump(11.0, 2.5, j); });
}

TEST(SpineLineSmoothingTest, KeepsLinesAndEndsAndDropsAStrayPoint)
{
    const std::vector<Vec3> two {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(smoothSpineLine(two), two);

    // Linear in every coordinate: the median and the kernel both keep it.
    const std::vector<Vec3> slanted
        = spine([](int j) { return 3.0 * j - 10.0; }, [](int j) { return -0.5 * j; });
    const std::vector<Vec3> smoothedSlant = smoothSpineLine(slanted);
    for (std::size_t i = 0; i < slanted.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(smoothedSlant[i][c], slanted[i][c], 1e-9) << i << " " << c;

    // One stray estimate (a landmark caught on a fold of the scan) is removed
    // by the median before the kernel could spread it; the ends stay.
    std::vector<Vec3> stray = spine([](int) { return 0.0; });
    stray[7][0] = 40.0;
    for (const Vec3& p : smoothSpineLine(stray))
        EXPECT_EQ(p[0], 0.0) << p[2];
    EXPECT_TRUE(detectCurves(stray, 5.0).empty());

    // End points keep their values; only what the kernel carries inwards moves.
    std::vector<Vec3> end = spine([](int) { return 0.0; });
    end[0][0] = 8.0;
    const std::vector<Vec3> smoothed = smoothSpineLine(end);
    EXPECT_EQ(smoothed[0][0], 8.0);
    EXPECT_EQ(smoothed[1][0], 3.0); // 0.25 x 8 + 0.5 x (0.25 x 8)
    EXPECT_EQ(smoothed[2][0], 0.5); // 0.25 x (0.25 x 8)
    EXPECT_EQ(smoothed[3][0], 0.0);
}

TEST(CurveDetectionTest, SineHalfWavesHaveTheClosedFormAngle)
{
    const double wavelength = 200.0;
    const double cobb = 30.0;
    const std::vector<Vec3> line = denseSine(amplitudeForCobb(cobb, wavelength), wavelength, 401);
    const std::vector<Curve> curves = detectCurves(line, 5.0);
    ASSERT_EQ(curves.size(), 4u);
    for (std::size_t k = 0; k < curves.size(); ++k) {
        const Curve& curve = curves[k];
        // Tolerance: the smoothing and the central difference lose about 0.03
        // degrees on a 200-point wavelength.
        EXPECT_NEAR(curve.cobb, cobb, 0.05) << k;
        EXPECT_EQ(curve.surfaceCobb, curve.cobb);
        // Ends at the inflections (steepest lean), apex at the crest between them.
        EXPECT_EQ(curve.upperLevel, 100 * static_cast<int>(k));
        EXPECT_EQ(curve.lowerLevel, 100 * static_cast<int>(k) + 100);
        EXPECT_EQ(curve.apexLevel, 100 * static_cast<int>(k) + 50);
        EXPECT_EQ(curve.convexRight, k % 2 == 0) << k; // the first crest lies at +x, the patient's right
        EXPECT_TRUE(curve.structural);
        EXPECT_EQ(curve.source, kCurveFromSurface);
    }
}

TEST(CurveDetectionTest, SwingsBelowTheMinimumAngleMergeAway)
{
    const double wavelength = 200.0;
    // The interior half waves' swings lie within 0.01 degrees of the target.
    EXPECT_TRUE(detectCurves(denseSine(amplitudeForCobb(4.9, wavelength), wavelength, 401), 5.0).empty());
    const std::vector<Curve> kept
        = detectCurves(denseSine(amplitudeForCobb(5.1, wavelength), wavelength, 401), 5.0);
    ASSERT_FALSE(kept.empty());
    for (const Curve& curve : kept) {
        EXPECT_GE(curve.cobb, 5.0);
        EXPECT_FALSE(curve.structural);
    }
    EXPECT_TRUE(detectCurves(std::vector<Vec3>(3, Vec3 {0, 0, 0}), 0.0).empty());
}

TEST(CurveDetectionTest, StraightLinesHaveNoCurve)
{
    for (const auto& x : std::vector<std::function<double(int)>> {
             [](int) { return 0.0; }, [](int j) { return 2.0 * j; }, [](int) { return -30.0; }}) {
        const CurveSummary summary = classifySpineLine(spine(x));
        EXPECT_TRUE(summary.valid);
        EXPECT_TRUE(summary.curves.empty());
        const struct {
            const Curve& curve;
            CurveRegion region;
            int upper, lower, apex;
        } spans[] = {{summary.proximalThoracic, CurveRegion::ProximalThoracic, 1, 5, 3},
            {summary.mainThoracic, CurveRegion::MainThoracic, 5, 11, 8},
            {summary.thoracolumbar, CurveRegion::ThoracolumbarLumbar, 11, 16, 14}};
        for (const auto& span : spans) {
            EXPECT_EQ(span.curve.region, span.region);
            EXPECT_EQ(span.curve.source, kCurveNotFound);
            EXPECT_EQ(span.curve.cobb, 0.0);
            EXPECT_EQ(span.curve.upperLevel, span.upper);
            EXPECT_EQ(span.curve.lowerLevel, span.lower);
            EXPECT_EQ(span.curve.apexLevel, span.apex);
            EXPECT_TRUE(span.curve.convexRight);
        }
        EXPECT_EQ(lenkeCurveType(summary), kLenkeNoCurve);
        EXPECT_EQ(rigoClassification(summary), kRigoNoCurve);
    }
    // The leaning line is off balance: C7 lies 36 mm to the left of S1.
    EXPECT_DOUBLE_EQ(classifySpineLine(spine([](int j) { return 2.0 * j; })).coronalOffset, -36.0);
}

TEST(CurveClassificationTest, IncompleteLinesGiveTheDefaultSummary)
{
    std::vector<Vec3> line = spine([](int j) { return 10.0 * std::sin(j); });
    line.pop_back();
    const CurveSummary summary = classifySpineLine(line);
    EXPECT_FALSE(summary.valid);
    EXPECT_TRUE(summary.curves.empty());
    EXPECT_EQ(summary.mainThoracic.source, kCurveNotFound);
    EXPECT_FALSE(classifySpineLine({}).valid);

    // A point that no estimate should give is refused, not graded.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e9}) {
        std::vector<Vec3> broken = thoracicCCurve();
        broken[9][0] = bad;
        EXPECT_FALSE(classifySpineLine(broken).valid) << bad;
        EXPECT_TRUE(detectCurves(broken, 5.0).empty()) << bad;
        EXPECT_EQ(sagittalAngleBetween(broken, 5, 12), 0.0) << bad;
    }
}

TEST(CurveClassificationTest, ThoracicCCurveAndItsCompensations)
{
    const CurveSummary summary = classifySpineLine(thoracicCCurve());
    ASSERT_TRUE(summary.valid);
    ASSERT_EQ(summary.curves.size(), 3u);
    const Curve& main = summary.mainThoracic;
    EXPECT_EQ(main.source, kCurveFromSurface);
    EXPECT_EQ(main.upperLevel, 8);
    EXPECT_EQ(main.lowerLevel, 14);
    EXPECT_EQ(main.apexLevel, 11); // T11 is still main thoracic (apex above 12)
    EXPECT_EQ(main.region, CurveRegion::MainThoracic);
    EXPECT_TRUE(main.convexRight);
    EXPECT_TRUE(main.structural);
    EXPECT_GT(main.cobb, 25.0);
    EXPECT_LT(main.cobb, 35.0);
    EXPECT_EQ(main.cobb, summary.curves[1].cobb);
    // Above and below, the line leans back: convex to the left, smaller.
    EXPECT_EQ(summary.proximalThoracic.apexLevel, 5);
    EXPECT_FALSE(summary.proximalThoracic.convexRight);
    EXPECT_EQ(summary.thoracolumbar.upperLevel, 14);
    EXPECT_EQ(summary.thoracolumbar.region, CurveRegion::ThoracolumbarLumbar);
    EXPECT_LT(summary.proximalThoracic.cobb, 25.0);
    EXPECT_LT(summary.thoracolumbar.cobb, 25.0);
    EXPECT_EQ(lenkeCurveType(summary), 1);
    EXPECT_DOUBLE_EQ(summary.coronalOffset, thoracicCCurve()[0][0] - thoracicCCurve()[18][0]); // C7.x - S1.x

    // A sine half wave between T6 and L2 puts the ends at its inflections.
    const CurveSummary sine
        = classifySpineLine(spine([](int j) { return 20.0 * std::sin(kPi * (j - 6) / 8.0); }));
    EXPECT_EQ(sine.mainThoracic.upperLevel, 6);
    EXPECT_EQ(sine.mainThoracic.lowerLevel, 14);
    EXPECT_EQ(sine.mainThoracic.apexLevel, 10);
}

TEST(CurveClassificationTest, NeighbouringThoracicCurvesAreToldApart)
{
    // Crests at T7 (right) and T10 (left): the lower one becomes thoracolumbar.
    const CurveSummary lower = classifySpineLine(
        spine([](int j) { return 15.0 * bump(7.0, 1.2, j) - 15.0 * bump(10.5, 1.2, j); }));
    EXPECT_EQ(lower.mainThoracic.apexLevel, 7);
    EXPECT_TRUE(lower.mainThoracic.convexRight);
    EXPECT_EQ(lower.thoracolumbar.apexLevel, 10);
    EXPECT_FALSE(lower.thoracolumbar.convexRight);
    EXPECT_EQ(lower.thoracolumbar.region, CurveRegion::ThoracolumbarLumbar);

    // Crests at T7 and T9: the upper one becomes proximal thoracic.
    const CurveSummary upper
        = classifySpineLine(spine([](int j) { return 15.0 * bump(6.5, 1.0, j) - 15.0 * bump(9.5, 1.0, j); }));
    EXPECT_EQ(upper.proximalThoracic.apexLevel, 7);
    EXPECT_EQ(upper.proximalThoracic.region, CurveRegion::ProximalThoracic);
    EXPECT_EQ(upper.mainThoracic.apexLevel, 9);
    EXPECT_EQ(upper.mainThoracic.source, kCurveFromSurface);
}

TEST(CurveClassificationTest, SagittalAnglesHaveTheClosedForm)
{
    // y = c (j - 8.5)^2 keeps its differences through the smoothing, so the
    // sagittal lean at level j is atan(-4 c (j - 8.5) / 50) and T5-T12 spans
    // 2 atan(14 c / 50).
    const struct {
        double kyphosis;
        std::uint8_t grade;
    } cases[] = {{30.0, 1}, {8.0, 0}, {10.0, 1}, {40.0, 1}, {45.0, 2}};
    for (const auto& c : cases) {
        const double curvature = 50.0 / 14.0 * std::tan(c.kyphosis / 2.0 * kPi / 180.0);
        const std::vector<Vec3> line
            = spine([](int) { return 0.0; }, [&](int j) { return curvature * (j - 8.5) * (j - 8.5); });
        const CurveSummary summary = classifySpineLine(line);
        EXPECT_NEAR(summary.kyphosis, c.kyphosis, 1e-9);
        EXPECT_EQ(summary.sagittalGrade, c.grade) << c.kyphosis;
        EXPECT_NEAR(summary.sagittalOffset, -18.0 * curvature, 1e-9); // C7 lies behind S1
        EXPECT_NEAR(sagittalAngleBetween(line, 12, 5), summary.kyphosis, 1e-12);
        EXPECT_EQ(sagittalAngleBetween(line, -3, 40), sagittalAngleBetween(line, 0, 18));
        EXPECT_EQ(sagittalAngleBetween(line, 7, 7), 0.0);
    }
    EXPECT_EQ(sagittalAngleBetween({}, 5, 12), 0.0);
}

TEST(CurveClassificationTest, ScanLikeLineWithNoiseAndAStrayPoint)
{
    // What an estimated spine line has on a real scan: the groove found
    // 1.5 mm either way in every section, and one level caught on a fold.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.5, 1.5);
    const double clean = classifySpineLine(thoracicCCurve()).mainThoracic.cobb;
    for (int run = 0; run < 5; ++run) {
        std::vector<Vec3> line = thoracicCCurve();
        for (Vec3& p : line) {
            p[0] += noise(rng);
            p[1] += noise(rng);
        }
        line[4][0] += 25.0;
        const CurveSummary summary = classifySpineLine(line);
        int structural = 0;
        for (const Curve& curve : summary.curves)
            structural += curve.structural ? 1 : 0;
        EXPECT_EQ(structural, 1) << run;
        const Curve& main = *std::max_element(summary.curves.begin(), summary.curves.end(),
            [](const Curve& a, const Curve& b) { return a.cobb < b.cobb; });
        EXPECT_EQ(main.apexLevel, 11);
        EXPECT_NEAR(main.upperLevel, 8, 1);
        EXPECT_NEAR(main.lowerLevel, 14, 1);
        EXPECT_TRUE(main.convexRight);
        // Tolerance: over 500 such lines the angle moved by at most 2.6 degrees.
        EXPECT_NEAR(main.cobb, clean, 3.0);

        std::vector<Vec3> straight = spine([&](int) { return noise(rng); }, [&](int) { return noise(rng); });
        straight[9][0] -= 25.0;
        for (const Curve& curve : classifySpineLine(straight).curves)
            EXPECT_FALSE(curve.structural);
    }
}

TEST(CurveClassificationTest, ClassifyCurvesReadsTheSpineLineOfTheLandmarks)
{
    const std::vector<Vec3> line = thoracicCCurve();
    TorsoLandmarks landmarks;
    landmarks.c7 = line.front();
    landmarks.thoracicLevels.assign(line.begin() + 1, line.begin() + 13);
    landmarks.lumbarLevels.assign(line.begin() + 13, line.begin() + 18);
    landmarks.s1 = line.back();
    landmarks.c7[1] = 6.0; // C7 in front of S1
    const CurveSummary summary = classifyCurves(landmarks);
    EXPECT_TRUE(summary.valid);
    EXPECT_EQ(summary.mainThoracic.apexLevel, 11);
    EXPECT_DOUBLE_EQ(summary.coronalOffset, line[0][0] - line[18][0]);
    EXPECT_DOUBLE_EQ(summary.sagittalOffset, 6.0);

    landmarks.thoracicLevels.pop_back();
    EXPECT_FALSE(classifyCurves(landmarks).valid);
}

CurveSummary summaryWith(double pt, double mt, double tl)
{
    CurveSummary summary;
    summary.valid = true;
    summary.proximalThoracic.cobb = pt;
    summary.mainThoracic.cobb = mt;
    summary.thoracolumbar.cobb = tl;
    return summary;
}

TEST(RadiographMergeTest, EnteredCurvesReplaceTheirRegion)
{
    const CurveSummary surface = classifySpineLine(thoracicCCurve());
    ClinicalData clinical;
    clinical.radiographCurves = {
        {CurveRegion::MainThoracic, 32.0, 14, 6, 9, false}, // ends entered the wrong way round
        {CurveRegion::ThoracolumbarLumbar, 18.0, 11, 16, 20, true},
        {CurveRegion::ProximalThoracic, 0.0, 1, 5, 3, true}, // not entered
    };
    const CurveSummary merged = mergeRadiographCurves(surface, clinical);
    EXPECT_TRUE(merged.radiographMerged);
    const Curve& mt = merged.mainThoracic;
    EXPECT_EQ(mt.cobb, 32.0);
    EXPECT_EQ(mt.surfaceCobb, surface.mainThoracic.cobb);
    EXPECT_EQ(mt.upperLevel, 14);
    EXPECT_EQ(mt.lowerLevel, 6);
    EXPECT_EQ(mt.apexLevel, 14);
    EXPECT_FALSE(mt.convexRight);
    EXPECT_TRUE(mt.structural);
    EXPECT_EQ(mt.source, kCurveFromRadiograph);
    EXPECT_EQ(merged.thoracolumbar.apexLevel, 16);
    EXPECT_EQ(merged.thoracolumbar.surfaceCobb, surface.thoracolumbar.cobb);
    EXPECT_FALSE(merged.thoracolumbar.structural);
    EXPECT_EQ(merged.proximalThoracic.cobb, surface.proximalThoracic.cobb);
    EXPECT_EQ(merged.proximalThoracic.source, kCurveFromSurface);
    EXPECT_EQ(merged.curves.size(), surface.curves.size());

    // Entered twice, the record keeps the surface value it had before the first.
    clinical.radiographCurves = {{CurveRegion::MainThoracic, 32.0, 6, 14, 10, true},
        {CurveRegion::MainThoracic, 34.0, 6, 14, 10, true}};
    const CurveSummary twice = mergeRadiographCurves(surface, clinical);
    EXPECT_EQ(twice.mainThoracic.cobb, 34.0);
    EXPECT_EQ(twice.mainThoracic.surfaceCobb, surface.mainThoracic.cobb);

    // A region not found on the surface has no surface value; a later entry wins;
    // a region code out of range counts as main thoracic.
    const CurveSummary straight = classifySpineLine(spine([](int) { return 0.0; }));
    clinical.radiographCurves = {{CurveRegion::ThoracolumbarLumbar, 20.0, 11, 16, 14, true},
        {CurveRegion::ThoracolumbarLumbar, 24.0, 12, 17, 15, false},
        {static_cast<CurveRegion>(7), 28.0, 5, 11, 8, true}};
    const CurveSummary second = mergeRadiographCurves(straight, clinical);
    EXPECT_EQ(second.thoracolumbar.cobb, 24.0);
    EXPECT_EQ(second.thoracolumbar.surfaceCobb, 0.0);
    EXPECT_EQ(second.mainThoracic.cobb, 28.0);
    EXPECT_EQ(second.mainThoracic.region, CurveRegion::MainThoracic);
    EXPECT_EQ(second.mainThoracic.surfaceCobb, 0.0);
}

TEST(RadiographMergeTest, EnteredSagittalAnglesReplaceTheSurfaceOnes)
{
    CurveSummary surface = summaryWith(0, 20, 0);
    surface.kyphosis = 30.0;
    surface.lordosis = 40.0;
    ClinicalData clinical;
    CurveSummary merged = mergeRadiographCurves(surface, clinical);
    EXPECT_FALSE(merged.radiographMerged);
    EXPECT_EQ(merged.kyphosis, 30.0);
    EXPECT_EQ(merged.sagittalGrade, surface.sagittalGrade);
    EXPECT_EQ(merged.lordosis, 40.0);

    clinical.kyphosis = 45.0;
    clinical.lordosis = 0.0;
    merged = mergeRadiographCurves(surface, clinical);
    EXPECT_EQ(merged.kyphosis, 45.0);
    EXPECT_EQ(merged.sagittalGrade, 2);
    EXPECT_EQ(merged.lordosis, 0.0);
    clinical.kyphosis = 0.0;
    EXPECT_EQ(mergeRadiographCurves(surface, clinical).sagittalGrade, 0);
}

TEST(CurveGradingTest, LenkeTypes)
{
    const struct {
        double pt, mt, tl;
        int type;
    } cases[] = {
        {0, 0, 0, kLenkeNoCurve}, // no curve: no type
        {9.9, 9.9, 9.9, kLenkeNoCurve},
        {0, 10, 0, 1}, // the smallest curve that is one
        {10, 40, 10, 1}, // main thoracic only
        {30, 40, 0, 2}, // double thoracic
        {10, 30, 30, 3}, // double major: ties go to the main thoracic curve
        {30, 40, 30, 4}, // triple major
        {10, 20, 30, 5}, // thoracolumbar/lumbar
        {10, 26, 30, 6}, // TL/L major with a structural main thoracic
        {26, 26, 30, 4},
        {40, 20, 0, 1}, // proximal thoracic largest
        {40, 30, 0, 2},
        {25, 25, 25, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lenkeCurveType(summaryWith(c.pt, c.mt, c.tl)), c.type)
            << c.pt << " " << c.mt << " " << c.tl;
}

TEST(CurveGradingTest, RigoTypes)
{
    const struct {
        double mt, tl;
        int lumbarApex;
        double coronalOffset;
        std::uint8_t lumbarShift;
        int type;
    } cases[] = {
        {15, 21, 13, 0, 0, 8}, // E2 thoracolumbar, apex L1
        {15, 21, 15, 0, 0, 7}, // E1 single lumbar, apex L3
        {20, 25, 14, 0, 0, 4}, // TL not more than 5 above MT: double major, balanced (B2)
        {25, 22, 14, 12, 0, 3}, // B1
        {25, 22, 14, -12, 0, 3},
        {30, 10, 14, 5, 0, 5}, // C1
        {30, 10, 14, 5, 1, 6}, // C2
        {30, 5, 14, 12, 0, 2}, // A3
        {30, 12, 13, 12, 0, 1}, // A2
        {30, 12, 15, 12, 0, 0}, // A1
        {9.9, 9.9, 14, 0, 0, kRigoNoCurve}, // no curve: no type
        {0, 0, 14, 12, 0, kRigoNoCurve},
    };
    for (const auto& c : cases) {
        CurveSummary summary = summaryWith(0, c.mt, c.tl);
        summary.thoracolumbar.apexLevel = c.lumbarApex;
        summary.coronalOffset = c.coronalOffset;
        summary.lumbarShiftGrade = c.lumbarShift;
        EXPECT_EQ(rigoClassification(summary), c.type) << c.mt << " " << c.tl << " " << c.lumbarApex;
    }
}

TEST(CurveGradingTest, RelativeShift)
{
    const struct {
        double shift, width;
        int grade;
    } cases[]
        = {{8, 100, 1}, {7.99, 100, 0}, {-16, 100, 2}, {15.9, 100, 1}, {5, 0, 0}, {5, -10, 0}, {0, 100, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(gradeRelativeShift(c.shift, c.width), c.grade) << c.shift << " / " << c.width;
}

TEST(TreatmentIndicationTest, KindFollowsTheDecisiveCobbAndGrowth)
{
    const struct {
        double cobb;
        int risser, sanders;
        double age;
        PatientSex sex;
        int kind;
    } cases[] = {
        {25, 3, 0, 0, PatientSex::Unknown, 1},
        {25, 2, 0, 0, PatientSex::Unknown, 3},
        {25, -1, 0, 14.5, PatientSex::Female, 1},
        {25, -1, 0, 14.5, PatientSex::Male, 3},
        {25, -1, 0, 13.9, PatientSex::Unknown, 3},
        {25, -1, 5, 11, PatientSex::Female, 1}, // Sanders before age
        {25, -1, 4, 16, PatientSex::Female, 3},
        {25, 1, 7, 16, PatientSex::Female, 3}, // Risser before Sanders
        {25, -1, 0, 0, PatientSex::Unknown, 3}, // nothing known: taken as growing
        {20, 0, 0, 0, PatientSex::Unknown, 2},
        {20, 4, 0, 0, PatientSex::Unknown, 1},
        {19.9, 0, 0, 0, PatientSex::Unknown, 1},
        {40, 0, 0, 0, PatientSex::Unknown, 3},
        {40.1, 5, 0, 0, PatientSex::Unknown, 4},
        {50, 0, 0, 0, PatientSex::Unknown, 4},
        {50.1, 0, 0, 0, PatientSex::Unknown, 5},
        {0, 0, 0, 0, PatientSex::Unknown, 0},
    };
    for (const auto& c : cases) {
        ClinicalData clinical;
        clinical.risser = c.risser;
        clinical.sanders = c.sanders;
        clinical.age = c.age;
        clinical.sex = c.sex;
        const TreatmentIndication indication = assessTreatmentIndication(summaryWith(0, c.cobb, 0), clinical);
        EXPECT_EQ(indication.kind, c.kind) << c.cobb << " risser " << c.risser << " age " << c.age;
        EXPECT_EQ(indication.decisiveCobb, c.cobb);
    }

    // Not valid: no indication, whatever the radiograph says.
    CurveSummary invalid;
    ClinicalData clinical;
    clinical.radiographCurves = {{CurveRegion::MainThoracic, 60.0, 5, 11, 8, true}};
    const CurveSummary merged = mergeRadiographCurves(invalid, clinical);
    const TreatmentIndication none = assessTreatmentIndication(merged, clinical);
    EXPECT_EQ(none.kind, kIndicationUnknown);
    EXPECT_EQ(none.cobbCriterion, kCriterionUnknown);
    EXPECT_EQ(none.decisiveCobb, 60.0);
    EXPECT_TRUE(none.fromRadiograph);
}

TEST(TreatmentIndicationTest, DecisiveCurve)
{
    const struct {
        double pt, mt, tl, decisive;
    } cases[] = {{0, 20, 30, 30}, {0, 30, 30, 30}, {35, 30, 20, 35}, {30, 30, 20, 30}, {10, 20, 15, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(assessTreatmentIndication(summaryWith(c.pt, c.mt, c.tl), {}).decisiveCobb, c.decisive);
    CurveSummary summary = summaryWith(0, 20, 30);
    summary.thoracolumbar.source = kCurveFromRadiograph;
    EXPECT_TRUE(assessTreatmentIndication(summary, {}).fromRadiograph);
    summary.thoracolumbar.cobb = 20.0; // the tie goes to the main thoracic curve, from the surface
    EXPECT_FALSE(assessTreatmentIndication(summary, {}).fromRadiograph);
}

TEST(TreatmentIndicationTest, SrsCriteria)
{
    ClinicalData eligible;
    eligible.age = 12.0;
    eligible.sex = PatientSex::Female;
    eligible.risser = 1;
    eligible.menarche = MenarcheStatus::NotYet;
    const TreatmentIndication met = assessTreatmentIndication(summaryWith(0, 30, 0), eligible);
    EXPECT_EQ(met.ageCriterion, kCriterionMet);
    EXPECT_EQ(met.risserCriterion, kCriterionMet);
    EXPECT_EQ(met.cobbCriterion, kCriterionMet);
    EXPECT_EQ(met.treatmentCriterion, kCriterionMet);
    EXPECT_EQ(met.menarcheCriterion, kCriterionMet);
    EXPECT_TRUE(srsBracingCriteriaMet(met));

    const struct {
        const char* what;
        std::function<void(ClinicalData&, double&)> change;
        bool srsMet;
    } cases[] = {
        {"age 9", [](ClinicalData& c, double&) { c.age = 9.0; }, false},
        {"age 10", [](ClinicalData& c, double&) { c.age = 10.0; }, true},
        {"age unknown", [](ClinicalData& c, double&) { c.age = 0.0; }, false},
        {"Risser 3", [](ClinicalData& c, double&) { c.risser = 3; }, false},
        {"Risser unknown", [](ClinicalData& c, double&) { c.risser = -1; }, false},
        {"Cobb 41", [](ClinicalData&, double& cobb) { cobb = 41.0; }, false},
        {"Cobb 24.9", [](ClinicalData&, double& cobb) { cobb = 24.9; }, false},
        {"Cobb 40", [](ClinicalData&, double& cobb) { cobb = 40.0; }, true},
        {"treated", [](ClinicalData& c, double&) { c.previousTreatment = true; }, false},
        {"menarche 11 months ago",
            [](ClinicalData& c, double&) {
                c.menarche = MenarcheStatus::Occurred;
                c.monthsSinceMenarche = 11;
            },
            true},
        {"menarche 12 months ago",
            [](ClinicalData& c, double&) {
                c.menarche = MenarcheStatus::Occurred;
                c.monthsSinceMenarche = 12;
            },
            false},
        {"menarche unknown", [](ClinicalData& c, double&) { c.menarche = MenarcheStatus::Unknown; }, true},
        {"male",
            [](ClinicalData& c, double&) {
                c.sex = PatientSex::Male;
                c.menarche = MenarcheStatus::Occurred;
                c.monthsSinceMenarche = 30;
            },
            true},
        {"sex unknown", [](ClinicalData& c, double&) { c.sex = PatientSex::Unknown; }, true},
    };
    for (const auto& c : cases) {
        ClinicalData clinical = eligible;
        double cobb = 30.0;
        c.change(clinical, cobb);
        EXPECT_EQ(
            srsBracingCriteriaMet(assessTreatmentIndication(summaryWith(0, cobb, 0), clinical)), c.srsMet)
            << c.what;
    }
    ClinicalData unknownSex = eligible;
    unknownSex.sex = PatientSex::Unknown;
    EXPECT_EQ(
        assessTreatmentIndication(summaryWith(0, 30, 0), unknownSex).menarcheCriterion, kCriterionUnknown);
    ClinicalData late = eligible;
    late.menarche = MenarcheStatus::Occurred;
    late.monthsSinceMenarche = 12;
    EXPECT_EQ(assessTreatmentIndication(summaryWith(0, 30, 0), late).menarcheCriterion, kCriterionNotMet);
    ClinicalData young = eligible;
    young.age = 9.0;
    young.risser = 4;
    young.previousTreatment = true;
    const TreatmentIndication failed = assessTreatmentIndication(summaryWith(0, 45, 0), young);
    EXPECT_EQ(failed.ageCriterion, kCriterionNotMet);
    EXPECT_EQ(failed.risserCriterion, kCriterionNotMet);
    EXPECT_EQ(failed.cobbCriterion, kCriterionNotMet);
    EXPECT_EQ(failed.treatmentCriterion, kCriterionNotMet);
}

TEST(CurveClassificationTest, CurveOfAnEstimatedTorsoScan)
{
    // The whole chain from a scan: the landmark estimate traces the groove of
    // a synthetic back whose spine is a C curve, and the analysis grades it
    // like the known groove sampled at the same heights.
    for (const double amplitude : {25.0, -25.0}) {
        testsupport::SyntheticTorso torso;
        torso.spineAmplitude = amplitude;
        LandmarkSet clicked;
        clicked.place(LandmarkIndex::C7, torso.landmark(0));
        clicked.place(LandmarkIndex::AsisLeft, torso.landmark(1));
        clicked.place(LandmarkIndex::AsisRight, torso.landmark(2));
        const TorsoLandmarks estimate = estimateLandmarks(torso.build(), clicked);
        ASSERT_TRUE(estimate.ready);
        std::vector<Vec3> groove = spineLine(estimate);
        for (Vec3& p : groove) {
            p[0] = torso.spineX(p[2]);
            p[1] = torso.surfaceY(p[0], p[2], false);
        }
        const CurveSummary known = classifySpineLine(groove);
        const CurveSummary summary = classifyCurves(estimate);
        ASSERT_EQ(known.curves.size(), 1u);
        ASSERT_EQ(summary.curves.size(), 1u) << amplitude;
        const Curve& curve = summary.mainThoracic;
        EXPECT_EQ(curve.source, kCurveFromSurface);
        EXPECT_EQ(curve.convexRight, amplitude > 0.0);
        EXPECT_NEAR(curve.apexLevel, known.mainThoracic.apexLevel, 1);
        // Tolerance: the fitted line lies within a millimetre of the groove,
        // and a millimetre over the 33 mm L5-S1 step is under 2 degrees.
        EXPECT_NEAR(curve.cobb, known.mainThoracic.cobb, 2.0) << amplitude;
        EXPECT_NEAR(summary.kyphosis, known.kyphosis, 1.5);
    }
}

} // namespace
