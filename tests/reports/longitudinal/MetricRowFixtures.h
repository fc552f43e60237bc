#pragma once

#include "core/HeadSlicerSliceRow.h"
#include "reports/longitudinal/SummarySlices.h"

#include <initializer_list>
#include <utility>

/// A scan's slice metric rows from (level mm, circumference mm) pairs.
inline QList<cranialreport::SliceMetricRow> metricRows(std::initializer_list<std::pair<int, double>> levels)
{
    QList<cranialreport::SliceMetricRow> rows;
    for (const auto& [level, circumference] : levels) {
        cranialreport::SliceMetricRow row;
        row.level = level;
        row.circumference = circumference;
        rows << row;
    }
    return rows;
}

/// A head slicer row at `level` (mm) with AP 150 mm, ML 125 mm and the given
/// circumference and diagonals (mm).
inline HeadSlicerSliceRow slicerRow(
    int level, double circumference, double diagonal1 = 130.0, double diagonal2 = 124.0)
{
    HeadSlicerSliceRow row;
    row.roundedHeightMm = level;
    row.heightMm = level;
    row.apChordMm = 150.0;
    row.mlChordMm = 125.0;
    row.diagonal1Mm = diagonal1;
    row.diagonal2Mm = diagonal2;
    row.hullPerimeterMm = circumference;
    return row;
}
