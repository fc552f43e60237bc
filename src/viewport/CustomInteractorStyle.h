#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <vtkCellPicker.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>
#include <vtkWorldPointPicker.h>

#include "scene/CellLocatorCache.h"
#include "viewport/RotationSnap.h"
#include "viewport/BrushCursors.h"
#include "core/ToolType.h"
#include "viewport/TranslationDistanceIndicator.h"

struct AxesTranslateGizmo;
class EventBus;
class IHeadRingDragTarget;
class IMeshModule;
class NavigationCube;
class RotationAxisRings;
class StrapSlotGizmoSet;
class IRegionMarkerLookup;
class vtkActor;
class vtkDataSet;
class vtkPolyData;
class vtkRenderWindow;
class vtkRenderWindowInteractor;
class vtkRenderer;


/// The interactor style of the 3D viewport: the only object that sees the raw
/// mouse and keyboard input of the view.
///
/// It keeps the trackball camera (left drag orbits, middle drag pans, right
/// drag and the wheel dolly) and adds an interaction mode that follows the
/// active tool (a `ToolType` id), picking of scene objects and gizmo handles,
/// gizmo drags, brush cursors and the routing of clicks, drags and hovers to
/// the tools. Tool logic never runs here: the style publishes events on
/// `eventBus`, and a few handlers answer probe events synchronously by writing
/// the public answer fields below before `publish` returns.
///
/// Display positions are interactor pixels with the origin at the bottom left.
/// Camera motions never render directly: frames go through
/// `ortivex::InteractionPresent` and full quality comes back when a motion ends.
///
/// Missing interactor, renderer or bus never fail: the step that needs them is
/// skipped. Main thread only (the interactor calls every callback on the GUI
/// thread).
class CustomInteractorStyle : public vtkInteractorStyleTrackballCamera {
public:
    static CustomInteractorStyle* New();
    vtkTypeMacro(CustomInteractorStyle, vtkInteractorStyleTrackballCamera)

    // ---- VTK callbacks ----------------------------------------------------
    void OnMouseMove() override;
    void OnLeftButtonDown() override;
    void OnLeftButtonUp() override;
    void OnMiddleButtonDown() override;
    void OnMiddleButtonUp() override;
    void OnRightButtonDown() override;
    void OnRightButtonUp() override;
    void OnMouseWheelForward() override;
    void OnMouseWheelBackward() override;
    void OnKeyPress() override;
    /// Does nothing: the program's keys arrive through OnKeyPress and the
    /// viewport widget. VTK's character keys (stereo on "3", wireframe and
    /// surface on "w"/"s", exit on "e"/"q", fly-to, pick, reset, user
    /// callback …) are not the program's and never act.
    void OnChar() override;

    void Rotate() override;
    void Spin() override;
    void Pan() override;
    void Dolly() override;
    void EnvironmentRotate() override;

    void EndRotate() override;
    void EndPan() override;
    void EndSpin() override;
    void EndDolly() override;
    void EndEnvRotate() override;

    // ---- wiring -----------------------------------------------------------
    /// Stores the main renderer and builds the six brush cursor overlays on it
    /// (hidden circles of 64 sides). Null clears the renderer.
    void setSceneRenderer(vtkRenderer* renderer);
    vtkRenderer* sceneRenderer() const;

    /// The single place where the interaction mode changes: ends a ring drag,
    /// drops a pending click when the mode changes, stores the mode and shows
    /// the brush cursor that belongs to it.
    void setInteractionMode(int mode);
    int interactionMode() const { return interactionMode_; }

    /// Subscribes to the process-wide bus (`EventBus::TryGetInstance`); does
    /// nothing without one. Run by `New`.
    void subscribeToEvents();

    /// Replaces the translate gizmo and zeroes the accumulated translations;
    /// attaching none also stops and detaches the distance indicator. A
    /// translate drag still running on the old gizmo is ended first (as its
    /// release would end it).
    void attachTranslateGizmo(AxesTranslateGizmo* gizmo);
    /// The ruler of the translate drag (created at the first drag); may be null.
    TranslationDistanceIndicator* translationIndicator() const { return translationIndicator_.get(); }

    /// Arms the pending click: `handler` runs at release with the event
    /// position set back to the press position, unless the pointer moves at
    /// least 5 device-independent pixels first (then the camera orbits from
    /// the press point). Replaces and destroys a handler still armed.
    void armPendingClick(std::function<void()> handler);
    bool hasPendingClick() const { return pendingClick_.armed; }
    /// Disarms the pending click and destroys its handler.
    void cancelPendingClick();

