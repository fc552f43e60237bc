/*
 * Builds self-contained HTML chart cards as strings, with the SVG drawn inline. The two card
 * functions take the same path: reject empty input, derive the axis range, open the SVG, append
 * the frame and the marks, close it, then build a legend and wrap the lot in a card. SVG paints in
 * document order, so the order of the appends decides what lies on top. Nothing is kept between
 * calls; what the steps share is the plot box constants and the CSS class names that the style
 * sheet must define.
 */
#include "reports/cranial/ChartCards.h"

#include "scene/MeasurementUnits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cranialreport::internal {

namespace {

// Plot box in viewBox units: the right edge is 66 + 518 = 584 and the bottom is 18 + 228 = 246.
// The SVG strings below repeat these numbers as literal text, so a change here must be made there
// too, or the marks will no longer fit the frame.
constexpr double kLeft = 66.0;
constexpr double kWidth = 518.0;
constexpr double kTop = 18.0;
constexpr double kBottom = 246.0;
constexpr double kHeight = 228.0;

// Formats coordinates, not shown values: QString::number ignores the locale and writes a point,
// which SVG attributes need. One decimal is a tenth of a viewBox unit.
QString f1(double value)
{
    return QString::number(value, 'f', 1);
}

// Keeps the title and subtitle of a normal card, so the report layout holds, and puts the text
// looked up by `key` where chart and legend would be.
QString emptyCard(const QString& title, const QString& subtitle, Lang language, const char* key)
{
    return QStringLiteral(
        "<div class=\"chart-card\"><div class=\"chart-title\">%1</div><div class=\"chart-sub\">%2</div>"
        "<div class=\"chart-empty\">%3</div></div>")
        .arg(title, subtitle, reportText(language, key));
}

// The parts go into one arg() call, which replaces the markers in a single pass. With chained
// calls, a "%1" inside a title or the SVG would be taken for a marker and filled by the next
// argument.
QString card(const QString& title, const QString& subtitle, const QString& svg, const QString& legend)
{
    return QStringLiteral(
        "<div class=\"chart-card\"><div class=\"chart-title\">%1</div><div class=\"chart-sub\">%2</div>"
        "%3%4</div>")
        .arg(title, subtitle, svg, legend);
}

// The class gives the swatch its shape (plain, "swatch band" or "swatch hl") and the inline style
// its colour, so series colours need no CSS rules of their own.
QString chartLegendEntry(
    const QString& swatchStyle, const QString& text, const QString& swatchClass = QStringLiteral("swatch"))
{
    return QStringLiteral("<span><i class=\"%1\" style=\"%2\"></i>%3</span>")
        .arg(swatchClass, swatchStyle, text);
}

struct Range {
    double lo = 0.0;
    double hi = 0.0;
    // Linear map that sends lo to `from` and hi to `from + span`; values outside the range are
    // extrapolated, not clamped. With lo 0 and hi 10, map(2.5, 66, 518) gives 66 + 0.25 * 518 =
    // 195.5. A range of no width returns `from` instead of dividing by zero.
    double map(double v, double from, double span) const
    {
        return hi - lo < 1e-9 ? from : from + (v - lo) / (hi - lo) * span;
    }
};

/// The normal band "lo,hi", when it parses to two numbers with hi > lo.
bool parseNormalRange(const QString& text, double& lo, double& hi)
{
    if (text.isEmpty())
        return false;
    // Empty parts are kept so that they count: "1,,2" gives three parts and is refused, where
    // skipping them would turn it into the band 1 to 2.
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    lo = parts[0].trimmed().toDouble();
    hi = parts[1].trimmed().toDouble();
    // Equal or reversed bounds mean no band. lo and hi have been written by now even when the
    // result is false, so a caller must test the result before using them.
    return hi > lo;
}

// Levels get a plus sign and no decimals. Other x values are cut to three significant digits
// without trailing zeros, so 12.345 shows as 12.3 and 2.50 as 2.5.
QString xTickLabel(double x, bool xIsLevel)
{
    if (xIsLevel)
        return QStringLiteral("+") + ortivex::measure::lengthValue(x, 0);
    return ortivex::measure::localizeDecimal(QString::number(x, 'g', 3));
}

} // namespace

// Leaves the svg element open: the caller appends its content and then the closing tag. The title
// turns about y = 132, the middle of the plot ((18 + 246) / 2), so it stays centred on the axis.
QString chartSvgOpen(const QString& yAxisTitle)
{
    return QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart-svg\" viewBox=\"0 0 600 310\">"
        "<text x=\"16\" y=\"132\" transform=\"rotate(-90 16 132)\" font-family=\"Arial,sans-serif\" "
        "font-size=\"14\" fill=\"#475569\" text-anchor=\"middle\">%1</text>")
        .arg(yAxisTitle);
}

