/*
 * Turns a pair of metric values into a tone, and the result into display text. classifyMetricDelta
 * first settles which values count as present, then picks the rule for the metric and finally
 * weakens the tone when the slice planes differ. The slice tables reach the same rules through the
 * two short wrappers, so a changed threshold affects both. The functions keep no state.
 */
#include "reports/longitudinal/MetricDelta.h"

#include "reports/longitudinal/CranialMetricClasses.h"
#include "scene/MeasurementUnits.h"

#include <algorithm>
#include <cmath>

namespace cranialreport {

namespace {

constexpr double kCiNormalLow = 75.0;
constexpr double kCiNormalHigh = 85.0;

int cvaiLevel(double cvai)
{
    return classifyCvai(Lang::En, cvai).level;
}

// The band is half open: 75 is normal, 85 is not.
bool ciInNormalBand(double ci)
{
    return ci >= kCiNormalLow && ci < kCiNormalHigh;
}

/// How far a cephalic index lies outside the normal band.
double ciDistance(double ci)
{
    // The floor keeps exactly 85 outside the band with a distance above 0.
    return ci < kCiNormalLow ? kCiNormalLow - ci : std::max(1e-6, ci - kCiNormalHigh);
}

// A level change decides the direction from 0.5 points on. Within one level, 1.2 points is
// uncertain and a drop of 2.4 is improving.
int cvaiTone(MetricDelta& d, double change, int defaultTone)
{
    const int fromLevel = cvaiLevel(d.from), toLevel = cvaiLevel(d.to);
    if (change < 0.5) {
        d.classChanged = fromLevel != toLevel;
        return 0;
    }
    if (fromLevel != toLevel)
        return toLevel < fromLevel ? 2 : 3;
    return change < 2.0 ? 1 : defaultTone;
}

// Judged by distance to the normal band, not by sign: 70 to 73 improves (5 to 2 outside), while 74
// to 86 is uncertain because both lie 1 outside.
int ciTone(MetricDelta& d, double change)
{
    if (d.to <= 0 || d.from <= 0 || change < 0.5) {
        d.classChanged
            = classifyCephalicIndex(Lang::En, d.from).level != classifyCephalicIndex(Lang::En, d.to).level;
        return 0;
    }
    const bool fromNormal = ciInNormalBand(d.from), toNormal = ciInNormalBand(d.to);
    // Any move inside the band is stable, even 76 to 84.
    if (fromNormal && toNormal)
        return 0;
    if (toNormal)
        return 2;
    if (fromNormal)
        return 3;
    const double fromDistance = ciDistance(d.from), toDistance = ciDistance(d.to);
    if (change < 2.0 || std::abs(toDistance - fromDistance) < 0.5)
        return 1;
    return toDistance < fromDistance ? 2 : 3;
}

} // namespace

MetricDelta classifyMetricDelta(
    int kind, double from, bool hasFrom, double to, bool hasTo, bool deltasAllowed, bool samePlane)
{
    MetricDelta d;
    d.kind = kind;
    d.samePlane = samePlane;
    // A value that is not a finite number is no data, never a change with a tone.
    hasFrom = hasFrom && std::isfinite(from);
    hasTo = hasTo && std::isfinite(to);
    if (kind == 0 || kind == 1) {
        hasFrom = hasFrom && !(from < 0);
        hasTo = hasTo && !(to < 0);
    } else if (kind == 2 || kind == 3) {
        // A CI (no AP or ML) or a circumference of 0 is one the scan lacks.
        hasFrom = hasFrom && from > 0;
        hasTo = hasTo && to > 0;
    }
    d.hasFrom = hasFrom;
    d.hasTo = hasTo;
    d.from = hasFrom ? from : 0.0;
    d.to = hasTo ? to : 0.0;
    d.available = deltasAllowed && hasFrom && hasTo;
    // The tone is still 0 here, so callers must test available to tell no data from stable.
    if (!d.available)
        return d;

    d.delta = d.to - d.from;
    const double change = std::abs(d.delta);
    const int defaultTone = d.delta < 0 ? 2 : 3;
    switch (kind) {
    case 0:
        d.tone = cvaiTone(d, change, defaultTone);
        break;
    case 1:
        d.tone = change < 1.0 ? 0 : defaultTone;
        break;
    case 2:
        d.tone = ciTone(d, change);
        break;
    case 3:
        d.tone = change < 2.0 ? 0 : (d.delta > 0 ? 2 : 3);
        break;
    default:
        d.tone = defaultTone;
        break;
    }
    // Runs after the switch so that it covers every metric; a stable result stays stable.
    if (!samePlane && d.tone != 0)
        d.tone = 1;
    return d;
}

// Unusable input, such as a negative value, also returns 0.
int classifyCvaiChange(double earlier, double later)
{
    return classifyMetricDelta(0, earlier, true, later, true, true, true).tone;
}

int classifyCephalicIndexChange(double earlier, double later)
{
    return classifyMetricDelta(2, earlier, true, later, true, true, true).tone;
}

QString deltaValueText(const MetricDelta& delta, const QString& unit, Lang language)
{
    if (!delta.available)
        return QString::fromUtf8("—");
    const QString sign = delta.delta > 0 ? QStringLiteral("+") : QString();
    const QString number = sign + ortivex::measure::number(delta.delta, 1);
    return unit == QLatin1String("%") ? percentText(language, number) : number + QLatin1Char(' ') + unit;
}

QString deltaLegendText(Lang language)
{
    // The numbers below repeat the thresholds used above; change both together.
    const auto value
        = [language](double x) { return localiseDecimalPoint(QString::number(x, 'g', 3), language); };
    return reportText(language, "cri_current_previous_green_decreasing_cvai_cva")
        .arg(value(75), value(85), value(0.5), value(ortivex::measure::lengthFromMm(1.0)), value(0.5));
}

} // namespace cranialreport
