#pragma once

// Events published by the viewport's interactor style. Display positions are
// interactor pixels with the origin at the bottom left.

/// Pointer on the perimeter measurement rings.
struct PerimeterRingPointerEvent {
    int phase = 0; ///< 0 hover, 1 leave, 2 press, 3 drag, 4 release
    int ringId = -1;
    int partId = 0;
    int x = 0;
    int y = 0;
};

/// The wheel in circular crop mode slides the circle instead of zooming.
struct CropCircleSlideEvent {
    double direction = 0; ///< +1 or -1
};
