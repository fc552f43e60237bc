/*
 * Paints small line icons into a pixmap, choosing the drawing by name from a table. makeIcon opens
 * a painter on a transparent pixmap, sets pen and brush, wraps the painter in a GridPainter and
 * hands that to the drawing it found, or draws a fallback circle. The drawings use 24-unit
 * coordinates and know nothing of the final size. They share the one painter, so a drawing that
 * changes the pen or brush puts it back before it returns.
 */
#include "ui/components/VectorIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <initializer_list>

namespace {

/// Draws on the 24-unit grid: every coordinate is multiplied by `unit`
/// (size / 24); the pen width stays in logical pixels.
class GridPainter {
public:
    // The painter is held by reference, so it must stay active for as long as this object draws.
    GridPainter(QPainter& painter, double unit) : m_p(painter), m_unit(unit) {}

    // At size 16 the unit is 16 / 24 = 0.667, so the grid centre (12, 12) lands on (8, 8) in
    // logical pixels.
    QPointF at(double x, double y) const { return {x * m_unit, y * m_unit}; }

    void line(double x1, double y1, double x2, double y2) { m_p.drawLine(at(x1, y1), at(x2, y2)); }
    void circle(double cx, double cy, double r) { m_p.drawEllipse(at(cx, cy), r * m_unit, r * m_unit); }

    // Points are in grid units and scaled here, so callers must not map them through at() first. A
    // closed shape goes through drawPolygon, which also fills with the current brush; it stays an
    // outline because makeIcon sets no brush.
    void polyline(std::initializer_list<QPointF> gridPoints, bool closed = false)
    {
        QPolygonF polygon;
        for (const QPointF& g : gridPoints)
            polygon << at(g.x(), g.y());
        if (closed)
            m_p.drawPolygon(polygon);
        else
            m_p.drawPolyline(polygon);
    }

    void quad(QPointF from, QPointF control, QPointF to)
    {
        QPainterPath path(at(from.x(), from.y()));
        path.quadTo(at(control.x(), control.y()), at(to.x(), to.y()));
        m_p.drawPath(path);
    }

    QRectF rect(double x, double y, double w, double h) const { return {at(x, y), at(x + w, y + h)}; }

