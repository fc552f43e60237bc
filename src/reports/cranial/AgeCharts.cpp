/*
 * Builds three SVG charts as strings in a frame 470 units wide, whose plot runs from x 46 to 450.
 * The two CVAI charts define their own age-to-x and CVAI-to-y mappings and hand the second to
 * choaBandRects, so that bands, ticks and points share one scale. Parts are appended from back to
 * front, bands first and points last, because a later SVG element covers an earlier one. The
 * single-point chart and the timeline keep a fixed 18-month axis, while the trajectory stretches
 * its axes to fit the data.
 */
#include "reports/cranial/AgeCharts.h"

#include "reports/cranial/ReportPrimitives.h"
#include "reports/longitudinal/CranialMetricClasses.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cranialreport::internal {

namespace {

// Plot area in viewBox units: the right edge is 46 + 404 = 450, and the height is 172 - 16 = 156.
// Several SVG strings below repeat these numbers as literals, so a change here has to be made
// there too.
constexpr double kPlotLeft = 46.0;
constexpr double kPlotWidth = 404.0;
constexpr double kPlotTop = 16.0;
constexpr double kPlotBottom = 172.0;
constexpr double kPlotHeight = 156.0;
constexpr double kChartAgeMonths = 18.0;
constexpr double kChartCvai = 14.0;

struct ChoaBand {
    double from;
    double to;
    const char* fill;
    const char* opacity;
    const char* key;
};

// Bands must stay in ascending order without gaps, because choaBandRects stops at the first one
// that starts at or above its maximum. The 1e9 leaves the last band open; drawing cuts it to the
// chart's maximum.
constexpr std::array<ChoaBand, 5> kChoaBands {{
    {0.0, 3.5, "#16a34a", "0.10", "crg_choa_band_1"},
    {3.5, 6.25, "#eab308", "0.12", "crg_choa_band_2"},
    {6.25, 8.75, "#f97316", "0.12", "crg_choa_band_3"},
    {8.75, 11.0, "#dc2626", "0.10", "crg_choa_band_4"},
    {11.0, 1e9, "#991b1b", "0.10", "crg_choa_band_5"},
}};

// QString::number does not follow the default locale, so coordinates keep their full stop in every
// report language. A decimal comma would be read by SVG as a separator between two numbers.
QString n1(double value)
{
    return QString::number(value, 'f', 1);
}

QString svgOpen(int height)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 470 %1\" "
                          "style=\"width:100%;max-width:170mm;display:block\" font-family=\"Arial\">")
        .arg(height);
}

QString tickText(double x, double y, const char* anchor, const QString& text)
{
    return QStringLiteral(
        "<text x=\"%1\" y=\"%2\" font-size=\"8.5\" text-anchor=\"%3\" fill=\"#64748b\">%4</text>")
        .arg(n1(x), n1(y), QLatin1String(anchor), text);
}

QString cvaiTick(double cvai, Lang language)
{
    return localiseDecimalPoint(QString::number(cvai, 'g', 3), language);
}

QString axisTitle(Lang language, const char* key)
{
    return QStringLiteral(
        "<text x=\"248\" y=\"208\" font-size=\"9\" text-anchor=\"middle\" fill=\"#64748b\">%1</text>")
        .arg(reportText(language, key));
}

/// The bold label beside the last (or only) point, left of it above 12 months.
QString pointLabel(double ageMonths, double x, double y, const QString& text)
{
    const bool left = ageMonths > 12.0;
    // The baseline sits 9 units above the point but never higher than y 26; a point on the top
    // edge at y 16 would otherwise put its text at y 7, outside the plot.
    return QStringLiteral(
        "<text x=\"%1\" y=\"%2\" font-size=\"9.5\" font-weight=\"bold\" fill=\"#0f172a\"%3>%4</text>")
        .arg(n1(left ? x - 9.0 : x + 9.0), n1(std::max(y - 9.0, 26.0)),
            left ? QStringLiteral(" text-anchor=\"end\"") : QString(), text);
}

QString cvaiValue(double cvai, Lang language)
{
    return localiseDecimalPoint(QString::number(cvai, 'f', 1), language);
}

// Only the upper end is capped: 9 months gives 46 + 9 * 404 / 18 = 248, and 24 months lands on 450
// just as 18 does. Negative ages have to be left out by the caller, or they would fall to the left
// of the strip.
double timelineX(double ageMonths)
{
    return kPlotLeft + std::min(ageMonths, kChartAgeMonths) * kPlotWidth / kChartAgeMonths;
}

} // namespace

