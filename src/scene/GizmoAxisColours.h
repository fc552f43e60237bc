#pragma once

#include <array>

namespace ortivex {

/// Colour (r, g, b in 0..1) of a gizmo axis as the alignment gizmos, the
/// typed-angle box and the drag indicators draw it: X red, Y green, Z blue;
/// any other axis white.
inline std::array<double, 3> gizmoAxisColour(int axis)
{
    switch (axis) {
    case 0: return {0.95, 0.28, 0.28};
    case 1: return {0.30, 0.85, 0.35};
    case 2: return {0.30, 0.50, 0.98};
    default: return {1.0, 1.0, 1.0};
    }
}

} // namespace ortivex
