#pragma once

#include "scene/MeasureToolEvents.h"
#include "viewport/MeasurementCard.h"

#include <vector>

class EventBus;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
struct PerimeterRingPointerEvent;

/// Card of the perimeter ring tool, visible while the tool is active: one row
/// per ring (name and perimeter; a click selects it), an editor of the
/// selected ring's height and tilts (typed, or scrubbed by dragging the
/// labels: Shift fine, Ctrl coarse), "Level" and "Delete", and a usage hint.
/// While the pointer hovers a ring in the viewport it shows a tooltip with the
/// ring's values and its differences to the other rings. Updates are
/// coalesced by a 16 ms timer. Talks to the tool only through the bus.
/// Main thread only.
class PerimeterRingCard : public MeasurementCard {
    Q_OBJECT
public:
    explicit PerimeterRingCard(QWidget* parent = nullptr);

    /// Subscribes the ring updates and pointer events on `bus`, leaving a previous bus.
    void registerEvents(EventBus& bus);

    void onRingsUpdated(const PerimeterRingsUpdatedEvent& e);
    void onPointer(const PerimeterRingPointerEvent& e);
    /// Applies the pending changes at once (the timer's work).
    void applyPending();

    // ---- state for the viewport and tests ---------------------------------------------
    int rowCount() const { return static_cast<int>(rowButtons_.size()); }
    QString rowText(int index) const;
    bool rowChecked(int index) const;
    QPushButton* rowButton(int index) const { return rowButtons_.at(static_cast<std::size_t>(index)); }
    bool editorVisible() const;
    QString hintText() const;
    QString tooltipText() const { return tooltipText_; }
    bool tooltipShown() const { return tooltipShown_; }
    QDoubleSpinBox* heightSpin() const { return heightSpin_; }
    QDoubleSpinBox* sagittalSpin() const { return sagittalSpin_; }
    QDoubleSpinBox* coronalSpin() const { return coronalSpin_; }
    QLabel* heightLabel() const { return heightLabel_; }
    QPushButton* levelButton() const { return levelButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }

protected:
    void applyTheme() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void scheduleApply();
    void rebuildRows();
    void updateRowTexts();
    bool updateEditor();
    void updateTooltip();
    QString ringRowText(const PerimeterRingInfo& ring) const;
    const PerimeterRingInfo* findRing(int id) const;
    void publishEdit(int field, double value, bool live);
    QDoubleSpinBox* spinForField(int field) const;

    std::vector<PerimeterRingInfo> rings_;
    int selectedRingId_ = -1;
    bool toolActive_ = false;
    QTimer* coalesceTimer_ = nullptr;
    bool rowsDirty_ = true;
    bool editorDirty_ = true;
    bool tooltipDirty_ = true;
    bool hoverActive_ = false;
    int hoverRingId_ = -1;
    int hoverPart_ = 0;
    int hoverX_ = 0;
    int hoverY_ = 0;
    bool tooltipShown_ = false;
    QString tooltipText_;
    int tooltipX_ = 0;
    int tooltipY_ = 0;
    bool scrubbing_ = false;
    int scrubField_ = 0;
    QDoubleSpinBox* scrubSpinBox_ = nullptr;
    double scrubStartValue_ = 0;
    double scrubStartX_ = 0;

    QLabel* titleLabel_ = nullptr;
    QWidget* rowsContainer_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<QPushButton*> rowButtons_;
    QWidget* editorPanel_ = nullptr;
    QLabel* heightLabel_ = nullptr;
    QLabel* sagittalLabel_ = nullptr;
    QLabel* coronalLabel_ = nullptr;
    QDoubleSpinBox* heightSpin_ = nullptr;
    QDoubleSpinBox* sagittalSpin_ = nullptr;
    QDoubleSpinBox* coronalSpin_ = nullptr;
    QPushButton* levelButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QLabel* hintLabel_ = nullptr;
};
