#pragma once

#include <memory>

#include <vtkSmartPointer.h>

class IMeshModule;
class Mesh;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Makes `surface` the polydata of `mesh` (the actor and mapper stay the same
/// objects), publishes DefaultMeshSurfaceReplacedEvent on the process bus when
/// one exists and asks `view` for a render (none without a view). Main thread only.
void installDefaultMeshSurface(Mesh& mesh, vtkSmartPointer<vtkPolyData> surface, ortivex::ISceneView* view);

/// Undo and redo of a command that replaced the whole surface of the
/// workspace's "default" mesh: a snapshot taken before the change, and one
/// taken from the scene at the first undo. Without a module, view, default
/// mesh or the needed snapshot, undo and redo do nothing.
class DefaultMeshSurfaceHistory {
public:
    /// Snapshots `mesh` as the state to return to on undo.
    void captureBefore(const Mesh& mesh);
    bool hasBefore() const { return before_ != nullptr; }
    /// Drops both snapshots (a change that was not applied).
    void release();

    /// True when a snapshot was installed.
    bool undo(IMeshModule* sceneModel, ortivex::ISceneView* view);
    bool redo(IMeshModule* sceneModel, ortivex::ISceneView* view);

private:
    std::shared_ptr<Mesh> before_;
    std::shared_ptr<Mesh> after_;
};
