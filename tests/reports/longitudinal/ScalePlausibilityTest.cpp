/*
 * Pins the figures and warning texts that tell whether two head scans can share one scale. Input
 * goes through assessScalePlausibility, which derives the expected growth, a permitted
 * circumference ratio and a limit for the OFC change, then returns verdict flags and a localised
 * warning. The reference medians feed the growth estimate and are checked first on their own.
 * Expected texts are mostly built from the same reportText keys as the result, so rewording a text
 * leaves these tests valid while a changed number or argument order fails them.
 */
#include "reports/longitudinal/ScalePlausibility.h"
#include "reports/longitudinal/WhoHeadCircumference.h"

#include "scene/MeasurementUnits.h"

#include "MetricRowFixtures.h"

#include <gtest/gtest.h>

using namespace cranialreport;

namespace {

TEST(ScalePlausibilityTest, WhoMedianHeadCircumference)
{
    // Interpolation is linear between whole months: 0.5 lies midway between 34.5 at birth and 37.3
    // at one month, giving 35.9. Negative ages below are answered with the birth value.
    EXPECT_NEAR(whoMedianHeadCircumference(0.5, 1), 35.9, 1e-9);
    EXPECT_NEAR(whoMedianHeadCircumference(30, 0), 48.4, 1e-9);
    EXPECT_NEAR(whoMedianHeadCircumference(-1, 1), 34.5, 1e-9);
    EXPECT_NEAR(whoMedianHeadCircumference(-1, 0), 33.9, 1e-9);
    // A sex that is neither 0 nor 1 gets the mean of both medians: (46.1 + 44.9) / 2 = 45.5.
    EXPECT_NEAR(whoMedianHeadCircumference(12, -1), 45.5, 1e-9);
    EXPECT_EQ(kWhoHeadCircumference[12].girlsSdCm, 1.36);
}

TEST(ScalePlausibilityTest, GrowthAllowanceWidensTheRatioRange)
{
    ScalePlausibilityInput input;
    input.baselineAgeMonths = 3;
    input.currentAgeMonths = 6;
    input.sex = 1;
    input.baselineOfcCm = 40.5;
    // With ages and sex present the medians decide, not the interval: 91 days at 1 cm per 30.4375
    // days would give about 2.99 cm, but 2.8 is expected.
    input.pairDays = 91;
    const ScalePlausibility byAge = assessScalePlausibility(input, Lang::En);
    EXPECT_NEAR(byAge.expectedOfcGrowthCm, 2.8, 1e-9);
    // The upper bound starts at 1.04 and widens by one and a half times the relative growth: 1.5 *
    // 2.8 / 40.5 adds about 0.104, so the ratio may reach about 1.144.
    EXPECT_NEAR(byAge.ratioHigh, 1.04 + 1.5 * 2.8 / 40.5, 1e-9);
    EXPECT_FALSE(byAge.growthUnknown);

    ScalePlausibilityInput byInterval;
    byInterval.pairDays = 61;
    EXPECT_NEAR(assessScalePlausibility(byInterval, Lang::En).expectedOfcGrowthCm, 61 / 30.4375, 1e-9);
}

TEST(ScalePlausibilityTest, MedianRatioOfCommonSlices)
{
    ScalePlausibilityInput input;
    input.pairDays = 0;
    input.baselineRows = metricRows({{40, 100}, {45, 100}, {50, 100}, {55, 100}, {60, 100}});
    // 60: the first current row of the level has no circumference, so the level is skipped.
    input.currentRows = metricRows({{40, 101}, {45, 103}, {50, 99}, {55, 105}, {60, 0}, {60, 150}});
    // The ratios 1.01, 1.03, 0.99 and 1.05 sort to a middle pair of 1.01 and 1.03, hence 1.02. Had
    // level 60 counted with its second row, 1.5 would join them and move the median to 1.03.
    const ScalePlausibility r = assessScalePlausibility(input, Lang::En);
    EXPECT_EQ(r.comparedSlices, 4);
    EXPECT_NEAR(r.medianCircRatio, 1.02, 1e-12);
    EXPECT_FALSE(r.scaleMismatch);
    EXPECT_TRUE(r.warning.isEmpty());
}

TEST(ScalePlausibilityTest, ScaleMismatchWarningsWithAndWithoutKnownGrowth)
{
    ScalePlausibilityInput input;
    input.baselineRows = metricRows({{50, 400}});
    input.currentRows = metricRows({{50, 424}}); // ratio 1.06
    // A negative interval means the time between the scans is unknown, so no growth is added and
    // the bound stays at 1.04. The ratio 1.06 still triggers the warning, with a text that says
    // growth is unknown.
    input.pairDays = -1;
    const ScalePlausibility unknown = assessScalePlausibility(input, Lang::En);
    EXPECT_TRUE(unknown.growthUnknown);
    EXPECT_TRUE(unknown.suppressStable);
    EXPECT_EQ(unknown.warning,
        reportText(Lang::En, "crp_scale_acquisition_date_mismatch_1_check")
            .arg(reportText(Lang::En, "crp_slice_circumference_ratio_growth_unknown").arg("1.060", "1.040")));

    input.pairDays = 0; // same day: no growth, but not unknown
    const ScalePlausibility sameDay = assessScalePlausibility(input, Lang::It);
    EXPECT_FALSE(sameDay.growthUnknown);
    EXPECT_TRUE(sameDay.warning.contains(
        reportText(Lang::It, "crp_slice_circumference_ratio_1_is_outside").arg("1,060", "0,960", "1,040")))
        << sameDay.warning.toStdString();
}

TEST(ScalePlausibilityTest, OfcChangeAgainstItsPhysiologicalLimit)
{
    struct Case {
        double baseline;
        double current;
        bool implausible;
        double limit;
    };
    // Same day: expected growth 0, so growth is allowed 0.2 cm and shrinking 1 cm.
    const Case cases[] = {
        {44.0, 42.8, true, 1.0},
        {44.0, 43.2, false, 1.0},
        {44.0, 44.2, false, 0.2},
        {44.0, 44.3, true, 0.2},
    };
    // Limits differ by direction: -1.2 cm exceeds 1.0 while -0.8 does not. A change equal to the
    // limit passes, although 44.2 - 44.0 comes out slightly above 0.2 in doubles, so a bare
    // comparison of the raw difference would fail here.
    for (const Case& c : cases) {
        ScalePlausibilityInput input;
        input.pairDays = 0;
        input.baselineOfcCm = c.baseline;
        input.currentOfcCm = c.current;
        const ScalePlausibility r = assessScalePlausibility(input, Lang::En);
        EXPECT_EQ(r.ofcRateImplausible, c.implausible) << c.current;
        EXPECT_DOUBLE_EQ(r.ofcLimitCm, c.limit) << c.current;
        EXPECT_EQ(r.suppressStable, c.implausible) << c.current;
    }
    // A shrinking head has its limit printed with U+2212 in front, whereas the change itself takes
    // its sign from lengthCmValue.
    ScalePlausibilityInput shrink;
    shrink.pairDays = 0;
    shrink.baselineOfcCm = 44.0;
    shrink.currentOfcCm = 42.8;
    EXPECT_TRUE(
        assessScalePlausibility(shrink, Lang::En)
            .warning.contains(reportText(Lang::En, "crp_ofc_change")
                                  .arg(ortivex::measure::lengthCmValue(-1.2, 1), "0",
                                      QString(QChar(0x2212)) + ortivex::measure::lengthCmValue(1.0, 1))));

    ScalePlausibilityInput nothing; // no common slices, no OFCs: initial values
    const ScalePlausibility none = assessScalePlausibility(nothing, Lang::En);
    EXPECT_EQ(none.medianCircRatio, 1.0);
    EXPECT_EQ(none.comparedSlices, 0);
    EXPECT_FALSE(none.suppressStable);
    EXPECT_TRUE(none.warning.isEmpty());
}

TEST(ScalePlausibilityTest, ExpectedGrowthVerdicts)
{
    EXPECT_TRUE(expectedOfcGrowthText(0, Lang::En, 1, 1.0, -1, -1).isEmpty());
    ortivex::measure::DecimalSeparatorScope point("."); // the narrative's scope
    // 30.4375 days cannot be given exactly; 61 days expect 61 / 30.4375 = 2.004 cm.
    const auto verdictOf
        = [](double measured) { return expectedOfcGrowthText(61, Lang::En, -1, measured, -1, -1); };
    // The expected value is 2.004 cm, so 0.9 and 3.1 lie about 1.1 cm to either side of it, and
    // 2.0 almost on it.
    EXPECT_TRUE(verdictOf(0.9).endsWith(reportText(Lang::En, "crp_below_the_expected_range") + "."));
    EXPECT_TRUE(verdictOf(2.0).endsWith(reportText(Lang::En, "crp_consistent_with_expected_growth") + "."));
    EXPECT_TRUE(verdictOf(3.1).endsWith(reportText(Lang::En, "crp_above_the_expected_range") + "."));
    EXPECT_TRUE(verdictOf(2.0).contains("measured +2.0 ")) << verdictOf(2.0).toStdString();
    EXPECT_TRUE(verdictOf(-0.3).contains("measured -0.3 ")) << verdictOf(-0.3).toStdString();
}

} // namespace
