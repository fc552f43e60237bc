#pragma once

#include <string>

// Requests and reports of the splint pattern tool. Lengths in millimetres;
// the status texts are plain English. Main thread. The marker drag events
// of the viewport are in scene/ToolClickEvents.h, RegionSplinesGeneratedEvent
// beside the region spline editor.

// ---- requests (the panel's binder) -----------------------------------------------------

/// The pattern page was entered; the tool becomes active.
struct SplintPatternActivateRequestedEvent { };
/// Generate the region curves from the shell's open borders.
struct RegionGenerateRequestedEvent {
    double offsetMm = 0.0; ///< not used: the curves follow the borders
};
/// Take the region curves and their markers off the screen (the splines stay).
struct ClearRegionSplinesRequestedEvent { };
/// Lay out a pattern over the whole surface or only inside the regions.
struct GeneratePatternForWholeObjectRequestedEvent {
    double spacing = 10.0; ///< smallest gap between shapes
    double borderOffset = 0.0; ///< smallest gap to the open border
    int shapeSides = 0; ///< 0 circle, 3 triangle, 4 square, 6 hexagon
    double shapeWidth = 0.0; ///< 0: 0.6 x spacing (auto size)
    double shapeHeight = 0.0; ///< 0: 0.6 x spacing (auto size)
    bool insideRegion = false;
};
/// Cut the current pattern out of the shell.
struct ApplyPatternRequestedEvent { };

// ---- reports (the tool) -----------------------------------------------------------------

struct WholeObjectPatternStartedEvent { };
struct WholeObjectPatternProgressEvent {
    int percent = 0;
    std::string message; ///< "Pattern: <percent>%"
};
/// End of every started layout, and of one refused for lack of a mesh.
struct WholeObjectPatternFinishedEvent {
    bool success = false;
    int pointCount = 0;
    std::string message;
};
struct ApplyPatternStartedEvent { };
struct ApplyPatternProgressEvent {
    int percent = 0;
    std::string message; ///< "Apply: <percent>%"
};
/// End of every started cut, and of one refused for lack of points or mesh.
struct ApplyPatternFinishedEvent {
    bool success = false;
    std::string message;
};
