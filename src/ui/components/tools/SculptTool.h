#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

/// The sculpt panel: the brush list and the settings of the selected brush.
///
/// So far a thin panel: it keeps the brush items and the last settings shown
/// through its operations (which never emit); the list and editors come with
/// the panel's full layout. Its signals are the requests the connection
/// wiring forwards to the mesh editing controller and the bus. Main thread
/// only.
class SculptTool : public QWidget {
    Q_OBJECT
public:
    struct BrushItem {
        int index = 0;
        QString colourName; ///< "#rrggbb"
        QColor colour;
    };
    /// The settings last shown for one brush.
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

    void addBrushItem(int index, const QString& colourName, const QColor& colour);
    /// Removes the item of that brush; later items move down one index.
    void removeBrushItem(int index);
    void selectBrushItem(int index);
    void applyBrushSettings(int index, int type, int size, const QColor& colour, int smoothingPasses,
        double strength, float transitionMultiplier, double x1, double x2, double k);

    /// Shows or hides the Paint / Region Select switch; hiding returns the
    /// panel to paint mode without emitting paintModeActivated (the thin
    /// panel is always in paint mode, so only the switch state is kept).
    void setModeSwitchVisible(bool visible);
    bool isModeSwitchVisible() const { return modeSwitchVisible_; }

    const QList<BrushItem>& items() const { return items_; }
    int selectedIndex() const { return selected_; }
    const BrushSettings& shownSettings() const { return shown_; }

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

private:
    QList<BrushItem> items_;
    bool modeSwitchVisible_ = true;
    int selected_ = -1;
    BrushSettings shown_;
};
