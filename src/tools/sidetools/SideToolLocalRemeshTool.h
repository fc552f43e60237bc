#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "tools/sculpt/Brush.h"
#include "tools/sidetools/LocalBrushToolFrame.h"
#include "tools/sidetools/LocalHeatmapOverlay.h"
#include "tools/sidetools/LocalRemeshEngine.h"

/// The density brush (tool 25). While active, a drag over the scene mesh
/// "default" makes the triangles under the brush finer or coarser towards the
/// target edge length (0.7 mm by default); the brush coverage of the stroke
/// shows as a pink-to-red heat map that fades out over 3 s after the release.
/// Each stroke is one undo step (LocalRemeshStrokeCommand).
///
/// The worker changes only the engine's working copy and returns a change
/// list; the completion applies it to the live polydata on the main thread
/// (dropped when it was computed for another polydata). At the release the
/// mesh's polydata is replaced by the engine's compacted mesh with fresh point
/// normals when the stroke changed the topology. A stroke generation counter
/// makes jobs and completions of an ended stroke do nothing. A mesh that is
/// not all triangles is recorded as an unchanged stroke and never rebuilt.
/// Size and target length events ignore values <= 0 or not finite.
class SideToolLocalRemeshTool : public LocalBrushToolFrame {
public:
    explicit SideToolLocalRemeshTool(const LocalBrushToolContext& context);
    ~SideToolLocalRemeshTool() override;

    /// Ends a stroke without a final stamp (keeping the remeshing done so far)
    /// and removes "localRemeshCoverage".
    void deactivate() override;
    /// Subscribes its eight events once; later calls do nothing.
    void registerEvents();

    void onPaintStart();
    void onMouseMove(double x, double y);
    void onPaintEnd();

    double targetEdgeLengthMm() const { return targetEdgeLength; }
    float radiusMm() const { return brush.size; }
    std::uint64_t generation() const { return strokeGeneration.load(); }
    const LocalRemeshEngine& kernel() const { return engine; }
    LocalRemeshHeatmapOverlay& heatmap() { return *overlay; }

private:
    struct StampOutcome;
    void tryDispatchWork();
    void finishStamp(const std::shared_ptr<StampOutcome>& outcome);
    /// Puts the engine's compacted mesh in place when the stroke changed the topology.
    void installOutputMesh();

    Brush brush;
    Brush jobBrush; ///< the copy the stamps read, refreshed before each job
    LocalRemeshEngine engine;
    std::unique_ptr<LocalRemeshHeatmapOverlay> overlay;
    std::shared_ptr<LocalBrushPickSurface> pickSurface;
    double targetEdgeLength = 0.7;
    std::atomic<std::uint64_t> strokeGeneration {0};
};
