#pragma once

#include <string>

/// The head slices of the previous scan were removed (a new scan was adopted).
struct HeadSlicesResetEvent { };

/// The hover read-out of the focused head slice: show `text` next to display
/// position (x, y) (interactor pixels), or hide it.
struct HeadSlicerHoverInfoEvent {
    bool visible = false;
    std::string text; ///< UTF-8
    double x = 0.0;
    double y = 0.0;
};
