#include "tools/remesh/UniformRemeshCommand.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "viewport/ISceneView.h"

#include <vtkPolyData.h>

#include <utility>

namespace {

void installPolyData(Mesh& mesh, vtkSmartPointer<vtkPolyData> surface, ortivex::ISceneView& view)
{
    mesh.polyData = std::move(surface);
    if (mesh.mapper) {
        mesh.mapper->SetInputData(mesh.polyData);
        mesh.mapper->Modified();
    }
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(DefaultMeshSurfaceReplacedEvent {});
    view.requestRender();
}

} // namespace

UniformRemeshCommand::UniformRemeshCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
    std::unique_ptr<IsotropicRemeshParams> parameters)
    : sceneModel_(sceneModel)
    , sceneView_(sceneView)
    , parameters_(std::move(parameters))
{
}

UniformRemeshCommand::~UniformRemeshCommand() = default;

bool UniformRemeshCommand::prepare()
{
    recorded_ = false;
    if (!sceneModel_ || !sceneView_ || !parameters_)
        return false;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh || !mesh->polyData)
        return false;
    before_ = std::make_shared<Mesh>(*mesh);
    working_ = deepCopyPolyData(mesh->polyData);
    return true;
}

void UniformRemeshCommand::run()
{
    if (!parameters_ || !working_)
        return;
    stats_ = IsotropicRemeshStats {};
    result_ = isotropicRemesh(*parameters_, working_, &stats_);
}

bool UniformRemeshCommand::finish()
{
    working_ = nullptr;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    const bool unchanged = !result_ || result_->GetNumberOfCells() == 0
        || (result_->GetNumberOfCells() == stats_.inputCells
            && result_->GetNumberOfPoints() == stats_.inputPoints);
    if (unchanged || !mesh) {
        before_.reset();
        result_ = nullptr;
        return false;
    }
    installPolyData(*mesh, std::move(result_), *sceneView_);
    result_ = nullptr;
    recorded_ = true;
    return true;
}

void UniformRemeshCommand::undo()
{
    if (!before_ || !sceneModel_ || !sceneView_)
        return;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh)
        return;
    after_ = std::make_shared<Mesh>(*mesh);
    install(before_);
}

void UniformRemeshCommand::redo()
{
    if (!after_ || !sceneModel_ || !sceneView_ || !scene::defaultMesh(sceneModel_))
        return;
    install(after_);
}

void UniformRemeshCommand::install(const std::shared_ptr<Mesh>& snapshot)
{
    installPolyData(*scene::defaultMesh(sceneModel_), deepCopyPolyData(snapshot->polyData), *sceneView_);
}

std::string UniformRemeshCommand::taskLabel() const
{
    return Lang::tr("uniform_remesh_busy").toStdString();
}
