// The brace metrics and the follow-up trend of the scoliosis clinical
// report: six measure cards of the built shell, then, for a patient with
// stored visits, the trend chart of the main thoracic and thoracolumbar Cobb
// angles and the ATR, and the table of the visits with the change from the
// first to the last.
#include "reports/common/ReportBranding.h"
#include "reports/scoliosis/ScoliosisReportBlocks.h"
#include "reports/scoliosis/ScoliosisReportSections.h"
#include "scene/MeasurementUnits.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace scoliosis {

namespace {

// Writes two sections: the cards of the brace shell, and the follow-up with a trend chart and a
// table of visits. The cards are first gathered as plain records and then written by one helper.
// The follow-up takes the visits in their stored order and does not sort them: position sets the
// place in the chart, and the change row compares the first entry with the last, so the list has
// to run from oldest to newest. Without visits the second section adds nothing.
struct MetricCard {
    const char* cssClass;
    const char* titleKey;
    QString value;
    QString unit;
    QString note;
};

// The title is looked up here from its key, while value, unit and note arrive as finished text and
// are inserted as they stand.
void appendCard(QString& out, const MetricCard& card, const ReportContext& ctx)
{
    out += QStringLiteral(
        "<div class=\"mcard %1\"><div class=\"mcard-title\">%2</div><div class=\"mcard-body\">"
        "<span class=\"mv\">%3</span><span class=\"munit\">%4</span><span class=\"mnote\">%5</span>"
        "</div></div>")
               .arg(QLatin1String(card.cssClass), ctx.text(card.titleKey), card.value, card.unit, card.note);
}

// The current flag is tested first, so the watertight result is not shown for a shell that no
// longer counts as current.
QString solidModelValue(const ReportContext& ctx)
{
    if (!ctx.data.shellCurrent)
        return ctx.text("sco_mc_not_built");
    return ctx.text(ctx.data.shellMetrics.watertight ? "sco_mc_watertight" : "sco_mc_open");
}

// ---- follow-up ---------------------------------------------------------------------

/// The trend chart's drawing: 640 x 150 with the plot frame at (34, 10), 596 x 114.
constexpr double kPlotLeft = 34.0;
// The frame ends at 34 + 596 = 630 on the right and 10 + 114 = 124 at the bottom. The drawing code
// repeats these numbers as text for the frame and the axis labels, so a change here has to be made
// there as well.
constexpr double kPlotTop = 10.0;
constexpr double kPlotWidth = 596.0;
constexpr double kPlotHeight = 114.0;

// Returns an invalid date when the stored text is not in ISO form; the callers test for that and
// print something else.
QDateTime visitDate(const VisitRecord& visit)
{
    return QDateTime::fromString(QString::fromStdString(visit.date), Qt::ISODate);
}

// The member pointer names the field of a visit that a series plots, so one loop can serve both
// the scale and the lines.
struct TrendSeries {
    double VisitRecord::*value;
    const char* colour;
    const char* label;
};

// Later series are drawn over earlier ones, so the ATR lies on top. An entry added here also joins
// the scale and the legend.
constexpr TrendSeries kTrendSeries[] = {
    {&VisitRecord::mtCobb, "#dc2626", "MT Cobb"},
    {&VisitRecord::tlCobb, "#2563eb", "TL Cobb"},
    {&VisitRecord::atr, "#d97706", "ATR"},
};

/// Top of the trend scale: the largest angle of the visits (at least 10) rounded up to tens.
double trendScaleTop(const std::vector<VisitRecord>& visits)
{
    // Starting at 10 keeps the scale above zero even when no visit has an angle, which matters
    // because the chart divides by it. A largest angle of 43 gives 50, exactly 40 stays 40, and
    // all zeros give 10.
    double largest = 10.0;
    for (const VisitRecord& v : visits)
        for (const TrendSeries& s : kTrendSeries)
            largest = std::max(largest, v.*s.value);
    return std::ceil(largest / 10.0) * 10.0;
}

QString trendChartSvg(const std::vector<VisitRecord>& visits, cranialreport::Lang language)
{
    const std::size_t n = visits.size();
    const double top = trendScaleTop(visits);
    // Visits are spaced evenly by position, not by the time between them: three visits land at 34,
    // 332 and 630. A single visit would divide by zero, so it is set at the middle of the frame,
    // 34 + 298 = 332.
    const auto x = [&](std::size_t i) {
        return n == 1 ? 332.0 : kPlotLeft + static_cast<double>(i) * kPlotWidth / static_cast<double>(n - 1);
    };
    // SVG counts y downwards, so the scale is turned over: 0 falls on the bottom edge at 124 and
    // the top value on 10. With a top of 50, an angle of 25 gives 0.5 * 114 + 10 = 67.
    const auto y = [&](double v) { return (1.0 - v / top) * kPlotHeight + kPlotTop; };
    QString svg;
    svg.reserve(2048 + n * 512);
    // The last date label is centred on the frame's right edge, 10 units from
    // the drawing's own: it may reach past the drawing instead of being cut.
    svg += QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\" "
        "overflow=\"visible\">"
        "<rect x=\"%3\" y=\"%4\" width=\"%5\" height=\"%6\" fill=\"none\" stroke=\"#cbd5e1\"/>")
               .arg(QStringLiteral("640"), QStringLiteral("150"), QStringLiteral("34"), QStringLiteral("10"),
                   QStringLiteral("596"), QStringLiteral("114"));
    // The top is a multiple of ten, so printing it without decimals loses nothing.
    svg += QStringLiteral("<text x=\"31\" y=\"18\" font-size=\"9\" text-anchor=\"end\">%1°</text>")
               .arg(decimalText(top, 0));
    svg += QStringLiteral("<text x=\"31\" y=\"124\" font-size=\"9\" text-anchor=\"end\">0°</text>");
    for (std::size_t s = 0; s < std::size(kTrendSeries); ++s) {
        const TrendSeries& series = kTrendSeries[s];
        QString points;
        QString dots;
        for (std::size_t i = 0; i < n; ++i) {
            const QString px = chartCoordinate(x(i));
            const QString py = chartCoordinate(y(visits[i].*series.value));
            points += QStringLiteral("%1,%2 ").arg(px, py);
            dots += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"2.6\" fill=\"%3\"/>")
                        .arg(px, py, QLatin1String(series.colour));
        }
        // A polyline with one point draws no line, so a single visit is visible only through its
        // dots. The dots are added after the line to lie over it.
        svg += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"2\"/>")
                   .arg(points, QLatin1String(series.colour));
        svg += dots;
        // The legend entries stand in a row 62 units apart, at 40, 102 and 164, which is why this
        // loop counts by index.
        svg += QStringLiteral("<text x=\"%1\" y=\"20\" font-size=\"9\" fill=\"%2\">%3</text>")
                   .arg(QString::number(40 + 62 * static_cast<int>(s)), QLatin1String(series.colour),
                       QLatin1String(series.label));
    }
    QString shortFormat = cranialreport::dateFormat(language);
    shortFormat.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    // A visit with an unreadable date keeps its points and its place; only its label stays empty.
    for (std::size_t i = 0; i < n; ++i) {
        const QDateTime date = visitDate(visits[i]);
        svg += QStringLiteral("<text x=\"%1\" y=\"142\" font-size=\"8\" text-anchor=\"middle\">%2</text>")
                   .arg(chartCoordinate(x(i)), date.isValid() ? date.toString(shortFormat) : QString());
    }
    svg += QLatin1String("</svg>");
    return svg;
}

