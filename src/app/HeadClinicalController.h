#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vtkPolyData.h>
#include <vtkProp.h>
#include <vtkPropPicker.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include "app/ControllerDeps.h"
#include "core/QtMainThreadDispatcher.h"
#include "tools/common/ToolJob.h"
#include "tools/headanalysis/HeadSlicer.h"

class HeadAlignmentTool;
class HeadSlicerTool;
class Mesh;
class vtkActor;
class vtkRenderer;

namespace application {

/// Volumes between consecutive slice heights (mm³): for n heights every list
/// but `heights` has n - 1 entries. Empty lists when the computation failed.
struct SliceVolumeResult {
    std::vector<double> heights;
    std::vector<double> volumes;
    std::vector<double> q1, q2, q3, q4; ///< quadrants around (0, 0): +x+y, -x+y, -x-y, +x-y
    bool cancelled = false; ///< stopped by its cancel flag; the lists are empty
};

/// Slab and quadrant volumes of `polyData` between each pair of consecutive
/// `heights`, clamped to `zRange` (an empty interval gives zeros). Builds a
/// private slicer engine on `polyData`, which it only reads. Worker threads.
/// When `cancel` is raised the computation stops early and every list is
/// empty (`cancelled` set).
SliceVolumeResult computeSliceVolumes(vtkPolyData* polyData, const std::vector<double>& heights,
    std::pair<double, double> zRange, const std::atomic<bool>* cancel = nullptr);

/// The heights of the volume table: the slice heights plus a base (0 when
/// zmin <= 0 <= zmax, else zmin), sorted, dropping each height within 1e-4
/// of the one kept before it.
std::vector<double> volumeTableHeights(const QList<double>& sliceHeights, double zmin, double zmax);

/// Heights of the automatic placement: 0, 10, 20, 30, 40, 60 and, when the
/// scan found one, the widest slice's height; sorted, exact duplicates dropped.
std::vector<double> automaticSliceHeights(std::optional<int> widestHeightMm);

/// Camera distance (mm) above a focused slice whose contour spans `extentMm`
/// (the larger of its x and y extents), for a view angle in degrees: 300 for
/// no contour (extent <= 1), else max(250, 1.2 x 0.6 x extent / tan(angle / 2)).
double focusCameraDistance(double extentMm, double viewAngleDeg);

/// The application controller behind the head slicer and head alignment steps
/// of the cranial analysis workspace.
///
/// The panel binders connect the head slicer and head alignment panels'
/// signals to its methods; the controller hub binds it to each workspace's
/// services and forwards hover moves, marker placements, history replays,
/// step entries and history changes. Head slicing: slices through the
/// workspace's head slicer engine with red layer tubes, a measurement row
/// each, volumes between heights on a worker, automatic placement around the
/// widest circumference (its slices cut on a worker's copy of the scan, then
/// taken over one per event-loop turn, under the viewport's busy overlay;
/// slices added or moved by hand are cut at once under it), a focused top-down
/// view of one slice, an edit-mode camera, measurement overlays with their HUD
/// legend and hover texts. Head alignment: landmark alignment as an undoable
/// command (re-run 100 ms after each placement while alignment is on),
/// markers, axes, the translate gizmo and the rotation rings.
///
/// Geometry in millimetres of the head frame; slice heights are z values.
/// Every operation does nothing (and each panel update or render is skipped)
/// when a service it needs is not bound. Worker failures are caught at the
/// worker and delivered as empty results, so the busy state always ends.
///
/// Threading: main thread. Workers run on Qt's global pool on deep copies;
/// their results come back to this object's thread and are dropped when
/// stale. `onHeadMarkerPlaced` may be called from any thread.
class HeadClinicalController : public QObject {
    Q_OBJECT
public:
    explicit HeadClinicalController(QObject* parent = nullptr);
    ~HeadClinicalController() override;

