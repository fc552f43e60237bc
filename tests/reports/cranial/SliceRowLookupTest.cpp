/*
 * Checks how a slice row is found by its rounded level and how a row is filled from a measured
 * slice. The lookup tests use hand-made rows whose perimeter identifies them, while the conversion
 * test cuts a generated ellipsoid head and compares the fields one by one.
 */
#include "reports/cranial/SliceRowLookup.h"

#include "support/MeshFactory.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <gtest/gtest.h>

using namespace cranialreport::internal;

namespace {

HeadSlicerSliceRow rowAt(int level, double perimeter)
{
    HeadSlicerSliceRow row;
    row.roundedHeightMm = level;
    row.hullPerimeterMm = perimeter;
    return row;
}

TEST(SliceRowLookupTest, NearestRowWithinToleranceEarliestOnTies)
{
    const QList<HeadSlicerSliceRow> rows {rowAt(40, 400), rowAt(42, 420), rowAt(44, 440)};
    struct Case {
        int level;
        int tolerance;
        double perimeter; ///< of the expected row, 0 = none
    };
    // The tolerance is inclusive: 46 finds 44 at a distance of 2, but 47 is 3 away and finds
    // nothing. Zero demands an exact level, and a negative tolerance rejects even an exact match.
    const Case cases[] = {
        {43, 2, 420}, // 42 and 44 tie at 1 mm: the earlier row wins
        {46, 2, 440},
        {47, 2, 0},
        {40, 0, 400},
        {41, 0, 0},
        {41, 1, 400},
        {42, -1, 0},
    };
    for (const Case& c : cases) {
        const HeadSlicerSliceRow* row = nearestSliceRow(rows, c.level, c.tolerance);
        EXPECT_EQ(row ? row->hullPerimeterMm : 0.0, c.perimeter) << c.level << " +- " << c.tolerance;
        // The yes/no query must agree with the pointer lookup in each case.
        EXPECT_EQ(hasSliceRowAtLevel(rows, c.level, c.tolerance), c.perimeter != 0.0) << c.level;
    }
    EXPECT_EQ(nearestSliceRow({}, 40, 5), nullptr);
}

TEST(SliceRowLookupTest, RowFromAMeasuredSliceCarriesLengthsButNoVolumes)
{
    auto head = testsupport::MeshFactory::ellipsoidHead();
    const headanalysis::SliceMetrics slice = headanalysis::analyzeSliceAtHeightCached(head, 30);
    ASSERT_TRUE(slice.valid);
    // The level 55 differs from the cut at 30 on purpose: roundedHeightMm must come from the
    // argument and heightMm from the slice.
    const HeadSlicerSliceRow row = sliceRowFromMeasurement(55, slice);
    EXPECT_EQ(row.roundedHeightMm, 55);
    EXPECT_EQ(row.heightMm, slice.cutZ);
    EXPECT_EQ(row.apChordMm, slice.apLengthMm);
    EXPECT_EQ(row.mlChordMm, slice.mlWidthMm);
    EXPECT_EQ(row.diagonal1Mm, slice.diagonal1Mm);
    EXPECT_EQ(row.diagonal2Mm, slice.diagonal2Mm);
    EXPECT_GT(row.hullPerimeterMm, 300.0);
    EXPECT_EQ(row.hullPerimeterMm, slice.perimeterMm);
    EXPECT_EQ(row.slabVolumeMm3 + row.q1VolumeMm3 + row.q2VolumeMm3 + row.q3VolumeMm3 + row.q4VolumeMm3, 0.0);
}

} // namespace
