/*
 * Turns the figures of a scan report model into short HTML fragments, with one shared dash
 * standing in for whatever is missing. Slice metrics pass through isMeasuredFigure and
 * metricValueOrDash, and the percent and pair texts build on those two. kpiDeltaHtml renders a
 * change, taking its colour from changeClass and its wording from deltaWordingKey; both test the
 * scale warning before the same-day flag, so the two agree on which rule wins. The WHO percentile
 * and z-score bar both read their median and SD through whoReference. No state is kept between
 * calls, and kpiCardHtml joins fragments its caller has already prepared.
 */
#include "reports/cranial/PatientKpiPieces.h"

#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/cranial/SeverityScale.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/longitudinal/MetricDelta.h"
#include "reports/longitudinal/WhoHeadCircumference.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cranialreport {

namespace {

// Also serves as a marker: percentValueOrDash compares against it to recognise a missing figure,
// so every formatter has to return exactly this string.
const QString kDash = QStringLiteral("\u2014");

// The value goes in as it is, so callers pass text that is already escaped, usually from
// textOrDash or dateOrDash.
QString patientCell(Lang language, const char* labelKey, const QString& value)
{
    return QStringLiteral("<div class=\"pc\"><span>%1</span><b>%2</b></div>")
        .arg(reportText(language, labelKey), value);
}

// An empty age text also becomes a dash, so the cell is never blank even when both dates are
// valid.
QString ageOrDash(const QDate& birthDate, const QDate& date, Lang language)
{
    if (!birthDate.isValid() || !date.isValid())
        return kDash;
    const QString age = ageText(birthDate, date, language);
    return age.isEmpty() ? kDash : internal::escapeXml(age);
}

// Picks the report text key by the first rule that matches, so the order of the tests is the
// priority. It does not look at delta.available; callers handle a missing delta before they call
// it.
const char* deltaWordingKey(const MetricDelta& delta, bool sameDay, bool scaleWarning)
{
    // Kinds 1 and 3 are the millimetre metrics. A wrong scale distorts lengths, while kinds 0 and
    // 2 are ratios that a uniform scale leaves unchanged, so the warning does not touch them.
    const bool lengthKind = delta.kind == 1 || delta.kind == 3;
    if (scaleWarning && lengthKind)
        return "crp_not_comparable_scale_date_mismatch";
    if (sameDay)
        return "crp_measurement_uncertainty_same_day";
    // Comes before the tone because a direction such as improving means little when the two slices
    // were not taken in the same plane.
    if (!delta.samePlane)
        return "crp_different_slice_planes_direction_uncertain";
    switch (delta.tone) {
    case 0:
        return delta.classChanged ? "crp_stable_class_boundary" : "clr_stable_noise_band";
    case 1:
        return "clr_measurement_change";
    case 2:
        return "cri_improving";
    case 3:
        return "cri_worsening";
    default:
        return "cri_stable";
    }
}

/// Median and SD (cm) of the WHO table at an age in 0..24 months.
std::pair<double, double> whoReference(double ageMonths, bool boys)
{
    const auto median = [boys](int m) {
        return boys ? kWhoHeadCircumference[m].boysMedianCm : kWhoHeadCircumference[m].girlsMedianCm;
    };
    const auto sd = [boys](int m) {
        return boys ? kWhoHeadCircumference[m].boysSdCm : kWhoHeadCircumference[m].girlsSdCm;
    };
    if (ageMonths <= 0)
        return {median(0), sd(0)};
    if (ageMonths >= 24)
        return {median(24), sd(24)};
    // The early returns leave an age strictly between 0 and 24, so month is at most 23 and month +
    // 1 stays within the last row used, 24. At 5.5 months, month is 5 and t is 0.5, which gives
    // the midpoint of rows 5 and 6 for both median and SD.
    const int month = static_cast<int>(std::floor(ageMonths));
    const double t = ageMonths - month;
    return {
        median(month) + (median(month + 1) - median(month)) * t, sd(month) + (sd(month + 1) - sd(month)) * t};
}

} // namespace

