#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "core/ICommand.h"
#include "scene/HeadMarker.h"

class HeadMarkerHandler;

namespace ortivex {
class ISceneView;
}

/// Places the head landmark of one type at a picked point, replacing any
/// landmark of that type; undo brings the replaced landmark back with its
/// exact geometry. Part of the alignment history ("PLACE_HEAD_MARKER").
///
/// Type 6 (none chosen) places nothing; any other type outside 0..5 places
/// nothing either and only renders. Without a view the markers are still
/// replaced in the handler, but no actor is shown or removed.
/// Pointers are not owned. Main thread only.
class PlaceHeadMarkerCommand : public ICommand {
public:
    PlaceHeadMarkerCommand(HeadMarkerHandler* markerHandler, ortivex::ISceneView* view,
                           HeadMarker::Type markerType, double x, double y, double z);

    bool execute() override;
    void undo() override;
    void redo() override { execute(); }
    std::string typeId() const override { return "PLACE_HEAD_MARKER"; }
    /// {"type": "PLACE_HEAD_MARKER", "markerType": int, "x", "y", "z": the point in mm}.
    QJsonObject parameters() const override;

private:
    void removeShownMarker();

    HeadMarkerHandler* markerHandler = nullptr;
    ortivex::ISceneView* view = nullptr;
    HeadMarker::Type markerType = HeadMarker::None;
    double x = 0;
    double y = 0;
    double z = 0;
    bool hadPrevious = false;
    HeadMarker::Type previousType = HeadMarker::None;
    vtkSmartPointer<vtkPolyData> previousPolyData;
};
