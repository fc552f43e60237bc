#pragma once

#include "core/ICommand.h"
#include "tools/alignment/RigidMeshMove.h"

class IMeshModule;
struct BodyPreviewLayer;

namespace ortivex {
class ISceneView;
}

/// Turns the scan (scene mesh "default") about an axis through a centre,
/// undoably, together with its head markers and the body preview layer; one
/// "ROTATE_MESH" operation of the alignment history.
///
/// Execute bakes the rotation into the geometry. When a drag left a live
/// `vtkTransform` on the mesh actor (or on a head marker's actor), that
/// transform is baked instead of the one built from the parameters; the
/// history record still carries the parameters, which is what a replay
/// rebuilds. Afterwards no actor carries a user transform and every head
/// marker actor sits at (0, 0, 0). Undo and redo copy snapshots back and
/// never transform.
///
/// An axisId outside 0..2 rotates nothing but is still executed and recorded.
/// Without a default mesh execute changes nothing and takes no copies (undo and
/// redo then do nothing) but still requests a render. Pointers are not
/// owned; the view and the layer may be null. Main thread only.
class RotateMeshCommand : public ICommand {
public:
    /// `angleDegrees` is right-handed about axis `axisId` (0 x, 1 y, 2 z);
    /// the centre is in model millimetres.
    RotateMeshCommand(IMeshModule* meshModule, ortivex::ISceneView* view, BodyPreviewLayer* bodyPreviewLayer,
                      int axisId, double angleDegrees, double centerX, double centerY, double centerZ);

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "ROTATE_MESH"; }
    /// {"type", "axisId", "angleDegrees", "centerX", "centerY", "centerZ"}.
    QJsonObject parameters() const override;

    /// Takes the before copies of the mesh and the head markers.
    void backupMesh();
    /// Bakes the rotation and takes the after copies.
    void applyRotation();
    /// Copies `polyData` into the default mesh (its actor reset to no user transform at the origin).
    void restoreMesh(vtkPolyData* polyData);

    const rigidmove::Snapshots& snapshots() const { return snapshots_; }

private:
    vtkSmartPointer<vtkTransform> transformFromParameters() const;

    IMeshModule* meshModule = nullptr;
    ortivex::ISceneView* view = nullptr;
    BodyPreviewLayer* bodyPreviewLayer = nullptr;
    int axisId = 0;
    double angleDegrees = 0.0;
    double centerX = 0.0;
    double centerY = 0.0;
    double centerZ = 0.0;
    rigidmove::Snapshots snapshots_;
};
