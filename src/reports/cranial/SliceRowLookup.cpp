/*
 * Picks head slicer rows by whole-millimetre level and builds such a row from a slice measured
 * elsewhere. Both lookups apply one tolerance rule, because the yes-or-no form asks
 * nearestSliceRow.
 */
#include "reports/cranial/SliceRowLookup.h"

#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <cstdlib>

namespace cranialreport::internal {

HeadSlicerSliceRow sliceRowFromMeasurement(int levelMm, const headanalysis::SliceMetrics& slice)
{
    HeadSlicerSliceRow row;
    row.roundedHeightMm = levelMm;
    // The real cut height is kept beside the level asked for; lookups compare only the rounded
    // one.
    row.heightMm = slice.cutZ;
    row.apChordMm = slice.apLengthMm;
    row.mlChordMm = slice.mlWidthMm;
    row.diagonal1Mm = slice.diagonal1Mm;
    row.diagonal2Mm = slice.diagonal2Mm;
    row.hullPerimeterMm = slice.perimeterMm;
    return row;
}

bool hasSliceRowAtLevel(const QList<HeadSlicerSliceRow>& rows, int levelMm, int toleranceMm)
{
    return nearestSliceRow(rows, levelMm, toleranceMm) != nullptr;
}

const HeadSlicerSliceRow* nearestSliceRow(const QList<HeadSlicerSliceRow>& rows, int levelMm, int toleranceMm)
{
    const HeadSlicerSliceRow* nearest = nullptr;
    int nearestDistance = 0;
    for (const HeadSlicerSliceRow& row : rows) {
        const int distance = std::abs(row.roundedHeightMm - levelMm);
        if (distance > toleranceMm)
            continue;
        // Strictly less keeps the earlier row: for level 40 and tolerance 2, rows at 38 and 42
        // both qualify and the first listed wins.
        if (!nearest || distance < nearestDistance) {
            nearest = &row;
            nearestDistance = distance;
        }
    }
    return nearest;
}

} // namespace cranialreport::internal
