/*
 * Moves the default mesh by writing a transform into its points and takes the body preview and
 * head markers along. Backup has to run before bake, because bake overwrites the geometry that
 * undo needs. Bake also records the result, and restore writes either set back by deep-copying
 * into the scene's own polydata.
 */
#include "tools/alignment/RigidMeshMove.h"

#include <vtkActor.h>

#include "scene/HeadMarkerHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"
#include "viewport/BodyPreviewLayer.h"

namespace rigidmove {

namespace {

/// The actor's user transform when it is a vtkTransform, else `fallback`.
vtkTransform* liveOr(vtkActor* actor, vtkTransform* fallback)
{
    if (actor) {
        // SafeDownCast gives null for a missing transform and for one of another class, so both
        // cases end at the fallback.
        if (auto* live = vtkTransform::SafeDownCast(actor->GetUserTransform()))
            return live;
    }
    return fallback;
}

void copyInto(vtkSmartPointer<vtkPolyData>& target, vtkPolyData* source)
{
    // An existing target is refilled, so a repeated copy changes its contents but not the object.
    if (!target)
        target = vtkSmartPointer<vtkPolyData>::New();
    target->DeepCopy(source);
}

} // namespace

void backup(IMeshModule* scene, Snapshots& snapshots)
{
    Mesh* mesh = scene::defaultMesh(scene);
    if (!mesh || !mesh->polyData)
        return;
    copyInto(snapshots.meshBefore, mesh->polyData);
    snapshots.markersBefore = snapshotHeadMarkers(scene->getHeadMarkerHandler());
}

void bake(IMeshModule* scene, BodyPreviewLayer* layer, vtkTransform* fallback, Snapshots& snapshots)
{
    Mesh* mesh = scene::defaultMesh(scene);
    if (!mesh || !mesh->polyData)
        return;
    // Hold the transform: clearing the actor's user transform would release a live one.
    vtkSmartPointer<vtkTransform> transform = liveOr(mesh->actor, fallback);
    transformPolyDataInPlace(mesh->polyData, transform);
    // The points now contain the move; a user transform left on the actor would apply it a second
    // time on screen.
    if (mesh->actor)
        mesh->actor->SetUserTransform(nullptr);
    applyTransformWithSnapshots(snapshots.bodyPreview, layer, transform);

    if (HeadMarkerHandler* markers = scene->getHeadMarkerHandler()) {
        for (const auto& marker : markers->markers) {
            if (!marker || !marker->mesh || !marker->mesh->polyData || !marker->mesh->actor)
                continue;
            vtkActor* actor = marker->mesh->actor;
            // A marker without a vtkTransform of its own takes the mesh's. The smart pointer keeps
            // a live one alive past the reset of the actor below.
            vtkSmartPointer<vtkTransform> own = liveOr(actor, transform);
            transformPolyDataInPlace(marker->mesh->polyData, own);
            actor->SetUserTransform(nullptr);
            actor->SetPosition(0.0, 0.0, 0.0);
        }
        // Taken after the loop, so markers with an actor are recorded with their baked points and
        // position (0, 0, 0), which is what redo has to put back.
        snapshots.markersAfter = snapshotHeadMarkers(markers);
    }
    copyInto(snapshots.meshAfter, mesh->polyData);
}

void restoreMesh(IMeshModule* scene, vtkPolyData* polyData)
{
    Mesh* mesh = scene::defaultMesh(scene);
    if (!polyData || !mesh || !mesh->polyData)
        return;
    mesh->polyData->DeepCopy(polyData);
    mesh->polyData->Modified();
    if (mesh->actor) {
        mesh->actor->SetUserTransform(nullptr);
        mesh->actor->SetPosition(0.0, 0.0, 0.0);
    }
}

void restore(IMeshModule* scene, BodyPreviewLayer* layer, const Snapshots& snapshots, bool after)
{
    const vtkSmartPointer<vtkPolyData>& mesh = after ? snapshots.meshAfter : snapshots.meshBefore;
    // Without a mesh copy, for example when backup found no default mesh, markers and preview are
    // left alone too, so the three are not restored separately.
    if (!scene || !mesh)
        return;
    restoreMesh(scene, mesh);
    restoreHeadMarkers(scene->getHeadMarkerHandler(), after ? snapshots.markersAfter : snapshots.markersBefore);
    restoreBodyPreview(layer, after ? snapshots.bodyPreview.after : snapshots.bodyPreview.before);
}

} // namespace rigidmove