    HeadClinicalController(const HeadClinicalController&) = delete;
    HeadClinicalController& operator=(const HeadClinicalController&) = delete;

    /// Takes the services of the open workspace (a record with only the bus
    /// unbinds) and follows the viewport's HUD legend row clicks.
    void bind(const ControllerDeps& deps);

    // ---- head slicer panel -------------------------------------------------------
    void onAddLayerRequested(double z);
    void autoPopulateSlicesIfEmpty();
    void onRemoveLayerRequested(double z);
    void onLayerZChanged(double oldZ, double newZ);
    /// Does nothing.
    void onShowPlanesToggled(bool visible);
    void onLegendToggled(bool visible);
    void onFocusSliceRequested(double z);
    void onUnfocusSliceRequested();
    void onEditModeToggled(bool enabled);
    /// Key "AP", "ML", "D1", "D2", "Rmin" or "Rmax" (exact); other keys change nothing.
    void onOverlayVisibilityChanged(const QString& key, bool visible);

    // ---- other callers of the slicer side ------------------------------------------
    void onHeadSlicesReset() { resetSlices(); }
    /// Re-cuts every slice on the moved mesh at its height; re-focuses a
    /// focused slice of non-negative height.
    void reapplySlicesAfterAlignment();
    /// Recomputes the volume table on a worker (only the newest result is shown).
    void updateAllVolumes();
    /// The pointer moved over the view (display pixels): publishes a hover
    /// text when it enters or leaves a measurement prop of the focused slice.
    void onHoverMove(int x, int y);
    /// Shows the focused slice's measurements in its panel row and redraws;
    /// nothing while no measured slice is focused.
    virtual void refreshSelectedSliceDetails();
    void resetSlices();
    void refreshHudLegend();

    // ---- head alignment panel --------------------------------------------------------
    void onHeadAlignmentRequested(bool enabled);
    /// Aligns the head to its landmarks (at least three) as an undoable
    /// command, after baking a pending interactive turn into the geometry.
    void performHeadAlignment();
    /// With fewer than three head landmarks: says so in an alert, unchecks
    /// the panel's Align and forgets the request; true then.
    bool refuseAlignmentWithoutLandmarks();
    void onHeadMarkerRequested(int markerType);
    /// A landmark was placed; may be called from any thread.
    void onHeadMarkerPlaced(int markerType);
    void onResetMarkersRequested();
    /// Gives the alignment panel's guide the landmarks the scene holds, so a
    /// replayed history or an undo does not leave it asking for placed ones.
    void syncPlacementGuide();
    /// Marker size in mm: sphere radius, half the edge of a box.
    void onMarkerSizeChanged(double size);
    void onCoordinateAxesToggled(bool visible);
    void onWidgetAxesToggled(bool visible);
    void onTranslateModeToggled(bool enabled);
    void onHeadRotationRingsToggled(bool enabled);
    /// A step of the workspace was entered: each overlay shows only on its own
    /// step. The slice rings (layer tubes) show on "head_slicer", the
    /// coordinate axes (when switched on) and the corner axes on "head_align";
    /// they are kept, hidden, on the other steps. Renders.
    void onStepEntered(const std::string& stepId);
    /// Shows the translate arrows around `actor` in `renderer` (creating the
    /// gizmo in the axes handler when missing); nothing when either is null.
    void attachTranslateGizmo(vtkRenderer* renderer, vtkActor* actor);

    /// A camera pose.
    struct CameraState {
        std::array<double, 3> position {0.0, 0.0, 1.0};
        std::array<double, 3> focalPoint {0.0, 0.0, 0.0};
        std::array<double, 3> viewUp {0.0, 1.0, 0.0};
        bool parallel = false;
        double parallelScale = 1.0;
        double viewAngle = 30.0;
    };

    ControllerDeps deps; ///< services of the open workspace

