#pragma once

#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/lowerextremity/LegEdgeCurlEntry.h"
#include "tools/lowerextremity/geometry/LegEdgeCurlDeformation.h"
#include "tools/lowerextremity/geometry/LegEdgeCurlGeometry.h"
#include "tools/lowerextremity/LegEdgeCurlOverlay.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CommandManager;
class EventBus;
class IMainThreadDispatcher;
class IMeshModule;
class vtkPolyData;
class vtkRenderer;
namespace ortivex {
class ISceneView;
}

/// What the leg edge curl tool works with; every member may be null or empty
/// (then the tool does the rest: no render, no mode change, no command).
struct LegEdgeCurlContext {
    IMeshModule* meshModule = nullptr;
    EventBus* bus = nullptr;
    ortivex::ISceneView* view = nullptr;
    CommandManager* commands = nullptr;
    /// The viewport's main renderer (the overlay goes there; its render window is rendered).
    std::function<vtkRenderer*()> renderer;
    /// Puts the viewport's interactor style into an interaction mode (32 on entry, 0 on leaving).
    std::function<void(int)> setInteractionMode;
    /// Brings the scan read on entering the step back from its worker; null:
    /// the scan is read on the calling thread as the step is entered.
    IMainThreadDispatcher* dispatcher = nullptr;
    /// Starts that read on a worker (see ToolJobServices::launch); empty: a
    /// thread of its own. Tests hold the work.
    std::function<void(std::function<void()> work)> launch = {};
};

/// Segments of one open rim and their cached band data.
struct LegEdgeRimState {
    legedge::CurlSegments segments;
    legedge::CurlField field;
    std::vector<int> nearbyBoundaryIds;
    bool nearbyComputed = false;
    legedge::LegFrame frame;
    legedge::CurlWeights weights;
    legedge::CurlBand band;
    std::vector<double> arcPositions; ///< arc position of each rim vertex (mm)
};

/// The leg edge curl tool (tool 32) of the lower-extremity workspaces: bends
/// the strip along each open rim of the leg model outward or inward, segment
/// by segment, previewed live on the default mesh (only band vertices are
/// written, their shading normals corrected by difference) and applied as one
/// undoable ApplyLegEdgeCurlCommand.
///
/// Entering the step reads the scan (rims, adjacency, close pairs) on a
/// worker under the busy sign; the rims, bands and overlay follow when it
/// comes back, unless the step was left or the scan changed meanwhile (then
/// it is dropped, or read again). Everything else runs on the main thread
/// inside bus deliveries. The session's
/// Undo and the workspace's Escape offer their key to undoPendingCurl and
/// stepBack first. Leaving the step reverts an unapplied curl; re-entering
/// restores the segment starts at the same fractions of each rim.
class LegEdgeCurlHandler : public ITool {
public:
    explicit LegEdgeCurlHandler(LegEdgeCurlContext context = {});
    ~LegEdgeCurlHandler() override;

    LegEdgeCurlHandler(const LegEdgeCurlHandler&) = delete;
    LegEdgeCurlHandler& operator=(const LegEdgeCurlHandler&) = delete;

    void activate() override;
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Registers the tool's 22 subscriptions (ordinary lifetime) on the context's bus.
    void subscribeToEvents();

    /// Backs out of one level of the current edit while active: split mode,
    /// an arrow drag, a start-marker drag, the pending curl, then the starts
    /// (in this order). False when there was nothing to back out of.
    virtual bool stepBack();
    /// Sets every segment angle to 0 while active with an unapplied preview on
    /// the mesh (starts and widths stay); false otherwise, nothing changed.
    virtual bool undoPendingCurl();

    // Requests (also reached through the bus).
    void setSegmentAngle(int loop, int index, double deg);
    void setSegmentBand(int loop, int index, double mm);
    void apply();
    void clear();

    // Segment editing of one rim.
    int insertStart(int loop, double position);
    void removeStart(int loop, int index);
    double moveStart(int loop, int index, double position);

    // Read-outs for tests and the panel's binder.
    const std::vector<legedge::RimLoop>& rims() const { return rims_; }
    const std::vector<LegEdgeRimState>& rimStates() const { return rimStates_; }
    const legedge::CurlWeights& mergedWeights() const { return mergedWeights_; }
    const legedge::CurlQualityReport& report() const { return report_; }
    const LegEdgeCurlOverlay& overlay() const { return overlay_; }
    bool previewPending() const { return previewPending_; }
    /// Whether the scan is still being read for the step just entered.
    bool preparing() const { return entryJob_.running(); }
    bool applied() const { return applied_; }
    bool splitMode() const { return splitMode_; }
    std::pair<int, int> activeSegment() const { return {activeRim_, activeSegment_}; }

private:
    struct PendingSplit {
        int loop = -1;
        double position = 0.0;
    };
    struct MarkerDrag {
        int loop = -1;
        int index = -1;
        double startPosition = 0.0;
    };
    struct RimVertexRef {
        int loop = -1;
        int vertex = -1;
        bool operator==(const RimVertexRef& o) const { return loop == o.loop && vertex == o.vertex; }
    };
    struct ArrowDrag {
        bool active = false;
        int loop = -1;
        int index = -1;
        double startAngle = 0.0;
        double pressX = 0.0, pressY = 0.0;
        double pixelsPerDegree[2] = {0.0, 0.0};
        double mmPerDegree = 0.0;
    };
    struct ArrowAim {
        bool ok = false;
        legedge::Vec3 direction {0.0, 0.0, 0.0};
        double mmPerDegree = 0.0;
    };

