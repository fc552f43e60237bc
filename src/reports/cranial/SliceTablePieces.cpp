/*
 * Builds the HTML cells, short texts and chart series from which slice tables and level charts are
 * put together. Rows are found by level, and a pointer to a member of ScanReportSliceRow selects
 * the metric, so one function serves many columns. Stored values stay in millimetres and cubic
 * millimetres until they are formatted, and an absent row or value becomes a dash in text or NaN
 * in a series. No state is kept between calls.
 */
#include "reports/cranial/SliceTablePieces.h"

#include "reports/cranial/PatientKpiPieces.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/longitudinal/MetricDelta.h"
#include "scene/MeasurementUnits.h"

#include <cmath>

namespace cranialreport {

namespace {

const QString kMissing = QStringLiteral("\u2014");

// Returns one value per model level in the same order, so index i always belongs to levels[i]. A
// missing row or a negative metric gives NaN instead of being skipped, which would shift later
// points; 0 is kept as a real value.
QList<double> valuesAtLevels(
    const ScanReportModel& model, const ScanReportScan& scan, double ScanReportSliceRow::*metric)
{
    QList<double> values;
    values.reserve(model.levels.size());
    for (int level : model.levels) {
        const ScanReportSliceRow* row = findSliceRow(scan, level);
        values << (row && row->*metric >= 0 ? row->*metric : std::nan(""));
    }
    return values;
}

} // namespace

QString quadrantCellHtml(
    Lang language, const char* cssName, const QString& label, double totalMm3, double volumeMm3)
{
    // Needs a total above 0, as it is the divisor.
    const double share = volumeMm3 / totalMm3 * 100.0;
    // An even split is 25 percent, and shares from 23.5 to 26.5 stay grey. Of a total of 500, 110
    // is 22 percent and red, 130 is 26 and grey, 135 is 27 and green. The colour follows the
    // unrounded share, while the text shows whole percents.
    const char* background = share < 23.5 ? "#fee2e2" : share > 26.5 ? "#dcfce7" : "#f1f5f9";
    return QStringLiteral(
        "<div class=\"q %1\" style=\"background:%2\"><span>%3</span><b>%4</b><em>%5</em></div>")
        .arg(QLatin1String(cssName), QLatin1String(background), label,
            ortivex::measure::volumeCm3Value(volumeMm3 / 1000.0, 1),
            percentText(language, ortivex::measure::number(share, 0)));
}

// Label and value go in as markup, so text from outside must be escaped by the caller.
void keyValueRow(QStringList& rows, const QString& label, const QString& value)
{
    rows << QStringLiteral("<tr><td>%1</td><td class=\"num\">%2</td></tr>").arg(label, value);
}

QString levelCellHtml(const ScanReportModel& model, int levelMm, Lang language)
{
    const QString name = sliceLevelName(levelMm, language, model.current.headHeightMm);
    QString tags;
    if (levelMm == model.currentSummaryLevel)
        tags += QStringLiteral("<span class=\"tag sum\">%1</span>").arg(reportText(language, "csr_summary"));
    // Tested apart from the summary tag, so one level can carry both. Both tags describe the
    // current scan, even in a comparison.
    if (const ScanReportSliceRow* row = findSliceRow(model.current, levelMm); row && row->isMaxCircumference)
        tags += QStringLiteral("<span class=\"tag max\">%1</span>").arg(reportText(language, "csr_max_circ"));
    // Placeholders follow argument order, not reading order: the unit is %4 though it stands
    // second. The tags are finished markup and must not be escaped like the name.
    return QStringLiteral("<td class=\"lvl\"><b>+%1 %4</b><span class=\"lvn\">%2</span>%3</td>")
        .arg(ortivex::measure::lengthValue(levelMm, 0), internal::escapeXml(name), tags,
            ortivex::measure::unitSuffix());
}

QString comparisonValueCells(const ScanReportSliceRow* previous, const ScanReportSliceRow* current,
    bool sameDay, bool scaleMismatch, int kind, double ScanReportSliceRow::*metric, bool isLength)
{
    // A missing row passes 0.0 only as a filler; the flag beside it says that no value exists. The
    // difference is classified on stored values, and isLength matters only for the texts.
    const MetricDelta delta = classifyMetricDelta(kind, previous ? previous->*metric : 0.0,
        previous != nullptr, current ? current->*metric : 0.0, current != nullptr, true, true);
    const QString deltaText = !delta.available ? kMissing
        : isLength                             ? signedLengthText(delta.delta)
                                               : signedNumberText(delta.delta);
    return QStringLiteral("<td class=\"pv\">%1</td><td>%2</td><td class=\"dl %3\">%4</td>")
        .arg(metricValueOrDash(previous, metric, isLength), metricValueOrDash(current, metric, isLength),
            QLatin1String(changeClass(delta, sameDay, scaleMismatch)), deltaText);
}

QList<internal::ChartSeries> levelSeries(
    const ScanReportModel& model, Lang language, double ScanReportSliceRow::*metric, bool toDisplayLength)
{
    QList<internal::ChartSeries> series;
    // The previous scan comes first and owns palette entry 0. The current scan keeps entry 1 even
    // when it stands alone, so its colour is the same in both kinds of report.
    if (model.isComparison)
        series.append({reportText(language, "csr_previous"), kReportPalette[0],
            toDisplayLengths(toDisplayLength, valuesAtLevels(model, model.previous, metric))});
    series.append({reportText(language, model.isComparison ? "csr_current" : "csr_measured"),
        kReportPalette[1], toDisplayLengths(toDisplayLength, valuesAtLevels(model, model.current, metric))});
    return series;
}

QList<double> toDisplayLengths(bool convert, const QList<double>& values)
{
    // Metrics that are not lengths pass through unchanged, so callers need no branch of their own.
    if (!convert)
        return values;
    QList<double> converted;
    converted.reserve(values.size());
    for (double value : values)
        converted << ortivex::measure::lengthFromMm(value);
    return converted;
}

QString metricValueText(const ExtraMeasurementRow& row, bool present, double value)
{
    if (!present)
        return kMissing;
    // The converter is optional and runs before rounding, so row.decimals applies to the displayed
    // unit.
    const QString text = ortivex::measure::number(row.converter ? row.converter(value) : value, row.decimals);
    return row.unit.isEmpty() ? text : text + QLatin1Char(' ') + row.unit;
}

// Gives bare numbers without a unit, from the slab's lower level to the row's own level.
QString slabRangeText(const ScanReportSliceRow& row)
{
    return QStringLiteral("%1\u2013%2")
        .arg(
            ortivex::measure::lengthValue(row.slabFromLevel, 0), ortivex::measure::lengthValue(row.level, 0));
}

QString volumePairText(
    const ScanReportSliceRow* previous, const ScanReportSliceRow* current, double ScanReportSliceRow::*field)
{
    // Each side falls back to the dash on its own, so one missing scan still shows the other's
    // volume. Dividing by 1000 turns 12500 cubic millimetres into 12.5 cubic centimetres.
    const auto side = [field](const ScanReportSliceRow* row) {
        return row ? ortivex::measure::volumeCm3Value(row->*field / 1000.0, 1) : kMissing;
    };
    return QStringLiteral("<span class=\"pv\">%1</span> \u2192 %2").arg(side(previous), side(current));
}

} // namespace cranialreport
