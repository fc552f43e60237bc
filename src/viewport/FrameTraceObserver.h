#pragma once

#include <chrono>
#include <functional>

#include <vtkCommand.h>

/// Measures every render of one render window: warns about each frame slower
/// than the threshold and, once per second of wall time, logs how many renders
/// happened and the slowest one. Warnings go to the Qt message log.
///
/// Attached by the viewport when `ORTIVEX_FRAME_TRACE` is set (non-empty) at
/// its creation, as an observer of the window's StartEvent and EndEvent; the
/// window then owns it. Main thread only.
class FrameTraceObserver : public vtkCommand {
public:
    using Clock = std::chrono::steady_clock;

    static FrameTraceObserver* New();
    vtkTypeMacro(FrameTraceObserver, vtkCommand)

    /// StartEvent stamps the frame start; EndEvent measures it. Other events are ignored.
    void Execute(vtkObject* caller, unsigned long eventId, void* callData) override;

    /// 16 ms, or the integer value of `ORTIVEX_FRAME_TRACE_MS` when above 0.
    static double thresholdFromEnvironment();
    /// Whether `ORTIVEX_FRAME_TRACE` asks for tracing (set and not empty).
    static bool enabledByEnvironment();

    double thresholdMs() const { return thresholdMs_; }
    /// Test seam: the time source (steady clock by default). Resets the window start.
    void setClock(std::function<Clock::time_point()> now);

protected:
    FrameTraceObserver();

private:
    std::function<Clock::time_point()> now_;
    double thresholdMs_ = 16.0;
    Clock::time_point frameStart_{};
    Clock::time_point windowStart_{};
    int renders_ = 0;
    double slowestMs_ = 0.0;
};
