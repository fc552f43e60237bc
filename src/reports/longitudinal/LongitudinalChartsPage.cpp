#include "reports/longitudinal/LongitudinalSections.h"

#include "reports/cranial/ReportPrimitives.h"
#include "scene/MeasurementUnits.h"

#include <algorithm>
#include <limits>

namespace cranialreport::sections {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

/// The colour of the follow-up series in every trend chart (entry 1 of the
/// report palette).
const QString kTrendColour = QStringLiteral("#0f766e");

double displayValue(const LongitudinalMetricSeries& s, double value)
{
    return s.unit == QLatin1String("mm") ? ortivex::measure::lengthFromMm(value) : value;
}

struct TrendChart {
    const char* titleKey;
    QString subtitle;
    QString yAxisTitle;
    const LongitudinalMetricSeries* series;
    double padFraction;
    double minSpan;
    double noiseHalfWidth;
    QString normalRange; ///< "lo,hi" with a point, or empty
};

/// Quadrant volumes (display unit) of the summary slice at one scan, or
/// empty when the scan has none.
QList<double> quadrantVolumes(const QJsonObject& perScan)
{
    if (!jsonFlag(perScan, "hasData"))
        return {};
    QList<double> q;
    for (const char* key : {"q1", "q2", "q3", "q4"})
        q << ortivex::measure::volumeFromCm3(jsonNumber(perScan, key, 0) * 0.001);
    return q[0] + q[2] > 1e-9 ? q : QList<double> {};
}

QString quadrantCard(const LongitudinalDocumentValues& v)
{
    // The last slice marked as the summary wins, as the payload marks one.
    QJsonObject basePerScan, curPerScan;
    for (const QJsonValue& element : v.axialSlices) {
        const QJsonObject slice = element.toObject();
        if (!jsonFlag(slice, "isSummary"))
            continue;
        const QJsonArray perScan = slice.value(QStringLiteral("perScan")).toArray();
        basePerScan = perScan.at(v.baselineIndex).toObject();
        curPerScan = perScan.at(v.currentIndex).toObject();
    }
    const QList<double> base = v.deltasAllowed ? quadrantVolumes(basePerScan) : QList<double> {};
    const QList<double> cur = quadrantVolumes(curPerScan);
    if (base.isEmpty() && cur.isEmpty())
        return {};
    QList<internal::ChartSeries> groups;
    if (!base.isEmpty())
        groups.append(
            {internal::escapeXml(v.scanAt(v.baselineIndex).label), v.scanAt(v.baselineIndex).color, base});
    if (!cur.isEmpty())
        groups.append({internal::escapeXml(v.scanAt(v.currentIndex).label), kTrendColour, cur});
    return internal::barChartCard(reportText(v.language, "clr_quadrant_volumes_cm3_summary_slice"),
        reportText(v.language, "clr_q1_front_right_q2_front_left"), ortivex::measure::volumeSuffix(),
        {QStringLiteral("Q1"), QStringLiteral("Q2"), QStringLiteral("Q3"), QStringLiteral("Q4")}, groups,
        v.language);
}

} // namespace

QList<internal::ChartSeries> trendChartSeries(
    Lang language, int scanCount, const LongitudinalMetricSeries& series)
{
    internal::ChartSeries s {reportText(language, "clr_follow_up"), kTrendColour, {}};
    for (int i = 0; i < scanCount; ++i)
        s.values << (series.present.value(i) ? displayValue(series, series.values.value(i)) : kNoValue);
    return {s};
}

void writeChartsPage(const LongitudinalDocumentValues& v, QString& out)
{
    using namespace ortivex::measure;
    const Lang lang = v.language;
    const int n = static_cast<int>(v.scans.size());
    const bool allAged = n > 0
        && std::all_of(
            v.scans.begin(), v.scans.end(), [](const LongitudinalScanInfo& s) { return s.ageMonths >= 0; });
    QList<double> xs;
    for (int i = 0; i < n; ++i)
        xs << (allAged ? v.scans[i].ageMonths : i + 1.0);
    const QString xAxisTitle = reportText(lang, allAged ? "clr_age_months" : "clr_scan_order");

    const TrendChart charts[] = {
        {"clr_cvai_over_time",
            reportText(lang, "clr_cvai_long_short_diagonal_short_100").arg(number(3.5, 1), number(0.5, 1)),
            QStringLiteral("CVAI %"), &v.cvai, 0.12, 5, 0.5, QStringLiteral("0,%1").arg(3.5, 0, 'f', 1)},
        {"clr_cephalic_index_ci_over_time",
            reportText(lang, "clr_ci_ml_ap_100_green_band")
                .arg(QStringLiteral("75"), QStringLiteral("85"), number(0.5, 1)),
            QStringLiteral("CI %"), &v.ci, 0.08, 10, 0.5,
            QStringLiteral("%1,%2").arg(75.0, 0, 'f', 0).arg(85.0, 0, 'f', 0)},
        {"clr_diagonal_difference_cva_mm_over_time",
            reportText(lang, "clr_diagonal_1_diagonal_2_mm_expected").arg(lengthValue(1.0, 1)),
            QStringLiteral("CVA (%1)").arg(unitSuffix()), &v.diagDiff, 0.1, lengthFromMm(5), lengthFromMm(1),
            {}},
        {"clr_slice_circumference_mm_over_time",
            reportText(lang, "clr_circumference_of_the_summary_slice_plane"),
            reportText(lang, "csr_circumference_mm"), &v.circumference, 0.06, lengthFromMm(30),
            lengthFromMm(2), {}},
    };

    out += QStringLiteral(
        "<div class=\"charts-page\"><div class=\"charts-hdr\">%1</div><div class=\"charts-grid\">")
               .arg(reportText(lang, "clr_progress_trends_one_value_per_scan"));
    for (const TrendChart& c : charts) {
        // Without a baseline value there is nothing for the noise band to sit on.
        const double baseline = c.series->hasFrom ? displayValue(*c.series, c.series->from) : kNoValue;
        out += internal::lineChartCard(reportText(lang, c.titleKey), c.subtitle, c.yAxisTitle, xAxisTitle, xs,
            trendChartSeries(lang, n, *c.series), lang, c.normalRange, QString(), false, c.padFraction, -1.0,
            c.minSpan, c.noiseHalfWidth, baseline);
    }
    out += quadrantCard(v);
    out += QStringLiteral("</div><div class=\"chart-note\">%1</div></div>")
               .arg(internal::escapeXml(reportText(lang, "clr_reading_note_each_dot_is_one")));
}

} // namespace cranialreport::sections
