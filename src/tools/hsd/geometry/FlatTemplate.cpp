/*
 * Smooths flat contours and paints them at true scale onto a raster page. renderFlatTemplate first
 * sizes the page from the bounds of the contours, then creates the image, maps millimetres to
 * pixels, fills and strokes one common path and adds the scale bar. Everything is laid out in
 * millimetres and multiplied by one factor of pixels per millimetre, which is what keeps the
 * drawing and the bar in agreement. Smoothing is a separate step that rendering does not call, so
 * a caller who wants it runs it beforehand.
 */
#include "tools/hsd/geometry/FlatTemplate.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSmoothingPasses = 8;
constexpr qsizetype kShortestSmoothed = 8; ///< contours with fewer points stay as they are
constexpr double kStripMm = 22.0; ///< strip under the drawing for the scale bar and texts
constexpr double kMaxPixels = 20000.0;

const QColor kFill(0xef, 0xf2, 0xf6);
const QColor kInk(0x11, 0x11, 0x11);
const QColor kText(0x33, 0x3a, 0x45);

// Each pass reads the previous positions and writes to a second buffer, so the result does not
// depend on which point comes first. The neighbour indices wrap round because the contour is
// closed.
QPolygonF smoothContour(const QPolygonF& input, double limit)
{
    const qsizetype n = input.size();
    QPolygonF current = input;
    QPolygonF next(n);
    for (int pass = 0; pass < kSmoothingPasses; ++pass) {
        for (qsizetype j = 0; j < n; ++j) {
            const QPointF& before = current[(j + n - 1) % n];
            const QPointF& after = current[(j + 1) % n];
            QPointF moved = 0.5 * current[j] + 0.25 * (before + after);
            const QPointF offset = moved - input[j];
            const double distance = std::hypot(offset.x(), offset.y());
            // The offset is measured from the input and not from the last pass, so drift cannot
            // add up over the passes. With a limit of 1, an offset of (3, 4) has length 5 and
            // shrinks to (0.6, 0.8).
            if (distance > limit)
                moved = input[j] + offset * (limit / distance);
            next[j] = moved;
        }
        std::swap(current, next);
    }
    return current;
}

// The page size stays 0 unless the failure came after sizing, which lets a caller report how large
// the rejected page would have been.
FlatTemplateImage failed(const char* error, double widthMm = 0.0, double heightMm = 0.0)
{
    FlatTemplateImage result;
    result.error = QString::fromLatin1(error);
    result.pageWidthMm = widthMm;
    result.pageHeightMm = heightMm;
    return result;
}

// Here k is pixels per millimetre, and x0 and yb are the left end and the baseline in pixels.
// Ticks stand above the baseline and the label goes below it.
void drawScaleBar(QPainter& painter, const FlatTemplateOptions& options, double k, double x0, double yb)
{
    // The bar length divided by the intervals gives the tick spacing: 50 / 5 = 10 mm, or 25.4 / 4
    // = 6.35 mm, a quarter inch.
    const double barMm = options.imperial ? 25.4 : 50.0;
    const int intervals = options.imperial ? 4 : 5;
    QPen pen(kInk);
    pen.setWidthF(std::max(0.3 * k, 1.0));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QLineF(x0, yb, x0 + barMm * k, yb));
    for (int i = 0; i <= intervals; ++i) {
        const double x = x0 + i * barMm * k / intervals;
        const double tick = (i == 0 || i == intervals) ? 2.5 * k : 1.5 * k;
        painter.drawLine(QLineF(x, yb - tick, x, yb));
    }

    QFont font = painter.font();
    // Converts a text size of 3 mm into points. The resolution cancels out: 3 / 25.4 * 72 is about
    // 8.5 points.
    font.setPointSizeF(std::max(3.0 * k * 72.0 / options.dpi, 6.0));
    painter.setFont(font);
    painter.setPen(kText);
    const QString label = QStringLiteral("%1  |  %2 DPI  |  1:1")
                              .arg(options.imperial ? QStringLiteral("1 in") : QStringLiteral("50 mm"))
                              .arg(options.dpi, 0, 'f', 0);
    painter.drawText(QPointF(x0, yb + 4.5 * k), label);
    if (!options.caption.isEmpty())
        painter.drawText(QPointF(x0 + barMm * k + 8.0 * k, yb + 1.0 * k), options.caption);
}

} // namespace

