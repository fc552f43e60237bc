/*
 * Tests a baseline/current pair in two independent ways: the median circumference ratio of shared
 * slice levels, and the OFC change against a growth limit. Both limits rest on the same expected
 * growth, so assessScalePlausibility works that out first. Either failing check sets
 * suppressStable, and the warning is then worded from the numbers already stored in the result.
 * expectedOfcGrowthText reuses the growth estimate for a separate sentence and takes no part in
 * the verdict.
 */
#include "reports/longitudinal/ScalePlausibility.h"

#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/longitudinal/WhoHeadCircumference.h"
#include "scene/MeasurementUnits.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace cranialreport {

namespace {

// OFCs are entered to 0.1 cm: a change equal to its limit must not fail on
// the last bit of a floating-point subtraction.
constexpr double kCompareSlackCm = 1e-9;

/// Expected OFC growth in cm between two ages, else 1 cm per month of the
/// interval, else 0.
double expectedGrowthCm(int pairDays, int sex, double baselineAgeMonths, double currentAgeMonths)
{
    // Ages win over the interval when both are known. Equal or reversed ages fall through to the
    // day count, and a NaN age fails the comparisons. The median lookup therefore gets finite ages
    // only.
    if (baselineAgeMonths >= 0 && baselineAgeMonths < currentAgeMonths && std::isfinite(currentAgeMonths))
        return whoMedianHeadCircumference(currentAgeMonths, sex)
            - whoMedianHeadCircumference(baselineAgeMonths, sex);
    if (pairDays >= 1)
        return pairDays / kDaysPerMonth;
    return 0.0;
}

/// A measured length: finite and positive. Anything else is no data.
bool usable(double value)
{
    // The finite test is needed for infinity, which would pass the comparison with 0.
    return std::isfinite(value) && value > 0;
}

/// Current/baseline circumference ratios of the levels both scans measured
/// (only the first current row of a level counts).
QList<double> circumferenceRatios(const QList<SliceMetricRow>& baseline, const QList<SliceMetricRow>& current)
{
    QList<double> ratios;
    for (const SliceMetricRow& b : baseline) {
        // Level 0 and below never take part, even when both scans have such a row.
        if (b.level <= 0 || !usable(b.circumference))
            continue;
        const auto c = std::find_if(
            current.begin(), current.end(), [&b](const SliceMetricRow& r) { return r.level == b.level; });
        // When the first current row of a level has no usable circumference, the level is skipped;
        // later rows of that level are not tried.
        if (c != current.end() && usable(c->circumference))
            ratios << c->circumference / b.circumference;
    }
    return ratios;
}

// Takes its own copy because sorting reorders the list. The list must not be empty. With an even
// count the two middle values are averaged: 1.00, 1.02, 1.04, 1.08 gives 1.03.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QString ratioText(double ratio)
{
    return ortivex::measure::number(ratio, 3);
}
QString cmText(double cm)
{
    return ortivex::measure::lengthCmValue(cm, 1);
}

QString mismatchWarning(const ScalePlausibility& r, int pairDays, Lang language)
{
    QStringList parts;
    if (r.scaleMismatch) {
        // Without known growth the upper limit is the bare 1.04, so a high ratio gets its own
        // wording. A low ratio does not depend on growth and uses the ordinary range text.
        if (r.growthUnknown && r.medianCircRatio > r.ratioHigh)
            parts << reportText(language, "crp_slice_circumference_ratio_growth_unknown")
                         .arg(ratioText(r.medianCircRatio), ratioText(r.ratioHigh));
        else
            parts << reportText(language, "crp_slice_circumference_ratio_1_is_outside")
                         .arg(ratioText(r.medianCircRatio), ratioText(r.ratioLow), ratioText(r.ratioHigh));
    }
    if (r.ofcRateImplausible) {
        // The limit is stored as a magnitude, so its sign is taken from the direction of the
        // change. U+2212 is the typographic minus.
        const QString sign = r.ofcDeltaCm >= 0 ? QStringLiteral("+") : QString(QChar(0x2212));
        parts << reportText(language, "crp_ofc_change")
                     .arg(cmText(r.ofcDeltaCm), QString::number(pairDays), sign + cmText(r.ofcLimitCm));
    }
    return reportText(language, "crp_scale_acquisition_date_mismatch_1_check")
        .arg(parts.join(QStringLiteral("; ")));
}

} // namespace

double whoMedianHeadCircumference(double ageMonths, int sex)
{
    double boys = 0.0, girls = 0.0;
    const auto& table = kWhoHeadCircumference;
    if (ageMonths <= 0) {
        boys = table.front().boysMedianCm;
        girls = table.front().girlsMedianCm;
    } else if (ageMonths >= 24) {
        // Beyond the table the last monthly step is carried on. For boys that is 48.3 - 48.1 =
        // 0.2, so 26 months gives 48.7 cm.
        const auto& last = table[24];
        const auto& before = table[23];
        boys = last.boysMedianCm + (last.boysMedianCm - before.boysMedianCm) * (ageMonths - 24);
        girls = last.girlsMedianCm + (last.girlsMedianCm - before.girlsMedianCm) * (ageMonths - 24);
    } else {
        // Here the age lies strictly between 0 and 24, so i is at most 23 and i + 1 stays inside
        // the table. For boys at 2.5 months: 39.1 + 0.5 x (40.5 - 39.1) = 39.8 cm.
        const int i = static_cast<int>(std::floor(ageMonths));
        const double f = ageMonths - i;
        boys = table[i].boysMedianCm + f * (table[i + 1].boysMedianCm - table[i].boysMedianCm);
        girls = table[i].girlsMedianCm + f * (table[i + 1].girlsMedianCm - table[i].girlsMedianCm);
    }
    if (sex == 1)
        return boys;
    if (sex == 0)
        return girls;
    return (boys + girls) / 2.0;
}

