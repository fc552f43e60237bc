#pragma once

/// The cranial capture switched the active treatment phase (for example when
/// a visit of another phase is opened); the timeline bar follows it.
struct CranialPhaseSwitchedEvent {
    int phaseIndex = 0;
};
