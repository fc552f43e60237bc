#pragma once

#include "core/QtMainThreadDispatcher.h"
#include "tools/common/ToolJob.h"
#include "tools/helmet/CurvatureOverlay.h"

#include <vtkDataArray.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <cstdint>
#include <vector>

class EventBus;
class IMeshModule;
class VtkWidget;

/// Services of the curvature heat map; kept by pointer, not owned.
struct CurvatureHeatmapContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    VtkWidget* viewport = nullptr; ///< may be null (no renders)
};

/// The curvature map switch of the helmet design's layer panel: colours the
/// head scan (scene mesh "default") by one of its curvature fields with a
/// diverging blue–grey–red scale, symmetric around 0.
///
/// The map is shown while the switch is on and the cranial step is active.
/// Showing binds the overlay to the "default" mesh's mapper and computes the
/// curvature fields on a deep copy of the mesh on Qt's global thread pool (a
/// ToolJobRunner without gate or history lease); the completion (main
/// thread) copies the selected curvature array onto the
/// mesh, sets the mapper's scalar range to (−r, r) with r the larger
/// magnitude of the 5th and 95th percentiles, and applies the overlay. Every
/// toggle and step change first gives the mapper back exactly as it was and
/// removes the copied array; a surface replacement while shown recomputes.
/// A newer computation, a toggle or a step change cancels the running one,
/// whose late result is dropped. Subscriptions are released in the
/// destructor, which also gives the mapper back and drops a running
/// computation without waiting for it. Main thread, except the computation.
class CurvatureHeatmapHandler {
public:
    explicit CurvatureHeatmapHandler(const CurvatureHeatmapContext& context);
    ~CurvatureHeatmapHandler();
    CurvatureHeatmapHandler(const CurvatureHeatmapHandler&) = delete;
    CurvatureHeatmapHandler& operator=(const CurvatureHeatmapHandler&) = delete;

    /// Subscribes the switch, the cranial step change and the replacement of
    /// the default mesh, once (later calls do nothing).
    void subscribeToEvents();

    /// Point array shown for a mode: 0 "curvatureK", 2 "curvatureK1",
    /// 3 "curvatureK2", anything else "curvatureH".
    static const char* arrayNameForMode(int mode);

    // State, for tests and the panels' binders.
    bool enabled() const { return enabled_; }
    bool shown() const { return shown_; }
    bool stepActive() const { return stepActive_; }
    int mode() const { return mode_; }
    /// Counts the toggles, step changes and computations started.
    std::uint64_t generation() const { return generation_; }
    const CurvatureOverlay& overlay() const { return overlay_; }

private:
    void onToggle(bool on, int mode);
    void onStepActiveChanged(bool active);
    void onSurfaceReplaced();
    void show();
    void hide();
    void startComputation();
    void finishComputation(vtkSmartPointer<vtkPolyData> copy, int mode, double range);
    void render();

    CurvatureHeatmapContext context_;
    CurvatureOverlay overlay_;
    std::uint64_t generation_ = 0;
    bool subscribed_ = false;
    bool enabled_ = false;
    bool shown_ = false;
    bool stepActive_ = false;
    int mode_ = 1;
    std::vector<std::uint64_t> subscriptions_;
    /// The curvature array put on the mesh, removed again on hide.
    vtkSmartPointer<vtkDataArray> shownArray_;
    vtkWeakPointer<vtkPolyData> shownOn_;
    // Last: the runner goes first, before what its callbacks use.
    QtMainThreadDispatcher dispatcher_; ///< brings the computed fields back
    ToolJobRunner computation_;         ///< the curvature fields; the newest wins
};
