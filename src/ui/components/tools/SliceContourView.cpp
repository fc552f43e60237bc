#include "ui/components/tools/SliceContourView.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/SettingsStore.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int kPlotMargin = 18;
constexpr int kEmptyGridStep = 28;
constexpr double kMinGridPixels = 24.0;
constexpr double kDegenerateExtent = 1e-9;

struct SliceViewColours {
    QColor background;
    QColor grid;
    QColor label;
    QColor scaleBox;
};

SliceViewColours sliceViewColours(bool dark)
{
    if (dark)
        return {QColor(0x0f, 0x17, 0x2a), QColor(0x1e, 0x29, 0x3b), QColor(0x94, 0xa3, 0xb8),
            QColor(0x0f, 0x17, 0x2a, 220)};
    return {QColor(0xff, 0xff, 0xff), QColor(0xec, 0xef, 0xf4), QColor(0x64, 0x74, 0x8b),
        QColor(255, 255, 255, 220)};
}

void drawOrientationLabels(QPainter& painter, const QRectF& plot, int width, const QColor& colour)
{
    painter.setPen(colour);
    const double midY = plot.top() + plot.height() / 2.0 - 8.0;
    const double midX = plot.left() + plot.width() / 2.0 - 40.0;
    painter.drawText(
        QRectF(4, midY, 48, 16), Qt::AlignLeft | Qt::AlignVCenter, Lang::tr("slice_dir_patient_left"));
    painter.drawText(QRectF(width - 52, midY, 48, 16), Qt::AlignRight | Qt::AlignVCenter,
        Lang::tr("slice_dir_patient_right"));
    painter.drawText(QRectF(midX, plot.top(), 80, 16), Qt::AlignCenter, Lang::tr("slice_dir_front"));
    painter.drawText(
        QRectF(midX, plot.top() + plot.height() - 16, 80, 16), Qt::AlignCenter, Lang::tr("slice_dir_back"));
}

} // namespace

SliceContourView::SliceContourView(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(162);
    setToolTip(Lang::tr("slice_view_orientation_tip"));
    // The direction and scale labels are painted in the interface language:
    // a language change paints them again at once.
    connect(SettingsStore::instance(), &SettingsStore::languageChanged, this, [this] {
        setToolTip(Lang::tr("slice_view_orientation_tip"));
        update();
    });
}

void SliceContourView::setContours(const QList<Contour>& contours)
{
    contours_ = contours;
    update();
}

void SliceContourView::setDarkMode(bool dark)
{
    if (dark == darkMode_)
        return;
    darkMode_ = dark;
    update();
}

double SliceContourView::gridStepMm(double pixelsPerMm)
{
    for (double step : {5.0, 10.0, 20.0, 25.0, 50.0, 100.0, 200.0, 500.0}) {
        if (step * pixelsPerMm >= kMinGridPixels)
            return step;
    }
    return 500.0;
}

bool SliceContourView::closesLoop(const QList<QPointF>& points)
{
    if (points.size() < 2)
        return false;
    std::vector<double> lengths;
    lengths.reserve(static_cast<std::size_t>(points.size()) - 1);
    for (qsizetype i = 0; i + 1 < points.size(); ++i)
        lengths.push_back(std::hypot(points[i + 1].x() - points[i].x(), points[i + 1].y() - points[i].y()));
    const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    const double median = *middle;
    const double gap
        = std::hypot(points.first().x() - points.last().x(), points.first().y() - points.last().y());
    return median > 0.0 && gap <= 6.0 * median;
}

