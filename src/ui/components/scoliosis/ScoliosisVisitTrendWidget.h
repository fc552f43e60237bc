#pragma once

// The trend chart of the clinical panel's visit box: Cobb angles and ATR of a
// patient's stored visits over time. Private to the panel's implementation.

#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <string>
#include <vector>

namespace scoliosis::ui {

/// How the chart places its points.
struct VisitTrendScale {
    double yMax = 10.0; ///< degrees at the top of the plot: a multiple of 10, at least 10
    std::vector<qint64> times; ///< per visit, seconds since the epoch; 0 for a date that does not parse
    qint64 tMin = 0;
    qint64 tMax = 0;
};

/// A stored visit date (ISO date and time); an invalid QDateTime when it does not parse.
QDateTime visitDateTime(const std::string& isoDate);

/// The scale of `visits`: yMax from every mtCobb, tlCobb and atr (values that
/// are not finite are left out), the time range from the dates.
VisitTrendScale visitTrendScale(const std::vector<scoliosis::VisitRecord>& visits);

/// Where `value` (degrees) of visit `index` lies in `plot`: left to right by
/// time, in the middle when every visit has the same time; 0 at the bottom,
/// yMax at the top. `index` must be below scale.times.size().
QPointF visitTrendPoint(const VisitTrendScale& scale, std::size_t index, double value, const QRectF& plot);

/// The plot area of a chart of the given size in pixels (left 30 px for the
/// axis labels, bottom 18 px for the legend).
QRectF visitTrendPlotRect(int width, int height);

/// Paints MT and TL Cobb and ATR of its copy of the visits as three polylines
/// with a point per visit and a legend; "No visits saved yet" without visits.
class ScoliosisClinicalPanel::VisitTrendWidget : public QWidget {
public:
    static constexpr int kMinimumHeight = 110;

    explicit VisitTrendWidget(QWidget* parent = nullptr);

    /// Replaces the visits shown and repaints.
    void setVisits(const std::vector<scoliosis::VisitRecord>& visits);
    const std::vector<scoliosis::VisitRecord>& visits() const { return visits_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<scoliosis::VisitRecord> visits_;
};

} // namespace scoliosis::ui
