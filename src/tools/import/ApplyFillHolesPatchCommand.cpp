#include "tools/import/ApplyFillHolesPatchCommand.h"

#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "viewport/ISceneView.h"

#include <vtkPolyData.h>

namespace {

void announceSurfaceReplaced()
{
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(DefaultMeshSurfaceReplacedEvent{});
}

} // namespace

ApplyFillHolesPatchCommand::ApplyFillHolesPatchCommand(IMeshModule* meshModule, ortivex::ISceneView* view,
                                                       vtkSmartPointer<vtkPolyData> merged)
    : meshModule_(meshModule), view_(view), merged_(std::move(merged))
{
}

ApplyFillHolesPatchCommand::~ApplyFillHolesPatchCommand() = default;

bool ApplyFillHolesPatchCommand::execute()
{
    if (meshModule_ == nullptr || view_ == nullptr || merged_ == nullptr)
        return false;
    Mesh* current = scene::defaultMesh(meshModule_);
    if (current == nullptr)
        return false;
    meshBefore_ = std::make_shared<Mesh>(*current);
    current->polyData = merged_;
    current->mapper->SetInputData(merged_);
    announceSurfaceReplaced();
    view_->requestRender();
    return true;
}

void ApplyFillHolesPatchCommand::undo()
{
    if (meshBefore_ == nullptr || meshModule_ == nullptr || view_ == nullptr)
        return;
    if (Mesh* current = scene::defaultMesh(meshModule_))
        meshAfter_ = std::make_shared<Mesh>(*current);
    restore(*meshBefore_);
}

void ApplyFillHolesPatchCommand::redo()
{
    if (meshAfter_ == nullptr || meshModule_ == nullptr || view_ == nullptr)
        return;
    restore(*meshAfter_);
}

void ApplyFillHolesPatchCommand::restore(const Mesh& replacement)
{
    MeshHandler* handler = meshModule_->getMeshHandler();
    if (handler == nullptr)
        return;
    if (Mesh* current = scene::defaultMesh(meshModule_))
        view_->removeActor(current->actor);
    handler->meshes.erase("default");
    handler->setMesh("default", replacement);
    if (Mesh* stored = scene::defaultMesh(meshModule_))
        view_->addActor(stored->actor);
    announceSurfaceReplaced();
    view_->requestRender();
}
