/*
 * Assembles the HTML body of the assessment report for one scan: patient block, verdict box, four
 * KPI cards, figures, and a last row with the age card beside a quadrant or measurement card.
 * assessmentReportBody finds the summary slice once and passes it on as a pointer; null means that
 * no slice matches the summary level, and the builders then fall back to dashes, no-data texts or
 * fewer figures. CVAI and cephalic index are classified once as well, so the verdict box and the
 * cards work from the same classes.
 */
#include "reports/cranial/ReportBodies.h"

#include "reports/cranial/ContourFigure.h"
#include "reports/cranial/MetricGlossary.h"
#include "reports/cranial/PatientKpiPieces.h"
#include "reports/cranial/ReportLegends.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/cranial/SeverityScale.h"
#include "reports/cranial/SliceContours.h"
#include "reports/cranial/SliceTablePieces.h"
#include "reports/cranial/VerdictViewPieces.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/longitudinal/FlatteningSides.h"
#include "scene/MeasurementUnits.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace cranialreport {

namespace {

// Shown in place of a value that is not available.
const QString kAssessmentDash = QStringLiteral("\u2014");

// Tone 0 or below is ok, 1 is a warning and anything higher is bad. The cards call this only when
// there is a row; without one they use "neu", so that a class computed from no-data values does
// not colour the card.
QString severityToneClass(const MetricClass& cls)
{
    return cls.tone <= 0 ? QStringLiteral("ok")
        : cls.tone == 1  ? QStringLiteral("warn")
                         : QStringLiteral("bad");
}

KpiCard assessmentCvaiCard(const ScanReportSliceRow* row, const MetricClass& cls, Lang language)
{
    KpiCard card;
    card.title = QStringLiteral("CVAI");
    card.hint = reportText(language, "csr_cranial_vault_asymmetry_index");
    // A negative CVAI means that there is no value, whereas 0 is a real result and is printed.
    card.value = row && row->cvai >= 0 ? percentText(language, row->cvai) : kAssessmentDash;
    if (row)
        card.chipHtml = choaChipHtml(language, row->cvai);
    // Without a row the value passed on is a mere 0.0; the row != nullptr flag is what tells it
    // apart from a measured zero.
    card.extraHtml = internal::bandScaleHtml(
        internal::choaScaleBands(language), row != nullptr, 0, 15, row ? row->cvai : 0.0, std::nan(""));
    card.meaning = internal::cvaiReadingText(language, row);
    card.toneClass = row ? severityToneClass(cls) : QStringLiteral("neu");
    return card;
}

KpiCard assessmentCiCard(const ScanReportSliceRow* row, const MetricClass& cls, Lang language)
{
    KpiCard card;
    card.title = reportText(language, "csr_cephalic_index");
    // With ML 120 and AP 150, for example, the index is 80, which cephalicIndexReadingText places
    // in its normal range.
    card.hint = QStringLiteral("CI = ML / AP \u00d7 100");
    card.value = percentValueOrDash(language, row, &ScanReportSliceRow::cephalicIndex);
    if (row)
        card.chipHtml = classChipHtml(cls);
    card.extraHtml = internal::bandScaleHtml(internal::cephalicIndexScaleBands(language), row != nullptr, 65,
        100, row ? row->cephalicIndex : 0.0, std::nan(""));
    card.meaning = internal::cephalicIndexReadingText(language, row);
    card.toneClass = row ? severityToneClass(cls) : QStringLiteral("neu");
    return card;
}

// The tone stays neutral whatever the size of the difference, because no severity class is
// computed for it; only the reading text grades it. The flattened side comes from the model's side
// result, not from the slice row, but is shown only when there is a row.
KpiCard assessmentCvaCard(const ScanReportModel& model, const ScanReportSliceRow* row, Lang language)
{
    const QString unit = ortivex::measure::unitSuffix();
    KpiCard card;
    card.title = reportText(language, "csr_diagonal_difference");
    card.hint = reportText(language, "csr_cva_diagonal_1_diagonal_2");
    card.value = row && row->cva >= 0 ? ortivex::measure::lengthValue(row->cva, 1) : kAssessmentDash;
    card.unit = unit;
    card.toneClass = QStringLiteral("neu");
    card.meaning = internal::cvaReadingText(language, row);
    if (row) {
        card.chipHtml = QStringLiteral("<div class=\"kpi-sub\"><b>%1</b>%2</div>")
                            .arg(reportText(language, "csr_flattened_side_2"),
                                internal::escapeXml(lateralityText(model.currentSides, language)));
        // Both diagonals share one unit, so %5 stands twice and a single argument fills both
        // places. Passing all the arguments in one call also keeps a percent sign inside a text
        // from being taken for a placeholder.
        card.deltaHtml
            = QStringLiteral("<div class=\"kpi-sub\">%1 %2 %5 \u00b7 %3 %4 %5</div>")
                  .arg(reportText(language, "csr_d1"), ortivex::measure::lengthValue(row->diagonal1, 1),
                      reportText(language, "csr_d2"), ortivex::measure::lengthValue(row->diagonal2, 1), unit);
    }
    return card;
}

// This card describes the whole scan and so does not depend on the summary row. A tape measurement
// takes precedence as the main value, and the scan's own maximum then moves into the reference
// sentence. Without a tape value the scan's maximum becomes the main value, and a note takes the
// place of the percentile.
KpiCard assessmentCircumferenceCard(const ScanReportModel& model, Lang language)
{
    const ScanReportScan& scan = model.current;
    KpiCard card;
    card.title = reportText(language, "csr_head_circumference_ofc");
    card.unit = ortivex::measure::cmSuffix();
    card.toneClass = QStringLiteral("neu");
    if (scan.hasTapeOfc) {
        // The WHO percentile comes only from the tape measure, never from the scan.
        card.hint = reportText(language, "csr_tape_ofc_help");
        card.value = ortivex::measure::lengthCmValue(scan.tapeOfcCm, 1);
        card.extraHtml = whoHeadCircumferenceHtml(model.sex, language, scan.tapeOfcCm, scan.ageMonths);
        card.meaning
            = reportText(language, "csr_tape_ofc_scan_ref")
                  .arg(scan.hasMaxCircumference ? ortivex::measure::lengthCmValue(scan.maxCircumferenceCm, 1)
                                                : QString());
    } else {
        card.hint = reportText(language, "csr_max_axial_circumference_of_the_scanned");
        card.value = scan.hasMaxCircumference ? ortivex::measure::lengthCmValue(scan.maxCircumferenceCm, 1)
                                              : kAssessmentDash;
        card.extraHtml = QStringLiteral("<div class=\"kpi-m\">%1</div>")
                             .arg(reportText(language, "csr_who_needs_tape_ofc"));
        card.meaning = reportText(language, "csr_measured_on_the_3d_surface_hair");
    }
    return card;
}

QString assessmentFigures(
    const ScanReportModel& model, const ScanReportSliceRow* row, const QString& levelLabel, Lang language)
{
    const ScanReportScan& scan = model.current;
    // The top view is preferred, with the front view used when there is no top image. The same key
    // selects both the title and the picture, so the two cannot disagree.
    const QString key
        = scan.presetImages.contains(QStringLiteral("top")) ? QStringLiteral("top") : QStringLiteral("front");
    QString figs = QStringLiteral("<div class=\"figs\">");
    figs += internal::bodyFigureHtml(viewLabel(key, language),
        viewImageHtml(scan.presetImages, key, language), reportText(language, "csr_3d_model_view"));
    // Both remaining figures are drawn from the row's contour, so without a row the model view
    // stands alone.
    if (row) {
        figs += internal::bodyFigureHtml(reportText(language, "csr_summary_slice"),
            contourFigureSingleSvg(row->contour, language, 300),
            internal::escapeXml(levelLabel) + measurementLineLegendHtml(language));
        // The mirror figure is drawn even when no mirror result was found; only its caption is
        // then empty.
        const QString mirrorCaption = scan.mirror.found
            ? reportText(language, "csr_max_mirror_difference_b_1_mm")
                  .arg(ortivex::measure::lengthValue(scan.mirror.differenceMm, 1),
                      internal::flattenedSideLabel(scan.mirror, language))
            : QString();
        figs += internal::bodyFigureHtml(reportText(language, "csr_symmetry_mirror"),
            internal::scanContourFigureSvg(row->contour, scan.mirror, language), mirrorCaption);
    }
    return figs + QStringLiteral("</div>");
}

/// The summary row when it has quadrant volumes, else the widest row that has them.
const ScanReportSliceRow* quadrantRow(const ScanReportScan& scan, const ScanReportSliceRow* summary)
{
    if (summary && summary->hasQuadrants)
        return summary;
    // Rows are taken by reference because the returned pointer leads into scan.slices, and it is
    // valid only while that list is unchanged. The strict comparison keeps the earlier of two rows
    // with equal circumference.
    const ScanReportSliceRow* best = nullptr;
    for (const ScanReportSliceRow& row : scan.slices)
        if (row.hasQuadrants && (!best || row.circumference > best->circumference))
            best = &row;
    return best;
}

QString quadrantCard(const ScanReportModel& model, const ScanReportSliceRow& qr, Lang language)
{
    const QuadrantInterpretation qi = interpretQuadrants(language, qr.q1, qr.q2, qr.q3, qr.q4);
    double total = qr.q1 + qr.q2 + qr.q3 + qr.q4;
    // Keeps the total above zero, so that a share computed from it cannot divide by zero when all
    // four volumes are 0.
    if (total <= 1e-9)
        total = 1e-9;
    // The cells are written front row first and left before right, which is why q2 precedes q1
    // here while the back row runs q3, q4. Class, caption and volume of a cell belong together and
    // have to be moved as one.
    const QString map
        = QStringLiteral("<div class=\"qmap\">%1%2%3%4<i class=\"qx\"></i><i class=\"qy\"></i></div>")
              .arg(quadrantCellHtml(language, "q2", reportText(language, "csr_front_l"), total, qr.q2),
                  quadrantCellHtml(language, "q1", reportText(language, "csr_front_r"), total, qr.q1),
                  quadrantCellHtml(language, "q3", reportText(language, "csr_back_l"), total, qr.q3),
                  quadrantCellHtml(language, "q4", reportText(language, "csr_back_r"), total, qr.q4));
    // The volumes are those of the slab between the row below and this row.
    const QString levelName
        = internal::escapeXml(sliceLevelName(qr.level, language, model.current.headHeightMm));
    // A lower level of 0 or less means that the slab starts at the ear plane; that text takes only
    // the upper level and its name.
    const QString slab = qr.slabFromLevel > 0
        ? reportText(language, "csr_slab_1_2_mm_3")
              .arg(ortivex::measure::lengthValue(qr.slabFromLevel, 0),
                  ortivex::measure::lengthValue(qr.level, 0), levelName)
        : reportText(language, "csr_slab_ear_plane_1_mm_2")
              .arg(ortivex::measure::lengthValue(qr.level, 0), levelName);
    return QStringLiteral("<div class=\"card qcard\"><div class=\"card-t\">%1</div><div class=\"qwrap\">%2"
                          "<div class=\"qtxt\"><b>%3</b><p>%4</p><p class=\"muted\">%5</p></div></div></div>")
        .arg(reportText(language, "csr_quadrant_volumes_cm3"), map, internal::escapeXml(qi.pattern),
            qi.patternText, slab);
}

// A measurement gets a row only when it is present, and with no rows the result is an empty
// string, so the page does not show a card with just a title.
QString additionalMeasurementsCard(const ScanReportScan& scan, Lang language)
{
    const QString unit = ortivex::measure::unitSuffix();
    QStringList rows;
    if (scan.headHeightMm > 0)
        keyValueRow(rows, reportText(language, "csr_head_height_ear_plane_vertex"),
            ortivex::measure::lengthValue(scan.headHeightMm, 1) + QLatin1Char(' ') + unit);
    // The label tells the reader whether the shift was taken from landmarks or estimated. The row
    // joins the length, the angle in degrees and the side that lies forward.
    if (scan.earShift.valid)
        keyValueRow(rows,
            reportText(
                language, scan.earShift.fromLandmarks ? "csr_ear_shift_tpd" : "csr_ear_shift_tpd_estimated"),
            ortivex::measure::lengthValue(scan.earShift.shiftMm, 1) + QLatin1Char(' ') + unit
                + QStringLiteral(" \u00b7 ") + ortivex::measure::number(scan.earShift.angleDeg, 1)
                + QStringLiteral("\u00b0 \u00b7 ")
                + reportText(
                    language, scan.earShift.rightForward ? "csr_right_forward" : "csr_left_forward"));
    if (scan.volumes.valid)
        keyValueRow(rows, reportText(language, "csr_head_volume_cropped_surface"),
            ortivex::measure::volumeCm3Value(scan.volumes.totalVolumeCm3, 0) + QLatin1Char(' ')
                + ortivex::measure::volumeSuffix() + QStringLiteral(" \u00b7 APVR ")
                + ortivex::measure::number(scan.volumes.frontBackVolumeRatio, 2));
    if (rows.isEmpty())
        return QString();
    return QStringLiteral(
        "<div class=\"card\"><div class=\"card-t\">%1</div><table class=\"kv\">%2</table></div>")
        .arg(reportText(language, "csr_additional_measurements"), rows.join(QString()));
}

} // namespace

