#pragma once

#include <memory>

#include <vtkSmartPointer.h>

#include "tools/sidetools/LocalBrushToolFrame.h"
#include "tools/sidetools/LocalHeatmapOverlay.h"
#include "tools/sidetools/LocalInflateEngine.h"

class vtkStaticPointLocator;

/// The local inflation brush (tool 26). While active, a drag over the scene
/// mesh "default" pushes the surface under the brush out along its normals
/// towards the set amount (in for a negative amount) as a soft bump; the
/// heights of the stroke show as an orange heat map that fades out over 3 s
/// after the release. Each stroke is one undo step (LocalInflateStrokeCommand).
/// Brush radius 10 mm, amount 1.5 mm; an amount of 0 starts no stamp.
///
/// The worker computes new positions only; the completion writes them on the
/// main thread. A release during a stamp applies it first; deactivating
/// during a stamp drops it. Whenever the scene mesh is replaced (load, surface
/// change, undo or redo of a local stroke) the engine's heights are cleared
/// (once a running stamp has returned). The size event ignores values <= 0,
/// the amount event non-finite values.
class SideToolLocalInflateTool : public LocalBrushToolFrame {
public:
    static constexpr double kApproachRate = 0.2;

    explicit SideToolLocalInflateTool(const LocalBrushToolContext& context);
    ~SideToolLocalInflateTool() override;

    /// Ends a stroke (the last applied stamp is kept, a running one dropped)
    /// and hides the heat map; the heights and "localInflateHeight" stay.
    void deactivate() override;
    /// Subscribes its eight events once; later calls do nothing.
    void registerEvents();

    double amountMm() const { return amount; }
    float radiusMm() const { return brush.size; }
    const LocalInflateEngine& kernel() const { return *engine; }
    LocalInflateHeatmapOverlay& heatmap() { return *overlay; }

private:
    struct StampOutcome;
    void beginStroke() override;
    void endStroke() override;
    void tryDispatchWork() override;
    void finishStamp(const std::shared_ptr<StampOutcome>& outcome);
    void applyOutcome(const StampOutcome& outcome);
    void onMeshReplaced();

    double amount = 1.5;
    std::shared_ptr<LocalInflateEngine> engine; ///< shared with the running job
    std::unique_ptr<LocalInflateHeatmapOverlay> overlay;
    vtkSmartPointer<vtkStaticPointLocator> strokeLocator;
};
