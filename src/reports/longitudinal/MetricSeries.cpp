/*
 * Builds the JSON series of one metric across all scans, with its classified change from baseline
 * to current. For each scan scanValue picks the summary slice's value or the cached one, and
 * classifyMetricDelta judges the two end points. The outcome goes into the JSON as text, status
 * word and CSS class, and into the caller's map as a struct. metricStatusWord and cssClass read
 * the same delta and the same two flags, so their order of precedence has to be changed together.
 */
#include "reports/longitudinal/MetricSeries.h"

#include <QJsonArray>
#include <QJsonValue>

#include <optional>

namespace cranialreport {

namespace {

// A circumference below this counts as missing, in the slice summary as in the cache.
constexpr double kMinCircumferenceMm = 100.0;
constexpr double kMinCephalicIndex = 1e-6;

// CVA and circumference depend on the scale of the scan; CVAI and the cephalic index are ratios
// and stay comparable when the scale is withheld.
bool isMillimetreMetric(int kind)
{
    return kind == 1 || kind == 3;
}

std::optional<double> present(bool ok, double value)
{
    return ok ? std::optional<double>(value) : std::nullopt;
}

// A CVAI or CVA of 0 is a real value for a symmetric head and passes; a cephalic index of 0 does
// not.
std::optional<double> cachedValue(const CranialLongitudinalReportScan& scan, int kind)
{
    switch (kind) {
    case 0:
        return present(scan.asymmetry.valid && scan.asymmetry.cvai >= 0, scan.asymmetry.cvai);
    case 1:
        return present(scan.asymmetry.valid && scan.asymmetry.cvaMm >= 0, scan.asymmetry.cvaMm);
    case 2:
        return present(scan.anthropometry.valid && scan.anthropometry.cephalicIndex > kMinCephalicIndex,
            scan.anthropometry.cephalicIndex);
    default:
        return present(scan.anthropometry.valid && scan.anthropometry.circumferenceMm >= kMinCircumferenceMm,
            scan.anthropometry.circumferenceMm);
    }
}

/// The value of scan `index`: the summary slice's when valid (CVAI and CVA
/// never fall back to the cache; CI and circumference do when the slice value
/// fails its test), else the cached value.
std::optional<double> scanValue(const MetricSeriesInput& input, int index, int kind)
{
    // The baseline or current index may lie outside the list; the result is then no value instead
    // of an invalid access.
    if (index < 0 || index >= input.scans.size())
        return std::nullopt;
    const SliceSummary summary = input.summaries.value(index);
    if (summary.valid) {
        switch (kind) {
        case 0:
            return present(summary.cvai >= 0, summary.cvai);
        case 1:
            return present(summary.cva >= 0, summary.cva);
        case 2:
            // Leaving the switch leads to the cached value. With a slice index of 0 and a cached
            // 82, the series shows 82.
            if (summary.cephalicIndex > kMinCephalicIndex)
                return summary.cephalicIndex;
            break;
        default:
            if (summary.circumference >= kMinCircumferenceMm)
                return summary.circumference;
            break;
        }
    }
    return cachedValue(input.scans[index], kind);
}

// A scan without a value gets null, which keeps the list in step with the values.
QJsonValue sourceOf(const MetricSeriesInput& input, int index, bool hasValue)
{
    if (!hasValue)
        return QJsonValue::Null;
    const CranialLongitudinalReportScan& scan = input.scans[index];
    if (input.summaries.value(index).valid)
        return input.localRows.value(index) ? QStringLiteral("local") : QStringLiteral("slice");
    if (scan.asymmetry.valid || scan.anthropometry.valid)
        return QStringLiteral("cache");
    return QString();
}

// Tones 2 and 3 map to the class names also used by the slice tables.
QString cssClass(const MetricDelta& d, bool suppressStable, bool testRetest)
{
    if (!d.available || (suppressStable && isMillimetreMetric(d.kind)))
        return QStringLiteral("neu");
    // A same-day retest overrides the tone, so even a stable change is shown as uncertain here,
    // whereas the slice tables leave a stable change neutral.
    if (testRetest)
        return QStringLiteral("unc");
    switch (d.tone) {
    case 1:
        return QStringLiteral("unc");
    case 2:
        return QStringLiteral("neg");
    case 3:
        return QStringLiteral("pos");
    default:
        return QStringLiteral("neu");
    }
}

// Null separates a missing value from a measured 0.
QJsonValue numberOrNull(bool has, double value)
{
    return has ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

} // namespace

// The first matching reason wins, from no data through scale, retest and slice plane to the tone.
// A change across different planes therefore names the planes, even when its tone is 0.
QString metricStatusWord(const MetricDelta& delta, bool suppressStable, bool testRetest, Lang language)
{
    const char* key = "cri_stable";
    if (!delta.available)
        key = "crp_no_data";
    else if (suppressStable && isMillimetreMetric(delta.kind))
        key = "crp_not_comparable_scale_date_mismatch";
    else if (testRetest)
        key = "crp_measurement_uncertainty_same_day";
    else if (!delta.samePlane)
        key = "crp_different_slice_planes_direction_uncertain";
    else if (delta.tone == 0)
        key = delta.classChanged ? "crp_stable_class_boundary" : "clr_stable_noise_band";
    else if (delta.tone == 1)
        key = "clr_measurement_change";
    else if (delta.tone == 2)
        key = "cri_improving";
    else if (delta.tone == 3)
        key = "cri_worsening";
    return reportText(language, key);
}

// The lowerBetter flag is only passed on to the JSON; the direction of the tone follows from kind.
QJsonObject buildMetricSeries(const MetricSeriesInput& input, QMap<QString, MetricDelta>& deltas,
    const QString& key, int kind, const QString& unit, bool lowerBetter,
    const std::function<QString(double)>& classText)
{
    QJsonArray values;
    QJsonArray sources;
    for (int i = 0; i < input.scans.size(); ++i) {
        const std::optional<double> v = scanValue(input, i, kind);
        values.append(numberOrNull(v.has_value(), v.value_or(0.0)));
        sources.append(sourceOf(input, i, v.has_value()));
    }

    // The end points go through the same selection as the list, so the change agrees with the
    // values shown.
    const std::optional<double> from = scanValue(input, input.baselineIndex, kind);
    const std::optional<double> to = scanValue(input, input.currentIndex, kind);
    const qsizetype n = input.scans.size();
    const bool indicesValid = input.baselineIndex >= 0 && input.baselineIndex < n && input.currentIndex >= 0
        && input.currentIndex < n;
    const SliceSummary baseline = input.summaries.value(input.baselineIndex);
    const SliceSummary current = input.summaries.value(input.currentIndex);
    // Both summaries must be valid and at the same level. Levels 60 and 64, or an end point taken
    // from a scan without a valid summary, make this false, and an improving or worsening tone
    // then drops to uncertain.
    const bool samePlane = indicesValid && baseline.valid && current.valid && baseline.level == current.level;

    const MetricDelta d = classifyMetricDelta(kind, from.value_or(0.0), from.has_value(), to.value_or(0.0),
        to.has_value(), input.deltasAllowed, samePlane);
    // An entry already stored under this key is replaced.
    deltas.insert(key, d);

    QJsonObject delta;
    delta[QStringLiteral("hasFrom")] = d.hasFrom;
    delta[QStringLiteral("hasTo")] = d.hasTo;
    // Absent end points are held as 0 in the struct, so the presence flag decides between number
    // and null.
    delta[QStringLiteral("from")] = numberOrNull(d.hasFrom, d.from);
    delta[QStringLiteral("to")] = numberOrNull(d.hasTo, d.to);
    delta[QStringLiteral("available")] = d.available;
    delta[QStringLiteral("delta")] = numberOrNull(d.available, d.delta);
    delta[QStringLiteral("valueText")] = deltaValueText(d, unit, input.language);
    delta[QStringLiteral("statusWord")]
        = metricStatusWord(d, input.suppressStable, input.testRetest, input.language);
    delta[QStringLiteral("css")] = cssClass(d, input.suppressStable, input.testRetest);

    // An empty classText is allowed and gives null, as a missing value does; calling an empty
    // std::function would throw.
    const auto classOf = [&classText](const std::optional<double>& v) {
        return classText && v ? QJsonValue(classText(*v)) : QJsonValue(QJsonValue::Null);
    };
    QJsonObject series;
    series[QStringLiteral("values")] = values;
    series[QStringLiteral("sources")] = sources;
    series[QStringLiteral("unit")] = unit;
    series[QStringLiteral("lowerBetter")] = lowerBetter;
    series[QStringLiteral("delta")] = delta;
    series[QStringLiteral("classFrom")] = classOf(from);
    series[QStringLiteral("classTo")] = classOf(to);
    return series;
}

} // namespace cranialreport
