/*
 * Merges, restores and re-applies the surface through one DefaultMeshSurfaceHistory, which holds
 * the mesh from before the merge. execute builds result from the tagged mesh, block and shell;
 * undo and redo only swap surfaces and have the handler rebuild or clear its preview. undo needs a
 * captured surface and redo needs result, so both do nothing after an execute that failed its
 * checks.
 */
#include "tools/lowerextremity/ApplyAnchorExtensionCommand.h"

#include "scene/MeshLookup.h"
#include "tools/lowerextremity/AnchorExtensionHandler.h"
#include "tools/lowerextremity/geometry/PointNormals.h"
#include "tools/volume/AnchorExtensionPart.h"

#include <vtkAppendPolyData.h>

#include <utility>

ApplyAnchorExtensionCommand::ApplyAnchorExtensionCommand(AnchorExtensionHandler* handlerIn, IMeshModule* meshModuleIn,
                                                         ortivex::ISceneView* viewIn,
                                                         vtkSmartPointer<vtkPolyData> blockIn,
                                                         vtkSmartPointer<vtkPolyData> connectionShellIn)
    : handler(handlerIn),
      meshModule(meshModuleIn),
      view(viewIn),
      block(std::move(blockIn)),
      connectionShell(std::move(connectionShellIn)),
      history(SurfaceSwapStyle{.intoSameObject = true, .announce = false})
{
}

ApplyAnchorExtensionCommand::~ApplyAnchorExtensionCommand() = default;

bool ApplyAnchorExtensionCommand::execute()
{
    if (!handler || !meshModule || !view)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh)
        return false;
    history.captureBefore(*mesh);

    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    // vtkAppendPolyData passes on just the arrays that all its inputs have, so normals and tag
    // must be on every input or they would vanish from the merged surface.
    append->AddInputData(tagAnchorExtensionPart(withPointNormals(mesh->polyData), 0));
    if (block && block->GetNumberOfPoints() > 0)
        append->AddInputData(tagAnchorExtensionPart(withPointNormals(block), 1));
    if (connectionShell && connectionShell->GetNumberOfPoints() > 0)
        append->AddInputData(tagAnchorExtensionPart(withPointNormals(connectionShell), 1));
    append->Update();
    result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(append->GetOutput());

    // The preview goes before the merged surface comes in, so block and shell are not in the scene
    // twice.
    handler->clearAnchor();
    history.install(meshModule, view, result);
    return true;
}

void ApplyAnchorExtensionCommand::undo()
{
    if (!history.hasBefore() || !meshModule || !view)
        return;
    history.undo(meshModule, view);
    if (handler)
        handler->rebuildAnchor();
}

void ApplyAnchorExtensionCommand::redo()
{
    if (!result || !meshModule || !view)
        return;
    if (handler)
        handler->clearAnchor();
    history.redo(meshModule, view);
}
