/*
 * Turns scoliosis measurements into the HTML and SVG fragments and number texts of a report.
 * Numbers for the reader go through a per-thread locale, so a ReportLocaleScope must be open while
 * fragments are built; chart coordinates bypass it because SVG needs a decimal point. Grades pair
 * a text with a colour and style class, and metricRow turns them into chips. The row and chip
 * builders insert their strings as given, so free text has to pass through escapedText first.
 */
#include "reports/scoliosis/ScoliosisReportBlocks.h"

#include "reports/common/ReportBranding.h"
#include "scene/MeasurementUnits.h"
#include "tools/scoliosis/geometry/VertebraLabel.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace scoliosis {

using cranialreport::Lang;

namespace {

constexpr char kGreen[] = "#16a34a";
constexpr char kAmber[] = "#d97706";
constexpr char kRed[] = "#dc2626";
constexpr char kGrey[] = "#94a3b8";

// Kept in millimetres whatever unit the report shows; balanceGrade compares first and converts
// only for the text.
constexpr double kBalanceLimitMm = 20.0;
constexpr double kChartWidth = 250.0;
constexpr double kChartHeight = 330.0;

QString text(Lang language, const char* key)
{
    return cranialreport::reportText(language, key);
}

/// One step of SVG path data: "M" for the first point, "L" after, then "X Y ".
void appendPathStep(QString& out, bool first, double x, double y)
{
    // Each step ends with a space, so finished path data is trimmed by the callers.
    out += QStringLiteral("%1%2 %3 ")
               .arg(QLatin1String(first ? "M" : "L"), chartCoordinate(x), chartCoordinate(y));
}

struct ChartPoint {
    double x = 0.0; ///< lateral, mm
    double z = 0.0; ///< height, mm
    QString label;
};

// The order C7, thoracic, lumbar, S1 matters: spineChartSvg takes the first point as C7 and the
// last as S1, and a curve's apexLevel indexes this list. C7 is 0 and T1 is 1.
std::vector<ChartPoint> chartPoints(const TorsoLandmarks& spine)
{
    std::vector<ChartPoint> points;
    points.reserve(spine.thoracicLevels.size() + spine.lumbarLevels.size() + 2);
    points.push_back({spine.c7[0], spine.c7[2], QStringLiteral("C7")});
    for (std::size_t i = 0; i < spine.thoracicLevels.size(); ++i)
        points.push_back({spine.thoracicLevels[i][0], spine.thoracicLevels[i][2],
            QStringLiteral("T%1").arg(static_cast<qulonglong>(i + 1))});
    for (std::size_t i = 0; i < spine.lumbarLevels.size(); ++i)
        points.push_back({spine.lumbarLevels[i][0], spine.lumbarLevels[i][2],
            QStringLiteral("L%1").arg(static_cast<qulonglong>(i + 1))});
    points.push_back({spine.s1[0], spine.s1[2], QStringLiteral("S1")});
    return points;
}

/// Maps spine points into the chart: the larger of the lateral spread (at
/// least 60 mm) and the height fills the drawing area, centred laterally.
struct ChartMapping {
    double scale = 1.0;
    double centreX = 0.0;
    double maxZ = 0.0;
    // 125 is half the chart width of 250, so the middle of the lateral spread lands on the centre
    // line.
    double x(double lateral) const { return (lateral - centreX) * scale + 125.0; }
    // SVG y grows downwards, so the height is subtracted from the highest point, which lands at y
    // = 24.
    double y(double height) const { return (maxZ - height) * scale + 24.0; }
};

void appendApexMarker(QString& out, const std::vector<ChartPoint>& points, const ChartMapping& map,
    const Curve& curve, const char* colour, const QString& label)
{
    // The apex comes from the curve, not from this list, so it is checked before indexing; an apex
    // outside the list draws no marker.
    if (curve.apexLevel < 0 || static_cast<std::size_t>(curve.apexLevel) >= points.size())
        return;
    const ChartPoint& p = points[static_cast<std::size_t>(curve.apexLevel)];
    const double x = map.x(p.x);
    const double y = map.y(p.z);
    // The open ring of radius 5.5 surrounds the level's 2.4 dot without hiding it.
    out += QStringLiteral(
        "<circle cx=\"%1\" cy=\"%2\" r=\"5.5\" fill=\"none\" stroke=\"%3\" stroke-width=\"1.6\"/>")
               .arg(chartCoordinate(x), chartCoordinate(y), QLatin1String(colour));
    out += QStringLiteral(
        "<text x=\"%1\" y=\"%2\" font-size=\"7.5\" font-weight=\"700\" fill=\"%3\">%4</text>")
               .arg(chartCoordinate(x + 9.0), chartCoordinate(y + 2.6), QLatin1String(colour), label);
}

QString apexMarkerText(Lang language, const char* key, const Curve& curve)
{
    return text(language, key).arg(vertebraLabelText(curve.apexLevel), decimalText(curve.cobb));
}

} // namespace

