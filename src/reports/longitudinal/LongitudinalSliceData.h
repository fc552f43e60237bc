#pragma once

// Completing the slice data of a follow-up series before the payload states a
// value: scans without slice rows are measured on their aligned mesh at the
// series' levels, the automatic maximum-circumference slice is added, each
// scan gets its summary level, slice summary, flattening sides and widest
// slice (OFC pick), and cached snapshot values that disagree with the slice
// value are logged. Every measurement goes through the head-analysis caches.
// Runs on the calling thread; reads the snapshot and never changes it.

#include "reports/longitudinal/FlatteningSides.h"
#include "reports/longitudinal/LongitudinalReportInput.h"
#include "reports/longitudinal/SummarySlices.h"

#include <QList>
#include <QStringList>

namespace cranialreport {

/// The widest slice of a scan.
struct OfcPick {
    bool found = false;
    int level = 0; ///< mm
    double circumference = 0.0; ///< mm
};

/// The working slice records of one report, indexed by scan (oldest first).
struct LongitudinalSliceData {
    QList<QList<HeadSlicerSliceRow>> rows; ///< the scan's rows, completed by local measurements
    QList<bool> local; ///< the rows were computed locally
    QList<bool> needsAlignment; ///< a mesh but no rows, and not aligned to the ear plane
    QList<QList<SliceMetricRow>> metricRows;
    QList<int> summaryLevels; ///< 0 when none
    QList<SliceSummary> summaries;
    QList<FlatteningSides> sides;
    QList<OfcPick> ofcPicks;
    QList<SnapshotOverrides> overrides;
    int autoSliceMm = 0; ///< level of the automatic maximum slice; 0 when none
    bool autoSliceSynthetic = false; ///< that slice was added to the current scan's rows
    QStringList overrideLog;
};

/// The summary of a scan's row at its summary level; invalid without a row
/// or with a circumference of 0.
SliceSummary summariseSliceRow(const SliceMetricRow* row);

/// The flattened side read from the diagonals and the back quadrant volumes
/// of a row; all 0 without a row.
FlatteningSides flatteningSidesOfRow(const SliceMetricRow* row);

/// The slice-data stage of the follow-up payload for the scans of `snapshot`,
/// with `currentIndex` the current (last) scan and `baselineIndex` the baseline.
LongitudinalSliceData prepareLongitudinalSliceData(
    const CranialLongitudinalReportSnapshot& snapshot, int currentIndex, int baselineIndex);

} // namespace cranialreport
