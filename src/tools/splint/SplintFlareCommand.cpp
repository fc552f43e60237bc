/*
 * Installs a finished flare result on the mesh and takes it back again. The constructor stores
 * both surfaces, and execute, undo and redo then only pass the module and view to the history
 * member, whose change callback redraws the handler's overlays.
 */
#include "tools/splint/SplintFlareCommand.h"

#include "tools/splint/SplintFlareHandler.h"

#include <vtkPolyData.h>

#include <utility>

// The callback captures this, so the command must stay at one address for as long as history_ can
// call it.
SplintFlareCommand::SplintFlareCommand(SplintFlareHandler* handler,
    std::shared_ptr<const std::atomic<bool>> handlerAlive, IMeshModule* meshModule,
    ortivex::ISceneView* sceneView, vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> after,
    std::vector<splintFlare::FlareSegment> segments, splintFlare::GlobalFlareParams params)
    : handler_(handler)
    , handlerAlive_(std::move(handlerAlive))
    , meshModule_(meshModule)
    , sceneView_(sceneView)
    , after_(std::move(after))
    , segments_(std::move(segments))
    , params_(params)
    , history_(SurfaceSwapStyle {.afterChange = [this](Mesh&) { refreshHandler(); }})
{
    history_.captureBefore(std::move(before));
}

void SplintFlareCommand::refreshHandler()
{
    // The token is tested before handler_ is dereferenced, and the acquire load pairs with the
    // release store in the handler's destructor.
    if (handler_ && handlerAlive_ && handlerAlive_->load(std::memory_order_acquire))
        handler_->refreshSegments();
}

bool SplintFlareCommand::execute()
{
    if (!history_.hasBefore())
        return false;
    return history_.install(meshModule_, sceneView_, after_);
}

void SplintFlareCommand::undo()
{
    history_.undo(meshModule_, sceneView_);
}

void SplintFlareCommand::redo()
{
    history_.redo(meshModule_, sceneView_);
}
