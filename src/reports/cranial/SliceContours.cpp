#include "reports/cranial/SliceContours.h"

#include "reports/cranial/ReportPrimitives.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace cranialreport::internal {

namespace {

constexpr int kRayCount = 180;
constexpr double kParallel = 1e-12;

/// Distance from (0, originY) along `direction` to the nearest crossing with
/// the closed polygon; none when the ray misses it.
std::optional<double> rayDistance(const QList<QPointF>& contour, double originY, double cosA, double sinA)
{
    std::optional<double> nearest;
    for (qsizetype i = 0; i < contour.size(); ++i) {
        const QPointF a = contour[i];
        const QPointF e = contour[(i + 1) % contour.size()] - a;
        const double det = cosA * e.y() - sinA * e.x();
        if (std::abs(det) < kParallel)
            continue;
        const double ay = a.y() - originY;
        const double t = (a.x() * e.y() - ay * e.x()) / det;
        const double u = (a.x() * sinA - ay * cosA) / det;
        if (t > 0 && u >= 0 && u <= 1 && (!nearest || t < *nearest))
            nearest = t;
    }
    return nearest;
}

QString svgNumber(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

MirrorDifference maxMirrorDifference(const QList<QPointF>& contour)
{
    MirrorDifference result;
    if (contour.size() < 8)
        return result;
    double meanY = 0.0;
    for (const QPointF& p : contour)
        meanY += p.y();
    meanY /= contour.size();

    double largest = 0.0, direction = 0.0;
    for (int k = 0; k < kRayCount; ++k) {
        const double theta = k * 2.0 * std::numbers::pi / kRayCount;
        const double mirrored = std::numbers::pi - theta;
        const auto r1 = rayDistance(contour, meanY, std::cos(theta), std::sin(theta));
        const auto r2 = rayDistance(contour, meanY, std::cos(mirrored), std::sin(mirrored));
        if (!r1 || !r2)
            continue;
        result.found = true;
        const double d = std::abs(*r1 - *r2);
        if (d > largest) {
            largest = d;
            direction = *r1 < *r2 ? theta : mirrored;
        }
    }
    if (!result.found)
        return result;
    result.differenceMm = largest;
    result.angleRad = direction;
    result.rightSide = std::cos(direction) > 0;
    result.frontSide = std::sin(direction) > 0;
    return result;
}

QString flattenedSideLabel(const MirrorDifference& difference, Lang language)
{
    return QStringLiteral("%1-%2").arg(
        reportText(language, difference.rightSide ? "crg_side_right" : "crg_side_left"),
        reportText(language, difference.frontSide ? "crg_side_front" : "crg_side_back"));
}

QString sliceOutlineSvg(const QList<OutlineContour>& outlines, Lang language)
{
    QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 460 460\" "
        "font-family=\"Arial,sans-serif\"><rect width=\"460\" height=\"460\" fill=\"#ffffff\"/>");
    for (int k = 0; k <= 10; ++k) {
        svg += QStringLiteral(
            "<line x1=\"%1\" y1=\"30\" x2=\"%1\" y2=\"426\" stroke=\"#eef2f7\" stroke-width=\"1\"/>")
                   .arg(40 + 38 * k);
        svg += QStringLiteral(
            "<line x1=\"40\" y1=\"%1\" x2=\"420\" y2=\"%1\" stroke=\"#eef2f7\" stroke-width=\"1\"/>")
                   .arg(30 + 36 * k);
    }
    const auto label = [&](double x, double y, const char* anchor, const char* key) {
        svg += QStringLiteral(
            "<text x=\"%1\" y=\"%2\" text-anchor=\"%3\" font-size=\"13\" font-weight=\"bold\" "
            "fill=\"#94a3b8\">%4</text>")
                   .arg(svgNumber(x), svgNumber(y), QLatin1String(anchor), reportText(language, key));
    };
    label(230, 18, "middle", "csr_front");
    label(230, 452, "middle", "csr_back");
    label(4, 232, "start", "crg_left");
    label(456, 232, "end", "crg_right");
    svg += QStringLiteral(
        "<rect x=\"40\" y=\"30\" width=\"380\" height=\"396\" fill=\"none\" stroke=\"#cbd5e1\" "
        "stroke-width=\"1.2\"/>");

    QList<const OutlineContour*> drawn;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (const OutlineContour& outline : outlines) {
        if (outline.points.size() < 3)
            continue;
        for (const QPointF& p : outline.points) {
            const bool first = drawn.isEmpty() && &p == &outline.points.front();
            xmin = first ? p.x() : std::min(xmin, p.x());
            xmax = first ? p.x() : std::max(xmax, p.x());
            ymin = first ? p.y() : std::min(ymin, p.y());
            ymax = first ? p.y() : std::max(ymax, p.y());
        }
        drawn << &outline;
    }
    if (drawn.isEmpty()) {
        svg += QStringLiteral(
            "<text x=\"230\" y=\"230\" text-anchor=\"middle\" font-size=\"14\" fill=\"#64748b\">%1</text>")
                   .arg(reportText(language, "crg_slice_could_not_be_generated"));
        return svg + QStringLiteral("</svg>");
    }
    const double s = 0.92 * std::min(396.0 / std::max(ymax - ymin, 1.0), 380.0 / std::max(xmax - xmin, 1.0));
    const QPointF centre((xmin + xmax) / 2.0, (ymin + ymax) / 2.0);
    for (const OutlineContour* outline : drawn) {
        QString path;
        for (qsizetype i = 0; i < outline->points.size(); ++i) {
            const QPointF& p = outline->points[i];
            path += QStringLiteral("%1%2,%3 ")
                        .arg(i == 0 ? QStringLiteral("M ") : QStringLiteral("L "),
                            svgNumber(230 + (p.x() - centre.x()) * s),
                            svgNumber(228 - (p.y() - centre.y()) * s));
        }
        svg += QStringLiteral(
            "<path d=\"%1Z\" fill=\"none\" stroke=\"%2\" stroke-width=\"%3\"%4 stroke-linejoin=\"round\" "
            "stroke-linecap=\"round\"/>")
                   .arg(path, escapeXml(outline->color),
                       outline->emphasised ? QStringLiteral("2.6") : QStringLiteral("1.6"),
                       outline->dashed ? QStringLiteral(" stroke-dasharray=\"6 5\"") : QString());
    }
    return svg + QStringLiteral("</svg>");
}

} // namespace cranialreport::internal