    // For pen, brush and shapes without a helper here. Coordinates handed to it directly must come
    // from at() or rect(), since the painter itself works in logical pixels.
    QPainter& painter() { return m_p; }

private:
    QPainter& m_p;
    double m_unit;
};

void drawEye(GridPainter& g)
{
    // A quadratic curve with level ends gets only halfway to its control point: the upper lid
    // peaks at y = (12 + 5) / 2 = 8.5 and the lower at 15.5, so the pupil, from 9.4 to 14.6, fits
    // between them.
    g.quad({3, 12}, {12, 5}, {21, 12});
    g.quad({3, 12}, {12, 19}, {21, 12});
    g.circle(12, 12, 2.6);
}

void drawRepair(GridPainter& g)
{
    QPainter& p = g.painter();
    // The corner radius of 3 is not scaled: like the pen width it stays in logical pixels at any
    // icon size.
    p.drawRoundedRect(g.rect(4, 4, 16, 16), 3, 3);
    const QPen solid = p.pen();
    QPen dashed = solid;
    // Dash lengths count in pen widths: with the 1.7 pen, 2 means 3.4 logical pixels drawn and 3.4
    // left out.
    dashed.setDashPattern({2, 2});
    p.setPen(dashed);
    g.line(4, 12, 20, 12);
    g.line(12, 4, 12, 20);
    p.setPen(solid);
}

void drawDensity(GridPainter& g)
{
    g.painter().drawRect(g.rect(4, 4, 16, 16));
    // Offsets 5.33 and 10.67 cut the 16-unit side into thirds, giving lines at 9.33 and 14.67 and
    // a grid of three by three cells.
    for (double offset : {16.0 / 3.0, 32.0 / 3.0}) {
        g.line(4 + offset, 4, 4 + offset, 20);
        g.line(4, 4 + offset, 20, 4 + offset);
    }
}

void drawContrast(GridPainter& g)
{
    g.circle(12, 12, 7);
    // Starts at the top of the circle, exactly where the arc begins, so arcTo adds no connecting
    // line.
    QPainterPath half(g.at(12, 5));
    // Angles count counter-clockwise from three o'clock: 90 is the top, and -180 sweeps clockwise
    // over the right side to the bottom. Closing the path adds the vertical diameter.
    half.arcTo(g.rect(5, 5, 14, 14), 90, -180);
    half.closeSubpath();
    QPainter& p = g.painter();
    p.setBrush(p.pen().color());
    p.drawPath(half);
    p.setBrush(Qt::NoBrush);
}

using Drawing = std::function<void(GridPainter&)>;

// The table is built on the first call and kept. Later calls return the same object, which is why
// makeIcon may compare an iterator from one call with the end from another.
const QHash<QString, Drawing>& drawings()
{
    static const QHash<QString, Drawing> table = {
        {QStringLiteral("eye"), drawEye},
        {QStringLiteral("eye_off"),
            [](GridPainter& g) {
                drawEye(g);
                g.line(4, 4, 20, 20);
            }},
        {QStringLiteral("crop"),
            [](GridPainter& g) {
                g.polyline({{8, 4}, {8, 16}, {20, 16}});
                g.polyline({{4, 8}, {16, 8}, {16, 20}});
            }},
        {QStringLiteral("back"),
            [](GridPainter& g) {
                g.polyline({{11, 6}, {5, 12}, {11, 18}});
                g.line(5, 12, 19, 12);
            }},
        {QStringLiteral("ring"),
            [](GridPainter& g) {
                g.circle(12, 12, 7);
                g.circle(12, 12, 3);
            }},
        {QStringLiteral("plus"),
            [](GridPainter& g) {
                g.line(12, 5, 12, 19);
                g.line(5, 12, 19, 12);
            }},
        {QStringLiteral("edit"),
            [](GridPainter& g) {
                g.polyline({{5, 19}, {7.5, 13.5}, {15, 6}, {18, 9}, {10.5, 16.5}}, true);
                g.line(7.5, 13.5, 10.5, 16.5);
            }},
        {QStringLiteral("shell"),
            [](GridPainter& g) {
                g.circle(10, 10, 5);
                g.line(14, 14, 20, 20);
            }},
        {QStringLiteral("align"),
            [](GridPainter& g) {
                g.circle(12, 12, 5);
                g.line(12, 3, 12, 21);
                g.line(3, 12, 21, 12);
            }},
        {QStringLiteral("check"),
            [](GridPainter& g) {
                g.polyline({{5, 13}, {10, 18}, {19, 6}});
            }},
        {QStringLiteral("close"),
            [](GridPainter& g) {
                g.line(6, 6, 18, 18);
                g.line(18, 6, 6, 18);
            }},
        {QStringLiteral("trash"),
            [](GridPainter& g) {
                g.line(4, 7, 20, 7);
                g.polyline({{9, 7}, {9, 5}, {15, 5}, {15, 7}});
                g.polyline({{6, 7}, {7, 20}, {17, 20}, {18, 7}});
                g.line(10, 10, 10, 17);
                g.line(14, 10, 14, 17);
            }},
        {QStringLiteral("folder"),
            [](GridPainter& g) {
                g.polyline({{3, 8}, {3, 18}, {21, 18}, {21, 9}, {11, 9}, {9, 7}, {4, 7}}, true);
            }},
        {QStringLiteral("repair"), drawRepair},
        {QStringLiteral("export"),
            [](GridPainter& g) {
                g.polyline({{5, 15}, {5, 20}, {19, 20}, {19, 15}});
                g.line(12, 16, 12, 4);
                g.polyline({{8, 8}, {12, 4}, {16, 8}});
            }},
        {QStringLiteral("density"), drawDensity},
        {QStringLiteral("cleanup"),
            [](GridPainter& g) {
                g.circle(6, 16, 2.4);
                g.circle(6, 8, 2.4);
                g.line(8, 9.5, 20, 16);
                g.line(8, 14.5, 20, 8);
            }},
        {QStringLiteral("lighting"),
            [](GridPainter& g) {
                g.circle(12, 10, 5);
                g.line(9.5, 17, 14.5, 17);
                g.line(10.5, 19, 13.5, 19);
            }},
        {QStringLiteral("contrast"), drawContrast},
        {QStringLiteral("document"),
            [](GridPainter& g) {
                g.polyline({{6, 3}, {14, 3}, {18, 7}, {18, 21}, {6, 21}}, true);
                g.polyline({{14, 3}, {14, 7}, {18, 7}});
                g.line(9, 12, 15, 12);
                g.line(9, 15.5, 15, 15.5);
            }},
        {QStringLiteral("camera"),
            [](GridPainter& g) {
                g.polyline({{3, 8}, {7.5, 8}, {9, 5}, {15, 5}, {16.5, 8}, {21, 8}, {21, 19}, {3, 19}}, true);
                g.circle(12, 13.5, 3.5);
            }},
        {QStringLiteral("retake"),
            [](GridPainter& g) {
                g.polyline({{19, 8}, {16.5, 5.5}, {12, 4.5}, {7.5, 5.5}, {5, 9}, {4.5, 12}});
                g.polyline({{19, 4}, {19, 8}, {15, 8}});
                g.polyline({{5, 16}, {7.5, 18.5}, {12, 19.5}, {16.5, 18.5}, {19, 15}, {19.5, 12}});
                g.polyline({{5, 20}, {5, 16}, {9, 16}});
            }},
    };
    return table;
}

} // namespace

QIcon makeIcon(const QString& name, const QColor& colour, int size)
{
    constexpr qreal kDevicePixelRatio = 2.0;
    const int devicePixels = static_cast<int>(kDevicePixelRatio * size);
    QPixmap pixmap(devicePixels, devicePixels);
    // Must be set before the painter opens, so that its coordinates are logical pixels: size 24
    // gives a 48 by 48 pixmap that is drawn on as 24 by 24.
    pixmap.setDevicePixelRatio(kDevicePixelRatio);
    // A new pixmap has undefined content; this clears it and gives it an alpha channel.
    pixmap.fill(Qt::transparent);
    if (pixmap.isNull()) // a size of 0 or less: nothing to paint on
        return QIcon(pixmap);
    {
        // The inner block ends the painter before the pixmap is copied into the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        GridPainter grid(painter, size / 24.0);
        const auto it = drawings().constFind(name);
        if (it != drawings().constEnd())
            (*it)(grid);
        else
            grid.circle(12, 12, 4);
    }
    return QIcon(pixmap);
}
