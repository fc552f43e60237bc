#pragma once

// The clinical vocabulary every cranial report shares: the severity class of
// a CVAI value, the shape class of a cephalic index, the reading of a free-text
// sex field and the texts of an age, of an interval between two scans, of the
// helmet assessment window and of a treatment context. The single, comparison
// and follow-up reports, the comparison workspace and the cranial panels all
// call these, so each rule has one implementation.
//
// Pure functions apart from reading the report text table; any thread. Bad or
// missing input gives the documented "no data" class or an empty text, never
// an error.

#include "reports/common/ReportText.h"

#include <QColor>
#include <QDate>
#include <QString>

namespace cranialreport {

/// Mean days per month, for ages and intervals in months.
inline constexpr double kDaysPerMonth = 30.4375;

/// Months (days / kDaysPerMonth) from `birthDate` to `date`; -1 when either
/// is invalid or the date precedes the birth.
double ageMonthsBetween(const QDate& birthDate, const QDate& date);

/// Class of a CVAI or cephalic-index value.
struct MetricClass {
    QString text; ///< class text in the report language
    QColor colour; ///< class colour
    int tone = 0; ///< 0 normal or no data, 1 caution, 2 alert
    int level = 0; ///< CVAI: CHOA level 1..5; CI: category 1..4; 0 = no data
};

/// What the patient record says about the treatment, for the report texts.
struct TreatmentContext {
    QDate helmetStartDate; ///< invalid when not entered
    double helmetDailyHours = -1.0; ///< negative when not entered
    QString treatmentLabel; ///< free text typed by the user
};

/// CVAI in percent; negative or not finite = no data. Bounds 3.5, 6.25, 8.75, 11 are strict
/// (3.5 is already mild).
MetricClass classifyCvai(Lang language, double cvaiPercent);

/// Cephalic index (width / length x 100); zero, negative or not finite = no
/// data. Normal band 75 inclusive to 85 exclusive.
MetricClass classifyCephalicIndex(Lang language, double ciPercent);

/// 0 female, 1 male, -1 unknown, from Turkish, English or Italian free text.
int parseSex(const QString& text);

/// The sex of the patient record in the report's language ("Male", "Erkek",
/// "Maschio"...): a value parseSex reads, or the record dialog's "other" in
/// any of the three languages, is printed as the report language's word; any
/// other free text stays as entered, trimmed. Plain text (not escaped).
QString sexText(const QString& gender, Lang language);

/// "%1 days" up to 3 days, "%1 weeks" up to 115 days, then "%1 weeks (%2 mo)";
/// empty when a date is invalid or `to` is before `from`.
QString intervalText(const QDate& from, const QDate& to, Lang language);

/// Age at the scan: months and days, or years and months from 730.5 days on;
/// empty when a date is invalid or the scan is before the birth.
QString ageText(const QDate& birthDate, const QDate& scanDate, Lang language);
/// "%1 days" in the first calendar month, then "%1 months %2 days".
QString ageMonthsDaysText(const QDate& birthDate, const QDate& scanDate, Lang language);
/// "%1 months" up to 23 months, then "%1 years %2 months" or "%1 years".
QString ageYearsMonthsText(const QDate& birthDate, const QDate& scanDate, Lang language);

/// `numberText` (written with ".") with the decimal point of the report language.
QString localiseDecimalPoint(const QString& numberText, Lang language);

/// The helmet assessment window sentence (4-12 months, 4-8 optimal, ...).
QString helmetWindowText(Lang language);

/// Label, helmet start and daily hours joined by " · ", or the "nothing
/// entered" sentence. The label is returned as typed: callers that put it into
/// HTML escape it.
QString treatmentContextText(const TreatmentContext& context, Lang language);

} // namespace cranialreport
