/*
 * Adds a crop marker as an undoable step. Execute picks the id and stores position and size; undo
 * and redo reuse that saved state. Each change ends by rebuilding the loop from the handler's
 * current markers, not from the command's own point, and then asks the view to render.
 */
#include "tools/crop/MarkerCommand.h"

#include <map>
#include <memory>

#include <vtkPoints.h>

#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "tools/crop/CropSpline.h"
#include "viewport/ISceneView.h"

MarkerCommand::MarkerCommand(MarkerHandler* markerHandlerIn, ortivex::ISceneView* viewIn, CropSpline* splineIn,
                             std::optional<std::array<double, 3>> positionIn)
    : markerHandler(markerHandlerIn), view(viewIn), spline(splineIn), position(positionIn)
{
}

bool MarkerCommand::execute()
{
    if (!markerHandler || !position)
        return false;
    // The map is ordered by id, so its last key is the largest: ids 1, 2, 5 give 6. Gaps are not
    // refilled.
    markerId = markerHandler->markers.empty() ? 1 : markerHandler->markers.rbegin()->first + 1;
    const auto& p = *position;
    markerHandler->addMarker(markerId, p[0], p[1], p[2], kMarkerSize);
    savedPosition = p;
    savedSize = kMarkerSize;
    addActorAndRefreshSpline();
    return true;
}

void MarkerCommand::undo()
{
    if (!markerHandler || markerId < 0)
        return;
    auto it = markerHandler->markers.find(markerId);
    // The actor is reached through the marker, so it must leave the view before removeMarker drops
    // the map entry.
    if (view && it != markerHandler->markers.end() && it->second && it->second->mesh
        && it->second->mesh->actor)
        view->removeActor(it->second->mesh->actor);
    markerHandler->removeMarker(markerId);
    refreshSplineOnly();
    if (view)
        view->requestRender();
}

void MarkerCommand::redo()
{
    if (!markerHandler || markerId < 0)
        return;
    markerHandler->addMarker(markerId, savedPosition[0], savedPosition[1], savedPosition[2], savedSize);
    addActorAndRefreshSpline();
}

void MarkerCommand::addActorAndRefreshSpline()
{
    if (view && markerHandler && !markerHandler->markers.empty()) {
        auto it = markerHandler->markers.find(markerId);
        if (it != markerHandler->markers.end() && it->second && it->second->mesh && it->second->mesh->actor)
            view->addActor(it->second->mesh->actor);
    }
    refreshSplineOnly();
    if (view)
        view->requestRender();
}

void MarkerCommand::refreshSplineOnly()
{
    if (!spline || !markerHandler || !view)
        return;
    auto points = vtkSmartPointer<vtkPoints>::New();
    const std::map<int, std::shared_ptr<Marker>> markers = markerHandler->markers;
    for (const auto& [id, marker] : markers) {
        // Loop points come from the actors' current centres; markers without an actor are skipped.
        if (marker && marker->mesh && marker->mesh->actor)
            points->InsertNextPoint(marker->mesh->actor->GetCenter());
    }
    if (points->GetNumberOfPoints() >= 2) {
        spline->setControlPoints(points, true);
        view->removeActor(spline->curveActor);
        view->addActor(spline->curveActor);
    } else {
        // setControlPoints ignores fewer than two points, so the old curve would stay drawn unless
        // its actor is removed.
        view->removeActor(spline->curveActor);
    }
}
