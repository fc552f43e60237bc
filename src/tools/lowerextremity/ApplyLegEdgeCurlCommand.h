#pragma once

#include "core/ICommand.h"

#include <vtkSmartPointer.h>

#include <memory>

class IMeshModule;
class vtkPolyData;
namespace ortivex {
class ISceneView;
}

/// The leg edge curl as one undoable step: execute puts the curled surface
/// (`after`, a holder shared with the tool, which keeps it in step with edits
/// made after Apply) into the "default" mesh, undo puts `before` (the tool's
/// rest snapshot, never written after its creation) back. Each change
/// deep-copies into the mesh's own polydata (its actor leaves the view and
/// comes back around it), publishes DefaultMeshSurfaceReplacedEvent and asks
/// for a render. Without a module, view, mesh or surface nothing changes.
/// Module and view are not owned. Main thread only.
class ApplyLegEdgeCurlCommand : public ICommand {
public:
    ApplyLegEdgeCurlCommand(IMeshModule* meshModule, ortivex::ISceneView* view,
        vtkSmartPointer<vtkPolyData> before, std::shared_ptr<vtkSmartPointer<vtkPolyData>> after);
    ~ApplyLegEdgeCurlCommand() override;

    /// True when the curled surface was put in.
    bool execute() override;
    void undo() override;
    void redo() override { execute(); }

private:
    bool putPolyData(vtkPolyData* source);

    IMeshModule* meshModule_;
    ortivex::ISceneView* view_;
    vtkSmartPointer<vtkPolyData> before_;
    std::shared_ptr<vtkSmartPointer<vtkPolyData>> after_;
};
