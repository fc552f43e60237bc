#pragma once

#include <array>

#include <vtkActor.h>
#include <vtkSmartPointer.h>

#include "tools/alignment/PrincipalAxesAlignment.h"
#include "core/ITool.h"

class HeadMarkerHandler;
class RotationAngleIndicator;
class vtkPolyData;
class vtkRenderer;
class vtkRenderWindowInteractor;

/// The alignment tool (tool 3): turns the scan by hand into the working axes
/// and runs the import alignment of a freshly loaded scan.
///
/// Default-constructed by the tool container; it receives its mesh and view
/// through its own operations. Threading: main thread only.
class AlignmentHandler : public ITool {
public:
    AlignmentHandler() = default;
    ~AlignmentHandler() override = default;

    AlignmentHandler(const AlignmentHandler&) = delete;
    AlignmentHandler& operator=(const AlignmentHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void refresh() override {}
    bool isActive() const override { return active_; }

    /// Aligns `polyData` in place to its principal axes with `importOptions`
    /// (alignToPrincipalAxes). Nothing unless the tool is active; nothing for null.
    void alignMeshToPrincipalAxes(vtkPolyData* polyData);

    /// Options of the import alignment; the mesh adoption sets them per workspace.
    PrincipalAxisAlignOptions importOptions;

    // ---- ring rotation (driven by the tool system's ring routes) ------------------
    // The drag turns `meshActor` through its user transform only; the tool
    // system records the drag as a RingAlignmentCommand and then asks for the
    // bake. Angles in degrees, display positions in interactor pixels.

    /// The axis (0, 1, 2) of the tool's own ring under display point (x, y)
    /// of `renderer`, or -1 (also without renderer or own rings).
    int pickRotationRing(int x, int y, vtkRenderer* renderer);
    /// Starts dragging `axis` (0..2) at (x, y): the turn is taken about the
    /// centre of the mesh actor's bounds; bookkeeping reset, indicator
    /// started. Nothing without a mesh actor or for another axis.
    void beginRingRotation(int axis, int x, int y);
    /// Turns the mesh actor (and the head markers of types 0 to 4) by the
    /// pointer's movement since the last call: half a degree per pixel of
    /// (dx + dy), moves below 0.1° ignored, at most 45° per call.
    void updateRingRotation(int x, int y);
    /// Moves the rotation from the mesh actor's user transform into its
    /// mapper's input polydata and into the geometry of the head markers of
    /// types 0 to 4, then clears those user transforms. Nothing unless the
    /// actor has a vtkTransform and a polydata mapper with an input.
    void bakeUserTransform();
    /// Ends the drag: not dragging, no axis, bookkeeping zero, indicator stopped.
    void resetRingDrag();

    // ---- the tool's own ring gizmo ----------------------------------------------------
    /// Shows the tool's own three rings (one per world axis) around the bounds
    /// of `meshActor` in `renderer` (radius 0.6 x the largest extent) and sets
    /// `ownRings`; rings shown before are taken down first. Nothing without a
    /// renderer or mesh actor. `interactor` is not used yet.
    void showRotationRings(vtkRenderWindowInteractor* interactor, vtkRenderer* renderer);
    /// Ends a drag, takes the own rings out of their renderer, clears `ownRings`.
    void hideRotationRings();
    /// With the mesh actor and the own rings shown: turns the mesh (and the
    /// markers that follow the gizmo) by 180° about world axis 0 through the
    /// centre of its bounds and bakes the turn into the geometry.
    void flipAlignment();
    vtkRenderer* ringRenderer = nullptr;          ///< where the own rings are shown; not owned

    vtkSmartPointer<vtkActor> meshActor;          ///< the actor the rings turn
    int draggedAxis = -1;                         ///< -1 none
    bool dragging = false;
    HeadMarkerHandler* headMarkers = nullptr;     ///< markers that follow the turn; not owned
    bool ownRings = false;                        ///< the tool's own ring gizmo is in use
    std::array<vtkSmartPointer<vtkActor>, 3> ownRingActors; ///< the own rings, axes 0..2
    RotationAngleIndicator* angleIndicator = nullptr; ///< may be null; not owned
    double accumulatedAngle = 0.0;                ///< degrees turned in this drag
    double snapValue = 0.0;                       ///< the angle shown for this drag

private:
    bool active_ = false;
    double dragCentre_[3] = {0.0, 0.0, 0.0};
    int lastX_ = 0;
    int lastY_ = 0;
};
