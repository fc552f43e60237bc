#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <array>

class QLabel;

/// The head slicer panel: the slice rows with their measurements, the volume
/// table, the busy label and the slicer's toggles.
///
/// So far a thin panel: it keeps the rows, volumes, focused height and busy
/// text that the head clinical controller sets and shows the busy text; the
/// table widgets and the buttons that emit the signals come with the panel's
/// full layout. Setters never emit the request signals.
/// Heights and lengths are millimetres. Main thread only.
class HeadSlicerTool : public QWidget {
    Q_OBJECT
public:
    /// One slice row: its height and, once filled, AP, ML, diagonal 1,
    /// diagonal 2, Rmin, Rmax and perimeter.
    struct SliceRow {
        double z = 0.0;
        bool filled = false;
        std::array<double, 7> values {};
    };
    /// The volume table, one entry per interval between consecutive heights.
    struct Volumes {
        QList<double> heights, volumes, q1, q2, q3, q4;
    };

    explicit HeadSlicerTool(QWidget* parent = nullptr);

    /// Adds a row for height z.
    void addSliceRow(double z);
    /// Removes the row of that height (within 1e-4), when there is one.
    void removeSliceRow(double z);
    /// Fills the row of that height; nothing when no row has it.
    void updateSliceRow(double z, double ap, double ml, double diagonal1, double diagonal2, double rmin,
        double rmax, double perimeter);
    /// Clears the slice and volume tables and the focused slice.
    void resetSlices();
    /// The heights of all rows, in row order.
    QList<double> sliceHeights() const;
    void setVolumes(const QList<double>& heights, const QList<double>& volumes, const QList<double>& q1,
        const QList<double>& q2, const QList<double>& q3, const QList<double>& q4);
    /// Stores the focused height (-1: none); emits focusedZChanged when it
    /// changes by more than 1e-4.
    void setFocusedZ(double z);
    /// Shows the text with an hourglass prefix; hides the label for an empty text.
    void setBusyText(const QString& text);
    /// Sets the coordinate-axes button without emitting.
    void setCoordinateAxesChecked(bool checked);

    const QList<SliceRow>& rows() const { return rows_; }
    const Volumes& volumes() const { return volumes_; }
    QString busyText() const { return busyText_; }
    double focusedZ() const { return focusedZ_; }
    bool coordinateAxesChecked() const { return coordinateAxesChecked_; }

signals:
    void addLayerRequested(double zHeight);
    void autoSlicesRequested();
    void removeLayerRequested(double zHeight);
    void layerZChanged(double oldZ, double newZ);
    void showPlanesToggled(bool visible);
    void showCoordinateAxesToggled(bool visible);
    void legendToggled(bool visible);
    void focusSliceRequested(double zHeight);
    void unfocusSliceRequested();
    void headSlicerEditModeToggled(bool enabled);
    void headSlicerOverlayVisibilityChanged(QString key, bool visible);
    void focusedZChanged(double z);

private:
    int rowIndex(double z) const;

    QList<SliceRow> rows_;
    Volumes volumes_;
    QString busyText_;
    double focusedZ_ = -1.0;
    bool coordinateAxesChecked_ = false;
    QLabel* busyLabel_ = nullptr;
};
