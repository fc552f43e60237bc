/*
 * Builds the contour drawing as one SVG string. contourFigureSvg lays down the grid and labels,
 * takes the extent of the contour points, derives a FigureFrame from it and then sends every
 * millimetre position through that frame. Later elements cover earlier ones, so the order of
 * appending is the stacking order: midline, contours with their guides, marker.
 * scanContourFigureSvg only fills in a ContourFigure and passes it on. Guides and marker both rest
 * on farthestRayCrossing, where 0 means that the ray meets no edge.
 */
#include "reports/cranial/ContourFigure.h"

#include "reports/cranial/SliceContours.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace cranialreport::internal {

namespace {

// QString::number ignores the locale, so the decimal mark is a full stop. A decimal comma would
// break the path data, where a comma separates x from y.
QString figureNumber(double value)
{
    return QString::number(value, 'f', 1);
}

/// Maps millimetres of the head frame to figure units.
struct FigureFrame {
    double size = 300.0;
    double scale = 1.0;
    double cx = 0.0;
    double cy = 0.0;
    // The point (cx, cy) lands in the middle of the square. y is subtracted because SVG y grows
    // downwards while the head's y grows to the front. With size 300, scale 2 and centre (0, 0),
    // the point (10, 20) maps to (170, 110).
    QPointF map(QPointF p) const
    {
        return {size / 2.0 + (p.x() - cx) * scale, size / 2.0 - (p.y() - cy) * scale};
    }
};

// A chord through the guide centre in millimetres. A length of 0 means no chord, and guideLine
// then draws nothing.
struct Diameter {
    QPointF from;
    QPointF to;
    double length = 0.0;
};

// Prefers the head origin and accepts it when rays to the right, left, front and back all cross
// the outline. Otherwise the area centroid from the shoelace sums is used; area and moments change
// sign together, so the winding direction does not matter. The polygon must not be empty.
QPointF guideCentre(const std::vector<QPointF>& polygon)
{
    const QPointF origin(0.0, 0.0);
    bool inside = true;
    for (double a : {0.0, std::numbers::pi, std::numbers::pi / 2.0, -std::numbers::pi / 2.0})
        inside = inside && farthestRayCrossing(polygon, origin, a) > 0.0;
    if (inside)
        return origin;
    double area2 = 0.0, sx = 0.0, sy = 0.0;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& p = polygon[i];
        const QPointF& q = polygon[(i + 1) % n];
        const double cross = p.x() * q.y() - q.x() * p.y();
        area2 += cross;
        sx += (p.x() + q.x()) * cross;
        sy += (p.y() + q.y()) * cross;
    }
    const double area = area2 / 2.0;
    // Points on one line enclose no area, and the centroid formula would divide by almost zero.
    // The plain mean of the points stands in for it.
    if (std::abs(area) < 1e-12) {
        QPointF mean;
        for (const QPointF& p : polygon)
            mean += p;
        return mean / static_cast<double>(n);
    }
    return {sx / (6.0 * area), sy / (6.0 * area)};
}

// Joins the farthest crossings on both sides of the centre, so on a concave outline the chord
// spans the notches and ends at the outermost edges. Crossings 70 mm ahead and 65 mm behind give a
// length of 135 mm. If one side has no crossing, the result is the empty Diameter.
Diameter chordThrough(const std::vector<QPointF>& polygon, QPointF centre, double angleRad)
{
    const double forward = farthestRayCrossing(polygon, centre, angleRad);
    const double backward = farthestRayCrossing(polygon, centre, angleRad + std::numbers::pi);
    if (!(forward > 0.0) || !(backward > 0.0))
        return {};
    const QPointF d(std::cos(angleRad), std::sin(angleRad));
    return {centre - backward * d, centre + forward * d, forward + backward};
}

QString guideLine(const FigureFrame& frame, const Diameter& line, const char* colour, double width)
{
    if (!(line.length > 0.0))
        return QString();
    const QPointF a = frame.map(line.from);
    const QPointF b = frame.map(line.to);
    return QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"%6\" "
                          "stroke-linecap=\"round\"/>")
        .arg(figureNumber(a.x()), figureNumber(a.y()), figureNumber(b.x()), figureNumber(b.y()),
            QLatin1String(colour), figureNumber(width));
}

