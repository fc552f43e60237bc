/*
 * Places candidate directions on a spherical cap and sizes the vents on them, as stateless
 * arithmetic over the arguments. A caller takes the area to a capacity, the capacity to a count of
 * directions, and per direction the clearance factor and local curvature to a radius.
 */
#include "tools/helmet/geometry/VentLayout.h"

#include "tools/helmet/geometry/HelmetMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace helmet::shell {

std::vector<std::array<double, 3>> capFibonacciDirections(int count, double halfAngle)
{
    std::vector<std::array<double, 3>> directions;
    if (count <= 0)
        return directions;
    directions.reserve(static_cast<std::size_t>(count));
    constexpr double goldenFraction = 0.3819660112501051; // 2 − golden ratio
    // Height on a unit sphere is proportional to area, so equal steps in z give equal areas. The
    // half-step offset below keeps the first direction off the pole.
    const double band = (1.0 - std::cos(halfAngle)) / count;
    for (int i = 0; i < count; ++i) {
        const double z = 1.0 - (i + 0.5) * band;
        const double rho = std::sqrt(std::max(0.0, 1.0 - z * z));
        const double phi = i * 2.0 * std::numbers::pi * goldenFraction;
        directions.push_back({rho * std::cos(phi), rho * std::sin(phi), z});
    }
    return directions;
}

double sphericalCapArea(double radius, double halfAngle)
{
    return 2.0 * std::numbers::pi * radius * radius * (1.0 - std::cos(halfAngle));
}

int hexPackingCapacity(double area, double pitch)
{
    if (pitch <= 1e-9)
        return 0;
    // An area of 100 with pitch 5 gives 100 / 21.65 = 4.62, hence 5 vents.
    const double cells = std::ceil(area / (0.8660254037844386 * pitch * pitch));
    // NaN or a negative area ends up at the floor of one vent.
    if (!(cells >= 2.0))
        return 1;
    return cells >= 2147483647.0 ? 2147483647 : static_cast<int>(cells);
}

std::pair<bool, double> clearanceRampFactor(const std::vector<double>& values, const std::vector<double>& floors,
    const std::vector<double>& ramps)
{
    const std::size_t n = std::min({values.size(), floors.size(), ramps.size()});
    for (std::size_t i = 0; i < n; ++i)
        if (values[i] < floors[i])
            return {true, 1.0};
    double factor = 1.0;
    for (std::size_t i = 0; i < n; ++i)
        factor = std::min(factor, smoothstep((values[i] - floors[i]) / std::max(ramps[i], 1e-9)));
    return {false, clampUnit(factor)};
}

double ventRadiusForCurvature(const VentRadiusLimits& limits, double factor, double curvature)
{
    const double rMin = limits.minRadiusMm;
    const double rMax = limits.maxRadiusMm;
    const double rKappa =
        curvature <= 1e-9 ? rMax : std::min(std::sqrt(2.0 * limits.flatnessToleranceMm / curvature), rMax);
    if (rMin >= rKappa)
        return rKappa;
    const double q = clampUnit(rKappa / std::max(rMax, 1e-9));
    // With limits 2.5 and 6, tolerance 0.35 and curvature 0.04, rKappa is 4.18 and q 0.70: factor
    // 0.5 gives 3.72, while factor 1 gives 4.94, cut to 4.18.
    const double r = rMin + clampUnit(factor) * (rMax - rMin) * q;
    return boundTo(r, rMin, rKappa);
}

} // namespace helmet::shell
