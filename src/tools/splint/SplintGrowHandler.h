#pragma once

#include "core/ITool.h"
#include "tools/common/ToolJob.h"

struct SplintToolContext;

/// The uniform grow tool of the splint, AFO and lower-extremity workspaces.
///
/// On ApplyGrowRequestedEvent it snapshots the "default" mesh, grows the
/// snapshot as a tool job (growByMillimetres or growByPercent, through
/// splint::startSplintApply), and on the main thread applies the result as
/// one undoable SplintGrowCommand unless the mesh changed meanwhile.
/// GrowStartedEvent, GrowProgressEvent (10, 90) and GrowFinishedEvent report
/// each accepted request; a request while a grow runs is dropped without an
/// event. Failures (no mesh, a refused model, empty result, stale mesh,
/// cancel, a history that is locked or refuses the command) end with
/// GrowFinishedEvent false and leave scene and history as they were.
/// Deactivation cancels a running grow.
///
/// Threading: requests and the finish step on the main thread; the worker
/// touches only its snapshot and posts through the context's dispatcher.
/// The destructor does not wait for a running worker; its late result is
/// dropped.
class SplintGrowHandler : public ITool {
public:
    explicit SplintGrowHandler(const SplintToolContext* context);
    ~SplintGrowHandler() override;

    SplintGrowHandler(const SplintGrowHandler&) = delete;
    SplintGrowHandler& operator=(const SplintGrowHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes GrowActivateRequestedEvent and ApplyGrowRequestedEvent on
    /// the context's bus (workspace lifetime).
    void subscribeEvents();

    /// Starts one grow by `value` mm (`unitMode` 0) or percent (otherwise).
    void applyGrow(double value, int unitMode);

    bool isBusy() const { return runner_.running(); }

private:
    const SplintToolContext* context_ = nullptr;
    bool active_ = false;
    ToolJobRunner runner_;
};