QString guidesSvg(const std::vector<QPointF>& polygon, const FigureFrame& frame, double k)
{
    const QPointF centre = guideCentre(polygon);
    std::optional<Diameter> shortest, longest;
    // 360 directions over half a turn: each diameter is seen once.
    for (int i = 0; i < 360; ++i) {
        const Diameter d = chordThrough(polygon, centre, i * 0.5 * std::numbers::pi / 180.0);
        // Directions without a usable chord must not compete, or a length of 0 would win as the
        // shortest diameter.
        if (!(d.length > 1e-6))
            continue;
        // Strict comparisons keep the first direction found when two lengths are equal.
        if (!shortest || d.length < shortest->length)
            shortest = d;
        if (!longest || d.length > longest->length)
            longest = d;
    }
    const auto degrees = [](double deg) { return deg * std::numbers::pi / 180.0; };
    QString svg;
    svg += guideLine(frame, shortest.value_or(Diameter {}), "#00aabe", 1.2 * k);
    svg += guideLine(frame, longest.value_or(Diameter {}), "#d400c8", 1.2 * k);
    // Angles run from the patient's right towards the front, so 90 degrees is the front-back chord
    // and 0 the width. These four come after the shortest and longest diameter and therefore stay
    // visible where they coincide with them.
    svg += guideLine(frame, chordThrough(polygon, centre, degrees(60)), "#ff7a00", 1.5 * k);
    svg += guideLine(frame, chordThrough(polygon, centre, degrees(120)), "#0074e8", 1.5 * k);
    svg += guideLine(frame, chordThrough(polygon, centre, degrees(90)), "#00b400", 1.7 * k);
    svg += guideLine(frame, chordThrough(polygon, centre, 0.0), "#f0c000", 1.7 * k);
    const QPointF c = frame.map(centre);
    svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"#0f172a\"/>")
               .arg(figureNumber(c.x()), figureNumber(c.y()), figureNumber(1.8 * k));
    return svg;
}

QString contourPath(const ContourFigure::Contour& contour, const FigureFrame& frame, double k)
{
    QString d;
    for (std::size_t i = 0; i < contour.points.size(); ++i) {
        const QPointF p = frame.map(contour.points[i]);
        d += QStringLiteral("%1%2,%3 ")
                 .arg(i == 0 ? QStringLiteral("M") : QStringLiteral("L"), figureNumber(p.x()),
                     figureNumber(p.y()));
    }
    // Z draws the closing edge, so the points need not repeat the first one.
    d += QLatin1Char('Z');
    // Dash lengths grow with k like the stroke width: a figure of size 600 has k = 2 and the
    // pattern 10 8.
    const QString dash = contour.dashed
        ? QStringLiteral(" stroke-dasharray=\"%1 %2\"").arg(figureNumber(5.0 * k), figureNumber(4.0 * k))
        : QString();
    return QStringLiteral(
        "<path d=\"%1\" fill=\"%2\" stroke=\"%3\" stroke-width=\"%4\"%5 stroke-linejoin=\"round\"/>")
        .arg(d, contour.filled ? QStringLiteral("#f8fafc") : QStringLiteral("none"), contour.color,
            figureNumber(contour.width * k), dash);
}

QString labelSvg(double x, double y, double fontSize, const char* anchor, const QString& text)
{
    return QStringLiteral(
        "<text x=\"%1\" y=\"%2\" font-size=\"%3\" text-anchor=\"%4\" class=\"cd\">%5</text>")
        .arg(figureNumber(x), figureNumber(y), figureNumber(fontSize), QLatin1String(anchor), text);
}

} // namespace

// Solves origin + t * direction = p + u * edge for each edge. The direction has length 1, so t is
// the distance in millimetres, and u from 0 to 1 keeps the hit on the edge. For angle 0 from (0,
// 0) and the edge (50, -10) to (50, 10), the denominator is 20, t is 50 and u is 0.5. An origin
// lying on an edge does not count that edge, because t must be above 0.
double farthestRayCrossing(const std::vector<QPointF>& polygon, QPointF origin, double angleRad)
{
    const double dx = std::cos(angleRad);
    const double dy = std::sin(angleRad);
    double farthest = 0.0;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& p = polygon[i];
        const QPointF& q = polygon[(i + 1) % n];
        const double ex = q.x() - p.x();
        const double ey = q.y() - p.y();
        const double denominator = dx * ey - dy * ex;
        // An edge parallel to the ray has no single crossing and would divide by zero. An edge of
        // zero length, as from a repeated point, drops out here too.
        if (std::abs(denominator) < 1e-12)
            continue;
        const double wx = p.x() - origin.x();
        const double wy = p.y() - origin.y();
        const double t = (wx * ey - wy * ex) / denominator;
        const double u = (wx * dy - wy * dx) / denominator;
        if (u >= 0.0 && u <= 1.0 && t > 0.0)
            farthest = std::max(farthest, t);
    }
    return farthest;
}

