#pragma once

#include <chrono>

class vtkRenderPass;
class vtkRenderWindow;
class vtkRenderer;

namespace ortivex {

/// Process-wide pacing of the viewport's interactive frames.
///
/// Drags, hovers and tool previews ask for frames here; at most one frame per
/// minimum interval (`envMinMs`, default 16 ms) is rendered and requests in
/// between are dropped (not queued: the next request or `endFast` catches up).
/// A "fast" phase takes a renderer's custom render pass out for the length of
/// a drag and puts it back at the end, followed by one full-quality frame.
///
/// Holds raw, non-owning pointers only: call `endFast` before the renderer of
/// an active fast phase is destroyed. Null windows make the present calls
/// return false; null renderers are tolerated everywhere.
/// Main thread only (the interval is read once, thread-safely).
class InteractionPresent {
public:
    /// The single instance; never destroyed.
    static InteractionPresent& instance();

    /// Minimum interval in ms from `ORTIVEX_INTERACT_MIN_MS`: parsed like
    /// strtol (leading blanks and sign accepted, trailing text ignored);
    /// accepted when at least one digit was read and it lies in 1..9999, else 16.
    static int envMinMs();

    /// Starts a fast phase on `renderer` (its pass is saved and removed). Does
    /// nothing while a phase is already active: the first renderer wins.
    void beginFast(vtkRenderer* renderer);
    /// Ends an active fast phase (restoring the saved pass on `renderer`, or
    /// on the phase's renderer when null) and restarts the throttle; then
    /// renders `window` when given, whether or not a phase was active.
    void endFast(vtkRenderer* renderer, vtkRenderWindow* window);
    /// Starts a fast phase on `renderer` when none is active (not without a
    /// renderer), then presents a throttled frame. True when a frame was rendered.
    bool presentFast(vtkRenderWindow* window, vtkRenderer* renderer);
    /// Presents a throttled frame without touching passes. True when rendered.
    bool presentThrottled(vtkRenderWindow* window);
    /// Renders at once and restarts the throttle.
    void presentNow(vtkRenderWindow* window);

    /// Whether a fast phase is active.
    bool isFast() const { return fast_; }

    /// Test hook: the interval in ms currently used by the throttle.
    static long long minIntervalMs();

private:
    InteractionPresent() = default;
    bool throttle(vtkRenderWindow* window);

    bool fast_ = false;
    vtkRenderPass* savedPass_ = nullptr;
    vtkRenderer* renderer_ = nullptr;
    std::chrono::steady_clock::time_point lastPresent_{};
    bool hasLast_ = false;
};

} // namespace ortivex
