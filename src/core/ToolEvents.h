#pragma once

#include <array>
#include <string>

#include "core/ViewportEvents.h" // RenderRequestedEvent, published by the toggle routes

/// Events of the tool switch and of the tool system's input routes.

/// The active tool changed (published by `ToolManager::setActiveTool` and by
/// other tool owners). The interaction mode of the viewport follows it.
struct ActiveToolChangedEvent {
    int toolId = 0; ///< the new active tool (`ToolType` id, 0 = no tool)
};

/// A user interaction with a scene object, recorded by the event log.
struct MeshInteractionEvent {
    std::array<double, 3> position{0, 0, 0}; ///< world point concerned, mm (zeros where none applies)
    std::string target; ///< "head_marker", "alignment_ring", "alignment_ring_hud", "marker"
    std::string action; ///< "placement_click", "drag_start", "click"
};

/// A step of the head alignment work finished (a landmark placed, an alignment applied).
struct AlignmentOperationCompletedEvent {};

/// A head landmark was placed through the command history.
struct HeadMarkerPlacedEvent {
    int markerType = 6; ///< `HeadMarker::Type` 0..5
};

/// Asks for a crop-loop marker at a world point (undoable insertion).
struct MarkerAddRequestedEvent {
    double x = 0; ///< world point, mm
    double y = 0;
    double z = 0;
};

/// The import panel hid its hole-fill preview controls (the tutorial follows it).
struct FillHolesPreviewControlsHiddenEvent {};
