#pragma once

#include "core/ICommand.h"
#include "core/SplintFlareSegment.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <memory>
#include <vector>

class IMeshModule;
class SplintFlareHandler;
class vtkPolyData;
namespace ortivex {
class ISceneView;
}

/// Undoable edge flare of the "default" mesh: execute and redo install the
/// flared surface, undo the snapshot taken before the flare (through
/// DefaultMeshSurfaceHistory), each followed by a render; after each change
/// the handler redraws its segment overlays on the new rings, but only while
/// its liveness token says it still exists, so undo and redo after the
/// workspace's tools are gone never reach it. execute is false, and nothing
/// changes, without a mesh module, a "default" mesh or a result. The segment
/// list and global parameters of the run are kept for the record. Pointers
/// not owned; main thread only.
class SplintFlareCommand : public ICommand {
public:
    SplintFlareCommand(SplintFlareHandler* handler, std::shared_ptr<const std::atomic<bool>> handlerAlive,
        IMeshModule* meshModule, ortivex::ISceneView* sceneView, vtkSmartPointer<vtkPolyData> before,
        vtkSmartPointer<vtkPolyData> after, std::vector<splintFlare::FlareSegment> segments,
        splintFlare::GlobalFlareParams params);

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "SplintFlareCommand"; }

    const std::vector<splintFlare::FlareSegment>& segments() const { return segments_; }
    const splintFlare::GlobalFlareParams& params() const { return params_; }

private:
    void refreshHandler();

    SplintFlareHandler* handler_ = nullptr;
    std::shared_ptr<const std::atomic<bool>> handlerAlive_;
    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    vtkSmartPointer<vtkPolyData> after_;
    std::vector<splintFlare::FlareSegment> segments_;
    splintFlare::GlobalFlareParams params_;
    DefaultMeshSurfaceHistory history_;
};
