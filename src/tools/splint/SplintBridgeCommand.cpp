/*
 * Installs the bridged surface on execute and redo and puts the earlier one back on undo, all
 * through history_, which gets the before surface in the constructor and reports changes back to
 * the handler.
 */
#include "tools/splint/SplintBridgeCommand.h"

#include "tools/splint/SplintBridgeHandler.h"

#include <vtkPolyData.h>

#include <utility>

SplintBridgeCommand::SplintBridgeCommand(SplintBridgeHandler* handler,
    std::shared_ptr<const std::atomic<bool>> handlerAlive, IMeshModule* meshModule,
    ortivex::ISceneView* sceneView, vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> after)
    : handler_(handler)
    , handlerAlive_(std::move(handlerAlive))
    , meshModule_(meshModule)
    , sceneView_(sceneView)
    , after_(std::move(after))
    , history_(SurfaceSwapStyle {.afterChange = [this](Mesh&) { notifyHandler(); }})
{
    history_.captureBefore(std::move(before));
}

void SplintBridgeCommand::notifyHandler()
{
    // The token is tested before handler_ is used, since the command can outlive the handler; the
    // acquire load pairs with the release store in the handler's destructor.
    if (handler_ && handlerAlive_ && handlerAlive_->load(std::memory_order_acquire))
        handler_->resetAfterMeshChange();
}

bool SplintBridgeCommand::execute()
{
    if (!history_.hasBefore())
        return false;
    return history_.install(meshModule_, sceneView_, after_);
}

void SplintBridgeCommand::undo()
{
    history_.undo(meshModule_, sceneView_);
}

void SplintBridgeCommand::redo()
{
    history_.redo(meshModule_, sceneView_);
}
