/*
 * Makes a previewed region push undoable by handing the swap, undo and redo to a surface history
 * that receives the base geometry at construction.
 */
#include "tools/region/ApplyRegionPushCommand.h"

#include <utility>

ApplyRegionPushCommand::ApplyRegionPushCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
    vtkSmartPointer<vtkPolyData> baseMesh, std::shared_ptr<vtkSmartPointer<vtkPolyData>> pushedMesh)
    : sceneModel_(sceneModel)
    , sceneView_(sceneView)
    , pushedMesh_(std::move(pushedMesh))
    , history_(SurfaceSwapStyle { .intoSameObject = true, .reshow = SurfaceSwapStyle::Reshow::Always })
{
    // The scan already shows the push as a preview: the base is what undo returns to.
    history_.captureBefore(std::move(baseMesh));
}

ApplyRegionPushCommand::~ApplyRegionPushCommand() = default;

bool ApplyRegionPushCommand::execute()
{
    // The holder is read here, not in the constructor, so the mesh it holds at this moment is
    // installed. Without a holder or view nothing is installed, yet the result is still true.
    if (pushedMesh_ && sceneView_)
        history_.install(sceneModel_, sceneView_, *pushedMesh_);
    return true;
}

void ApplyRegionPushCommand::undo()
{
    if (sceneView_)
        history_.undo(sceneModel_, sceneView_);
}

void ApplyRegionPushCommand::redo()
{
    if (sceneView_)
        history_.redo(sceneModel_, sceneView_);
}
