#pragma once

#include "core/ICommand.h"

#include <memory>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// Puts a pushed region into the scene mesh "default" as one undoable step.
///
/// Execute and redo copy the pushed geometry (when its holder exists) into
/// the mesh's own polydata, undo copies the base geometry back; each time the
/// actor is taken out of and put back into the view, the mapper is updated,
/// DefaultMeshSurfaceReplacedEvent is published and a render requested. The
/// command keeps both geometries and never changes them.
///
/// Ownership: the module and the view are not owned and must outlive the
/// command. Without them or without a "default" mesh nothing changes.
/// Main thread only.
class ApplyRegionPushCommand : public ICommand {
public:
    ApplyRegionPushCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
        vtkSmartPointer<vtkPolyData> baseMesh, std::shared_ptr<vtkSmartPointer<vtkPolyData>> pushedMesh);
    ~ApplyRegionPushCommand() override;

    bool execute() override;
    void undo() override;
    void redo() override;

    /// Deep-copies `polyData` into the default mesh's polydata object.
    void applyPolyData(vtkPolyData* polyData);

private:
    IMeshModule* sceneModel_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    vtkSmartPointer<vtkPolyData> baseMesh_;
    std::shared_ptr<vtkSmartPointer<vtkPolyData>> pushedMesh_;
};
