#pragma once

// Looking up the head slicer's rows by level: the reports ask for a row at a
// whole-millimetre level above the ear plane (the summary or maximum
// circumference level, or a level two scans share) with a tolerance.
// Pure; any thread.

#include "core/HeadSlicerSliceRow.h"

#include <QList>

namespace headanalysis {
struct SliceMetrics;
}

namespace cranialreport::internal {

/// A row for a slice the report measured itself at `levelMm`: the cut height,
/// the four extents and the perimeter of `slice`; no slab or quadrant volumes
/// are known, so they stay 0. The slice's validity is the caller's concern.
HeadSlicerSliceRow sliceRowFromMeasurement(int levelMm, const headanalysis::SliceMetrics& slice);

/// Whether a row lies within `toleranceMm` of `levelMm` (|row level - level|
/// <= tolerance on whole millimetres). False for an empty list or a negative tolerance.
bool hasSliceRowAtLevel(const QList<HeadSlicerSliceRow>& rows, int levelMm, int toleranceMm);

/// The row nearest to `levelMm` within `toleranceMm`; of equal distances the
/// earliest in the list; null when none is within the tolerance. The pointer
/// stays valid while the list is not changed.
const HeadSlicerSliceRow* nearestSliceRow(
    const QList<HeadSlicerSliceRow>& rows, int levelMm, int toleranceMm);

} // namespace cranialreport::internal
