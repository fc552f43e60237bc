#include "tools/common/DefaultMeshSurfaceSwap.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "viewport/ISceneView.h"

#include <vtkPolyData.h>

#include <utility>

void installDefaultMeshSurface(Mesh& mesh, vtkSmartPointer<vtkPolyData> surface, ortivex::ISceneView* view)
{
    mesh.polyData = std::move(surface);
    if (mesh.mapper) {
        mesh.mapper->SetInputData(mesh.polyData);
        mesh.mapper->Modified();
    }
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(DefaultMeshSurfaceReplacedEvent {});
    if (view)
        view->requestRender();
}

void DefaultMeshSurfaceHistory::captureBefore(const Mesh& mesh) { before_ = std::make_shared<Mesh>(mesh); }

void DefaultMeshSurfaceHistory::release()
{
    before_.reset();
    after_.reset();
}

bool DefaultMeshSurfaceHistory::undo(IMeshModule* sceneModel, ortivex::ISceneView* view)
{
    Mesh* mesh = scene::defaultMesh(sceneModel);
    if (!before_ || !view || !mesh)
        return false;
    after_ = std::make_shared<Mesh>(*mesh);
    installDefaultMeshSurface(*mesh, deepCopyPolyData(before_->polyData), view);
    return true;
}

bool DefaultMeshSurfaceHistory::redo(IMeshModule* sceneModel, ortivex::ISceneView* view)
{
    Mesh* mesh = scene::defaultMesh(sceneModel);
    if (!after_ || !view || !mesh)
        return false;
    installDefaultMeshSurface(*mesh, deepCopyPolyData(after_->polyData), view);
    return true;
}
