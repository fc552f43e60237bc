#pragma once

#include "core/ITool.h"
#include "tools/splint/geometry/SplintBridgeGeometry.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SplintToolContext;
class vtkActor;
class vtkCellPicker;
class vtkPolyData;
class vtkStaticCellLocator;

/// The bridge tool of the splint workspace: the user clicks three points on
/// the shell's open edges (points 1-2 the first arc, 2-3 the second, both on
/// the loop of point 1), drags them along the edge, previews the bridging
/// strip (translucent green) and applies it merged into the mesh as one
/// undoable SplintBridgeCommand. While picking the viewport is in bridge edge
/// picking (tool 40); once all three points are set the interactor style's
/// bridge handle record lets them be dragged.
///
/// Every failure of preview or apply is SplintBridgeCompletedEvent false
/// with "Bridge: " and the reason, and leaves the mesh, the history and the
/// picks as they were. Main thread only, synchronous.
class SplintBridgeHandler : public ITool {
public:
    explicit SplintBridgeHandler(const SplintToolContext* context);
    ~SplintBridgeHandler() override;

    SplintBridgeHandler(const SplintBridgeHandler&) = delete;
    SplintBridgeHandler& operator=(const SplintBridgeHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes the tool's eleven events on the context's bus (workspace lifetime).
    void subscribeEvents();

    /// The mesh was replaced: takes the loops again and drops the picks,
    /// the overlays and the preview.
    void resetAfterMeshChange();

    /// True until the destructor starts; commands check it before calling back.
    std::shared_ptr<const std::atomic<bool>> livenessToken() const { return alive_; }

    int pickStep() const { return pickStep_; }
    const splint::BridgeSegment& segment1() const { return segment1_; }
    const splint::BridgeSegment& segment2() const { return segment2_; }
    const std::vector<splint::BoundaryRing>& loops() const { return loops_; }
    bool previewShown() const { return preview_ != nullptr; }
    vtkPolyData* previewSurface() const;
    std::size_t overlayCount() const;

private:
    struct SegmentOverlay {
        std::array<double, 3> colour;
        vtkSmartPointer<vtkActor> line;
        vtkSmartPointer<vtkActor> startMarker;
        vtkSmartPointer<vtkActor> endMarker;
    };

    void startPicking(int mode);
    void onPicked(const std::array<double, 3>& point);
    void onDragMove(int x, int y);
    void onDragEnd();
    void preview(int resolutionN, double leanStrength);
    void apply(int resolutionN, double leanStrength);
    void clear(bool renderAfter);
    void onStepActive(bool active);

    vtkSmartPointer<vtkPolyData> buildBridge(int resolutionN, double leanStrength, std::string& errorKey);
    void publishCompleted(bool success, const std::string& text);
    void publishError(const std::string& key);
    void publishSelected(int slot, bool bothReady);
    void refreshLoops();
    std::optional<std::pair<int, vtkIdType>> nearestLoopVertex(const std::array<double, 3>& point) const;
    vtkIdType nearestVertexInLoop(int loop, const std::array<double, 3>& point) const;
    bool shorterDirection(int loop, vtkIdType a, vtkIdType b) const;
    bool vertexValid(int loop, vtkIdType vertex) const;
    std::array<double, 3> vertexPosition(int loop, vtkIdType vertex) const;
    void resetSelection();
    void updateStyleHandles();
    void drawLine(const splint::BridgeSegment& segment, SegmentOverlay& overlay);
    void drawMarker(int loop, vtkIdType vertex, SegmentOverlay& overlay, bool start);
    void removeSegmentOverlays();
    void removePreview();
    void removeActor(vtkSmartPointer<vtkActor>& actor);
    void render();
    vtkCellPicker* dragPicker();

    const SplintToolContext* context_ = nullptr;
    bool active_ = false;
    int pickStep_ = 0;
    splint::BridgeSegment segment1_;
    splint::BridgeSegment segment2_;
    int draggedHandle_ = -1;
    int resolutionN_ = 0;
    double leanStrength_ = 0.55;
    std::vector<splint::BoundaryRing> loops_;
    std::uint64_t loopsStamp_ = 0;
    bool stepHidden_ = false;
    SegmentOverlay overlay1_ {{0.231, 0.51, 0.965}, nullptr, nullptr, nullptr};
    SegmentOverlay overlay2_ {{0.961, 0.62, 0.043}, nullptr, nullptr, nullptr};
    vtkSmartPointer<vtkActor> preview_;
    vtkSmartPointer<vtkCellPicker> picker_;
    vtkSmartPointer<vtkStaticCellLocator> locator_;
    vtkPolyData* locatorMesh_ = nullptr;
    std::uint64_t locatorPointsTime_ = 0;
    std::uint64_t locatorPolysTime_ = 0;
    std::shared_ptr<std::atomic<bool>> alive_;
};
