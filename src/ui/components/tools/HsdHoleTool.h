#pragma once

#include <QWidget>

class LengthSpinBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

/// The panel of the hole creation tool: a field of ventilation holes on a
/// shell, everywhere or inside regions the user draws as closed spline loops
/// on the surface; holes shrink towards the shell's open rims (edges, ear
/// openings, slots) within the falloff distance. Generate previews, Apply cuts, Clear removes the preview.
///
/// Signals out, setters in: the helmet connector turns the signals into hole
/// requests and reports the status, the busy state, the drawn loop and the
/// finished regions back. The minimum radius never exceeds the maximum radius:
/// each box's range follows the other's value. Lengths are millimetres, shown
/// in the current unit. Main thread only.
class HsdHoleTool : public QWidget {
    Q_OBJECT
public:
    explicit HsdHoleTool(QWidget* parent = nullptr);

    void setStatusText(const QString& text);
    /// The hint shown before the first status, a translated text: by default
    /// the helmet's (holes shrink near the edges and the ears); a workspace
    /// whose shell has no ears gives its own. Shown at once unless a status
    /// has replaced the hint already.
    void setReadyHint(const QString& text);
    /// Generate, Apply and Clear are enabled exactly when not busy; the region
    /// controls and the parameters stay usable.
    void setBusy(bool busy);
    /// Finish Region is enabled when the drawn loop is `closed` while drawing;
    /// the status tells what to do next.
    void setRegionLoopClosed(bool closed);
    /// Lists `count` finished regions ("Region 1" ...), the one at
    /// `editingIndex` (-1 for none) marked as being edited and made current;
    /// otherwise the previous current row stays when it still exists.
    void setRegions(int count, int editingIndex);
    /// The helmet preset: radii 0.7 to 1.7 mm, falloff 25 mm, bridge gap
    /// 0.8 mm, border 7.5 mm, circles on the spiral layout.
    void applyHelmetDefaults();

    QPushButton* regionDrawButton() const { return regionDrawButton_; }
    QWidget* regionBox() const { return regionBox_; }
    QPushButton* regionFinishButton() const { return regionFinishButton_; }
    QListWidget* regionList() const { return regionList_; }
    QPushButton* regionEditButton() const { return regionEditButton_; }
    QPushButton* regionDeleteButton() const { return regionDeleteButton_; }
    QPushButton* generateButton() const { return generateButton_; }
    QPushButton* applyButton() const { return applyButton_; }
    QPushButton* clearButton() const { return clearButton_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QToolButton* advancedToggle() const { return advancedToggle_; }
    QWidget* advancedBox() const { return advancedBox_; }
    LengthSpinBox* minRadiusBox() const { return minRadiusBox_; }
    LengthSpinBox* maxRadiusBox() const { return maxRadiusBox_; }
    LengthSpinBox* falloffBox() const { return falloffBox_; }
    LengthSpinBox* bridgeGapBox() const { return bridgeGapBox_; }
    LengthSpinBox* borderBox() const { return borderBox_; }
    QComboBox* shapeCombo() const { return shapeCombo_; }
    QComboBox* patternCombo() const { return patternCombo_; }

signals:
    /// Generate clicked. `shapeSides`: 1 circle, 4 square, 6 hexagon;
    /// `patternMode`: 0 lattice, 1 spiral.
    void generateRequested(double minRadiusMm, double maxRadiusMm, double falloffMm, double bridgeGapMm,
        double borderOffsetMm, int shapeSides, int patternMode);
    void applyRequested();
    void clearRequested();
    void regionModeToggled(bool on);
    void regionFinishRequested();
    /// A region double-clicked, or Edit with a current row.
    void regionEditRequested(int index);
    /// Delete with a current row.
    void regionDeleteRequested(int index);

private:
    void setupUi();
    void setupParameterRows();
    void setupConnections();
    void updateRegionBoxVisibility();
    void emitEditForCurrentRow();

    QPushButton* regionDrawButton_ = nullptr;
    QWidget* regionBox_ = nullptr;
    QPushButton* regionFinishButton_ = nullptr;
    QListWidget* regionList_ = nullptr;
    QPushButton* regionEditButton_ = nullptr;
    QPushButton* regionDeleteButton_ = nullptr;
    QPushButton* generateButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QString readyHint_; ///< the hint the label shows until the first status
    QToolButton* advancedToggle_ = nullptr;
    QWidget* advancedBox_ = nullptr;
    LengthSpinBox* minRadiusBox_ = nullptr;
    LengthSpinBox* maxRadiusBox_ = nullptr;
    LengthSpinBox* falloffBox_ = nullptr;
    LengthSpinBox* bridgeGapBox_ = nullptr;
    LengthSpinBox* borderBox_ = nullptr;
    QComboBox* shapeCombo_ = nullptr;
    QComboBox* patternCombo_ = nullptr;
};
