#pragma once

/// Published by the workspace window for its save shortcuts: the platform's
/// Save key (saveAs false) and Ctrl+Shift+S / Cmd+Shift+S (saveAs true).
struct MeshQuickSaveRequestedEvent {
    bool saveAs = false; ///< true: always ask for a file name
};
