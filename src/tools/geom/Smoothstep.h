#pragma once

namespace geom {

/// u clamped to 0 … 1 (NaN gives 0).
inline double clampUnit(double u)
{
    return u > 0.0 ? (u < 1.0 ? u : 1.0) : 0.0;
}

/// Smoothstep u²(3 − 2u) on u clamped to 0 … 1.
inline double smoothstep(double u)
{
    u = clampUnit(u);
    return u * u * (3.0 - 2.0 * u);
}

} // namespace geom
