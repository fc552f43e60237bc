#pragma once

#include "scene/ControlCurve.h"

#include <QString>
#include <QStringList>
#include <QWidget>

/// Shows and edits one ControlCurve: left click adds a point, a left drag moves
/// one, a right click removes one, a double click on empty space flattens the
/// curve. Points stay ordered by x inside [0, 1] and y inside [yMin, yMax]; a
/// periodic curve keeps its two end points at one shared y. Every edit emits
/// curveChanged (on each move of a drag, and once more at its release).
///
/// Plot: 44 px left, 24 top, 12 right and 22 bottom margins; y labels can be
/// lengths in the current unit (setUnitAware). Main thread only.
class CurveEditorWidget : public QWidget {
    Q_OBJECT
public:
    explicit CurveEditorWidget(QWidget* parent = nullptr);

    /// Replaces the curve (normalised: at least two points, tidy order);
    /// does not emit curveChanged.
    void setCurve(const ControlCurve& curve);
    ControlCurve curve() const { return curveData; }
    /// Two points (0, v) and (1, v) with v clamped to the range; emits curveChanged.
    void resetFlat(double value);
    void setTitle(const QString& text);
    void setValueSuffix(const QString& suffix);
    /// Whether the y labels are lengths in the current unit (repainted on unit changes).
    void setUnitAware(bool aware);

    /// The five y labels (top to bottom) and then the five x labels (left to
    /// right) as painted, with the interface language's decimal separator.
    QStringList axisLabels() const;

    QSize sizeHint() const override { return {320, 160}; }

signals:
    void curveChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double plotWidth() const { return width() - 56.0; }
    double plotHeight() const { return height() - 46.0; }
    double clampY(double y) const;
    QPointF toWidget(double x, double y) const;
    std::pair<double, double> fromWidget(QPointF pos) const;
    int hitTest(QPointF pos) const;
    void tidy();
    void equalisePeriodicEnds();
    void movePoint(int index, double x, double y);

    ControlCurve curveData;
    QString title;
    QString valueSuffix;
    bool unitAware = false;
    int dragIndex = -1;
    bool moved = false;
};
