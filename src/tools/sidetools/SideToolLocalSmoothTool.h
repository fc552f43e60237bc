#pragma once

#include <memory>
#include <unordered_set>

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include "tools/sculpt/Brush.h"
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
/// own copy of the surface (LocalBrushPickSurface). The size event ignores
/// values <= 0, the strength event non-finite ones.
class SideToolLocalSmoothTool : public LocalBrushToolFrame {
public:
    explicit SideToolLocalSmoothTool(const LocalBrushToolContext& context);
    ~SideToolLocalSmoothTool() override;

    /// Ends a stroke without a final stamp, hides the heat map and removes
    /// "localSmoothDisplacement" from the mesh.
    void deactivate() override;
    /// Subscribes its eight events once; later calls do nothing.
    void registerEvents();

    void onPaintStart();
    void onMouseMove(double x, double y);
    void onPaintEnd();

    const Brush& brushSettings() const { return brush; }
    const std::unordered_set<vtkIdType>& touched() const { return touchedPoints; }
    LocalSmoothHeatmapOverlay& heatmap() { return *overlay; }

private:
    struct StampOutcome;
    void tryDispatchWork();
    void finishStamp(const std::shared_ptr<StampOutcome>& outcome);
    /// Writes a finished job's moves into the mesh once (dropped when the scene
    /// mesh was replaced since the job started).
    void applyOutcome(const std::shared_ptr<StampOutcome>& outcome);
    void syncJobBrush();

    Brush brush; ///< edited by the panel (main thread)
    Brush jobBrush; ///< the copy the stamps read, refreshed before each job
    LocalSmoothEngine engine;
    std::unique_ptr<LocalSmoothHeatmapOverlay> overlay;
    std::shared_ptr<LocalBrushPickSurface> pickSurface;
    vtkSmartPointer<vtkStaticPointLocator> strokeLocator;
    std::unordered_set<vtkIdType> touchedPoints;
    std::shared_ptr<StampOutcome> inFlight; ///< the last job's outcome until it is applied
};
