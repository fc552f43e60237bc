#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkProp3D.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "core/ITool.h"
#include "scene/HeadMarker.h"
#include "tools/alignment/HeadAlignmentService.h"
#include "tools/alignment/RingDragTurn.h"
#include "viewport/IGizmoAngleTarget.h"
#include "viewport/IHeadRingDragTarget.h"
#include "viewport/RotationSnap.h"

class AlignRing;
class CommandManager;
class EventBus;
class HeadMarkerHandler;
class IMeshModule;
class RotationAngleIndicator;
class VtkWidget;
class vtkRenderWindowInteractor;
struct BodyPreviewLayer;

namespace ortivex {
class ISceneView;
}

/// The head alignment tool (tool 13): aligns a head scan into the head frame
/// of its left-ear, right-ear and orbitale markers (HeadAlignmentService),
/// reports an orbitale off the midline, shows the head markers only in the
/// "head_align" step, and fine-turns the aligned head with three rotation
/// rings drawn around it in the main scene.
///
/// A ring drag or typed angle only composes the user transforms of the scan
/// actor and of the first head marker of each type 0 to 5; when the
/// interaction stops (HeadAlignRingInteractionStoppedEvent) the whole turn
/// becomes one RotateMeshCommand that writes it into the polydata.
///
/// Head frame: millimetres, +Z up (z = 0 at the ear plane), +Y towards the
/// face, +X towards the patient's right ear. Angles in degrees, display
/// positions in render-window pixels. Threading: main thread only.
class HeadAlignmentHandler : public ITool, public IGizmoAngleTarget, public IHeadRingDragTarget {
public:
    HeadAlignmentHandler();
    /// Hides the rings and unsubscribes every subscription it made.
    ~HeadAlignmentHandler() override;

    HeadAlignmentHandler(const HeadAlignmentHandler&) = delete;
    HeadAlignmentHandler& operator=(const HeadAlignmentHandler&) = delete;

    // ---- ITool ----------------------------------------------------------------------
    /// Active; the viewport switches to head-alignment mode.
    void activate() override;
    /// Inactive; rings hidden, head-alignment mode off, and the backend
    /// history sync asked to store the history (HeadAlignmentPersistRequestedEvent).
    void deactivate() override;
    void refresh() override {}
    bool isActive() const override { return active_; }

    /// Replaces the bus: the old subscriptions are removed, the new ones made
    /// (axes translation, its stop, alignment completed, undo/redo, step
    /// entered, marker placed, history replayed, ring interaction stopped).
    /// Null only unsubscribes.
    void setEventBus(EventBus* bus);
    EventBus* eventBus() const { return bus_; }

    // ---- landmark alignment ---------------------------------------------------------
    /// Aligns `polyData` and the markers into the head frame; on success the
    /// midline is checked. A failure (missing or swapped landmarks, collinear
    /// landmarks, no polydata) changes nothing, keeps the previous matrix and
    /// returns false.
    bool alignToHeadMarkers(vtkSmartPointer<vtkPolyData> polyData, std::shared_ptr<HeadMarkerHandler> markers);
    /// Whether the last alignToHeadMarkers was refused.
    bool lastAlignmentRefused() const { return lastAlignmentRefused_; }
    /// Whether the scan stands in the head frame: set by the commands and the
    /// history replay that align it, cleared by their undo and when another
    /// scan is loaded (DefaultMeshLoadedEvent). False at first.
    bool headAligned() const { return headAligned_; }
    /// Stores the state and publishes HeadAlignmentStateChangedEvent when it changes.
    void setHeadAligned(bool aligned);
    /// A new deep copy of the last alignment matrix, or null before the first.
    vtkSmartPointer<vtkMatrix4x4> alignmentMatrix() const;
    /// HeadAlignmentService::applyAlignmentMatrix.
    bool applyAlignmentMatrix(vtkPolyData* polyData, vtkMatrix4x4* matrix, std::shared_ptr<HeadMarkerHandler> markers);
    /// Publishes HeadAlignmentMidlineCheckEvent with | |O-L| - |O-R| | and
    /// whether it exceeds 15 mm. Nothing without a bus or when a landmark
    /// (or its geometry) is missing.
    void checkMidline(const std::shared_ptr<HeadMarkerHandler>& markers);
    /// Shows or hides every head marker actor (the mesh module's markers when
    /// the module is set, else `headMarkers`) and renders.
    void setHeadMarkersVisible(bool visible);
    /// Shows or hides every head marker actor as setHeadMarkersVisible does,
    /// without rendering; true when an actor's visibility changed.
    bool applyHeadMarkerVisibility(bool visible);
    /// Renders the viewport now; nothing without one.
    void renderViewport();
    HeadAlignmentService& service() { return *service_; }

