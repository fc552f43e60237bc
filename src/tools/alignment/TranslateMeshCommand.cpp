/*
 * Shifts the default mesh by a fixed offset as one undoable step. execute fills `snapshots_` with
 * the state before and after the bake, and undo and redo choose between those two states instead
 * of adding or subtracting the offset, so repeated use gathers no rounding error.
 */
#include "tools/alignment/TranslateMeshCommand.h"

#include "scene/MeshLookup.h"
#include "viewport/ISceneView.h"

TranslateMeshCommand::TranslateMeshCommand(IMeshModule* meshModuleIn, ortivex::ISceneView* viewIn,
                                           BodyPreviewLayer* bodyPreviewLayerIn, double txIn, double tyIn,
                                           double tzIn)
    : meshModule(meshModuleIn), view(viewIn), bodyPreviewLayer(bodyPreviewLayerIn), tx(txIn), ty(tyIn), tz(tzIn)
{
}

bool TranslateMeshCommand::execute()
{
    // A missing module is the only case reported as failure; a missing default mesh still returns
    // true.
    if (!meshModule)
        return false;
    backupMesh();
    applyTranslation();
    if (view)
        view->requestRender();
    return true;
}

void TranslateMeshCommand::undo()
{
    if (!meshModule || !snapshots_.meshBefore)
        return;
    rigidmove::restore(meshModule, bodyPreviewLayer, snapshots_, false);
    if (view)
        view->requestRender();
}

void TranslateMeshCommand::redo()
{
    // `meshAfter` exists only once a bake has completed its copies, so without one there is
    // nothing to put back.
    if (!meshModule || !snapshots_.meshAfter)
        return;
    rigidmove::restore(meshModule, bodyPreviewLayer, snapshots_, true);
    if (view)
        view->requestRender();
}

QJsonObject TranslateMeshCommand::parameters() const
{
    return QJsonObject{{"type", "TRANSLATE_MESH"}, {"tx", tx}, {"ty", ty}, {"tz", tz}};
}

void TranslateMeshCommand::backupMesh() { rigidmove::backup(meshModule, snapshots_); }

void TranslateMeshCommand::applyTranslation()
{
    if (!scene::defaultMesh(meshModule))
        return;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // The transform starts as identity, so (0, 0, 5) takes the point (1, 2, 3) to (1, 2, 8).
    transform->Translate(tx, ty, tz);
    rigidmove::bake(meshModule, bodyPreviewLayer, transform, snapshots_);
}

void TranslateMeshCommand::restoreMesh(vtkPolyData* polyData)
{
    if (meshModule)
        rigidmove::restoreMesh(meshModule, polyData);
}
