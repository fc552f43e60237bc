#pragma once

#include <QWidget>

/// The sculpt panel's falloff preview: the brush's influence across its
/// diameter (edge, centre, edge) for the parametric falloff x1 (peak width,
/// full effect up to it), x2 (falloff end) and k (transition hardness), all
/// fractions of the brush radius except k. The owner keeps 0 <= x1 < x2 <= 1
/// and 0.2 <= k <= 5, sets the values and calls update(); the canvas checks
/// nothing and handles no input. Main thread only.
class SculptFalloffCanvas : public QWidget {
    Q_OBJECT
public:
    explicit SculptFalloffCanvas(QWidget* parent = nullptr);

    /// The drawn value at normalised distance `d` from the centre (0..1).
    double valueAt(double d) const;
    /// The plot rectangle for the current size; its height is laid out as if
    /// the widget were at least 80 pixels high.
    QRectF plotRect() const;

    double x1 = 0.0;
    double x2 = 1.0;
    double k = 1.0;

protected:
    void paintEvent(QPaintEvent* event) override;
};
