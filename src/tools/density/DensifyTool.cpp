/*
 * Turns a densify request into a background command and tells the bus when the work starts and
 * ends. One settings object is built per request and used for both the command and the closing
 * measurement, so the two judge the scan by the same target.
 */
#include "tools/density/DensifyTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/MeshLookup.h"
#include "tools/density/DensifyCommand.h"
#include "tools/density/DensifyToolEvents.h"
#include "tools/common/MeshToolDependencies.h"

#include <memory>

DensifyTool::DensifyTool(const MeshToolDependencies* dependencies)
    : deps_(dependencies)
{
}

void DensifyTool::registerEvents()
{
    if (!deps_ || !deps_->bus)
        return;
    // The handler keeps a raw `this`, so the tool must live as long as the subscription can fire.
    deps_->bus->subscribe<DensifyRequestedEvent>([this](DensifyRequestedEvent& e) {
        onDensifyRequested(e.level, e.targetEdgeLength, e.targetVertexCount);
    });
}

MeshDensityService DensifyTool::settingsFor(double targetEdgeLength, std::int64_t targetVertexCount)
{
    MeshDensityService settings;
    settings.targetEdgeLength = targetEdgeLength;
    settings.targetVertexCount = targetVertexCount;
    settings.maxTriangleCount = 5000000;
    settings.maxPasses = 16;
    settings.lowDensityEdgeLength = 1.5;
    settings.mediumDensityEdgeLength = 1.2;
    settings.maxLinearLevel = 4;
    return settings;
}

void DensifyTool::onDensifyRequested(int level, double targetEdgeLength, std::int64_t targetVertexCount)
{
    if (!deps_)
        return;
    const MeshDensityService settings = settingsFor(targetEdgeLength, targetVertexCount);
    if (deps_->bus)
        deps_->bus->publish(DensifyBusyEvent {true, false, {}});
    // Busy has already been announced, so this path must also go through onDensifyFinished, or
    // listeners would stay busy.
    if (!deps_->commands) {
        onDensifyFinished(false, settings, level);
        return;
    }
    auto command = std::make_unique<DensifyCommand>(
        deps_->sceneModel, deps_->view(), std::make_unique<MeshDensityService>(settings), level);
    // Settings and level are captured by value because the callback can run after this function
    // has returned and its locals are gone.
    deps_->commands->executeCommandAsync(std::move(command),
        [this, settings, level](bool recorded) { onDensifyFinished(recorded, settings, level); });
}

void DensifyTool::onDensifyFinished(bool recorded, const MeshDensityService& settings, int level)
{
    if (!deps_ || !deps_->bus)
        return;
    Mesh* mesh = scene::defaultMesh(deps_->sceneModel);
    DensifyBusyEvent done {false, recorded, {}};
    if (mesh && mesh->polyData) {
        const MeshDensityStats stats = settings.measure(mesh->polyData);
        deps_->bus->publish(densityCheckedEventOf(stats));
        // An unrecorded job alone does not prove the scan was fine enough, since a refused or
        // failed job ends the same way; the target is therefore checked again on the current
        // surface.
        if (!recorded && settings.finerThanTarget(stats, level))
            done.noteKey = "densify_already_fine";
    }
    deps_->bus->publish(done);
}
