#pragma once

#include <QWidget>

class EventBus;

/// Overlay that covers its parent while background work runs.
/// Hidden until shown; main thread only.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget* parent = nullptr);

    /// Subscribes the overlay's own events on `bus` (the bus must outlive it).
    void registerEvents(EventBus& bus);

private:
    EventBus* bus_ = nullptr;
};
