/*
 * Rotates the default mesh about a centre as one undoable step. execute copies the old state into
 * `snapshots_` and then bakes the turn, which adds the new state there; undo and redo only put one
 * of the two states back. Each of them asks the view, when there is one, for a render afterwards.
 */
#include "tools/alignment/RotateMeshCommand.h"

#include "scene/MeshLookup.h"
#include "viewport/ISceneView.h"

RotateMeshCommand::RotateMeshCommand(IMeshModule* meshModuleIn, ortivex::ISceneView* viewIn,
                                     BodyPreviewLayer* bodyPreviewLayerIn, int axisIdIn, double angleDegreesIn,
                                     double centerXIn, double centerYIn, double centerZIn)
    : meshModule(meshModuleIn),
      view(viewIn),
      bodyPreviewLayer(bodyPreviewLayerIn),
      axisId(axisIdIn),
      angleDegrees(angleDegreesIn),
      centerX(centerXIn),
      centerY(centerYIn),
      centerZ(centerZIn)
{
}

bool RotateMeshCommand::execute()
{
    if (!meshModule)
        return false;
    // The copies must be taken before the bake overwrites the geometry, or undo would have no
    // earlier state to return to. The result is true even when there is no default mesh.
    backupMesh();
    applyRotation();
    if (view)
        view->requestRender();
    return true;
}

void RotateMeshCommand::undo()
{
    // `meshBefore` stays null until an execute has found a mesh to copy, so an undo before that
    // does nothing.
    if (!meshModule || !snapshots_.meshBefore)
        return;
    rigidmove::restore(meshModule, bodyPreviewLayer, snapshots_, false);
    if (view)
        view->requestRender();
}

void RotateMeshCommand::redo()
{
    if (!meshModule || !snapshots_.meshAfter)
        return;
    rigidmove::restore(meshModule, bodyPreviewLayer, snapshots_, true);
    if (view)
        view->requestRender();
}

QJsonObject RotateMeshCommand::parameters() const
{
    // The history readers look these keys up by exact name and read a missing number as 0, so a
    // renamed key would silently replay as a zero.
    return QJsonObject{{"type", "ROTATE_MESH"},     {"axisId", axisId},   {"angleDegrees", angleDegrees},
                       {"centerX", centerX},        {"centerY", centerY}, {"centerZ", centerZ}};
}

void RotateMeshCommand::backupMesh() { rigidmove::backup(meshModule, snapshots_); }

void RotateMeshCommand::applyRotation()
{
    if (!scene::defaultMesh(meshModule))
        return;
    rigidmove::bake(meshModule, bodyPreviewLayer, transformFromParameters(), snapshots_);
}

void RotateMeshCommand::restoreMesh(vtkPolyData* polyData)
{
    if (meshModule)
        rigidmove::restoreMesh(meshModule, polyData);
}

vtkSmartPointer<vtkTransform> RotateMeshCommand::transformFromParameters() const
{
    // A point p goes to centre + R (p - centre).
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // When pre-multiplying, the call written last acts first on a point. With centre (10, 0, 0),
    // axis 2 and 90 degrees, (11, 0, 0) becomes (1, 0, 0), then (0, 1, 0), then (10, 1, 0). For an
    // axis outside 0..2 the two translations cancel.
    transform->PreMultiply();
    transform->Translate(centerX, centerY, centerZ);
    if (axisId >= 0 && axisId <= 2) {
        double axis[3] = {0.0, 0.0, 0.0};
        axis[axisId] = 1.0;
        transform->RotateWXYZ(angleDegrees, axis);
    }
    transform->Translate(-centerX, -centerY, -centerZ);
    return transform;
}
