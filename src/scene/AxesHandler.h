#pragma once

#include <array>
#include <memory>

#include "scene/Axes.h"

/// Scene handler of the world axes and of the translate drag along them.
/// Created once per workspace by the mesh module; it builds its own `Axes`
/// object at construction and shares it by pointer with whoever shows it.
///
/// Drag state: idle is dragging false, axis -1 and a zero offset.
/// Threading: main thread only.
class AxesHandler {
public:
    AxesHandler();
    ~AxesHandler();

    AxesHandler(const AxesHandler&) = delete;
    AxesHandler& operator=(const AxesHandler&) = delete;

    bool dragging = false;                  ///< a translate drag is running
    int axis = -1;                          ///< dragged axis: 0 = x, 1 = y, 2 = z, -1 none
    std::array<double, 3> offset{0, 0, 0};  ///< translation of the current drag, mm
    std::shared_ptr<Axes> axes;             ///< never null
};
