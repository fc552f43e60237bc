/*
 * Checks how a change between two scans is classified and written. classifyMetricDelta turns two
 * values and their conditions into a MetricDelta, and deltaValueText prints that result, so the
 * text tests run both in turn. Kinds 0 to 3 are CVAI, CVA, cephalic index and circumference. Tone
 * 0 is no change beyond noise or no data, 1 a change without a verdict, 2 an improvement and 3 a
 * worsening.
 */
#include "reports/longitudinal/MetricDelta.h"

#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

using namespace cranialreport;

namespace {

TEST(MetricDeltaTest, ChangesAreClassifiedByTheNoiseBandOfEachMetric)
{
    struct Case {
        const char* name;
        int kind;
        double from;
        double to;
        bool samePlane;
        int tone;
        bool classChanged;
    };
    // A noise band excludes its own limit: a CVAI change of exactly 0.5 or a CVA change of exactly
    // 1 mm already counts. CI is judged by its distance from the 75–85 band: 92 to 89.8 cuts it
    // from 7 to 4.8 and improves, 72 to 73 only from 3 to 2 and stays at tone 1, and 76 to 84
    // never leaves the band. classChanged marks a class crossed within the noise band (3.6 to
    // 3.3); 7.0 to 5.8 crosses one too, but there the tone tells it.
    const Case cases[] = {
        {"cvai noise band", 0, 5.0, 4.6, true, 0, false},
        {"cvai noise band across a class", 0, 3.6, 3.3, true, 0, true},
        {"cvai class drop below 2 points", 0, 7.0, 5.8, true, 2, false},
        {"cvai same class, 1 point", 0, 5.0, 6.0, true, 1, false},
        {"cvai same class, 2.1 points", 0, 4.0, 6.1, true, 3, false},
        {"cvai exactly 0.5 leaves the band", 0, 4.0, 4.5, true, 1, false},
        {"cvai different planes", 0, 9.0, 6.0, false, 1, false},
        {"cva below 1 mm", 1, 4.0, 3.2, true, 0, false},
        {"cva exactly 1 mm", 1, 4.0, 3.0, true, 2, false},
        {"ci into the band", 2, 88, 84, true, 2, false},
        {"ci out of the band", 2, 80, 86, true, 3, false},
        {"ci both outside, closer", 2, 92, 89.8, true, 2, false},
        {"ci both outside, small change", 2, 72, 73, true, 1, false},
        {"ci both inside", 2, 76, 84, true, 0, false},
        {"circumference within 2 mm", 3, 430, 431.5, true, 0, false},
        {"circumference growth", 3, 430, 445, true, 2, false},
        {"circumference exactly 2 mm less", 3, 430, 428, true, 3, false},
    };
    for (const Case& c : cases) {
        // Each value is followed by its own validity flag; the last two arguments are whether
        // deltas are allowed and whether both slices lie on the same plane.
        const MetricDelta d = classifyMetricDelta(c.kind, c.from, true, c.to, true, true, c.samePlane);
        EXPECT_TRUE(d.available) << c.name;
        EXPECT_EQ(d.tone, c.tone) << c.name;
        EXPECT_EQ(d.classChanged, c.classChanged) << c.name;
        EXPECT_DOUBLE_EQ(d.delta, c.to - c.from) << c.name;
    }
}

TEST(MetricDeltaTest, MissingValuesAndDisallowedDeltasGiveNoChange)
{
    // The flag says the value is there, but a negative number overrules it and from is reset to 0.
    const MetricDelta negative = classifyMetricDelta(0, -1.0, true, 4.0, true, true, true);
    EXPECT_FALSE(negative.hasFrom);
    EXPECT_EQ(negative.from, 0.0);
    EXPECT_FALSE(negative.available);
    EXPECT_EQ(negative.tone, 0);

    const MetricDelta noBaseline = classifyMetricDelta(3, 430, false, 440, true, true, true);
    EXPECT_FALSE(noBaseline.available);
    EXPECT_EQ(deltaValueText(noBaseline, "mm", Lang::En), QString::fromUtf8("—"));

    const MetricDelta disallowed = classifyMetricDelta(1, 4, true, 9, true, false, true);
    // Both end values stay available for display; only the difference of 5 mm is withheld.
    EXPECT_TRUE(disallowed.hasFrom && disallowed.hasTo);
    EXPECT_FALSE(disallowed.available);
    EXPECT_EQ(disallowed.delta, 0.0);

    // A cephalic index or a circumference that is not positive is one the
    // scan does not have (a CI of 0 has no AP or ML): no change from it.
    for (const int kind : {2, 3}) {
        for (const double missing : {-1.0, 0.0}) {
            const MetricDelta fromNothing = classifyMetricDelta(kind, missing, true, 80, true, true, true);
            EXPECT_FALSE(fromNothing.hasFrom) << kind << " " << missing;
            EXPECT_FALSE(fromNothing.available) << kind << " " << missing;
            EXPECT_FALSE(classifyMetricDelta(kind, 80, true, missing, true, true, true).available) << kind;
        }
    }
}

// A length change keeps its unit after a blank; a percentage takes the
// percent sign where the report language writes it.
TEST(MetricDeltaTest, ValueTextsCarrySignSeparatorAndUnit)
{
    struct Case {
        Lang lang;
        const char* separator;
        const char* length;
        const char* fall;
        const char* none;
    };
    for (const Case& c :
        {Case {Lang::Tr, ",", "+15,0 mm", "%-1,2", "%0,0"}, Case {Lang::En, ".", "+15.0 mm", "-1.2%", "0.0%"},
            Case {Lang::It, ",", "+15,0 mm", "-1,2%", "0,0%"}}) {
        // deltaValueText is not given a separator, so this object sets it and has to outlive the
        // three calls below. The language decides where the percent sign goes.
        const ortivex::measure::DecimalSeparatorScope separator(QString::fromLatin1(c.separator));
        const std::string where = langCode(c.lang).toStdString();
        EXPECT_EQ(
            deltaValueText(classifyMetricDelta(3, 430, true, 445, true, true, true), "mm", c.lang), c.length)
            << where;
        EXPECT_EQ(
            deltaValueText(classifyMetricDelta(0, 7.0, true, 5.8, true, true, true), "%", c.lang), c.fall)
            << where;
        // A zero change carries no plus sign.
        EXPECT_EQ(
            deltaValueText(classifyMetricDelta(0, 5.0, true, 5.0, true, true, true), "%", c.lang), c.none)
            << where;
    }
}

TEST(MetricDeltaTest, LegendWritesTheNoiseBandsInTheReportLanguage)
{
    // No separator scope is set in this test, so the comma expected in Italian and Turkish has to
    // come from the language argument.
    const QString en = deltaLegendText(Lang::En);
    EXPECT_TRUE(en.contains("CI entering the 75–85 band")) << en.toStdString();
    EXPECT_TRUE(en.contains("CVAI ±0.5 points, CVA ±1 mm, CI ±0.5 points")) << en.toStdString();
    EXPECT_TRUE(deltaLegendText(Lang::It).contains("CVAI ±0,5 punti"))
        << deltaLegendText(Lang::It).toStdString();
    EXPECT_TRUE(deltaLegendText(Lang::Tr).contains("CVAI ±0,5 puan"));
}

} // namespace
