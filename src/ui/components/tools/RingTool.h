#pragma once

#include "core/RingPanelEvents.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class EventBus;
class LengthSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
class QTableWidgetItem;

/// The panel of the ring step: switches the ring tool on, adds and removes
/// constriction rings, shows each ring's perimeter before and after
/// constriction, sets the selected ring's constriction (percent, 0..50, or as
/// a target circumference in mm) and the entry transition distance, and asks
/// for the constriction to be applied.
///
/// Requests leave as Qt signals. Unlike most panels it also uses the
/// process-wide event bus: it follows the ring handler's table
/// (RingUiStateChangedEvent), the selected ring's percentage, the end of a
/// constriction, the active tool and the workspace step, and asks for the
/// table with RingUiStateRequestedEvent. Lengths are millimetres throughout
/// and shown in the current unit. Main thread only.
class RingTool : public QWidget {
    Q_OBJECT
public:
    explicit RingTool(QWidget* parent = nullptr);
    ~RingTool() override;

    /// (Re)subscribes the panel's five bus handlers on the process-wide bus
    /// (exactly one subscription per event however often it is called), then
    /// requestRingUiState(true). Nothing when no bus exists.
    void subscribeToEvents();
    /// Publishes RingUiStateRequestedEvent; with `resetFirst` a reset of the
    /// constriction display to 0 % is queued first. Nothing without a bus.
    void requestRingUiState(bool resetFirst);

    /// The target circumference the user entered, in mm: applied when it lies
    /// in (0, initial perimeter of the selected ring], otherwise the box
    /// returns to its previous value and nothing is emitted.
    void enterTargetCircumference(double mm);

    /// The ring table's look for the light or dark theme; called after the
    /// Toolbox's theme pass. The light look is the panel's own table sheet.
    void setDarkMode(bool dark);

    QPushButton* activateButton() const { return activateButton_; }
    QPushButton* removeButton() const { return removeButton_; }
    QTableWidget* ringTable() const { return table_; }
    QSlider* constrictionSlider() const { return slider_; }
    QLabel* constrictionLabel() const { return sliderValueLabel_; }
    LengthSpinBox* targetCircumferenceBox() const { return targetBox_; }
    LengthSpinBox* entryDistanceBox() const { return entryBox_; }
    QLabel* statusLabel() const { return statusLabel_; }

signals:
    void ringActivateRequested();
    void ringDeactivateRequested();
    void addSingleRingRequested();
    void removeSelectedRingRequested();
    void ringSelectionChanged(int ringId);
    /// Constriction of the selected ring in percent (0..50).
    void constrictionValueChanged(double value);
    /// Entry transition distance in whole millimetres.
    void entryTransitionDistanceChanged(int value);
    void applyConstrictionRequested();
    // The transition style, softness and post-smoothing settings have no
    // controls on this panel; the signals stay for the ring binder and are
    // never emitted.
    void falloffTypeChanged(int index);
    void falloffSoftnessChanged(int value);
    void smoothingIterationsChanged(int value);

private:
    void setupUi();
    void setupConnections();
    void unsubscribeAll();
    void retranslateUnitTexts();
    /// Breaks each header into the lines its column's width needs.
    void layOutHeaders();
    /// layOutHeaders once the current layout has settled (one pending call).
    void layOutHeadersLater();

    void populateRingTable(const std::vector<RingUiRow>& rows);
    void setConstrictionDisplay(double percent);
    void updateTargetCircumference(double percent);
    void onSliderMoved(int value);
    void onTargetEditingFinished();
    void onRowSelected();
    void onCellEdited(QTableWidgetItem* item);
    void onDeleteShortcut();
    void onConstrictionCompleted(const ConstrictionCompletedEvent& event);
    void onActiveToolChanged(int toolId);
    void onWorkspaceStepChanged();
    void publishStateRequest();

    QPushButton* activateButton_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QTableWidget* table_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* sliderValueLabel_ = nullptr;
    LengthSpinBox* targetBox_ = nullptr;
    LengthSpinBox* entryBox_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;

    std::weak_ptr<EventBus> bus_;
    std::array<std::uint64_t, 5> subscriptions_ {};
    bool tableUpdating = false;
    double selectedInitialPerimeter = 0.0;
    double selectedConstrictionPercent = 0.0;
    double shownTarget_ = 0.0; ///< mm, the value the target box was last given
    bool headerLayoutPending_ = false;
};
