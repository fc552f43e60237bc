/*
 * Records the geometry and actor position of the head markers and puts both back later. The
 * snapshot walks the handler's list, while the restore looks up its target by type, so it neither
 * creates nor deletes markers. Entries are applied in list order.
 */
#include "tools/alignment/HeadMarkerSnapshot.h"

#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"

std::vector<HeadMarkerSnapshot> snapshotHeadMarkers(const HeadMarkerHandler* handler)
{
    std::vector<HeadMarkerSnapshot> snapshots;
    if (!handler)
        return snapshots;
    for (const auto& marker : handler->markers) {
        if (!marker || !marker->mesh || !marker->mesh->polyData)
            continue;
        HeadMarkerSnapshot entry;
        entry.type = marker->type;
        // A deep copy is needed because later moves rewrite the marker's points in place.
        entry.polyData = deepCopyPolyData(marker->mesh->polyData);
        if (vtkActor* actor = marker->mesh->actor) {
            const double* p = actor->GetPosition();
            entry.x = p[0];
            entry.y = p[1];
            entry.z = p[2];
        }
        snapshots.push_back(std::move(entry));
    }
    return snapshots;
}

void restoreHeadMarkers(HeadMarkerHandler* handler, const std::vector<HeadMarkerSnapshot>& snapshots)
{
    if (!handler)
        return;
    for (const HeadMarkerSnapshot& entry : snapshots) {
        if (entry.type == HeadMarker::None || !entry.polyData)
            continue;
        auto marker = handler->firstMarkerOfType(entry.type);
        if (!marker || !marker->mesh || !marker->mesh->polyData)
            continue;
        marker->mesh->polyData->DeepCopy(entry.polyData);
        marker->mesh->polyData->Modified();
        if (vtkActor* actor = marker->mesh->actor) {
            actor->SetUserTransform(nullptr);
            // The stored points are relative to the stored position, so both must come from the
            // same entry.
            actor->SetPosition(entry.x, entry.y, entry.z);
            actor->Modified();
        }
    }
}