    /// Sets a VTK cursor id on the render window (0 default, 8 move-all,
    /// 9 hand, 10 crosshair); nothing without interactor or window.
    void setCursorShape(int vtkCursor);

    /// The explicit interactor when set, else the base class's.
    vtkRenderWindowInteractor* activeInteractor() const;
    /// The render window of the active interactor, or null.
    vtkRenderWindow* activeRenderWindow() const;

    /// Surface pick at a display position with the picker of `purpose`
    /// (created on first use with its tolerance). Returns whether `Pick`
    /// reported a hit; the picked dataset is then offered to the picker's
    /// locator cache. Returns false without renderer.
    enum class PickPurpose : int {
        MeshHit, FineSurface, CropCirclePoint, CropCircleHandle, SplintPatternMarker, AnglePoint,
        DistancePoint, FlareSegment, BridgeSegment, StrapSlotGizmo, StrapSlotMesh, ToeCapPoint,
        Landmark, ScoliosisLandmark, AnchorArrows, LimbArrows, Count
    };
    bool pickAt(PickPurpose purpose, int x, int y);
    /// The picker of `purpose` (created on first use); never null.
    vtkCellPicker* picker(PickPurpose purpose);
    /// Number of locators the cache of `purpose` holds (0 before any pick).
    int cachedLocatorCount(PickPurpose purpose) const;

    /// The style's generic mesh test: a cell hit of the mesh picker at (x, y).
    bool meshHitTest(int x, int y);
    /// Translate arrow under (x, y): axis 0, 1, 2 or -1. Needs the gizmo's
    /// renderer and first arrow.
    int hitTranslateArrow(int x, int y);
    /// Anchor extension arrow under (x, y): 0 (first two actors), 1 or -1.
    int hitAnchorArrow(int x, int y);
    /// Whether a limb lengthening arrow is under (x, y).
    bool hitLimbArrow(int x, int y);
    /// The registered, visible perimeter ring under (x, y).
    struct PerimeterRingHit {
        int ringId = -1;
        int partId = -1;
    };
    std::optional<PerimeterRingHit> hitPerimeterRing(int x, int y);
    /// Nearest valid bridge handle within 14 pixels of (x, y): 0, 1, 2 or -1
    /// (the lower index wins a tie).
    int hitBridgePoint(int x, int y);
    /// Slice handle code of world point p: -1 slice plane, -3 X plane,
    /// -4 Y plane, a cutting-plane handle id, or -2 when nothing lies within
    /// the tolerance. A later candidate wins a tie.
    int hitSlicePlane(const double p[3]) const;

    // ---- wiring members (written by the viewport widget and controllers) ---
    vtkSmartPointer<vtkRenderWindowInteractor> renderWindowInteractor; ///< may be empty
    EventBus* eventBus = nullptr;          ///< publishing bus, not owned; null publishes nothing
    NavigationCube* navigationCube = nullptr; ///< first look at presses and moves; not owned
    std::function<int(int x, int y)> ringPickCallback; ///< ring under a display position or -1
    /// Asks the view for a frame with its next paint (a mode change shows or
    /// hides a brush cursor while the step change it belongs to changes the
    /// scene too); empty: the window renders at once.
    std::function<void()> requestFrame;
    IHeadRingDragTarget* headAlignmentTarget = nullptr; ///< the head alignment handler; not owned
    vtkSmartPointer<vtkActor> headMeshActor;             ///< handed to the target at a ring drag
    IMeshModule* headScene = nullptr;                    ///< handed to the target at a ring drag
    AxesTranslateGizmo* translateGizmo = nullptr;        ///< not owned
    bool translateGizmoEnabled = false;
    struct ChromeRect {
        int x = 0, y = 0, width = 0, height = 0; ///< interactor display pixels
    };
    std::vector<ChromeRect> chromeOpaqueRects;
    bool ignoreNextChromePress = false; ///< one-shot: the next press on the chrome is ignored
    int headAlignmentMode = 0;          ///< 1 while the head alignment tool is active

    // ---- navigation settings (clamped by the viewport widget) ---------------
    bool invertOrbitX = false;
    bool invertOrbitY = false;
    bool invertZoom = false;
    int orbitSensitivity = 100; ///< percent, 20..200
    int zoomSensitivity = 100;  ///< percent, 20..200
    bool trackpadMode = false;  ///< the wheel pans unless Control is held

