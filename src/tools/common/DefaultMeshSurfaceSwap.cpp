/*
 * Replaces a mesh's surface in the scene and brings earlier states back from snapshots. Surface
 * changes pass through the install overload that takes a mesh, whole-entry changes through
 * installMesh or removeEntry, and each of these ends in finish, which runs the hook, the event and
 * the render in that order. A capture must come before the forward step, since undo needs its
 * snapshot; undo in turn records the scene's present mesh, which redo then needs.
 */
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "viewport/ISceneView.h"

#include <vtkPolyData.h>

#include <utility>

void installDefaultMeshSurface(Mesh& mesh, vtkSmartPointer<vtkPolyData> surface, ortivex::ISceneView* view)
{
    // The plain style: same actor and mapper, the surface object itself.
    static const DefaultMeshSurfaceHistory plain;
    // The shared object never holds a snapshot: install is const and reads only the style.
    plain.install(mesh, std::move(surface), view);
}

DefaultMeshSurfaceHistory::DefaultMeshSurfaceHistory(SurfaceSwapStyle style)
    : style_(std::move(style))
{
}

void DefaultMeshSurfaceHistory::captureBefore(const Mesh& mesh)
{
    before_ = std::make_shared<Mesh>(mesh);
    beforeAbsent_ = false;
}

void DefaultMeshSurfaceHistory::captureBeforeEntry(IMeshModule* sceneModel)
{
    if (Mesh* mesh = scene::findMesh(sceneModel, style_.meshName)) {
        captureBefore(*mesh);
        return;
    }
    // A null before_ alone would mean that nothing was captured; the flag makes hasBefore true, so
    // undo goes on to removeEntry.
    before_.reset();
    beforeAbsent_ = true;
}

void DefaultMeshSurfaceHistory::captureBefore(vtkSmartPointer<vtkPolyData> surface)
{
    if (surface)
        before_ = std::make_shared<Mesh>(std::move(surface));
    else
        before_.reset();
    beforeAbsent_ = false;
}

void DefaultMeshSurfaceHistory::release()
{
    before_.reset();
    after_.reset();
    beforeAbsent_ = false;
}

Mesh* DefaultMeshSurfaceHistory::target(IMeshModule* sceneModel) const
{
    Mesh* mesh = scene::findMesh(sceneModel, style_.meshName);
    // Copying into the mesh's own object needs such an object, so an entry without polydata counts
    // as missing here.
    if (mesh && style_.intoSameObject && !mesh->polyData)
        return nullptr;
    return mesh;
}

bool DefaultMeshSurfaceHistory::install(
    IMeshModule* sceneModel, ortivex::ISceneView* view, vtkSmartPointer<vtkPolyData> surface) const
{
    Mesh* mesh = target(sceneModel);
    if (!mesh || !surface)
        return false;
    install(*mesh, std::move(surface), view);
    return true;
}

void DefaultMeshSurfaceHistory::install(Mesh& mesh, vtkSmartPointer<vtkPolyData> surface, ortivex::ISceneView* view) const
{
    // Decided before the actor is removed, because hasProp could no longer tell afterwards. With
    // IfShown, a hidden actor stays hidden.
    bool reshown = false;
    if (view && mesh.actor) {
        reshown = style_.reshow == SurfaceSwapStyle::Reshow::Always
            || (style_.reshow == SurfaceSwapStyle::Reshow::IfShown && view->hasProp(mesh.actor));
    }
    if (reshown)
        view->removeActor(mesh.actor);
    if (style_.intoSameObject && mesh.polyData) {
        mesh.polyData->DeepCopy(surface);
        mesh.polyData->Modified();
        if (mesh.mapper) {
            mesh.mapper->SetInputData(mesh.polyData);
            mesh.mapper->Update();
        }
    } else {
        mesh.polyData = std::move(surface);
        if (mesh.mapper) {
            mesh.mapper->SetInputData(mesh.polyData);
            mesh.mapper->Modified();
        }
    }
    if (reshown)
        view->addActor(mesh.actor);
    finish(&mesh, view);
}