    // Lifecycle and preview (LegEdgeCurlHandler.cpp).
    vtkPolyData* defaultPolyData() const;
    legedge::MeshView view() const;
    bool extractRim();
    /// Takes the entry's arrays over; false (everything cleared) when it has no usable rim.
    bool installEntry(LegEdgeEntry entry);
    /// Reads the scan for the step: on a worker, or here without a dispatcher.
    void startEntry();
    /// The rims, bands, overlay and status of a freshly read scan.
    void finishEntry(LegEdgeEntry entry);
    void setBusySign(bool on);
    void initRimStates();
    void restoreSavedStarts();
    void resetEditState();
    void rebuildRimBand(int i);
    void mergeRimWeights();
    void rebuildAllBands();
    void restoreNormals();
    void trackNormals();
    void updatePreview();
    void evaluateQuality();
    void writePreviewPoints();
    void updateNormals();
    void refreshResultCopy();
    void revertPreview();
    void onMeshReplaced();
    void publishStatus();
    void shapingChanged();
    /// Preview, overlay, status and render after an edit.
    void showEdit();
    void setActive(int loop, int index);
    void zeroAllAngles();
    void render();
    bool dragging() const { return arrowDrag_.active || markerDrag_.index >= 0; }
    double startTolerance() const;
    template <typename E> void publish(E event);

    // Viewport editing (LegEdgeCurlEditing.cpp).
    double rimPerimeter(int loop) const;
    bool rimUsable(int loop) const;
    double segmentStart(int loop, int index) const;
    double segmentLength(int loop, int index) const;
    legedge::Vec3 displayPoint(int id) const;
    legedge::Vec3 rimPointAt(int loop, double position) const;
    legedge::Vec3 segmentMidpoint(int loop, int index) const;
    ArrowAim arrowDirection(int loop, int index) const;
    legedge::Vec3 arrowAimOrRadial(int loop, int index) const;
    RimVertexRef pickRimVertex(vtkRenderer* renderer, double x, double y, double radius);
    std::pair<int, int> hitTestArrow(vtkRenderer* renderer, double x, double y) const;
    std::pair<int, int> hitTestMarker(vtkRenderer* renderer, double x, double y) const;
    void refreshOverlay();
    void updateArrows();
    void updateReadout(bool blocked, double x, double y);
    void onPress(double x, double y, vtkRenderer* renderer);
    void onDrag(double x, double y, vtkRenderer* renderer);
    void onRelease();
    void onHover(double x, double y, vtkRenderer* renderer);
    void onSecondaryPress(double x, double y, vtkRenderer* renderer);
    void onSegmentActivated(int loop, int index);
    void onSplitBegin();
    void onSplitPoint(int loop, double position);
    void onSplitCommit();
    void onSplitCancel();
    void onSegmentRemoved(int loop, int index);
    void onNudge(int step, bool fine);
    void grabbed(bool value);

    LegEdgeCurlContext ctx_;
    bool active_ = false;
    std::vector<double> basePoints_;
    std::vector<int> triangles_;
    std::vector<legedge::RimLoop> rims_;
    std::vector<std::vector<double>> savedStartFractions_;
    std::vector<LegEdgeRimState> rimStates_;
    legedge::VertexTriangles vertexTriangles_;
    std::vector<std::pair<int, int>> closePairs_;
    std::vector<legedge::LegFrame> rimFrames_; ///< one per rim, read with the rims
    std::vector<std::vector<int>> rimNearbyIds_; ///< read with the rims, until the first states take them
    std::vector<legedge::CurlField> rimFields_;  ///< read with the rims, until the first states take them
    vtkSmartPointer<vtkPolyData> restSnapshot_;
    double meshArea_ = 0.0;
    int activeRim_ = -1;
    int activeSegment_ = -1;
    double defaultBand_ = 12.0;
    double transitionWidth_ = 12.0;
    legedge::SegmentShape shape_;
    legedge::CurlWeights mergedWeights_;
    legedge::CurlQualityReport report_;
    legedge::CurlRestState restState_;
    std::vector<double> displayPoints_;
    std::vector<int> writtenIds_;
    bool previewPending_ = false;
    std::vector<int> normalIds_;
    std::vector<double> restComputedNormals_;
    std::vector<double> restNormals_;
    bool resultCopyDirty_ = false;
    bool inPreview_ = false;
    bool fullRewrite_ = true;
    bool qualityStale_ = false;
    std::int64_t lastQualityTime_ = 0; ///< steady clock, nanoseconds
    std::shared_ptr<vtkSmartPointer<vtkPolyData>> appliedResult_;
    bool applied_ = false;
    bool splitMode_ = false;
    std::vector<PendingSplit> pendingSplits_;
    MarkerDrag markerDrag_;
    RimVertexRef hover_;
    ArrowDrag arrowDrag_;
    std::vector<double> pickScratch_; ///< projected rim vertices (x, y, depth)
    std::vector<RimVertexRef> pickScratchRefs_; ///< rim and vertex of each projected entry
    LegEdgeCurlOverlay overlay_;
    ToolJobRunner entryJob_;
    std::uint64_t entryGeneration_ = 0; ///< moves on with every read started and every leave
    bool busySign_ = false;
};