QString contourFigureSvg(const ContourFigure& figure, Lang language)
{
    const double S = figure.size;
    // The margin m holds the four labels and w is the side of the grid. Size 300 gives m = 25.5
    // and w = 249, with grid lines every 31.125 units.
    const double m = 0.085 * S;
    const double w = S - 2.0 * m;
    QString svg
        = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %1\" class=\"cfig\">")
              .arg(figure.size);
    for (int i = 1; i <= 7; ++i) {
        const QString p = figureNumber(m + i * w * 0.125);
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" class=\"cg\"/>"
                              "<line x1=\"%2\" y1=\"%1\" x2=\"%3\" y2=\"%1\" class=\"cg\"/>")
                   .arg(p, figureNumber(m), figureNumber(m + w));
    }
    const double fs = 0.042 * S;
    svg += labelSvg(0.5 * S, 0.72 * m, fs, "middle", reportText(language, "csr_front"));
    svg += labelSvg(0.5 * S, S - 0.28 * m, fs, "middle", reportText(language, "csr_back"));
    svg += labelSvg(0.12 * m, 0.5 * S + 0.35 * fs, fs, "start", reportText(language, "crg_l"));
    svg += labelSvg(S - 0.12 * m, 0.5 * S + 0.35 * fs, fs, "end", reportText(language, "crg_r"));

    double minX = std::numeric_limits<double>::infinity(), maxX = -minX;
    double minY = minX, maxY = -minX;
    for (const ContourFigure::Contour& contour : figure.contours)
        for (const QPointF& p : contour.points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    // minX stays infinite when no contour has a point. Scale and centre cannot be computed then,
    // so the element is closed here with the message over the grid.
    if (!std::isfinite(minX)) {
        svg += labelSvg(S / 2.0, S / 2.0, fs, "middle", reportText(language, "crg_slice_not_available"));
        return svg + QStringLiteral("</svg>");
    }
    // Widens the smaller side to match the larger: -70 to 76 becomes -76 to 76. The centre cx is
    // then 0 and the midline falls in the middle of the square.
    if (figure.symmetricExtent) {
        maxX = std::max(std::abs(minX), std::abs(maxX));
        minX = -maxX;
    }
    FigureFrame frame;
    frame.size = S;
    // The smaller of the two scales makes both directions fit, and 0.94 leaves some air inside the
    // grid. An extent of 150 by 190 mm at size 300 gives 0.94 * 249 / 190, about 1.23 units per
    // millimetre. The lower bound of 1 mm avoids a division by zero when all points coincide.
    frame.scale = 0.94 * std::min(w / std::max(maxY - minY, 1.0), w / std::max(maxX - minX, 1.0));
    frame.cx = (minX + maxX) / 2.0;
    frame.cy = (minY + maxY) / 2.0;
    const double k = S / 300.0;

    if (figure.showMidline) {
        const QPointF top = frame.map({0.0, maxY + 4.0});
        const QPointF bottom = frame.map({0.0, minY - 4.0});
        svg += QStringLiteral(
            "<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"#cbd5e1\" stroke-width=\"%5\" "
            "stroke-dasharray=\"4 3\"/>")
                   .arg(figureNumber(top.x()), figureNumber(top.y()), figureNumber(bottom.x()),
                       figureNumber(bottom.y()), figureNumber(k));
    }
    for (qsizetype i = 0; i < figure.contours.size(); ++i) {
        const ContourFigure::Contour& contour = figure.contours[i];
        if (contour.points.size() < 3)
            continue;
        svg += contourPath(contour, frame, k);
        // guideContour is an index into the full list, so contours skipped above still count.
        if (i == figure.guideContour)
            svg += guidesSvg(contour.points, frame, k);
    }
    if (figure.hasMarker) {
        const QPointF p = frame.map(figure.marker);
        svg += QStringLiteral(
            "<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"#dc2626\" stroke=\"#fff\" stroke-width=\"%4\"/>")
                   .arg(figureNumber(p.x()), figureNumber(p.y()), figureNumber(4.2 * k),
                       figureNumber(1.2 * k));
    }
    return svg + QStringLiteral("</svg>");
}

QString scanContourFigureSvg(
    const std::vector<QPointF>& contour, const MirrorDifference& mirror, Lang language)
{
    ContourFigure figure;
    figure.symmetricExtent = true;
    figure.showMidline = true;
    // The mirror goes into the list first so that the real outline is drawn over it.
    ContourFigure::Contour mirrored {{}, QStringLiteral("#94a3b8"), 1.6, true, false};
    mirrored.points.reserve(contour.size());
    for (const QPointF& p : contour)
        mirrored.points.emplace_back(-p.x(), p.y());
    figure.contours << mirrored
                    << ContourFigure::Contour {contour, QStringLiteral("#0f766e"), 2.4, false, false};
    // Three points are required for an outline, which also keeps the mean below from dividing by
    // zero.
    if (mirror.found && contour.size() >= 3) {
        double meanY = 0.0;
        for (const QPointF& p : contour)
            meanY += p.y();
        const QPointF origin(0.0, meanY / static_cast<double>(contour.size()));
        const double t = farthestRayCrossing(contour, origin, mirror.angleRad);
        // The marker appears only for a real crossing; otherwise it would sit at the ray's start
        // inside the head.
        if (t > 0.0) {
            figure.hasMarker = true;
            figure.marker = origin + t * QPointF(std::cos(mirror.angleRad), std::sin(mirror.angleRad));
        }
    }
    return contourFigureSvg(figure, language);
}

} // namespace cranialreport::internal
