#pragma once

#include "core/ICommand.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <string>
#include <vector>

class EventBus;
class IMeshModule;
class Mesh;
class vtkPolyData;
namespace ortivex {
class ISceneView;
}

/// One scene mesh as it was: an independent deep copy with its look.
struct SceneMeshSnapshot {
    std::string name;
    std::shared_ptr<Mesh> mesh;
    bool visible = true;
    bool pickable = true;
};

/// Makes the helmet target the new head: the whole scene is replaced by one
/// "default" mesh on `newDefault`. Undo brings back every mesh as it was
/// before (visibility and pickability included), redo the committed scene as
/// it was when undone. Each step sets the session's committed flag and
/// publishes HelmetTargetCommittedEvent and DefaultMeshSurfaceReplacedEvent
/// (when a bus is given).
///
/// execute does nothing (and is not recorded) without a mesh handler, a
/// scene view or a non-empty `newDefault`. Pointers are not owned. Main thread only.
class HelmetCommitTargetAsDefaultCommand : public ICommand {
public:
    HelmetCommitTargetAsDefaultCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView, EventBus* bus,
                                       vtkSmartPointer<vtkPolyData> newDefault);

    bool execute() override;
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return done_; }
    std::string typeId() const override { return "HelmetCommitTargetAsDefaultCommand"; }

    /// The scene's meshes in name order, deep-copied.
    std::vector<SceneMeshSnapshot> snapshotSceneMeshes() const;
    /// Takes every mesh's actor out of the view and empties the mesh map.
    void removeAllSceneMeshes();
    /// Replaces the scene by `snapshots` (each stored as its own copy).
    void restoreSceneMeshes(const std::vector<SceneMeshSnapshot>& snapshots);

private:
    void announce(bool committed);

    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    EventBus* bus_ = nullptr;
    vtkSmartPointer<vtkPolyData> newDefault_;
    std::vector<SceneMeshSnapshot> before_;
    std::vector<SceneMeshSnapshot> after_;
    bool done_ = false;
};