void SliceContourView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const SliceViewColours colours = sliceViewColours(darkMode_);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), colours.background);
    const QRectF plot(kPlotMargin, kPlotMargin, w - 2 * kPlotMargin, h - 2 * kPlotMargin);

    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const Contour& contour : contours_) {
        for (const QPointF& p : contour.points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    const bool anyPoint = minX <= maxX;

    if (!anyPoint || w < 2 * kPlotMargin + 1 || h < 2 * kPlotMargin + 1) {
        painter.setPen(QPen(colours.grid, 1.0));
        for (int x = kEmptyGridStep; x < w; x += kEmptyGridStep)
            painter.drawLine(QPointF(x, 0), QPointF(x, h));
        for (int y = kEmptyGridStep; y < h; y += kEmptyGridStep)
            painter.drawLine(QPointF(0, y), QPointF(w, y));
        drawOrientationLabels(painter, plot, w, colours.label);
        return;
    }

    const double extentX = maxX - minX;
    const double extentY = maxY - minY;
    const double scaleX = extentX <= kDegenerateExtent ? 1.0 : plot.width() / extentX;
    const double scaleY = extentY <= kDegenerateExtent ? 1.0 : plot.height() / extentY;
    const double s = std::min(scaleX, scaleY);
    const double ox = (plot.width() - extentX * s) / 2.0 + kPlotMargin;
    const double oy = (plot.height() - extentY * s) / 2.0 + kPlotMargin;
    const auto toScreen
        = [&](const QPointF& p) { return QPointF(ox + (p.x() - minX) * s, oy + (maxY - p.y()) * s); };

    // Grid anchored at the millimetre origin.
    const double g = gridStepMm(s);
    painter.setPen(QPen(colours.grid, 1.0));
    const double xAtLeft = minX + (0.0 - ox) / s;
    const double xAtRight = minX + (w - ox) / s;
    for (double k = std::ceil(xAtLeft / g); k <= std::floor(xAtRight / g); k += 1.0) {
        const double sx = ox + (k * g - minX) * s;
        painter.drawLine(QPointF(sx, 0), QPointF(sx, h));
    }
    const double yAtBottom = maxY - (h - oy) / s;
    const double yAtTop = maxY - (0.0 - oy) / s;
    for (double k = std::ceil(yAtBottom / g); k <= std::floor(yAtTop / g); k += 1.0) {
        const double sy = oy + (maxY - k * g) * s;
        painter.drawLine(QPointF(0, sy), QPointF(w, sy));
    }

    drawOrientationLabels(painter, plot, w, colours.label);

    // Midline: the patient's x = 0 when the outlines straddle it.
    const double midMm = (minX <= 0.0 && 0.0 <= maxX) ? 0.0 : (minX + maxX) / 2.0;
    const double midX = ox + (midMm - minX) * s;
    QPen midPen(colours.label, 1.4);
    midPen.setStyle(Qt::DashLine);
    painter.setPen(midPen);
    painter.drawLine(QPointF(midX, 2), QPointF(midX, h - 2));

    // Scale label: one grid square in cm (inches in inch mode).
    const QString square = QString::number(ortivex::measure::lengthFromCm(g / 10.0), 'g', 3);
    const QString scaleText = Lang::tr("hsd_section_grid_scale").arg(square);
    const QFontMetrics metrics = painter.fontMetrics();
    const int textWidth = metrics.horizontalAdvance(scaleText);
    const QRectF box(6, h - metrics.height() - 5, textWidth + 8, metrics.height() + 2);
    painter.fillRect(box, colours.scaleBox);
    painter.setPen(colours.label);
    painter.drawText(box, Qt::AlignCenter, scaleText);

    for (const Contour& contour : contours_) {
        if (contour.points.size() < 2)
            continue;
        QPen pen(contour.color, contour.dashed ? 2.0 : 2.5);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        if (contour.dashed)
            pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QList<QPointF> screen;
        screen.reserve(contour.points.size());
        for (const QPointF& p : contour.points)
            screen.append(toScreen(p));
        QPainterPath path(screen.first());
        for (qsizetype i = 1; i < screen.size(); ++i)
            path.lineTo(screen[i]);
        if (closesLoop(screen))
            path.closeSubpath();
        painter.drawPath(path);
    }
}
