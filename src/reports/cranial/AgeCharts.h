#pragma once

// Three small SVG charts that place a patient's scans on the age axis: the
// CVAI against age 0-18 months over the five CHOA bands with one patient
// point, the same frame for a series of (age, CVAI) points, and a 0-18 month
// strip with the scans as ticks and the latest one marked. Coordinates are
// written with one decimal and a full stop; shown numbers use the report
// language's decimal point. Pure apart from the report texts; any thread.

#include "reports/common/ReportText.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>

namespace cranialreport::internal {

/// CVAI (%) at an age (months) over the CHOA bands; no point for a negative age or CVAI.
QString ageCvaiChartSvg(double ageMonths, double cvai, Lang language);

/// (age months, CVAI %) points in scan order joined by a line; the last is the current scan.
QString ageCvaiTrajectorySvg(const QList<QPointF>& points, Lang language);

/// The scans (negative age = unknown) as ticks on a 0-18 month strip with the
/// helmet age windows; `latestLabel` names the latest scan ("latest" when empty).
QString ageTimelineBarSvg(const QList<double>& agesMonths, Lang language, const QString& latestLabel);

/// The CHOA band rectangles and their labels up to `maxCvai`, through the chart's CVAI-to-y mapping.
QString choaBandRects(const std::function<double(double)>& cvaiToY, Lang language, double maxCvai);

} // namespace cranialreport::internal
