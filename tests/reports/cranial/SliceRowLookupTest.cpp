#include "reports/cranial/SliceRowLookup.h"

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
        EXPECT_EQ(hasSliceRowAtLevel(rows, c.level, c.tolerance), c.perimeter != 0.0) << c.level;
    }
    EXPECT_EQ(nearestSliceRow({}, 40, 5), nullptr);
}

} // namespace
