#pragma once

#include "core/ITool.h"
#include "core/SplintFlareSegment.h"
#include "tools/common/ToolJob.h"
#include "tools/splint/SplintApplyJob.h"
#include "tools/splint/geometry/SplintFlareGeometry.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ISplintFlareStrategy;
struct SplintToolContext;
struct WorkspaceSelectedEvent;
class vtkActor;
class vtkPolyData;

/// Display state of one flare segment: which ring, which arc, its colour and
/// the overlays currently shown for it.
struct FlareSegmentState {
    int ringIndex = -1;
    std::int64_t startIdx = -1; ///< -1: the segment covers its whole ring
    std::int64_t endIdx = -1;
    bool arcShortWay = true; ///< the arc runs from startIdx with increasing index
    std::array<double, 3> colour {0.0, 0.0, 0.0};
    vtkSmartPointer<vtkActor> ringActor;
    vtkSmartPointer<vtkActor> arcActor;
    vtkSmartPointer<vtkActor> startMarker;
    vtkSmartPointer<vtkActor> endMarker;
};

/// The edge flare tool of the splint and AFO workspaces.
///
/// Apply (ApplyFlareSegmentsRequestedEvent) snapshots the "default" mesh,
/// runs computeFlare as a tool job (splint::startSplintApply) and, back on
/// the main thread, applies the result as one undoable SplintFlareCommand
/// unless the mesh changed meanwhile; SplintFlareStartedEvent,
/// SplintFlareProgressEvent (10, 90) and SplintFlareCompletedEvent report it.
/// A request while a flare runs is dropped silently. Failures (no mesh, no
/// segments, a refused model, no open edge, stale mesh, cancel, a history
/// that is locked or refuses the command) end with SplintFlareCompletedEvent
/// false and leave the scene and history alone. Deactivation and workspace
/// teardown cancel a running flare.
///
/// The segment side: picking rings in the viewport (tool 38 while picking),
/// narrowing them to arcs, splitting, flipping, removing, and drawing the
/// segments as overlays on the mesh. Segments refer to rings by index in
/// extractBoundaryRings of the current mesh; the rings are taken again
/// whenever that mesh's polydata changes.
///
/// Threading: everything on the main thread except the flare computation,
/// which touches only its snapshot and posts back through the context's
/// dispatcher. The destructor does not wait for a running worker: its late
/// result is dropped, and commands left in the history do nothing to it.
class SplintFlareHandler : public ITool {
public:
    explicit SplintFlareHandler(const SplintToolContext* context);
    ~SplintFlareHandler() override;

    SplintFlareHandler(const SplintFlareHandler&) = delete;
    SplintFlareHandler& operator=(const SplintFlareHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes the tool's fourteen events on the context's bus (workspace lifetime).
    void subscribeEvents();

    /// Starts one flare of `segments`.
    void applyFlareSegments(
        const std::vector<splintFlare::FlareSegment>& segments, const splintFlare::GlobalFlareParams& params);
    /// Starts one flare of every boundary ring.
    void applyFlare(const splintFlare::SplintFlareParameters& parameters);

    /// Installs the strategy of the selected workspace; nothing else changes.
    void setWorkspace(const WorkspaceSelectedEvent& event);
    /// Angle and depth a new segment starts with (15 degrees and 8 mm before any workspace).
    double defaultAngleDeg() const;
    double defaultOffsetMm() const;

    /// Takes the rings again from the current mesh and redraws every
    /// segment's overlays on them (after the mesh's polydata was replaced).
    void refreshSegments();

    /// Liveness token: true until the destructor starts. Commands and
    /// closures that outlive the handler check it before calling it.
    std::shared_ptr<const std::atomic<bool>> livenessToken() const { return alive_; }

    bool isBusy() const { return runner_.running(); }
    int pickMode() const { return pickMode_; }
    const std::unordered_map<int, FlareSegmentState>& segments() const { return segments_; }
    const std::vector<splint::BoundaryRing>& rings() const { return rings_; }
    const std::vector<std::int64_t>& splitPoints() const { return splitPoints_; }
    std::size_t splitMarkerCount() const { return splitMarkers_.size(); }

    /// Colour of segment id `id`: entry id modulo 10 of the palette (entry 0 for a negative id).
    static std::array<double, 3> paletteColour(int id);

private:
    void startFlare(splint::SplintApplyWork work, std::vector<splintFlare::FlareSegment> segments,
        splintFlare::GlobalFlareParams params, bool requireSegments);

    // Segment operations.
    void ensureRings();
    void onPickRequest(int mode, int segmentId);
    void onPick(const std::array<double, 3>& point);
    void pickEditPoint(
        const std::array<double, 3>& point, std::int64_t nearestRing, std::int64_t nearestVertex);
    void pickSplitPoint(const std::array<double, 3>& point);
    void addSegment(int ringIndex);
    void splitSegment(int id, const std::vector<std::int64_t>& points, int keepColourPiece);
    void startSplit(int id);
    void addSplitPoint(std::int64_t vertex);
    void commitSplit();
    void cancelSplit();
    void clearSplitMarkers();
    void endPicking();
    void requestPicking(int mode);
    void drawRingHighlight(int id);
    void drawArc(int id);
    void placeEndpointMarker(int id, int slot, std::int64_t vertex);
    void removeSegment(int id);
    void clearSegments();
    void hideOverlays();
    void removeOverlays(FlareSegmentState& state);
    void removeActor(vtkSmartPointer<vtkActor>& actor);
    void addActor(const vtkSmartPointer<vtkActor>& actor);
    void render();
    bool validRing(int ringIndex) const;
    double unitFactor() const;
    void publishSegmentAdded(int id, const FlareSegmentState& state);

    const SplintToolContext* context_ = nullptr;
    bool active_ = false;
    std::unique_ptr<ISplintFlareStrategy> strategy_;
    std::shared_ptr<std::atomic<bool>> alive_;
    ToolJobRunner runner_;

    int pickMode_ = 0;
    int pickSegmentId_ = -1;
    int nextSegmentId_ = 0;
    std::int64_t pendingStartIdx_ = -1;
    std::int64_t pendingEndIdx_ = -1;
    std::vector<splint::BoundaryRing> rings_;
    std::uint64_t ringsStamp_ = 0;
    std::unordered_map<int, FlareSegmentState> segments_;
    int splitSourceId_ = -1;
    std::vector<std::int64_t> splitPoints_;
    std::vector<vtkSmartPointer<vtkActor>> splitMarkers_;
    bool hidden_ = false;
};
