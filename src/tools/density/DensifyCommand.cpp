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
    recorded_ = false;
    result_ = nullptr;
    if (!sceneModel_ || !sceneView_ || !settings_)
        return false;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh || !mesh->polyData)
        return false;
    before_ = std::make_shared<Mesh>(*mesh);
    working_ = deepCopyPolyData(mesh->polyData);
    return true;
}

void DensifyCommand::run()
{
    if (!settings_ || !working_)
        return;
    beforeStats_ = settings_->measure(working_);
    result_ = settings_->densify(working_, level_);
}

bool DensifyCommand::finish()
{
    working_ = nullptr;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    const bool unchanged = !result_ || result_->GetNumberOfCells() == 0
        || result_->GetNumberOfCells() == beforeStats_.triangleCount;
    if (unchanged || !mesh) {
        release();
        return false;
    }
    mesh->polyData = std::move(result_);
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        mesh->mapper->Modified();
    }
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(DefaultMeshSurfaceReplacedEvent {});
    sceneView_->requestRender();
    result_ = nullptr;
    recorded_ = true;
    return true;
}

void DensifyCommand::release()
{
    result_ = nullptr;
    before_.reset();
}

void DensifyCommand::undo()
{
    if (!before_ || !sceneModel_ || !sceneView_)
        return;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh)
        return;
    after_ = std::make_shared<Mesh>(*mesh);
    install(before_);
}

void DensifyCommand::redo()
{
    if (!after_ || !sceneModel_ || !sceneView_ || !scene::defaultMesh(sceneModel_))
        return;
    install(after_);
}

void DensifyCommand::install(const std::shared_ptr<Mesh>& snapshot)
{
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    mesh->polyData = deepCopyPolyData(snapshot->polyData);
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        mesh->mapper->Modified();
    }
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(DefaultMeshSurfaceReplacedEvent {});
    publishDensityChecked(mesh);
    sceneView_->requestRender();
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
