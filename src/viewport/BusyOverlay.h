#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class EventBus;
class QLabel;
class QProgressBar;
class QTimer;

/// Input-blocking layer over the 3D viewport while background tasks run.
///
/// Counts BackgroundTaskStartedEvent against BackgroundTaskFinishedEvent. From
/// the first start it covers its parent and swallows mouse, wheel and key
/// input; after 150 ms it dims the area and shows a card with a spinner, the
/// task's label, a progress bar and, when the history refused a change, a
/// "wait for it to finish" hint. A refused change with no task running
/// becomes a 3 s viewport hint (OverlayHintRequestedEvent) instead.
///
/// Driven only by the four bus events; the bus given to registerEvents must
/// outlive the overlay. Main thread only.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    /// The turning arc of the card.
    class SpinnerWidget : public QWidget {
    public:
        explicit SpinnerWidget(QWidget* parent = nullptr);
        void setAngle(int degrees) { angle = degrees; }
        int currentAngle() const { return angle; }

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        int angle = 0;
    };

    explicit BusyOverlay(QWidget* parent = nullptr);
    ~BusyOverlay() override;

    /// Subscribes the overlay's four events on `bus` (called once).
    void registerEvents(EventBus& bus);

    /// For work that holds the main thread, where the 150 ms timer could not
    /// fire before it ends: counts one task like a start event, shows the
    /// dimmed card with `label` (the generic text when empty) at once and
    /// paints it before returning, so it is on screen while the caller works.
    void beginBlockingTask(const QString& label);
    /// Ends a task begun with beginBlockingTask (as a finish event does).
    /// A start event marked holdsMainThread begins such a task too.
    void endBlockingTask();

    /// Running tasks as counted from the events.
    int activeTaskCount() const { return activeTasks; }
    /// Whether the dimmed card state is on (after the 150 ms delay or a refusal).
    bool isCardShown() const { return cardShown; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onTaskStarted(const std::string& label);
    void onTaskProgress(int percent);
    void onTaskFinished();
    void onHistoryRejected();
    void onShowDelayElapsed();
    void onHintElapsed();
    void onSpinTick();
    void showCardNow();
    void centreCard();

    QWidget* card = nullptr;
    SpinnerWidget* spinner = nullptr;
    QLabel* messageLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* hintLabel = nullptr;
    QTimer* spinTimer = nullptr;
    QTimer* hintTimer = nullptr;
    QTimer* showDelayTimer = nullptr;
    int angle = 0;
    int activeTasks = 0;
    bool cardShown = false;
    EventBus* bus = nullptr;
    std::vector<std::uint64_t> subscriptions;
};
