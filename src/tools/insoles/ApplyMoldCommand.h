#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <vtkSmartPointer.h>

class EventBus;
class IMeshModule;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Undoable replacement of the "default" mesh's surface by a mould or arch
/// fill result.
///
/// execute (only with a "default" mesh that has polydata and a non-null new
/// surface; otherwise false and nothing changes) keeps a copy of the current
/// surface and makes `newData` the mesh's polydata and mapper input; undo
/// puts the kept copy back, redo the surface the undo took away. Each change
/// publishes DefaultMeshSurfaceReplacedEvent on `bus` (the process-wide bus
/// when null) and renders. Pointers not owned; main thread only.
class ApplyMoldCommand : public ICommand {
public:
    ApplyMoldCommand(IMeshModule* meshModule, ortivex::ISceneView* view, vtkSmartPointer<vtkPolyData> newData,
        EventBus* bus = nullptr);

    bool execute() override;
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return history_.hasBefore(); }
    std::string typeId() const override { return "ApplyMoldCommand"; }

private:
    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    vtkSmartPointer<vtkPolyData> newData_;
    DefaultMeshSurfaceHistory history_;
};
