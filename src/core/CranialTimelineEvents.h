#pragma once

#include <string>

// Requests of the cranial timeline bar (the strip of treatment phases and
// check-in visits of the helmet design window).

/// The user asked to make another treatment phase current. Whoever switches
/// the phase answers with CranialPhaseSwitchedEvent.
struct CranialPhaseSwitchRequestedEvent {
    int phaseIndex = 0;
    std::string key; ///< the bar's key (UTF-8)
};

/// The user asked to open a check-in visit.
struct CranialCheckInActivateRequestedEvent {
    int visitIndex = 0;
    std::string key; ///< the bar's key (UTF-8)
};
