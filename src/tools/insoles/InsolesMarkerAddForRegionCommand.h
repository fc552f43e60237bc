#pragma once

#include "core/ICommand.h"

#include <array>

class MarkerHandler;
namespace ortivex {
class ISceneView;
}

/// Adds one insole region marker (a small sphere) at a picked point; undo
/// removes exactly the marker this command added, redo adds it again at the
/// same point under the next free id (remembered for the following undo).
///
/// The marker handler (the mesh module's secondary one) and the view are not
/// owned. Without a view markers are added and removed in the handler but no
/// actor is touched and nothing renders; without a handler nothing happens.
/// Main thread only.
class InsolesMarkerAddForRegionCommand : public ICommand {
public:
    InsolesMarkerAddForRegionCommand(
        MarkerHandler* markerHandler, ortivex::ISceneView* view, const std::array<double, 3>& point);
    ~InsolesMarkerAddForRegionCommand() override = default;

    /// Adds the marker with a radius of 4 mm.
    bool execute() override;
    void undo() override;
    void redo() override;

    /// Adds the marker with `size` (sphere radius, mm) under the next free id
    /// (1 in an empty handler, else the largest id plus 1).
    bool execute(double size);

    /// Id of the marker the last execute or redo added; -1 before any.
    int addedMarkerId() const { return addedId; }

private:
    MarkerHandler* markerHandler;
    ortivex::ISceneView* view;
    struct {
        double x = 0.0, y = 0.0, z = 0.0;
        bool hasValue = false;
    } position;
    std::array<double, 3> savedPosition {0.0, 0.0, 0.0};
    double savedSize = 4.0;
    int addedId = -1;
};