    // ---- brush cursors (world radii set by the viewport widget) -------------
    SculptBrushCursor sculptCursor;
    LocalSmoothBrushCursor localSmoothCursor;
    CranialSymmetryBrushCursor cranialSandCursor;
    LocalRemeshBrushCursor localRemeshCursor;
    LocalInflateBrushCursor localInflateCursor;
    CleanupBrushCursor cleanupCursor;

    // ---- picking switches ---------------------------------------------------
    bool anglePickingEnabled = false;    ///< mode 22 picks points
    bool distancePickingEnabled = false; ///< modes 20 and 21 pick points
    bool perimeterMode = false;          ///< mode 21

    // ---- answer fields written by handlers while they handle a probe ---------
    int grabbedMarker = -1;             ///< mode 4
    bool cropSegmentDragging = false;   ///< mode 4
    int grabbedMoldMarker = -1;         ///< mode 54
    int grabbedHoleRegionMarker = -1;   ///< mode 47
    int grabbedBumpRegionMarker = -1;   ///< mode 60
    int grabbedArchFillHandle = -1;     ///< mode 64
    int grabbedPalmarCutHandle = -1;    ///< mode 36
    bool legEdgeHandleGrabbed = false;  ///< mode 32
    int activeAlignmentRing = -1;       ///< mode 3; -1 none
    bool headSlicerShown = false;       ///< mode 14
    bool headSliceDragging = false;     ///< mode 14
    bool headSlicerThirdDrag = false;   ///< mode 14
    bool fingerLassoEditMode = false;   ///< mode 27
    bool fingerAddJointMode = false;    ///< mode 27
    /// Mode 40: the bridge tool's three draggable points (point 1, the
    /// shared point 2, point 3), written by the bridge tool. While `enabled`
    /// a press near a valid handle starts a drag of it; otherwise a press on
    /// the mesh picks a point.
    struct BridgeHandleRecord {
        bool enabled = false;
        std::array<std::array<double, 3>, 3> points {}; ///< world, mm
        std::array<bool, 3> valid {false, false, false};
        bool dragging = false;
        int dragIndex = -1;
    } bridgeHandles;
    StrapSlotGizmoSet* strapSlotGizmos = nullptr; ///< mode 41, not owned
    RotationAxisRings* fingerRotationRings = nullptr; ///< mode 28, not owned
    vtkRenderer* fingerRotationRenderer = nullptr;    ///< mode 28: where the rings are shown, not owned
    const IRegionMarkerLookup* splintPatternMarkers = nullptr; ///< mode 34: pattern tool markers, not owned

    // ---- handles kept current by their tools ----------------------------------
    std::array<vtkSmartPointer<vtkActor>, 4> anchorArrowActors; ///< 0,1 horizontal; 2,3 vertical
    std::array<double, 3> anchorArrowOrigin{0, 0, 0};          ///< world, mm
    std::array<vtkSmartPointer<vtkActor>, 2> limbArrowActors;
    std::array<double, 3> limbArrowOrigin{0, 0, 0};            ///< world, mm

    /// Perimeter measurement rings, filled by the perimeter tool. Set
    /// `perimeterRingsDirty` whenever the list changes.
    struct PerimeterRingEntry {
        vtkSmartPointer<vtkActor> actor;
        int ringId = -1;
        int partId = -1;
    };
    std::vector<PerimeterRingEntry> perimeterRings;
    bool perimeterRingsDirty = true;

    /// Slice tool state copied from its state events (mode 49).
    struct SliceState {
        double sliceZ = 0, zMin = 0, zMax = 0, centreX = 0, centreY = 0;
        double xPlane = 0, xMin = 0, xMax = 0, yPlane = 0, yMin = 0, yMax = 0;
    };
    SliceState slice;
    struct CuttingPlaneHandle {
        int id = 0;
        std::array<double, 3> point{0, 0, 0};
        std::array<double, 3> normal{0, 0, 1};
    };
    std::vector<CuttingPlaneHandle> cuttingPlaneHandles;