// Follows the same order as deltaWordingKey but has no test for different slice planes; there the
// colour rests on the tone alone, which comparisonDeltas is documented to make uncertain for
// unshared levels.
const char* changeClass(const MetricDelta& delta, bool sameDay, bool scaleWarning)
{
    if (!delta.available)
        return "neu";
    if (scaleWarning && (delta.kind == 1 || delta.kind == 3))
        return "neu";
    if (sameDay)
        return "unc";
    switch (delta.tone) {
    case 1:
        return "unc";
    case 2:
        return "neg";
    case 3:
        return "pos";
    default:
        return "neu";
    }
}

// Trimming comes first so that a field of blanks counts as missing. The result is already escaped
// and must not be escaped again.
QString textOrDash(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? kDash : internal::escapeXml(trimmed);
}

QString dateOrDash(const QDate& date, Lang language)
{
    return date.isValid() ? date.toString(dateFormat(language)) : kDash;
}

QString scanDateText(const ScanReportScan& scan, Lang language)
{
    QString text = dateOrDash(scan.scanDate, language);
    // The validity test keeps the upload remark from following a bare dash.
    if (scan.dateFromUpload && scan.scanDate.isValid())
        text += QStringLiteral(" (%1)").arg(reportText(language, "crp_upload_date"));
    return text;
}

QString patientBlockHtml(const ReportPageContext& context)
{
    const Lang language = context.lang;
    const CranialPatientDemographics& p = context.model->patient;
    // The age refers to the day of the current scan; the evaluation date is used only when that
    // scan has no valid date. If neither is valid, ageOrDash prints a dash.
    const QDate ageDate
        = context.model->current.scanDate.isValid() ? context.model->current.scanDate : p.evalDate;
    QString html = QStringLiteral("<div class=\"pat\">");
    html += patientCell(language, "csr_full_name", textOrDash(p.fullName));
    // Anonymising replaces the birth date with a dash, but the age cell below is still worked out
    // from the stored date.
    html += patientCell(
        language, "csr_date_of_birth", p.anonymised ? kDash : dateOrDash(p.birthDate, language));
    html += patientCell(language, context.model->isComparison ? "csr_age_at_current_scan" : "csr_age_at_scan",
        ageOrDash(p.birthDate, ageDate, language));
    html += patientCell(language, "csr_sex", textOrDash(sexText(p.gender, language)));
    html += patientCell(language, "csr_physician", textOrDash(p.doctorName));
    html += patientCell(language, "csr_working_diagnosis", textOrDash(p.diagnosis));
    html += patientCell(language, "csr_clinic", textOrDash(context.clinicName));
    html += QStringLiteral("</div>");
    // The notes line is left out entirely when blank, unlike the cells above, which keep their
    // place with a dash.
    if (const QString notes = p.notes.trimmed(); !notes.isEmpty())
        html += QStringLiteral("<div class=\"notes\"><b>%1:</b> %2</div>")
                    .arg(reportText(language, "csr_note"), internal::escapeXml(notes));
    return html;
}

// label and cssClass are inserted unescaped, so they must be prepared text; the scan's own label
// is escaped here and hidden for an anonymised patient.
QString scanStripCell(const ScanReportModel& model, Lang language, const ScanReportScan& scan,
    const QString& label, const QString& cssClass)
{
    return QStringLiteral("<div class=\"sp %1\"><span>%2</span><b>%3</b><em>%4 \u00b7 %5</em></div>")
        .arg(cssClass, label, scanDateText(scan, language),
            ageOrDash(model.patient.birthDate, scan.scanDate, language),
            model.patient.anonymised ? kDash : internal::escapeXml(scan.label));
}

QString cvaiPercentText(Lang language, const ScanReportSliceRow* row)
{
    return percentValueOrDash(language, row, &ScanReportSliceRow::cvai);
}

// Joins both sides without escaping, so callers pass finished text.
QString fromToText(const QString& from, const QString& to)
{
    return (from.isEmpty() ? kDash : from) + QStringLiteral(" \u2192 ") + (to.isEmpty() ? kDash : to);
}