// Callers must pass the same ymin and ymax that their own y mapping uses; otherwise the grid
// labels would not match the plotted marks. The rectangle has no fill, so bands drawn earlier show
// through.
QString chartPlotFrame(const QString& xAxisTitle, double ymin, double ymax)
{
    QString svg = QStringLiteral(
        "<rect x=\"66\" y=\"18\" width=\"518\" height=\"228\" fill=\"none\" stroke=\"#e2e8f0\" "
        "stroke-width=\"1\"/>");
    // The labels are a quarter of the span apart, so a short imperial axis needs a second decimal
    // to keep neighbours distinct: a span of 0.6 has steps of 0.15. A span of exactly 5 still gets
    // one decimal.
    const int decimals = ortivex::measure::isImperial() && ymax - ymin < 5 ? 2 : 1;
    for (int k = 0; k <= 4; ++k) {
        // k runs from the top down, giving y = 18, 75, 132, 189 and 246.
        const double y = kTop + k * kHeight / 4.0;
        // Counts against k because SVG y grows downwards. For an axis from 0 to 8, k = 1 gives 6
        // at y = 75 and k = 4 gives 0 at y = 246.
        const double value = ymin + (ymax - ymin) * (4 - k) / 4.0;
        // The label baseline sits 4 units below its line, which brings the 13-unit digits to about
        // mid-height on it. Labels end at x = 60, just left of the frame.
        svg += QStringLiteral(
            "<line x1=\"66\" y1=\"%1\" x2=\"584\" y2=\"%1\" stroke=\"#eef2f7\" stroke-width=\"1\"/>"
            "<text x=\"60\" y=\"%2\" font-family=\"Arial,sans-serif\" font-size=\"13\" fill=\"#64748b\" "
            "text-anchor=\"end\">%3</text>")
                   .arg(QString::number(y, 'g', 6), QString::number(y + 4.0, 'g', 6),
                       ortivex::measure::number(value, decimals));
    }
    // x = 325 is the middle of the plot (66 + 518 / 2). An empty title gives an empty text element
    // that shows nothing.
    svg += QStringLiteral(
        "<text x=\"325\" y=\"300\" font-family=\"Arial,sans-serif\" font-size=\"14\" fill=\"#475569\" "
        "text-anchor=\"middle\">%1</text>")
               .arg(xAxisTitle);
    return svg;
}

