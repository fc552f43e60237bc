#pragma once

#include <array>
#include <memory>
#include <vector>

#include <vtkActor.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPropAssembly.h>
#include <vtkSmartPointer.h>

#include "core/ITool.h"
#include "tools/alignment/geometry/PrincipalAxesAlignment.h"
#include "tools/alignment/RingDragTurn.h"
#include "viewport/IGizmoAngleTarget.h"
#include "viewport/RotationSnap.h"

class AlignRing;
class EventBus;
class HeadMarkerHandler;
class RotationAngleIndicator;
class vtkPolyData;
class vtkRenderer;
class vtkRenderWindowInteractor;

/// The alignment tool (tool 3): turns the scan by hand with a ring gizmo in
/// the lower-left corner of the viewport, by typed angles or by a flip, and
/// runs the principal-axis alignment of a freshly imported scan.
///
/// A drag or a typed angle only composes the user transform of `meshActor`
/// (and of the head markers of types 0 to 4); the polydata is rewritten once,
/// by `bakeUserTransform`, when the turn is committed. The turn is taken about
/// the centroid of the scan's points. Angles are degrees, display positions
/// are render-window pixels (origin bottom left).
///
/// Default-constructed by the tool container. Threading: main thread only.
class AlignmentHandler : public ITool, public IGizmoAngleTarget {
public:
    AlignmentHandler();
    ~AlignmentHandler() override;

    AlignmentHandler(const AlignmentHandler&) = delete;
    AlignmentHandler& operator=(const AlignmentHandler&) = delete;

    // ---- ITool -------------------------------------------------------------------------
    void activate() override { active_ = true; }
    /// Inactive; a running drag is baked into the geometry and ended, the snap
    /// state reset, and the gizmo hidden.
    void deactivate() override;
    void refresh() override {}
    bool isActive() const override { return active_; }
    /// Keeps the manager's bus for the commit of typed angles.
    void attachEventBus(EventBus* bus) override;

    // ---- IGizmoAngleTarget ---------------------------------------------------------
    /// X, Y and Z (range -360..360, ring colours) while the gizmo is shown
    /// and a target actor exists; else empty.
    std::vector<GizmoAxisInfo> gizmoAxes() override;
    /// The drag axis while dragging, else the hovered ring (-1 none).
    int activeAxis() override;
    /// The middle of the gizmo's top edge in display pixels; false unless the
    /// gizmo is shown in a render window of positive size.
    bool angleInputAnchor(int& x, int& y) override;
    void beginAngleInput(int axis) override;
    /// Turns `axis` to `degrees` (absolute, about the world axis through the
    /// centroid); changes below 1e-9° are ignored.
    void setAngle(int axis, double degrees) override;
    /// Resets the snap around the axis angle; with `commit` the turn is
    /// handed to the tool system through AlignRingRotationStoppedEvent (which
    /// records it as one undo step), or baked directly when no bus exists.
    void endAngleInput(int axis, bool commit) override;

    // ---- principal axes ---------------------------------------------------------------
    /// Aligns `polyData` in place to its principal axes with `importOptions`
    /// (alignToPrincipalAxes). Nothing unless the tool is active; nothing for null.
    void alignMeshToPrincipalAxes(vtkPolyData* polyData);
    /// Options of the principal-axis alignment; the import path sets
    /// `widerEndUp` per workspace before it runs the alignment command.
    PrincipalAxisAlignOptions importOptions;