// Returns a reference so that a scope can change the locale in place. Each thread has its own,
// starting as the C locale with a decimal point, so reports on different threads do not disturb
// each other.
QLocale& reportNumberLocale()
{
    thread_local QLocale locale = QLocale::c();
    return locale;
}

// Hands over the locale of the thread that opens the scope; number texts made on other threads are
// not affected.
ReportLocaleScope::ReportLocaleScope(Lang language)
    : ReportNumberLocaleScope(reportNumberLocale(), language)
{
}

// QString::number ignores locales. A decimal comma here would be read as a separator in SVG path
// data and break the drawing.
QString chartCoordinate(double value)
{
    return QString::number(value, 'f', 1);
}

QString decimalText(double value, int decimals)
{
    return reportNumberLocale().toString(value, 'f', decimals);
}

// Takes millimetres and converts to the display unit itself, so callers must not convert first.
// The requested decimals are also adapted to that unit.
QString lengthNumber(double mm, int decimals)
{
    return reportNumberLocale().toString(
        ortivex::measure::lengthFromMm(mm), 'f', ortivex::measure::displayDecimals(decimals));
}

ClinicalGrade cobbGrade(Lang language, double cobbDeg)
{
    struct Band {
        double below;
        const char* key;
        const char* colour;
        const char* cssClass;
    };
    // The bands must stay in rising order, because the first one whose limit lies above the angle
    // wins. Limits are exclusive: 9.9 is in the first band, 10.0 in the second, and 25.0 is
    // already moderate.
    static constexpr Band kBands[] = {
        {10.0, "sco_grade_cobb_sub", kGreen, "ok"},
        {25.0, "sco_grade_cobb_mild", kGreen, "ok"},
        {40.0, "sco_grade_cobb_moderate", kAmber, "warn"},
        {50.0, "sco_grade_cobb_severe", kRed, "bad"},
    };
    for (const Band& band : kBands) {
        if (cobbDeg < band.below)
            return {text(language, band.key), QLatin1String(band.colour), QLatin1String(band.cssClass)};
    }
    // Reached from 50 degrees upwards, where no band limit is above the angle.
    return {text(language, "sco_grade_cobb_very_severe"), QLatin1String(kRed), QStringLiteral("bad")};
}

ClinicalGrade balanceGrade(Lang language, double offsetMm)
{
    const QString limit = lengthNumber(kBalanceLimitMm, 0);
    // The side of the offset does not matter, and exactly 20 mm either way still counts as
    // balanced.
    if (std::abs(offsetMm) <= kBalanceLimitMm)
        return {
            text(language, "sco_grade_bal_balanced").arg(limit), QLatin1String(kGreen), QStringLiteral("ok")};
    return {text(language, "sco_grade_bal_decompensated").arg(limit), QLatin1String(kAmber),
        QStringLiteral("warn")};
}

QString lengthText(double mm)
{
    return lengthNumber(mm, 1) + QLatin1Char(' ') + ortivex::measure::unitSuffix();
}

QString wholeLengthText(double mm)
{
    return lengthNumber(mm, 0) + QLatin1Char(' ') + ortivex::measure::unitSuffix();
}

// Only the plus has to be added, since a negative number brings its own sign; zero gets none.
QString signedNumber(double value)
{
    return (value > 0.0 ? QStringLiteral("+") : QString()) + decimalText(value);
}

