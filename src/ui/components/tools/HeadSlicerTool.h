#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <array>

class LengthSpinBox;
class QCheckBox;
class QLabel;
class QPushButton;
class QStandardItem;
class QGroupBox;
class QStandardItemModel;
class QTableView;

/// The head slicer panel: the slice table with each slice's AP, ML, two
/// diagonals, shortest and longest chord and perimeter, the table of volumes
/// between consecutive slices, and the slice, preview, edit, legend and
/// coordinate controls.
///
/// It holds no geometry: every user action leaves as a signal, and the head
/// clinical controller calls the setters with results. Slice rows are known
/// by their height alone (within 0.001 mm). Setters never emit the request
/// signals. Heights and lengths are millimetres. Main thread only.
class HeadSlicerTool : public QWidget {
    Q_OBJECT
public:
    /// One slice row as stored: its height and, once filled, AP, ML,
    /// diagonal 1, diagonal 2, Rmin, Rmax and perimeter.
    struct SliceRow {
        double z = 0.0;
        bool filled = false;
        std::array<double, 7> values {};
    };
    /// The lists last given to setVolumeRows.
    struct Volumes {
        QList<double> heights, volumes, q1, q2, q3, q4;
    };

    explicit HeadSlicerTool(QWidget* parent = nullptr);

    /// Length text of a table cell: display unit, two-decimal rounding, no
    /// decimals from 100 up, otherwise one with a trailing ".0" dropped.
    static QString formatLength(double mm);

    /// Adds a row for height z unless one within 0.001 mm exists.
    void addSliceRow(double zMm);
    /// Removes the row of that height; nothing when there is none.
    void removeSliceRow(double zMm);
    /// Fills the row of that height; nothing when there is none. A perimeter
    /// under 100 mm shows as an error.
    void updateSliceRow(double zMm, double apMm, double mlMm, double d1Mm, double d2Mm, double rminMm,
                        double rmaxMm, double perimeterMm);
    /// Empties both tables and forgets the focus without emitting focusedZChanged.
    void resetSlices();
    /// Heights of all rows, ascending.
    QList<double> sliceHeights() const;
    /// Rebuilds the volume table: one row per pair of consecutive heights;
    /// empty unless there is exactly one volume fewer than heights (at least two).
    void setVolumeRows(const QList<double>& heightsMm, const QList<double>& volumesMm3, const QList<double>& q1Mm3,
                       const QList<double>& q2Mm3, const QList<double>& q3Mm3, const QList<double>& q4Mm3);
    /// Stores the focused height (negative: none); emits focusedZChanged when
    /// it changes by more than 1e-4.
    void setFocusedZ(double zMm);
    /// Sets Coordinates without emitting.
    void setCoordinatesChecked(bool checked);
    /// Shows "↻ " and the text; hides the label for an empty text.
    void setBusyText(const QString& text);
    /// Hides the warning that the head is not aligned (shown until the head
    /// is aligned: slices of an unaligned head follow the scan's own axes).
    void setHeadAligned(bool aligned);
    /// Table colours for the dark or light theme.
    void setDarkMode(bool dark);
    /// Gives the busy label its callout look again (after a theme pass that
    /// restyles every label).
    void applyCalloutStyles();

    /// The rows in table order.
    QList<SliceRow> rows() const;
    const Volumes& volumes() const { return volumes_; }
    QString busyText() const { return busyText_; }
    double focusedZ() const { return focusedZ_; }
    /// Height of the selected row, -1 when none.
    double selectedZ() const;

    LengthSpinBox* zSpin = nullptr;
    QPushButton* addButton = nullptr;
    QCheckBox* editCheck = nullptr;
    QTableView* sliceTable = nullptr;
    QTableView* volumeTable = nullptr;
    QLabel* busyLabel = nullptr;
    QLabel* alignmentWarning = nullptr; ///< "hs_warn_head_not_aligned", until the head is aligned
    QPushButton* previewButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* legendButton = nullptr;
    QPushButton* coordinatesButton = nullptr;
    QStandardItemModel* sliceModel = nullptr;
    QStandardItemModel* volumeModel = nullptr;

signals:
    void addLayerRequested(double zHeight);
    void autoSlicesRequested();
    void removeLayerRequested(double zHeight);
    void exportPlyRequested();
    void layerZChanged(double oldZ, double newZ);
    void showPlanesToggled(bool visible);
    void showCoordinateAxesToggled(bool visible);
    void legendToggled(bool visible);
    void focusSliceRequested(double zHeight);
    void unfocusSliceRequested();
    void headSlicerEditModeToggled(bool enabled);
    void headSlicerOverlayVisibilityChanged(QString key, bool visible);
    void focusedZChanged(double z);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void setupTable(QTableView* table);
    void applyTableStyle();
    void setHeaderTexts();
    void setHeaderTips();
    int rowOf(double zMm) const;
    void refreshFocusControls();
    void refreshUnitTexts();
    void focusOn(double zMm);
    void onPreviewClicked();
    void onEditToggled(bool on);

    Volumes volumes_;
    QString busyText_;
    double focusedZ_ = -1.0;
    bool darkMode_ = false;
    QGroupBox* measuresBox_ = nullptr;
};
