/*
 * Moves the scan, its head markers and the body preview between two recorded states, without
 * computing any alignment. Undo and redo follow the same order: mesh, markers, preview layer,
 * aligned state, then one render request, so the view is asked for a frame only when everything is
 * in place. Markers are placed anew and then given their recorded geometry, which is why their
 * actors also have to be swapped in the view.
 */
#include "tools/alignment/BaselineAlignmentCommand.h"

#include <utility>

#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "tools/alignment/HeadAlignmentSnapshots.h"
#include "viewport/ISceneView.h"

BaselineAlignmentCommand::BaselineAlignmentCommand(
    IMeshModule* meshModuleIn, HeadMarkerHandler* headMarkerHandlerIn, ortivex::ISceneView* viewIn,
    BodyPreviewLayer* bodyPreviewLayerIn, vtkSmartPointer<vtkPolyData> meshBeforeIn,
    vtkSmartPointer<vtkPolyData> meshAfterIn,
    std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> markersBeforeIn,
    std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> markersAfterIn,
    std::map<HeadMarker::Type, std::array<double, 3>> markerPositionsBeforeIn, BodyPreviewSync layerSyncIn)
    : meshModule(meshModuleIn),
      headMarkerHandler(headMarkerHandlerIn),
      view(viewIn),
      bodyPreviewLayer(bodyPreviewLayerIn),
      meshBefore(std::move(meshBeforeIn)),
      meshAfter(std::move(meshAfterIn)),
      markersBefore(std::move(markersBeforeIn)),
      markersAfter(std::move(markersAfterIn)),
      markerPositionsBefore(std::move(markerPositionsBeforeIn)),
      layerSync(std::move(layerSyncIn))
{
}

void BaselineAlignmentCommand::undo()
{
    restoreMesh(meshBefore);
    restoreMarkersBefore();
    restoreBodyPreview(bodyPreviewLayer, layerSync.before);
    if (alignedState)
        alignedState(false);
    if (view)
        view->requestRender();
}

void BaselineAlignmentCommand::redo()
{
    restoreMesh(meshAfter);
    restoreMarkersAfter();
    restoreBodyPreview(bodyPreviewLayer, layerSync.after);
    if (alignedState)
        alignedState(true);
    if (view)
        view->requestRender();
}

void BaselineAlignmentCommand::restoreMesh(vtkSmartPointer<vtkPolyData> snapshot)
{
    if (!meshModule)
        return;
    headalign::restoreDefaultMesh(meshModule, snapshot);
}

// Both callers check headMarkerHandler beforehand; it is used here without a test. The old actor
// must be taken out before placeMarker runs, while the old marker can still be looked up by type.
void BaselineAlignmentCommand::replaceMarker(HeadMarker::Type type, const std::array<double, 3>& position)
{
    // The replaced sphere leaves the view and the new one is shown, so the view
    // never keeps a stale landmark.
    auto old = headMarkerHandler->firstMarkerOfType(type);
    if (view && old && old->mesh && old->mesh->actor)
        view->removeActor(old->mesh->actor);
    headMarkerHandler->placeMarker(type, position[0], position[1], position[2]);
    auto placed = headMarkerHandler->firstMarkerOfType(type);
    // The hasProp test keeps the actor from being added a second time when the view already shows
    // it.
    if (view && placed && placed->mesh && placed->mesh->actor && !view->hasProp(placed->mesh->actor))
        view->addActor(placed->mesh->actor);
}

void BaselineAlignmentCommand::restoreMarkersBefore()
{
    if (!headMarkerHandler)
        return;
    // The recorded positions decide which markers are handled; a type without one is left as it
    // is.
    for (const auto& [type, position] : markerPositionsBefore) {
        replaceMarker(type, position);
        auto found = markersBefore.find(type);
        // With no geometry recorded, the newly placed marker at the old position is the final
        // result.
        if (found == markersBefore.end() || !found->second)
            continue;
        auto marker = headMarkerHandler->firstMarkerOfType(type);
        // The lookup is repeated because replaceMarker may have put another marker object in place
        // of the earlier one.
        if (marker && marker->mesh && marker->mesh->polyData) {
            marker->mesh->polyData->DeepCopy(found->second);
            marker->mesh->polyData->Modified();
        }
    }
}

void BaselineAlignmentCommand::restoreMarkersAfter()
{
    if (!headMarkerHandler)
        return;
    for (const auto& [type, snapshot] : markersAfter) {
        if (!snapshot)
            continue;
        // The after state has no recorded positions, so the origin is only a starting place and
        // the snapshot supplies the geometry in the next call.
        replaceMarker(type, {0.0, 0.0, 0.0});
        headalign::restoreMarkerGeometry(headMarkerHandler, {{type, snapshot}});
    }
}
