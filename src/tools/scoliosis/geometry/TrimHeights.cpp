/*
 * Turns landmark heights and design margins into eight upper and eight lower edge heights, and
 * reads them back as a smooth closed curve at any angle. trimHeights sets the four main sectors
 * and averages the diagonals; sectorTrimHeights builds on it with the offsets and the minimum
 * band. packed lays the result out flat for trimBandAt and trimMarginAt, which take a bare pointer
 * and so need all sixteen values in that order.
 */
#include "tools/scoliosis/geometry/TrimHeights.h"

#include "tools/scoliosis/geometry/LandmarkEstimation.h"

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

TrimHeights trimHeights(const TorsoLandmarks& landmarks, const BraceTrim& trim)
{
    TrimHeights h;
    auto& up = h.upper;
    auto& low = h.lower;
    up[0] = landmarks.axillaRight[2] - trim.axillaRight;
    up[4] = landmarks.axillaLeft[2] - trim.axillaLeft;
    const double sides = 0.5 * (up[0] + up[4]);
    // Without a xiphoid the front edge falls back to 20 mm below the mean of the side edges.
    up[2] = isSet(landmarks.xiphoid) ? landmarks.xiphoid[2] + trim.xiphoid : sides - 20.0;
    const bool left = isSet(landmarks.scapulaLeft), right = isSet(landmarks.scapulaRight);
    if (left && right)
        up[6] = 0.5 * (landmarks.scapulaLeft[2] + landmarks.scapulaRight[2]) - trim.scapula;
    else if (left || right)
        up[6] = (left ? landmarks.scapulaLeft[2] : landmarks.scapulaRight[2]) - trim.scapula;
    else
        up[6] = sides - 10.0;

    // The extension needs both its switch and a trochanter landmark; lacking either, the edge
    // stays at the crest.
    low[0] = trim.trochanterExtRight && isSet(landmarks.trochanterRight)
        ? landmarks.trochanterRight[2] + trim.trochanter
        : landmarks.crestRight[2] - trim.iliacCrest;
    low[4] = trim.trochanterExtLeft && isSet(landmarks.trochanterLeft)
        ? landmarks.trochanterLeft[2] + trim.trochanter
        : landmarks.crestLeft[2] - trim.iliacCrest;
    low[2] = landmarks.pubis[2] + trim.pubis;
    low[6] = landmarks.s1[2] + trim.sacrum;

    // Must follow all four main sectors, since each diagonal averages two of them; sector 7 closes
    // the ring with sector 0.
    for (auto* values : {&up, &low}) {
        auto& v = *values;
        v[1] = 0.5 * (v[0] + v[2]);
        v[3] = 0.5 * (v[2] + v[4]);
        v[5] = 0.5 * (v[4] + v[6]);
        v[7] = 0.5 * (v[6] + v[0]);
    }
    return h;
}

TrimHeights sectorTrimHeights(const TorsoLandmarks& landmarks, const BraceTrim& trim)
{
    TrimHeights h = trimHeights(landmarks, trim);
    for (std::size_t k = 0; k < kTrimSectorCount; ++k) {
        h.upper[k] += trim.upperOffsets[k];
        h.lower[k] += trim.lowerOffsets[k];
        // The brace keeps at least a 60 mm band, centred where the edges met.
        if (h.upper[k] < h.lower[k] + 60.0) {
            // Edges at 100 and 80 meet at 90 and become 120 and 60; crossed edges are put back in
            // order the same way.
            const double mid = 0.5 * (h.upper[k] + h.lower[k]);
            h.upper[k] = mid + 30.0;
            h.lower[k] = mid - 30.0;
        }
    }
    return h;
}

double catmullRomOctants(const double* values, double angle)
{
    // fmod keeps the sign, so -90 stays negative and becomes 270, sector 6.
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
    const double p0 = at(-1), p1 = at(0), p2 = at(1), p3 = at(2);
    // At t = 0 only p1 remains. Between sectors the curve may pass beyond its neighbours: 0, 10,
    // 10, 0 gives 11.25 midway.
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
    return std::min(z - lower, upper - z);
}

} // namespace scoliosis
