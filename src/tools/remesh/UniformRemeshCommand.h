#pragma once

#include "tools/common/DefaultMeshSurfaceSwap.h"

#include "core/IBackgroundCommand.h"
#include "tools/remesh/IsotropicRemesh.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include <memory>
#include <string>

class IMeshModule;
class Mesh;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// The scan a run of remeshes started from, kept across presses: a remesh of
/// a surface that is still the last remesh's result, untouched since it was
/// installed, projects onto that scan instead of onto the result, so that
/// repeated presses stay on the scan rather than drifting with each result.
struct UniformRemeshLineage {
    /// The surface the first remesh of the run started from (a private copy).
    vtkSmartPointer<vtkPolyData> scan;
    /// The surface the last remesh installed, and its modification time then.
    vtkWeakPointer<vtkPolyData> installed;
    vtkMTimeType installedTime = 0;
};

/// Undoable remesh of the scan to evenly sized triangles (isotropicRemesh,
/// 2 iterations, automatic target: the mean edge length).
///
/// prepare (main thread) snapshots the whole "default" mesh and deep-copies
/// its surface; run (worker) remeshes the copy, all the asked iterations in
/// as many kernel calls as its size caps need, every call at the first
/// call's target and projecting onto the scan (the lineage's scan when the
/// mesh still shows the lineage's last result, else the copy itself);
/// finish (main thread) installs the result object as the mesh's polydata,
/// publishes DefaultMeshSurfaceReplacedEvent on the process-wide bus,
/// renders and notes the result in the lineage.
///
/// A result that is missing, has no cells or has exactly the input's point
/// and cell counts (an already uniform mesh) is neither applied nor recorded.
/// Prepare refuses without a scene model, scene view, parameters or a
/// "default" mesh with polydata. Pointers not owned.
class UniformRemeshCommand : public IBackgroundCommand {
public:
    UniformRemeshCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
        std::unique_ptr<IsotropicRemeshParams> parameters,
        std::shared_ptr<UniformRemeshLineage> lineage = nullptr);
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

    /// What the kernel reported for the last run: the target, input counts
    /// of its first call and output counts of its last.
    const IsotropicRemeshStats& stats() const { return stats_; }
    /// Kernel calls the last run made.
    int kernelCalls() const { return kernelCalls_; }

private:
    IMeshModule* sceneModel_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    std::unique_ptr<IsotropicRemeshParams> parameters_;
    bool recorded_ = false;
    DefaultMeshSurfaceHistory history_;
    std::shared_ptr<UniformRemeshLineage> lineage_;
    vtkSmartPointer<vtkPolyData> working_;
    vtkSmartPointer<vtkPolyData> scan_; ///< what run projects onto
    vtkSmartPointer<vtkPolyData> result_;
    IsotropicRemeshStats stats_ {};
    int kernelCalls_ = 0;
};
