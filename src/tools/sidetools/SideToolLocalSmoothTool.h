#pragma once

#include <memory>
#include <unordered_set>

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include "tools/sidetools/LocalBrushToolFrame.h"
#include "tools/sidetools/LocalHeatmapOverlay.h"
#include "tools/sidetools/LocalSmoothEngine.h"

class vtkStaticPointLocator;

/// The local smoothing brush (tool 24). While active, a drag over the scene
/// mesh "default" relaxes the surface under the brush, stamp by stamp on the
/// newest pointer position; the points the stroke reached show as a light
/// blue heat map, hidden again at the release. Each stroke is one undo step
/// (LocalSmoothStrokeCommand, taken at the press; a locked history runs the
/// stroke unrecorded). Brush: radius 10 mm, strength 4 (8 iterations).
///
/// Each stamp is computed on a worker thread into a list of new positions that
/// its completion writes on the main thread; the pick is made on the stroke's
/// own copy of the surface (LocalBrushPickSurface). A press or release during
/// a stamp takes effect once the stamp is applied; deactivating drops it. The
/// size event ignores values <= 0, the strength event non-finite ones.
class SideToolLocalSmoothTool : public LocalBrushToolFrame {
public:
    explicit SideToolLocalSmoothTool(const LocalBrushToolContext& context);
    ~SideToolLocalSmoothTool() override;

    /// Ends a stroke without a final stamp (a running stamp is dropped), hides
    /// the heat map and removes "localSmoothDisplacement" from the mesh (once
    /// a running stamp has returned).
    void deactivate() override;
    /// Subscribes its eight events once; later calls do nothing.
    void registerEvents();

    const Brush& brushSettings() const { return brush; }
    const std::unordered_set<vtkIdType>& touched() const { return touchedPoints; }
    LocalSmoothHeatmapOverlay& heatmap() { return *overlay; }

private:
    struct StampOutcome;
    void beginStroke() override;
    void endStroke() override;
    void tryDispatchWork() override;
    void finishStamp(const std::shared_ptr<StampOutcome>& outcome);
    /// Writes a finished job's moves into the mesh (dropped when the scene
    /// mesh was replaced since the job started).
    void applyOutcome(const StampOutcome& outcome);
    void syncJobBrush();

    /// The copy the stamps read, refreshed before each job; shared with the
    /// running job, written only while none runs.
    std::shared_ptr<Brush> jobBrush;
    std::shared_ptr<LocalSmoothEngine> engine; ///< shared with the running job
    std::unique_ptr<LocalSmoothHeatmapOverlay> overlay;
    vtkSmartPointer<vtkStaticPointLocator> strokeLocator;
    std::unordered_set<vtkIdType> touchedPoints;
};