    // ---- drag states (owned by the style; read by tests and tools) -----------
    struct TranslateDrag {
        std::array<double, 3> accumulated{0, 0, 0}; ///< per axis, mm
        double start = 0, raw = 0, lastSnapped = 0;
        int axis = -1;
        bool dragging = false;
        double lastX = 0, lastY = 0;
        int emphasisedAxis = -1;                  ///< hover emphasis shown on the arrows
    } translateDrag;
    /// Magnetic 5 mm steps of the translate drag (capture 0.6, release 1.2,
    /// drift 0.5 mm); reset at every drag start.
    RotationSnap translateSnap{5.0, 0.6, 1.2, 0.5};
    struct RingDrag {
        bool active = false;
        int phase = 0;        ///< 0 none, 1 pressed, 2 moving
        int hoveredHeadRing = -1;
        int draggedHeadRing = -1;
        int cachedCursor = 0;
    } ringDrag;
    struct AnchorArrowDrag {
        int activeArrow = -1;
        bool dragging = false;
        double lastX = 0, lastY = 0;
        double startOriginX = 0, startOriginY = 0;
    } anchorArrowDrag;
    struct LimbArrowDrag {
        bool dragging = false;
        bool hovered = false;
        double lastX = 0, lastY = 0;
    } limbArrowDrag;
    struct SliceHandleDrag {
        bool dragging = false;
        int code = -2;
        int lastX = 0, lastY = 0;
    } sliceHandleDrag;
    struct StrapSlotDrag {
        bool gizmoMode = false;
        int state = 0; ///< 0 none, 1 moving, 2 rotating
        int slot = -1;
        double centreX = 0, centreY = 0;
        double lastAngle = 0;
        double rotationFactor = 1.0;
    } strapSlotDrag;
    struct PerimeterRingDrag {
        bool dragging = false;
        PerimeterRingHit pressed;
        int hoveredRing = -1;
    } perimeterRingDrag;

    // ---- per-mode routing state --------------------------------------------------
    struct ModeState {
        bool markerButtonDown = false;          ///< mode 4
        bool constrainedRingMove = false;       ///< mode 10
        int splintPatternSelection = -1;        ///< mode 34
        bool splintPatternDragging = false;
        bool sculptPressHandled = false, sculptPressHit = false; ///< mode 15
        bool palmarPressed = false, palmarClickCandidate = false; ///< mode 36
        int palmarPressX = 0, palmarPressY = 0;
        bool pressHandled = false, cameraTookPress = false; ///< modes 32, 43, 44, 51
        bool lassoCleanupPainting = false;      ///< mode 52
        bool fingerLassoStarted = false, fingerLassoEditGrabbed = false; ///< mode 27
        bool fingerRotationDragging = false;    ///< mode 28
        bool cropCircleDragging = false, cropCircleHandleHovered = false; ///< mode 7
        bool headSlicesPressed = false;         ///< mode 14
        bool headRingHover = false;             ///< mode 13: cursor shows a ring
    } modeState;
    /// Circle handle actor of the circular crop (mode 7); set by the crop tool.
    vtkSmartPointer<vtkActor> cropCircleHandleActor;

protected:
    /// The per-mode routing of presses, moves, releases and keys
    /// (CustomInteractorStyleToolClicks.cpp, ...ToolFamilies.cpp, ...Modes.cpp).
    friend struct InteractorModeRouting;

    CustomInteractorStyle();
    ~CustomInteractorStyle() override;

private:
    CustomInteractorStyle(const CustomInteractorStyle&) = delete;
    void operator=(const CustomInteractorStyle&) = delete;

    using Clock = std::chrono::steady_clock;

    // ---- press/move/release order (own file) --------------------------------------
    void notePress();
    bool chromeGuardTakesPress();
    bool ringPickTakesPress();
    bool moveIsBusy();
    bool moveThrottled();
    bool endMissedReleases();
    void hudHover();
    bool pendingClickSwallowsMove();
    bool firePendingClick();
    double pendingClickThreshold() const;
    bool middleRightBlocked() const;
    void applyWheel(bool forward);
    void trackpadPan(double dy);
    void withMotionFactor(double percent, const std::function<void()>& motion);
    void presentCameraMotion();
    void finishCameraMotion();

    // ---- picking and hover ----------------------------------------------------------
    void hoverTranslateGizmo(int x, int y);
    void hoverLimbArrows(int x, int y);
    void hoverAnchorArrows(int x, int y);
    void hoverHeadRing(int ring);
    void hoverCropCircleHandle(int x, int y);
    void hoverPerimeterRings(int x, int y);
    void hoverSliceHandles(int x, int y);
    /// Tool hover kinds paced at one publication per 16 ms each.
    enum class HoverKind : int {
        CropMarker, Mold, HoleRegion, BumpRegion, RegionSelect, RegionPush, LegEdge, Defeature, Count
    };
    /// True (and restamps the kind) when a hover of `kind` may be published
    /// now: the left button is up and 16 ms passed since the last one.
    bool hoverEventDue(HoverKind kind);
    void refreshPerimeterRingLocators();
    void emphasiseTranslateAxis(int axis);

