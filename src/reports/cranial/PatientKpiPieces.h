#pragma once

// The opening of the clinician report: the patient block, the A/B scan strip,
// the KPI cards (CVAI, cephalic index, diagonal difference, head
// circumference) with their value pairs and delta lines, and the WHO
// head-circumference percentile. HTML fragments styled by the clinician style
// sheet; "—" stands for every missing value. Texts typed by users are escaped
// here; report texts go in as they are. Numbers use the separator of the page
// build's ortivex::measure::DecimalSeparatorScope. Pure; any thread.

#include "reports/common/ReportText.h"

#include <QDate>
#include <QString>

namespace cranialreport {

struct ScanReportModel;
struct ScanReportScan;
struct ScanReportSliceRow;
struct MetricDelta;

/// What every body and page piece of the clinician report receives.
struct ReportPageContext {
    const ScanReportModel* model = nullptr; ///< not owned; outlives the page build
    Lang lang = Lang::Tr;
    QString clinicName; ///< the patient record's clinic name, trimmed
    QString title; ///< the report title text
    QString brandLogoUri; ///< product logo data URI; empty without one
    QString clinicLogoUri; ///< clinic logo data URI; empty without one
};

/// One KPI card. Every field is prepared HTML: callers escape user text first.
struct KpiCard {
    QString title;
    QString hint;
    QString value;
    QString unit;
    QString chipHtml; ///< empty = no chip
    QString deltaHtml; ///< empty = none
    QString extraHtml; ///< empty = none
    QString meaning;
    QString toneClass; ///< "ok", "warn", "bad", "neg", "unc", "pos" or "neu"
};

/// Name, birth date, age, sex, physician, diagnosis, clinic and the notes line.
QString patientBlockHtml(const ReportPageContext& context);

/// The escaped trimmed text, or "—" when blank.
QString textOrDash(const QString& text);

/// The date in the report date format, or "—" when invalid.
QString dateOrDash(const QDate& date, Lang language);
/// dateOrDash of a scan's date, with " (upload date)" after an upload date,
/// as the follow-up report writes it.
QString scanDateText(const ScanReportScan& scan, Lang language);

/// One cell of the A/B scan strip: label, date, age and scan label.
QString scanStripCell(const ScanReportModel& model, Lang language, const ScanReportScan& scan,
    const QString& label, const QString& cssClass);

/// The row's CVAI with one decimal and the percent sign ("%" first in Turkish); a bare "—" without one.
QString cvaiPercentText(Lang language, const ScanReportSliceRow* row);

/// from + " → " + to, each "—" when empty.
QString fromToText(const QString& from, const QString& to);

/// "Temporal level · ear plane +40 mm", or the ear-plane text alone without a head height.
QString sliceLevelLabel(int levelMm, Lang language, double headHeightMm);

/// Schematic level name of `levelMm` on a head `headHeightMm` high; empty
/// when the level is not positive or the height is 1 mm or less.
QString sliceLevelName(int levelMm, Lang language, double headHeightMm);

/// Whether `metric` of `row` is a measured figure: a finite number, not
/// negative, and above 0 unless it is the CVA or CVAI (a symmetric head's 0).
bool isMeasuredFigure(const ScanReportSliceRow& row, double ScanReportSliceRow::*metric);

/// One metric of a row with one decimal (length in the display unit when
/// `isLength`); "—" for a missing row or a figure that is not measured
/// (isMeasuredFigure). Every table and card of a slice's figures prints them so.
QString metricValueOrDash(const ScanReportSliceRow* row, double ScanReportSliceRow::*metric, bool isLength);

/// metricValueOrDash of a percentage with the percent sign where `language`
/// writes it (percentText); a "—" stays bare.
QString percentValueOrDash(Lang language, const ScanReportSliceRow* row, double ScanReportSliceRow::*metric);

/// "prev<i>→</i>curr" of one metric of two rows; a missing row or negative value is "—".
QString valuePairText(const ScanReportSliceRow* previous, const ScanReportSliceRow* current,
    double ScanReportSliceRow::*metric, bool isLength);

/// valuePairText of a percentage: each side with the percent sign where
/// `language` writes it (percentText); a "—" side stays bare.
QString percentPairText(const ScanReportSliceRow* previous, const ScanReportSliceRow* current,
    double ScanReportSliceRow::*metric, Lang language);

/// Colour class of a change: "neu" without a delta and for a millimetre
/// metric (CVA, circumference) under a scale warning, "unc" on the same day,
/// else by tone: "unc" uncertain, "neg" desired, "pos" undesired, "neu" stable.
const char* changeClass(const MetricDelta& delta, bool sameDay, bool scaleWarning);

/// The wording of a change: "no data" without a delta, else the first rule
/// that applies (scale warning on a millimetre metric, same day, different
/// slice planes, then by tone: stable, at a class boundary, measurement
/// change, improving, worsening). Plain text, not escaped.
QString changeWordingText(const MetricDelta& delta, bool sameDay, bool scaleWarning, Lang language);

/// The delta line of a KPI card: colour class from the flags and the tone,
/// wording from the first rule that applies.
QString kpiDeltaHtml(const MetricDelta& delta, const QString& unit, bool sameDay, bool scaleWarning,
    Lang language, bool isLength);

/// "+" before a positive value, then the length (display unit) or number with one decimal.
QString signedLengthText(double mm);
QString signedNumberText(double value);

/// WHO percentile (0.1-99.9) of a head circumference (cm) at an age in
/// months 0-24 (month 0 below, linear between months); boys' table for sex 1,
/// girls' for any other value.
double whoHeadCircumferencePercentile(double circumferenceCm, double ageMonths, int sex);

/// WHO percentile chip and z-score bar of a head circumference (cm) at an age
/// in months; an explanatory line without age or sex, beyond 24 months or for
/// a circumference outside 25-65 cm.
QString whoHeadCircumferenceHtml(int sex, Lang language, double circumferenceCm, double ageMonths);

/// The card; its fields are inserted unescaped in one pass.
QString kpiCardHtml(const KpiCard& card);

} // namespace cranialreport
