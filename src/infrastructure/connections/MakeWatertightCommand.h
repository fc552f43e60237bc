#pragma once

#include "core/IBackgroundCommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <string>

class IExportStrategy;
class IMeshModule;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Undoable background repair that closes the "default" mesh for a CNC export.
///
/// prepare (main thread) snapshots "default" for undo and hands a deep copy of
/// its polydata to the worker, so the viewport keeps drawing the unrepaired
/// mesh; run closes that copy with the strategy's makeWatertight, forwarding
/// its percentages to the progress callback; finish (main thread) installs a
/// result of more than 3 points as the new surface of "default"
/// (DefaultMeshSurfaceReplacedEvent, render). The command enters the history
/// only then. A result that is missing or too small, a "default" mesh that
/// is gone, or one whose surface was replaced while the repair ran (the
/// repaired copy would overwrite that newer surface) leaves the scene as it
/// is and the command unrecorded.
///
/// prepare refuses without scene model, view, strategy, "default" mesh or
/// polydata. Undo puts the surface from before back (snapshotting the current
/// one first), redo the one taken at undo; both alternate freely.
/// Pointers not owned.
class MakeWatertightCommand : public IBackgroundCommand {
public:
    MakeWatertightCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView,
                          std::unique_ptr<IExportStrategy> strategy);
    ~MakeWatertightCommand() override;

    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return succeeded_; }
    std::string typeId() const override { return "MakeWatertightCommand"; }

    bool prepare() override;
    /// Worker thread: the strategy's repair of the copied input.
    void computeBackground();
    void run() override { computeBackground(); }
    bool finish() override;
    /// "sys_cmd_make_watertight_busy" in the current language.
    std::string taskLabel() const override;
    /// Where finish writes why the repair gave no result (a translated text;
    /// left empty on success). Shared, so the caller can read it after the
    /// command has passed to the command manager.
    void reportFailureTo(std::shared_ptr<std::string> reason) { failureOut_ = std::move(reason); }

private:
    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    std::unique_ptr<IExportStrategy> strategy_;
    bool succeeded_ = false;
    DefaultMeshSurfaceHistory history_;
    vtkSmartPointer<vtkPolyData> source_; ///< the surface of "default" when prepared
    vtkSmartPointer<vtkPolyData> input_;
    vtkSmartPointer<vtkPolyData> result_;
    std::string failure_; ///< the strategy's reason for a null result
    std::shared_ptr<std::string> failureOut_;
};