QString dimensionsText(const Vec3& sizeMm)
{
    // The three sizes are rounded to whole display units and share the one unit suffix at the end.
    return QStringLiteral("%1 × %2 × %3 %4")
        .arg(lengthNumber(sizeMm[0], 0), lengthNumber(sizeMm[1], 0), lengthNumber(sizeMm[2], 0),
            ortivex::measure::unitSuffix());
}

// Stored text may contain characters such as < or &, which would otherwise be read as markup.
QString escapedText(const std::string& utf8)
{
    return cranialreport::htmlEscape(QString::fromStdString(utf8));
}

QString shellMaterialName(ShellMaterial material)
{
    switch (material) {
    case ShellMaterial::PP:
        return QStringLiteral("PP");
    case ShellMaterial::PE:
        return QStringLiteral("PE");
    case ShellMaterial::PA12:
        return QStringLiteral("PA12");
    case ShellMaterial::PA11:
        return QStringLiteral("PA11");
    case ShellMaterial::PETG:
        return QStringLiteral("PETG");
    }
    // Reached only for a value outside the listed materials; a new enumerator needs its own case
    // or it prints as a dash.
    return QStringLiteral("—");
}

QString shellMethodName(ShellMethod method, Lang language)
{
    switch (method) {
    case ShellMethod::Thermoforming:
        // Thermoforming and FFF have translated names, while the abbreviations SLS and MJF are the
        // same in every language.
        return text(language, "sco_method_thermoform");
    case ShellMethod::SLS:
        return QStringLiteral("SLS");
    case ShellMethod::MJF:
        return QStringLiteral("MJF");
    case ShellMethod::FFF:
        return text(language, "sco_method_fff");
    }
    return QStringLiteral("—");
}

QByteArray reportPadKey(const std::string& padName)
{
    static constexpr std::string_view kCataloguePrefix = "scp_pad_";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // name without the prefix gives an empty key, which callers must handle.
    if (padName.rfind(kCataloguePrefix, 0) != 0)
        return {};
    // Swaps the prefix and keeps the rest: "scp_pad_x" becomes "sco_pad_x".
    return QByteArrayLiteral("sco_pad_") + QByteArray::fromStdString(padName.substr(kCataloguePrefix.size()));
}

QString keyValueRow(const QString& label, const QString& value)
{
    return QStringLiteral("<tr><td class=\"metric-name\">%1</td><td>%2</td></tr>").arg(label, value);
}

QString chipHtml(const QString& colour, const QString& text)
{
    return QStringLiteral("<span class=\"chip\" style=\"background:%1\">%2</span>").arg(colour, text);
}

QString metricRow(
    const QString& name, const QString& value, const QString& reference, const ClinicalGrade& grade)
{
    // One arg call fills all four places in a single pass, so a percent sign in a value cannot be
    // mistaken for a placeholder.
    return QStringLiteral("<tr><td class=\"metric-name\">%1</td><td><span class=\"clin-val\">%2</span></td>"
                          "<td class=\"ref\">%3</td><td>%4</td></tr>")
        .arg(name, value, reference, chipHtml(grade.colour, grade.text));
}

QString curveValueHtml(const Curve& curve, Lang language)
{
    // Tested first, because the angle and levels of a curve that was not found must not be
    // printed.
    if (curve.source == kCurveNotFound)
        return QStringLiteral("—");
    // The argument order is fixed by the translated text: angle, upper level, lower level, apex,
    // side.
    QString out
        = text(language, "sco_val_curve")
              .arg(decimalText(curve.cobb), vertebraLabelText(curve.upperLevel),
                  vertebraLabelText(curve.lowerLevel), vertebraLabelText(curve.apexLevel),
                  text(language, curve.convexRight ? "sco_side_convex_right" : "sco_side_convex_left"));
    // A curve from some other source is printed without a source tag.
    if (curve.source == kCurveFromSurface)
        out += QStringLiteral(" <span class=\"src\">%1</span>").arg(text(language, "sco_src_surface"));
    else if (curve.source == kCurveFromRadiograph)
        out += QStringLiteral(" <span class=\"src rx\">%1</span>").arg(text(language, "sco_src_rx"));
    // When a radiograph supplied the angle, the surface estimate is still shown beside it,
    // provided there was one above 0.
    if (curve.source == kCurveFromRadiograph && curve.surfaceCobb > 0.0)
        out += QStringLiteral(" <span class=\"muted\">%1</span>")
                   .arg(text(language, "sco_val_surface_was").arg(decimalText(curve.surfaceCobb)));
    return out;
}

