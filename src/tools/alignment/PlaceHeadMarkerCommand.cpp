/*
 * Swaps the landmark of one type for a new one at a picked point and can swap it back. Execute
 * hides the old sphere, copies its geometry, then has the handler place the new marker and shows
 * that one. Undo removes the new marker and, when a copy was kept, places a marker again and
 * overwrites its geometry with the copy. Redo is a second execute.
 */
#include "tools/alignment/PlaceHeadMarkerCommand.h"

#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "viewport/ISceneView.h"

namespace {

/// Shows the sphere of the first marker of `type` once.
void showMarker(HeadMarkerHandler* handler, ortivex::ISceneView* view, int type)
{
    auto marker = handler->firstMarkerOfType(type);
    // The hasProp test keeps an actor that is already in the view from being added twice.
    if (view && marker && marker->mesh && marker->mesh->actor && !view->hasProp(marker->mesh->actor))
        view->addActor(marker->mesh->actor);
}

} // namespace

PlaceHeadMarkerCommand::PlaceHeadMarkerCommand(HeadMarkerHandler* markerHandlerIn, ortivex::ISceneView* viewIn,
                                               HeadMarker::Type markerTypeIn, double xIn, double yIn,
                                               double zIn)
    : markerHandler(markerHandlerIn), view(viewIn), markerType(markerTypeIn), x(xIn), y(yIn), z(zIn)
{
}

void PlaceHeadMarkerCommand::removeShownMarker()
{
    auto placed = markerHandler->firstMarkerOfType(markerType);
    if (view && placed && placed->mesh && placed->mesh->actor)
        view->removeActor(placed->mesh->actor);
}

bool PlaceHeadMarkerCommand::execute()
{
    if (!markerHandler || markerType == HeadMarker::None)
        return false;
    // Has to run before placeMarker: the lookup by type must still find the old marker, or its
    // actor would stay in the view.
    removeShownMarker();
    if (auto placed = markerHandler->firstMarkerOfType(markerType)) {
        hadPrevious = true;
        previousType = markerType;
        if (placed->mesh && placed->mesh->polyData)
            previousPolyData = deepCopyPolyData(placed->mesh->polyData);
    }
    markerHandler->placeMarker(markerType, x, y, z);
    if (view) {
        showMarker(markerHandler, view, markerType);
        view->requestRender();
    }
    return true;
}

void PlaceHeadMarkerCommand::undo()
{
    if (!markerHandler)
        return;
    // Same order as in execute: the actor is reached through the marker, so it leaves the view
    // before the marker is erased.
    removeShownMarker();
    eraseHeadMarkersOfType(markerHandler, markerType);
    if (hadPrevious && previousType != HeadMarker::None && previousPolyData) {
        double bounds[6];
        previousPolyData->GetBounds(bounds);
        // The middle of the old sphere's bounding box serves as its centre: x bounds of 10 and 16
        // give x = 13. The deep copy below then brings back the exact points.
        markerHandler->placeMarker(previousType, (bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2,
                                   (bounds[4] + bounds[5]) / 2);
        auto restored = markerHandler->firstMarkerOfType(previousType);
        if (restored && restored->mesh) {
            restored->mesh->polyData->DeepCopy(previousPolyData);
            restored->mesh->polyData->Modified();
            showMarker(markerHandler, view, previousType);
        }
    }
    if (view)
        view->requestRender();
}

QJsonObject PlaceHeadMarkerCommand::parameters() const
{
    return QJsonObject{{"type", "PLACE_HEAD_MARKER"},
                       {"markerType", static_cast<int>(markerType)},
                       {"x", x},
                       {"y", y},
                       {"z", z}};
}
