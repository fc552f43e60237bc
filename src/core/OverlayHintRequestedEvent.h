#pragma once

#include <string>

/// A transient hint for the viewport's banner.
struct OverlayHintRequestedEvent {
    std::string text;   ///< UTF-8
    int durationMs = 0; ///< 0 or less lets the banner choose
};
