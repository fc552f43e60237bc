/*
 * Builds small snapshots in memory, passes them to prepareLongitudinalSliceData with the current
 * and then the baseline scan index, and checks the per-scan lists it returns. The lists run
 * parallel to snapshot.scans, so index 0 is the first scan throughout. Scans get their figures
 * from stored rows, from a mesh or from neither, which shows when a mesh is measured and when
 * stored rows stand. flatteningSidesOfRow is tested by itself on single summary rows.
 */
#include "reports/longitudinal/LongitudinalSliceData.h"

#include "reports/cranial/SliceRowLookup.h"
#include "reports/longitudinal/MetricRowFixtures.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

using namespace cranialreport;

namespace {

// Without a mesh argument the scan has only its stored rows, so nothing can be measured for it.
CranialLongitudinalReportScan scanWith(
    QList<HeadSlicerSliceRow> rows, vtkSmartPointer<vtkPolyData> mesh = nullptr, bool aligned = true)
{
    CranialLongitudinalReportScan scan;
    scan.sliceRows = std::move(rows);
    scan.mesh = std::move(mesh);
    scan.frankfurtAligned = aligned;
    return scan;
}

// Keeps the order of the rows, so comparing the result with a list also checks that levels are
// ascending.
QList<int> levelsOf(const QList<HeadSlicerSliceRow>& rows)
{
    QList<int> levels;
    for (const HeadSlicerSliceRow& row : rows)
        levels << row.roundedHeightMm;
    return levels;
}

TEST(LongitudinalSliceDataTest, UnalignedMeshesWithoutRowsAreNotMeasured)
{
    CranialLongitudinalReportSnapshot snapshot;
    auto head = testsupport::MeshFactory::ellipsoidHead();
    snapshot.scans = {scanWith({}, head, false), scanWith({}, head, false)};
    const LongitudinalSliceData data = prepareLongitudinalSliceData(snapshot, 1, 0);
    EXPECT_EQ(data.needsAlignment, QList<bool>({true, true}));
    // Level 0 means that there is no summary slice, just as autoSliceMm 0 means no automatic
    // slice.
    EXPECT_EQ(data.summaryLevels, QList<int>({0, 0}));
    EXPECT_TRUE(data.rows[0].isEmpty());
    EXPECT_TRUE(data.rows[1].isEmpty()); // no maximum-circumference scan on an unaligned mesh
    EXPECT_EQ(data.autoSliceMm, 0);
    EXPECT_FALSE(data.summaries[0].valid);
    EXPECT_FALSE(data.ofcPicks[0].found);
    EXPECT_FALSE(data.local[0]);
}

TEST(LongitudinalSliceDataTest, ScanWithoutRowsIsMeasuredAtTheSeriesLevelsOnly)
{
    CranialLongitudinalReportSnapshot snapshot;
    // The series levels are 40 and 52, gathered from the second and third scans. The first scan
    // has a mesh and no rows, so it is measured at both. Only 52 is stored in both of the other
    // scans, and all three summaries land on it.
    snapshot.scans = {scanWith({}, testsupport::MeshFactory::ellipsoidHead()),
        scanWith({slicerRow(40, 480.0), slicerRow(52, 460.0)}), scanWith({slicerRow(52, 470.0)})};
    const LongitudinalSliceData data = prepareLongitudinalSliceData(snapshot, 2, 0);
    EXPECT_EQ(levelsOf(data.rows[0]), QList<int>({40, 52}));
    EXPECT_EQ(data.local, QList<bool>({true, false, false}));
    // The figure depends on the generated mesh, so a loose lower bound is enough to show that a
    // real section was measured.
    EXPECT_GT(data.rows[0][0].hullPerimeterMm, 300.0);
    EXPECT_EQ(data.summaryLevels, QList<int>({52, 52, 52}));
    EXPECT_EQ(data.autoSliceMm, 0); // no automatic slice and no current mesh
    EXPECT_TRUE(data.summaries[0].valid);
}

// Only a row at the widest slice's own level stands for it; a row 1 or 3 mm
// off is another plane and the widest slice is added beside it.
TEST(LongitudinalSliceDataTest, AutomaticMaximumSliceIsAddedWithoutARowAtItsLevel)
{
    auto head = testsupport::MeshFactory::ellipsoidHead();
    struct Case {
        int currentLevel;
        int autoSliceMm;
        bool synthetic;
    };
    // The current scan has no mesh, so an added row at 61 has to come from autoMaxSlice. With a
    // stored row at 61 the list keeps its one row; with one at 60 or 58 it grows to two and the
    // slice is flagged synthetic.
    for (const Case c : {Case {61, 61, false}, Case {60, 61, true}, Case {58, 61, true}}) {
        CranialLongitudinalReportSnapshot snapshot;
        snapshot.scans = {
            scanWith({slicerRow(c.currentLevel, 450.0)}, head), scanWith({slicerRow(c.currentLevel, 455.0)})};
        snapshot.autoMaxSlice = slicerRow(61, 456.0);
        const LongitudinalSliceData data = prepareLongitudinalSliceData(snapshot, 1, 0);
        EXPECT_EQ(data.autoSliceMm, c.autoSliceMm) << c.currentLevel;
        EXPECT_EQ(data.autoSliceSynthetic, c.synthetic) << c.currentLevel;
        EXPECT_EQ(data.rows[1].size(), c.synthetic ? 2 : 1) << c.currentLevel;
        // The aligned baseline mesh is measured at the automatic level; its local flag stays.
        EXPECT_TRUE(internal::hasSliceRowAtLevel(data.rows[0], c.autoSliceMm, 0)) << c.currentLevel;
        EXPECT_FALSE(data.local[0]);
    }
}

TEST(LongitudinalSliceDataTest, FlatteningSidesOfASummaryRow)
{
    struct Case {
        double d1, d2, q3, q4;
        int axisSide;
        int quadrantSide;
        bool noMarked;
    };
    // The axis side needs a diagonal difference of at least 3 mm: 120 - 117.1 = 2.9 gives none,
    // even with unequal quadrants, while 3.0 gives side 1, the longer diagonal1. The quadrant
    // percentage is taken of the mean: 5 / 102.5 = 4.9 % gives no side, 5.2 / 102.6 = 5.07 % gives
    // the larger quadrant. In the last case a zero diagonal counts as missing, so neither a side
    // nor "no marked asymmetry" is reported.
    const Case cases[] = {
        {120.0, 117.1, 100.0, 120.0, 0, 0, true},
        {120.0, 117.0, 100.0, 100.0, 1, 0, false},
        {117.0, 120.0, 100.0, 105.0, 2, 0, false}, // p = 4.9 %
        {117.0, 120.0, 100.0, 105.2, 2, 2, false}, // p = 5.07 %
        {117.0, 120.0, 105.2, 100.0, 2, 1, false},
        {0.0, 120.0, 100.0, 100.0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SliceMetricRow row;
        row.diagonal1 = c.d1;
        row.diagonal2 = c.d2;
        row.q3 = c.q3;
        row.q4 = c.q4;
        const FlatteningSides sides = flatteningSidesOfRow(&row);
        EXPECT_EQ(sides.axisSide, c.axisSide) << c.d1 << "/" << c.d2 << " " << c.q4;
        EXPECT_EQ(sides.quadrantSide, c.quadrantSide) << c.d1 << "/" << c.d2 << " " << c.q4;
        EXPECT_EQ(sides.noMarkedAsymmetry, c.noMarked) << c.d1 << "/" << c.d2;
    }
    EXPECT_EQ(flatteningSidesOfRow(nullptr).axisSide, 0);
}

TEST(LongitudinalSliceDataTest, SummariesAndSnapshotOverrides)
{
    CranialLongitudinalReportSnapshot snapshot;
    HeadSlicerSliceRow noDiagonal = slicerRow(50, 440.0, 0.0, 120.0);
    noDiagonal.apChordMm = 0.0;
    snapshot.scans = {scanWith({noDiagonal}), scanWith({slicerRow(50, 450.0, 130.0, 124.0)})};
    snapshot.scans[0].label = QStringLiteral("T1");
    // The values after the flag are CVA in mm, then CVAI in percent.
    snapshot.scans[0].asymmetry = {true, 9.0, 9.0}; // differs, but the summary has no CVAI or CVA
    snapshot.scans[1].label = QStringLiteral("T2");
    snapshot.scans[1].asymmetry = {true, 6.0, 4.9}; // CVA 6.0 agrees; CVAI 4.84 agrees
    snapshot.scans[1].anthropometry = {true, 445.0, 83.3}; // circumference 5 mm off; CI agrees

    const LongitudinalSliceData data = prepareLongitudinalSliceData(snapshot, 1, 0);
    const SliceSummary& first = data.summaries[0];
    EXPECT_TRUE(first.valid);
    EXPECT_EQ(first.cephalicIndex, 0.0);
    // Missing asymmetry is -1, not 0, because 0 is what two equal diagonals would give. The
    // cephalic index uses 0 for missing.
    EXPECT_EQ(first.cvai, -1.0);
    EXPECT_EQ(first.cva, -1.0);
    EXPECT_FALSE(data.overrides[0].cvai || data.overrides[0].cva);

    const SliceSummary& second = data.summaries[1];
    // The difference 130 - 124 = 6 mm is divided by 124, the shorter diagonal here, giving 4.84;
    // dividing by 130 would give 4.62.
    EXPECT_NEAR(second.cvai, 6.0 / 124.0 * 100.0, 1e-9);
    EXPECT_NEAR(second.cephalicIndex, 125.0 / 150.0 * 100.0, 1e-9);
    EXPECT_FALSE(data.overrides[1].cvai || data.overrides[1].cva || data.overrides[1].ci);
    EXPECT_TRUE(data.overrides[1].circumference);
    // A single entry shows that values within tolerance, and the first scan's values without a
    // counterpart, are not logged.
    ASSERT_EQ(data.overrideLog.size(), 1);
    EXPECT_TRUE(data.overrideLog[0].startsWith(
        QStringLiteral("T2 çevre: snapshot 445.00 vs özet kesit (+50 mm) 450.00")));
    EXPECT_TRUE(data.ofcPicks[1].found);
    EXPECT_EQ(data.ofcPicks[1].level, 50);
}

} // namespace
