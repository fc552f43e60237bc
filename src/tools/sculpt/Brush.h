#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <vtkType.h>

/// What a sculpt brush does with its dabs: Raise and Carve paint a mask that
/// the sculpting strategies later push out or in; Smooth relaxes the surface
/// directly under the pointer.
enum class BrushType : std::int32_t {
    Raise = 0,
    Carve = 1,
    Smooth = 2,
};

/// The painted area of a brush: the mesh points it covers and one point of
/// the area (the centroid of its points when built from the mask), in mm.
struct PaintedRegion {
    std::vector<vtkIdType> ids; ///< ascending point ids of the target polydata
    std::array<double, 3> centre {0.0, 0.0, 0.0};
};

/// One sculpt brush: its settings, its falloff curves, its mask on the target
/// mesh and the region painted with it. Shared by the sculpt handler, the
/// sculpt kernels and the local brush side tools.
///
/// Lengths in millimetres. The mesh editing controller keeps 0 <= x1 <= 0.99,
/// max(x1 + 0.01, 0.01) <= x2 <= 1 and 0.2 <= k <= 5.
/// A value type (the apply pipeline works on a copy). Main thread, except for
/// copies handed to a worker, which only read them.
struct Brush {
    /// The parametric falloff's edges and exponent as the local brush kernels
    /// use them: inner = x1 in [0, 0.99], outer = x2 in [inner + 0.01, 1],
    /// exponent = k in [0.2, 5]; a value that is not a number takes the lower
    /// bound.
    struct FalloffShape {
        double inner = 0.0;
        double outer = 1.0;
        double exponent = 1.0;
    };
    FalloffShape clampedFalloffShape() const;

    /// Quintic smootherstep falloff of a distance d from the dab centre with
    /// radius r: 1 at d <= 0, 0 at d >= r, else 1 - s(d / r) with
    /// s(u) = 6u^5 - 15u^4 + 10u^3.
    static double getFalloff(double d, double r);
    /// Parametric falloff of t, a distance as a fraction of the radius: 1 at
    /// t <= x1, 0 at t >= x2 (and when |x2 - x1| < 1e-9), otherwise 1 - s(u^k)
    /// with u = (t - x1) / (x2 - x1) (geom::parametricFalloff, which the falloff
    /// preview draws too).
    static double getParametricFalloff(double t, double x1, double x2, double k);

    float size = 10.0f; ///< brush radius, mm (also the cursor radius)
    double strength = 0.0; ///< Raise/Carve depth in mm; Smooth weight x 10
    std::int32_t index = 0; ///< position in the handler's list at creation
    std::function<double(double, double)> falloff = &Brush::getFalloff;
    std::function<double(double, double, double, double)> parametricFalloff = &Brush::getParametricFalloff;
    std::array<std::int32_t, 3> color {255, 0, 0}; ///< r, g, b 0..255
    std::vector<PaintedRegion> regions; ///< zero or one region after a stroke
    std::vector<float> mask; ///< one value per target point; >= 0.5 counts as painted
    BrushType type = BrushType::Raise;
    float transitionMultiplier = 0.001f; ///< fraction of the painted depth moved at full strength
    std::int32_t smoothingPasses = 5; ///< relaxation passes after Raise/Carve
    float smoothingSpanFactor = 1.5f; ///< smoothing-zone rings per mm of size
    double x1 = 0.0; ///< parametric falloff: full weight up to here
    double x2 = 1.0; ///< parametric falloff: no weight from here
    double k = 1.0; ///< parametric falloff exponent (transition hardness)
};
