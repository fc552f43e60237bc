/*
 * Draws a curve and turns mouse input into changes of its points. A press or a move is converted
 * by fromWidget, changes curveData.points and is then followed by a repaint and curveChanged.
 * Adding and removing run tidy and equalisePeriodicEnds to restore order, range and equal ends. A
 * drag runs through movePoint instead, which does not sort, because dragIndex refers to a position
 * in the point list.
 */
#include "ui/components/CurveEditorWidget.h"

#include "scene/MeasurementUnits.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kLeft = 44.0;
constexpr double kTop = 24.0;
// Squared distance, so a point is hit within 10 px of its centre.
constexpr double kHitRadiusSq = 100.0;
// How near to 0 or 1 an x must be to count as an end point of a periodic curve.
constexpr double kEndTolerance = 1e-6;
// Smallest x distance left to a neighbour while dragging.
constexpr double kMinGap = 1e-4;
} // namespace

CurveEditorWidget::CurveEditorWidget(QWidget* parent)
    : QWidget(parent)
{
    curveData.points = {{0.0, 0.0}, {1.0, 0.0}};
    curveData.yMin = 0.0;
    curveData.yMax = 1.0;
    setMinimumSize(260, 140);
    setMouseTracking(true);
}

// The lower limit is applied last, so if yMin exceeds yMax the result is yMin; std::clamp would be
// undefined for such a range.
double CurveEditorWidget::clampY(double y) const
{
    if (y > curveData.yMax)
        y = curveData.yMax;
    if (y < curveData.yMin)
        y = curveData.yMin;
    return y;
}

// Widget y grows downwards, so yMin lies at the bottom edge of the plot. In a 320 x 160 widget the
// plot is 264 x 114, and (0.5, 0.5) with the range 0 to 1 lands at (176, 81). The floor of 1e-9
// avoids a division by zero when yMin equals yMax.
QPointF CurveEditorWidget::toWidget(double x, double y) const
{
    const double w = plotWidth(), h = plotHeight();
    const double d = std::max(curveData.yMax - curveData.yMin, 1e-9);
    return {kLeft + x * w, kTop + h - (y - curveData.yMin) / d * h};
}

// Inverse of toWidget. Positions outside the plot are clamped to its edge, so a press in the
// margin gives a point on the border. It divides by the plot width and height, so callers first
// check that both exceed 1.
std::pair<double, double> CurveEditorWidget::fromWidget(QPointF pos) const
{
    const double w = plotWidth(), h = plotHeight();
    const double d = std::max(curveData.yMax - curveData.yMin, 1e-9);
    const double x = std::clamp((pos.x() - kLeft) / w, 0.0, 1.0);
    return {x, clampY(curveData.yMin + (h + kTop - pos.y()) / h * d)};
}

int CurveEditorWidget::hitTest(QPointF pos) const
{
    // The first point in range wins, not the nearest: where two handles overlap, the left one is
    // taken.
    for (std::size_t i = 0; i < curveData.points.size(); ++i) {
        const QPointF p = toWidget(curveData.points[i].first, curveData.points[i].second);
        const QPointF d = p - pos;
        if (d.x() * d.x() + d.y() * d.y() <= kHitRadiusSq)
            return static_cast<int>(i);
    }
    return -1;
}

void CurveEditorWidget::tidy()
{
    auto& pts = curveData.points;
    for (auto& p : pts) {
        p.first = std::clamp(p.first, 0.0, 1.0);
        p.second = clampY(p.second);
    }
    // Clamping can make several x values equal; the order among equal ones is not defined.
    std::sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only exact ends count here, and they must be the first and last point, so this has to follow
    // the sort.
    if (curveData.periodic && pts.size() > 1 && std::abs(pts.front().first) < 1e-9
        && std::abs(pts.back().first - 1.0) < 1e-9) {
        const double mean = (pts.front().second + pts.back().second) / 2.0;
        pts.front().second = pts.back().second = mean;
    }
}

