#pragma once

#include <algorithm>
#include <cstdint>

namespace geom {

/// 21 bits of a coordinate's place in [low, high] (clamped; 0 for an empty
/// range), spread to every third bit: three of them shifted by 0, 1 and 2 and
/// or-ed give a point's Morton code. `v` must be finite.
inline std::uint64_t mortonSpread(double v, double low, double high)
{
    const double t = high > low ? (v - low) / (high - low) : 0.0;
    auto x = std::uint64_t(std::clamp(t, 0.0, 1.0) * double((1u << 21) - 1));
    x = (x | x << 32) & 0x1f00000000ffffull;
    x = (x | x << 16) & 0x1f0000ff0000ffull;
    x = (x | x << 8) & 0x100f00f00f00f00full;
    x = (x | x << 4) & 0x10c30c30c30c30c3ull;
    x = (x | x << 2) & 0x1249249249249249ull;
    return x;
}

} // namespace geom
