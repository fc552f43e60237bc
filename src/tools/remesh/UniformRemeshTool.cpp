/*
 * Turns each remesh request from the bus into one asynchronous command, bracketed by busy events:
 * on before the command is built, off from its completion callback, or at once when there is no
 * command manager. Every command gets the same lineage object, which is how one press can relate
 * to the one before it.
 */
#include "tools/remesh/UniformRemeshTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/DensifyRemeshEvents.h"
#include "tools/common/MeshToolDependencies.h"
#include "tools/remesh/RemeshToolEvents.h"
#include "tools/remesh/UniformRemeshCommand.h"

#include <memory>

UniformRemeshTool::UniformRemeshTool(const MeshToolDependencies* dependencies)
    : deps_(dependencies)
    , lineage_(std::make_shared<UniformRemeshLineage>())
{
}

UniformRemeshTool::~UniformRemeshTool() = default;

void UniformRemeshTool::registerEvents()
{
    if (!deps_ || !deps_->bus)
        return;
    deps_->bus->subscribe<UniformRemeshRequestedEvent>(
        [this](UniformRemeshRequestedEvent&) { onUniformRemeshRequested(); });
}

void UniformRemeshTool::onUniformRemeshRequested()
{
    if (!deps_)
        return;
    EventBus* bus = deps_->bus;
    if (bus)
        bus->publish(UniformRemeshBusyEvent {true, false});
    if (!deps_->commands) {
        if (bus)
            bus->publish(UniformRemeshBusyEvent {false, false});
        return;
    }
    auto parameters = std::make_unique<IsotropicRemeshParams>();
    parameters->iterations = 2;
    parameters->targetEdgeLength = 0.0;
    auto command = std::make_unique<UniformRemeshCommand>(
        deps_->sceneModel, deps_->view(), std::move(parameters), lineage_);
    // The callback holds the bus pointer by value and not the tool, so the bus has to live until
    // the job has ended.
    deps_->commands->executeCommandAsync(std::move(command), [bus](bool recorded) {
        if (bus)
            bus->publish(UniformRemeshBusyEvent {false, recorded});
    });
}
