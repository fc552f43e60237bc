#pragma once

#include <QWidget>

class EventBus;

/// Card in the viewport's bottom-right corner that shows the volume measurement result.
/// Hidden until its tool shows it; sized by its size hint.
/// Main thread only.
class VolumeMeasurementCard : public QWidget {
    Q_OBJECT
public:
    explicit VolumeMeasurementCard(QWidget* parent = nullptr);

    /// Subscribes the card's own events on `bus` (the bus must outlive the card).
    void registerEvents(EventBus& bus);

    QSize sizeHint() const override;

private:
    EventBus* bus_ = nullptr;
};
