#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <memory>

class IMeshModule;
class SplintBridgeHandler;
class vtkPolyData;
namespace ortivex {
class ISceneView;
}

/// Undoable bridge of the "default" mesh: execute and redo install the mesh
/// with the strip merged in, undo the snapshot taken before (through
/// DefaultMeshSurfaceHistory), each followed by a render; after each change
/// the handler resets its picks and overlays, but only while its liveness
/// token says it still exists. execute is false, and nothing changes,
/// without a mesh module, a "default" mesh or a result. Pointers not owned;
/// main thread only.
class SplintBridgeCommand : public ICommand {
public:
    SplintBridgeCommand(SplintBridgeHandler* handler, std::shared_ptr<const std::atomic<bool>> handlerAlive,
        IMeshModule* meshModule, ortivex::ISceneView* sceneView, vtkSmartPointer<vtkPolyData> before,
        vtkSmartPointer<vtkPolyData> after);

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "SplintBridgeCommand"; }

private:
    void notifyHandler();

    SplintBridgeHandler* handler_ = nullptr;
    std::shared_ptr<const std::atomic<bool>> handlerAlive_;
    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    vtkSmartPointer<vtkPolyData> after_;
    DefaultMeshSurfaceHistory history_;
};
