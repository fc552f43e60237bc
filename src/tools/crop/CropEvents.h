#pragma once

/// The crop tool's answer to CropSegmentPressEvent: whether a drag of a loop
/// segment started. The tool system stores the flag in the interactor style.
struct CropSegmentDragStateChangedEvent {
    bool dragging = false;
};