    // ---- gizmo drags: each answers whether it took the event -------------------------
    bool pressTranslateGizmo();
    bool moveTranslateDrag();
    void endTranslateDrag();
    bool pressAnchorArrow();
    bool moveAnchorArrowDrag();
    void endAnchorArrowDrag();
    bool pressLimbArrow();
    bool moveLimbArrowDrag();
    void endLimbArrowDrag();
    void beginRingDrag(int ring);
    void moveRingDrag();
    void releaseRingDrag();
    void endRingDrag(bool publishStop);
    bool pressSliceHandle();
    bool moveSliceHandle();
    bool releaseSliceHandle();
    bool pressStrapSlot();
    bool pressStrapSlotGizmo(int x, int y);
    bool moveStrapSlot();
    bool releaseStrapSlot();
    bool pressPerimeterRing();
    bool movePerimeterRing();
    void endPerimeterRingDrag();
    /// Release-time clean-up of the left-button drags; true when one ended.
    bool releaseGizmoDrags();
    /// Ends the translate, anchor and limb arrow drags that are running; true when one was.
    bool endArrowDrags();
    /// World movement along `direction` from `origin` for a pointer movement
    /// (mx, my) in display pixels; 0 when the direction is nearly parallel to
    /// the view or there is no renderer.
    double projectAlong(const double origin[3], const double direction[3], double mx, double my);
    void beginTranslateDrag(int axis);
    /// Renders through the fast path of the interaction present; re-enables
    /// rendering and restores full quality at a drag's end.
    void presentDragFrame();
    void finishDragFrames();
    /// Running drags of the move order; true when the move stops there.
    bool moveRunningDrags();

    // ---- navigation cube: each answers whether the cube consumed the event --------------
    bool navigationCubeTakesPress();
    bool navigationCubeTakesMove();

    // ---- per-mode routing: each answers whether it took the event ----------------------
    bool routeModePress();
    bool routeModeMove();
    bool routeModeRelease();
    bool routeRightPress();
    bool routeRightRelease();
    /// Keys handled before the pending-click Escape (the crop segment Escape).
    bool routeKeyBeforePendingClick();
    void routeModeKey();
    /// Circular crop move (mode 7); true when the move stops there.
    bool moveCropCircle();

    // ---- mode switch and brushes ------------------------------------------------------
    void applyModeCursors();
    void buildBrushCursors();
    void releaseBrushCursors();

    // ---- state ------------------------------------------------------------------------
    int interactionMode_ = 0;
    vtkSmartPointer<vtkRenderer> renderer_;
    std::weak_ptr<EventBus> subscriptionBus_; ///< the process bus at construction
    std::vector<std::uint64_t> subscriptionIds_;

    Clock::time_point lastMove_{};
    bool hasLastMove_ = false;
    int lastSeenX_ = 0, lastSeenY_ = 0;
    bool hasLastSeen_ = false;
    struct PendingClick {
        bool armed = false;
        int x = 0, y = 0;
        double threshold = 5.0;
        std::function<void()> handler;
    } pendingClick_;
    Clock::time_point lastHudHover_{};
    bool hasLastHudHover_ = false;
    std::array<Clock::time_point, static_cast<int>(HoverKind::Count)> lastHoverEvent_{};
    std::array<bool, static_cast<int>(HoverKind::Count)> hasLastHoverEvent_{};

    struct PurposePicker {
        vtkSmartPointer<vtkCellPicker> picker;
        CellLocatorCache cache;
    };
    std::array<PurposePicker, static_cast<int>(PickPurpose::Count)> pickers_;
    vtkSmartPointer<vtkCellPicker> ringPicker_;       ///< perimeter rings, tolerance 0.004
    struct RingLocator {
        vtkSmartPointer<vtkStaticCellLocator> locator;
        vtkMTimeType time = 0;
    };
    std::map<vtkPolyData*, RingLocator> ringLocators_;
    vtkSmartPointer<vtkWorldPointPicker> slicePicker_; ///< slice hover
    std::unique_ptr<TranslationDistanceIndicator> translationIndicator_; ///< the translate drag's ruler
};
