#pragma once

#include "scene/MeasureToolEvents.h"
#include "viewport/MeasurementCard.h"

class EventBus;
class QLabel;

/// Card with the distance measurement: the surface distance over the picked
/// points, the number of points and the first-to-last distances in the
/// transverse, sagittal and coronal planes, in the chosen unit (re-shown when
/// the unit changes). Shown by each update, hidden by the cleared event.
/// Main thread only.
class DistanceMeasurementCard : public MeasurementCard {
    Q_OBJECT
public:
    explicit DistanceMeasurementCard(QWidget* parent = nullptr);

    /// Subscribes the update and cleared events on `bus`, leaving a previous bus.
    void registerEvents(EventBus& bus);

    void showResult(const DistanceMeasurementUpdatedEvent& e);
    void clearResult();

    QString captionText() const;
    QString valueText() const;
    QString pointCountText() const;
    /// Plane value texts: 0 XY, 1 YZ, 2 XZ.
    QString planeValueText(int index) const;
    QString hintText() const;

protected:
    void applyTheme() override;

private:
    void buildLayout();
    void onUnitChanged();

    bool hasMeasurement_ = false;
    DistanceMeasurementUpdatedEvent lastResult_;
    QLabel* titleLabel_ = nullptr;
    QLabel* captionLabel_ = nullptr;
    QLabel* valueLabel_ = nullptr;
    QLabel* pointCountLabel_ = nullptr;
    QWidget* planePanel_ = nullptr;
    QLabel* planeNames_[3] = {nullptr, nullptr, nullptr};
    QLabel* planeValues_[3] = {nullptr, nullptr, nullptr};
    QLabel* hintLabel_ = nullptr;
};