QString sliceLevelName(int levelMm, Lang language, double headHeightMm)
{
    // Written as a negated comparison so that a NaN height is rejected too, which also keeps the
    // division below from running on a zero height.
    if (levelMm <= 0 || !(headHeightMm > 1.0))
        return QString();
    // The level is taken as a fraction of head height, and each upper bound belongs to the lower
    // band. On a 120 mm head, 30 mm gives 0.25 and still key 0, 40 mm gives 0.33 and key 1, and
    // 100 mm gives 0.83 and key 3.
    const double f = levelMm / headHeightMm;
    const char* key = f <= 0.25 ? "cri_slicelevel_0"
        : f <= 0.5              ? "cri_slicelevel_1"
        : f <= 0.78             ? "cri_slicelevel_2"
                                : "cri_slicelevel_3";
    return reportText(language, key);
}

QString sliceLevelLabel(int levelMm, Lang language, double headHeightMm)
{
    const QString base
        = reportText(language, "csr_ear_plane_1_mm").arg(ortivex::measure::lengthValue(levelMm, 0));
    const QString name = sliceLevelName(levelMm, language, headHeightMm);
    return name.isEmpty() ? base : name + QStringLiteral(" \u00b7 ") + base;
}

// Takes the metric as a member pointer, so one test serves every figure and can still tell which
// field it is looking at. The finite test comes first because NaN would pass the check for
// negative values.
bool isMeasuredFigure(const ScanReportSliceRow& row, double ScanReportSliceRow::*metric)
{
    const double value = row.*metric;
    if (!std::isfinite(value) || value < 0)
        return false;
    // A symmetric head measures a diagonal difference of 0; any other figure
    // of 0 is one the row does not have (a CI of 0 has no AP or ML).
    return value > 0 || metric == &ScanReportSliceRow::cva || metric == &ScanReportSliceRow::cvai;
}

QString metricValueOrDash(const ScanReportSliceRow* row, double ScanReportSliceRow::*metric, bool isLength)
{
    // The null test must stay first, since the row is dereferenced in the second half.
    if (!row || !isMeasuredFigure(*row, metric))
        return kDash;
    return isLength ? ortivex::measure::lengthValue(row->*metric, 1)
                    : ortivex::measure::number(row->*metric, 1);
}

QString percentValueOrDash(Lang language, const ScanReportSliceRow* row, double ScanReportSliceRow::*metric)
{
    const QString value = metricValueOrDash(row, metric, false);
    // A dash is returned before percentText can attach a percent sign to it.
    return value == kDash ? value : percentText(language, value);
}

// Each side is checked by itself, so a figure missing from one scan leaves the other one readable.
QString valuePairText(const ScanReportSliceRow* previous, const ScanReportSliceRow* current,
    double ScanReportSliceRow::*metric, bool isLength)
{
    return QStringLiteral("%1<i>\u2192</i>%2")
        .arg(metricValueOrDash(previous, metric, isLength), metricValueOrDash(current, metric, isLength));
}

QString percentPairText(const ScanReportSliceRow* previous, const ScanReportSliceRow* current,
    double ScanReportSliceRow::*metric, Lang language)
{
    return QStringLiteral("%1<i>\u2192</i>%2")
        .arg(percentValueOrDash(language, previous, metric), percentValueOrDash(language, current, metric));
}

// Only the plus is added here; the sign of a negative value is left to the formatter, and zero
// gets none.
QString signedLengthText(double mm)
{
    return (mm > 0 ? QStringLiteral("+") : QString()) + ortivex::measure::lengthValue(mm, 1);
}

QString signedNumberText(double value)
{
    return (value > 0 ? QStringLiteral("+") : QString()) + ortivex::measure::number(value, 1);
}

// Handles the missing delta itself because deltaWordingKey would otherwise choose a wording from a
// tone that has no data behind it.
QString changeWordingText(const MetricDelta& delta, bool sameDay, bool scaleWarning, Lang language)
{
    return reportText(
        language, delta.available ? deltaWordingKey(delta, sameDay, scaleWarning) : "crp_no_data");
}

// The wording is escaped here, while unit goes in as prepared HTML. isLength decides whether the
// delta is formatted as a millimetre length in the display unit or as a plain number.
QString kpiDeltaHtml(const MetricDelta& delta, const QString& unit, bool sameDay, bool scaleWarning,
    Lang language, bool isLength)
{
    if (!delta.available)
        return QStringLiteral("<div class=\"kpi-d neu\">\u0394 \u2014 \u00b7 %1</div>")
            .arg(reportText(language, "crp_no_data"));
    const QString value = isLength ? signedLengthText(delta.delta) : signedNumberText(delta.delta);
    return QStringLiteral("<div class=\"kpi-d %1\">\u0394 %2 %3 \u00b7 %4</div>")
        .arg(QLatin1String(changeClass(delta, sameDay, scaleWarning)), value, unit,
            internal::escapeXml(reportText(language, deltaWordingKey(delta, sameDay, scaleWarning))));
}

