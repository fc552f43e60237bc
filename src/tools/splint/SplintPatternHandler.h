#pragma once

#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/hsd/geometry/PatternCuttingService.h"
#include "tools/hsd/geometry/PatternPlacementService.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct GeneratePatternForWholeObjectRequestedEvent;
struct SplintToolContext;
class RegionSplineEditor;
class vtkActor;
class vtkPolyData;
class vtkRenderer;

/// The pattern layout of the splint tool on top of the helmet openings'
/// placement service: lays shapes out over the surface (or the listed
/// points), and builds and removes their preview actors. Stateless.
class PatternPointGenerator {
public:
    /// Shapes `spacing` apart, `borderOffset` from the open border, of half
    /// sizes `halfWidth` x `halfHeight` (mm); over every point when
    /// `vertexIds` is empty. Progress starts at 5. Empty when cancelled.
    /// Runs on the calling thread (a worker); only reads the mesh.
    std::vector<PatternPoint> generate(vtkSmartPointer<vtkPolyData> mesh,
        const std::vector<vtkIdType>& vertexIds, std::function<void(int)> progress,
        const std::atomic<bool>* cancel, double spacing, double borderOffset, double halfWidth,
        double halfHeight) const;
    /// One flat filled outline per point (side counts below 3 give a circle). Main thread.
    std::vector<vtkSmartPointer<vtkActor>> buildPreviewActors(
        const std::vector<PatternPoint>& points, int sideCount, double halfWidth, double halfHeight) const;
    /// Takes the actors out of `renderer`; nothing without one. Main thread.
    void removePreviewActors(
        const std::vector<vtkSmartPointer<vtkActor>>& actors, vtkRenderer* renderer) const;

private:
    PatternPlacementService placement_;
};

/// The pattern tool of the splint workspace (tool 34): perforates the shell
/// with a regular pattern of circles, triangles, squares or hexagons.
///
/// A generation lays the shapes out on a worker (over the whole surface or
/// inside the regions of the region spline editor) and shows them as a
/// preview; Apply cuts them out on a worker and replaces the "default" mesh
/// through one undoable ApplyPatternCommand. Each job reports Started,
/// Progress and Finished events with plain English texts ("Pattern: 40%",
/// "Apply: failed (no points)"); a request while the same kind of job runs
/// is dropped without an event. Failures (no mesh, no points, cancel, stale
/// mesh, no cut, a history that refuses the command) leave the mesh as it
/// was.
///
/// Both jobs run on tool job runners; deactivation cancels them ("cancelled").
///
/// Threading: requests, finish steps and the command on the main thread;
/// the workers read only their snapshot and post through the dispatcher.
/// The destructor cancels both jobs without waiting; late results are dropped.
class SplintPatternHandler : public ITool {
public:
    explicit SplintPatternHandler(const SplintToolContext* context);
    ~SplintPatternHandler() override;

    SplintPatternHandler(const SplintPatternHandler&) = delete;
    SplintPatternHandler& operator=(const SplintPatternHandler&) = delete;

    /// Creates the region spline editor on first use (and hands it to the
    /// interactor style), then subscribes.
    void activate() override;
    /// Takes the editor's markers and curves off the screen.
    void deactivate() override;
    void refresh() override { }
    /// True once the editor exists.
    bool isActive() const override { return regionEditor_ != nullptr; }

    /// The eight subscriptions of the tool; once only.
    void subscribeEvents();

    void onGeneratePatternRequested(const GeneratePatternForWholeObjectRequestedEvent& event);
    void generateWholeObjectPattern(double spacing, double borderOffset, double halfWidth, double halfHeight,
        std::vector<vtkIdType> vertexIds);
    void applyPattern();

    // ---- read access ----
    RegionSplineEditor* regionEditor() const { return regionEditor_.get(); }
    const std::vector<PatternPoint>& patternPoints() const { return patternPoints_; }
    const std::vector<vtkSmartPointer<vtkActor>>& previewActors() const { return previewActors_; }
    double halfWidth() const { return halfWidth_; }
    double halfHeight() const { return halfHeight_; }
    bool isGenerating() const { return patternRunner_.running(); }
    bool isApplying() const { return applyRunner_.running(); }

private:
    void finishPattern(std::vector<PatternPoint> points, double halfWidth, double halfHeight);
    void finishApply(vtkSmartPointer<vtkPolyData> result, const SurfaceRevision& revision);
    bool meshIsCurrent(const SurfaceRevision& revision) const;
    /// The end of a job that handed back nothing, as the texts say it.
    static std::string stoppedText(ToolJobEnd end);
    void clearPatternPreview();
    void clearRegionOverlays();
    vtkRenderer* renderer() const;
    void render();
    template <typename E> void publish(E event);

    const SplintToolContext* context_ = nullptr;
    std::unique_ptr<RegionSplineEditor> regionEditor_;
    bool subscribed_ = false;
    PatternPointGenerator pointGenerator_;
    PatternCuttingService cutter_;
    std::vector<vtkSmartPointer<vtkActor>> previewActors_;
    std::vector<PatternPoint> patternPoints_;
    double halfWidth_ = 1.5;
    double halfHeight_ = 1.5;
    int shapeSides_ = 0;
    ToolJobRunner patternRunner_;
    ToolJobRunner applyRunner_;
};
