/*
 * Builds the first-page body of a report that compares two scans. comparisonReportBody classifies
 * the metric changes once with comparisonDeltas, looks up the summary row of each scan, and passes
 * these to the verdict, the KPI cards and the figures, so that they describe the same pair of
 * slices. Either row may be missing, and each piece then falls back to a dash, a flag or an
 * omitted part. Two flags in the deltas, same day and scale mismatch, alter the wording and
 * colours of a change.
 */
#include "reports/cranial/ReportBodies.h"

#include "reports/cranial/ComparisonNotes.h"
#include "reports/cranial/ContourFigure.h"
#include "reports/cranial/PatientKpiPieces.h"
#include "reports/cranial/ReportLegends.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/cranial/SeverityScale.h"
#include "reports/cranial/SliceContours.h"
#include "reports/cranial/VerdictViewPieces.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/longitudinal/FlatteningSides.h"
#include "reports/longitudinal/FollowUpNarrative.h"
#include "reports/longitudinal/ScalePlausibility.h"
#include "scene/MeasurementUnits.h"

#include <QColor>
#include <QStringList>

#include <cmath>

namespace cranialreport {

namespace {

const QString kComparisonDash = QStringLiteral("\u2014");

/// Card tone of a change: the change colour class of the KPI pieces.
QString comparisonCardTone(const MetricDelta& delta, const ComparisonDeltas& d)
{
    // The flags go in with the delta because they can change what a difference means: the same
    // number may be scan noise on one day or an effect of scale.
    return QLatin1String(changeClass(delta, d.sameDay, d.scaleMismatch));
}

QString comparisonStripHtml(const ScanReportModel& model, Lang language)
{
    // A negative interval stands for unknown, while 0 is a real value for two scans on one day.
    // The test must therefore be < 0 and not <= 0.
    const QString interval = model.intervalDays < 0
        ? reportText(language, "csr_interval_unknown")
        : internal::escapeXml(intervalText(model.previous.scanDate, model.current.scanDate, language));
    return QStringLiteral("<div class=\"pair\">%1<div class=\"sp-mid\">\u2192<span>%2</span></div>%3</div>")
        .arg(scanStripCell(model, language, model.previous, reportText(language, "csr_previous_scan"),
                 QStringLiteral("prev")),
            interval,
            scanStripCell(model, language, model.current, reportText(language, "csr_current_scan"),
                QStringLiteral("curr")));
}

QStringList comparisonVerdictNotes(const ScanReportModel& model, const ComparisonDeltas& d,
    const ScanReportSliceRow* prevRow, const ScanReportSliceRow* curRow, Lang language)
{
    FollowUpNarrativeInput input;
    input.scanCount = 2;
    // followUpText stays empty for an unknown interval. pairDays below still receives the negative
    // number.
    if (model.intervalDays >= 0)
        input.followUpText = intervalText(model.previous.scanDate, model.current.scanDate, language);
    // Two scans from the same day are passed as a test-retest pair, so a difference is not
    // presented as change over time.
    input.testRetest = d.sameDay;
    input.deltasAllowed = true;
    input.suppressStable = d.scaleMismatch;
    input.cvai = d.cvai;
    input.cva = d.cva;
    input.ci = d.cephalicIndex;
    input.circumference = d.circumference;
    // Class texts are filled only for rows that exist. A missing row leaves its text empty instead
    // of classifying a made-up value.
    if (prevRow)
        input.cvaiClassFrom = classifyCvai(language, prevRow->cvai).text;
    if (curRow) {
        input.cvaiClassTo = classifyCvai(language, curRow->cvai).text;
        input.ciClassTo = classifyCephalicIndex(language, curRow->cephalicIndex).text;
    }
    input.pairDays = model.intervalDays;
    input.baselineAgeMonths = model.previous.ageMonths;
    input.currentAgeMonths = model.current.ageMonths;
    input.sex = model.sex;
    QStringList notes = followUpSummaryText(input, language);
    // removeFirst must not be called on an empty list, hence the test. The removal depends on
    // followUpSummaryText putting that sentence first; if its order changes, a finding would be
    // lost here.
    if (!notes.isEmpty())
        notes.removeFirst(); // the scan-count and period sentence: the strip shows both
    return notes;
}

QString comparisonVerdictHtml(const ScanReportModel& model, const ComparisonDeltas& d,
    const ScanReportSliceRow* prevRow, const ScanReportSliceRow* curRow, Lang language)
{
    // A missing row is classified as -1.0, a value that no real asymmetry index can have. Zero
    // would not do, because it is a valid result for a symmetrical head.
    const MetricClass curCls = classifyCvai(language, curRow ? curRow->cvai : -1.0);
    const MetricClass prevCls = classifyCvai(language, prevRow ? prevRow->cvai : -1.0);
    const QString heading
        = QStringLiteral("CVAI %1 \u2192 %2 \u00b7 %3")
              .arg(cvaiPercentText(language, prevRow), cvaiPercentText(language, curRow),
                  internal::escapeXml(changeWordingText(d.cvai, d.sameDay, d.scaleMismatch, language)));
    // Level 0 means that there is no class, and the text stays empty. For a change from level 4 to
    // level 3 the parts are "CHOA 4" and "CHOA 3" with the class text in brackets; only the
    // current scan gets that text.
    const QString from = prevCls.level != 0 ? QStringLiteral("CHOA %1").arg(prevCls.level) : QString();
    const QString to = curCls.level != 0
        ? QStringLiteral("CHOA %1 (%2)").arg(QString::number(curCls.level), internal::escapeXml(curCls.text))
        : QString();
    QString subLine = fromToText(from, to);
    if (curRow) {
        subLine += QStringLiteral(" \u00b7 ");
        // The level is named only when both summary rows come from a shared level. Otherwise the
        // line says that there is no common slice plane, so the reader does not take the values
        // for a like-for-like pair.
        subLine += model.summaryLevelShared ? reportText(language, "csr_compared_at_1")
                                                  .arg(internal::escapeXml(sliceLevelLabel(
                                                      curRow->level, language, model.current.headHeightMm)))
                                            : reportText(language, "csr_no_common_slice_plane_values_from");
    }
    // The box starts with the colour of the current class and switches to the direction of change
    // when a CVAI delta exists and the scans are from different days: green for tone 2, red for
    // tone 3, grey otherwise. Only the colour of this copy changes; its level and text remain
    // those of the current scan.
    MetricClass boxCls = curCls;
    if (d.cvai.available && !d.sameDay)
        boxCls.colour = QColor(d.cvai.tone == 2 ? QStringLiteral("#16a34a")
                : d.cvai.tone == 3              ? QStringLiteral("#dc2626")
                                                : QStringLiteral("#475569"));
    return verdictBoxHtml(
        comparisonVerdictNotes(model, d, prevRow, curRow, language), heading, subLine, boxCls);
}

QString diagonalMeaning(const ScanReportModel& model, const ScanReportSliceRow* curRow, Lang language)
{
    QStringList items;
    // Side 0 means that no side was found. One non-zero value of the two is enough to list the
    // scan, so a scan with only a quadrant side still appears.
    const auto sideItem = [&](const FlatteningSides& sides, const char* labelKey) {
        if (sides.axisSide != 0 || sides.quadrantSide != 0)
            items << reportText(language, labelKey) + QStringLiteral(": ") + lateralityText(sides, language);
    };
    sideItem(model.previousSides, "csr_previous_2");
    sideItem(model.currentSides, "csr_current_2");
    // With no side known for either scan, the card falls back to the plain reading of the current
    // CVA value.
    if (items.isEmpty())
        return internal::cvaReadingText(language, curRow);
    return reportText(language, "csr_flattened_side_2") + items.join(QStringLiteral(" \u00b7 "));
}

KpiCard circumferenceCard(const ScanReportModel& model, const ComparisonDeltas& d, Lang language)
{
    const ScanReportScan& prev = model.previous;
    const ScanReportScan& cur = model.current;
    // Each scan is checked separately, so one missing circumference gives a dash on its side while
    // the other value is still printed.
    const auto cm = [](const ScanReportScan& scan) {
        return scan.hasMaxCircumference ? ortivex::measure::lengthCmValue(scan.maxCircumferenceCm, 1)
                                        : kComparisonDash;
    };
    KpiCard card;
    card.title = reportText(language, "csr_head_circumference_ofc");
    card.hint = reportText(language, "csr_max_axial_circumference_growth");
    card.value = QStringLiteral("%1<i>\u2192</i>%2").arg(cm(prev), cm(cur));
    card.unit = ortivex::measure::cmSuffix();
    // The card itself stays neutral whatever the change; only the delta line below takes a colour
    // class.
    card.toneClass = QStringLiteral("neu");
    if (prev.hasMaxCircumference && cur.hasMaxCircumference) {
        const double diff = cur.maxCircumferenceCm - prev.maxCircumferenceCm;
        const double deltaMm = 10.0 * cur.maxCircumferenceCm - 10.0 * prev.maxCircumferenceCm;
        // The order of the tests matters: a scale mismatch wins over same-day scans, and both win
        // over the size of the change. Growth from 41.8 to 42.5 cm is 7 mm, yet it gets "unc" if
        // both scans are from one day. Changes under 2 mm are neutral, such as 1 mm from 41.8 to
        // 41.9 cm.
        const char* cls = d.scaleMismatch ? "neu"
            : d.sameDay                   ? "unc"
            : std::abs(deltaMm) < 2.0     ? "neu"
            : deltaMm > 0                 ? "neg"
                                          : "pos";
        const char* wording = d.scaleMismatch ? "crp_not_comparable_scale_date_mismatch"
            : std::abs(10.0 * diff) < 2.0     ? "cri_stable"
            : diff > 0                        ? "cri_increase_growth"
                                              : "cri_decrease_may_be_scan_crop_difference";
        // The difference is printed in the centimetre display unit, while the 2.0 limits above are
        // in millimetres, hence the factor 10 there. Only an increase needs an added sign.
        card.deltaHtml
            = QStringLiteral("<div class=\"kpi-d %1\">\u0394 %2 %4 \u00b7 %3</div>")
                  .arg(QLatin1String(cls),
                      (diff > 0 ? QStringLiteral("+") : QString()) + ortivex::measure::lengthCmValue(diff, 1),
                      internal::escapeXml(reportText(language, wording)), ortivex::measure::cmSuffix());
        // Expected growth needs a real time span, so an unknown interval (negative) and same-day
        // scans (0) are both left out. A scale mismatch would make the measured difference useless
        // for this comparison.
        if (model.intervalDays > 0 && !d.scaleMismatch)
            card.meaning = internal::escapeXml(expectedOfcGrowthText(
                model.intervalDays, language, model.sex, diff, prev.ageMonths, cur.ageMonths));
    }
    // This block uses only the current scan, so it stands outside the pair check and appears even
    // if the previous circumference is missing.
    if (cur.hasMaxCircumference)
        card.extraHtml = whoHeadCircumferenceHtml(model.sex, language, cur.maxCircumferenceCm, cur.ageMonths);
    return card;
}

QString comparisonKpiCards(const ScanReportModel& model, const ComparisonDeltas& d,
    const ScanReportSliceRow* prevRow, const ScanReportSliceRow* curRow, Lang language)
{
    // A difference between two percentages is given in points: a CVAI going from 6.0 to 4.5 %
    // changes by -1.5 points, not by 1.5 %.
    const QString pts = reportText(language, "csr_pts");
    KpiCard cvai;
    cvai.title = QStringLiteral("CVAI");
    cvai.hint = reportText(language, "csr_cranial_vault_asymmetry_index");
    cvai.value = percentPairText(prevRow, curRow, &ScanReportSliceRow::cvai, language);
    if (curRow)
        cvai.chipHtml = choaChipHtml(language, curRow->cvai);
    cvai.deltaHtml = kpiDeltaHtml(d.cvai, pts, d.sameDay, d.scaleMismatch, language, false);
    // The scale runs from 0 to 15. A missing current row is reported by the boolean, so its 0.0 is
    // only a filler. A missing previous value has no such flag and is passed as NaN, because 0
    // would be a valid position on the scale.
    cvai.extraHtml = internal::bandScaleHtml(internal::choaScaleBands(language), curRow != nullptr, 0, 15,
        curRow ? curRow->cvai : 0.0, prevRow ? prevRow->cvai : std::nan(""));
    cvai.meaning = internal::cvaiReadingText(language, curRow);
    cvai.toneClass = comparisonCardTone(d.cvai, d);

    KpiCard ci;
    ci.title = reportText(language, "csr_cephalic_index");
    ci.hint = QStringLiteral("CI = ML / AP \u00d7 100");
    ci.value = percentPairText(prevRow, curRow, &ScanReportSliceRow::cephalicIndex, language);
    if (curRow)
        ci.chipHtml = classChipHtml(classifyCephalicIndex(language, curRow->cephalicIndex));
    ci.deltaHtml = kpiDeltaHtml(d.cephalicIndex, pts, d.sameDay, d.scaleMismatch, language, false);
    // Same rules for missing rows as for the CVAI scale, but the axis runs from 65 to 100, so the
    // 0.0 filler lies outside it and must be used only together with the false flag.
    ci.extraHtml = internal::bandScaleHtml(internal::cephalicIndexScaleBands(language), curRow != nullptr, 65,
        100, curRow ? curRow->cephalicIndex : 0.0, prevRow ? prevRow->cephalicIndex : std::nan(""));
    ci.meaning = internal::cephalicIndexReadingText(language, curRow);
    ci.toneClass = comparisonCardTone(d.cephalicIndex, d);

    KpiCard cva;
    cva.title = reportText(language, "csr_diagonal_difference");
    cva.hint = reportText(language, "csr_cva_diagonal_1_diagonal_2");
    cva.value = valuePairText(prevRow, curRow, &ScanReportSliceRow::cva, true);
    cva.unit = ortivex::measure::unitSuffix();
    // The last argument is true here and false for the two indices, because CVA is a length and is
    // shown in the display unit.
    cva.deltaHtml
        = kpiDeltaHtml(d.cva, ortivex::measure::unitSuffix(), d.sameDay, d.scaleMismatch, language, true);
    cva.meaning = diagonalMeaning(model, curRow, language);
    cva.toneClass = comparisonCardTone(d.cva, d);

    return QStringLiteral("<div class=\"kpis\">%1%2%3%4</div>")
        .arg(kpiCardHtml(cvai), kpiCardHtml(ci), kpiCardHtml(cva),
            kpiCardHtml(circumferenceCard(model, d, language)));
}

QString comparisonFigures(const ScanReportModel& model, const ScanReportSliceRow* prevRow,
    const ScanReportSliceRow* curRow, Lang language)
{
    QString figs = QStringLiteral("<div class=\"figs\">");
    // Without a current row the level name is missing, but the colour legend is still added, since
    // the pair figure is drawn either way.
    QString caption;
    if (curRow)
        caption = internal::escapeXml(sliceLevelLabel(curRow->level, language, model.current.headHeightMm));
    figs += internal::bodyFigureHtml(reportText(language, "csr_contour_comparison"),
        contourPairFigureSvg(prevRow, curRow, language, 300), caption + previousCurrentLegendHtml(language));
    // The mirror figure needs the current contour, so it is left out when there is no current row.
    // The mirror result is held once per scan and drawn over curRow's contour, so it has to belong
    // to that same summary slice.
    if (curRow) {
        const internal::MirrorDifference& mirror = model.current.mirror;
        const QString mirrorCaption = mirror.found
            ? reportText(language, "csr_max_mirror_difference_b_1_mm")
                  .arg(ortivex::measure::lengthValue(mirror.differenceMm, 1),
                      internal::flattenedSideLabel(mirror, language))
            : QString();
        figs += internal::bodyFigureHtml(reportText(language, "csr_symmetry_mirror_current"),
            internal::scanContourFigureSvg(curRow->contour, mirror, language), mirrorCaption);
    }
    figs += internal::bodyFigureHtml(reportText(language, "csr_top_view_previous_current"),
        QStringLiteral("<div class=\"duo\">%1%2</div>")
            .arg(viewImageHtml(model.previous.presetImages, QStringLiteral("top"), language),
                viewImageHtml(model.current.presetImages, QStringLiteral("top"), language)),
        reportText(language, "csr_same_camera_angle_scale_per_scan"));
    return figs + QStringLiteral("</div>");
}

QString comparabilityCard(const ScanReportModel& model, Lang language)
{
    const QList<ComparisonNote> notes = comparisonNotes(model, language);
    // The legend for reading changes is printed only when there are no notes; otherwise the list
    // of warnings takes its place.
    if (notes.isEmpty())
        return QStringLiteral("<div class=\"card okbox\"><div class=\"card-t\">%1</div><p>%2</p>"
                              "<p class=\"muted\">%3</p></div>")
            .arg(reportText(language, "csr_comparability"),
                reportText(language, "csr_scale_acquisition_interval_and_flattened_side"),
                internal::escapeXml(deltaLegendText(language)));
    QString items;
    // The note text is inserted without escaping, so comparisonNotes has to deliver text that is
    // ready for HTML.
    for (const ComparisonNote& note : notes)
        items += QStringLiteral("<li>%1</li>").arg(note.text);
    return QStringLiteral("<div class=\"card warnbox\"><div class=\"card-t\">%1</div><ul>%2</ul></div>")
        .arg(reportText(language, "csr_comparability_warnings"), items);
}

} // namespace

ComparisonDeltas comparisonDeltas(const ScanReportModel& model)
{
    ComparisonDeltas d;
    // Both dates must be valid, because two invalid QDate values compare equal and scans without
    // dates would otherwise count as same-day.
    d.sameDay = model.previous.scanDate.isValid() && model.current.scanDate.isValid()
        && model.previous.scanDate == model.current.scanDate;
    d.scaleMismatch = model.plausibility.suppressStable;
    // The two summary levels may differ. The lookups use each scan's own level, and
    // summaryLevelShared tells the classifier whether the values come from a common plane.
    const ScanReportSliceRow* prev = findSliceRow(model.previous, model.previousSummaryLevel);
    const ScanReportSliceRow* cur = findSliceRow(model.current, model.currentSummaryLevel);
    // A missing row passes 0.0 together with a false flag, so the classifier can tell it from a
    // measured zero. The kind number has to match the metric pointer: 0 for CVAI, 1 for CVA, 2 for
    // the cephalic index and 3 for the circumference.
    const auto delta = [&](int kind, double ScanReportSliceRow::*metric) {
        return classifyMetricDelta(kind, prev ? prev->*metric : 0.0, prev != nullptr,
            cur ? cur->*metric : 0.0, cur != nullptr, true, model.summaryLevelShared);
    };
    d.cvai = delta(0, &ScanReportSliceRow::cvai);
    d.cva = delta(1, &ScanReportSliceRow::cva);
    d.cephalicIndex = delta(2, &ScanReportSliceRow::cephalicIndex);
    d.circumference = delta(3, &ScanReportSliceRow::circumference);
    return d;
}

QString comparisonReportBody(const ReportPageContext& ctx)
{
    const ScanReportModel& model = *ctx.model;
    const Lang language = ctx.lang;
    const ComparisonDeltas d = comparisonDeltas(model);
    // These lookups must use the same levels as comparisonDeltas, or the printed values would not
    // match the printed changes. Both results may be null, and the builders below accept that.
    const ScanReportSliceRow* prevRow = findSliceRow(model.previous, model.previousSummaryLevel);
    const ScanReportSliceRow* curRow = findSliceRow(model.current, model.currentSummaryLevel);
    QString html = patientBlockHtml(ctx);
    html += comparisonStripHtml(model, language);
    html += comparisonVerdictHtml(model, d, prevRow, curRow, language);
    html += comparisonKpiCards(model, d, prevRow, curRow, language);
    html += comparisonFigures(model, prevRow, curRow, language);
    html += QStringLiteral("<div class=\"row2\">%1%2</div>")
                .arg(ageContextCardHtml(model, language), comparabilityCard(model, language));
    return html;
}

} // namespace cranialreport
