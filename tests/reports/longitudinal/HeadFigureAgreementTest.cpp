// One head, one value: every CI, CVAI, AP, ML and OFC the comparison, its
// timeline, the single-scan and A/B reports and the follow-up report print
// for a head is the one its cross-section panel measures (computeCranialIndices
// at the widest slice; analyzeSliceAtHeight and cranialIndicesOfSlice at any
// other level), and a row's CI is its own ML over its own AP.

#include "compare/ComparePairRules.h"
#include "compare/ScanSliceMeasurement.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/longitudinal/LongitudinalPayload.h"
#include "reports/longitudinal/LongitudinalSliceData.h"
#include "reports/longitudinal/SummarySlices.h"
#include "support/FollowUpHeadSeries.h"
#include "support/SyntheticHead.h"
#include "support/TransformedMesh.h"
#include "tools/headanalysis/CranialIndices.h"
#include "tools/headanalysis/HeadSlicer.h"
#include "tools/headanalysis/HeadSlicerEvents.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <vtkPolyData.h>

#include <cmath>
#include <functional>
#include <string>

using namespace cranialreport;

namespace headfigures {

/// A printed figure has one decimal: it equals the panel's when within 0.05.
constexpr double kPrinted = 0.05;
/// The comparison measures levels that lie this far below the surface's top.
constexpr double kLevelMarginMm = 5.0;

struct GeneratedHead {
    std::string name;
    vtkSmartPointer<vtkPolyData> mesh;
};

vtkSmartPointer<vtkPolyData> headOf(testsupport::SyntheticHeadParams params, double forwardMm = 0.0)
{
    params.targetTriangles = 40000;
    const testsupport::SyntheticHead head(params);
    return testsupport::turnedAndMoved(head.mesh(), 0.0, 0.0, forwardMm, 0.0);
}

/// A bust whose widest level lies high above the ear plane, far above the
/// comparison's default levels, which still cut its lower part.
testsupport::SyntheticHeadParams tallBust()
{
    testsupport::SyntheticHeadParams params = testsupport::SyntheticHead::plagiocephalic();
    params.centreHeightMm = 190.0;
    params.halfHeightMm = 200.0;
    params.skew = 0.03;
    return params;
}

const std::vector<GeneratedHead>& generatedHeads()
{
    static const std::vector<GeneratedHead> heads = [] {
        testsupport::SyntheticHeadParams symmetric;
        symmetric.centreHeightMm = 40.0;
        testsupport::SyntheticHeadParams plagiocephalic = testsupport::SyntheticHead::plagiocephalic();
        plagiocephalic.centreHeightMm = 40.0;
        return std::vector<GeneratedHead> {{"symmetric", headOf(symmetric)},
            {"plagiocephalic", headOf(plagiocephalic)},
            {"plagiocephalic shifted 8 mm forward", headOf(plagiocephalic, 8.0)},
            {"tall bust", headOf(tallBust())}};
    }();
    return heads;
}

/// What the cross-section panel shows for the head.
struct PanelFigures {
    int level = 0;
    double ci = 0.0;
    double cvai = 0.0;
    double ofcCm = 0.0;
};

PanelFigures panelOf(vtkPolyData* mesh)
{
    const CranialIndices indices = computeCranialIndices(mesh);
    const headanalysis::MaxCircumferenceScanResult widest = headanalysis::scanMaxCircumferenceCached(mesh);
    EXPECT_TRUE(indices.valid && widest.found);
    return {widest.heightMm, indices.cephalicIndex, indices.cvaiPercent, widest.slice.perimeterMm / 10.0};
}

/// The panel's figures of one level.
CranialIndices panelAt(vtkPolyData* mesh, int level)
{
    return cranialIndicesOfSlice(headanalysis::analyzeSliceAtHeightCached(mesh, level));
}

/// The head slicer's own rows (chords through the ear midpoint), as the head
/// alignment page and the cloud hand them over.
QList<HeadSlicerSliceRow> slicerRows(vtkPolyData* mesh, const QList<int>& levels)
{
    HeadSlicer slicer;
    slicer.setMesh(mesh, false);
    for (int level : levels)
        slicer.addSlice(double(level));
    QList<HeadSlicerSliceRow> rows;
    for (const HeadSlicerSliceRow& row : toPublishedRows(slicer.collectSliceRows()))
        if (row.hullPerimeterMm > 100.0)
            rows << row;
    return rows;
}

QList<HeadSlicerSliceRow> comparisonRows(
    vtkPolyData* mesh, QList<int> extraLevels = {}, int* widest = nullptr)
{
    return measureSliceRows(mesh,
        levelsWithinMesh(mesh, mergeSliceLevels(defaultSliceLevels(), extraLevels), kLevelMarginMm), nullptr,
        widest);
}

/// Every row's CI is its ML over its AP, and its AP, ML and CVAI are the panel's at its level.
void expectRowsArePanelMeasures(
    const QList<ScanReportSliceRow>& rows, vtkPolyData* mesh, const std::string& where)
{
    for (const ScanReportSliceRow& row : rows) {
        const headanalysis::SliceMetrics slice = headanalysis::analyzeSliceAtHeightCached(mesh, row.level);
        ASSERT_TRUE(slice.valid) << where << " +" << row.level;
        EXPECT_NEAR(row.cephalicIndex, row.mlWidth / row.apLength * 100.0, 1e-9)
            << where << " +" << row.level;
        EXPECT_NEAR(row.apLength, slice.apLengthMm, kPrinted) << where << " AP +" << row.level;
        EXPECT_NEAR(row.mlWidth, slice.mlWidthMm, kPrinted) << where << " ML +" << row.level;
        EXPECT_NEAR(row.cvai, cranialIndicesOfSlice(slice).cvaiPercent, kPrinted)
            << where << " +" << row.level;
    }
}

// The single-scan report, from the slicer's chords or from the comparison's
// rows, prints the panel's CI, CVAI and OFC at the panel's level; the
// comparison's rows and the timeline's CVAI are the panel's as well.
TEST(HeadFigureAgreementTest, SingleScanReportAndComparisonPrintThePanelsFigures)
{
    for (const GeneratedHead& head : generatedHeads()) {
        const PanelFigures panel = panelOf(head.mesh);
        int widest = 0;
        const QList<HeadSlicerSliceRow> compared = comparisonRows(head.mesh, {}, &widest);
        EXPECT_EQ(widest, panel.level) << head.name;
        ASSERT_TRUE(sliceRowLevels(compared).contains(panel.level))
            << head.name << ": no row at the widest slice";
        for (const HeadSlicerSliceRow& row : compared) {
            const CranialIndices there = panelAt(head.mesh, row.roundedHeightMm);
            EXPECT_NEAR(row.mlChordMm / row.apChordMm * 100.0, there.cephalicIndex, kPrinted) << head.name;
        }

        // The timeline's card of a lone scan: its CVAI on its summary level,
        // the widest slice the measurement found.
        QList<QList<SliceMetricRow>> metrics {extractSliceMetricRows(compared)};
        const QList<int> levels = chooseSummarySlices(metrics, 0, 0, widest);
        EXPECT_EQ(levels.value(0), panel.level) << head.name;
        EXPECT_NEAR(scanCvai(compared, levels.value(0), false, -1.0).value, panel.cvai, kPrinted)
            << head.name;

        const QList<int> slicerLevels = levelsWithinMesh(head.mesh, {30, 40, 50, 60, 70}, kLevelMarginMm);
        for (const auto& [source, rows] : {std::pair {"slicer rows", slicerRows(head.mesh, slicerLevels)},
                 std::pair {"comparison rows", compared}}) {
            ScanReportInput input;
            input.mesh = head.mesh;
            input.metrics = rows;
            const ScanReportModel model = assembleSingleScanModel({}, input);
            const std::string where = head.name + ", single-scan report from " + source;
            ASSERT_EQ(model.currentSummaryLevel, panel.level) << where;
            const ScanReportSliceRow* row = findSliceRow(model.current, model.currentSummaryLevel);
            ASSERT_NE(row, nullptr) << where;
            EXPECT_NEAR(row->cephalicIndex, panel.ci, kPrinted) << where;
            EXPECT_NEAR(row->cvai, panel.cvai, kPrinted) << where;
            EXPECT_NEAR(model.current.maxCircumferenceCm, panel.ofcCm, kPrinted) << where;
            expectRowsArePanelMeasures(model.current.slices, head.mesh, where);
        }
    }
}

struct DatedSeries {
    std::string name;
    CranialLongitudinalReportSnapshot snapshot;
};

/// The generated series (no rows: the follow-up measures the heads itself),
/// and the same heads with the rows the comparison hands over, the baseline
/// measured at the current head's widest level as the comparison does.
std::vector<DatedSeries> datedSeries()
{
    std::vector<DatedSeries> series;
    series.push_back({"generated follow-up series", testsupport::followUpHeadSeries({.scans = 2})});
    DatedSeries handed {"series with the comparison's rows", testsupport::followUpHeadSeries({.scans = 2})};
    CranialLongitudinalReportScan& current = handed.snapshot.scans[1];
    current.mesh = testsupport::turnedAndMoved(current.mesh, 0.0, 0.0, 8.0, 0.0);
    current.sliceRows = comparisonRows(current.mesh);
    current.sliceRowsLocal = true;
    CranialLongitudinalReportScan& baseline = handed.snapshot.scans[0];
    baseline.sliceRows = comparisonRows(baseline.mesh, {panelOf(current.mesh).level});
    baseline.sliceRowsLocal = true;
    series.push_back(std::move(handed));
    DatedSeries chords {"series with the slicer's rows", testsupport::followUpHeadSeries({.scans = 2})};
    for (CranialLongitudinalReportScan& scan : chords.snapshot.scans)
        scan.sliceRows = slicerRows(scan.mesh, {30, 40, 50});
    series.push_back(std::move(chords));
    return series;
}

/// The cells of scan `index` in the follow-up report's slice table of `level` mm.
QJsonObject followUpSliceCells(const CranialLongitudinalReportSnapshot& snapshot, int level, int index)
{
    const QJsonObject payload = buildLongitudinalPayload({}, snapshot, Lang::En);
    for (const QJsonValue& slice : payload.value(QStringLiteral("axialSlices")).toArray())
        if (slice.toObject().value(QStringLiteral("nominalMm")).toInt() == level)
            return slice.toObject().value(QStringLiteral("perScan")).toArray().at(index).toObject();
    return {};
}

ScanReportInput reportInputOf(const CranialLongitudinalReportScan& scan)
{
    ScanReportInput input;
    input.mesh = scan.mesh;
    input.label = scan.label;
    input.scanDate = scan.scanDate;
    input.metrics = scan.sliceRows;
    return input;
}

// The follow-up report and the A/B report of the same two scans print the
// same CI, CVAI, AP, ML and OFC, the panel's: the current head's at its
// widest level, the baseline's at that same level; each OFC is the head's own
// widest slice.
TEST(HeadFigureAgreementTest, FollowUpAndComparisonReportPrintOneValuePerHead)
{
    for (const DatedSeries& series : datedSeries()) {
        const CranialLongitudinalReportSnapshot& snapshot = series.snapshot;
        const LongitudinalSliceData data = prepareLongitudinalSliceData(snapshot, 1, 0);
        const ScanReportModel pair
            = assembleComparisonModel({}, reportInputOf(snapshot.scans[0]), reportInputOf(snapshot.scans[1]));
        const PanelFigures current = panelOf(snapshot.scans[1].mesh);
        ASSERT_EQ(data.summaryLevels, QList<int>({current.level, current.level})) << series.name;
        ASSERT_EQ(pair.currentSummaryLevel, current.level) << series.name;
        ASSERT_EQ(pair.previousSummaryLevel, current.level) << series.name;

        const ScanReportScan* abScans[] = {&pair.previous, &pair.current};
        for (int i = 0; i < 2; ++i) {
            vtkPolyData* mesh = snapshot.scans[i].mesh;
            const std::string where = series.name + ", " + snapshot.scans[i].label.toStdString();
            const CranialIndices panel = panelAt(mesh, current.level);
            const SliceSummary& followUp = data.summaries[i];
            const ScanReportSliceRow* ab = findSliceRow(*abScans[i], current.level);
            ASSERT_TRUE(followUp.valid) << where;
            ASSERT_NE(ab, nullptr) << where;
            EXPECT_NEAR(followUp.cephalicIndex, panel.cephalicIndex, kPrinted) << where;
            EXPECT_NEAR(followUp.cephalicIndex, followUp.mlWidth / followUp.apLength * 100.0, 1e-9) << where;
            EXPECT_NEAR(followUp.cvai, panel.cvaiPercent, kPrinted) << where;
            EXPECT_NEAR(ab->cephalicIndex, followUp.cephalicIndex, kPrinted) << where;
            EXPECT_NEAR(ab->cvai, followUp.cvai, kPrinted) << where;
            EXPECT_NEAR(ab->apLength, followUp.apLength, kPrinted) << where;
            EXPECT_NEAR(ab->mlWidth, followUp.mlWidth, kPrinted) << where;
            const double ofcCm = panelOf(mesh).ofcCm;
            ASSERT_TRUE(data.ofcPicks[i].found) << where;
            EXPECT_NEAR(data.ofcPicks[i].circumference / 10.0, ofcCm, kPrinted) << where;
            EXPECT_NEAR(abScans[i]->maxCircumferenceCm, ofcCm, kPrinted) << where;
            expectRowsArePanelMeasures(abScans[i]->slices, mesh, where);

            // What the follow-up's slice table prints of the level: the A/B report's figures.
            const QJsonObject printed = followUpSliceCells(snapshot, current.level, i);
            ASSERT_TRUE(printed.value(QStringLiteral("hasData")).toBool()) << where;
            EXPECT_NEAR(printed.value(QStringLiteral("ci")).toDouble(), ab->cephalicIndex, kPrinted) << where;
            EXPECT_NEAR(printed.value(QStringLiteral("cvai")).toDouble(), ab->cvai, kPrinted) << where;
            EXPECT_NEAR(printed.value(QStringLiteral("ap")).toDouble(), ab->apLength, kPrinted) << where;
            EXPECT_NEAR(printed.value(QStringLiteral("ml")).toDouble(), ab->mlWidth, kPrinted) << where;
        }
        EXPECT_NEAR(data.summaries[1].cephalicIndex, current.ci, kPrinted) << series.name;
        EXPECT_NEAR(data.summaries[1].cvai, current.cvai, kPrinted) << series.name;
    }
}

// The slicer's chords of a shifted plagiocephalic head give another CI than
// the head's own measure: the follow-up uses the head's and its log says so.
TEST(HeadFigureAgreementTest, FollowUpSaysWhenTheSlicersChordsDisagree)
{
    CranialLongitudinalReportSnapshot snapshot = testsupport::followUpHeadSeries({.scans = 2});
    for (CranialLongitudinalReportScan& scan : snapshot.scans) {
        scan.mesh = testsupport::turnedAndMoved(scan.mesh, 0.0, 0.0, 18.0, 0.0);
        scan.sliceRows = slicerRows(scan.mesh, {30, 40, 50});
    }
    const LongitudinalSliceData data = prepareLongitudinalSliceData(snapshot, 1, 0);
    ASSERT_FALSE(data.overrideLog.isEmpty());
    EXPECT_TRUE(data.overrideLog.filter(QStringLiteral("the head's own measure is used")).size() >= 1)
        << data.overrideLog.join(QLatin1Char('\n')).toStdString();
}

} // namespace headfigures
