// Values that are not finite numbers (a failed measurement, a corrupt cached
// answer) are "no data" in every rule of the follow-up report: no change, no
// tone, no plausibility verdict, no figure other than the dash.

#include "reports/longitudinal/FollowUpNarrative.h"
#include "reports/longitudinal/MetricDelta.h"
#include "reports/longitudinal/ScalePlausibility.h"

#include "MetricRowFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace cranialreport;

namespace nonfiniterules {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool printsNonFinite(const QString& text)
{
    return text.contains(QStringLiteral("nan"), Qt::CaseInsensitive)
        || text.contains(QStringLiteral("inf"), Qt::CaseInsensitive);
}

TEST(NonFiniteRulesTest, ChangesOfEveryMetricAreNoData)
{
    // A plausible finite partner per metric: CVAI %, CVA mm, CI %, circumference mm.
    const double partner[] = {6.0, 8.0, 88.0, 420.0};
    for (int kind = 0; kind < 4; ++kind) {
        for (const double bad : {kNan, kInf, -kInf}) {
            for (const bool badIsFrom : {true, false}) {
                const double from = badIsFrom ? bad : partner[kind];
                const double to = badIsFrom ? partner[kind] : bad;
                const MetricDelta d = classifyMetricDelta(kind, from, true, to, true, true, true);
                EXPECT_FALSE(d.available) << kind << " " << from << " -> " << to;
                EXPECT_EQ(d.tone, 0) << kind << " " << from << " -> " << to;
                EXPECT_FALSE(badIsFrom ? d.hasFrom : d.hasTo) << kind;
                EXPECT_EQ(deltaValueText(d, QStringLiteral("mm"), Lang::En), QString::fromUtf8("—")) << kind;
                FollowUpNarrativeInput in;
                in.scanCount = 2;
                (kind == 0 ? in.cvai : kind == 1 ? in.cva : kind == 2 ? in.ci : in.circumference) = d;
                for (const Lang language : {Lang::En, Lang::Tr}) {
                    const QString summary = followUpSummaryText(in, language).join(QLatin1Char('\n'));
                    EXPECT_FALSE(printsNonFinite(summary)) << kind << ": " << summary.toStdString();
                    for (const NarrativeSection& section : buildNarrativeSections(in, language))
                        EXPECT_FALSE(printsNonFinite(section.sentences.join(QLatin1Char(' '))))
                            << kind << ": " << section.sentences.join(QLatin1Char(' ')).toStdString();
                }
            }
        }
    }
    EXPECT_EQ(classifyCvaiChange(kNan, 3.0), 0);
    EXPECT_EQ(classifyCephalicIndexChange(90.0, kInf), 0);
}

TEST(NonFiniteRulesTest, PlausibilityTakesNoNonFiniteCircumferenceOrOfc)
{
    struct Case {
        const char* what;
        double baselineCircumference, currentCircumference, baselineOfc, currentOfc;
    };
    const Case cases[] = {
        {"NaN baseline circumference", kNan, 420.0, 0.0, 0.0},
        {"NaN current circumference", 420.0, kNan, 0.0, 0.0},
        {"infinite current circumference", 420.0, kInf, 0.0, 0.0},
        {"infinite baseline circumference", kInf, 420.0, 0.0, 0.0},
        {"NaN current OFC", 420.0, 0.0, 42.0, kNan},
        {"infinite current OFC", 420.0, 0.0, 42.0, kInf},
        {"infinite baseline OFC", 420.0, 0.0, kInf, 42.0},
    };
    for (const Case& c : cases) {
        ScalePlausibilityInput in;
        in.baselineRows = metricRows({{50, c.baselineCircumference}});
        if (c.currentCircumference != 0.0)
            in.currentRows = metricRows({{50, c.currentCircumference}});
        in.baselineOfcCm = c.baselineOfc;
        in.currentOfcCm = c.currentOfc;
        in.pairDays = 61;
        const ScalePlausibility r = assessScalePlausibility(in, Lang::En);
        EXPECT_EQ(r.comparedSlices, 0) << c.what;
        EXPECT_FALSE(r.scaleMismatch) << c.what;
        EXPECT_FALSE(r.ofcRateImplausible) << c.what;
        EXPECT_TRUE(r.warning.isEmpty()) << c.what;
        EXPECT_DOUBLE_EQ(r.ofcDeltaCm, 0.0) << c.what;
        EXPECT_TRUE(std::isfinite(r.ratioHigh)) << c.what;
    }
    ScalePlausibilityInput ages;
    ages.baselineAgeMonths = 4.0;
    ages.currentAgeMonths = kInf;
    EXPECT_TRUE(std::isfinite(assessScalePlausibility(ages, Lang::En).expectedOfcGrowthCm));
    EXPECT_TRUE(expectedOfcGrowthText(61, Lang::En, 1, kNan, 4.0, 6.0).isEmpty());
    EXPECT_TRUE(expectedOfcGrowthText(61, Lang::En, 1, kInf, 4.0, 6.0).isEmpty());
}

} // namespace nonfiniterules
