#pragma once

#include <cstdint>
#include <memory>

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
/// normals when the stroke changed the topology. A release during a stamp
/// applies it first; deactivating during a stamp drops it and compacts the
/// stamps applied before it. A mesh that is not all triangles is recorded as
/// an unchanged stroke and never rebuilt.
/// Size and target length events ignore values <= 0 or not finite.
class SideToolLocalRemeshTool : public LocalBrushToolFrame {
public:
    explicit SideToolLocalRemeshTool(const LocalBrushToolContext& context);
    ~SideToolLocalRemeshTool() override;

    /// Ends a stroke without a final stamp (keeping the remeshing done so far;
    /// a running stamp is dropped) and removes "localRemeshCoverage".
    void deactivate() override;
    /// Subscribes its eight events once; later calls do nothing.
    void registerEvents();

    double targetEdgeLengthMm() const { return targetEdgeLength; }
    float radiusMm() const { return brush.size; }
    /// One step per press, release and deactivation.
    std::uint64_t generation() const { return strokeGeneration; }
    const LocalRemeshEngine& kernel() const { return *engine; }
    LocalRemeshHeatmapOverlay& heatmap() { return *overlay; }

private:
    struct StampOutcome;
    void beginStroke() override;
    void endStroke() override;
    void tryDispatchWork() override;
    void finishStamp(const std::shared_ptr<StampOutcome>& outcome);
    /// Puts the engine's compacted mesh in place when the stroke changed the topology.
    void installOutputMesh();
    /// Puts `output` in place of the mesh's polydata (nothing for null).
    void installMesh(vtkSmartPointer<vtkPolyData> output);

    /// The copy the stamps read, refreshed before each job; shared with the
    /// running job, written only while none runs.
    std::shared_ptr<Brush> jobBrush;
    std::shared_ptr<LocalRemeshEngine> engine; ///< shared with the running job
    std::unique_ptr<LocalRemeshHeatmapOverlay> overlay;
    double targetEdgeLength = 0.7;
    std::uint64_t strokeGeneration = 0;
    bool topologyApplied = false; ///< a stamp of this stroke changed the live topology
};