// Gives both ends of a periodic curve their mean y: ends at 0.2 and 0.6 both become 0.4. Unlike
// tidy it searches the whole list and uses the wider kEndTolerance. It does nothing unless there
// is a point at each end.
void CurveEditorWidget::equalisePeriodicEnds()
{
    auto& pts = curveData.points;
    if (!curveData.periodic || pts.size() < 2)
        return;
    int first = -1, last = -1;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (std::abs(pts[i].first) < kEndTolerance)
            first = static_cast<int>(i);
        if (std::abs(pts[i].first - 1.0) < kEndTolerance)
            last = static_cast<int>(i);
    }
    if (first < 0 || last < 0)
        return;
    const double mean = (pts[first].second + pts[last].second) / 2.0;
    pts[first].second = pts[last].second = mean;
}

void CurveEditorWidget::setCurve(const ControlCurve& c)
{
    // The limits must be copied before clampY and tidy run below, since both read them.
    curveData.points = c.points;
    curveData.periodic = c.periodic;
    curveData.yMin = c.yMin;
    curveData.yMax = c.yMax;
    auto& pts = curveData.points;
    if (pts.empty()) {
        // An empty curve becomes flat at 0, or at the nearest limit: a range of 2 to 5 gives 2.
        const double v = clampY(0.0);
        pts = {{0.0, v}, {1.0, v}};
    } else if (pts.size() == 1) {
        // A single point is moved to x = 0 and repeated at x = 1, so (0.4, 3) becomes (0, 3) and
        // (1, 3).
        pts[0].first = 0.0;
        pts.emplace_back(1.0, pts[0].second);
    }
    tidy();
    equalisePeriodicEnds();
    update();
}

void CurveEditorWidget::resetFlat(double value)
{
    const double v = clampY(value);
    curveData.points = {{0.0, v}, {1.0, v}};
    update();
    Q_EMIT curveChanged();
}

void CurveEditorWidget::setTitle(const QString& text)
{
    title = text;
    update();
}

void CurveEditorWidget::setValueSuffix(const QString& suffix)
{
    valueSuffix = suffix;
    update();
}

void CurveEditorWidget::setUnitAware(bool aware)
{
    if (aware && !unitAware)
        connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
                [this] { update(); });
    unitAware = aware;
    update();
}

void CurveEditorWidget::movePoint(int i, double x, double y)
{
    auto& pts = curveData.points;
    const int n = static_cast<int>(pts.size());
    if (i < 0 || i >= n)
        return;
    // Neighbours at 0.2 and 0.6 leave the range 0.2001 to 0.5999; the first and last point can
    // reach 0 and 1.
    const double lo = i > 0 ? pts[i - 1].first + kMinGap : 0.0;
    const double hi = i + 1 < n ? pts[i + 1].first - kMinGap : 1.0;
    const double current = pts[i].first;
    const bool pinnedEnd = curveData.periodic
                           && (std::abs(current) < kEndTolerance || std::abs(current - 1.0) < kEndTolerance);
    // An end of a periodic curve moves only in y; if it left 0 or 1, the two ends could no longer
    // be matched.
    if (!pinnedEnd)
        pts[i].first = x < lo ? lo : std::min(x, hi);
    pts[i].second = clampY(y);
    equalisePeriodicEnds();
}

void CurveEditorWidget::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    const bool plotUsable = plotWidth() > 1.0 && plotHeight() > 1.0;
    const int hit = hitTest(pos);
    if (event->button() == Qt::LeftButton) {
        // Picking up a point changes nothing yet, so no signal is sent; the repaint shows the
        // handle in its drag colour.
        if (hit >= 0) {
            dragIndex = hit;
            update();
            return;
        }
        if (!plotUsable)
            return;
        // Appended at the end and put in its place by tidy. dragIndex is not set, so this press
        // does not start a drag of the new point.
        curveData.points.push_back(fromWidget(pos));
        tidy();
        equalisePeriodicEnds();
        update();
        Q_EMIT curveChanged();
        return;
    }
    if (event->button() == Qt::RightButton && hit >= 0) {
        // Two points are the minimum, as setCurve also ensures.
        if (curveData.points.size() <= 2)
            return;
        const double x = curveData.points[hit].first;
        // The ends of a periodic curve cannot be removed, since equalisePeriodicEnds needs both.
        if (curveData.periodic && (std::abs(x) < kEndTolerance || std::abs(x - 1.0) < kEndTolerance))
            return;
        curveData.points.erase(curveData.points.begin() + hit);
        tidy();
        equalisePeriodicEnds();
        update();
        Q_EMIT curveChanged();
    }
}

void CurveEditorWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragIndex < 0 || plotWidth() <= 1.0 || plotHeight() <= 1.0)
        return;
    const auto [x, y] = fromWidget(event->position());
    movePoint(dragIndex, x, y);
    // Lets the release tell a real drag from a plain click, which sends no curveChanged.
    moved = true;
    update();
    Q_EMIT curveChanged();
}

void CurveEditorWidget::mouseReleaseEvent(QMouseEvent*)
{
    if (dragIndex < 0)
        return;
    dragIndex = -1;
    update();
    if (moved) {
        moved = false;
        Q_EMIT curveChanged();
    }
}

void CurveEditorWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (hitTest(event->position()) >= 0 || event->button() != Qt::LeftButton)
        return;
    resetFlat(curveData.points.empty() ? 0.0 : curveData.points.front().second);
}

QStringList CurveEditorWidget::axisLabels() const
{
    QStringList labels;
    const double range = curveData.yMax - curveData.yMin;
    for (int k = 0; k <= 4; ++k) {
        // Counts down from yMax, because the first label is painted at the top: 0 to 2 gives 2,
        // 1.5, 1, 0.5 and 0.
        const double value = curveData.yMin + range * (4 - k) * 0.25;
        labels << (unitAware ? ortivex::measure::lengthValue(value, 1) : ortivex::measure::number(value, 1));
    }
    for (int k = 0; k <= 4; ++k)
        labels << ortivex::measure::number(k * 0.25, 2);
    return labels;
}

void CurveEditorWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(245, 246, 250));
    const double w = plotWidth(), h = plotHeight();
    const QRectF plot(kLeft, kTop, w, h);

    p.setPen(QPen(QColor(210, 214, 222), 1));
    for (int k = 0; k <= 4; ++k) {
        p.drawLine(QPointF(kLeft + k * w / 4, kTop), QPointF(kLeft + k * w / 4, kTop + h));
        p.drawLine(QPointF(kLeft, kTop + k * h / 4), QPointF(kLeft + w, kTop + k * h / 4));
    }
    p.setPen(QPen(QColor(140, 146, 158), 1));
    p.drawRect(plot);

    QFont labelFont = font();
    // pointSize() is -1 for a font sized in pixels; 7 is used then, and is also the smallest size.
    labelFont.setPointSize(std::max(7, labelFont.pointSize() > 0 ? labelFont.pointSize() - 1 : 7));
    p.setFont(labelFont);
    p.setPen(QColor(80, 84, 94));
    const QStringList labels = axisLabels();
    for (int k = 0; k <= 4; ++k)
        p.drawText(QRectF(0, kTop + k * h / 4 - 8, 40, 16), Qt::AlignRight | Qt::AlignVCenter, labels.at(k));
    // The x labels follow the five y labels, so they start at index 5.
    for (int k = 0; k <= 4; ++k)
        p.drawText(QRectF(kLeft + k * w / 4 - 20, kTop + h + 2, 40, 22), Qt::AlignHCenter | Qt::AlignTop,
                   labels.at(5 + k));

    if (!title.isEmpty()) {
        QFont titleFont = labelFont;
        titleFont.setWeight(QFont::Bold);
        titleFont.setPointSize(labelFont.pointSize() + 1);
        p.setFont(titleFont);
        p.setPen(QColor(45, 49, 58));
        p.drawText(QRectF(0, 2, width(), 20), Qt::AlignCenter, title);
    }

    // About one segment per pixel, and at least 64 in a narrow widget.
    const int n = std::max(64, static_cast<int>(w));
    const double d = std::max(curveData.yMax - curveData.yMin, 1e-9);
    QPainterPath path;
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        // Same mapping as toWidget; change both together, or the line will no longer pass through
        // the handles.
        const QPointF pt(kLeft + t * w, kTop + h - (curveData.valueAt(t) - curveData.yMin) / d * h);
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    p.setPen(QPen(QColor(46, 125, 214), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);

    for (std::size_t i = 0; i < curveData.points.size(); ++i) {
        p.setBrush(static_cast<int>(i) == dragIndex ? QColor(250, 160, 50) : QColor(Qt::white));
        p.drawEllipse(toWidget(curveData.points[i].first, curveData.points[i].second), 5.0, 5.0);
    }
}
