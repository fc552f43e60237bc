/*
 * Turns cranial measurements, dates and free-text entries into the classes and phrases that
 * reports print in the chosen language. The two classifiers pick a band and hand it to makeClass,
 * which joins the translated label with colour, tone and level. The age and interval texts first
 * check that their dates are valid and in order, and return an empty string otherwise. Fractions
 * are written with a point and then pass through localiseDecimalPoint. The functions keep no state
 * between calls, so they can be called in any order.
 */
#include "reports/longitudinal/CranialMetricClasses.h"

#include "core/CranialCvaiClass.h"

#include <QStringList>

#include <cmath>

namespace cranialreport {

namespace {

MetricClass makeClass(Lang language, const char* key, const char* colour, int tone, int level)
{
    return {reportText(language, key), QColor(QString::fromLatin1(colour)), tone, level};
}

// Equal dates count as in order, so a scan on the day of birth gives an age of 0 days.
bool datesInOrder(const QDate& birthDate, const QDate& scanDate)
{
    return birthDate.isValid() && scanDate.isValid() && scanDate >= birthDate;
}

QString oneDecimal(double value, Lang language)
{
    return localiseDecimalPoint(QString::number(value, 'f', 1), language);
}

} // namespace

double ageMonthsBetween(const QDate& birthDate, const QDate& date)
{
    // Minus one marks an unknown age, since 0 is a real result for a scan on the day of birth.
    // Callers have to test for a negative value before using it.
    if (!birthDate.isValid() || !date.isValid() || date < birthDate)
        return -1.0;
    return birthDate.daysTo(date) / kDaysPerMonth;
}

MetricClass classifyCvai(Lang language, double cvaiPercent)
{
    // The bounds live in the core band function, so a change there reaches each report that
    // classifies through here.
    const cranial::CvaiClassBand band = cranial::cvaiClassBand(cvaiPercent);
    return makeClass(language, band.textKey, band.colour, band.tone, band.level);
}

// The level rises with the index from 1 to 4, with 0 for no data. The tone does not: both the long
// narrow and the marked short wide class have tone 2.
MetricClass classifyCephalicIndex(Lang language, double ciPercent)
{
    // The negated comparison catches NaN as well as zero and negative values; the second test
    // removes infinity.
    if (!(ciPercent > 0) || !std::isfinite(ciPercent))
        return makeClass(language, "cri_no_data", "#94a3b8", 0, 0);
    if (ciPercent < 75)
        return makeClass(language, "cri_scaphocephaly_tendency_long_narrow", "#d97706", 2, 1);
    // Tested before the 85 bound, because 92 meets both and would otherwise be called mild. Lower
    // bounds are inclusive: 74.9 is scaphocephaly, 75 normal, 85 mild and 90 marked.
    if (ciPercent >= 90)
        return makeClass(language, "cri_marked_brachycephaly_short_wide", "#dc2626", 2, 4);
    if (ciPercent >= 85)
        return makeClass(language, "cri_mild_brachycephaly_tendency", "#d97706", 1, 3);
    return makeClass(language, "cri_within_normal_range", "#16a34a", 0, 2);
}

int parseSex(const QString& text)
{
    const QString sex = text.trimmed().toLower();
    if (sex.isEmpty())
        return -1;
    // Female words first: "female" contains "male".
    for (const char* word : {"kadın", "kadin", "kız", "kiz", "female", "femmina"}) {
        if (sex.contains(QString::fromUtf8(word)))
            return 0;
    }
    // Single letters must match the whole text. Searched for inside it, "k" would also be found in
    // "erkek".
    if (sex == QLatin1String("k") || sex == QLatin1String("f"))
        return 0;
    for (const char* word : {"erkek", "male", "maschio"}) {
        if (sex.contains(QLatin1String(word)))
            return 1;
    }
    if (sex == QLatin1String("e") || sex == QLatin1String("m"))
        return 1;
    return -1;
}

QString sexText(const QString& gender, Lang language)
{
    switch (parseSex(gender)) {
    case 0:
        return reportText(language, "csr_sex_female");
    case 1:
        return reportText(language, "csr_sex_male");
    default:
        break;
    }
    const QString trimmed = gender.trimmed();
    // The word for "other" is recognised in all three languages, so an entry made in one prints
    // translated in another. Text that still matches nothing is returned trimmed, as entered.
    for (const Lang each : {Lang::Tr, Lang::En, Lang::It})
        if (trimmed.compare(reportText(each, "csr_sex_other"), Qt::CaseInsensitive) == 0)
            return reportText(language, "csr_sex_other");
    return trimmed;
}

QString intervalText(const QDate& from, const QDate& to, Lang language)
{
    if (!datesInOrder(from, to))
        return QString();
    const qint64 days = from.daysTo(to);
    // Rounds to the nearest week: 3 days give 0 and are printed as days, 4 days give 1 week.
    const long weeks = std::lround(days / 7.0);
    if (weeks <= 0)
        return reportText(language, "cri_1_days").arg(days);
    // The month figure joins in from 17 rounded weeks, which is 116 days; 115 days still round to
    // 16.
    if (weeks > 16)
        return reportText(language, "cri_1_weeks_2_mo")
            .arg(weeks)
            .arg(oneDecimal(days / kDaysPerMonth, language));
    return reportText(language, "clr_1_weeks").arg(weeks);
}

QString ageMonthsDaysText(const QDate& birthDate, const QDate& scanDate, Lang language)
{
    if (!datesInOrder(birthDate, scanDate))
        return QString();
    if (scanDate < birthDate.addMonths(1))
        return reportText(language, "cri_1_days").arg(birthDate.daysTo(scanDate));
    // Each step adds a month to the previous cursor, so a day clamped once
    // (31 January -> 28 February) stays clamped.
    QDate cursor = birthDate;
    int months = 0;
    // Born 31 January and scanned 30 March in a common year, the cursor moves to 28 February and
    // then 28 March, giving 2 months 2 days.
    while (cursor.addMonths(1) <= scanDate) {
        cursor = cursor.addMonths(1);
        ++months;
    }
    return reportText(language, "cri_1_months_2_days").arg(months).arg(cursor.daysTo(scanDate));
}

QString ageYearsMonthsText(const QDate& birthDate, const QDate& scanDate, Lang language)
{
    if (!datesInOrder(birthDate, scanDate))
        return QString();
    int months = (scanDate.year() - birthDate.year()) * 12 + (scanDate.month() - birthDate.month());
    // A month counts only once its day is reached. From 15 January 2022 to 10 March 2024 the
    // difference of 26 drops to 25, printed as 2 years 1 month.
    if (scanDate.day() < birthDate.day())
        --months;
    months = std::max(months, 0);
    if (months > 23) {
        if (months % 12 != 0)
            return reportText(language, "cri_1_years_2_months").arg(months / 12).arg(months % 12);
        return reportText(language, "cri_1_years").arg(months / 12);
    }
    return reportText(language, "cri_1_months").arg(months);
}

QString ageText(const QDate& birthDate, const QDate& scanDate, Lang language)
{
    const QString monthsDays = ageMonthsDaysText(birthDate, scanDate, language);
    if (monthsDays.isEmpty())
        return monthsDays;
    // The switch at 24 uses average months from the day count, while the text it selects counts
    // calendar months.
    if (birthDate.daysTo(scanDate) / kDaysPerMonth >= 24)
        return ageYearsMonthsText(birthDate, scanDate, language);
    return monthsDays;
}

QString localiseDecimalPoint(const QString& numberText, Lang language)
{
    const QString point = reportLocale(language).decimalPoint();
    if (point == QLatin1String("."))
        return numberText;
    QString localised = numberText;
    // Replaces every point, so the input must not contain points as group separators.
    localised.replace(QLatin1Char('.'), point);
    return localised;
}

QString helmetWindowText(Lang language)
{
    // The figures are fixed here and the wording is in the text table, so each translation needs
    // four placeholders.
    return reportText(language, "cri_helmet_assessment_window_typically_1_3")
        .arg(QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("12"), QStringLiteral("18"));
}

QString treatmentContextText(const TreatmentContext& context, Lang language)
{
    QStringList parts;
    const QString label = context.treatmentLabel.trimmed();
    if (!label.isEmpty())
        parts << label;
    if (context.helmetStartDate.isValid())
        parts << reportText(language, "crp_helmet_start_1")
                     .arg(context.helmetStartDate.toString(dateFormat(language)));
    // Zero hours is a real entry and is printed; a negative value means that none was given.
    if (context.helmetDailyHours >= 0)
        parts << reportText(language, "crp_1_h_day").arg(oneDecimal(context.helmetDailyHours, language));
    if (parts.isEmpty())
        return reportText(language, "crp_no_treatment_context_entered");
    return parts.join(QString::fromUtf8(" · "));
}

} // namespace cranialreport
