// The views page of the scoliosis clinical report: six captured views with
// the pressure legend, the coronal spine chart beside the apex section seen
// from above, and the unrolled trunk map as a picture.
//
// The section chart and the trunk map are drawn here. Chart coordinates are
// never localised (one decimal, '.' as separator) so the SVG stays valid in
// every report language.
#include "reports/common/ReportBranding.h"
#include "reports/scoliosis/ScoliosisReportBlocks.h"
#include "reports/scoliosis/ScoliosisReportSections.h"
#include "tools/scoliosis/geometry/VertebraLabel.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace scoliosis {

namespace {
namespace views_page {

using Contour = std::vector<std::array<double, 2>>;

constexpr double kSectionWidth = 250.0;
constexpr double kSectionHeight = 200.0;
/// Deviation in mm at which the trunk map reaches its full pressure or relief colour.
constexpr double kMapFullScaleMm = 15.0;
constexpr int kMapCellPixels = 4;

QString emptyChart(const ReportContext& ctx)
{
    return QStringLiteral("<div class=\"chart-empty\">%1</div>").arg(ctx.text("sco_chart_no_landmarks"));
}

QString chartCard(const QString& title, const QString& sub, const QString& body)
{
    return QStringLiteral("<div class=\"chart-card\"><div class=\"chart-title\">%1</div><div "
                          "class=\"chart-sub\">%2</div>%3</div>")
        .arg(title, sub, body);
}

/// Fits the scan and brace outlines together into the chart, larger y drawn
/// higher; a span below 1 mm counts as 1 mm so a degenerate outline is centred.
SectionPathTransform sectionTransform(const Contour& scan, const Contour& brace)
{
    double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
    for (const Contour* contour : {&scan, &brace})
        for (const auto& p : *contour) {
            minX = std::min(minX, p[0]);
            maxX = std::max(maxX, p[0]);
            minY = std::min(minY, p[1]);
            maxY = std::max(maxY, p[1]);
        }
    const double width = maxX - minX;
    const double height = maxY - minY;
    SectionPathTransform t;
    t.scale = std::min(214.0 / std::max(width, 1.0), 164.0 / std::max(height, 1.0));
    t.minX = minX;
    t.maxY = maxY;
    t.xOffset = (kSectionWidth - t.scale * width) * 0.5;
    t.yOffset = (kSectionHeight - t.scale * height) * 0.5;
    return t;
}

/// The apex section seen from above: the scan outline dashed, the brace's
/// inner outline in blue when it has more than two points. Empty for a scan
/// outline of two points or fewer.
QString sectionChartSvg(const ReportContext& ctx)
{
    const Contour& scan = ctx.data.apexSection;
    const Contour& brace = ctx.data.rectifiedApexSection;
    if (scan.size() <= 2)
        return {};
    const SectionPathTransform t = sectionTransform(scan, brace);
    const QString label
        = QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"7.5\" fill=\"#64748b\"%3>%4</text>");
    QString out;
    out += QStringLiteral(
        "<svg class=\"chart-svg\" viewBox=\"0 0 %1 %2\" xmlns=\"http://www.w3.org/2000/svg\">"
        "<rect width=\"%1\" height=\"%2\" fill=\"#ffffff\"/>")
               .arg(chartCoordinate(kSectionWidth), chartCoordinate(kSectionHeight));
    out += QStringLiteral("<path d=\"%1\" fill=\"none\" stroke=\"#94a3b8\" stroke-width=\"1.6\" "
                          "stroke-dasharray=\"4 3\"/>")
               .arg(sectionPathData(t, scan));
    if (brace.size() > 2)
        out += QStringLiteral("<path d=\"%1\" fill=\"none\" stroke=\"#2563eb\" stroke-width=\"2\"/>")
                   .arg(sectionPathData(t, brace));
    const QString middle = QStringLiteral(" text-anchor=\"middle\"");
    out += label.arg(chartCoordinate(125.0), QStringLiteral("10"), middle, ctx.text("sco_chart_side_front"));
    out += label.arg(chartCoordinate(125.0), chartCoordinate(197.0), middle, ctx.text("sco_chart_side_back"));
    out += label.arg(QStringLiteral("4"), chartCoordinate(100.0), QString(), ctx.text("sco_chart_side_left"));
    out += label.arg(chartCoordinate(246.0), chartCoordinate(100.0), QStringLiteral(" text-anchor=\"end\""),
        ctx.text("sco_chart_side_right"));
    out += QLatin1String("</svg>");
    return out;
}

/// Colour of one deviation: NaN light grey; else from grey towards red
/// (pressure, negative) or blue (relief), full at the map's scale.
QRgb deviationColour(float value)
{
    if (std::isnan(value))
        return qRgb(200, 200, 205);
    const double t = std::clamp(static_cast<double>(value) / kMapFullScaleMm, -1.0, 1.0);
    const QColor base(0xdb, 0xde, 0xe3);
    const QColor end = t < 0.0 ? QColor(0xd1, 0x36, 0x30) : QColor(0x2e, 0x73, 0xe0);
    const double f = std::abs(t);
    const auto channel = [f](int b, int e) { return static_cast<int>(std::lround(b + (e - b) * f)); };
    return qRgb(
        channel(base.red(), end.red()), channel(base.green(), end.green()), channel(base.blue(), end.blue()));
}

/// The map column shown in picture column `c`: the picture starts at +90°
/// on its left, runs through ±180° and -90° (the spine, seen from behind) in
/// the middle and 0° back to +90° on its right.
int mapColumn(int c, int bins)
{
    double a = (c + 0.5) * 360.0 / bins - 270.0;
    if (a <= -180.0)
        a += 360.0;
    return std::clamp(static_cast<int>((a + 180.0) / 360.0 * bins), 0, bins - 1);
}

/// The trunk map picture, 4 x 4 pixels per cell, highest level at the top.
/// Null for a map that is not valid or has no cells; cells beyond the
/// stored values count as empty.
QImage trunkMapImage(const SurfaceMap& map)
{
    const int bins = map.columns;
    const int levels = map.rows;
    QImage image(bins * kMapCellPixels, levels * kMapCellPixels, QImage::Format_RGB32);
    for (int r = 0; r < levels; ++r) {
        const std::size_t row = static_cast<std::size_t>(levels - 1 - r);
        for (int c = 0; c < bins; ++c) {
            const std::size_t index = row * static_cast<std::size_t>(bins) + mapColumn(c, bins);
            const QRgb colour = deviationColour(index < map.values.size() ? map.values[index] : NAN);
            for (int dy = 0; dy < kMapCellPixels; ++dy) {
                QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(r * kMapCellPixels + dy));
                std::fill_n(line + c * kMapCellPixels, kMapCellPixels, colour);
            }
        }
    }
    return image;
}

