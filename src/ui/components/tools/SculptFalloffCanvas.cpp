/*
 * Paints the falloff preview as a filled curve, recomputed at every paint from x1, x2 and k. The
 * paint handler sweeps the plot rectangle from left to right, turns each horizontal position into
 * a distance from the centre and asks valueAt for the height there. Nothing is cached, so changed
 * values show at the next repaint.
 */
#include "ui/components/tools/SculptFalloffCanvas.h"

#include "scene/Lang.h"
#include "scene/ParametricFalloff.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSamples = 140; ///< segments of the curve; 141 samples
constexpr double kPeakShare = 0.92; ///< the curve's top, leaving room for the title

} // namespace

SculptFalloffCanvas::SculptFalloffCanvas(QWidget* parent)
    : QWidget(parent)
{
}

double SculptFalloffCanvas::valueAt(double d) const
{
    return geom::parametricFalloff(d, x1, x2, k);
}

QRectF SculptFalloffCanvas::plotRect() const
{
    // Margins are 14 pixels left, right and below, and 26 above. A widget height of 50 counts as
    // 80, giving a plot 40 pixels high instead of 10.
    return {14.0, 26.0, width() - 28.0, std::max(height(), 80) - 40.0};
}

void SculptFalloffCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);

    p.setPen(QPen(QColor(QStringLiteral("#d1d5db")), 1));
    p.setBrush(QColor(QStringLiteral("#f8fafc")));
    p.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 8, 8);

    const QRectF plot = plotRect();
    p.setPen(QPen(QColor(QStringLiteral("#e5e7eb")), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    QPen guide(QColor(QStringLiteral("#94a3b8")), 1);
    guide.setStyle(Qt::DashLine);
    p.setPen(guide);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(QPointF(plot.center().x(), plot.top()), QPointF(plot.center().x(), plot.bottom()));

    QPainterPath curve(plot.bottomLeft());
    for (int i = 0; i <= kSamples; ++i) {
        const double t = static_cast<double>(i) / kSamples;
        // Folds the sweep around the middle: t = 0 and t = 1 give d = 1 (edge), t = 0.25 gives
        // 0.5, t = 0.5 gives 0 (centre).
        const double d = 2.0 * std::abs(t - 0.5);
        // Widget y grows downwards, so the value is subtracted from the bottom.
        curve.lineTo(plot.left() + t * plot.width(), plot.bottom() - valueAt(d) * kPeakShare * plot.height());
    }
    // Back to the baseline before closing, so that the fill covers the area under the curve.
    curve.lineTo(plot.bottomRight());
    curve.closeSubpath();
    QLinearGradient fill(plot.topLeft(), plot.bottomLeft());
    fill.setColorAt(0.0, QColor(QStringLiteral("#38bdf8")));
    fill.setColorAt(1.0, QColor(QStringLiteral("#0ea5e9")));
    p.fillPath(curve, fill);
    p.setPen(QPen(QColor(QStringLiteral("#0369a1")), 1.4));
    p.drawPath(curve);

    // Looked up at every paint so that the labels follow the language.
    const QRectF labels = plot.adjusted(6, 4, -6, -4);
    p.setPen(QColor(QStringLiteral("#475569")));
    p.drawText(labels, Qt::AlignLeft | Qt::AlignTop, Lang::tr("sculpt_falloff_preview_title"));
    const QString edge = Lang::tr("sculpt_falloff_edge");
    p.drawText(labels, Qt::AlignLeft | Qt::AlignBottom, edge);
    p.drawText(labels, Qt::AlignHCenter | Qt::AlignBottom, Lang::tr("sculpt_falloff_center"));
    p.drawText(labels, Qt::AlignRight | Qt::AlignBottom, edge);
}
