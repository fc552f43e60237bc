#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <memory>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// Puts a pushed region into the scene mesh "default" as one undoable step.
///
/// Execute copies the pushed geometry (when its holder exists) into the
/// mesh's own polydata, undo copies the base geometry back and redo the
/// geometry the undo took away; each time the actor is taken out of and put
/// back into the view, the mapper is updated, DefaultMeshSurfaceReplacedEvent
/// is published and a render requested. The command keeps the base geometry
/// (the caller must not change it afterwards) and never changes it.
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

private:
    IMeshModule* sceneModel_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    std::shared_ptr<vtkSmartPointer<vtkPolyData>> pushedMesh_;
    DefaultMeshSurfaceHistory history_;
};
