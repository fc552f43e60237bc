#pragma once

#include <array>
#include <memory>

#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkProp3D.h>
#include <vtkSmartPointer.h>

#include "scene/HeadMarker.h"
#include "core/ITool.h"
#include "viewport/IHeadRingDragTarget.h"

class CommandManager;
class HeadMarkerHandler;
class IMeshModule;
class RotationAngleIndicator;
class vtkRenderer;
class vtkRenderWindowInteractor;
struct BodyPreviewLayer;

namespace ortivex {
class ISceneView;
}

/// The head alignment tool (tool 13): the landmark the user places next and
/// the alignment of the head scan to its ear and orbitale landmarks.
///
/// The alignment maps the scan into the head frame: origin at the midpoint of
/// the ears (types 3 and 4), X towards the patient's right ear, Y forward
/// towards the orbitale (type 5), Z up (X x Y). Lengths are millimetres.
/// Threading: main thread only.
class HeadAlignmentHandler : public ITool, public IHeadRingDragTarget {
public:
    HeadAlignmentHandler() = default;
    ~HeadAlignmentHandler() override = default;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void refresh() override {}
    bool isActive() const override { return active_; }

    /// Aligns `polyData` and the markers' geometry in place to the head frame
    /// of the markers of types 3, 4 and 5 and stores the applied matrix. When a
    /// landmark is missing or the three are degenerate, nothing changes and the
    /// stored matrix keeps its previous value. `markers` is not owned.
    void alignToHeadMarkers(vtkSmartPointer<vtkPolyData> polyData, std::shared_ptr<HeadMarkerHandler> markers);

    /// A new deep copy of the last applied alignment matrix, or null before the first.
    vtkSmartPointer<vtkMatrix4x4> alignmentMatrix() const;

    // ---- head rotation rings -------------------------------------------------------
    // A drag turns `targetActor` and the head markers through their user
    // transforms about the centre of the target's bounds; its end records the
    // whole turn as one RotateMeshCommand. Degrees; display pixels.

    /// The ring (0, 1, 2) under display point (x, y), or -1; -1 while the
    /// rings are not shown. Picks in `renderer`, or the argument without one.
    int pickRotationRing(int x, int y, vtkRenderer* renderer);
    /// Starts dragging ring 0..2 at (x, y); nothing without a target actor or
    /// for another ring. The result is not used by callers (true when started).
    bool beginRingRotation(int ring, int x, int y);
    /// Applies the drag for the pointer at (x, y): half a degree per pixel of
    /// (dx + dy), moves below 0.1° ignored, clamped to +-45° per event.
    void updateRingRotation(int x, int y) override;
    /// Ends a running drag: a non-zero turn becomes a RotateMeshCommand (mesh
    /// module, view, body preview layer, axis, total angle, centre) run through
    /// the command manager when both are set; then the drag state is reset and
    /// the indicator stopped. Harmless when no drag runs.
    void endRingRotation() override;
    // The interactor style's view of the rings (IHeadRingDragTarget).
    bool ringsVisible() const override { return ringsShown; }
    bool ringRotationRunning() const override { return ringDragRunning; }
    /// Hands `headActor` and `headScene` (with its head markers), when given,
    /// to the drag and calls beginRingRotation.
    void beginRingRotationOn(int ring, int x, int y, vtkActor* headActor, IMeshModule* headScene) override;
    /// Ends a running drag and takes the ring actors out of the renderer.
    void hideRotationRings();
    /// Shows the three rings (one per world axis, coloured per axis) around
    /// the bounds of `targetActor` in `renderer`, radius 0.6 x the largest
    /// extent; rings already shown are taken down first. Nothing without a
    /// renderer or target actor. `interactor` is not used yet.
    void showRotationRings(vtkRenderWindowInteractor* interactor, vtkRenderer* renderer);

    vtkSmartPointer<vtkProp3D> targetActor;      ///< the scan's actor that ring rotations turn
    HeadMarkerHandler* headMarkers = nullptr;    ///< markers that follow ring rotations; not owned
    IMeshModule* meshModule = nullptr;           ///< scene of the recorded turn; not owned
    CommandManager* commandManager = nullptr;    ///< records the turn; not owned
    ortivex::ISceneView* view = nullptr;         ///< not owned, may be null
    BodyPreviewLayer* bodyPreviewLayer = nullptr; ///< turned with the scan; not owned, may be null
    vtkRenderer* renderer = nullptr;             ///< where the rings are shown; not owned
    std::array<vtkSmartPointer<vtkActor>, 3> ringActors; ///< the rings of axes 0..2 while shown
    RotationAngleIndicator* angleIndicator = nullptr; ///< may be null; not owned
    int dragAxis = -1;
    double appliedTotal = 0.0;                   ///< degrees turned in the running drag
    std::array<double, 3> rotationCentre{0.0, 0.0, 0.0}; ///< mm, the turn's centre
    bool dragging = false;
    int pendingMarkerType = HeadMarker::None;    ///< the landmark the next click places; 6 = none chosen
    bool ringsShown = false;
    bool ringDragRunning = false;

private:
    bool active_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
    vtkSmartPointer<vtkMatrix4x4> alignment_;
};