    // ---- the ring gizmo ----------------------------------------------------------------
    /// The actor the rings turn (null allowed).
    void setTargetActor(vtkActor* actor) { meshActor = actor; }
    /// Attaches the corner gizmo (three rings in an orientation-marker overlay
    /// over (0, 0)-(0.35, 0.35) of the window) to `interactor`; the handler
    /// becomes the active typed-angle target. Nothing unless both are given.
    void showRotationRings(vtkRenderWindowInteractor* interactor, vtkRenderer* renderer);
    /// Detaches the gizmo, ends a drag (without baking), forgets the axis angles.
    void hideRotationRings();
    /// The ring (0, 1, 2) under display point (x, y), or -1; lights the ring
    /// up. -1 unless the gizmo is shown and `renderer`'s window has a size.
    int pickRotationRing(int x, int y, vtkRenderer* renderer);
    /// Starts dragging `axis` at (x, y). Angular mode (the pointer's angle
    /// around the gizmo centre) when the gizmo's renderer has a camera, else
    /// linear mode. Nothing without a target actor.
    void beginRingRotation(int axis, int x, int y);
    /// Turns the scan by the pointer's movement: angular mode ignores samples
    /// within 8 px of the centre and turns below 0.05°; linear mode turns by
    /// half a degree per pixel of (dx + dy) and ignores moves below 0.1°. The
    /// angle snaps magnetically to multiples of 30°.
    void updateRingRotation(int x, int y);
    /// Turns the scan 180° about X through its centroid and commits it like a
    /// typed angle. Only with a target actor and the gizmo shown.
    void flipAlignment();
    /// Moves the target actor's user transform into its mapper's input
    /// polydata (the same object stays the input) and into the geometry of the
    /// first head marker of each type 0 to 4, then clears those user
    /// transforms. Nothing unless the actor has a vtkTransform and a polydata
    /// mapper with an input.
    void bakeUserTransform();
    /// Ends the drag without baking: not dragging, no axis, snap state and
    /// drag angles reset, indicator stopped.
    void resetRingDrag();
    /// The rotation centre: the mean of the target's input points, else the
    /// centre of its bounds. Nothing without a target actor.
    void computeRotationCentre();

    /// The angle indicator while the gizmo is shown, else null.
    RotationAngleIndicator* angleIndicator() const { return indicator_.get(); }
    /// The gizmo's overlay renderer while shown, else null.
    vtkRenderer* gizmoRenderer() const;
    vtkOrientationMarkerWidget* gizmoWidget() const { return widget_; }
    /// Angle turned about X, Y and Z since the gizmo was shown (degrees).
    const std::array<double, 3>& axisAngles() const { return axisAngles_; }
    /// `command` recorded the turn just committed (the rows as they stand now).
    void recordCommittedTurn(const ICommand* command) { turns_.record(command, axisAngles_); }
    /// After an undo or redo: the rows show the angles of the turns still
    /// applied in `commands`. Nothing while the gizmo is hidden or dragged.
    void onHistoryMoved(const CommandManager& commands);
    const RotationSnap& snapState() const { return snap_; }
    bool angularMode() const { return pointer_.angular; }
    const std::array<double, 3>& rotationCentre() const { return rotationCentre_; }
    int hoveredAxis() const { return hoveredAxis_; }

    vtkSmartPointer<vtkActor> meshActor;      ///< the actor the rings turn
    HeadMarkerHandler* headMarkers = nullptr; ///< markers that follow the turn; not owned
    int draggedAxis = -1;                     ///< -1 none
    bool dragging = false;
    bool ownRings = false;                    ///< the corner gizmo is shown

private:
    void addRing(int axis);
    void updateRingAppearance();
    void applyRingRotation(int axis, double degrees);
    void resetSnapAround(double angle);
    void resetDragAngles();
    void resetSnap();
    EventBus* bus() const;

    bool active_ = false;
    EventBus* bus_ = nullptr;
    ringdrag::PointerTurn pointer_;
    std::array<double, 3> rotationCentre_{0.0, 0.0, 0.0};
    RotationSnap snap_{30.0, 1.0, 2.0, 0.5};
    std::array<double, 3> axisAngles_{0.0, 0.0, 0.0};
    ringdrag::TurnHistory turns_;
    double dragStartAngle_ = 0.0;
    double dragAccumulated_ = 0.0;
    double dragCurrentAngle_ = 0.0;
    vtkSmartPointer<vtkOrientationMarkerWidget> widget_;
    vtkSmartPointer<vtkPropAssembly> assembly_;
    std::array<std::unique_ptr<AlignRing>, 3> rings_;
    int hoveredAxis_ = -1;
    std::unique_ptr<RotationAngleIndicator> indicator_;
};
