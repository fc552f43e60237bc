#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

/// A horizontal section seen from above: closed (or open) outlines on a
/// millimetre grid with the patient's orientation labels. Screen right is the
/// patient's right (+x), screen top the patient's front (+y).
///
/// The owner hands over ready-made outlines; the view only fits them into its
/// area with one scale for both axes (18 px margin), draws a grid anchored at
/// the millimetre origin whose lines stay at least 24 px apart, the midline
/// (x = 0 when it lies inside the outlines, else their middle), the grid scale
/// and the outlines in list order. A list without points shows a plain grid
/// and the labels. Nothing is cached between paints, so painting costs time
/// proportional to the points. Texts follow the language and the unit at every
/// paint. No input handling. Main thread only.
class SliceContourView : public QWidget {
    Q_OBJECT
public:
    /// One outline: vertices in mm (x to the patient's right, y to the front).
    struct Contour {
        QList<QPointF> points;
        QColor color;
        bool dashed = false; ///< a reference outline: thinner, dashed
    };

    explicit SliceContourView(QWidget* parent = nullptr);

    /// Replaces the outlines and repaints.
    void setContours(const QList<Contour>& contours);
    const QList<Contour>& contours() const { return contours_; }

    /// Stores the colour set and repaints when it changed.
    void setDarkMode(bool dark);
    bool darkMode() const { return darkMode_; }

    /// The grid step (mm) for a scale of `pixelsPerMm`: the first of 5, 10,
    /// 20, 25, 50, 100, 200 and 500 mm that is at least 24 px wide, else 500.
    static double gridStepMm(double pixelsPerMm);
    /// Whether an outline is drawn closed: the median of its n segment lengths
    /// (element n/2 in ascending order) is positive and the gap from the last
    /// point back to the first is at most six of them. `points` are on screen.
    static bool closesLoop(const QList<QPointF>& points);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Contour> contours_;
    bool darkMode_ = false;
};
