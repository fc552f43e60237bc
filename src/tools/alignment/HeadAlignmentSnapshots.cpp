/*
 * Copies head landmark geometry aside and writes it, or a snapshot of the default mesh, back
 * later. Restoring deep-copies into the polydata objects already in the scene, so mappers that
 * point to them keep a valid input. A marker whose type has no snapshot is left as it is.
 */
#include "tools/alignment/HeadAlignmentSnapshots.h"

#include "scene/HeadMarkerHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"

namespace headalign {

MarkerGeometry snapshotMarkers(const HeadMarkerHandler* markers)
{
    MarkerGeometry snapshots;
    if (!markers)
        return snapshots;
    for (int type = HeadMarker::Landmark0; type <= HeadMarker::Orbitale; ++type) {
        auto marker = markers->firstMarkerOfType(type);
        // A type without geometry gets no key, so a later restore skips it.
        if (marker && marker->mesh && marker->mesh->polyData)
            snapshots[static_cast<HeadMarker::Type>(type)] = deepCopyPolyData(marker->mesh->polyData);
    }
    return snapshots;
}

void restoreDefaultMesh(IMeshModule* scene, vtkPolyData* snapshot)
{
    Mesh* mesh = scene::defaultMesh(scene);
    if (!snapshot || !mesh || !mesh->polyData)
        return;
    mesh->polyData->DeepCopy(snapshot);
    mesh->polyData->Modified();
}

void restoreMarkerGeometry(HeadMarkerHandler* markers, const MarkerGeometry& snapshots)
{
    if (!markers)
        return;
    for (const auto& [type, snapshot] : snapshots) {
        auto marker = markers->firstMarkerOfType(type);
        if (!snapshot || !marker || !marker->mesh || !marker->mesh->polyData)
            continue;
        marker->mesh->polyData->DeepCopy(snapshot);
        marker->mesh->polyData->Modified();
        if (vtkActor* actor = marker->mesh->actor) {
            // Position and user transform act on top of the point coordinates when drawn, so a
            // leftover one would shift the restored sphere.
            actor->SetUserTransform(nullptr);
            actor->SetPosition(0.0, 0.0, 0.0);
            actor->Modified();
        }
    }
}

} // namespace headalign
