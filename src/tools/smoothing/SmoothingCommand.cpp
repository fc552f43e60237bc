#include "tools/smoothing/SmoothingCommand.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/smoothing/MeasurementPreservingSmoother.h"
#include "viewport/ISceneView.h"

#include <vtkPolyData.h>

#include <utility>

namespace {

void publishSurfaceReplaced()
{
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(DefaultMeshSurfaceReplacedEvent {});
}

} // namespace

SmoothingCommand::SmoothingCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
    std::unique_ptr<MeasurementPreservingSmoother> smoother, SmoothingParameters parameters)
    : sceneModel_(sceneModel)
    , sceneView_(sceneView)
    , smoother_(std::move(smoother))
    , parameters_(parameters)
{
}

SmoothingCommand::~SmoothingCommand() = default;

bool SmoothingCommand::prepare()
{
    recorded_ = false;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh || !mesh->polyData || !smoother_)
        return false;
    before_ = deepCopyPolyData(mesh->polyData);
    working_ = deepCopyPolyData(mesh->polyData);
    return true;
}

void SmoothingCommand::run()
{
    if (!smoother_ || !working_)
        return;
    smoother_->setParameters(parameters_);
    smoother_->smooth(working_);
}

bool SmoothingCommand::finish()
{
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh || !working_) {
        before_ = nullptr;
        working_ = nullptr;
        return false;
    }
    // The worker's object becomes the scan: no copy back.
    mesh->polyData = std::move(working_);
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        mesh->mapper->Modified();
    }
    publishSurfaceReplaced();
    if (sceneView_)
        sceneView_->requestRender();
    recorded_ = true;
    return true;
}

void SmoothingCommand::undo()
{
    Mesh* mesh = sceneView_ ? scene::defaultMesh(sceneModel_) : nullptr;
    if (!before_ || !mesh)
        return;
    after_ = deepCopyPolyData(mesh->polyData);
    install(before_);
}

void SmoothingCommand::redo()
{
    if (!after_ || !sceneView_ || !scene::defaultMesh(sceneModel_))
        return;
    install(after_);
}

void SmoothingCommand::install(vtkPolyData* surface)
{
    scene::defaultMesh(sceneModel_)->replacePolyData(surface);
    publishSurfaceReplaced();
    sceneView_->requestRender();
}

std::string SmoothingCommand::taskLabel() const
{
    return Lang::tr("sys_cmd_smoothing_busy").toStdString();
}