// 1 is met and 2 is not met; any other value, 0 included, shows as unknown.
QString criterionChip(int state, Lang language)
{
    if (state == 1)
        return chipHtml(QLatin1String(kGreen), text(language, "sco_crit_met"));
    if (state == 2)
        return chipHtml(QLatin1String(kRed), text(language, "sco_crit_not_met"));
    return chipHtml(QLatin1String(kGrey), text(language, "sco_crit_unknown"));
}

QString viewImageHtml(
    const ScoliosisReportData& data, Lang language, const std::string& name, const char* fallbackKey)
{
    const auto found = std::find_if(
        data.views.begin(), data.views.end(), [&](const ReportView& v) { return v.id == name; });
    // Guards both uses of the iterator below, which must not be dereferenced at the end.
    const bool exists = found != data.views.end();
    const QString source = exists ? cranialreport::pngDataUri(found->image) : QString();
    // The stored label is escaped because it goes into the alt attribute as well as the caption. A
    // missing view or an empty label falls back to the translated name.
    const QString label
        = exists && !found->label.empty() ? escapedText(found->label) : text(language, fallbackKey);
    QString out = QStringLiteral("<div class=\"mi\">");
    // An empty source covers both a missing view and an image that gave no data URI; either way
    // the tile keeps its caption.
    if (!source.isEmpty())
        out += QStringLiteral("<img src=\"%1\" alt=\"%2\"/>").arg(source, label);
    else
        out += QStringLiteral("<div class=\"mi-placeholder\">%1</div>")
                   .arg(text(language, "sco_view_unavailable"));
    out += QStringLiteral("<div class=\"mi-lbl\">%1</div></div>").arg(label);
    return out;
}