double whoHeadCircumferencePercentile(double circumferenceCm, double ageMonths, int sex)
{
    const auto [median, sd] = whoReference(ageMonths, sex == 1);
    const double z = (circumferenceCm - median) / sd;
    // This is the normal distribution function scaled to 0-100: z = 0 gives 50 and z = 1 gives
    // about 84.1. The clamp keeps extreme heads off 0 and 100, so z = 4, about 99.997, is returned
    // as 99.9.
    return std::clamp(50.0 * (1.0 + std::erf(z / std::numbers::sqrt2)), 0.1, 99.9);
}

QString whoHeadCircumferenceHtml(int sex, Lang language, double circumferenceCm, double ageMonths)
{
    const auto note = [language](const char* key) {
        return QStringLiteral("<div class=\"kpi-m\">%1</div>").arg(reportText(language, key));
    };
    // A negative age or sex means unknown. This has to be tested before the percentile is
    // computed, because whoReference would read a negative age as month 0 and any sex other than 1
    // as girls.
    if (ageMonths < 0 || sex < 0)
        return note("csr_date_of_birth_and_sex_are");
    // The negated range also turns away a NaN circumference. Exactly 24 months is still accepted
    // and uses the last row.
    if (ageMonths > 24 || !(circumferenceCm > 25 && circumferenceCm < 65))
        return note("csr_the_who_table_covers_024_months");
    const auto [median, sd] = whoReference(ageMonths, sex == 1);
    const double z = (circumferenceCm - median) / sd;
    const double percentile = whoHeadCircumferencePercentile(circumferenceCm, ageMonths, sex);
    // A z this close to zero rounds to 0.0 at one decimal, so it is printed without a sign: 0.04
    // would otherwise read as +0.0. A z of 0.06 prints as +0.1.
    const QString zText = std::abs(z) < 0.05
        ? ortivex::measure::number(0, 1)
        : (z > 0 ? QStringLiteral("+") : QString()) + ortivex::measure::number(z, 1);
    // Each number is the upper end of its band, and the scale starts at -3. The colours mirror
    // around zero: within 1 SD green, from 1 to 2 SD yellow, beyond that red.
    const QList<internal::ScaleBand> bands {{-2.0, QStringLiteral("#fca5a5"), {}},
        {-1.0, QStringLiteral("#fde68a"), {}}, {1.0, QStringLiteral("#bbf7d0"), {}},
        {2.0, QStringLiteral("#fde68a"), {}}, {3.0, QStringLiteral("#fca5a5"), {}}};
    return QStringLiteral(
        "<div class=\"kpi-c\"><span class=\"chip\" style=\"background:#0f766e\">WHO \u2248 P%1 "
        "\u00b7 z %2</span></div>%3")
        .arg(ortivex::measure::number(percentile, 0), zText,
            internal::bandScaleHtml(bands, true, -3.0, 3.0, z, std::nan("")));
}

QString kpiCardHtml(const KpiCard& card)
{
    // The wrapper is added only around a real chip, so a card without one carries no empty box.
    const QString chip = card.chipHtml.isEmpty()
        ? QString()
        : QStringLiteral("<div class=\"kpi-c\">%1</div>").arg(card.chipHtml);
    // All nine values go into a single arg call on purpose. A Turkish percentage starts with the
    // sign, so a value such as %6.3 inserted by a chained call would be taken for placeholder 6 by
    // the next one.
    return QStringLiteral(
        "<div class=\"kpi %1\"><div class=\"kpi-t\">%2</div><div class=\"kpi-h\">%3</div>"
        "<div class=\"kpi-v\"><b>%4</b><span>%5</span></div>%6%7%8<div class=\"kpi-m\">%9</div></div>")
        .arg(card.toneClass, card.title, card.hint, card.value, card.unit, chip, card.deltaHtml,
            card.extraHtml, card.meaning);
}

} // namespace cranialreport
