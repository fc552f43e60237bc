#pragma once

#include <array>

// Events of the gizmo and handle drags that the viewport's interactor style
// publishes. World values are scene millimetres; display positions are
// interactor pixels with the origin at the bottom left. The ring events
// (`ClickedOnObjectEvent`, `RingMouseMoveEvent`, `AlignRingRotationStoppedEvent`)
// are in ToolClickEvents.h, `PerimeterRingPointerEvent` in InteractorStyleEvents.h.

// ---- translate arrows of the axes gizmo ---------------------------------------------

/// A translate arrow was grabbed.
struct AxesTranslateStartedEvent {
    int axis = -1; ///< 0 x, 1 y, 2 z
};
/// The drag moved the snapped position by `delta` along `axis`.
struct AxesTranslateEvent {
    int axis = -1;
    double delta = 0.0; ///< mm, the snapped increment since the last event
};
/// The translate drag ended.
struct AxesTranslateStoppedEvent {};

// ---- head rotation rings ----------------------------------------------------------------

/// A drag of the head alignment rings ended (also published by the head
/// alignment tool when a typed rotation is committed).
struct HeadAlignRingInteractionStoppedEvent {};

// ---- anchor extension and limb lengthening arrows -------------------------------------

struct AnchorExtensionArrowDragStartedEvent {
    int arrow = -1; ///< 0 horizontal (x), 1 vertical (y)
};
/// World movement since the last event; only the active arrow's component is non-zero.
struct AnchorExtensionArrowDragEvent {
    double dx = 0.0;
    double dy = 0.0;
};
/// The arrow drag ended: the anchor origin when it began and now (world x, y).
struct AnchorExtensionArrowDragStoppedEvent {
    double startX = 0.0;
    double startY = 0.0;
    double originX = 0.0;
    double originY = 0.0;
};
struct LimbLengtheningArrowDragStartedEvent {};
/// World movement along +z since the last event.
struct LimbLengtheningArrowDragEvent {
    double delta = 0.0;
};
struct LimbLengtheningArrowDragStoppedEvent {};

// ---- helmet slice handles (mode 49) --------------------------------------------------

struct HsdSliceZChangedEvent {
    double z = 0.0; ///< new slice height, clamped to the slice range
};
struct HsdSlicePlaneMovedEvent {
    int axis = 0;          ///< 0 X plane, 1 Y plane
    double position = 0.0; ///< clamped to the plane's range
};
/// A cutting-plane handle was dragged along its normal.
struct HsdCranialDragCuttingPlaneEvent {
    int id = 0;
    std::array<double, 3> delta{0.0, 0.0, 0.0};
};

// ---- strap slot gizmo (mode 41) --------------------------------------------------------

struct StrapSlotGizmoDragStartEvent {
    int slot = -1;
    int kind = 0; ///< 0 move, 1 rotate
    std::array<double, 3> point{0.0, 0.0, 0.0}; ///< picked point (move) or slot centre (rotate)
};
struct StrapSlotGizmoDragMoveEvent {
    std::array<double, 3> point{0.0, 0.0, 0.0}; ///< point picked on the mesh
    long long cellId = -1;
};
/// Rotation since the last event, degrees in (-180, 180].
struct StrapSlotGizmoRotateMoveEvent {
    double deltaDegrees = 0.0;
};
struct StrapSlotGizmoDragEndEvent {};
/// A press on the mesh in strap slot mode outside the gizmo mode.
struct MeshPickedForSlotEvent {
    std::array<double, 3> point{0.0, 0.0, 0.0};
    long long cellId = -1;
};
