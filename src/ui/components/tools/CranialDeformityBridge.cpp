/*
 * Stands between the event bus and the step's QML: a prediction event is copied into the members
 * the properties read, and refresh and select publish the other way.
 */
#include "ui/components/tools/CranialDeformityBridge.h"

#include "core/EventBus.h"
#include "core/HsdDeformityEvents.h"

CranialDeformityBridge::CranialDeformityBridge(EventBus* bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
    if (!bus_)
        return;
    predictionSubscription_
        = bus_->subscribe<HsdDeformityPredictionReadyEvent>([this](HsdDeformityPredictionReadyEvent& event) {
              // Members are set before the signal because four properties share this notifier and
              // bindings re-read them.
              cvai_ = event.cvai;
              ci_ = event.cephalicIndex;
              predictedGroup_ = event.group;
              valid_ = event.valid;
              Q_EMIT predictionChanged();
          });
}

CranialDeformityBridge::~CranialDeformityBridge()
{
    // The bus may outlive the bridge: no delivery must reach it afterwards.
    if (bus_ && predictionSubscription_ != 0)
        bus_->unsubscribe(predictionSubscription_);
}

void CranialDeformityBridge::refresh()
{
    if (bus_)
        bus_->publish(HsdDeformityMeasureRequestedEvent {});
}

void CranialDeformityBridge::select(int group)
{
    // Stored first, so receivers of the signals and the event read the new group.
    selectedGroup_ = group;
    Q_EMIT selectedGroupChanged();
    if (bus_)
        bus_->publish(HsdDeformityGroupSelectedEvent {group});
    Q_EMIT groupSelected(group);
}