// The mapping must give a smaller y for a larger CVAI, since the height is taken as yLow - yTop.
// With a maximum of 14 the last band covers 11 to 14, which is y 16.0 with a height of 33.4. The x
// positions are fixed, so the result fits only this file's plot frame.
QString choaBandRects(const std::function<double(double)>& cvaiToY, Lang language, double maxCvai)
{
    QString svg;
    for (const ChoaBand& band : kChoaBands) {
        if (band.from >= maxCvai)
            break;
        const double top = std::min(maxCvai, band.to);
        const double yTop = cvaiToY(top);
        const double yLow = cvaiToY(band.from);
        svg += QStringLiteral(
            "<rect x=\"46.0\" y=\"%1\" width=\"404.0\" height=\"%2\" fill=\"%3\" opacity=\"%4\"/>")
                   .arg(n1(yTop), n1(yLow - yTop), QLatin1String(band.fill), QLatin1String(band.opacity));
        svg += QStringLiteral(
            "<text x=\"446.0\" y=\"%1\" font-size=\"8\" text-anchor=\"end\" fill=\"#475569\">CHOA %2</text>")
                   .arg(n1((yLow + yTop) / 2.0 + 3.0), reportText(language, band.key));
    }
    return svg;
}

// Both scales are fixed and values beyond them are pinned to the edge: a CVAI of 20 at 24 months
// is drawn at x 450, y 16, while the label still gives the true CVAI.
QString ageCvaiChartSvg(double ageMonths, double cvai, Lang language)
{
    const auto X = [](double age) {
        return kPlotLeft + std::clamp(age, 0.0, kChartAgeMonths) * kPlotWidth / kChartAgeMonths;
    };
    const auto Y
        = [](double c) { return kPlotBottom - std::clamp(c, 0.0, kChartCvai) * kPlotHeight / kChartCvai; };
    QString svg = svgOpen(214);
    svg += choaBandRects(Y, language, kChartCvai);
    for (int m = 0; m <= 18; m += 3)
        svg += tickText(X(m), 186.0, "middle", QString::number(m));
    for (double c : {0.0, 3.5, 6.25, 8.75, 11.0, 14.0})
        svg += tickText(40.0, Y(c) + 3.0, "end", cvaiTick(c, language));
    svg += axisTitle(language, "clr_age_months");
    if (ageMonths >= 0 && cvai >= 0) {
        const double x = X(ageMonths);
        const double y = Y(cvai);
        svg += QStringLiteral(
            "<line x1=\"%1\" y1=\"16.0\" x2=\"%1\" y2=\"172.0\" stroke=\"#cbd5e1\" stroke-width=\"1\"/>")
                   .arg(n1(x));
        svg += QStringLiteral(
            "<circle cx=\"%1\" cy=\"%2\" r=\"6\" fill=\"#ffffff\" stroke=\"#0f172a\" stroke-width=\"2.6\"/>")
                   .arg(n1(x), n1(y));
        svg += pointLabel(
            ageMonths, x, y, reportText(language, "crg_patient_cvai") + cvaiValue(cvai, language));
    }
    return svg + QStringLiteral("</svg>");
}

QString ageCvaiTrajectorySvg(const QList<QPointF>& points, Lang language)
{
    // The axes start at 18 months and 14 % and only grow, so neither mapping can divide by zero. A
    // CVAI above the current maximum sets it to 1.1 times that value: 16 raises it to 17.6, and a
    // following 17 leaves it there.
    double xMax = kChartAgeMonths;
    double yMax = kChartCvai;
    for (const QPointF& p : points) {
        xMax = std::max(xMax, p.x());
        if (p.y() > yMax)
            yMax = 1.1 * p.y();
    }
    const auto X = [xMax](double age) { return kPlotLeft + std::clamp(age, 0.0, xMax) * kPlotWidth / xMax; };
    const auto Y = [yMax](double c) { return kPlotBottom - std::clamp(c, 0.0, yMax) * kPlotHeight / yMax; };

    QString svg = svgOpen(214);
    svg += choaBandRects(Y, language, yMax);
    const double lastTick = std::ceil(xMax / 3.0) * 3.0;
    for (int m = 0; m <= lastTick; m += 3)
        svg += tickText(X(std::min<double>(m, xMax)), 186.0, "middle", QString::number(m));
    for (double c : {0.0, 3.5, 6.25, 8.75, 11.0, yMax})
        svg += tickText(40.0, Y(c) + 3.0, "end", cvaiTick(c, language));
    svg += axisTitle(language, "crg_age_months_fractional");

    if (points.size() >= 2) {
        QStringList pairs;
        for (const QPointF& p : points)
            pairs << n1(X(p.x())) + QLatin1Char(',') + n1(Y(p.y()));
        svg += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"#0f766e\" stroke-width=\"2.5\" "
                              "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>")
                   .arg(pairs.join(QLatin1Char(' ')));
    }
    const qsizetype n = points.size();
    for (qsizetype i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        // Earlier scans are coloured by index and total count, as in ageTimelineBarSvg, so lists
        // of equal length give a scan the same colour in both charts.
        svg += QStringLiteral(
            "<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\" stroke=\"%5\" stroke-width=\"%6\"/>")
                   .arg(n1(X(points[i].x())), n1(Y(points[i].y())), n1(last ? 6.0 : 4.0),
                       last ? QStringLiteral("#0f766e")
                            : scanSeriesColor(static_cast<int>(i), static_cast<int>(n)),
                       last ? QStringLiteral("#0f172a") : QStringLiteral("#ffffff"), n1(last ? 2.2 : 1.4));
    }
    if (n > 0) {
        const QPointF& p = points.last();
        svg += pointLabel(
            p.x(), X(p.x()), Y(p.y()), reportText(language, "crg_current_cvai") + cvaiValue(p.y(), language));
    }
    return svg + QStringLiteral("</svg>");
}

