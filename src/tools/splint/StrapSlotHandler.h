#pragma once

#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/geom/StrapSlotGeometry.h"
#include "viewport/IGizmoAngleTarget.h"
#include "viewport/RotationSnap.h"
#include "viewport/StrapSlotGizmoSet.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <string>
#include <vector>

struct SplintToolContext;
class RotationAngleIndicator;
class vtkPolyData;
class vtkRenderer;

/// The strap slot tool of the splint and AFO workspaces (tool 41).
///
/// The user picks points on the "default" mesh to place slots (25 x 4 mm,
/// along the scan's Z axis, or Y where the surface faces Z), edits them from
/// the panel or moves and turns them with the gizmos (30° snapping, typed
/// angles through IGizmoAngleTarget) and applies them. Cut slots are cut
/// through the shell at once; add slots attach a loop part, which needs a
/// shell with wall thickness: while the mesh has no volume yet they wait in a
/// queue and are applied when the Volume tool reports success. Every apply
/// runs its kernel on a worker on a deep copy and enters the scene as one
/// StrapSlotApplyCommand; its undo restores the mesh and the slot list.
///
/// Failures (no slots, no mesh, kernel null, stale mesh, cancel, a history
/// that refuses the command) end with StrapSlotApplyFinishedEvent false and
/// a translated text, and leave scene, history, slots and queue as they were.
/// Out-of-range indices are ignored.
///
/// Deactivation cancels a running apply (a queued add apply puts its slots
/// back in the queue).
///
/// Threading: everything on the main thread but the kernel, a tool job that
/// touches only its snapshot and slot copies and posts through the
/// dispatcher. The destructor cancels a running job without waiting; its
/// late result is dropped.
class StrapSlotHandler : public ITool, public IGizmoAngleTarget {
public:
    explicit StrapSlotHandler(const SplintToolContext* context);
    ~StrapSlotHandler() override;

    StrapSlotHandler(const StrapSlotHandler&) = delete;
    StrapSlotHandler& operator=(const StrapSlotHandler&) = delete;

    void activate() override;
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// The sixteen subscriptions of the tool on the context's bus (workspace lifetime).
    void subscribeEvents();

    /// Starts an apply of the slot list (StrapSlotApplyFinishedEvent follows,
    /// or StrapSlotAddRequiresVolumeEvent when only add slots wait).
    void applySlots();
    /// Applies the queued add slots once the mesh has its volume.
    void applyQueuedAddSlots();
    /// Replaces the slot list and gizmos (only while active).
    void restoreSlots(const std::vector<StrapSlot>& slotList);

    // ---- IGizmoAngleTarget: the active slot's rotation, typed ----
    std::vector<GizmoAxisInfo> gizmoAxes() override;
    int activeAxis() override { return 2; }
    bool angleInputAnchor(int& x, int& y) override;
    void beginAngleInput(int axis) override;
    void setAngle(int axis, double degrees) override;
    void endAngleInput(int axis, bool commit) override;

    // ---- read access ----
    const std::vector<StrapSlot>& slotList() const { return slots_; }
    const std::vector<StrapSlot>& queuedAddSlots() const { return queuedAddSlots_; }
    bool hasQueuedAdds() const { return hasQueuedAdds_; }
    const StrapSlotGizmoSet& gizmos() const { return gizmos_; }
    bool isApplying() const { return runner_.running(); }
    bool pickMode() const { return pickMode_; }
    bool editMode() const { return editMode_; }
    int activeSlot() const { return activeSlot_; }

private:
    struct ApplyJob;

    // placing and editing
    std::array<double, 3> cellNormal(long long cellId) const;
    void placeSlot(const std::array<double, 3>& position, long long cellId);
    void editSlot(int index, double lengthMm, double widthMm, double extrusionMm, double rotationDeg);
    void removeSlot(int index);
    void clearAll();
    void setEditMode(bool enabled);
    void setActiveSlot(int index);
    void appendSlot(const StrapSlot& slot);
    bool validIndex(int index) const { return index >= 0 && index < static_cast<int>(slots_.size()); }

    // gizmo drags
    void startDrag(int index, int kind);
    void moveDrag(const std::array<double, 3>& position, long long cellId);
    void rotateDrag(double deltaDeg);
    void endDrag();
    void prepareRotation(int index);

    // applying
    void startWorker(ApplyJob job);
    void finishApply(vtkSmartPointer<vtkPolyData> result, int count, std::vector<StrapSlot> later,
        std::vector<StrapSlot> before);
    void finishQueuedAdd(vtkSmartPointer<vtkPolyData> result, std::vector<StrapSlot> taken);
    /// A queued add apply that handed back nothing: the slots wait again
    /// unless the kernel failed or the mesh moved on.
    void stopQueuedAdd(ToolJobEnd end, std::vector<StrapSlot> taken);
    static std::string stoppedText(ToolJobEnd end);
    bool executeApplyCommand(
        vtkSmartPointer<vtkPolyData> result, std::vector<StrapSlot> before, std::vector<StrapSlot> after);
    void publishFinished(bool success, int count, const std::string& message);
    void publishUpdated(int index);
    void publishHint(const std::string& text, int durationMs);

    vtkRenderer* renderer() const;
    void render();
    void handGizmosToStyle();

    const SplintToolContext* context_ = nullptr;
    bool active_ = false;
    bool pickMode_ = false;
    std::vector<StrapSlot> slots_;
    StrapSlotGizmoSet gizmos_;
    std::vector<StrapSlot> queuedAddSlots_;
    bool hasQueuedAdds_ = false;
    bool editMode_ = false;
    bool addMode_ = false;
    int dragSlot_ = -1;
    int dragKind_ = -1;
    int activeSlot_ = -1;
    std::unique_ptr<RotationAngleIndicator> angleIndicator_;
    RotationSnap snap_ {30.0, 1.0, 2.0, 0.5};
    double baseAngle_ = 0.0;
    double accumulatedAngle_ = 0.0;
    double currentAngle_ = 0.0;
    ToolJobRunner runner_;
};