// The visit's id takes the place of a date that cannot be read. The "(R)" for a radiograph is
// attached to the MT cell only. Id and note are free text and are escaped; a negative Risser stage
// prints "—", while 0 is printed as a stage.
QString visitRow(const VisitRecord& v, cranialreport::Lang language)
{
    const QDateTime date = visitDate(v);
    return QStringLiteral(
        "<tr><td>%1</td><td>%2°%3</td><td>%4°</td><td>%5°</td><td>%6</td><td>%7</td><td>%8</td></tr>")
        .arg(date.isValid() ? date.toString(cranialreport::dateFormat(language)) : escapedText(v.id),
            decimalText(v.mtCobb, 1), v.radiograph ? QStringLiteral(" (R)") : QString(),
            decimalText(v.tlCobb, 1), decimalText(v.atr, 1), lengthText(v.ribHump),
            v.risser < 0 ? QStringLiteral("—") : QString::number(v.risser), escapedText(v.note));
}

QString changeRow(const VisitRecord& first, const VisitRecord& last, const ReportContext& ctx)
{
    // The change is last minus first, so a positive number means an increase. The plus sign for
    // the rib hump is added by hand and only for a real increase; no change gets no sign. The
    // Risser and note cells stay empty but must be present to keep the seven columns.
    const double ribHumpChange = last.ribHump - first.ribHump;
    return QStringLiteral("<tr><td><b>%1</b></td><td><b>%2°</b></td><td><b>%3°</b></td><td><b>%4°</b></td>"
                          "<td><b>%5</b></td><td></td><td></td></tr>")
        .arg(ctx.text("sco_fu_change"), signedNumber(last.mtCobb - first.mtCobb),
            signedNumber(last.tlCobb - first.tlCobb), signedNumber(last.atr - first.atr),
            (last.ribHump > first.ribHump ? QStringLiteral("+") : QString()) + lengthText(ribHumpChange));
}

} // namespace

