#pragma once

#include "core/IBackgroundCommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"
#include "tools/smoothing/SmoothingService.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <string>

class IMeshModule;
class MeasurementPreservingSmoother;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Undoable whole-scan smoothing with the measurement-preserving smoother.
///
/// prepare (main thread) deep-copies the "default" mesh's surface twice (the
/// undo snapshot and the working copy); run (worker) smooths the working
/// copy; finish (main thread) installs the working object itself as the
/// mesh's polydata, publishes DefaultMeshSurfaceReplacedEvent on the
/// process-wide bus and renders. A smoothing that moved nothing is still
/// applied and recorded.
///
/// Failure: without a scene model, a "default" mesh or its polydata prepare
/// refuses; when the smoother refused the scan (points not usable) or the
/// mesh is gone by finish, nothing is applied and the command is not
/// recorded. Undo and redo need the scene view and the mesh.
/// The scene model and view are not owned.
class SmoothingCommand : public IBackgroundCommand {
public:
    SmoothingCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
        std::unique_ptr<MeasurementPreservingSmoother> smoother, SmoothingParameters parameters);
    ~SmoothingCommand() override;

    bool execute() override { return IBackgroundCommand::execute(); }
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return recorded_; }
    std::string typeId() const override { return "SMOOTHING"; }

    bool prepare() override;
    void run() override;
    bool finish() override;
    /// "sys_cmd_smoothing_busy" in the interface language, UTF-8.
    std::string taskLabel() const override;

    /// The parameters this command smooths with.
    const SmoothingParameters& smoothingParameters() const { return parameters_; }

private:

    IMeshModule* sceneModel_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    std::unique_ptr<MeasurementPreservingSmoother> smoother_;
    SmoothingParameters parameters_;
    bool recorded_ = false;
    bool refused_ = false; ///< the smoother refused the working copy
    DefaultMeshSurfaceHistory history_;
    vtkSmartPointer<vtkPolyData> working_;
};
