// Values that are not finite numbers (a failed measurement, a corrupt cached
// answer) are "no data" in every rule of the follow-up report: no change, no
// tone, no plausibility verdict, no figure other than the dash.

#include "reports/cranial/ClinicianReportDocument.h"
#include "reports/cranial/ParentSummary.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/longitudinal/FollowUpNarrative.h"
#include "reports/longitudinal/LongitudinalPayload.h"
#include "reports/longitudinal/LongitudinalReportDocument.h"
#include "reports/longitudinal/MetricDelta.h"
#include "reports/longitudinal/ScalePlausibility.h"

#include "MetricRowFixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <limits>

using namespace cranialreport;

namespace nonfiniterules {

// NaN compares false with every number, so a guard such as "value <= 0" lets it pass, and positive
// infinity passes it too. That is why both are tried.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A plain substring search, stricter than printsNonFiniteNumber below: an ordinary word such as
// "information" would match too, so it suits only texts without such words.
bool printsNonFinite(const QString& text)
{
    return text.contains(QStringLiteral("nan"), Qt::CaseInsensitive)
        || text.contains(QStringLiteral("inf"), Qt::CaseInsensitive);
}

TEST(NonFiniteRulesTest, ChangesOfEveryMetricAreNoData)
{
    // A plausible finite partner per metric: CVAI %, CVA mm, CI %, circumference mm.
    const double partner[] = {6.0, 8.0, 88.0, 420.0};
    // Runs 4 metrics with 3 bad values on either side, 24 pairs in all; kind also indexes the
    // partner value.
    for (int kind = 0; kind < 4; ++kind) {
        for (const double bad : {kNan, kInf, -kInf}) {
            for (const bool badIsFrom : {true, false}) {
                const double from = badIsFrom ? bad : partner[kind];
                const double to = badIsFrom ? partner[kind] : bad;
                // Both validity flags are true, so the classifier has to notice the bad number by
                // itself.
                const MetricDelta d = classifyMetricDelta(kind, from, true, to, true, true, true);
                EXPECT_FALSE(d.available) << kind << " " << from << " -> " << to;
                EXPECT_EQ(d.tone, 0) << kind << " " << from << " -> " << to;
                EXPECT_FALSE(badIsFrom ? d.hasFrom : d.hasTo) << kind;
                EXPECT_EQ(deltaValueText(d, QStringLiteral("mm"), Lang::En), QString::fromUtf8("—")) << kind;
                // Only the metric under test is filled in; the rest of the input stays at its
                // defaults. The text builders therefore receive a change with one end missing and
                // must leave its number out.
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
    // These classifiers take bare numbers with no availability flag, so they need their own check;
    // 0 means no change.
    EXPECT_EQ(classifyCvaiChange(kNan, 3.0), 0);
    EXPECT_EQ(classifyCephalicIndexChange(90.0, kInf), 0);
}

TEST(NonFiniteRulesTest, PlausibilityTakesNoNonFiniteCircumferenceOrOfc)
{
    struct Case {
        const char* what;
        double baselineCircumference, currentCircumference, baselineOfc, currentOfc;
    };
    // The first four cases spoil a circumference in mm, the last three an OFC in cm. A current
    // circumference of 0 is a marker for "no current rows" and is never passed on as a value.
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
        // Both scans use level 50, so two finite circumferences there would form a comparable
        // pair. In the circumference cases a count of 0 thus shows that the bad value was
        // rejected, not that the levels failed to match.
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
        // Also rules out a NaN difference, since NaN never equals 0 in this check.
        EXPECT_DOUBLE_EQ(r.ofcDeltaCm, 0.0) << c.what;
        EXPECT_TRUE(std::isfinite(r.ratioHigh)) << c.what;
    }
    // With no rows or OFC given, only the ages are left; an infinite one must not carry over into
    // the expected growth.
    ScalePlausibilityInput ages;
    ages.baselineAgeMonths = 4.0;
    ages.currentAgeMonths = kInf;
    EXPECT_TRUE(std::isfinite(assessScalePlausibility(ages, Lang::En).expectedOfcGrowthCm));
    EXPECT_TRUE(expectedOfcGrowthText(61, Lang::En, 1, kNan, 4.0, 6.0).isEmpty());
    EXPECT_TRUE(expectedOfcGrowthText(61, Lang::En, 1, kInf, 4.0, 6.0).isEmpty());
}

/// Whether an HTML page prints a number that is not finite the way Qt
/// writes one ("nan", "-nan", "inf", "NaN", "∞"); words that hold those
/// letters and embedded pictures do not count.
bool printsNonFiniteNumber(QString html)
{
    // Embedded picture data is arbitrary text in which "inf" can stand between two non-letters, so
    // it is cut out first, up to the closing quote or bracket. The parameter is taken by value
    // because of this edit.
    html.remove(QRegularExpression(QStringLiteral("data:[^\"')]*")));
    // The letters on either side decide: ">-nan<" matches, "information" does not. Static, so the
    // pattern is built once for the many pages checked.
    static const QRegularExpression number(
        QStringLiteral("(?<![A-Za-z])-?(nan|inf)(?![A-Za-z])"), QRegularExpression::CaseInsensitiveOption);
    return number.match(html).hasMatch() || html.contains(QChar(0x221E));
}

/// The cells of the single-scan level table's row at `level` mm, tags
/// removed: circumference, AP, ML, CI, diagonal 1 and 2, CVA, CVAI.
QStringList singleLevelCells(const QString& html, int level)
{
    const qsizetype table = html.indexOf(QStringLiteral("<table class=\"mt\">"));
    // Searching from the table onwards skips the same level label if it appears earlier on the
    // page.
    const qsizetype at = html.indexOf(QStringLiteral("<b>+%1 mm</b>").arg(level), table);
    if (table < 0 || at < 0)
        return {};
    // The cut starts inside the level's own cell, after its opening tag, so that cell is not
    // collected and index 0 is the circumference.
    const QString row = html.mid(at, html.indexOf(QStringLiteral("</tr>"), at) - at);
    QStringList cells;
    // Matches only cells without attributes and on a single line, as the dot does not match a line
    // break. A change to the table's markup would show up as a wrong cell count.
    static const QRegularExpression cell(QStringLiteral("<td>(.*?)</td>"));
    for (auto it = cell.globalMatch(row); it.hasNext();)
        cells << it.next().captured(1).remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return cells;
}

// A cloud row whose AP, ML or a diagonal is not a finite number (a corrupt
// stored snapshot; no mesh to measure it again) prints a dash in every table
// and card of the single-scan, A/B, parent and follow-up reports, and the CI
// it cannot be worked out for is a dash as well, never "nan" or "0.0".
TEST(NonFiniteRulesTest, ReportsPrintADashForACloudRowsNonFiniteFigures)
{
    struct Case {
        const char* what;
        std::function<void(HeadSlicerSliceRow&)> spoil;
        int apCell, ciCell; ///< cells of the single level table that read "—" (-1: none)
    };
    // Despite its name, apCell is the index of whichever figure was spoilt: 1 AP, 2 ML, 4 and 5
    // the diagonals. A ciCell of -1 marks the diagonal cases, where AP and ML are intact and the
    // CVA in cell 6 is checked instead.
    const Case cases[] = {
        {"NaN AP", [](HeadSlicerSliceRow& r) { r.apChordMm = kNan; }, 1, 3},
        {"NaN ML", [](HeadSlicerSliceRow& r) { r.mlChordMm = kNan; }, 2, 3},
        {"infinite AP", [](HeadSlicerSliceRow& r) { r.apChordMm = kInf; }, 1, 3},
        {"NaN diagonal", [](HeadSlicerSliceRow& r) { r.diagonal1Mm = kNan; }, 4, -1},
        {"infinite diagonal", [](HeadSlicerSliceRow& r) { r.diagonal2Mm = kInf; }, 5, -1},
    };
    for (const Case& c : cases) {
        // Only the middle row is spoilt. It is the widest of the three at 430 mm, and its
        // neighbours stay finite.
        QList<HeadSlicerSliceRow> spoilt {slicerRow(30, 410.0), slicerRow(40, 430.0), slicerRow(50, 420.0)};
        c.spoil(spoilt[1]);
        const QList<HeadSlicerSliceRow> sound {
            slicerRow(30, 404.0), slicerRow(40, 424.0), slicerRow(50, 414.0)};
        cranialreport::ScanReportInput bad;
        bad.metrics = spoilt;
        bad.scanDate = QDate(2025, 8, 1);
        cranialreport::ScanReportInput good;
        good.metrics = sound;
        good.scanDate = QDate(2025, 5, 1);

        const cranialreport::ScanReportModel single = cranialreport::assembleSingleScanModel({}, bad);
        // Comparing in both orders puts the spoilt scan on each side of the A/B report once.
        const cranialreport::ScanReportModel ab = cranialreport::assembleComparisonModel({}, good, bad);
        const cranialreport::ScanReportModel ba = cranialreport::assembleComparisonModel({}, bad, good);
        for (const Lang language : {Lang::En, Lang::Tr}) {
            for (const auto* model : {&single, &ab, &ba}) {
                EXPECT_FALSE(printsNonFiniteNumber(cranialreport::buildClinicianReportHtml(*model, language)))
                    << c.what;
                EXPECT_FALSE(printsNonFiniteNumber(cranialreport::parentSummaryHtml(*model, language)))
                    << c.what;
            }
        }
        const QStringList cells
            = singleLevelCells(cranialreport::buildClinicianReportHtml(single, Lang::En), 40);
        // Must stop the test here: singleLevelCells returns an empty list if the table or row is
        // not found, and the indexing below would run past its end.
        ASSERT_EQ(cells.size(), 8) << c.what;
        const QString dash = QString::fromUtf8("—");
        EXPECT_EQ(cells[c.apCell], dash) << c.what;
        if (c.ciCell >= 0)
            EXPECT_EQ(cells[c.ciCell], dash) << c.what << ": the CI of a row without its AP or ML";
        else
            EXPECT_EQ(cells[6], dash) << c.what << ": the CVA of a row without both diagonals";

        // The sound scan is dated 1 May 2025 and the spoilt one 90 days later, on 30 July, so the
        // bad row belongs to the latest scan.
        CranialLongitudinalReportSnapshot series;
        for (int i = 0; i < 2; ++i) {
            CranialLongitudinalReportScan scan;
            scan.fileName = QStringLiteral("scan%1.stl").arg(i);
            scan.scanDate = QDate(2025, 5, 1).addDays(90 * i);
            scan.sliceRows = i == 0 ? sound : spoilt;
            series.scans << scan;
        }
        for (const Lang language : {Lang::En, Lang::Tr}) {
            // The payload already takes the language, so it is built again for each one and not
            // just rendered again.
            const QString followUp = cranialreport::renderLongitudinalReportHtml(
                cranialreport::buildLongitudinalPayload({}, series, language), language);
            EXPECT_FALSE(printsNonFiniteNumber(followUp)) << c.what;
        }
    }
}

} // namespace nonfiniterules
