/*
 * Computes how a brush's weight fades with distance and limits the settings that shape the fade.
 */
#include "tools/sculpt/Brush.h"

#include "scene/ParametricFalloff.h"

#include <algorithm>
#include <cmath>

namespace {

double smootherstep(double u)
{
    return u * u * u * (u * (u * 6.0 - 15.0) + 10.0);
}

} // namespace

double Brush::getFalloff(double d, double r)
{
    if (d >= r)
        return 0.0;
    if (d <= 0.0)
        return 1.0;
    // Only 0 < d < r gets here, so the division is never by zero. Half the radius gives 0.5.
    return 1.0 - smootherstep(d / r);
}

double Brush::getParametricFalloff(double t, double x1, double x2, double k)
{
    return geom::parametricFalloff(t, x1, x2, k);
}

Brush::FalloffShape Brush::clampedFalloffShape() const
{
    FalloffShape shape;
    // NaN is tested separately because clamp would pass it through. Inner stops at 0.99 to leave
    // room for the 0.01 gap to outer.
    shape.inner = std::isnan(x1) ? 0.0 : std::clamp(x1, 0.0, 0.99);
    shape.outer = std::isnan(x2) ? shape.inner + 0.01 : std::clamp(x2, shape.inner + 0.01, 1.0);
    shape.exponent = std::isnan(k) ? 0.2 : std::clamp(k, 0.2, 5.0);
    return shape;
}
