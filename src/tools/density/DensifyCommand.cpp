/*
 * Carries one densification from a private copy of the scan to an installed, undoable surface. The
 * worker stage touches only the copy, the settings and the command's own results, while the live
 * mesh is read and replaced in the stages before and after it. The figures measured in run are
 * what finish later judges the result by. Undo and redo go through the history snapshots and then
 * announce the density of the restored surface.
 */
#include "tools/density/DensifyCommand.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "viewport/ISceneView.h"

#include <vtkPolyData.h>

#include <utility>

MeshDensityCheckedEvent densityCheckedEventOf(const MeshDensityStats& stats)
{
    MeshDensityCheckedEvent event;
    event.meanEdgeLength = stats.meanEdgeLength;
    event.triangleCount = stats.triangleCount;
    event.pointCount = stats.pointCount;
    event.level = stats.level == MeshDensityLevel::Low ? 0 : stats.level == MeshDensityLevel::Medium ? 1 : 2;
    return event;
}

DensifyCommand::DensifyCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
    std::unique_ptr<MeshDensityService> settings, int level)
    : sceneModel_(sceneModel)
    , sceneView_(sceneView)
    , settings_(std::move(settings))
    , level_(level)
{
}

DensifyCommand::~DensifyCommand() = default;

bool DensifyCommand::prepare()
{
    // Clears the outcome of an earlier run, so a refused prepare leaves nothing that looks
    // recorded.
    recorded_ = false;
    result_ = nullptr;
    if (!sceneModel_ || !sceneView_ || !settings_)
        return false;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh || !mesh->polyData)
        return false;
    // The snapshot must be taken while the mesh still holds its old surface; undo returns to it.
    history_.captureBefore(*mesh);
    working_ = deepCopyPolyData(mesh->polyData);
    return true;
}

void DensifyCommand::run()
{
    if (!settings_ || !working_)
        return;
    beforeStats_ = settings_->measure(working_);
    // A scan finer than the target stays as it is, also when it holds
    // polygons other than triangles that a copy would count differently.
    if (settings_->finerThanTarget(beforeStats_, level_))
        return;
    result_ = settings_->densify(working_, level_);
}

bool DensifyCommand::finish()
{
    working_ = nullptr;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    // The comparison uses the triangulated count, not the input's cell count: 10 quads measure as
    // 20 triangles, so a result of 20 triangles counts as unchanged.
    const bool unchanged = !result_ || result_->GetNumberOfCells() == 0
        || result_->GetNumberOfCells() == beforeStats_.triangleCount;
    if (unchanged || !mesh) {
        // Nothing was installed, so the snapshot has no use and its memory is given back.
        release();
        return false;
    }
    installDefaultMeshSurface(*mesh, std::move(result_), sceneView_);
    result_ = nullptr;
    recorded_ = true;
    return true;
}

void DensifyCommand::release()
{
    result_ = nullptr;
    history_.release();
}

void DensifyCommand::undo()
{
    if (history_.undo(sceneModel_, sceneView_))
        publishDensityChecked(scene::defaultMesh(sceneModel_));
}

void DensifyCommand::redo()
{
    if (history_.redo(sceneModel_, sceneView_))
        publishDensityChecked(scene::defaultMesh(sceneModel_));
}

void DensifyCommand::publishDensityChecked(Mesh* mesh) const
{
    if (!mesh || !mesh->polyData || !settings_)
        return;
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(densityCheckedEventOf(settings_->measure(mesh->polyData)));
}

std::string DensifyCommand::taskLabel() const
{
    return Lang::tr("sys_cmd_densify_busy").toStdString();
}
