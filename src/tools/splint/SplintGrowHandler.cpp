/*
 * Turns grow requests from the event bus into a background job whose result becomes an undoable
 * command. applyGrow supplies the texts, the events, a command factory and the grow function, and
 * startSplintApply runs them through runner_, which deactivate cancels.
 */
#include "tools/splint/SplintGrowHandler.h"

#include "core/EventBus.h"
#include "tools/splint/SplintGrowCommand.h"
#include "tools/splint/SplintGrowEvents.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/geometry/SplintGrow.h"

#include <vtkPolyData.h>

#include <string>
#include <utility>

SplintGrowHandler::SplintGrowHandler(const SplintToolContext* context)
    : context_(context)
    , runner_(splint::splintJobServices(context))
{
}

SplintGrowHandler::~SplintGrowHandler() = default;

// The active flag is only reported through isActive; applyGrow does not test it.
void SplintGrowHandler::deactivate()
{
    active_ = false;
    runner_.cancel();
}

// The callbacks capture `this`, so the handler must live as long as the bus can deliver these
// events.
void SplintGrowHandler::subscribeEvents()
{
    if (!context_ || !context_->bus)
        return;
    context_->bus->subscribe<GrowActivateRequestedEvent>([this](GrowActivateRequestedEvent&) { activate(); });
    context_->bus->subscribe<ApplyGrowRequestedEvent>(
        [this](ApplyGrowRequestedEvent& e) { applyGrow(e.value, e.unitMode); });
}

void SplintGrowHandler::applyGrow(double value, int unitMode)
{
    splint::SplintApplySteps steps;
    steps.toolTitleKey = "tool_splint_grow";
    steps.progressKey = "splint_grow_status_fmt";
    splint::publishApplySteps<GrowStartedEvent, GrowProgressEvent, GrowFinishedEvent>(
        context_ ? context_->bus : nullptr, steps);
    // Built from the finished result; it reads the scene model and view from the context when
    // called, not when the request arrives.
    steps.command = [this, value, unitMode](vtkSmartPointer<vtkPolyData> before,
                        vtkSmartPointer<vtkPolyData> result, double unitFactor) {
        return std::make_unique<SplintGrowCommand>(context_->sceneModel, context_->view(), std::move(before),
            std::move(result), value, unitMode, unitFactor);
    };
    splint::startSplintApply(runner_, context_, std::move(steps),
        [value, unitMode](vtkPolyData* snapshot, double unitFactor, std::string* errorKey) {
            // Only a length needs the unit factor; a percentage is passed without it.
            return unitMode != 0 ? splint::growByPercent(snapshot, value, errorKey)
                                 : splint::growByMillimetres(snapshot, value, unitFactor, errorKey);
        });
}
