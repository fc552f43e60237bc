#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>

class EventBus;
class LengthSpinBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class SculptFalloffCanvas;

/// The panel of the sculpt step: the brush list with add and remove, the
/// active brush's type (Raise, Carve, Smooth), size, strength (mm) and
/// parametric falloff (x1 peak width, x2 falloff end, k hardness) with a live
/// preview, the paint history with "Undo Last Paint" and "Clear", a two-step
/// hint, usage tips, and an optional Paint / Region Select switch with the
/// region group.
///
/// The brushes live in the sculpt handler: the panel shows one row per brush
/// (row i is brush i), remembers the active row and shows that brush's
/// settings. Every user change leaves as a signal carrying the active brush
/// index; the mesh editing controller answers through setBrushSettings,
/// addBrushItem, removeBrushItem and selectBrushRow, which never emit. The
/// panel's only bus use: from its first show it lists SculptStrokeAppliedEvent
/// in the paint history (subscription of workspace lifetime, ended when the
/// panel is destroyed).
///
/// Ranges the panel enforces: size 1-100, strength 0-20 mm (slider holds
/// strength x 10), x1 0-0.95, x2 0.05-1, k 0.2-5 (sliders hold value x 100),
/// with x1 < x2 kept by moving the other value 0.01 away. Main thread only.
class SculptTool : public QWidget {
    Q_OBJECT
public:
    /// One brush row as the panel shows it.
    struct BrushItem {
        int index = 0;
        QString colourName; ///< "#rrggbb"
        QColor colour;
    };
    /// The settings last accepted by setBrushSettings (index -1 before any).
    struct BrushSettings {
        int index = -1;
        int type = 0;
        int size = 0;
        QColor colour;
        int smoothingPasses = 0;
        double strength = 0.0;
        float transitionMultiplier = 0.0f;
        double x1 = 0.0, x2 = 1.0, k = 1.0;
    };

    explicit SculptTool(QWidget* parent = nullptr);
    ~SculptTool() override;

    /// Shows one brush's settings without emitting anything; ignored unless
    /// `brushIndex` is the active brush (a late answer for a brush the user
    /// has left). `type` is clamped to 0-2; strength in mm.
    void setBrushSettings(int brushIndex, int type, int size, const QColor& color, int smoothingPasses,
        double strength, float transitionMultiplier, double x1, double x2, double k);
    /// Appends the row of a new brush ("Brush n - Raise") drawn in `color`;
    /// the current row stays. `colorName` is `color` as "#rrggbb".
    void addBrushItem(int brushIndex, const QString& colorName, const QColor& color);
    /// Removes that row and renumbers the rest (each keeps its type word);
    /// nothing for an index out of range. When the active brush's row is
    /// gone or moved, the row now current is reported as for a user's choice
    /// (activeBrushChanged, requestBrushSettings); beyond the end it is row 0.
    void removeBrushItem(int brushIndex);
    /// Makes `row` current (emitting activeBrushChanged and
    /// requestBrushSettings when it changes); nothing out of range.
    void selectBrushRow(int row);

    /// Older names of setBrushSettings and selectBrushRow.
    void applyBrushSettings(int index, int type, int size, const QColor& colour, int smoothingPasses,
        double strength, float transitionMultiplier, double x1, double x2, double k)
    {
        setBrushSettings(index, type, size, colour, smoothingPasses, strength, transitionMultiplier, x1, x2, k);
    }
    void selectBrushItem(int index) { selectBrushRow(index); }

    /// Shows or hides the Paint / Region Select switch; hiding returns the
    /// panel to Paint (region group hidden, paint section shown) without
    /// emitting paintModeActivated.
    void setModeSwitchVisible(bool visible);
    bool isModeSwitchVisible() const;

    /// One entry per brush row, in row order.
    QList<BrushItem> items() const;
    int selectedIndex() const;
    int activeBrushIndex() const { return activeBrushIndex_; }
    QColor brushColor() const { return brushColor_; }
    const BrushSettings& shownSettings() const { return shown_; }
    /// The paint history's rows, oldest first.
    QStringList historyRows() const;

