/*
 * Turns a patient's visits into a small line chart whose axes fit the data. On each paint,
 * visitTrendScale reads the whole visit list once to find the value ceiling and the time range,
 * then visitTrendPoint maps each value into the rectangle from visitTrendPlotRect. Both the
 * scaling and the drawing loop run over kVisitTrendSeries, so a row added there gets scaled, drawn
 * and named in the legend. The scale is rebuilt from the stored copy of the visits and is not
 * cached.
 */
#include "ui/components/scoliosis/ScoliosisVisitTrendWidget.h"

#include "scene/Lang.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace scoliosis::ui {

namespace {

struct VisitTrendSeries {
    const char* name;
    double scoliosis::VisitRecord::*value;
    QColor colour;
};

const VisitTrendSeries kVisitTrendSeries[] = {
    {"MT", &scoliosis::VisitRecord::mtCobb, QColor(220, 38, 38)},
    {"TL", &scoliosis::VisitRecord::tlCobb, QColor(37, 99, 235)},
    {"ATR", &scoliosis::VisitRecord::atr, QColor(217, 119, 6)},
};

} // namespace

QDateTime visitDateTime(const std::string& isoDate)
{
    return QDateTime::fromString(QString::fromStdString(isoDate), Qt::ISODate);
}

VisitTrendScale visitTrendScale(const std::vector<scoliosis::VisitRecord>& visits)
{
    VisitTrendScale scale;
    double top = 10.0;
    for (const scoliosis::VisitRecord& visit : visits) {
        for (const VisitTrendSeries& series : kVisitTrendSeries) {
            const double v = visit.*series.value;
            // An infinite value would make yMax infinite and flatten the curves, so such values
            // are left out here.
            if (std::isfinite(v))
                top = std::max(top, v);
        }
        const QDateTime when = visitDateTime(visit.date);
        // An entry is pushed even for an unreadable date, because visitTrendPoint indexes times by
        // visit number.
        scale.times.push_back(when.isValid() ? when.toSecsSinceEpoch() : 0);
    }
    // Rounds up to the next ten: 42.5 gives 50, while exactly 40 stays 40. Since top starts at 10,
    // yMax is never zero and is safe to divide by.
    scale.yMax = std::ceil(top / 10.0) * 10.0;
    // minmax_element returns end iterators for an empty list, which must not be dereferenced.
    if (!scale.times.empty()) {
        const auto [lo, hi] = std::minmax_element(scale.times.begin(), scale.times.end());
        scale.tMin = *lo;
        scale.tMax = *hi;
    }
    return scale;
}

QPointF visitTrendPoint(const VisitTrendScale& scale, std::size_t index, double value, const QRectF& plot)
{
    const double span = static_cast<double>(scale.tMax - scale.tMin);
    // With times 100, 200 and 400, the second visit lies (200 - 100) / 300, a third of the way
    // across. A zero span would divide by zero, hence the centre.
    const double x = span > 0.0
        ? plot.left() + plot.width() * static_cast<double>(scale.times[index] - scale.tMin) / span
        : plot.center().x();
    return {x, plot.bottom() - plot.height() * value / scale.yMax};
}

QRectF visitTrendPlotRect(int width, int height)
{
    // Leaves 30 px left, 8 px right and top, and 18 px below: a 200 x 110 widget gives x 30 to 192
    // and y 8 to 92.
    return {30.0, 8.0, width - 38.0, height - 26.0};
}

ScoliosisClinicalPanel::VisitTrendWidget::VisitTrendWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scoliosisVisitTrend"));
    setMinimumHeight(kMinimumHeight);
}

void ScoliosisClinicalPanel::VisitTrendWidget::setVisits(const std::vector<scoliosis::VisitRecord>& visits)
{
    visits_ = visits;
    update();
}

void ScoliosisClinicalPanel::VisitTrendWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor mid = palette().color(QPalette::Mid);
    const QRectF plot = visitTrendPlotRect(width(), height());
    painter.setPen(mid);
    painter.drawRect(plot);
    if (visits_.empty()) {
        painter.drawText(rect(), Qt::AlignCenter, Lang::tr("scg_visit_trend_empty"));
        return;
    }

    const VisitTrendScale scale = visitTrendScale(visits_);
    const auto axisLabel = [&painter](double y, const QString& text) {
        // The box ends 2 px left of the plot and is centred on y; the 8 px top margin keeps the
        // upper label inside the widget.
        painter.drawText(QRectF(0.0, y - 6.0, 28.0, 12.0), Qt::AlignRight | Qt::AlignVCenter, text);
    };
    axisLabel(plot.top(), QString::number(scale.yMax, 'f', 0) + QStringLiteral("°"));
    axisLabel(plot.bottom(), QStringLiteral("0°"));

    for (std::size_t s = 0; s < std::size(kVisitTrendSeries); ++s) {
        const VisitTrendSeries& series = kVisitTrendSeries[s];
        painter.setPen(QPen(series.colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        QPainterPath line;
        for (std::size_t i = 0; i < visits_.size(); ++i) {
            const QPointF p = visitTrendPoint(scale, i, visits_[i].*series.value, plot);
            // Points are joined in list order, while their x comes from the dates. A single visit
            // adds no line segment and shows only its circle.
            if (i == 0)
                line.moveTo(p);
            else
                line.lineTo(p);
            painter.drawEllipse(QRectF(p.x() - 2.5, p.y() - 2.5, 5.0, 5.0));
        }
        painter.drawPath(line);
        // The pen still has the series colour, so the name doubles as the colour key; names start
        // at x 34, 74 and 114.
        painter.drawText(
            QPointF(34.0 + 40.0 * static_cast<double>(s), height() - 5.0), QString::fromLatin1(series.name));
    }
}

} // namespace scoliosis::ui
