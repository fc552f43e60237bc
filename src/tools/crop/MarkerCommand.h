#pragma once

#include <array>
#include <optional>

#include "core/ICommand.h"

class CropSpline;
class MarkerHandler;

namespace ortivex {
class ISceneView;
}

/// Adds one crop-loop marker (size 4 mm) at a picked point and removes it on
/// undo; after every change the crop loop is rebuilt through the centres of
/// all markers in ascending id order.
///
/// The new marker gets the largest id plus 1 (1 for the first); redo brings it
/// back under the same id. Category "marker": bulk marker deletions drop these
/// commands from the history. Without a marker handler or a position the
/// command does nothing; without a crop spline no loop work happens.
/// Pointers are not owned. Main thread only.
class MarkerCommand : public ICommand {
public:
    MarkerCommand(MarkerHandler* markerHandler, ortivex::ISceneView* view, CropSpline* spline,
                  std::optional<std::array<double, 3>> position);

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "MarkerCommand"; }
    std::string category() const override { return "marker"; }

    /// Shows the command's marker, rebuilds the loop and renders.
    void addActorAndRefreshSpline();
    /// Rebuilds the loop through the markers, or hides it with fewer than two.
    void refreshSplineOnly();

    /// Size of every marker this command places, mm.
    static constexpr double kMarkerSize = 4.0;

private:
    MarkerHandler* markerHandler = nullptr;
    ortivex::ISceneView* view = nullptr;
    CropSpline* spline = nullptr;
    std::optional<std::array<double, 3>> position;
    int markerId = -1;
    std::array<double, 3> savedPosition{0, 0, 0};
    double savedSize = 0;
};