// The y range grows in a fixed order: data, normal band, noise band, minimum span, padding. Each
// step works on the result of the one before, so the minimum span counts the bands and the padding
// comes on top of it. Scaling and drawing start once the range is final.
QString lineChartCard(const QString& title, const QString& subtitle, const QString& yAxisTitle,
    const QString& xAxisTitle, const QList<double>& xs, const QList<ChartSeries>& series, Lang language,
    const QString& normalRange, const QString& highlightLabel, bool xIsLevel, double padFraction,
    double highlightX, double minSpan, double noiseHalfWidth, double baseline)
{
    // Must come before the calls to first() and last() below, which need a non-empty list.
    if (xs.isEmpty() || series.isEmpty())
        return emptyCard(title, subtitle, language, "crg_not_enough_data");
    // Starting from opposite infinities lets the first finite value set both ends. NaN and
    // infinite entries are passed over, so one missing measurement cannot spoil the axis.
    double ymin = std::numeric_limits<double>::infinity();
    double ymax = -ymin;
    for (const ChartSeries& s : series)
        for (double v : s.values)
            if (std::isfinite(v)) {
                ymin = std::min(ymin, v);
                ymax = std::max(ymax, v);
            }
    // ymin is still infinite here when no series held a finite value.
    if (!std::isfinite(ymin))
        return emptyCard(title, subtitle, language, "crg_no_computed_measurement");
    // One value, or several equal ones, would give an axis of no height. A flat 12 becomes 11 to
    // 13, which puts the line at mid-height before bands and padding are added.
    if (ymin == ymax) {
        ymin -= 1.0;
        ymax += 1.0;
    }
    double lo = 0.0, hi = 0.0;
    const bool band = parseNormalRange(normalRange, lo, hi);
    // Stretches the axis to take in the whole normal band, so a reader can see how far the values
    // lie from it even when all of them are outside.
    if (band) {
        ymin = std::min(ymin, lo);
        ymax = std::max(ymax, hi);
    }
    // A NaN baseline means there is none. A NaN half width also turns the band off, because the
    // comparison with 0 is then false.
    const bool noise = !std::isnan(baseline) && noiseHalfWidth > 0;
    if (noise) {
        ymin = std::min(ymin, baseline - noiseHalfWidth);
        ymax = std::max(ymax, baseline + noiseHalfWidth);
    }
    // Widens about the middle so that small changes do not fill the whole plot and look large.
    // With 10 to 12 and a minimum span of 6, the middle is 11 and the axis becomes 8 to 14.
    if (minSpan > 0 && ymax - ymin < minSpan) {
        const double mid = (ymin + ymax) / 2.0;
        ymin = mid - minSpan / 2.0;
        ymax = mid + minSpan / 2.0;
    }
    // Computed before either end moves, so both ends get the same padding.
    const double pad = (ymax - ymin) * padFraction;
    ymax += pad;
    // Padding does not push a non-negative axis below zero: with pad 0.5, ymin 0.3 becomes 0 and
    // ymin 3 becomes 2.5. A ymin that is already negative is padded as usual, so -2 becomes -2.5.
    ymin = ymin >= 0 && ymin - pad < 0 ? 0.0 : ymin - pad;

    // The x range is taken from the two ends alone, so xs must be in ascending order.
    const double first = xs.first();
    const double last = xs.last();
    Range xr;
    // With a single position there is no width to scale by. Five units on each side put it in the
    // middle of the plot: x = 40 gives 35 to 45 and maps to 325.
    if (xs.size() == 1 || std::abs(last - first) < 1e-9) {
        xr = {first - 5.0, first + 5.0};
    } else {
        const double d = last - first;
        // A margin of 6 percent at each end keeps the first and last dots off the frame. For xs
        // from 0 to 100 the range is -6 to 106, and x = 0 lands at 66 + 6 / 112 * 518 = 93.75.
        xr = {first - 0.06 * d, last + 0.06 * d};
    }
    // Copies ymin and ymax, so later changes to them would not reach the Y mapping; keep this
    // after the last range step.
    const Range yr {ymin, ymax};
    const auto X = [&xr](double x) { return xr.map(x, kLeft, kWidth); };
    // Flipped, because SVG y grows downwards: ymin lands on 246 and ymax on 18. On an axis from 8
    // to 14, the value 11 lands on 132.
    const auto Y = [&yr](double v) {
        return yr.hi - yr.lo < 1e-9 ? kBottom : kBottom - (v - yr.lo) / (yr.hi - yr.lo) * kHeight;
    };

    QString svg = chartSvgOpen(yAxisTitle);
    // Both bands are appended before the frame, so the grid lines stay visible over them.
    if (band) {
        // The larger value has the smaller y, so the top edge comes from hi and the height is the
        // distance down to lo. Both are limited to the axis so the rectangle stays inside the
        // plot.
        const double top = Y(std::min(hi, ymax));
        svg += QStringLiteral(
            "<rect x=\"66\" y=\"%1\" width=\"518\" height=\"%2\" fill=\"#dcfce7\" opacity=\"0.55\"/>")
                   .arg(f1(top), f1(Y(std::max(lo, ymin)) - top));
    }
    if (noise) {
        const double top = Y(std::min(baseline + noiseHalfWidth, ymax));
        const double bottom = Y(std::max(baseline - noiseHalfWidth, ymin));
        // The height is held at zero or more because a negative height is an error in SVG.
        svg += QStringLiteral(
            "<rect x=\"66\" y=\"%1\" width=\"518\" height=\"%2\" fill=\"#94a3b8\" opacity=\"0.22\"/>")
                   .arg(f1(top), f1(std::max(0.0, bottom - top)));
    }
    svg += chartPlotFrame(xAxisTitle, ymin, ymax);

    const qsizetype n = xs.size();
    // n / 8 rounded up, which thins the labels on long axes: 8 positions give step 1, 9 give step
    // 2 and 20 give step 3.
    const qsizetype step = std::max<qsizetype>(1, (n + 7) / 8);
    // Far enough left that the first label passes the distance test below.
    double lastLabelX = -1e9;
    for (qsizetype j = 0; j < n; ++j) {
        // Neighbouring positions with the same x share one tick; their points are still plotted
        // further down.
        if (j > 0 && std::abs(xs[j] - xs[j - 1]) < 1e-9)
            continue;
        const double x = X(xs[j]);
        svg += QStringLiteral(
            "<line x1=\"%1\" y1=\"246\" x2=\"%1\" y2=\"252\" stroke=\"#cbd5e1\" stroke-width=\"1\"/>")
                   .arg(f1(x));
        // The last position is a candidate too, but a label must be at least 34 units from the
        // previous one or the texts would run together. With 20 evenly spaced positions, index 18
        // gets a label, and index 19, about 24 units further on, gets just its tick.
        if ((j % step == 0 || j == n - 1) && x - lastLabelX >= 34.0) {
            svg += QStringLiteral(
                "<text x=\"%1\" y=\"268\" font-family=\"Arial,sans-serif\" font-size=\"13\" "
                "fill=\"#64748b\" text-anchor=\"middle\">%2</text>")
                       .arg(f1(x), xTickLabel(xs[j], xIsLevel));
            // Moves on only when a label was written, so the distance is measured between labels
            // and not between ticks.
            lastLabelX = x;
        }
    }
    // Tested against the padded range, so a marker slightly beyond the first or last position
    // still shows, while one further out is left out instead of being drawn outside the plot.
    if (highlightX >= 0 && highlightX >= xr.lo && highlightX <= xr.hi) {
        const double x = X(highlightX);
        svg += QStringLiteral(
            "<line x1=\"%1\" y1=\"18\" x2=\"%1\" y2=\"246\" stroke=\"#c2410c\" stroke-width=\"2\" "
            "stroke-dasharray=\"7,5\"/>")
                   .arg(f1(x));
        if (!highlightLabel.isEmpty()) {
            // The label goes to the right of the line up to x = 66 + 0.55 * 518 = 350.9. Beyond
            // that it goes to the left and is anchored at its end, so that it has room inside the
            // plot.
            const bool right = x <= kLeft + 0.55 * kWidth;
            svg += QStringLiteral("<text x=\"%1\" y=\"33\" font-family=\"Arial,sans-serif\" font-size=\"13\" "
                                  "font-weight=\"bold\" fill=\"#c2410c\"%2>%3</text>")
                       .arg(f1(right ? x + 7.0 : x - 7.0),
                           right ? QString() : QStringLiteral(" text-anchor=\"end\""), highlightLabel);
        }
    }
    for (const ChartSeries& s : series) {
        QString path, dots;
        // Values are matched to xs by index. Taking the shorter length lets a series stop early,
        // and values beyond the last x are ignored.
        const qsizetype count = std::min(n, s.values.size());
        for (qsizetype j = 0; j < count; ++j) {
            // A gap does not break the line: the next finite value continues with "L", so 3, NaN,
            // 5 joins the first and third positions directly.
            if (!std::isfinite(s.values[j]))
                continue;
            const QString px = f1(X(xs[j]));
            const QString py = f1(Y(s.values[j]));
            // "M" starts the path at the first finite value, which need not be index 0; an empty
            // path string is the sign that none has come yet.
            path += QStringLiteral("%1%2,%3 ")
                        .arg(path.isEmpty() ? QStringLiteral("M ") : QStringLiteral("L "), px, py);
            dots += QStringLiteral(
                "<circle cx=\"%1\" cy=\"%2\" r=\"4\" fill=\"%3\" stroke=\"#ffffff\" stroke-width=\"1.5\"/>")
                        .arg(px, py, s.color);
        }
        // A series without finite values draws no path but keeps its legend entry below.
        if (!path.isEmpty())
            svg += QStringLiteral(
                "<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"3\" stroke-linecap=\"round\" "
                "stroke-linejoin=\"round\"/>")
                       .arg(path.trimmed(), s.color);
        // The dots come after the line so that their white rims cut it cleanly. A series with one
        // finite value has no line segment, and its dot is what shows it.
        svg += dots;
    }
    svg += QStringLiteral("</svg>");

    QString legend = QStringLiteral("<div class=\"chart-legend\">");
    // Quotes the bounds as they were parsed, not the limited ones used for drawing.
    if (band)
        legend += chartLegendEntry(QStringLiteral("background:#dcfce7;border-color:#16a34a"),
            QStringLiteral("%1 %2\u2013%3")
                .arg(reportText(language, "crg_normal_range"), ortivex::measure::number(lo, 1),
                    ortivex::measure::number(hi, 1)),
            QStringLiteral("swatch band"));
    if (noise)
        legend += chartLegendEntry(QStringLiteral("background:#94a3b8;opacity:0.5"),
            QStringLiteral("%1 \u00b1%2")
                .arg(reportText(language, "crg_noise_band_baseline"),
                    ortivex::measure::number(noiseHalfWidth, 1)));
    for (const ChartSeries& s : series)
        legend += chartLegendEntry(QStringLiteral("background:%1").arg(s.color), s.name);
    if (highlightX >= 0 && !highlightLabel.isEmpty())
        legend += chartLegendEntry(
            QStringLiteral("border-color:#c2410c"), highlightLabel, QStringLiteral("swatch hl"));
    legend += QStringLiteral("</div>");
    return card(title, subtitle, svg, legend);
}

