#pragma once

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