QString ageTimelineBarSvg(const QList<double>& agesMonths, Lang language, const QString& latestLabel)
{
    QString svg = svgOpen(42);
    svg += QStringLiteral(
        "<rect x=\"46.0\" y=\"10\" width=\"404.0\" height=\"12\" rx=\"6\" fill=\"#e2e8f0\"/>");
    // The windows cover months 4 to 8, 8 to 12 and 12 to 18 as precomputed coordinates, for
    // example 46 + 4 * 404 / 18 = 135.8 for month 4. They do not follow timelineX, so a new age
    // range or plot width means working them out again.
    svg += QStringLiteral(
        "<rect x=\"135.8\" y=\"10\" width=\"89.8\" height=\"12\" rx=\"6\" fill=\"#0f766e\" opacity=\"0.42\"/>"
        "<rect x=\"225.6\" y=\"10\" width=\"89.8\" height=\"12\" fill=\"#0f766e\" opacity=\"0.20\"/>"
        "<rect x=\"315.3\" y=\"10\" width=\"134.7\" height=\"12\" rx=\"6\" fill=\"#0f766e\" "
        "opacity=\"0.08\"/>");
    for (int m : {0, 4, 8, 12, 18})
        svg += QStringLiteral(
            "<text x=\"%1\" y=\"36\" font-size=\"8\" text-anchor=\"middle\" fill=\"#64748b\">%2</text>")
                   .arg(n1(timelineX(m)),
                       QString::number(m) + (m == 18 ? reportText(language, "crg_mo") : QString()));
    // Finds the last scan in list order whose age is known, not the highest age: {3, 6, -1} marks
    // index 1. It stays -1 when no age is known, and the label is then left out.
    qsizetype latest = -1;
    for (qsizetype i = agesMonths.size() - 1; i >= 0 && latest < 0; --i)
        if (agesMonths[i] >= 0)
            latest = i;
    // Scans of unknown age are counted too, so the others keep the colour of their place in the
    // whole series.
    const int n = static_cast<int>(agesMonths.size());
    for (qsizetype i = 0; i < agesMonths.size(); ++i) {
        if (agesMonths[i] < 0)
            continue;
        const QString x = n1(timelineX(agesMonths[i]));
        if (i == latest)
            svg += QStringLiteral(
                "<line x1=\"%1\" y1=\"4\" x2=\"%1\" y2=\"28\" stroke=\"#0f172a\" stroke-width=\"2.6\"/>")
                       .arg(x);
        else
            svg += QStringLiteral(
                "<line x1=\"%1\" y1=\"6\" x2=\"%1\" y2=\"26\" stroke=\"%2\" stroke-width=\"1.8\"/>")
                       .arg(x, scanSeriesColor(static_cast<int>(i), n));
    }
    // The text starts 6 units right of its tick but no further than x 390, which leaves it 80
    // units before the frame ends; at 18 months it therefore begins left of the tick at 450.
    if (latest >= 0)
        svg += QStringLiteral(
            "<text x=\"%1\" y=\"12\" font-size=\"8.5\" font-weight=\"bold\" fill=\"#0f172a\">%2</text>")
                   .arg(n1(std::min(timelineX(agesMonths[latest]) + 6.0, 390.0)),
                       latestLabel.isEmpty() ? reportText(language, "crg_latest") : latestLabel);
    return svg + QStringLiteral("</svg>");
}

} // namespace cranialreport::internal
