/*
 * Interpolates heights given at every 45 degrees into smooth closed curves and measures how far a
 * height z lies inside the band between two of them. The functions taking a heights pointer expect
 * the layout made by packed: all upper values, then all lower ones.
 */
#include "tools/scoliosis/model/TrimHeights.h"

#include <algorithm>
#include <cmath>

namespace scoliosis {

std::array<double, 2 * kTrimSectorCount> TrimHeights::packed() const
{
    std::array<double, 2 * kTrimSectorCount> values {};
    std::copy(upper.begin(), upper.end(), values.begin());
    std::copy(lower.begin(), lower.end(), values.begin() + kTrimSectorCount);
    return values;
}

double catmullRomOctants(const double* values, double angle)
{
    double a = std::isfinite(angle) ? std::fmod(angle, 360.0) : 0.0;
    if (a < 0.0)
        a += 360.0;
    const double u = a / 45.0;
    const double k = std::floor(u);
    const double t = u - k;
    // a + 360 can round up to 360 itself: the index wraps like the angle.
    const auto at = [&](int offset) {
        const int i
            = ((static_cast<int>(k) + offset) % kTrimSectorCount + kTrimSectorCount) % kTrimSectorCount;
        return values[i];
    };
    // At 100 degrees u is 2.22, so the result lies between values 2 and 3, shaped by their
    // neighbours 1 and 4. At t = 0 it is exactly p1.
    const double p0 = at(-1), p1 = at(0), p2 = at(1), p3 = at(2);
    return 0.5
        * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t
            + (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
}

void trimBandAt(const double* heights, double& upper, double& lower, double angle)
{
    upper = catmullRomOctants(heights, angle);
    lower = catmullRomOctants(heights + kTrimSectorCount, angle);
}

double trimMarginAt(const double* heights, double angle, double z)
{
    double upper = 0.0, lower = 0.0;
    trimBandAt(heights, upper, lower, angle);
    // Negative outside the band: with limits 20 and 100, z = 90 gives 10 and z = 105 gives -5.
    return std::min(z - lower, upper - z);
}

} // namespace scoliosis
