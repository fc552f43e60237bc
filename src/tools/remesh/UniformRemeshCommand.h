#pragma once

#include "tools/common/DefaultMeshSurfaceSwap.h"

#include "core/IBackgroundCommand.h"
#include "tools/remesh/IsotropicRemesh.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <string>

class IMeshModule;
class Mesh;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Undoable remesh of the scan to evenly sized triangles (isotropicRemesh,
/// 2 iterations, automatic target: the mean edge length).
///
/// prepare (main thread) snapshots the whole "default" mesh and deep-copies
/// its surface; run (worker) remeshes the copy; finish (main thread)
/// installs the result object as the mesh's polydata, publishes
/// DefaultMeshSurfaceReplacedEvent on the process-wide bus and renders.
///
/// A result that is missing, has no cells or has exactly the input's point
/// and cell counts (an already uniform mesh) is neither applied nor recorded.
/// Prepare refuses without a scene model, scene view, parameters or a
/// "default" mesh with polydata. Pointers not owned.
class UniformRemeshCommand : public IBackgroundCommand {
public:
    UniformRemeshCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
        std::unique_ptr<IsotropicRemeshParams> parameters);
    ~UniformRemeshCommand() override;

    bool execute() override { return IBackgroundCommand::execute(); }
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return recorded_; }
    std::string typeId() const override { return "UNIFORM_REMESH"; }

    bool prepare() override;
    void run() override;
    bool finish() override;
    /// "uniform_remesh_busy" in the interface language, UTF-8.
    std::string taskLabel() const override;

    /// What the kernel reported for the last run.
    const IsotropicRemeshStats& stats() const { return stats_; }

private:

    IMeshModule* sceneModel_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    std::unique_ptr<IsotropicRemeshParams> parameters_;
    bool recorded_ = false;
    DefaultMeshSurfaceHistory history_;
    vtkSmartPointer<vtkPolyData> working_;
    vtkSmartPointer<vtkPolyData> result_;
    IsotropicRemeshStats stats_ {};
};
