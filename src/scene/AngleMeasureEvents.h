#pragma once

#include <array>
#include <optional>

/// Published by the angle measurement side tool once its three points are
/// placed. Angles in degrees; points in scene millimetres, in pick order (the
/// second point is the vertex).
struct AngleMeasureCalculatedEvent {
    std::optional<double> angle3d; ///< between the two legs in space
    std::optional<double> angleXY; ///< legs projected onto the XY plane
    std::optional<double> angleYZ; ///< legs projected onto the YZ plane
    std::optional<double> angleXZ; ///< legs projected onto the XZ plane
    std::array<double, 3> pointA{0, 0, 0};
    std::array<double, 3> vertex{0, 0, 0};
    std::array<double, 3> pointC{0, 0, 0};
};

/// Published when the angle measurement is cleared (no fields).
struct AngleMeasureClearedEvent {};

#include <string>

/// Published by a plane row of the angle card when the pointer enters or
/// leaves it (the scene may highlight that plane).
struct AngleMeasurePlaneHoverEvent {
    std::string plane; ///< "XY", "YZ" or "XZ"
    bool hovered = false;
};