double scaleRatioHigh(double expectedGrowthCm, double baselineCircumferenceCm)
{
    // For 3 cm of growth on a 40 cm baseline the limit is 1.04 + 4.5 / 40 = 1.1525. The baseline
    // test also keeps the division away from zero.
    if (baselineCircumferenceCm > 1 && expectedGrowthCm > 0)
        return 1.04 + 1.5 * expectedGrowthCm / baselineCircumferenceCm;
    return 1.04;
}

ScalePlausibility assessScalePlausibility(const ScalePlausibilityInput& input, Lang language)
{
    // Must be in place before mismatchWarning runs, since that formats the numbers.
    ortivex::measure::DecimalSeparatorScope separator(reportLocale(language).decimalPoint());
    ScalePlausibility r;
    const bool agesGiveGrowth = input.baselineAgeMonths >= 0
        && input.baselineAgeMonths < input.currentAgeMonths && std::isfinite(input.currentAgeMonths);
    r.expectedOfcGrowthCm
        = expectedGrowthCm(input.pairDays, input.sex, input.baselineAgeMonths, input.currentAgeMonths);
    // An interval of 0 days counts as known: its expected growth is 0, not unknown.
    r.growthUnknown = !agesGiveGrowth && input.pairDays < 0;
    // An unusable baseline is passed as 0, which makes scaleRatioHigh fall back to 1.04.
    r.ratioHigh
        = scaleRatioHigh(r.expectedOfcGrowthCm, usable(input.baselineOfcCm) ? input.baselineOfcCm : 0.0);

    const QList<double> ratios = circumferenceRatios(input.baselineRows, input.currentRows);
    // Without a shared usable level the ratio stays 1.0 and comparedSlices 0, so this check cannot
    // fail the pair.
    if (!ratios.isEmpty()) {
        r.medianCircRatio = median(ratios);
        r.comparedSlices = static_cast<int>(ratios.size());
        // Both limits belong to the plausible range: a ratio of exactly ratioLow or ratioHigh
        // passes.
        r.scaleMismatch = r.medianCircRatio < r.ratioLow || r.medianCircRatio > r.ratioHigh;
    }

    // With an unknown interval the change is not judged and ofcDeltaCm stays 0.
    if (usable(input.baselineOfcCm) && usable(input.currentOfcCm) && input.pairDays >= 0) {
        r.ofcDeltaCm = input.currentOfcCm - input.baselineOfcCm;
        if (r.ofcDeltaCm >= 0) {
            // An expected 1 cm allows 3.2 cm; with no expected growth 0.2 cm is still allowed.
            r.ofcLimitCm = 3.0 * r.expectedOfcGrowthCm + 0.2;
            r.ofcRateImplausible = r.ofcDeltaCm > r.ofcLimitCm + kCompareSlackCm;
        } else {
            // Shrinkage of up to 1 cm is tolerated whatever the interval. The limit is kept
            // positive while the comparison uses -1.0.
            r.ofcLimitCm = 1.0;
            r.ofcRateImplausible = r.ofcDeltaCm < -1.0 - kCompareSlackCm;
        }
    }

    r.suppressStable = r.scaleMismatch || r.ofcRateImplausible;
    if (r.suppressStable)
        r.warning = mismatchWarning(r, input.pairDays, language);
    return r;
}

QString expectedOfcGrowthText(int pairDays, Lang language, int sex, double measuredOfcChangeCm,
    double baselineAgeMonths, double currentAgeMonths)
{
    // Rejecting intervals under one day also keeps the monthly rate from dividing by zero.
    if (pairDays < 1 || !std::isfinite(measuredOfcChangeCm))
        return QString();
    const double months = pairDays / kDaysPerMonth;
    const double expected = expectedGrowthCm(pairDays, sex, baselineAgeMonths, currentAgeMonths);
    const double perMonth = months > 1e-6 ? expected / months : 0.0;
    const char* verdict = "crp_consistent_with_expected_growth";
    // With 2 cm expected, more than 3 cm is above and less than 1 cm is below; exactly 3 or 1 cm
    // is still consistent.
    if (measuredOfcChangeCm > 1.5 * expected)
        verdict = "crp_above_the_expected_range";
    else if (measuredOfcChangeCm < 0.5 * expected)
        verdict = "crp_below_the_expected_range";
    return reportText(language, "crp_expected_ofc_growth_for_this_interval")
        .arg(cmText(expected), cmText(perMonth), measuredOfcChangeCm >= 0 ? QStringLiteral("+") : QString(),
            cmText(measuredOfcChangeCm), reportText(language, verdict));
}

} // namespace cranialreport