QString spineChartSvg(const TorsoLandmarks& spine, const CurveSummary& curves, Lang language)
{
    const std::vector<ChartPoint> points = chartPoints(spine);
    // C7 and S1 are always in the list, so at least two levels between them are required for a
    // chart.
    if (points.size() < 4)
        return {};
    const auto [minXIt, maxXIt] = std::minmax_element(
        points.begin(), points.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    const auto [minZIt, maxZIt] = std::minmax_element(
        points.begin(), points.end(), [](const auto& a, const auto& b) { return a.z < b.z; });
    const double heightRange = maxZIt->z - minZIt->z;
    // Keeps the scale below from dividing by almost zero. The negated form also rejects a NaN
    // height.
    if (!(heightRange >= 1e-6))
        return {};
    ChartMapping map;
    // One scale serves both axes, so the curve keeps its true shape. With a 40 mm spread and 400
    // mm height, 158 / 60 = 2.63 and 288 / 400 = 0.72, so 0.72 is used. The 60 mm minimum caps the
    // magnification of a nearly straight spine.
    map.scale = std::min(158.0 / std::max(60.0, maxXIt->x - minXIt->x), 288.0 / heightRange);
    map.centreX = (minXIt->x + maxXIt->x) / 2.0;
    map.maxZ = maxZIt->z;

    const QString width = chartCoordinate(kChartWidth);
    const QString height = chartCoordinate(kChartHeight);
    // The vertical line through S1 is the CSVL; its horizontal gap to the line through C7 shows
    // the trunk's lateral shift.
    const QString sacralX = chartCoordinate(map.x(points.back().x));
    const QString c7X = chartCoordinate(map.x(points.front().x));
    QString out;
    out.reserve(4096);
    out += QStringLiteral(
        "<svg class=\"chart-svg\" viewBox=\"0 0 %1 %2\" xmlns=\"http://www.w3.org/2000/svg\">"
        "<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"#ffffff\"/>")
               .arg(width, height);
    // The lines run from 16 to 318, just past the spine, which lies between 24 and at most 24 +
    // 288 = 312.
    out += QStringLiteral(
        "<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#94a3b8\" stroke-width=\"1\" "
        "stroke-dasharray=\"4 3\"/>")
               .arg(sacralX, chartCoordinate(16.0), chartCoordinate(318.0));
    out += QStringLiteral(
        "<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#0f766e\" stroke-width=\"1\" "
        "stroke-dasharray=\"2 3\"/>")
               .arg(c7X, chartCoordinate(16.0), chartCoordinate(318.0));
    out += QStringLiteral(
        "<text x=\"%1\" y=\"%2\" font-size=\"7\" fill=\"#94a3b8\" text-anchor=\"middle\">CSVL</text>")
               .arg(sacralX, chartCoordinate(326.0));

    QString line;
    for (std::size_t i = 0; i < points.size(); ++i)
        appendPathStep(line, i == 0, map.x(points[i].x), map.y(points[i].z));
    out += QStringLiteral(
        "<path d=\"%1\" fill=\"none\" stroke=\"#1e293b\" stroke-width=\"2\" stroke-linejoin=\"round\"/>")
               .arg(line.trimmed());

    static const QStringList kNamedLevels = {QStringLiteral("C7"), QStringLiteral("T4"), QStringLiteral("T8"),
        QStringLiteral("T12"), QStringLiteral("L3"), QStringLiteral("S1")};
    // Drawn after the path, since SVG paints later elements on top. Every level gets a dot, but
    // only the named ones a label.
    for (const ChartPoint& p : points) {
        const double x = map.x(p.x);
        const double y = map.y(p.z);
        out += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"2.4\" fill=\"#1e293b\"/>")
                   .arg(chartCoordinate(x), chartCoordinate(y));
        // The label ends 7 units left of the dot, while apex texts start 9 units to the right, so
        // the two do not collide at one level.
        if (kNamedLevels.contains(p.label, Qt::CaseSensitive))
            out += QStringLiteral(
                "<text x=\"%1\" y=\"%2\" font-size=\"7.5\" fill=\"#64748b\" text-anchor=\"end\">%3</text>")
                       .arg(chartCoordinate(x - 7.0), chartCoordinate(y + 2.6), p.label);
    }

    // A curve that was not found has no meaningful apex, so its marker is left out.
    if (curves.mainThoracic.source != kCurveNotFound)
        appendApexMarker(out, points, map, curves.mainThoracic, kRed,
            apexMarkerText(language, "sco_chart_apex_mt", curves.mainThoracic));
    if (curves.thoracolumbar.source != kCurveNotFound)
        appendApexMarker(out, points, map, curves.thoracolumbar, "#c2410c",
            apexMarkerText(language, "sco_chart_apex_tl", curves.thoracolumbar));

    const QString side = QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"7.5\" font-weight=\"700\" "
                                        "fill=\"#64748b\" text-anchor=\"middle\">%3</text>");
    // arg returns a new string, so the template keeps its placeholders for the second use. The
    // positions mirror each other around the centre: 20.7 + 229.3 = 250.
    out += side.arg(chartCoordinate(20.7), chartCoordinate(326.0), text(language, "sco_chart_side_left"));
    out += side.arg(chartCoordinate(229.3), chartCoordinate(326.0), text(language, "sco_chart_side_right"));
    out += QLatin1String("</svg>");
    return out;
}

// Applies a ready-made transform, so several outlines given the same one stay aligned. Y is
// flipped by subtracting from maxY. With minX 10, scale 2 and xOffset 5, x = 15 becomes 15. The
// path is left open, and no points give an empty string.
QString sectionPathData(const SectionPathTransform& t, const std::vector<std::array<double, 2>>& points)
{
    QString out;
    for (std::size_t i = 0; i < points.size(); ++i)
        appendPathStep(out, i == 0, (points[i][0] - t.minX) * t.scale + t.xOffset,
            (t.maxY - points[i][1]) * t.scale + t.yOffset);
    return out.trimmed();
}

const ScoliosisReportData& defaultReportData()
{
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid. It is const because all callers share it.
    static const ScoliosisReportData data;
    return data;
}

} // namespace scoliosis
