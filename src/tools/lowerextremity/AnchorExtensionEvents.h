#pragma once

#include <string>

// Requests of the anchor extension panel and the tool's answers. The arrow
// drags arrive as AnchorExtensionArrowDrag*Event (scene/GizmoDragEvents.h).

struct AnchorExtensionActivateRequestedEvent { };
/// The panel's Position button: show the arrow handles.
struct TranslateAnchorExtensionRequestedEvent {
    bool enabled = false;
};
struct ApplyAnchorExtensionRequestedEvent { };
struct AnchorExtensionXSizeChangedEvent {
    double value = 0.0; ///< mm; <= 0 keeps the adapter's own size
};
struct AnchorExtensionYSizeChangedEvent {
    double value = 0.0;
};
/// The panel's Z offset; a positive value lowers the block.
struct AnchorExtensionOffsetZChangedEvent {
    double value = 0.0;
};

/// The tool's state for the panel: "blocked", "placed" or "applied", with a
/// translation key (empty: the panel's own text for the state).
struct AnchorExtensionStatusEvent {
    std::string state;
    std::string messageKey;
};
/// The block's actual size after it was built (mm).
struct AnchorExtensionInitialSizeEvent {
    double sizeX = 0.0;
    double sizeY = 0.0;
};
