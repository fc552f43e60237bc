/*
 * Finds where a closed contour differs most from its left-right mirror, and draws contours as a
 * raster picture or as SVG. maxMirrorDifference casts paired rays through rayDistance and records
 * the winning direction; contourMirrorImage takes that result together with the same contour,
 * marks the direction and words it through flattenedSideLabel. sliceOutlineSvg is independent of
 * the mirror search and fits several outlines into one frame. Both drawings flip y, because the
 * head's front is up while picture coordinates grow downwards.
 */
#include "reports/cranial/SliceContours.h"

#include "reports/cranial/ReportPrimitives.h"
#include "scene/MeasurementUnits.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace cranialreport::internal {

namespace {

constexpr int kRayCount = 180;
// Compared with a cross product, which grows with edge length. It also drops zero-length edges
// left by repeated points, whose determinant is 0.
constexpr double kParallel = 1e-12;

/// Distance from (0, originY) along `direction` to the nearest crossing with
/// the closed polygon; none when the ray misses it.
std::optional<double> rayDistance(const QList<QPointF>& contour, double originY, double cosA, double sinA)
{
    std::optional<double> nearest;
    for (qsizetype i = 0; i < contour.size(); ++i) {
        const QPointF a = contour[i];
        const QPointF e = contour[(i + 1) % contour.size()] - a;
        // Solves t * direction = a + u * e, with a taken relative to the ray origin; t is the
        // distance along the ray and u the place on the edge. For direction (1, 0) from height 0
        // and an edge from (50, -10) to (50, 10), det is 20, t is 50 and u is 0.5.
        const double det = cosA * e.y() - sinA * e.x();
        if (std::abs(det) < kParallel)
            continue;
        const double ay = a.y() - originY;
        const double t = (a.x() * e.y() - ay * e.x()) / det;
        const double u = (a.x() * sinA - ay * cosA) / det;
        // t > 0 drops crossings behind the origin. Both ends of u count, so a ray through a vertex
        // is not lost between two edges. On a concave contour the ray may cross several times, and
        // the smallest t is kept.
        if (t > 0 && u >= 0 && u <= 1 && (!nearest || t < *nearest))
            nearest = t;
    }
    return nearest;
}

constexpr int kImageSize = 900;

QFont sansFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSize(pointSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

// The defaults give a plain solid line; round caps and joins are asked for only on the contour
// strokes.
QPen pen(const char* colour, double width, Qt::PenStyle style = Qt::SolidLine, bool round = false)
{
    return QPen(QColor(QString::fromLatin1(colour)), width, style, round ? Qt::RoundCap : Qt::SquareCap,
        round ? Qt::RoundJoin : Qt::BevelJoin);
}

// Sets pen and font on the painter and leaves them changed, so code that draws lines afterwards
// must set its own pen.
void drawText(QPainter& painter, const QRectF& box, int flags, const QString& text, const char* colour,
    int size, bool bold)
{
    painter.setPen(pen(colour, 1));
    painter.setFont(sansFont(size, bold));
    painter.drawText(box, flags, text);
}

// QString::number writes a dot whatever the locale, as SVG coordinates need; these numbers must
// not get the report's decimal separator.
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
    // This is the mean of the points, not the centre of the area, so unevenly spaced points shift
    // it. contourMirrorImage computes the same mean to place its marker; change both together.
    double meanY = 0.0;
    for (const QPointF& p : contour)
        meanY += p.y();
    meanY /= contour.size();

    double largest = 0.0, direction = 0.0;
    // The rays cover the full circle, so a left-right pair comes up twice, for example 40 and 140
    // degrees at k = 20 and again at k = 70. Straight ahead and straight back are their own
    // mirrors and add no real difference.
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
            // The shorter ray points to the flattened side. With 62 mm at 40 degrees and 70 mm at
            // 140 degrees, the difference is 8 and the direction 40 degrees, right and front. A
            // mirrored angle can be negative, down to -178 degrees, so use it through sine and
            // cosine rather than by comparing ranges.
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

QImage contourMirrorImage(const QList<QPointF>& contour, const MirrorDifference& difference, Lang language)
{
    QImage image(kImageSize, kImageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen("#eef2f7", 1));
    for (int v = 30; v <= 870; v += 30) {
        painter.drawLine(QPointF(v, 0), QPointF(v, kImageSize));
        painter.drawLine(QPointF(0, v), QPointF(kImageSize, v));
    }
    drawText(painter, QRectF(30, 12, 840, 40), Qt::AlignLeft | Qt::AlignVCenter,
        reportText(language, "crg_symmetry_mirror"), "#0f172a", 19, true);
    drawText(painter, QRectF(16, 58, 36, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("L"),
        "#94a3b8", 15, true);
    drawText(painter, QRectF(852, 58, 36, 24), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("R"),
        "#94a3b8", 15, true);
    // Same limit as in maxMirrorDifference, so a contour too short to be judged is not drawn
    // either. Grid, title and side letters are already in the returned picture.
    if (contour.size() < 8) {
        drawText(painter, QRectF(40, 120, 820, 700), Qt::AlignCenter,
            reportText(language, "crg_contour_could_not_be_generated"), "#64748b", 15, true);
        return image;
    }

    double xmin = contour.front().x(), xmax = xmin, ymin = contour.front().y(), ymax = ymin, meanY = 0.0;
    for (const QPointF& p : contour) {
        xmin = std::min(xmin, p.x());
        xmax = std::max(xmax, p.x());
        ymin = std::min(ymin, p.y());
        ymax = std::max(ymax, p.y());
        meanY += p.y();
    }
    meanY /= contour.size();
    const double cy = (ymin + ymax) / 2.0;
    // The mirror reaches as far to one side as the contour does to the other, so the width is
    // twice the larger reach: x from -70 to 75 gives 150, not 145.
    const double wx = std::max(2.0 * std::max(std::abs(xmin), std::abs(xmax)), 1.0); // symmetric about x = 0
    const double wy = std::max(ymax - ymin, 1.0);
    // One scale for both axes keeps the head's proportions. With wx = 150 and wy = 185 the height
    // decides: 0.92 * 730 / 185 = 3.63 pixels per mm. The contour then spans about y = 116 to 788,
    // clear of the title and the captions.
    const double s = 0.92 * std::min(730.0 / wy, 804.0 / wx);
    // x = 0 stays at pixel 449 whatever the contour's own centre, because the symmetry axis is
    // drawn there; only y is centred on the contour.
    const auto map = [&](double x, double y) { return QPointF(449 + x * s, 452 - (y - cy) * s); };

    painter.setPen(pen("#cbd5e1", 2, Qt::DashLine));
    painter.drawLine(map(0, ymin - 5), map(0, ymax + 5));
    QPainterPath actual, mirror;
    for (qsizetype i = 0; i < contour.size(); ++i) {
        const QPointF p = map(contour[i].x(), contour[i].y());
        const QPointF m = map(-contour[i].x(), contour[i].y());
        if (i == 0) {
            actual.moveTo(p);
            mirror.moveTo(m);
        } else {
            actual.lineTo(p);
            mirror.lineTo(m);
        }
    }
    actual.closeSubpath();
    mirror.closeSubpath();
    painter.setBrush(Qt::NoBrush);
    // Drawn first, so the actual contour lies on top where the two coincide.
    painter.setPen(pen("#94a3b8", 3.5, Qt::DashLine, true));
    painter.drawPath(mirror);
    painter.setPen(pen("#0f766e", 5, Qt::SolidLine, true));
    painter.drawPath(actual);

    if (difference.found) {
        // The dot shows a direction, not the measured point: it sits at a fixed share of the
        // smaller extent, 63 mm for 150 by 185, along the ray from (0, meanY). Its radius is in
        // pixels and does not scale with the head.
        const double r = 0.42 * std::min(wx, wy);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QStringLiteral("#dc2626")));
        painter.drawEllipse(
            map(r * std::cos(difference.angleRad), meanY + r * std::sin(difference.angleRad)), 10.0, 10.0);
        painter.setBrush(Qt::NoBrush);
        drawText(painter, QRectF(28, 826, 844, 30), Qt::AlignLeft | Qt::AlignVCenter,
            reportText(language, "crg_max_mirror_difference_1_mm_flattening")
                .arg(ortivex::measure::lengthValue(difference.differenceMm, 1),
                    flattenedSideLabel(difference, language)),
            "#dc2626", 16, true);
    }
    drawText(painter, QRectF(28, 856, 844, 30), Qt::AlignLeft | Qt::AlignVCenter,
        reportText(language, "crg_actual_contour_leftright_mirror_front_is"), "#475569", 13, false);
    return image;
}

QString sliceOutlineSvg(const QList<OutlineContour>& outlines, Lang language)
{
    QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 460 460\" "
        "font-family=\"Arial,sans-serif\"><rect width=\"460\" height=\"460\" fill=\"#ffffff\"/>");
    for (int k = 0; k <= 10; ++k) {
        // Both %1 are filled by the one arg call. The horizontal lines end at y = 390, and the
        // frame's lower edge at 426 closes the last row.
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
            // The very first accepted point seeds the bounds. Starting from the zeros above would
            // force the origin into the box and shift or shrink an outline lying away from it.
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
    // All outlines share one scale and centre, so their sizes and offsets stay comparable. For x
    // from -70 to 80 and y from -90 to 100, s is 0.92 * 396 / 190 = 1.92, and x = 80 lands at 230
    // + 75 * s = 373.8. The floor of 1 mm avoids dividing by zero for a flat outline.
    const double s = 0.92 * std::min(396.0 / std::max(ymax - ymin, 1.0), 380.0 / std::max(xmax - xmin, 1.0));
    const QPointF centre((xmin + xmax) / 2.0, (ymin + ymax) / 2.0);
    for (const OutlineContour* outline : drawn) {
        QString path;
        for (qsizetype i = 0; i < outline->points.size(); ++i) {
            const QPointF& p = outline->points[i];
            // 230 and 228 are the middle of the frame, 40 + 380 / 2 and 30 + 396 / 2.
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