void appendBraceMetricsSection(QString& out, const ReportContext& ctx)
{
    namespace measure = ortivex::measure;
    const ScoliosisReportData& d = ctx.data;
    const BraceMetrics& m = d.shellMetrics;
    const BraceShell& shell = d.design.shell;
    out += QStringLiteral("<div class=\"sbar\">%1</div><div class=\"sec\"><div class=\"mcard-row six\">")
               .arg(ctx.text("sco_sec_production_metrics"));
    // Five cards are neutral; only the solid model card is graded, and it is "ok" only for a shell
    // that is both current and watertight. Area and lengths follow the display unit, while the
    // weight stays in grams. The wall values come from the shell design, not from the measured
    // metrics.
    const MetricCard cards[] = {
        {"neu", "sco_mc_surface_area",
            decimalText(measure::areaFromCm2(m.areaCm2), measure::displayDecimals(0)), measure::areaSuffix(),
            ctx.text(m.watertight ? "sco_mc_single_surface" : "sco_mc_open_surface")},
        {"neu", "sco_mc_estimated_weight", decimalText(m.weightG, 0), QStringLiteral("g"),
            shellMaterialName(shell.material)},
        {"neu", "sco_mc_brace_height", lengthNumber(m.heightMm, 1), measure::unitSuffix(), QString()},
        {"neu", "sco_mc_max_circumference", lengthNumber(m.maxGirthMm, 0), measure::unitSuffix(),
            ctx.text("sco_mc_approximate")},
        {"neu", "sco_mc_wall_thickness", lengthNumber(shell.wall, 1), measure::unitSuffix(),
            ctx.text("sco_mc_edge_wall").arg(lengthNumber(shell.edgeWall, 1))},
        {d.shellCurrent && m.watertight ? "ok" : "warn", "sco_mc_solid_model", solidModelValue(ctx),
            QString(), ctx.text("sco_mc_triangle_count").arg(QString::number(d.meshCellCount))},
    };
    for (const MetricCard& card : cards)
        appendCard(out, card, ctx);
    out += QLatin1String("</div></div>");
}

void appendFollowUpSection(QString& out, const ReportContext& ctx)
{
    const std::vector<VisitRecord>& visits = ctx.data.visits;
    // Leaves before the section bar is written, so a patient without visits gets no empty heading.
    if (visits.empty())
        return;
    out += QStringLiteral("<div class=\"sbar\">%1</div><div class=\"sec\">")
               .arg(ctx.text("sco_sec_followup"));
    out += QStringLiteral("<div style=\"text-align:center\">%1</div>")
               .arg(trendChartSvg(visits, ctx.language));
    // Seven columns: the header, the cells of visitRow and changeRow, and the column span of the
    // footnote must agree, so a new column has to be added in all four.
    out += QStringLiteral(
        "<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th>%1</th><th>MT</th><th>TL</th>"
        "<th>ATR</th><th>%2</th><th>Risser</th><th>%3</th></tr>")
               .arg(ctx.text("sco_fu_date"), ctx.text("sco_fu_rib_hump"), ctx.text("sco_fu_note"));
    for (const VisitRecord& v : visits)
        out += visitRow(v, ctx.language);
    // With one visit, first and last are the same entry and the row would show only zeros, so it
    // is left out.
    if (visits.size() > 1)
        out += changeRow(visits.front(), visits.back(), ctx);
    out += QStringLiteral("<tr><td colspan=\"7\" class=\"ref\">%1</td></tr></table></div></div>")
               .arg(ctx.text("sco_fu_footnote"));
}

} // namespace scoliosis