    // ---- rotation rings ---------------------------------------------------------------
    /// Shows the rings around `targetActor` in `renderer` (radius
    /// max(10, 0.55 x largest extent), scaled 1, 1.04 and 1.08 for X, Y, Z);
    /// the handler becomes the active typed-angle target. Nothing unless both
    /// arguments are given.
    void showRotationRings(vtkRenderWindowInteractor* interactor, vtkRenderer* renderer);
    /// Ends a running drag (its turn stays recorded), removes the rings.
    void hideRotationRings();
    /// Re-centres the shown rings on the target actor's bounds.
    void refitRotationRings();
    /// The ring (0, 1, 2) under display point (x, y), or -1; updates the hover
    /// highlight and presents the frame throttled when it changes.
    int pickRotationRing(int x, int y, vtkRenderer* renderer);
    /// Starts dragging ring 0..2 at (x, y); false without a target actor or
    /// for another ring.
    bool beginRingRotation(int ring, int x, int y);
    /// Turns by the pointer's movement (angular around the projected centre
    /// when a camera exists: samples within 8 px and turns below 0.05° are
    /// ignored, at most 45° per sample; else half a degree per pixel of
    /// dx + dy), snapped magnetically to multiples of 30°.
    void updateRingRotation(int x, int y) override;
    /// Ends a drag: a non-zero turn is recorded for commitRingRotation.
    void endRingRotation() override;
    /// Shows a turn of `degrees` about world axis `axis` through the rotation
    /// centre (user transforms only).
    void applyRingRotation(int axis, double degrees);
    /// Turns the recorded rotation into a RotateMeshCommand through the
    /// command manager and publishes AlignmentOperationCompletedEvent.
    void commitRingRotation();

    // ---- IHeadRingDragTarget ----------------------------------------------------------
    bool ringsVisible() const override { return ringsShown; }
    bool ringRotationRunning() const override { return dragging; }
    /// Hands `headActor` and `headScene` (with its head markers), when given,
    /// to the drag and calls beginRingRotation.
    void beginRingRotationOn(int ring, int x, int y, vtkActor* headActor, IMeshModule* headScene) override;

    // ---- IGizmoAngleTarget ------------------------------------------------------------
    std::vector<GizmoAxisInfo> gizmoAxes() override;
    int activeAxis() override;
    bool angleInputAnchor(int& x, int& y) override;
    void beginAngleInput(int axis) override;
    void setAngle(int axis, double degrees) override;
    void endAngleInput(int axis, bool commit) override;

    // ---- read access for the viewport and tests ---------------------------------------
    RotationAngleIndicator* angleIndicator() const { return indicator_.get(); }
    const std::array<double, 3>& axisAngles() const { return axisAngles_; }
    const std::array<double, 3>& ringCentre() const { return ringCentre_; }
    double ringRadius() const { return ringRadius_; }
    /// The ring of `axis` while shown, else null.
    AlignRing* ring(int axis) const;
    int hoveredAxis() const { return hoveredAxis_; }
    bool angularMode() const { return pointer_.angular; }
    bool inHeadAlignStep() const { return inHeadAlignStep_; }

    /// The last finished turn waiting to be committed.
    struct RecordedRotation {
        bool valid = false;
        int axis = -1;
        double angle = 0.0;                  ///< degrees
        std::array<double, 3> centre{0.0, 0.0, 0.0}; ///< mm
    };
    const RecordedRotation& recordedRotation() const { return recorded_; }

    // ---- collaborators, set by the tool container and the controllers ---------------
    CommandManager* commandManager = nullptr;    ///< runs committed turns; not owned
    IMeshModule* meshModule = nullptr;           ///< scene and head markers; not owned
    VtkWidget* viewport = nullptr;               ///< head-alignment mode, scene view; not owned
    ortivex::ISceneView* view = nullptr;         ///< scene view when no viewport is set; not owned
    BodyPreviewLayer* bodyPreviewLayer = nullptr; ///< body preview when no viewport is set; not owned
    vtkSmartPointer<vtkProp3D> targetActor;      ///< the scan's actor that ring rotations turn
    HeadMarkerHandler* headMarkers = nullptr;    ///< markers that follow ring rotations; not owned
    int pendingMarkerType = HeadMarker::None;    ///< the landmark the next click places; 6 = none chosen
    vtkRenderer* renderer = nullptr;             ///< where the rings are shown; not owned
    bool ringsShown = false;
    bool dragging = false;
    int dragAxis = -1;
    double appliedTotal = 0.0;                   ///< degrees turned in the running interaction
    std::array<double, 3> rotationCentre{0.0, 0.0, 0.0}; ///< mm, the turn's centre

private:
    void addRing(int axis, double radius, double tube);
    void updateRingAppearance();
    void resetDragState();
    void onAxesTranslate(int axis, double delta);
    /// After an undo or redo: the rings follow the scan and the typed-angle
    /// rows show the turns still applied.
    void onHistoryMoved();
    ortivex::ISceneView* sceneView() const;
    BodyPreviewLayer* previewLayer() const;

    bool active_ = false;
    bool lastAlignmentRefused_ = false;
    bool headAligned_ = false;
    bool inHeadAlignStep_ = false;
    EventBus* bus_ = nullptr;
    std::vector<std::uint64_t> subscriptions_;
    std::unique_ptr<HeadAlignmentService> service_;
    RecordedRotation recorded_;
    std::array<std::unique_ptr<AlignRing>, 3> rings_;
    vtkSmartPointer<vtkCellPicker> picker_;
    int hoveredAxis_ = -1;
    std::array<double, 3> ringCentre_{0.0, 0.0, 0.0};
    double ringRadius_ = 10.0;
    std::unique_ptr<RotationAngleIndicator> indicator_;
    RotationSnap snap_{30.0, 1.0, 2.0, 0.5};
    std::array<double, 3> axisAngles_{0.0, 0.0, 0.0};
    ringdrag::TurnHistory turns_;
    double dragStartAngle_ = 0.0;
    double dragAccumulated_ = 0.0;
    double dragCurrentAngle_ = 0.0;
    ringdrag::PointerTurn pointer_{.clampDegrees = 45.0};
};
