#pragma once

#include "tools/common/DefaultMeshSurfaceSwap.h"

#include "core/IBackgroundCommand.h"
#include "tools/density/MeshDensityService.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <string>

class IMeshModule;
class Mesh;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Undoable densification (or resampling) of the scan with MeshDensityService.
///
/// prepare (main thread) snapshots the whole "default" mesh and deep-copies
/// its surface as the working copy; run (worker) measures the copy and
/// densifies it at the command's level; finish (main thread) installs the
/// result object as the mesh's polydata, publishes
/// DefaultMeshSurfaceReplacedEvent on the process-wide bus and renders.
///
/// A scan already finer than the target (MeshDensityService::finerThanTarget)
/// is left alone; that and a result that is missing, has no cells or keeps the
/// triangle count of the triangulated input are neither applied nor recorded. Undo and redo restore
/// deep copies of the snapshots and publish DefaultMeshSurfaceReplacedEvent
/// and MeshDensityCheckedEvent. Prepare refuses without a scene model, scene
/// view, settings or a "default" mesh with polydata. Pointers not owned.
class DensifyCommand : public IBackgroundCommand {
public:
    DensifyCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
        std::unique_ptr<MeshDensityService> settings, int level);
    ~DensifyCommand() override;

    bool execute() override { return IBackgroundCommand::execute(); }
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return recorded_; }
    std::string typeId() const override { return "DENSIFY"; }

    bool prepare() override;
    void run() override;
    bool finish() override;
    /// "sys_cmd_densify_busy" in the interface language, UTF-8.
    std::string taskLabel() const override;

    /// Publishes MeshDensityCheckedEvent for the mesh's surface (needs the
    /// mesh's polydata and the settings).
    void publishDensityChecked(Mesh* mesh) const;

    int level() const { return level_; }

private:
    void release();

    IMeshModule* sceneModel_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    std::unique_ptr<MeshDensityService> settings_;
    int level_ = 0;
    bool recorded_ = false;
    DefaultMeshSurfaceHistory history_;
    vtkSmartPointer<vtkPolyData> working_;
    vtkSmartPointer<vtkPolyData> result_;
    MeshDensityStats beforeStats_;
};

/// The event a density measurement is reported with (level 0 Low, 1 Medium, 2 Fine).
MeshDensityCheckedEvent densityCheckedEventOf(const MeshDensityStats& stats);
