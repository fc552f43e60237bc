#pragma once

#include "core/ITool.h"
#include "tools/splint/geometry/FingerRotationSegment.h"
#include "viewport/IGizmoAngleTarget.h"
#include "viewport/RotationAxisRings.h"
#include "viewport/RotationSnap.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <unordered_map>
#include <vector>

struct FingerRotationToolContext;
class FingerRotationSelectionHandler;
class RotationAngleIndicator;
class vtkPolyData;
class vtkRenderer;

/// Region id → rotation state of its segment.
using FingerRotationSegmentMap = std::unordered_map<int, FingerRotationSegment>;

/// The rotation half of the finger rotation step (tool 28), and the target
/// of the viewport's typed-angle box. Every region of the selection handler
/// with vertices that may move becomes a segment; three rings at the active
/// segment's joint rotate it about its axes (snapping every 30°, with the
/// angle gauge), blended smoothly across the joint. Each finished drag or
/// committed typed angle, and each reset, is one FingerRotationDragCommand
/// recorded with pushCommand (the change is already on screen). The body
/// preview, when available, follows the mesh.
///
/// Events (workspace lifetime): FingerRotationRegionSelectedEvent (the
/// active segment), the three ring-drag events of the interactor style,
/// FingerRotationResetRequestedEvent (handled also while inactive) and
/// FingerRotationApplyRequestedEvent (answered with FingerRotationApplyFinishedEvent).
///
/// Failure: a missing renderer, mesh, points, selection handler, segment,
/// hidden rings, a ring seen edge-on, a degenerate drag or a non-finite
/// angle makes an operation do nothing. Drag updates touch only the active
/// segment's region and band vertices and their 1-ring normals; mesh
/// snapshots are taken at drag start and end only.
///
/// Threading: main thread only.
class FingerRotationHandler : public ITool, public IGizmoAngleTarget {
public:
    explicit FingerRotationHandler(const FingerRotationToolContext* context);
    ~FingerRotationHandler() override;

    FingerRotationHandler(const FingerRotationHandler&) = delete;
    FingerRotationHandler& operator=(const FingerRotationHandler&) = delete;

    void setSelectionHandler(FingerRotationSelectionHandler* selection) { selectionHandler_ = selection; }
    void subscribeToEvents();

    // ITool
    void activate() override;
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    // IGizmoAngleTarget
    std::vector<GizmoAxisInfo> gizmoAxes() override;
    int activeAxis() override { return dragAxis_; }
    bool angleInputAnchor(int& x, int& y) override;
    void beginAngleInput(int axis) override;
    void setAngle(int axis, double degrees) override;
    void endAngleInput(int axis, bool commit) override;

    // ---- operations behind the events ----
    void selectRegion(int regionId);
    void beginDrag(double x, double y);
    void updateDrag(double x, double y);
    void finishDrag();
    void resetRotations();
    bool applyRotations();

    // ---- deformation (also used by the drag command) ----
    void rebuildSegments(vtkPolyData* mesh);
    void rebaseSegments();
    void applyActiveSegmentRotation();
    void restorePreviewFromRest();
    void updateGizmo(vtkPolyData* mesh = nullptr);
    void setSegments(const FingerRotationSegmentMap& segments) { segments_ = segments; }

    // ---- read access ----
    const FingerRotationSegmentMap& segments() const { return segments_; }
    int activeSegmentId() const { return activeSegmentId_; }
    bool dragging() const { return dragging_; }
    double ringRadius() const { return ringRadius_; }
    const RotationAxisRings& rings() const { return rings_; }
    const RotationSnap& snap() const { return snap_; }
    RotationAngleIndicator* angleIndicator() const { return angleIndicator_.get(); }
    /// Shared with the drag commands: expires when the handler goes.
    std::weak_ptr<void> livenessToken() const { return alive_; }

private:
    vtkPolyData* meshPolyData() const;
    vtkRenderer* renderer() const;
    void render() const;
    FingerRotationSegment* activeSegment();
    void hideGizmo(bool renderAfter);
    void takeEditSnapshot(vtkPolyData* mesh);
    bool ensurePreviewMap(vtkPolyData* mesh);
    void buildPreviewLists(vtkPolyData* mesh, FingerRotationSegment& segment);
    void applyRotationToPreview(const FingerRotationSegment& segment);
    void capturePreviewRest(FingerRotationSegment& segment);
    /// Current positions of the region and band vertices become their rest
    /// points; the valid ids are appended to `changed` when given.
    void captureRestPoints(
        FingerRotationSegment& segment, vtkPolyData* mesh, std::vector<vtkIdType>* changed);
    void recomputeMeshNormals(vtkPolyData* mesh, const std::vector<vtkIdType>& ids);
    void recordCommand(vtkSmartPointer<vtkPolyData> before, FingerRotationSegmentMap beforeSegments,
        vtkSmartPointer<vtkPolyData> after);
    bool rayOnRingPlane(const FingerRotationSegment& segment, int axis, double x, double y, double out[3]);

    const FingerRotationToolContext* context_ = nullptr;
    FingerRotationSelectionHandler* selectionHandler_ = nullptr;
    RotationAxisRings rings_;
    bool active_ = false;
    bool dragging_ = false;
    int dragAxis_ = -1;
    double dragStartVector_[3] = {0.0, 0.0, 0.0};
    double dragStartAngle_ = 0.0;
    std::unique_ptr<RotationAngleIndicator> angleIndicator_;
    RotationSnap snap_ {30.0, 1.0, 2.0, 0.5};
    double dragStartDisplayDegrees_ = 0.0;
    double dragDisplayDegrees_ = 0.0;
    double ringRadius_ = 10.0;
    int activeSegmentId_ = -1;
    FingerRotationSegmentMap segments_;
    vtkSmartPointer<vtkPolyData> editStartMesh_;
    FingerRotationSegmentMap editStartSegments_;
    vtkSmartPointer<vtkPolyData> resetMesh_;
    FingerRotationSegmentMap resetSegments_;
    std::vector<vtkIdType> previewToMesh_;
    vtkPolyData* previewMapSource_ = nullptr; ///< cache key: the preview it was built for (not owned)
    vtkIdType previewMapMeshPoints_ = -1; ///< cache key: the mesh point count then
    // The cells whose point-to-cell links were built last (mesh, its polygon
    // array and that array's time), so a drag update does not rebuild them.
    vtkPolyData* linkedMesh_ = nullptr;
    const void* linkedPolys_ = nullptr;
    unsigned long linkedPolysTime_ = 0;
    void ensureLinks(vtkPolyData* mesh, bool justBuilt = false);
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
