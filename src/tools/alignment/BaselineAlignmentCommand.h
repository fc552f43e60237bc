#pragma once

#include <array>
#include <functional>
#include <map>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "core/ICommand.h"
#include "scene/HeadMarker.h"
#include "tools/alignment/BodyPreviewSync.h"

class HeadMarkerHandler;
class IMeshModule;
struct BodyPreviewLayer;

namespace ortivex {
class ISceneView;
}

/// Records an alignment that has already been applied (a replayed alignment
/// history) so that one undo takes the scan back to its state before it.
///
/// Built from finished snapshots and pushed with CommandManager::pushCommand;
/// execute does nothing. Undo restores the mesh, re-creates the head markers
/// at their recorded positions with their earlier geometry and restores the
/// body preview; redo restores the after state. Replaced marker spheres leave
/// the view and their successors are shown. It has no history record.
/// Pointers are not owned; the layer and the view may be null. Main thread only.
class BaselineAlignmentCommand : public ICommand {
public:
    BaselineAlignmentCommand(IMeshModule* meshModule, HeadMarkerHandler* headMarkerHandler,
                             ortivex::ISceneView* view, BodyPreviewLayer* bodyPreviewLayer,
                             vtkSmartPointer<vtkPolyData> meshBefore, vtkSmartPointer<vtkPolyData> meshAfter,
                             std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> markersBefore,
                             std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> markersAfter,
                             std::map<HeadMarker::Type, std::array<double, 3>> markerPositionsBefore,
                             BodyPreviewSync layerSync);

    bool execute() override { return true; }
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "BASELINE_ALIGNMENT"; }

    /// When set: told false on undo and true on redo (the head alignment
    /// tool's aligned state, which the replay that built this set).
    std::function<void(bool aligned)> alignedState;

    void restoreMesh(vtkSmartPointer<vtkPolyData> snapshot);
    void restoreMarkersBefore();
    void restoreMarkersAfter();

private:
    /// placeMarker for `type` at `position`, moving the view from the old
    /// sphere's actor to the new one.
    void replaceMarker(HeadMarker::Type type, const std::array<double, 3>& position);

    IMeshModule* meshModule = nullptr;
    HeadMarkerHandler* headMarkerHandler = nullptr;
    ortivex::ISceneView* view = nullptr;
    BodyPreviewLayer* bodyPreviewLayer = nullptr;
    vtkSmartPointer<vtkPolyData> meshBefore;
    vtkSmartPointer<vtkPolyData> meshAfter;
    std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> markersBefore;
    std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> markersAfter;
    std::map<HeadMarker::Type, std::array<double, 3>> markerPositionsBefore;
    BodyPreviewSync layerSync;
};
