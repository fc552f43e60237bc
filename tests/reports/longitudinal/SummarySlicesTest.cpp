/*
 * Checks how each scan gets the slice level that represents it in a summary, and when a slice
 * value replaces a stored snapshot value. Rows are first extracted from slicer output.
 * chooseSummarySlices then prefers a level present in every scan that has rows, next one shared by
 * baseline and current, and otherwise a scan's own widest slice. The index arguments name the
 * current scan, which judges width, and the baseline. Level 0 means that no level was found.
 */
#include "reports/longitudinal/SummarySlices.h"

#include "MetricRowFixtures.h"

#include <gtest/gtest.h>

using namespace cranialreport;

namespace {

/// A scan's metric rows from (level, circumference) pairs.

TEST(SummarySlicesTest, MetricRowsDropOnlyTheCutHeight)
{
    // The level comes from the rounded height 55, not from the cut at 54.6. The other values
    // differ from each other, so two swapped fields would show.
    HeadSlicerSliceRow slicer;
    slicer.roundedHeightMm = 55;
    slicer.heightMm = 54.6;
    slicer.apChordMm = 150;
    slicer.hullPerimeterMm = 430;
    slicer.q4VolumeMm3 = 12;
    const QList<SliceMetricRow> rows = extractSliceMetricRows({slicer});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].level, 55);
    EXPECT_EQ(rows[0].apLength, 150);
    EXPECT_EQ(rows[0].circumference, 430);
    EXPECT_EQ(rows[0].q4, 12);
}

TEST(SummarySlicesTest, LevelCommonToAllScansWins)
{
    const QList<QList<SliceMetricRow>> scans {metricRows({{40, 400}, {50, 410}}),
        metricRows({{40, 401}, {50, 411}, {60, 420}}), metricRows({{50, 412}, {60, 430}})};
    // Level 60 is wider on the last two scans, but the first lacks it, so 50 wins as the only
    // level in all three.
    EXPECT_EQ(chooseSummarySlices(scans, 2, 0), QList<int>({50, 50, 50}));
}

TEST(SummarySlicesTest, BaselineAndCurrentShareALevelTheMiddleScanLacks)
{
    const QList<QList<SliceMetricRow>> scans {metricRows({{44, 400}, {52, 405}}),
        metricRows({{48, 410}, {56, 415}}), metricRows({{44, 420}, {60, 425}})};
    EXPECT_EQ(commonSummaryLevel(scans, 2), 0);
    // Baseline and current take 44 although each has a wider slice, because comparing them needs
    // the same height. The middle scan falls back to its own widest, 56.
    EXPECT_EQ(chooseSummarySlices(scans, 2, 0), QList<int>({44, 56, 44}));
}

TEST(SummarySlicesTest, TiesZeroCircumferencesAndScansWithoutRows)
{
    // Two common levels equally wide on the reference scan: the lower one.
    const QList<QList<SliceMetricRow>> tie {
        metricRows({{40, 400}, {50, 400}}), metricRows({{40, 430}, {50, 430 + 1e-10}})};
    // A difference of 1e-10 counts as equal. A plain comparison would let rounding noise pick 50.
    EXPECT_EQ(commonSummaryLevel(tie, 1), 40);

    // A common level whose row on the reference scan has no circumference is never chosen.
    const QList<QList<SliceMetricRow>> zero {
        metricRows({{40, 400}, {50, 500}}), metricRows({{40, 430}, {50, 0}})};
    EXPECT_EQ(commonSummaryLevel(zero, 1), 40);

    // A reference without rows is replaced as judge by the last scan with rows.
    const QList<QList<SliceMetricRow>> missing {
        metricRows({{40, 400}, {50, 390}}), metricRows({{40, 380}, {50, 420}}), {}};
    // Scan 1 judges here: 420 at level 50 beats 380 at level 40. Scan 0 would have chosen 40, so
    // the result shows which scan decided.
    EXPECT_EQ(commonSummaryLevel(missing, 2), 50);
    EXPECT_EQ(chooseSummarySlices(missing, 2, 0), QList<int>({50, 50, 0}));

    EXPECT_EQ(widestSliceLevel({}), 0);
    EXPECT_EQ(widestSliceLevel(metricRows({{0, 500}, {30, 410}, {35, 420}})), 35); // level 0 does not qualify
    EXPECT_EQ(chooseSummarySlices({}, 0, 0), QList<int>());
}

TEST(SummarySlicesTest, SnapshotOverrideIsLoggedOnlyBeyondTheBand)
{
    QStringList log;
    SliceSummary summary;
    summary.level = 58;
    SnapshotOverrideContext context {QStringLiteral("T2"), summary, &log};

    bool flag = false;
    // The gap 422.5 - 420.0 = 2.5 exceeds the band of 2.0, so the call returns true, raises the
    // flag and appends one line through the pointer held in the context.
    EXPECT_TRUE(noteSnapshotOverride(context, 420.0, QStringLiteral("çevre"), flag, 422.5, 2.0));
    EXPECT_TRUE(flag);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0],
        QStringLiteral("T2 çevre: snapshot 420.00 vs özet kesit (+58 mm) 422.50 — fark 2.50 > band 2.00; "
                       "kesit değeri kullanıldı"));

    bool untouched = false;
    EXPECT_FALSE(noteSnapshotOverride(context, 421.9, QStringLiteral("çevre"), untouched, 422.5, 2.0));
    EXPECT_FALSE(noteSnapshotOverride(
        context, 424.5, QStringLiteral("çevre"), untouched, 422.5, 2.0)); // equal to the band
    // Without a snapshot value nothing is overridden, so neither the flag nor the log changes.
    EXPECT_FALSE(noteSnapshotOverride(context, std::nullopt, QStringLiteral("CVAI"), untouched, 9.0, 0.5));
    EXPECT_FALSE(untouched);
    EXPECT_EQ(log.size(), 1);

    // With an empty scan label the line must begin at the metric name, with no leading space.
    context.scanLabel.clear();
    EXPECT_TRUE(noteSnapshotOverride(context, 5.0, QStringLiteral("CVAI"), flag, 6.0, 0.5));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("CVAI: snapshot 5.00")));
}

} // namespace
