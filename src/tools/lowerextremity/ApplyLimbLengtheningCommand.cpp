/*
 * Swaps the lengthened surface in and out of the default mesh through a DefaultMeshSurfaceHistory
 * that gets showLimbColours as its afterChange step. execute captures the old surface and installs
 * the result; undo needs that captured copy, redo needs the result. The handler refreshes after
 * each swap, so that the tool follows the new geometry.
 */
#include "tools/lowerextremity/ApplyLimbLengtheningCommand.h"

#include "scene/MeshLookup.h"
#include "tools/lowerextremity/LimbLengtheningHandler.h"

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>

#include <utility>

namespace {

/// Drops the preview's cell colouring and shows RGB(A) point colours when the
/// surface has them (plain actor colour otherwise).
void showLimbColours(Mesh& mesh)
{
    mesh.polyData->GetCellData()->RemoveArray("Colors");
    mesh.polyData->Modified();
    // A mesh without a mapper still loses the preview array; only the display settings are
    // skipped.
    if (!mesh.mapper)
        return;
    vtkDataArray* scalars = mesh.polyData->GetPointData()->GetScalars();
    // Other scalars, such as a one-component float array, switch scalar colouring off instead of
    // being mapped through a lookup table.
    if (scalars && scalars->GetDataType() == VTK_UNSIGNED_CHAR && scalars->GetNumberOfComponents() >= 3) {
        mesh.mapper->SetScalarModeToUsePointData();
        mesh.mapper->SetColorModeToDirectScalars();
        mesh.mapper->ScalarVisibilityOn();
    } else {
        mesh.mapper->ScalarVisibilityOff();
    }
    mesh.mapper->Update();
}

} // namespace

ApplyLimbLengtheningCommand::ApplyLimbLengtheningCommand(LimbLengtheningHandler* handlerIn,
                                                         IMeshModule* meshModuleIn, ortivex::ISceneView* viewIn,
                                                         vtkSmartPointer<vtkPolyData> resultIn)
    : handler(handlerIn), meshModule(meshModuleIn), view(viewIn), result(std::move(resultIn)),
      history(SurfaceSwapStyle{.intoSameObject = true, .announce = false, .afterChange = showLimbColours})
{
}

ApplyLimbLengtheningCommand::~ApplyLimbLengtheningCommand() = default;

bool ApplyLimbLengtheningCommand::execute()
{
    if (!handler || !meshModule || !view)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh)
        return false;
    // The copy must be taken before install, which overwrites the mesh's polydata in place.
    history.captureBefore(*mesh);
    history.install(meshModule, view, result);
    handler->refreshAfterMeshChange();
    return true;
}

void ApplyLimbLengtheningCommand::undo()
{
    if (!history.hasBefore() || !meshModule || !view)
        return;
    history.undo(meshModule, view);
    if (handler)
        handler->refreshAfterMeshChange();
}

void ApplyLimbLengtheningCommand::redo()
{
    if (!result || !meshModule || !view)
        return;
    history.redo(meshModule, view);
    if (handler)
        handler->refreshAfterMeshChange();
}