QString barChartCard(const QString& title, const QString& subtitle, const QString& yAxisTitle,
    const QStringList& categories, const QList<ChartSeries>& series, Lang language)
{
    // Also protects the division by the number of categories below.
    if (categories.isEmpty() || series.isEmpty())
        return emptyCard(title, subtitle, language, "crg_no_computed_data");
    // Stands for "no finite value yet"; being negative, it falls into the fallback on the next
    // step.
    double vmax = -1e18;
    for (const ChartSeries& s : series)
        for (double v : s.values)
            if (std::isfinite(v))
                vmax = std::max(vmax, v);
    // The 14 percent of headroom leaves space for the number above the tallest bar: its top is at
    // 246 - 228 / 1.14 = 46 and its label at 41. Without a positive value the axis runs from 0 to
    // 1.14, which avoids dividing by zero or turning the axis over.
    const double ymax = vmax > 0 ? 1.14 * vmax : 1.14;
    // The axis starts at zero, so bar heights are proportional to their values. It must agree with
    // the 0.0 and ymax given to the frame below.
    const auto Y = [ymax](double v) { return kBottom - v / ymax * kHeight; };

    // No x-axis title, since the category labels say what the groups are.
    QString svg = chartSvgOpen(yAxisTitle) + chartPlotFrame(QString(), 0.0, ymax);
    // Each category gets an equal slot, of which its bars fill the middle 68 percent; the rest
    // separates the groups. With two categories and two series, the slot is 259, the group 176.12,
    // each bar's share 88.06 and the bar itself 86.06 wide.
    const double slot = kWidth / categories.size();
    const double group = 0.68 * slot;
    const double barSlot = group / std::max<qsizetype>(series.size(), 1);
    const double barWidth = barSlot - 2.0;
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const double cx = kLeft + (i + 0.5) * slot;
        QString lines;
        // SVG text does not break at a newline, so each part becomes a tspan that goes back to the
        // slot's centre and, after the first, moves down 15 units.
        const QStringList parts = categories[i].split(QLatin1Char('\n'));
        for (qsizetype l = 0; l < parts.size(); ++l)
            lines += QStringLiteral("<tspan x=\"%1\" dy=\"%2\">%3</tspan>")
                         .arg(f1(cx), l == 0 ? QStringLiteral("0") : QStringLiteral("15"), parts[l]);
        svg += QStringLiteral(
            "<text x=\"%1\" y=\"266\" font-family=\"Arial,sans-serif\" font-size=\"13\" fill=\"#475569\" "
            "text-anchor=\"middle\">%2</text>")
                   .arg(f1(cx), lines);
        const double x0 = cx - group / 2.0;
        for (qsizetype j = 0; j < series.size(); ++j) {
            // A series shorter than the category list yields NaN here, so it counts as having no
            // value instead of being read out of bounds.
            const double v = series[j].values.value(i, std::nan(""));
            if (!std::isfinite(v) || v <= 0)
                continue;
            // The position depends on j alone, so a skipped bar leaves its place empty and a
            // series keeps the same place in each group.
            const double x = x0 + j * barSlot;
            const double top = Y(v);
            svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" rx=\"2\"/>")
                       .arg(f1(x), f1(top), f1(barWidth), f1(kBottom - top), series[j].color);
            // The number is centred on the bar, 5 units above its top.
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-family=\"Arial,sans-serif\" font-size=\"13\" "
                                  "font-weight=\"bold\" fill=\"#0f172a\" text-anchor=\"middle\">%3</text>")
                       .arg(f1(x + barWidth / 2.0), f1(top - 5.0), ortivex::measure::number(v, 1));
        }
    }
    svg += QStringLiteral("</svg>");
    QString legend = QStringLiteral("<div class=\"chart-legend\">");
    // Lists a series even if none of its values got a bar, in the same order as the bars within a
    // group.
    for (const ChartSeries& s : series)
        legend += chartLegendEntry(QStringLiteral("background:%1").arg(s.color), s.name);
    legend += QStringLiteral("</div>");
    return card(title, subtitle, svg, legend);
}

} // namespace cranialreport::internal
