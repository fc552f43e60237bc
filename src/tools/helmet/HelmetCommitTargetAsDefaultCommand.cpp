/*
 * Replaces the whole scene with one mesh named "default" and can reverse that. execute() keeps a
 * snapshot of the previous meshes, undo() records the current ones before putting the earlier ones
 * back, and redo() restores what undo() recorded. Each path changes the scene first, then the
 * session flag, then publishes the events and requests a render.
 */
#include "tools/helmet/HelmetCommitTargetAsDefaultCommand.h"

#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/SceneEvents.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkPolyData.h>

HelmetCommitTargetAsDefaultCommand::HelmetCommitTargetAsDefaultCommand(IMeshModule* meshModule,
    ortivex::ISceneView* sceneView, EventBus* bus, vtkSmartPointer<vtkPolyData> newDefault)
    : meshModule_(meshModule), sceneView_(sceneView), bus_(bus), newDefault_(std::move(newDefault))
{
}

bool HelmetCommitTargetAsDefaultCommand::execute()
{
    MeshHandler* meshes = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    // Everything is checked before the scene is touched, so a refusal here changes nothing.
    if (!meshes || !sceneView_ || !newDefault_ || newDefault_->GetNumberOfPoints() == 0)
        return false;
    // Has to precede the removal, which empties the map the snapshot is read from.
    before_ = snapshotSceneMeshes();
    removeAllSceneMeshes();
    meshes->setMesh("default", Mesh(newDefault_));
    auto it = meshes->meshes.find("default");
    if (it == meshes->meshes.end() || !it->second) {
        // Without a usable new entry the old scene is put back, and done_ stays false, so undo()
        // and redo() do nothing.
        restoreSceneMeshes(before_);
        return false;
    }
    if (vtkActor* actor = it->second->actor) {
        actor->SetVisibility(true);
        actor->SetPickable(true);
        sceneView_->addActor(actor);
    }
    done_ = true;
    HelmetSession::instance().setTargetCommitted(true);
    announce(true);
    sceneView_->requestRender();
    return true;
}

void HelmetCommitTargetAsDefaultCommand::undo()
{
    if (!done_)
        return;
    // Taken now and not at the end of execute(), so that redo() also brings back changes made to
    // the scene since. Calls have to alternate: a second undo() in a row would record the old
    // scene here.
    after_ = snapshotSceneMeshes();
    restoreSceneMeshes(before_);
    HelmetSession::instance().setTargetCommitted(false);
    announce(false);
    if (sceneView_)
        sceneView_->requestRender();
}

void HelmetCommitTargetAsDefaultCommand::redo()
{
    if (!done_)
        return;
    // Relies on an earlier undo(), as after_ is empty until then.
    restoreSceneMeshes(after_);
    HelmetSession::instance().setTargetCommitted(true);
    announce(true);
    if (sceneView_)
        sceneView_->requestRender();
}

void HelmetCommitTargetAsDefaultCommand::announce(bool committed)
{
    if (!bus_)
        return;
    bus_->publish(HelmetTargetCommittedEvent {committed});
    // Sent for undo as well as commit, since the default surface changes in both directions.
    // Subscribers look the mesh up again, so the scene must already be in its final state.
    bus_->publish(DefaultMeshSurfaceReplacedEvent {});
}

std::vector<SceneMeshSnapshot> HelmetCommitTargetAsDefaultCommand::snapshotSceneMeshes() const
{
    std::vector<SceneMeshSnapshot> snapshots;
    MeshHandler* meshes = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    if (!meshes)
        return snapshots;
    for (const auto& [name, mesh] : meshes->meshes) {
        if (!mesh)
            continue;
        SceneMeshSnapshot s;
        s.name = name;
        s.mesh = std::make_shared<Mesh>(*mesh);
        // Visibility and pickability are noted separately because restoreSceneMeshes() sets them
        // on the actor found after setMesh(). A mesh without an actor keeps the snapshot's
        // defaults.
        if (mesh->actor) {
            s.visible = mesh->actor->GetVisibility() != 0;
            s.pickable = mesh->actor->GetPickable() != 0;
        }
        snapshots.push_back(std::move(s));
    }
    return snapshots;
}

void HelmetCommitTargetAsDefaultCommand::removeAllSceneMeshes()
{
    MeshHandler* meshes = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    if (!meshes)
        return;
    // Actors leave the view while the map still lists them; after clear() they could no longer be
    // found through it.
    if (sceneView_)
        for (const auto& [name, mesh] : meshes->meshes)
            if (mesh && mesh->actor)
                sceneView_->removeActor(mesh->actor);
    meshes->meshes.clear();
}

void HelmetCommitTargetAsDefaultCommand::restoreSceneMeshes(const std::vector<SceneMeshSnapshot>& snapshots)
{
    MeshHandler* meshes = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    if (!meshes)
        return;
    // Clearing first keeps meshes that are not in the snapshot from surviving the restore.
    removeAllSceneMeshes();
    for (const SceneMeshSnapshot& s : snapshots) {
        if (!s.mesh)
            continue;
        meshes->setMesh(s.name, *s.mesh);
        // The entry is looked up again so that the flags and the view get the actor the handler
        // now holds.
        auto it = meshes->meshes.find(s.name);
        if (it == meshes->meshes.end() || !it->second || !it->second->actor)
            continue;
        it->second->actor->SetVisibility(s.visible);
        it->second->actor->SetPickable(s.pickable);
        if (sceneView_)
            sceneView_->addActor(it->second->actor);
    }
}
