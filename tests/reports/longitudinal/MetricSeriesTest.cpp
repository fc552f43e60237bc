/*
 * Feeds buildMetricSeries a three-scan input and reads back the JSON object it returns for one
 * metric: values, sources, class texts and the change from baseline to current. The classified
 * change is also stored in the caller's deltas map under the metric key. A scan's value comes from
 * its summary slice if that is valid, otherwise from the cached figures, otherwise it is null. The
 * status tests start from the same input and alter one condition each, to show which rule decides
 * the wording.
 */
#include "reports/longitudinal/MetricSeries.h"

#include "reports/longitudinal/CranialMetricClasses.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace cranialreport;

namespace {

SliceSummary summaryAt(int level, double cvai, double cva, double ci, double circumference)
{
    // Without the valid flag the summary counts as absent, whatever figures it holds.
    SliceSummary s;
    s.valid = true;
    s.level = level;
    s.cvai = cvai;
    s.cva = cva;
    s.cephalicIndex = ci;
    s.circumference = circumference;
    return s;
}

/// Baseline and current on the same plane (CVAI 7.0 -> 4.0, CVA 9 -> 5 mm,
/// CI 88 -> 84, circumference 430 -> 445 mm), a middle scan known only from its cache.
MetricSeriesInput threeScans()
{
    // The condition flags stay at their defaults, under which a change is reported normally; the
    // status cases switch them one at a time.
    MetricSeriesInput input;
    input.scans.resize(3);
    input.scans[1].asymmetry = {true, -1.0, -2.0}; // negative cached values count as absent
    input.scans[1].anthropometry = {true, 438.0, 86.0};
    input.summaries
        = {summaryAt(50, 7.0, 9.0, 88.0, 430.0), SliceSummary {}, summaryAt(50, 4.0, 5.0, 84.0, 445.0)};
    // Affects the source label: the first scan's summary value is reported as "local", the third's
    // as "slice".
    input.localRows = {true, false, false};
    input.baselineIndex = 0;
    input.currentIndex = 2;
    input.language = Lang::En;
    return input;
}

QJsonObject series(
    const MetricSeriesInput& input, QMap<QString, MetricDelta>& deltas, const QString& key, int kind)
{
    const bool mm = kind == 1 || kind == 3;
    // Stays empty for all kinds but CVAI. Calling an empty std::function throws, so
    // buildMetricSeries has to check it first; the class texts are then null.
    std::function<QString(double)> classText;
    if (kind == 0)
        classText = [](double v) { return classifyCvai(Lang::En, v).text; };
    return buildMetricSeries(input, deltas, key, kind, mm ? QStringLiteral("mm") : QStringLiteral("%"),
        kind != 2 && kind != 3, classText);
}

TEST(MetricSeriesTest, ValuesSourcesAndClassifiedChanges)
{
    QMap<QString, MetricDelta> deltas;
    const MetricSeriesInput input = threeScans();
    const QJsonObject cvai = series(input, deltas, QStringLiteral("cvai"), 0);
    // A scan without a value keeps its place as null, so the array index remains the scan index.
    EXPECT_EQ(cvai[QStringLiteral("values")].toArray(), QJsonArray({7.0, QJsonValue::Null, 4.0}));
    EXPECT_EQ(cvai[QStringLiteral("sources")].toArray(), QJsonArray({"local", QJsonValue::Null, "slice"}));
    const QJsonObject d = cvai[QStringLiteral("delta")].toObject();
    EXPECT_EQ(d[QStringLiteral("valueText")].toString(), QStringLiteral("-3.0%"));
    EXPECT_EQ(d[QStringLiteral("statusWord")].toString(), QStringLiteral("improving"));
    // The css name follows the verdict and not the sign: "neg" goes with a CVAI change of -3.0
    // here and with a circumference growth of +15 mm below.
    EXPECT_EQ(d[QStringLiteral("css")].toString(), QStringLiteral("neg"));
    EXPECT_EQ(cvai[QStringLiteral("classFrom")].toString(), classifyCvai(Lang::En, 7.0).text);
    ASSERT_TRUE(deltas.contains(QStringLiteral("cvai")));
    EXPECT_EQ(deltas[QStringLiteral("cvai")].tone, 2);

    // The middle scan's CI and circumference come from its cache.
    const QJsonObject circumference = series(input, deltas, QStringLiteral("circumference"), 3);
    EXPECT_EQ(circumference[QStringLiteral("values")].toArray()[1].toDouble(), 438.0);
    EXPECT_EQ(circumference[QStringLiteral("sources")].toArray()[1].toString(), QStringLiteral("cache"));
    EXPECT_EQ(circumference[QStringLiteral("delta")].toObject()[QStringLiteral("css")].toString(),
        QStringLiteral("neg")); // growth
    EXPECT_TRUE(circumference[QStringLiteral("classFrom")].isNull());
}

TEST(MetricSeriesTest, StatusWordsOfTheSeriesRules)
{
    struct Case {
        const char* name;
        int kind;
        std::function<void(MetricSeriesInput&)> change;
        const char* statusKey;
        const char* css;
    };
    // A scale error changes lengths but cancels out in a ratio: diagonals of 130 and 124 mm give
    // the same CVAI when both are 10 % too large. So a failed plausibility check withdraws the
    // verdict on CVA and circumference and leaves CVAI improving. Same-day scans and different
    // planes (level 54 against 50) override even the 3-point CVAI drop with an uncertain status.
    const Case cases[] = {
        {"plausibility failed, mm metric", 3, [](MetricSeriesInput& in) { in.suppressStable = true; },
            "crp_not_comparable_scale_date_mismatch", "neu"},
        {"plausibility failed, CVA", 1, [](MetricSeriesInput& in) { in.suppressStable = true; },
            "crp_not_comparable_scale_date_mismatch", "neu"},
        {"plausibility failed, CVAI stays", 0, [](MetricSeriesInput& in) { in.suppressStable = true; },
            "cri_improving", "neg"},
        {"same day", 0, [](MetricSeriesInput& in) { in.testRetest = true; },
            "crp_measurement_uncertainty_same_day", "unc"},
        {"different planes", 0, [](MetricSeriesInput& in) { in.summaries[2].level = 54; },
            "crp_different_slice_planes_direction_uncertain", "unc"},
        {"deltas not allowed", 0, [](MetricSeriesInput& in) { in.deltasAllowed = false; }, "crp_no_data",
            "neu"},
        {"CI enters the normal band", 2, [](MetricSeriesInput&) {}, "cri_improving", "neg"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because the change function edits it and a leftover flag would
        // decide the next case as well.
        MetricSeriesInput input = threeScans();
        c.change(input);
        QMap<QString, MetricDelta> deltas;
        const QJsonObject d
            = series(input, deltas, QStringLiteral("m"), c.kind)[QStringLiteral("delta")].toObject();
        // Looking the text up by key lets the wording change without breaking the test.
        EXPECT_EQ(d[QStringLiteral("statusWord")].toString(), reportText(Lang::En, c.statusKey)) << c.name;
        EXPECT_EQ(d[QStringLiteral("css")].toString(), QString::fromLatin1(c.css)) << c.name;
    }
}

TEST(MetricSeriesTest, BaselineWithoutAValue)
{
    MetricSeriesInput input = threeScans();
    // The first scan has no cached figures either, so there is nothing to fall back on.
    input.summaries[0] = SliceSummary {};
    QMap<QString, MetricDelta> deltas;
    const QJsonObject cvai = series(input, deltas, QStringLiteral("cvai"), 0);
    const QJsonObject d = cvai[QStringLiteral("delta")].toObject();
    EXPECT_FALSE(d[QStringLiteral("hasFrom")].toBool());
    // Null and not 0, since a reader of the JSON could take 0 for a measured value.
    EXPECT_TRUE(d[QStringLiteral("from")].isNull());
    EXPECT_FALSE(d[QStringLiteral("available")].toBool());
    EXPECT_TRUE(d[QStringLiteral("delta")].isNull());
    EXPECT_EQ(d[QStringLiteral("valueText")].toString(), QStringLiteral("—"));
    EXPECT_EQ(d[QStringLiteral("statusWord")].toString(), QStringLiteral("no data"));
    EXPECT_TRUE(cvai[QStringLiteral("classFrom")].isNull());
    // localRows is still true for this scan, but a source is named only where there is a value.
    EXPECT_TRUE(cvai[QStringLiteral("sources")].toArray()[0].isNull()); // nothing cached either
}

} // namespace
