#pragma once

/// Whether ORTIVEX_FRAME_TRACE is set (read once per process, thread-safely).
bool sculptTraceEnabled();

/// Per-dab timings of the sculpt tool, summed over a window of about one
/// second and written to stderr as one "[SculptTrace]" line. Main thread only;
/// callers test sculptTraceEnabled first.
namespace sculpt_trace {
/// One processed dab with its pick, paint and render times in ms.
void recordDab(double pickMs, double paintMs, double renderMs);
/// A pointer move whose pick missed the surface.
void recordMiss();
/// Writes the summary when the window is at least 1000 ms old and holds a dab.
void flush();
} // namespace sculpt_trace
