#pragma once

#include "core/ICommand.h"

#include <vtkSmartPointer.h>

#include <string>

class IMeshModule;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Undoable swap of the scan's surface between the surface before a helmet
/// smoothing and its result. execute and redo install `after`, undo installs
/// `before`; each installs a deep copy as the "default" mesh's polydata,
/// publishes DefaultMeshSurfaceReplacedEvent on the process-wide bus and
/// renders. Nothing happens for a null surface, without the scene model or
/// view, or without a "default" mesh. Pointers not owned; main thread only.
class HelmetSmoothCommand : public ICommand {
public:
    HelmetSmoothCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
        vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> after);

    bool execute() override;
    void undo() override { applySurface(before_); }
    void redo() override { applySurface(after_); }
    std::string typeId() const override { return "HELMET_SMOOTH"; }

    /// True when the surface was installed.
    bool applySurface(vtkPolyData* surface);

private:
    IMeshModule* sceneModel_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    vtkSmartPointer<vtkPolyData> before_;
    vtkSmartPointer<vtkPolyData> after_;
};