namespace internal {

// A missing row and a negative value lead to the same no-data text. Each limit belongs to the band
// above it: 3.4 reads as normal and 3.5 as mild. The limits repeat those of kChoaBands in the age
// charts and have to change with them, but the two highest bands share one text here, so 9 and 12
// read alike.
QString cvaiReadingText(Lang language, const ScanReportSliceRow* row)
{
    const double v = row ? row->cvai : -1.0;
    const char* key = v < 0 ? "cri_no_asymmetry_data_add_a_slice"
        : v < 3.5           ? "cri_asymmetry_within_normal_range_size_independent"
        : v < 6.25          ? "cri_mild_asymmetry_followed_with_repositioning_and"
        : v < 8.75          ? "cri_moderate_asymmetry_the_band_where_helmet"
                            : "cri_severe_asymmetry_band_clinical_assessment_is";
    return escapeXml(reportText(language, key));
}

// Here 0 already means no data, unlike the two asymmetry measures, for which 0 is a valid result.
// The limits again belong to the upper band: 74.9 reads as long and narrow, 75 as normal, 85 as
// mildly wide and 90 as markedly wide.
QString cephalicIndexReadingText(Lang language, const ScanReportSliceRow* row)
{
    const double v = row ? row->cephalicIndex : 0.0;
    const char* key = v <= 0 ? "cri_no_cephalic_index_data"
        : v < 75             ? "cri_long_narrow_ratio_tendency_scaphocephaly_band"
        : v < 85             ? "cri_head_ratio_within_normal_range_in"
        : v < 90             ? "cri_mild_short_wide_ratio_tendency_common"
                             : "cri_marked_short_wide_ratio_brachycephaly_band";
    return escapeXml(reportText(language, key));
}

// The limits are compared with the stored value before lengthValue formats it, so the reading does
// not change with the display unit. A value of 2.9 reads as low, 3 as moderate and 6 as marked.
QString cvaReadingText(Lang language, const ScanReportSliceRow* row)
{
    const double v = row ? row->cva : -1.0;
    const char* key = v < 0 ? "cri_no_diagonal_difference_data"
        : v < 3             ? "cri_diagonal_difference_is_low_close_to"
        : v < 6             ? "cri_moderate_diagonal_difference_assess_together_with"
                            : "cri_marked_diagonal_difference_the_asymmetry_may";
    return escapeXml(reportText(language, key));
}

// All three arguments are inserted as they are, since the body and some captions contain markup.
// Plain text has to be escaped by the caller, as assessmentFigures does with the level label.
QString bodyFigureHtml(const QString& title, const QString& body, const QString& caption)
{
    return QStringLiteral("<div class=\"fig\"><div class=\"fig-t\">%1</div><div class=\"fig-b\">%2</div><div "
                          "class=\"fig-c\">%3</div>"
                          "</div>")
        .arg(title, body, caption);
}

} // namespace internal

