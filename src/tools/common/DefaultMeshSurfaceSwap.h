#pragma once

#include <functional>
#include <memory>
#include <string>

#include <vtkSmartPointer.h>

class EventBus;
class IMeshModule;
class Mesh;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// How a command that replaces a mesh's whole surface puts the new surface in,
/// and how its undo brings the old one back. The defaults describe the plain
/// case: the "default" mesh keeps its actor and mapper and takes the new
/// polydata object, DefaultMeshSurfaceReplacedEvent is published and a render
/// requested.
struct SurfaceSwapStyle {
    /// Whether the mesh's actor leaves the view and comes back around a
    /// surface change (Always also shows an actor that was not shown).
    enum class Reshow { Never, IfShown, Always };

    /// The mesh handler entry that is changed.
    std::string meshName = "default";
    /// Deep-copy each surface into the mesh's own polydata object, so that
    /// holders of that object see the change; otherwise the surface object
    /// itself becomes the mesh's polydata and mapper input.
    bool intoSameObject = false;
    /// Undo and redo store a copy of the whole snapshot Mesh under meshName
    /// (a new actor with the snapshot's look and placement, shown in place of
    /// the old actor, also when the entry was gone) instead of restoring the
    /// surface of the present mesh.
    bool restoreWholeMesh = false;
    Reshow reshow = Reshow::Never;
    /// Publish DefaultMeshSurfaceReplacedEvent after each change.
    bool announce = true;
    /// The bus to announce on; null: the process-wide bus when one exists.
    EventBus* bus = nullptr;
    /// Called after each change with the changed mesh (its surface in place,
    /// its mapper refreshed and its actor shown), before the event and the
    /// render; for what a command keeps in step with the surface (colouring,
    /// camera). May be empty.
    std::function<void(Mesh&)> afterChange {};
};

/// Makes `surface` the polydata of `mesh` (the actor and mapper stay the same
/// objects), publishes DefaultMeshSurfaceReplacedEvent on the process bus when
/// one exists and asks `view` for a render (none without a view). Main thread only.
void installDefaultMeshSurface(Mesh& mesh, vtkSmartPointer<vtkPolyData> surface, ortivex::ISceneView* view);

/// The one path for commands that replace a mesh's whole surface: the forward
/// step (install), a snapshot taken before it and one taken from the scene at
/// the first undo, and undo and redo that put them back, each change followed
/// by the style's event and a render.
///
/// `view` may be null everywhere: then nothing is shown, hidden or rendered,
/// but the surface still changes. Snapshots are never handed to the scene
/// (each change installs a copy), so later edits cannot alter them. Pointers
/// are not owned. Main thread only.
class DefaultMeshSurfaceHistory {
public:
    explicit DefaultMeshSurfaceHistory(SurfaceSwapStyle style = {});

    const SurfaceSwapStyle& style() const { return style_; }

    /// Snapshots `mesh` as the state to return to on undo.
    void captureBefore(const Mesh& mesh);
    /// Keeps `surface` itself (no copy; the caller must not change it
    /// afterwards) as the surface to return to on undo, for a command whose
    /// mesh already shows a preview of its result. Null: none. Not for
    /// restoreWholeMesh styles.
    void captureBefore(vtkSmartPointer<vtkPolyData> surface);
    /// For restoreWholeMesh styles: snapshots the style's entry as the state
    /// to return to on undo or, when there is none, makes undo remove the
    /// entry again (its actor leaves the view, then the event and the render).
    void captureBeforeEntry(IMeshModule* sceneModel);
    bool hasBefore() const { return before_ != nullptr || beforeAbsent_; }
    /// Whether an undo left a snapshot for redo.
    bool hasAfter() const { return after_ != nullptr; }
    /// Drops both snapshots (a change that was not applied).
    void release();

    /// The forward step: gives the style's mesh `surface` (the object itself,
    /// or a copy into the mesh's own object when intoSameObject). False, and
    /// nothing changes, without a module, that mesh, its polydata (for
    /// intoSameObject) or a surface.
    bool install(IMeshModule* sceneModel, ortivex::ISceneView* view, vtkSmartPointer<vtkPolyData> surface) const;
    /// The same for a mesh the caller already holds (a non-null surface).
    void install(Mesh& mesh, vtkSmartPointer<vtkPolyData> surface, ortivex::ISceneView* view) const;

    /// For restoreWholeMesh styles, the forward step: stores a copy of `mesh`
    /// under meshName in place of the present entry (whose actor leaves the
    /// view), shows the copy's actor, then the after-change step, the event
    /// and the render. False without a module or mesh handler.
    bool installMesh(IMeshModule* sceneModel, ortivex::ISceneView* view, const Mesh& mesh) const;

    /// Puts the before snapshot back, after snapshotting the present mesh for
    /// redo. True when a snapshot was installed; false without a module, the
    /// before snapshot or (unless restoreWholeMesh) the mesh with polydata;
    /// an undo that removes the entry is false when there is none.
    bool undo(IMeshModule* sceneModel, ortivex::ISceneView* view);
    /// Puts the snapshot taken by the last undo back; false without one.
    bool redo(IMeshModule* sceneModel, ortivex::ISceneView* view);

private:
    Mesh* target(IMeshModule* sceneModel) const;
    bool restore(IMeshModule* sceneModel, ortivex::ISceneView* view, const Mesh& snapshot) const;
    bool removeEntry(IMeshModule* sceneModel, ortivex::ISceneView* view) const;
    void finish(Mesh* mesh, ortivex::ISceneView* view) const;

    SurfaceSwapStyle style_;
    std::shared_ptr<Mesh> before_;
    std::shared_ptr<Mesh> after_;
    bool beforeAbsent_ = false; ///< the entry did not exist before: undo removes it
};
