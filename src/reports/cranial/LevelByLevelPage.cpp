/*
 * Assembles the HTML for the level-by-level part of the report, for one scan or a comparison.
 * levelByLevelBody strings together a section heading, the table of slice levels, four line charts
 * and the table of whole-head measurements. The model is only read; model.levels sets the rows of
 * the level tables and the x values of the charts, and model.isComparison chooses the column
 * layout. Stored values stay in the model's units and are converted when they are formatted, so
 * changing the display unit leaves comparisons between raw values untouched.
 */
#include "reports/cranial/ReportBodies.h"

#include "reports/cranial/ChartCards.h"
#include "reports/cranial/PatientKpiPieces.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/cranial/SliceTablePieces.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "scene/MeasurementUnits.h"

#include <QList>

#include <cmath>

namespace cranialreport {

namespace {

// HexRgb leaves out the alpha channel, which gives the plain "#rrggbb" form for the inline style.
QString colourHex(const QColor& colour)
{
    return colour.name(QColor::HexRgb).toLower();
}

// Writes one row per level with previous, current and difference cells for four metrics. The flags
// from comparisonDeltas belong to the pair of scans as a whole, so they are fetched once and
// handed to each cell group.
QString comparisonLevelTable(const ScanReportModel& model, Lang language)
{
    const ComparisonDeltas d = comparisonDeltas(model);
    const QString unit = ortivex::measure::unitSuffix();
    QString html = QStringLiteral(
        "<table class=\"mt cmp\"><thead><tr><th rowspan=\"2\">%1</th><th colspan=\"3\">%2 (%3)</th>"
        "<th colspan=\"3\">CI %</th><th colspan=\"3\">CVA (%3)</th><th colspan=\"3\">CVAI %</th></tr><tr>")
                       .arg(reportText(language, "csr_level"), reportText(language, "csr_circumference"),
                           unit);
    // Four passes for the four metric groups, each filling a heading of colspan 3. Together with
    // the level column, which spans both header rows, that makes 13 columns; adding a metric means
    // changing the header, this count and the row template together.
    for (int i = 0; i < 4; ++i)
        html += QStringLiteral("<th>%1</th><th>%2</th><th>\u0394</th>")
                    .arg(reportText(language, "csr_prev"), reportText(language, "csr_curr"));
    html += QStringLiteral("</tr></thead><tbody>");
    for (int level : model.levels) {
        // Either pointer can be null when a scan has no row at this level. The row is still
        // written, so a level measured in just one scan remains in the table.
        const ScanReportSliceRow* p = findSliceRow(model.previous, level);
        const ScanReportSliceRow* c = findSliceRow(model.current, level);
        // Kind and metric must stay paired as in the calls below: 3 circumference, 2 CI, 1 CVA, 0
        // CVAI. isLength is true for the two lengths and false for the two percentages.
        const auto cells = [&](int kind, double ScanReportSliceRow::*metric, bool isLength) {
            return comparisonValueCells(p, c, d.sameDay, d.scaleMismatch, kind, metric, isLength);
        };
        html += QStringLiteral("<tr class=\"%1\">%2%3%4%5%6</tr>")
                    .arg(level == model.currentSummaryLevel ? QStringLiteral("hl") : QString(),
                        levelCellHtml(model, level, language),
                        cells(3, &ScanReportSliceRow::circumference, true),
                        cells(2, &ScanReportSliceRow::cephalicIndex, false),
                        cells(1, &ScanReportSliceRow::cva, true), cells(0, &ScanReportSliceRow::cvai, false));
    }
    html += QStringLiteral("</tbody></table><div class=\"tnote\">%1</div>")
                .arg(internal::escapeXml(deltaLegendText(language)));
    return html;
}

QString singleLevelTable(const ScanReportModel& model, Lang language)
{
    QString html = QStringLiteral(
        "<table class=\"mt\"><thead><tr><th>%1</th><th>%2</th><th>AP</th><th>ML</th><th>CI %</th><th>%3</th>"
        "<th>%4</th><th>CVA</th><th>CVAI %</th></tr></thead><tbody>")
                       .arg(reportText(language, "csr_level"), reportText(language, "csr_circ"),
                           reportText(language, "csr_diag_1"), reportText(language, "csr_diag_2"));
    for (int level : model.levels) {
        const ScanReportSliceRow* r = findSliceRow(model.current, level);
        // A level without a row in the current scan is left out here, since there is no second
        // scan that could fill the line.
        if (!r)
            continue;
        // The classes supply just the colour of the dots in front of the CI and CVAI values.
        const MetricClass ciCls = classifyCephalicIndex(language, r->cephalicIndex);
        const MetricClass cvaiCls = classifyCvai(language, r->cvai);
        const auto cell = [r](double ScanReportSliceRow::*metric, bool isLength) {
            return metricValueOrDash(r, metric, isLength);
        };
        // Nine placeholders in one pass, the last three in a second pass over the result.
        const QString first
            = QStringLiteral("<tr class=\"%1\">%2<td>%3</td><td>%4</td><td>%5</td><td><span "
                             "class=\"dot\" style=\"background:%6\">"
                             "</span>%7</td><td>%8</td><td>%9</td><td>%10</td><td><span "
                             "class=\"dot\" style=\"background:%11\">"
                             "</span>%12</td></tr>")
                  .arg(level == model.currentSummaryLevel ? QStringLiteral("hl") : QString(),
                      levelCellHtml(model, level, language), cell(&ScanReportSliceRow::circumference, true),
                      cell(&ScanReportSliceRow::apLength, true), cell(&ScanReportSliceRow::mlWidth, true),
                      colourHex(ciCls.colour), cell(&ScanReportSliceRow::cephalicIndex, false),
                      cell(&ScanReportSliceRow::diagonal1, true), cell(&ScanReportSliceRow::diagonal2, true));
        // The multi-string form of QString::arg takes at most nine strings, and it hands them to
        // the lowest markers left, here %10 to %12. This pass also scans the text inserted by the
        // first one, so cells placed there must not contain a percent sign followed by a digit.
        html += first.arg(cell(&ScanReportSliceRow::cva, true), colourHex(cvaiCls.colour),
            cell(&ScanReportSliceRow::cvai, false));
    }
    html += QStringLiteral("</tbody></table><div class=\"tnote\">%1 \u00b7 %2</div>")
                .arg(reportText(language, "csr_lengths_in_mm"),
                    internal::escapeXml(reportText(language, "cri_slice_levels_are_measured_from_the")));
    return html;
}

// Draws CVAI, CI, circumference and CVA over the height of the slices. The four cards share the x
// values, axis title and highlight, so the same level lines up from chart to chart.
QString levelChartCards(const ScanReportModel& model, Lang language)
{
    QList<double> xs;
    xs.reserve(model.levels.size());
    for (int level : model.levels)
        xs << level;
    const QString xTitle = reportText(language, "csr_height_mm_ear_plane");
    const QString highlightLabel = reportText(language, "csr_summary_slice_2");
    // A summary level of 0 or less is passed as -1.
    const double highlightX = model.currentSummaryLevel > 0 ? model.currentSummaryLevel : -1.0;
    // The member pointer selects the metric and convert says whether it is a length. Titles arrive
    // as text keys, while subtitles and axis titles arrive as finished text because some of them
    // are formulas.
    const auto card
        = [&](const char* titleKey, const QString& subtitle, const QString& yTitle,
              double ScanReportSliceRow::*metric, bool convert, const QString& normalRange, double minSpan) {
              return internal::lineChartCard(reportText(language, titleKey), subtitle, yTitle, xTitle, xs,
                  levelSeries(model, language, metric, convert), language, normalRange, highlightLabel, true,
                  0.1, highlightX, minSpan, 0.0, std::nan(""));
          };
    // The normal ranges are C-locale numbers whatever the report language.
    const QString cvaiRange = QStringLiteral("0,%1").arg(QString::number(3.5, 'g'));
    // The two bounds are joined by a comma, giving "0,3.5" and "75,85", so a decimal comma inside
    // a number would make the text ambiguous.
    const QString ciRange
        = QStringLiteral("%1,%2").arg(QString::number(75.0, 'g'), QString::number(85.0, 'g'));
    // The least y span is a plain number for the percentages, but 30 mm and 5 mm are converted for
    // the lengths so that they match the converted series. The length charts pass an empty normal
    // range.
    return QStringLiteral("<div class=\"charts\">%1%2%3%4</div>")
        .arg(card("csr_cvai_by_level", reportText(language, "csr_asymmetry_along_the_head_3_5"),
                 QStringLiteral("CVAI %"), &ScanReportSliceRow::cvai, false, cvaiRange, 5.0),
            card("csr_cephalic_index_by_level", QStringLiteral("CI = ML / AP \u00d7 100"),
                QStringLiteral("CI %"), &ScanReportSliceRow::cephalicIndex, false, ciRange, 10.0),
            card("csr_circumference_by_level", reportText(language, "csr_the_widest_value_is_the_summary"),
                reportText(language, "csr_circumference_mm"), &ScanReportSliceRow::circumference, true,
                QString(), ortivex::measure::lengthFromMm(30.0)),
            card("csr_diagonal_difference_by_level", QStringLiteral("CVA = |D1 \u2212 D2|"),
                QStringLiteral("CVA (%1)").arg(ortivex::measure::unitSuffix()), &ScanReportSliceRow::cva,
                true, QString(), ortivex::measure::lengthFromMm(5.0)));
}

// Returns all five rows in print order, including those without a value; wholeHeadTable decides
// which to show. Adding a measurement takes a row, a fill call and an entry in the final list.
QList<ExtraMeasurementRow> extraMeasurementRows(const ScanReportModel& model, Lang language)
{
    // The callback writes the value and returns whether it counts, so the value may be set even
    // when the flag is false, and readers must look at the flag. For a single scan hasPrevious
    // keeps its initial false.
    const auto fill = [&model](ExtraMeasurementRow& row, const auto& valueOf) {
        if (model.isComparison)
            row.hasPrevious = valueOf(model.previous, row.previousValue);
        row.hasCurrent = valueOf(model.current, row.currentValue);
    };
    QList<ExtraMeasurementRow> rows;
    ExtraMeasurementRow volume {reportText(language, "csr_head_volume"), ortivex::measure::volumeSuffix(),
        reportText(language, "csr_cropped_scan_surface_increases_with_growth"), 0, false, 0, false,
        ortivex::measure::displayDecimals(0), ortivex::measure::volumeFromCm3};
    fill(volume, [](const ScanReportScan& s, double& v) {
        v = s.volumes.totalVolumeCm3;
        return s.volumes.valid;
    });
    // A ratio has neither unit nor conversion: the suffix is empty and so is the converter, which
    // makes the table print the stored number with two decimals.
    ExtraMeasurementRow apvr {QStringLiteral("APVR"), QString(),
        reportText(language, "csr_front_back_volume_ratio_ear_axis"), 0, false, 0, false, 2, {}};
    fill(apvr, [](const ScanReportScan& s, double& v) {
        v = s.volumes.frontBackVolumeRatio;
        return s.volumes.valid;
    });
    ExtraMeasurementRow fa30 {QStringLiteral("FA30"), QStringLiteral("\u00b0"),
        reportText(language, "csr_frontal_angle_trigonocephaly_indicator_research"), 0, false, 0, false, 1,
        {}};
    fill(fa30, [](const ScanReportScan& s, double& v) {
        // The angle is optional and may only be dereferenced when present; the 0.0 is a filler
        // that the flag marks as absent.
        v = s.frontalAngle ? s.frontalAngle->frontalAngleDeg : 0.0;
        return s.frontalAngle.has_value();
    });
    ExtraMeasurementRow height {reportText(language, "csr_head_height"), ortivex::measure::unitSuffix(),
        reportText(language, "csr_ear_plane_vertex"), 0, false, 0, false,
        ortivex::measure::displayDecimals(1), ortivex::measure::lengthFromMm};
    fill(height, [](const ScanReportScan& s, double& v) {
        v = s.headHeightMm;
        // A height of 0 or below counts as not measured.
        return s.headHeightMm > 0;
    });
    // Measured between placed ear landmarks the shift is no midline estimate.
    const bool placedEars = model.current.earShift.fromLandmarks
        && (!model.isComparison || !model.previous.earShift.valid || model.previous.earShift.fromLandmarks);
    // The note covers both columns of a comparison, so a valid previous shift that was estimated
    // keeps it even if the current one comes from landmarks.
    ExtraMeasurementRow earShift {reportText(language, "csr_ear_shift_tpd"), ortivex::measure::unitSuffix(),
        placedEars ? QString() : reportText(language, "csr_estimated_from_midline_angle_not_a"), 0, false, 0,
        false, ortivex::measure::displayDecimals(1), ortivex::measure::lengthFromMm};
    fill(earShift, [](const ScanReportScan& s, double& v) {
        v = s.earShift.shiftMm;
        return s.earShift.valid;
    });
    rows << volume << apvr << fa30 << height << earShift;
    return rows;
}

// The header has five columns for a comparison and three for a single scan; the branches in the
// row loop must write the same number of cells.
QString wholeHeadTable(const ScanReportModel& model, Lang language)
{
    QString html = QStringLiteral("<table class=\"mt ex\"><thead><tr><th>%1</th>")
                       .arg(reportText(language, "csr_measurement"));
    html += model.isComparison
        ? QStringLiteral("<th>%1</th><th>%2</th><th>\u0394</th>")
              .arg(reportText(language, "csr_previous"), reportText(language, "csr_current"))
        : QStringLiteral("<th>%1</th>").arg(reportText(language, "csr_value"));
    html += QStringLiteral("<th>%1</th></tr></thead><tbody>").arg(reportText(language, "csr_note_2"));
    int written = 0;
    for (const ExtraMeasurementRow& row : extraMeasurementRows(model, language)) {
        // One value is enough to keep a row. In a comparison the other column then has no value
        // and the difference stays a dash.
        if (!row.hasCurrent && !row.hasPrevious)
            continue;
        ++written;
        html += QStringLiteral("<tr><td class=\"lvl\"><b>%1</b></td>").arg(row.label);
        if (model.isComparison) {
            QString diff = QStringLiteral("\u2014");
            if (row.hasPrevious && row.hasCurrent) {
                const auto display = [&row](double v) { return row.converter ? row.converter(v) : v; };
                // Only a rise needs an added plus, since a fall brings its own minus. Both values
                // are converted before subtracting, in the unit the columns show. An FA30 of 96.0
                // followed by 98.5 gives a plus sign and 2.5.
                diff = (row.currentValue > row.previousValue ? QStringLiteral("+") : QString())
                    + ortivex::measure::number(
                        display(row.currentValue) - display(row.previousValue), row.decimals);
            }
            html += QStringLiteral("<td class=\"pv\">%1</td><td>%2</td><td>%3</td>")
                        .arg(metricValueText(row, row.hasPrevious, row.previousValue),
                            metricValueText(row, row.hasCurrent, row.currentValue), diff);
        } else {
            html += QStringLiteral("<td>%1</td>").arg(metricValueText(row, row.hasCurrent, row.currentValue));
        }
        html += QStringLiteral("<td class=\"note\">%1</td></tr>").arg(row.note);
    }
    // Without any row the started table is dropped, so no heading is left standing over an empty
    // table.
    if (written == 0)
        return QString();
    return QStringLiteral("<div class=\"sec\">%1</div>")
               .arg(reportText(language, "csr_additional_measurements"))
        + html + QStringLiteral("</tbody></table>");
}

} // namespace

// The heading and the level table depend on the kind of report, while the chart section is written
// for both. The whole-head table brings its own heading because it can be empty.
QString levelByLevelBody(const ScanReportModel& model, Lang language)
{
    QString html = QStringLiteral("<div class=\"sec\">%1</div>")
                       .arg(reportText(language,
                           model.isComparison ? "csr_level_by_level_comparison" : "csr_slice_measurements"));
    html += model.isComparison ? comparisonLevelTable(model, language) : singleLevelTable(model, language);
    html += QStringLiteral("<div class=\"sec\">%1</div>").arg(reportText(language, "csr_level_profile"));
    html += levelChartCards(model, language);
    html += wholeHeadTable(model, language);
    return html;
}

} // namespace cranialreport
