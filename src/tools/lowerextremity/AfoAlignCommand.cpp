/*
 * Swaps the default mesh's surface and moves the body preview along with it. execute fills
 * `history_` and `preview_`; undo and redo only put back what those two hold and do not apply the
 * transform again, so repeated steps add no rounding error.
 */
#include "tools/lowerextremity/AfoAlignCommand.h"

#include "scene/MeshLookup.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"

#include <utility>

AfoAlignCommand::AfoAlignCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView,
    BodyPreviewLayer* bodyPreview, vtkSmartPointer<vtkPolyData> aligned,
    vtkSmartPointer<vtkTransform> transform)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , bodyPreview_(bodyPreview)
    , aligned_(std::move(aligned))
    , transform_(std::move(transform))
{
}

AfoAlignCommand::~AfoAlignCommand() = default;

bool AfoAlignCommand::execute()
{
    if (!meshModule_ || !aligned_)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh || !mesh->polyData)
        return false;
    // Must come before install, which replaces the surface that undo needs.
    history_.captureBefore(*mesh);
    history_.install(*mesh, aligned_, sceneView_);
    applyTransformWithSnapshots(preview_, bodyPreview_, transform_);
    return true;
}

void AfoAlignCommand::undo()
{
    // Without a captured surface, as after a refused execute, there is nothing to bring back.
    if (!history_.hasBefore() || !meshModule_ || !sceneView_)
        return;
    history_.undo(meshModule_, sceneView_);
    restoreBodyPreview(bodyPreview_, preview_.before);
}

void AfoAlignCommand::redo()
{
    if (!history_.hasAfter() || !meshModule_ || !sceneView_)
        return;
    history_.redo(meshModule_, sceneView_);
    restoreBodyPreview(bodyPreview_, preview_.after);
}
