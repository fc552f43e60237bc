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

/// Undoable replacement of the scan's surface by a defeatured one.
///
/// execute (only with a "default" mesh that has polydata and a non-null new
/// surface) keeps a deep copy of the current surface, then applies the new
/// one; undo applies the kept copy, redo the surface the undo took away.
/// Applying deep-copies into the mesh's own polydata object, refreshes its mapper,
/// publishes DefaultMeshSurfaceReplacedEvent and HsdLayersChangedEvent on the
/// command's bus (when set) and renders. A command whose execute could not
/// apply anything is not recorded. Pointers not owned; main thread only.
class ApplyDefeatureCommand : public ICommand {
public:
    ApplyDefeatureCommand(IMeshModule* meshModule, ortivex::ISceneView* view, EventBus* bus,
        vtkSmartPointer<vtkPolyData> newData);

    bool execute() override;
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return history_.hasBefore(); }

private:
    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    vtkSmartPointer<vtkPolyData> newData_;
    DefaultMeshSurfaceHistory history_;
};
