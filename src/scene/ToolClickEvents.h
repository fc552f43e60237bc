#pragma once

#include <array>

#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

// Events that the viewport's interactor style publishes when it routes a
// press, move, release or key of the active interaction mode to the tools.
// Display positions are interactor pixels with the origin at the bottom left;
// world points are scene millimetres. A renderer field is the style's main
// renderer at the time of the event (null when the style has none).

// ---- generic clicks ----------------------------------------------------------

/// A press on the scene in modes 3, 13 and 14 (ring drags, slice lines).
struct ClickedOnObjectEvent {
    double x = 0, y = 0, z = 0; ///< display position, z = 0
};
/// A click in marker mode (4) that no probe took: insert a loop marker there.
struct ClickedOnObjectForMarkerEvent {
    double x = 0, y = 0, z = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
/// A click in insole region selection mode (29).
struct ClickedOnObjectForInsolesRegionSelectionEvent {
    double x = 0, y = 0, z = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
/// A click in ring placement mode (9).
struct ClickedOnObjectForRingEvent {
    double x = 0, y = 0, z = 0;
};
/// A press in constriction mode (10).
struct ClickedOnObjectForConstrictionEvent {
    double x = 0, y = 0, z = 0;
};

// ---- rings ------------------------------------------------------------------------

/// A rotation ring of the alignment tools is being dragged.
struct RingMouseMoveEvent {
    int ring = -1;
    double x = 0, y = 0;
};
/// The drag of an alignment ring ended (the style sends axis -1 and zeros).
struct AlignRingRotationStoppedEvent {
    int axis = -1;
    double angle = 0;
    std::array<double, 3> centre{0, 0, 0};
};
struct RingConstrainedMoveBeginEvent {};
struct RingConstrainedMoveEndEvent {};
/// Alt-drag of the selected constriction ring.
struct RingConstrainedMoveEvent {
    int x = 0, y = 0;
};
/// Delete or Backspace in constriction mode.
struct RingDeleteRequestedEvent {
    int ring = -1; ///< -1: the selected ring
};
/// Delete or Backspace in perimeter measurement mode.
struct PerimeterRingDeleteRequestedEvent {
    int ring = -1; ///< -1: the selected ring
};

// ---- head tools -------------------------------------------------------------------

/// A click in head alignment mode (13) while no head ring is held.
struct HeadMarkerPlaceRequestedEvent {
    int x = 0, y = 0;
};
struct HeadSlicerHoverMoveEvent {
    int x = 0, y = 0;
};
struct HeadSlicerMouseMoveEvent {
    int x = 0, y = 0;
};
struct HeadSlicerLeftButtonUpEvent {
    int x = 0, y = 0;
};

// ---- drawing plane (mode 8, with Alt) ----------------------------------------------

struct PlaneDrawStartedEvent {
    int x = 0, y = 0;
};
/// The two trailing values are always 0.
struct PlaneDrawUpdatedEvent {
    double x = 0, y = 0, reserved0 = 0, reserved1 = 0;
};
/// The two trailing values are always 0.
struct PlaneDrawFinishedEvent {
    double x = 0, y = 0, reserved0 = 0, reserved1 = 0;
};

// ---- crop loop markers and segments (mode 4) ----------------------------------------

/// Press on the loop: the crop tool answers with CropSegmentDragStateChangedEvent.
struct CropSegmentPressEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
/// Press probe: the mesh module answers with SelectedMarkerForInteractorEvent.
struct MarkerGrabProbeEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
struct CropMarkerHoverEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
struct CropSegmentDragMoveEvent {
    int x = 0, y = 0;
};
struct CropSegmentDragEndEvent {
    bool cancelled = false; ///< Escape ended the drag
};
/// The grabbed loop marker follows the pointer.
struct MarkerMouseMoveEvent {
    int index = -1;
    double x = 0, y = 0;
};
struct MarkerDragEndedEvent {
    int index = -1;
};

// ---- splint pattern markers (mode 34) ------------------------------------------------

struct MarkerSelectedEvent {
    int index = -1;
    double x = 0, y = 0;
};
struct MarkerDragEvent {
    int index = -1;
    double x = 0, y = 0;
};
struct MarkerReleasedEvent {};

// ---- circular crop (mode 7) -------------------------------------------------------------

struct CropCircleDragBeginEvent {
    int x = 0, y = 0;
};
struct CropCircleDragMoveEvent {
    int x = 0, y = 0;
};
struct CropCircleDragEndEvent {};
struct CropCirclePointPickedEvent {
    std::array<double, 3> point{0, 0, 0};  ///< world
    std::array<double, 3> normal{0, 0, 0}; ///< surface normal at the point
};

// ---- marker editing of the helmet and mould tools (modes 47, 54, 60) ---------------------

struct MoldGrabProbeEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
struct MoldHoverEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
struct MoldClickedEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
struct MoldMarkerDragEvent {
    int index = -1;
    double x = 0, y = 0;
};
struct MoldMarkerDragEndEvent {
    int index = -1;
};

struct HsdHoleRegionGrabProbeEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
struct HsdHoleRegionHoverEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
struct HsdHoleRegionClickedEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
struct HsdHoleRegionMarkerDragEvent {
    int index = -1;
    double x = 0, y = 0;
};
struct HsdHoleRegionMarkerDragEndEvent {
    int index = -1;
};

struct HsdBumpRegionGrabProbeEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
struct HsdBumpRegionHoverEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
struct HsdBumpRegionClickedEvent {
    double x = 0, y = 0;
    vtkSmartPointer<vtkRenderer> renderer;
};
struct HsdBumpRegionMarkerDragEvent {
    int index = -1;
    double x = 0, y = 0;
};
struct HsdBumpRegionMarkerDragEndEvent {
    int index = -1;
};
/// Double click or Enter in bump region mode: close the region outline.
struct HsdBumpRegionCloseRequestedEvent {};

// ---- picked surface points ------------------------------------------------------------------

struct HsdHingePointPickedEvent {
    std::array<double, 3> point{0, 0, 0};
};
struct TrimLinePointPickedEvent {
    std::array<double, 3> point{0, 0, 0};
};
struct FlareSegmentPickedEvent {
    std::array<double, 3> point{0, 0, 0};
};
struct BridgeSegmentPickedEvent {
    std::array<double, 3> point{0, 0, 0};
};
struct AngleMeasurePointPickedEvent {
    std::array<double, 3> point{0, 0, 0};
};
struct ToeCapPointPickedEvent {
    std::array<double, 3> point{0, 0, 0};
    long long cellId = -1;
};
/// Landmark of the AFO alignment (mode 59) and of the insole landmarks (mode 63).
struct AfoAlignPointPickedEvent {
    std::array<double, 3> point{0, 0, 0};
    long long cellId = -1;
};
struct ScoliosisPointPickedEvent {
    std::array<double, 3> point{0, 0, 0};
    long long cellId = -1;
};
struct DistanceMeasurePointPickedEvent {
    std::array<double, 3> point{0, 0, 0};
    bool perimeter = false; ///< picked in perimeter mode (21)
};

// ---- splint bridge points (mode 40) ------------------------------------------------------------

struct BridgePointDragStartedEvent {
    int index = -1; ///< 0..2
};
struct BridgePointDragMoveEvent {
    int x = 0, y = 0;
};
struct BridgePointDragEndEvent {};

// ---- region, leg edge and defeature tools (modes 32, 43, 44, 51) ----------------------------------
// The renderer is passed raw; it is valid only while the event is handled.

struct RegionSelectPressEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct RegionSelectDragEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct RegionSelectHoverEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct RegionSelectReleaseEvent {};
struct RegionPushPressEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct RegionPushDragEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct RegionPushHoverEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct RegionPushReleaseEvent {};
/// Leg edge press: the tool answers with LegEdgeHandleGrabbedEvent.
struct LegEdgePressEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct LegEdgeDragEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct LegEdgeHoverEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct LegEdgeSecondaryPressEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct LegEdgeReleaseEvent {};
/// Arrow keys in leg edge mode.
struct LegEdgeNudgeAngleEvent {
    int step = 0;      ///< +1 or -1
    bool fine = false; ///< Shift was held
};
struct DefeaturePressEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct DefeatureDragEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct DefeatureHoverEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct DefeatureReleaseEvent {};

// ---- insole arch fill (mode 64) ------------------------------------------------------------------

/// Press probe: the arch fill tool answers by writing the grabbed handle.
struct InsolesArchFillClickedEvent {
    double x = 0, y = 0;
    vtkRenderer* renderer = nullptr;
};
struct InsolesArchFillHandleDragEvent {
    int index = -1;
    double x = 0, y = 0;
};
struct InsolesArchFillHandleDragEndEvent {
    int index = -1;
};

// ---- splint palmar cut (mode 36) -----------------------------------------------------------------

/// Press probe: the palmar cut tool answers by writing the grabbed handle.
struct PalmarCutHandleClickEvent {
    int x = 0, y = 0;
};
struct PalmarCutHandleDragEvent {
    int x = 0, y = 0;
};
/// A click on the scan without a handle: insert a handle there.
struct PalmarCutHandleInsertEvent {
    int x = 0, y = 0;
};
struct PalmarCutHandleDragEndEvent {};

// ---- finger rotation (modes 27, 28) --------------------------------------------------------------

struct FingerRotationLassoEditGrabRequestedEvent {
    int x = 0, y = 0;
};
struct FingerRotationJointPointClickedEvent {
    int x = 0, y = 0;
};
struct FingerRotationSelectionLassoStartedEvent {
    int x = 0, y = 0;
};
struct FingerRotationLassoEditMoveEvent {
    int x = 0, y = 0;
};
struct FingerRotationSelectionLassoUpdatedEvent {
    int x = 0, y = 0;
};
struct FingerRotationDragStartedEvent {
    int x = 0, y = 0;
};
struct FingerRotationDragUpdatedEvent {
    int x = 0, y = 0;
};
struct FingerRotationLassoEditReleaseEvent {};
struct FingerRotationSelectionLassoFinishedEvent {};
struct FingerRotationDragFinishedEvent {};