void appendTrunkMap(QString& out, const ReportContext& ctx)
{
    const BraceMapData& map = ctx.data.pressureMap;
    if (!map.valid || map.deviation.columns <= 0 || map.deviation.rows <= 0)
        return;
    const QString uri = cranialreport::pngDataUri(trunkMapImage(map.deviation));
    if (uri.isEmpty())
        return;
    out += QStringLiteral(
        "<div class=\"chart-card map-card\"><div class=\"chart-title\">%1</div><div "
        "class=\"chart-sub\">%2</div><img class=\"map-img\" src=\"%3\"/><div class=\"map-axis\">"
        "<span>%4</span><span>%5</span><span>%6</span><span>%7</span><span>%4</span></div></div>")
               .arg(ctx.text("sco_map_title"), ctx.text("sco_map_sub"), uri, ctx.text("sco_chart_side_front"),
                   ctx.text("sco_chart_side_left"), ctx.text("sco_chart_side_back"),
                   ctx.text("sco_chart_side_right"));
}

} // namespace views_page
} // namespace

void appendViewsPage(QString& out, const ReportContext& ctx)
{
    using namespace views_page;
    static constexpr std::pair<const char*, const char*> kViews[] = {
        {"front", "sco_view_front"},
        {"back", "sco_view_back"},
        {"right", "sco_view_right"},
        {"left", "sco_view_left"},
        {"pressure_back", "sco_view_pressure_back"},
        {"pressure_front", "sco_view_pressure_front"},
    };
    out += QStringLiteral("<div class=\"views-page\"><div class=\"views-page-title\">%1</div><div "
                          "class=\"views-grid3\">")
               .arg(ctx.text("sco_views_title"));
    for (const auto& [id, captionKey] : kViews)
        out += viewImageHtml(ctx.data, ctx.language, id, captionKey);
    out += QStringLiteral("</div><div class=\"legend-row\"><span class=\"lg neg\"></span>%1<span class=\"lg "
                          "mid\"></span>%2<span class=\"lg pos\"></span>%3</div>")
               .arg(ctx.text("sco_legend_pressure"), ctx.text("sco_legend_contact"),
                   ctx.text("sco_legend_relief"));

    const QString coronal = spineChartSvg(ctx.data.analysisLandmarks, ctx.data.curves, ctx.language);
    const QString section = sectionChartSvg(ctx);
    out += QLatin1String("<div class=\"charts-grid\">");
    out += chartCard(ctx.text("sco_chart_coronal_title"), ctx.text("sco_chart_coronal_legend"),
        coronal.isEmpty() ? emptyChart(ctx) : coronal);
    out += chartCard(ctx.text("sco_chart_section_title").arg(vertebraLabelText(ctx.data.apexLevel)),
        ctx.text("sco_chart_section_sub"), section.isEmpty() ? emptyChart(ctx) : section);
    out += QLatin1String("</div>");
    appendTrunkMap(out, ctx);
    out += QLatin1String("</div>");
}

} // namespace scoliosis