QRectF flatContourBounds(const QList<QPolygonF>& contours)
{
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    // The first point seeds all four sides; starting from the zeros would pull the origin into the
    // rectangle.
    bool any = false;
    for (const QPolygonF& contour : contours) {
        for (const QPointF& p : contour) {
            left = any ? std::min(left, p.x()) : p.x();
            right = any ? std::max(right, p.x()) : p.x();
            top = any ? std::min(top, p.y()) : p.y();
            bottom = any ? std::max(bottom, p.y()) : p.y();
            any = true;
        }
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QList<QPolygonF> smoothContours(const QList<QPolygonF>& contours, double maxDisplacementMm)
{
    QList<QPolygonF> out;
    out.reserve(contours.size());
    for (const QPolygonF& contour : contours) {
        if (maxDisplacementMm > 0.0 && contour.size() >= kShortestSmoothed)
            out.push_back(smoothContour(contour, maxDisplacementMm));
        else
            out.push_back(contour);
    }
    return out;
}

FlatTemplateImage renderFlatTemplate(const QList<QPolygonF>& contours, const FlatTemplateOptions& options)
{
    if (contours.isEmpty() || contours.front().size() <= 2)
        return failed("empty");
    const QRectF bounds = flatContourBounds(contours);
    // Points on one horizontal or vertical line span no area, so there is nothing to draw a page
    // around.
    if (!(bounds.width() > 0.0) || !(bounds.height() > 0.0))
        return failed("degenerate");

    // At 300 dpi this is about 11.81 pixels per mm, so a 100 mm drawing with 10 mm margins takes
    // 120 mm, or 1418 pixels after rounding up.
    const double k = options.dpi / 25.4;
    const double margin = options.marginMm;
    const double pageWidthMm = bounds.width() + 2.0 * margin;
    const double pageHeightMm = bounds.height() + 2.0 * margin + kStripMm;
    // Kept as doubles until the limits are checked, because converting NaN or a huge value to int
    // is undefined.
    const double width = std::ceil(pageWidthMm * k);
    const double height = std::ceil(pageHeightMm * k);
    // Written so that NaN fails as well.
    if (!(width >= 1.0 && width <= kMaxPixels && height >= 1.0 && height <= kMaxPixels))
        return failed("too_large", pageWidthMm, pageHeightMm);

    FlatTemplateImage result;
    result.pageWidthMm = pageWidthMm;
    result.pageHeightMm = pageHeightMm;
    result.image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (result.image.isNull())
        return failed("alloc", pageWidthMm, pageHeightMm);
    result.image.fill(Qt::white);
    // 300 dpi becomes 11811 dots per metre. It must be set before the painter starts, since Qt
    // turns point sizes into pixels by the resolution of the image.
    const int dotsPerMetre = static_cast<int>(std::lround(options.dpi / 0.0254));
    result.image.setDotsPerMeterX(dotsPerMetre);
    result.image.setDotsPerMeterY(dotsPerMetre);

    // Flips y, because the template's y points up and the image's points down: the largest y lands
    // one margin below the page's top edge.
    const auto toPixels = [&](const QPointF& p) {
        return QPointF(
            (p.x() - bounds.left() + margin) * k, (bounds.top() + bounds.height() - p.y() + margin) * k);
    };
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    // One path holds all contours, since the odd-even rule can only leave holes white when they
    // are filled together with the outline.
    for (const QPolygonF& contour : contours) {
        if (contour.size() < 3)
            continue;
        QPolygonF mapped;
        mapped.reserve(contour.size());
        for (const QPointF& p : contour)
            mapped.push_back(toPixels(p));
        path.addPolygon(mapped);
        path.closeSubpath();
    }

    QPainter painter(&result.image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillPath(path, kFill);
    QPen outline(kInk);
    outline.setWidthF(std::max(options.lineWidthMm * k, 1.0));
    outline.setJoinStyle(Qt::RoundJoin);
    outline.setCapStyle(Qt::RoundCap);
    // Stroked after the fill, which would otherwise cover the inner half of the line.
    painter.strokePath(path, outline);
    // The baseline lies 8 mm into the strip, which leaves 14 mm below it for the label.
    drawScaleBar(painter, options, k, margin * k, (bounds.height() + 2.0 * margin + 8.0) * k);
    // Ends painting before the image is handed back, so no active painter still refers to it.
    painter.end();
    return result;
}
