#pragma once

#include <memory>

#include <vtkSmartPointer.h>

#include "tools/sculpt/Brush.h"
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
/// main thread. Whenever the scene mesh is replaced (load, surface change,
/// undo or redo of a local stroke) the engine's heights are cleared. The size
/// event ignores values <= 0, the amount event non-finite values.
class SideToolLocalInflateTool : public LocalBrushToolFrame {
public:
    static constexpr double kApproachRate = 0.2;

    explicit SideToolLocalInflateTool(const LocalBrushToolContext& context);
    ~SideToolLocalInflateTool() override;

    /// Ends a stroke (the last finished stamp is kept) and hides the heat map;
    /// the heights and "localInflateHeight" stay.
    void deactivate() override;
    /// Subscribes its eight events once; later calls do nothing.
    void registerEvents();

    void onPaintStart();
    void onMouseMove(double x, double y);
    void onPaintEnd();

    double amountMm() const { return amount; }
    float radiusMm() const { return brush.size; }
    const LocalInflateEngine& kernel() const { return engine; }
    LocalInflateHeatmapOverlay& heatmap() { return *overlay; }

private:
    struct StampOutcome;
    void tryDispatchWork();
    void finishStamp(const std::shared_ptr<StampOutcome>& outcome);
    void applyOutcome(const std::shared_ptr<StampOutcome>& outcome);
    void onMeshReplaced();

    Brush brush;
    double amount = 1.5;
    LocalInflateEngine engine;
    std::unique_ptr<LocalInflateHeatmapOverlay> overlay;
    std::shared_ptr<LocalBrushPickSurface> pickSurface;
    vtkSmartPointer<vtkStaticPointLocator> strokeLocator;
    std::shared_ptr<StampOutcome> inFlight;
};
