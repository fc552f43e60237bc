#pragma once

#include "core/ITool.h"
#include "tools/common/ToolJob.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>

struct HelmetSmoothDependencies;
class vtkPolyData;

/// Remeshes the scan to about 2 mm and smooths it (remeshAndSmoothSurface) on
/// HelmetSmoothRequestedEvent, on a thread of its own, then applies the
/// result on the main thread as an undoable HelmetSmoothCommand.
///
/// One job at a time: a request while one runs is ignored. A request without
/// a scan (or without a dispatcher) does nothing. Otherwise
/// HelmetSmoothBusyEvent {true, false} is published, and when the job ends
/// {false, applied}: applied is true when the result replaced the scan. A
/// result that is null or has no points (fewer than 100 input points), or a
/// job that throws, ends with {false, false} and leaves the scan unchanged;
/// so does a result for a scan replaced or edited while the job ran (it
/// would overwrite the newer surface). Later requests are accepted again.
/// When the history is locked the smoothed surface stays in the scene
/// without an undo entry.
///
/// Threading: requests and completion on the main thread; the job (a
/// ToolJobRunner, without gate or history lease) touches only its own copy
/// of the scan and posts its result through the record's dispatcher.
/// Destruction cancels a running job without waiting for it; its result is
/// dropped. The record is not owned and must outlive the tool.
class HelmetSmoothTool : public ITool {
public:
    /// The surface pipeline the job runs; returns null when it cannot smooth.
    using SurfaceSmoother = std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData*)>;

    explicit HelmetSmoothTool(const HelmetSmoothDependencies* dependencies);
    ~HelmetSmoothTool() override;
    HelmetSmoothTool(const HelmetSmoothTool&) = delete;
    HelmetSmoothTool& operator=(const HelmetSmoothTool&) = delete;

    void activate() override { }
    void deactivate() override { }
    void refresh() override { }
    bool isActive() const override { return false; }

    /// Subscribes HelmetSmoothRequestedEvent on the record's bus (workspace lifetime).
    void registerEvents();
    void onRequest();
    /// Main thread, after a job: applies `result` (replacing `before`) and
    /// ends the running state.
    void completeSmoothing(vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> result);

    bool isBusy() const { return jobs_.running(); }
    /// Replaces the pipeline of later jobs (remeshAndSmoothSurface by default).
    void setSurfaceSmoother(SurfaceSmoother smoother);

private:
    void endRunning(bool applied);

    const HelmetSmoothDependencies* deps_ = nullptr;
    SurfaceSmoother smoother_;
    ToolJobRunner jobs_;
};