    // Layout with the tool page's scroll area: the content's height for the width.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void sculptActivateRequested();
    void applySculptRequested();
    void undoLastStrokeRequested();
    void sculptSizeChanged(int brushIndex, int newSize);
    void sculptStrengthChanged(int brushIndex, double newStrength);
    void sculptTypeChanged(int brushIndex, int type);
    void brushColorChanged(int brushIndex, int r, int g, int b);
    void transitionMultiplierChanged(int brushIndex, double multiplier);
    void smoothingPassesChanged(int brushIndex, int passes);
    void parametricFalloffChanged(int brushIndex, double x1, double x2, double k);
    void addBrushRequested();
    void removeBrushRequested(int brushIndex);
    void activeBrushChanged(int brushIndex);
    void requestBrushSettings(int brushIndex);
    void regionSelectModeActivated();
    void paintModeActivated();
    void regionConfirmRequested();
    void regionClearRequested();

public slots:
    /// Appends the history row for a stroke made with the panel's current
    /// type, size and strength.
    void onStrokeApplied();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    void buildModeSwitch(QVBoxLayout* layout);
    void buildRegionGroup(QVBoxLayout* layout);
    void buildBrushRows(QVBoxLayout* layout);
    void buildHistoryRows(QVBoxLayout* layout);
    void buildFalloffGroup(QVBoxLayout* layout);
    void buildHiddenRows();
    void setupConnections();
    void connectFalloff();

    void onCurrentRowChanged(int row);
    void onRowDoubleClicked(QListWidgetItem* item);
    void onTypeTabChanged(int type);
    void onModeTabChanged(int mode);
    void onStrengthSlider(int value);
    void onStrengthBox(double value);
    void onFalloffBox(int which, double value);
    void applyFalloffValues();
    /// Asks for the history's undo; the row goes when the stroke was undone.
    void undoLastStroke();
    void onStrokeHistoryMoved(bool undone);
    void clearHistory();
    void pickColour();
    void showSwatch();

    void refreshHistoryState();
    void updateStageHint();
    void refreshActiveBrushItem();
    void updateBrushListHeight();
    void relayout();
    void setFalloffTitle(int row);
    QString typeWord(int type) const;

    int activeBrushIndex_ = 0;
    QColor brushColor_ {255, 0, 0};
    bool subscribed_ = false;
    std::uint64_t subscriptionId_ = 0;
    std::uint64_t historySubscriptionId_ = 0;
    QStringList undoneRows_; ///< rows of undone strokes, newest last, for redo
    std::weak_ptr<EventBus> subscribedBus_; ///< the bus the history subscription lives on
    BrushSettings shown_;

    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* modeContainer_ = nullptr;
    QTabBar* modeTabs_ = nullptr;
    QGroupBox* regionGroup_ = nullptr;
    QPushButton* regionClearButton_ = nullptr;
    QPushButton* regionConfirmButton_ = nullptr;
    QWidget* paintSection_ = nullptr;
    QLabel* stageHint_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QToolButton* removeButton_ = nullptr;
    QListWidget* brushList_ = nullptr;
    QTabBar* typeTabs_ = nullptr;
    QSlider* sizeSlider_ = nullptr;
    QSpinBox* sizeBox_ = nullptr;
    QLabel* strengthLabel_ = nullptr;
    QSlider* strengthSlider_ = nullptr;
    LengthSpinBox* strengthBox_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    QPushButton* historyClearButton_ = nullptr;
    QToolButton* historyToggle_ = nullptr;
    QListWidget* historyList_ = nullptr;
    QToolButton* falloffToggle_ = nullptr;
    QGroupBox* falloffGroup_ = nullptr;
    QLabel* falloffTitle_ = nullptr;
    QSlider* falloffSliders_[3] = {};     ///< x1, x2, k
    QDoubleSpinBox* falloffBoxes_[3] = {}; ///< x1, x2, k
    SculptFalloffCanvas* canvas_ = nullptr;
    QToolButton* tipsToggle_ = nullptr;
    QLabel* tipsLabel_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    // Rows built but placed in no layout: the values are held either way.
    QWidget* colourRow_ = nullptr;
    QLabel* colourSwatch_ = nullptr;
    QPushButton* pickColourButton_ = nullptr;
    QWidget* transitionRow_ = nullptr;
    QDoubleSpinBox* transitionBox_ = nullptr;
    QWidget* passesRow_ = nullptr;
    QSpinBox* passesBox_ = nullptr;
};
