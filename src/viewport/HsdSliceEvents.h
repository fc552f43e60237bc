#pragma once

#include <array>
#include <vector>

/// State of the helmet slice tool's handles (world millimetres).
struct HsdSliceStateEvent {
    double sliceZ = 0, zMin = 0, zMax = 0, centreX = 0, centreY = 0;
    double xPlane = 0, xMin = 0, xMax = 0, yPlane = 0, yMin = 0, yMax = 0;
};

/// The cranial cutting-plane handles of the helmet slice tool.
struct HsdCranialCuttingStatesEvent {
    struct Handle {
        int id = 0;
        std::array<double, 3> point{0, 0, 0};
        std::array<double, 3> normal{0, 0, 1};
    };
    std::vector<Handle> handles;
};
