#pragma once

#include "core/ITool.h"
#include "core/QtMainThreadDispatcher.h"
#include "tools/common/ToolJob.h"
#include "tools/smoothing/SmoothingService.h"

#include <memory>

class ISmoothingStrategy;
struct MeshToolDependencies;

/// Whole-scan smoothing and the smoothing recommendation.
///
/// - SmoothingRequestedEvent: parameters from the current strategy's preset
///   (with the request's overrides) go into an undoable SmoothingCommand run
///   by the command manager in the background.
/// - SmoothingRequestedWithoutCommandEvent (after a sculpt stroke): smooths
///   the scan in place at once, outside the history and without an event.
/// - DefaultMeshLoadedEvent / DefaultMeshSurfaceReplacedEvent: starts a noise
///   analysis of a copy of the scan on Qt's global pool. An all-zero
///   MeshSmoothingAnalysisCompletedEvent is published at once; the report
///   follows on the process-wide bus only when the analysis is still the
///   newest one and the tool still exists (a newer analysis cancels the
///   running one, and the destructor drops it without waiting).
///
/// The strategy is the standard one until the container installs the
/// workspace's (setStrategy). Never active. Main thread only; the
/// dependency record is not owned and must outlive the tool.
class SmoothingTool : public ITool {
public:
    /// A null strategy means the standard one.
    explicit SmoothingTool(
        const MeshToolDependencies* dependencies, std::unique_ptr<ISmoothingStrategy> strategy = nullptr);
    /// Late analysis results are dropped from now on.
    ~SmoothingTool() override;
    SmoothingTool(const SmoothingTool&) = delete;
    SmoothingTool& operator=(const SmoothingTool&) = delete;

    void activate() override { }
    void deactivate() override { }
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes the four events above on the record's bus (workspace lifetime).
    void registerEvents();

    /// Replaces (and destroys) the strategy; null installs the standard one.
    void setStrategy(std::unique_ptr<ISmoothingStrategy> strategy);
    const ISmoothingStrategy* strategy() const { return strategy_.get(); }

    /// Parameters of a smoothing request: level < 0 the strategy's default,
    /// 0..3 that preset, >= 4 the level-1 preset; iterations > 0 and
    /// factor > 0 (as the pass band) override the preset.
    SmoothingParameters requestParameters(int iterations, double factor, int level) const;

    void onSmoothingRequested(int iterations, double factor, int level);
    void onSmoothingRequestedWithoutCommand(int iterations, double passBand);
    /// Starts a noise analysis of the scan (see class comment); nothing
    /// without a scan with points.
    void analyzeDefaultMesh();

private:
    bool active_ = false;
    const MeshToolDependencies* deps_ = nullptr;
    std::unique_ptr<ISmoothingStrategy> strategy_;
    // Last: the runner goes first, before what its callbacks use.
    QtMainThreadDispatcher dispatcher_; ///< brings the analysis report back
    ToolJobRunner analysisRunner_; ///< the noise analysis; the newest wins
};
