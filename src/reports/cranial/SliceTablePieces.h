#pragma once

// Cells, texts and chart series of the clinician report's slice pages: the
// quadrant map cells of a slab, key-value rows, the level cell with its
// summary and maximum-circumference tags, the previous/current/delta cells of
// one metric, the series of a metric over the model's levels, and the value
// texts of the whole-head measurement table. Volumes in the rows are mm³ and
// shown as cm³ (or cubic inches); lengths follow the user's unit; numbers use
// the separator of the page build. Pure apart from the report texts; any thread.

#include "reports/common/ReportText.h"
#include "reports/cranial/ChartCards.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace cranialreport {

struct ScanReportModel;
struct ScanReportSliceRow;

/// One row of the whole-head measurement table (head volume, head height, ...).
struct ExtraMeasurementRow {
    QString label;
    QString unit; ///< written after a value; empty for none
    QString note;
    double previousValue = 0.0;
    bool hasPrevious = false;
    double currentValue = 0.0;
    bool hasCurrent = false;
    int decimals = 1;
    std::function<double(double)> converter; ///< stored value to display unit; empty = none
};

/// One quadrant of the quadrant map: volume in cm³ and its share of the
/// slab (its percent sign where `language` writes it), tinted red below
/// 23.5 % and green above 26.5 %.
QString quadrantCellHtml(
    Lang language, const char* cssName, const QString& label, double totalMm3, double volumeMm3);

/// Appends "<tr><td>label</td><td class="num">value</td></tr>"; both are prepared HTML.
void keyValueRow(QStringList& rows, const QString& label, const QString& value);

/// The first cell of a level row: "+40 mm", the schematic level name and the tags.
QString levelCellHtml(const ScanReportModel& model, int levelMm, Lang language);

/// Previous value, current value and the coloured delta of one metric at one
/// level (kind as classifyMetricDelta: 0 CVAI, 1 CVA, 2 CI, 3 circumference).
QString comparisonValueCells(const ScanReportSliceRow* previous, const ScanReportSliceRow* current,
    bool sameDay, bool scaleMismatch, int kind, double ScanReportSliceRow::*metric, bool isLength);

/// One series per scan (previous first in an A/B model) with one value per
/// model level; NaN where a scan has no row or no value there.
QList<internal::ChartSeries> levelSeries(
    const ScanReportModel& model, Lang language, double ScanReportSliceRow::*metric, bool toDisplayLength);

/// Millimetre values in the display unit when `convert` (NaN stays NaN); else unchanged.
QList<double> toDisplayLengths(bool convert, const QList<double>& values);

/// "—" when absent; else the converted value with the row's decimals and unit.
QString metricValueText(const ExtraMeasurementRow& row, bool present, double value);

/// "0–40": the slab's lower and upper level in the length unit.
QString slabRangeText(const ScanReportSliceRow& row);

/// "<span class="pv">prev</span> → curr" of a volume field (mm³); a null row is "—".
QString volumePairText(
    const ScanReportSliceRow* previous, const ScanReportSliceRow* current, double ScanReportSliceRow::*field);

} // namespace cranialreport
