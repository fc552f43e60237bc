#pragma once

#include "core/ICommand.h"
#include "tools/alignment/RigidMeshMove.h"

class IMeshModule;
struct BodyPreviewLayer;

namespace ortivex {
class ISceneView;
}

/// Moves the scan (scene mesh "default") by (tx, ty, tz) mm, undoably,
/// together with its head markers and the body preview layer; one
/// "TRANSLATE_MESH" operation of the alignment history.
///
/// The twin of `RotateMeshCommand`: a live `vtkTransform` left on the mesh
/// actor by a drag is baked instead of the parameters, and the history record
/// carries the parameters either way. A zero translation is still executed
/// and recorded when a caller issues it. Without a default mesh nothing
/// changes and no copies are taken, but a render is still requested.
/// Pointers are not owned; the view and the layer may be null. Main thread only.
class TranslateMeshCommand : public ICommand {
public:
    TranslateMeshCommand(IMeshModule* meshModule, ortivex::ISceneView* view, BodyPreviewLayer* bodyPreviewLayer,
                         double tx, double ty, double tz);

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "TRANSLATE_MESH"; }
    /// {"type", "tx", "ty", "tz"}.
    QJsonObject parameters() const override;

    /// Takes the before copies of the mesh and the head markers.
    void backupMesh();
    /// Bakes the translation and takes the after copies.
    void applyTranslation();
    /// Copies `polyData` into the default mesh (its actor reset to no user transform at the origin).
    void restoreMesh(vtkPolyData* polyData);

    const rigidmove::Snapshots& snapshots() const { return snapshots_; }

private:
    IMeshModule* meshModule = nullptr;
    ortivex::ISceneView* view = nullptr;
    BodyPreviewLayer* bodyPreviewLayer = nullptr;
    double tx = 0.0;
    double ty = 0.0;
    double tz = 0.0;
    rigidmove::Snapshots snapshots_;
};
