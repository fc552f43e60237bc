/*
 * Swaps the surface of the default mesh through a history object that execute fills; undo and redo
 * then work from that history alone and do nothing while it is empty.
 */
#include "tools/lowerextremity/ToeCapApplyCommand.h"

#include "scene/MeshLookup.h"

#include <utility>

ToeCapApplyCommand::ToeCapApplyCommand(
    IMeshModule* meshModule, ortivex::ISceneView* view, vtkSmartPointer<vtkPolyData> result)
    : meshModule_(meshModule)
    , view_(view)
    , result_(std::move(result))
{
}

ToeCapApplyCommand::~ToeCapApplyCommand() = default;

bool ToeCapApplyCommand::execute()
{
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh || !mesh->polyData || !result_)
        return false;
    // Must come before the install, which replaces the surface undo has to restore.
    history_.captureBefore(*mesh);
    history_.install(*mesh, result_, view_);
    return true;
}

void ToeCapApplyCommand::undo()
{
    if (history_.hasBefore() && meshModule_ && view_)
        history_.undo(meshModule_, view_);
}

void ToeCapApplyCommand::redo()
{
    if (history_.hasAfter() && meshModule_ && view_)
        history_.redo(meshModule_, view_);
}