QString assessmentReportBody(const ReportPageContext& ctx)
{
    // ctx.model must not be null. The references and row pointers taken below lead into this
    // model, so it has to stay unchanged until the body is finished.
    const ScanReportModel& model = *ctx.model;
    const Lang language = ctx.lang;
    const ScanReportScan& scan = model.current;
    const ScanReportSliceRow* row = findSliceRow(scan, model.currentSummaryLevel);
    // Without a row each measure gets the value that its reading text treats as no data: -1 for
    // CVAI, 0 for the cephalic index. The call to assessmentNotes below follows the same rule,
    // with -1 for the diagonal difference too.
    const MetricClass cvaiCls = classifyCvai(language, row ? row->cvai : -1.0);
    const MetricClass ciCls = classifyCephalicIndex(language, row ? row->cephalicIndex : 0.0);
    const QString levelLabel = row ? sliceLevelLabel(row->level, language, scan.headHeightMm) : QString();
    const QString levelName = row ? sliceLevelName(row->level, language, scan.headHeightMm) : QString();
    QStringList notes = assessmentNotes(row != nullptr, row ? row->level : 0, levelName, language,
        row ? row->cephalicIndex : 0.0, row ? row->cvai : -1.0, row ? row->cva : -1.0,
        row ? row->circumference : 0.0);
    // removeLast needs a list that is not empty. It drops whatever comes last, so this relies on
    // assessmentNotes putting the pointer at the end.
    if (!notes.isEmpty())
        notes.removeLast(); // the pointer to the measurement guide, which the document carries itself

    QString html = patientBlockHtml(ctx);
    // With a row the headline joins the CVAI class text and its CHOA level, and the second line
    // gives the head shape with the slice it was read from. Without one a no-data headline is used
    // and the second line is empty.
    if (row)
        html += verdictBoxHtml(notes,
            QStringLiteral("%1 \u00b7 CHOA %2")
                .arg(internal::escapeXml(cvaiCls.text), QString::number(cvaiCls.level)),
            reportText(language, "csr_head_shape_1_summary_slice_2")
                .arg(internal::escapeXml(ciCls.text), internal::escapeXml(levelLabel)),
            cvaiCls);
    else
        html += verdictBoxHtml(
            notes, reportText(language, "csr_no_slice_data_for_assessment"), QString(), cvaiCls);
    html += QStringLiteral("<div class=\"kpis\">%1%2%3%4</div>")
                .arg(kpiCardHtml(assessmentCvaiCard(row, cvaiCls, language)),
                    kpiCardHtml(assessmentCiCard(row, ciCls, language)),
                    kpiCardHtml(assessmentCvaCard(model, row, language)),
                    kpiCardHtml(assessmentCircumferenceCard(model, language)));
    html += assessmentFigures(model, row, levelLabel, language);
    // The quadrant row can be another slice than the summary row, which is why the quadrant card
    // names its own level. Head height, ear shift and head volume appear in this place only when
    // no slice has quadrant volumes; if those are absent as well, the age card stands alone.
    const ScanReportSliceRow* qr = quadrantRow(scan, row);
    html += QStringLiteral("<div class=\"row2\">%1%2</div>")
                .arg(ageContextCardHtml(model, language),
                    qr ? quadrantCard(model, *qr, language) : additionalMeasurementsCard(scan, language));
    return html;
}

} // namespace cranialreport