    bool headAlignmentRequested = false; ///< last state of the panel's align toggle
    bool coordinateAxesOn = false; ///< the panel's coordinate axes switch
    bool cornerAxesOn = false; ///< the panel's corner axes switch
    std::string currentStep; ///< the step entered last
    bool batchAdding = false; ///< a slice is being added by the automatic placement
    bool maxScanRunning = false; ///< an automatic placement is in progress
    std::uint64_t volumeGeneration = 0; ///< raised at each volume computation start
    bool skipNextAlignment = false; ///< a replayed alignment history already aligned the head
    bool legendVisible = true;
    bool sliceFocused = false;
    int focusedSliceId = -1; ///< -1: none
    double focusedZ = 0.0;
    bool editMode = false; ///< measurement line editing is on
    bool editCameraSaved = false;
    CameraState editCamera;
    bool focusCameraSaved = false;
    CameraState focusCamera {{0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, false, 1.0, 30.0};
    std::array<bool, 6> overlayOn {true, true, true, true, true, true}; ///< AP, ML, D1, D2, Rmin, Rmax
    std::vector<vtkSmartPointer<vtkProp>> focusProps;
    std::vector<std::pair<vtkSmartPointer<vtkProp>, std::string>> hoverTargets;
    vtkSmartPointer<vtkPropPicker> hoverPicker;
    vtkProp* hoveredProp = nullptr;
    QMetaObject::Connection legendRowConnection;

    int alignmentDelayMs = 100; ///< delay of the automatic alignment after a placement

private:
    HeadSlicer* slicer() const;
    HeadSlicerTool* slicerPanel() const;
    HeadAlignmentTool* alignmentPanel() const;
    Mesh* defaultMesh() const;
    vtkRenderer* renderer() const;
    void render() const;
    void activateTool(int toolId);
    /// The id of the slice within 0.001 of z, or -1.
    int sliceIdAt(double z) const;
    void setBusyText(const QString& text);
    void fillPanelRow(double z, const HeadSlicer::SliceRecord& slice);
    void publishComputedRows();
    void removeAllSliceActors();
    void showCoordinateAxes(bool visible);

    /// What the automatic placement's worker cut from its copy of the head:
    /// the loop of each height and the slab volumes of the slice table.
    struct AutomaticCuts {
        std::vector<double> heights;
        std::vector<HeadSlicer::SliceRecord> slices; ///< one per height, built on the copy
        std::vector<std::pair<double, double>> rowSlabs; ///< HeadSlicer::sliceRowSlabs of the placed slices
        std::vector<headanalysis::SlabVolume> rowVolumes; ///< their volumes
    };

    void applyScanResult(vtkWeakPointer<vtkPolyData> source, std::optional<int> widestHeightMm);
    void cutAutomaticSlices(std::vector<double> heights);
    void addAutomaticSlice(std::shared_ptr<AutomaticCuts> cuts, std::size_t index);
    /// Ends the placement; with `withVolumes` the volume table of its slices is started.
    void endAutomaticPlacement(bool withVolumes = false);
    /// onAddLayerRequested with the slice already built on a copy of the
    /// mesh (null: cut and measured here).
    void addLayer(double z, HeadSlicer::SliceRecord* built);
    /// Counts one busy-overlay task from the start of an automatic placement to its end.
    void setPlacementBusy(bool busy);

    void applyOverlayFlags();
    void onLegendRowToggled(const QString& key);
    void onUnitChanged();
    void saveCamera(CameraState& state) const;
    void showVolumes(const SliceVolumeResult& result);

    // Last: the runners go first, before what their callbacks use.
    QtMainThreadDispatcher dispatcher_; ///< brings the workers' results back
    ToolJobRunner volumeRunner_; ///< the volume table; the newest request wins
    ToolJobRunner maxScanRunner_; ///< the widest-slice scan of an automatic placement
    ToolJobRunner cutRunner_; ///< the cuts of an automatic placement
    bool placementBusy_ = false; ///< a BackgroundTaskStartedEvent of the placement is open
};

} // namespace application
