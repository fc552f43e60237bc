#pragma once

// Choosing the summary slice of every scan of a series: the horizontal slice
// level (whole millimetres above the ear plane of the aligned mesh) whose
// values stand for the scan in the summaries, series and decision panel. A
// level common to the scans is preferred, so baseline and current are compared
// on the same plane; otherwise each scan's own widest slice. Pure; any thread.
// Empty inputs give level 0; indices out of range count as missing scans.

#include "core/HeadSlicerSliceRow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace cranialreport {

/// A head slicer row without its cut height (lengths mm, volumes mm³).
struct SliceMetricRow {
    int level = 0;
    double apLength = 0.0;
    double mlWidth = 0.0;
    double diagonal1 = 0.0;
    double diagonal2 = 0.0;
    double circumference = 0.0;
    double slabVolume = 0.0;
    double q1 = 0.0;
    double q2 = 0.0;
    double q3 = 0.0;
    double q4 = 0.0;
};

/// The values of a scan's summary slice. All 0 and invalid when the scan has
/// no row at its summary level.
struct SliceSummary {
    bool valid = false;
    int level = 0; ///< mm above the ear plane
    double circumference = 0.0; ///< mm
    double apLength = 0.0;
    double mlWidth = 0.0;
    double cephalicIndex = 0.0; ///< 0 when AP is 0
    double cva = 0.0; ///< mm; -1 when a diagonal is missing
    double cvai = 0.0; ///< percent; -1 when a diagonal is missing
    bool hasQuadrants = false;
    double q1 = 0.0;
    double q2 = 0.0;
    double q3 = 0.0;
    double q4 = 0.0;
};

/// Which cached snapshot values of a scan were replaced by its summary-slice value.
struct SnapshotOverrides {
    bool cvai = false;
    bool cva = false;
    bool ci = false;
    bool circumference = false;
};

/// Where a cached snapshot value and the summary-slice value of a scan meet.
struct SnapshotOverrideContext {
    QString scanLabel; ///< may be empty
    SliceSummary summary; ///< its level is written in the log line
    QStringList* log = nullptr; ///< receives the lines; not owned
};

/// One metric row per slicer row, same order.
QList<SliceMetricRow> extractSliceMetricRows(const QList<HeadSlicerSliceRow>& rows);

/// Level of the widest qualifying row (level > 0, circumference > 0); of
/// circumferences within 1e-9 the lower level; 0 when no row qualifies.
int widestSliceLevel(const QList<SliceMetricRow>& rows);

/// The level common to the listed scans (those with rows) whose circumference
/// on the judging scan is largest; 0 when there is none or the judge has no rows.
int bestCommonLevel(const QList<QList<SliceMetricRow>>& scans, const QList<int>& indices, int judgingIndex);

/// bestCommonLevel over all scans; a judge out of range or without rows is
/// replaced by the last scan that has rows.
int commonSummaryLevel(const QList<QList<SliceMetricRow>>& scans, int judgingIndex);

/// One summary level per scan: the level common to all scans, else the level
/// common to baseline and reference, given to each scan that has a row there;
/// a scan without that row takes its widest level; scans without rows get 0.
QList<int> chooseSummarySlices(
    const QList<QList<SliceMetricRow>>& scans, int referenceIndex, int baselineIndex);

/// The same, except that `preferredLevel` (the reference head's widest slice,
/// the level its cross-section panel measures) is every scan's summary level
/// when it is positive and every scan with rows has a qualifying row there.
QList<int> chooseSummarySlices(
    const QList<QList<SliceMetricRow>>& scans, int referenceIndex, int baselineIndex, int preferredLevel);

/// When the cached value differs from the summary value by more than `band`,
/// sets `overridden` and appends a log line (two decimals, always a point)
/// saying the slice value is used; returns whether a line was written.
/// Nothing happens for an absent cached value.
bool noteSnapshotOverride(const SnapshotOverrideContext& context, std::optional<double> cachedValue,
    const QString& metricName, bool& overridden, double summaryValue, double band);

} // namespace cranialreport
