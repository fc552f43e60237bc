#pragma once

#include <array>
#include <functional>
#include <vector>

#include <vtkType.h>

/// One sculpt brush: its settings, its falloff curves and the strokes painted
/// with it on the target mesh. Owned by the sculpt handler's brush list.
///
/// Lengths in millimetres. Writers keep 0 <= x1 <= 0.99,
/// max(0.01, x1 + 0.01) <= x2 <= 1 and 0.2 <= k <= 5.
/// A value type (the apply pipeline works on a copy). Main thread, except for
/// copies handed to a worker.
struct Brush {
    /// A painted region: the mesh points it covers and its centroid (mm).
    struct Region {
        std::vector<vtkIdType> vertexIds;
        double centroid[3] = {0.0, 0.0, 0.0};
    };

    /// Quintic smootherstep falloff: 1 at d <= 0, 0 at d >= r, else 1 - s(d / r)
    /// with s(u) = 6u^5 - 15u^4 + 10u^3 (d the distance from the stroke centre,
    /// r the brush radius, both mm).
    static double getFalloff(double d, double r);
    /// Parametric falloff of a normalised position t in [0, 1]: 1 at t <= x1,
    /// 0 at t >= x2 (and when x1 and x2 coincide), otherwise 1 - s(u^k) with
    /// u = (t - x1) / (x2 - x1) (the power is skipped when k is exactly 1).
    static double getParametricFalloff(double t, double x1, double x2, double k);

    float size = 10.0f; ///< brush radius, mm (also the cursor radius)
    double strength = 0.0; ///< displacement scale, mm
    int id = 0; ///< index in the brush list at creation
    std::function<double(double, double)> falloff = &Brush::getFalloff;
    std::function<double(double, double, double, double)> parametricFalloff = &Brush::getParametricFalloff;
    std::array<int, 3> colour {255, 0, 0}; ///< r, g, b 0..255
    std::vector<Region> regions; ///< painted regions
    std::vector<float> vertexMask; ///< one value per mesh point; painted >= 0.5
    int type = 0; ///< sculpt type; 2 shows no painting on the target
    float transitionMultiplier = 0.001f;
    int smoothingPasses = 5;
    float smoothingRadiusFactor = 1.5f; ///< multiplies size where the strategies smooth
    float auxFactor = 0.8f; ///< passed on to the strategies unchanged
    int auxCount = 3; ///< passed on to the strategies unchanged
    double x1 = 0.0; ///< parametric falloff: full weight up to here
    double x2 = 1.0; ///< parametric falloff: no weight from here
    double k = 1.0; ///< parametric falloff exponent
};
