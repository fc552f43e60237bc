#pragma once

#include <QWidget>

class LengthSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabBar;
class QToolButton;

/// The strap slot panel: slots placed by picking points on the model, each
/// with a length, width and extrusion (mm) and a rotation (degrees), cut as
/// holes ("Cut") or added as parts ("Add"), then applied.
///
/// Row n of the list is slot n of the tool. The panel removes rows itself when
/// the user removes or clears slots and adds or rewrites rows when the tool
/// reports them; each row keeps its slot's length and width (Qt::UserRole + 41
/// and + 42) so that its label follows unit changes. Selecting a row does not
/// load its values: the tool answers activeSlotChanged through onSlotUpdated.
///
/// Signals out, setters in; main thread only.
class StrapSlotTool : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLengthRole = Qt::UserRole + 41;
    static constexpr int kWidthRole = Qt::UserRole + 42;

    explicit StrapSlotTool(QWidget* parent = nullptr);
    ~StrapSlotTool() override;

    /// Appends row `slotIndex`, makes it current and ends picking. The
    /// position is not used.
    void onSlotAdded(int slotIndex, double x, double y, double z, double lengthMm, double widthMm);
    /// Rewrites row `slotIndex` (nothing when there is no such row); for the
    /// current row also the boxes and the rotation, rounded to whole degrees,
    /// without sending an edit back.
    void onSlotUpdated(int slotIndex, double x, double y, double z, double lengthMm, double widthMm,
        double extrusionMm, double rotationDeg);
    void setEditModeChecked(bool checked);
    /// Tells the user that Add slots wait for Volume (after the Cut slots were
    /// applied when `cutSlotsApplied`).
    void onAddRequiresVolume(bool cutSlotsApplied);
    void clearSlotList();
    void setBusy(bool busy);
    /// `percent` clamped to 0-100 on the bar; the status line shows `text`, or
    /// the percentage when `text` is empty.
    void setProgress(int percent, const QString& text);
    /// The failure message in red under Apply; nothing for an empty text.
    void setErrorText(const QString& text);
    /// Puts back the Add warning's own look after a theme pass over the panel.
    void applyCalloutStyles();

signals:
    void activateRequested();
    void pickSlotRequested();
    void slotEditRequested(
        int slotIndex, double lengthMm, double widthMm, double extrusionMm, double rotationDeg);
    void slotRemoveRequested(int slotIndex);
    void clearAllRequested();
    void applyRequested(bool addMode);
    void modeChanged(bool addMode);
    void editModeToggled(bool enabled);
    void activeSlotChanged(int slotIndex);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    void setupConnections();
    void updateSlotItem(QListWidgetItem* item, int number, double lengthMm, double widthMm);
    void updatePlacementTitle();
    void emitSlotEdit();
    void onParameterChanged();
    void removeCurrentSlot();
    void askClearAll();
    void relabelAllRows();

    QWidget* modeContainer_ = nullptr;
    QTabBar* modeTabs_ = nullptr;
    QLabel* addWarning_ = nullptr;
    QGroupBox* placementGroup_ = nullptr;
    QPushButton* addSlotButton_ = nullptr;
    QPushButton* editModeButton_ = nullptr;
    QListWidget* slotList_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* clearAllButton_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QGroupBox* paramsGroup_ = nullptr;
    LengthSpinBox* lengthBox_ = nullptr;
    LengthSpinBox* widthBox_ = nullptr;
    LengthSpinBox* extrusionBox_ = nullptr;
    QLabel* rotationLabel_ = nullptr;
    QSlider* rotationSlider_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    bool syncingFromHandler_ = false;
};