void DefaultMeshSurfaceHistory::finish(Mesh* mesh, ortivex::ISceneView* view) const
{
    if (mesh && style_.afterChange)
        style_.afterChange(*mesh);
    if (style_.announce) {
        // Holding the shared pointer in this scope keeps the process-wide bus alive until publish
        // returns.
        std::shared_ptr<EventBus> processBus = style_.bus ? nullptr : EventBus::TryGetInstance();
        if (EventBus* bus = style_.bus ? style_.bus : processBus.get())
            bus->publish(DefaultMeshSurfaceReplacedEvent {});
    }
    if (view)
        view->requestRender();
}

bool DefaultMeshSurfaceHistory::restore(IMeshModule* sceneModel, ortivex::ISceneView* view, const Mesh& snapshot) const
{
    // The whole-mesh style branches off before target is asked, so it also works when the entry is
    // gone.
    if (style_.restoreWholeMesh)
        return installMesh(sceneModel, view, snapshot);
    Mesh* mesh = target(sceneModel);
    if (!mesh)
        return false;
    // A copy goes in either way: the snapshot itself never reaches the scene.
    install(*mesh, style_.intoSameObject ? snapshot.polyData : deepCopyPolyData(snapshot.polyData), view);
    return true;
}

bool DefaultMeshSurfaceHistory::installMesh(IMeshModule* sceneModel, ortivex::ISceneView* view, const Mesh& mesh) const
{
    MeshHandler* handler = sceneModel ? sceneModel->getMeshHandler() : nullptr;
    if (!handler)
        return false;
    // The old actor has to leave the view before the erase, which ends the life of the entry that
    // `current` points to.
    if (Mesh* current = scene::findMesh(sceneModel, style_.meshName); current && current->actor && view)
        view->removeActor(current->actor);
    handler->meshes.erase(style_.meshName);
    handler->setMesh(style_.meshName, mesh); // stores a copy
    // Looked up again because the handler holds its own copy, and the hook must get that mesh
    // rather than the argument.
    Mesh* installed = scene::findMesh(sceneModel, style_.meshName);
    if (!installed)
        return false;
    if (installed->actor && view)
        view->addActor(installed->actor);
    finish(installed, view);
    return true;
}

bool DefaultMeshSurfaceHistory::removeEntry(IMeshModule* sceneModel, ortivex::ISceneView* view) const
{
    Mesh* current = scene::findMesh(sceneModel, style_.meshName);
    if (!current)
        return false;
    if (current->actor && view)
        view->removeActor(current->actor);
    sceneModel->getMeshHandler()->meshes.erase(style_.meshName);
    // With no mesh left the afterChange hook is skipped, while the event and the render still
    // follow.
    finish(nullptr, view);
    return true;
}

bool DefaultMeshSurfaceHistory::undo(IMeshModule* sceneModel, ortivex::ISceneView* view)
{
    if (!hasBefore() || !sceneModel)
        return false;
    Mesh* mesh = target(sceneModel);
    // Taken from the scene at each undo, so redo brings back the mesh as it was just before that
    // undo, including changes made since the forward step.
    if (mesh)
        after_ = std::make_shared<Mesh>(*mesh);
    else if (!style_.restoreWholeMesh)
        return false;
    // hasBefore passed, so a null before_ here means the entry was absent at capture.
    if (!before_)
        return removeEntry(sceneModel, view);
    return restore(sceneModel, view, *before_);
}

bool DefaultMeshSurfaceHistory::redo(IMeshModule* sceneModel, ortivex::ISceneView* view)
{
    if (!after_ || !sceneModel)
        return false;
    // Both snapshots stay in place, so undo and redo can alternate repeatedly.
    return restore(sceneModel, view, *after_);
}
