#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/sidetools/MeasureToolContext.h"
#include "tools/sidetools/PerimeterTiltSnap.h"

class QtMainThreadDispatcher;
class vtkActor;
class vtkPolyData;
struct PerimeterRingEditRequestedEvent;

/// One queued cut of a ring's plane.
struct CutRequest {
    int ringId = -1;
    std::int64_t generation = 0;
    std::array<double, 3> centre {0, 0, 0};
    std::array<double, 3> normal {0, 0, 1}; ///< unit
    std::array<double, 3> seedPoint {0, 0, 0}; ///< the section nearest to it is kept
};

/// The perimeter ring side tool (tool 21). Up to eight section rings, placed
/// by clicking the scan in perimeter mode, each lying in a plane through its
/// centre that can be moved up and down and tilted front-back (sagittal) and
/// left-right (coronal) by dragging the ring and its two handles or through
/// the card. Each ring's plane is cut on a worker; the closed loop nearest to
/// the ring is drawn as a tube and its length published in
/// PerimeterRingsUpdatedEvent. Adding, moving or tilting and deleting a ring
/// are undoable commands.
///
/// Cuts run one at a time on the tool's job runner; each ring keeps only its
/// newest waiting cut, and the end of one cut starts the waiting one of the
/// lowest ring id. Results return through the context's dispatcher (a Qt one
/// of the tool's own when it has none) and are applied only when the tool is
/// still active, the ring still exists and the result is not older than the
/// ring's insertion or its last applied result. Deactivating cancels the
/// running cut and drops the waiting ones; the tool's end drops a late result
/// without waiting. Rings never survive a deactivation. Main thread only (the
/// cut worker reads its own snapshot of the scan).
class SideToolPerimeterRingTool : public ITool {
public:
    using Point = std::array<double, 3>;
    static constexpr int kMaxRings = 8;
    static constexpr double kMaxTilt = 60.0;

    struct Ring {
        int id = -1;
        Point centre {0, 0, 0};
        double sagittalTilt = 0;
        double coronalTilt = 0;
        Point pickPoint {0, 0, 0};
        bool centred = false;
        double perimeter = 0;
        bool hasPerimeter = false;
        Point sagittalHandlePoint {0, 0, 0};
        Point coronalHandlePoint {0, 0, 0};
        bool hasContour = false;
        vtkSmartPointer<vtkActor> ringActor;
        vtkSmartPointer<vtkActor> sagittalHandleActor;
        vtkSmartPointer<vtkActor> coronalHandleActor;
        std::int64_t createdGeneration = 0;
        std::int64_t appliedGeneration = 0;
    };

    /// What a ring is made of when it is inserted (by a command).
    struct RingData {
        int id = -1;
        Point centre {0, 0, 0};
        double sagittalTilt = 0;
        double coronalTilt = 0;
        Point pickPoint {0, 0, 0};
        bool centred = false;
    };

    /// The result of one cut.
    struct CutOutput {
        bool valid = false;
        double perimeter = 0;
        vtkSmartPointer<vtkPolyData> tube;
        Point centroid {0, 0, 0};
        Point maxYPoint {0, 0, 0};
        Point maxXPoint {0, 0, 0};
    };

    explicit SideToolPerimeterRingTool(const MeasureToolContext& context);
    ~SideToolPerimeterRingTool() override;
    SideToolPerimeterRingTool(const SideToolPerimeterRingTool&) = delete;
    SideToolPerimeterRingTool& operator=(const SideToolPerimeterRingTool&) = delete;

    void activate() override;
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active; }

    /// Subscribes the picks, pointer, edit, select and delete events once.
    void registerEvents();

    /// Cuts `mesh` with the request's plane (worker thread).
    static std::shared_ptr<CutOutput> computeCut(vtkPolyData* mesh, const CutRequest& request);
    /// The unit normal of a plane tilted by the two angles (degrees, clamped to ±60).
    static Point planeNormal(double sagittalTilt, double coronalTilt);

    // ---- operations of the commands and the event handlers -------------------------
    void addRing(const RingData& data);
    void removeRing(int ringId);
    /// Moves a ring's plane and cuts again (nothing when inactive or unknown).
    void setRingPlane(int ringId, const Point& centre, double sagittalTilt, double coronalTilt);
    void onHover(int ringId, int part);
    void onPress(int ringId, int part, int x, int y);
    void onMove(int x, int y);
    void onRelease();
    void onCardEdit(const PerimeterRingEditRequestedEvent& e);
    void selectRing(int ringId);
    /// Applies one worker result (main thread).
    void applyCutResult(int ringId, std::int64_t generation, const std::shared_ptr<CutOutput>& output);

    const std::vector<Ring>& ringList() const { return rings; }
    int selectedRing() const { return selectedRingId; }
    bool isDragging() const { return dragging; }
    /// Whether a cut runs on the worker.
    bool cutRunning() const { return cutRunner->running(); }

private:
    struct DragState {
        int ringId = -1;
        int mode = 0; ///< 0 move, 1 sagittal tilt, 2 coronal tilt
        Point startCentre {0, 0, 0};
        double startSagittalTilt = 0;
        double startCoronalTilt = 0;
        int startX = 0;
        int startY = 0;
        double screenDirX = 0;
        double screenDirY = 0;
        double lever = 0;
        TiltSnap snap;
    };
    struct SavedPlane {
        Point centre {0, 0, 0};
        double sagittalTilt = 0;
        double coronalTilt = 0;
    };

    Ring* findRing(int ringId);
    void clearRings();
    void createActors(Ring& ring);
    void removeActors(Ring& ring);
    void refreshColours(Ring& ring);
    void refreshAllColours();
    void syncPickTargets();
    void requestCut(const Ring& ring);
    /// Cuts every ring again on the present surface (only while active).
    void remeasureAllRings();
    bool ensureSnapshot();
    /// Starts the waiting cut of the lowest ring id unless a cut runs.
    void startNextCut();
    void publishRings();
    void render();
    bool meshZRange(double& zMin, double& zMax) const;

    MeasureToolContext context;
    bool active = false;
    bool eventsRegistered = false;
    std::vector<Ring> rings;
    int nextRingId = 1;
    int selectedRingId = -1;
    int hoveredRingId = -1;
    int hoveredPart = 0;
    bool dragging = false;
    DragState drag;
    bool cardEditActive = false;
    int cardEditRingId = -1;
    SavedPlane cardEditSaved;
    vtkWeakPointer<vtkPolyData> snapshotSource; ///< the polydata last copied
    vtkMTimeType snapshotMTime = 0;
    std::int64_t generation = 0;
    std::vector<std::uint64_t> subscriptionIds;
    std::map<int, CutRequest> pendingCuts; ///< one per ring, the newest
    vtkSmartPointer<vtkPolyData> snapshot; ///< copy of the measured scan the cuts read
    // Last: the runner goes first, before what its callbacks use.
    std::unique_ptr<QtMainThreadDispatcher> ownDispatcher; ///< only without a dispatcher in the context
    std::unique_ptr<ToolJobRunner> cutRunner;
};
