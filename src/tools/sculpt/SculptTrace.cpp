/*
 * Adds up dab timings and misses in one window shared by the whole process and prints the averages
 * to stderr. No timer runs: each record call ends in flush, which prints and restarts the window
 * once it is old enough, so a pause in sculpting simply makes the window longer.
 */
#include "tools/sculpt/SculptTrace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

struct TraceWindow {
    Clock::time_point start;
    bool started = false;
    int dabs = 0;
    int misses = 0;
    double pickMs = 0.0;
    double paintMs = 0.0;
    double renderMs = 0.0;
    double slowestMs = 0.0;
};

TraceWindow& window()
{
    static TraceWindow w;
    return w;
}

} // namespace

bool sculptTraceEnabled()
{
    static const bool enabled = std::getenv("ORTIVEX_FRAME_TRACE") != nullptr;
    return enabled;
}

namespace sculpt_trace {

void recordDab(double pickMs, double paintMs, double renderMs)
{
    TraceWindow& w = window();
    // Only a dab starts the clock. Misses recorded before the first dab are still counted in its
    // window.
    if (!w.started) {
        w.start = Clock::now();
        w.started = true;
    }
    ++w.dabs;
    w.pickMs += pickMs;
    w.paintMs += paintMs;
    w.renderMs += renderMs;
    w.slowestMs = std::max(w.slowestMs, pickMs + paintMs + renderMs);
    flush();
}

void recordMiss()
{
    ++window().misses;
    flush();
}

void flush()
{
    TraceWindow& w = window();
    if (!w.started)
        return;
    const Clock::time_point now = Clock::now();
    const double elapsedMs
        = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - w.start).count()) / 1e6;
    // The dab test also protects the divisions below; a window with misses alone keeps growing
    // until a dab arrives.
    if (elapsedMs < 1000.0 || w.dabs < 1)
        return;
    const double d = w.dabs;
    std::fprintf(stderr,
                 "[SculptTrace] %.0f ms: %d dab (+%d ıska) | pick %.1f | paint %.1f | render %.1f | dab başı %.1f ms, en "
                 "yavaş %.1f ms\n",
                 elapsedMs, w.dabs, w.misses, w.pickMs / d, w.paintMs / d, w.renderMs / d,
                 (w.pickMs + w.paintMs + w.renderMs) / d, w.slowestMs);
    std::fflush(stderr);
    // The next window starts now rather than at its first dab, so idle time counts towards its
    // length.
    w = TraceWindow {};
    w.start = now;
    w.started = true;
}

} // namespace sculpt_trace
