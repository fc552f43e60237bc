/*
 * Turns the panel's calls into bus events and keeps the step and the two parameters. Confirming
 * the region and then the line leads from step 1 to 3, where a changed parameter publishes a new
 * preview; committing or clearing returns to 1.
 */
#include "ui/components/tools/RegionPushBridge.h"

#include "core/EventBus.h"
#include "core/RegionPushEvents.h"
#include "core/ToolId.h"
#include "core/ViewportEvents.h"

RegionPushBridge::RegionPushBridge(EventBus* bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
}

void RegionPushBridge::activate()
{
    if (!bus_)
        return;
    bus_->publish(SetActiveToolEvent {toolId(ToolType::RegionPush)});
    // Resumes where the user left off: step 1 gives mode 0, steps 2 and 3 give mode 1.
    bus_->publish(RegionPushSetModeEvent {step_ > 1 ? 1 : 0});
}

void RegionPushBridge::deactivate()
{
    if (bus_)
        bus_->publish(SetActiveToolEvent {toolId(ToolType::HsdSlice)});
}

void RegionPushBridge::confirmRegion()
{
    if (!bus_)
        return;
    bus_->publish(RegionPushConfirmRegionEvent {});
    bus_->publish(RegionPushSetModeEvent {1});
    setStep(2);
}

void RegionPushBridge::confirmLine()
{
    if (!bus_)
        return;
    bus_->publish(RegionPushConfirmLineEvent {});
    setStep(3);
    publishPreview();
}

void RegionPushBridge::setDepth(double mm)
{
    // An equal value ends here, so a control that writes back what it was just told starts no loop
    // and no second preview.
    if (mm == depth_)
        return;
    depth_ = mm;
    Q_EMIT paramsChanged();
    if (step_ > 2)
        publishPreview();
}

void RegionPushBridge::setProfile(double profile)
{
    if (profile == profile_)
        return;
    profile_ = profile;
    Q_EMIT paramsChanged();
    if (step_ > 2)
        publishPreview();
}

void RegionPushBridge::commit()
{
    if (step_ <= 2)
        return;
    if (bus_)
        bus_->publish(RegionPushCommitEvent {});
    step_ = 1;
    Q_EMIT stepChanged();
}

void RegionPushBridge::clear()
{
    if (!bus_)
        return;
    bus_->publish(RegionPushClearEvent {});
    setStep(1);
}

void RegionPushBridge::setStep(int step)
{
    if (step == step_)
        return;
    step_ = step;
    Q_EMIT stepChanged();
}

void RegionPushBridge::publishPreview()
{
    if (bus_)
        bus_->publish(RegionPushApplyEvent {depth_, profile_});
}
