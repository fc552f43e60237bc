#pragma once

#include "core/ITool.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>

struct SplintToolContext;
class vtkPolyData;

/// The uniform grow tool of the splint, AFO and lower-extremity workspaces.
///
/// On ApplyGrowRequestedEvent it snapshots the "default" mesh, grows the
/// snapshot on a worker (growByMillimetres or growByPercent), and on the main
/// thread applies the result as one undoable SplintGrowCommand unless the
/// mesh changed meanwhile. GrowStartedEvent, GrowProgressEvent (10, 90) and
/// GrowFinishedEvent report each accepted request; a request while a grow
/// runs is dropped without an event. Failures (no mesh, empty result, stale
/// mesh, cancel, history refusing the command) end with GrowFinishedEvent
/// false and leave scene and history as they were.
///
/// Threading: requests and the finish step on the main thread; the worker
/// touches only its snapshot and posts through the context's dispatcher.
/// The destructor waits for a running worker; its late messages are dropped.
class SplintGrowHandler : public ITool {
public:
    explicit SplintGrowHandler(const SplintToolContext* context);
    ~SplintGrowHandler() override;

    SplintGrowHandler(const SplintGrowHandler&) = delete;
    SplintGrowHandler& operator=(const SplintGrowHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes GrowActivateRequestedEvent and ApplyGrowRequestedEvent on
    /// the context's bus (workspace lifetime).
    void subscribeEvents();

    /// Starts one grow by `value` mm (`unitMode` 0) or percent (otherwise).
    void applyGrow(double value, int unitMode);

    bool isBusy() const { return busy_.load(std::memory_order_acquire); }

private:
    void finishGrow(vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> result,
        std::uint64_t stamp, int unitMode, double value, double unitFactor);
    void publishFinished(bool success, const char* key);

    const SplintToolContext* context_ = nullptr;
    bool active_ = false;
    std::atomic<bool> busy_ {false};
    std::atomic<bool> cancelRequested_ {false};
    std::future<void> worker_;
    std::shared_ptr<std::atomic<bool>> alive_;
};
