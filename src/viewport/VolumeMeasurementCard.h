#pragma once

#include "scene/MeasureToolEvents.h"
#include "viewport/MeasurementCard.h"

class EventBus;
class QLabel;

/// Card with the volume and surface area of the scan inside the measurement
/// box, in cm³ and cm² (or in³ and in², re-shown when the unit changes). An
/// invalid result shows "—" and stays visible; the cleared event hides it.
/// Main thread only.
class VolumeMeasurementCard : public MeasurementCard {
    Q_OBJECT
public:
    explicit VolumeMeasurementCard(QWidget* parent = nullptr);

    /// Subscribes the result and cleared events on `bus`, leaving a previous bus.
    void registerEvents(EventBus& bus);

    void showResult(const VolumeMeasurementCalculatedEvent& e);
    void clearResult();

    QString volumeText() const;
    QString areaText() const;
    QString hintText() const;

protected:
    void applyTheme() override;

private:
    void buildLayout();

    bool hasMeasurement_ = false;
    VolumeMeasurementCalculatedEvent lastResult_;
    QLabel* titleLabel_ = nullptr;
    QLabel* volumeCaption_ = nullptr;
    QLabel* volumeValue_ = nullptr;
    QLabel* areaCaption_ = nullptr;
    QLabel* areaValue_ = nullptr;
    QLabel* hintLabel_ = nullptr;
};
