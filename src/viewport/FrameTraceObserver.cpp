/*
 * Times renders from start and end events and writes slow frames and a periodic summary to the
 * log. Each end event updates the counters of the current window, which is closed and restarted
 * once it has lasted a second.
 */
#include "viewport/FrameTraceObserver.h"

#include <algorithm>

#include <QtGlobal>

#include <vtkObjectFactory.h>

vtkStandardNewMacro(FrameTraceObserver);

FrameTraceObserver::FrameTraceObserver()
    : now_([] { return Clock::now(); })
    , thresholdMs_(thresholdFromEnvironment())
    , windowStart_(Clock::now())
{
}

double FrameTraceObserver::thresholdFromEnvironment()
{
    bool ok = false;
    // ok is false for an unset or non-integer variable. "8" gives 8.0, while "0" and "abc" both
    // give 16.0.
    const int value = qEnvironmentVariableIntValue("ORTIVEX_FRAME_TRACE_MS", &ok);
    return ok && value > 0 ? static_cast<double>(value) : 16.0;
}

bool FrameTraceObserver::enabledByEnvironment() { return !qEnvironmentVariableIsEmpty("ORTIVEX_FRAME_TRACE"); }

void FrameTraceObserver::setClock(std::function<Clock::time_point()> now)
{
    now_ = std::move(now);
    // Restarted from the new source, because times from two different clocks cannot be subtracted
    // meaningfully.
    windowStart_ = now_();
}

void FrameTraceObserver::Execute(vtkObject*, unsigned long eventId, void*)
{
    using Ms = std::chrono::duration<double, std::milli>;
    if (eventId == vtkCommand::StartEvent) {
        frameStart_ = now_();
        return;
    }
    if (eventId != vtkCommand::EndEvent)
        return;
    const Clock::time_point now = now_();
    const double ms = Ms(now - frameStart_).count();
    ++renders_;
    slowestMs_ = std::max(slowestMs_, ms);
    if (ms > thresholdMs_)
        qWarning("[FrameTrace] yavas kare: %.1f ms", ms);
    const double windowMs = Ms(now - windowStart_).count();
    // Checked only when a frame ends, so idle time lengthens the window: 45 renders in 1500 ms are
    // logged as 30 per second.
    if (windowMs >= 1000.0) {
        qWarning("[FrameTrace] %.0f ms icinde %d render (%.0f render/sn), en yavas kare %.1f ms", windowMs,
                 renders_, renders_ * 1000.0 / windowMs, slowestMs_);
        renders_ = 0;
        slowestMs_ = 0.0;
        windowStart_ = now;
    }
}
