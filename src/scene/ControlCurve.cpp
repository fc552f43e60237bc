/*
 * Evaluates a smooth curve through control points. The input is wrapped or clamped, the segment
 * holding it is found, and the secant slopes of that segment and its two neighbours give the end
 * tangents of one cubic. Phantom points stand in for neighbours beyond the ends.
 */
#include "scene/ControlCurve.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTinySpacing = 1e-12;

using Point = std::pair<double, double>;

/// Tangent at a point between secants of slopes `a` and `b`: their harmonic
/// mean when they have the same sign, else 0.
double tangent(double a, double b, double hBefore, double hAfter)
{
    // Also keeps zero slopes out of the divisions below. Slopes 1 and 3 give 1.5.
    if (a * b <= 0.0)
        return 0.0;
    const double w = 2.0 * hAfter + hBefore;
    const double s = w / a + w / b;
    return std::abs(s) < kTinySpacing ? 0.0 : 2.0 * w / s;
}
} // namespace

double ControlCurve::valueAt(double x) const
{
    const auto clampY = [this](double y) {
        // The lower limit is tested last, so yMin wins if the limits cross.
        if (y > yMax)
            y = yMax;
        if (y < yMin)
            y = yMin;
        return y;
    };
    const int n = static_cast<int>(points.size());
    if (n == 0)
        return clampY(0.0);
    if (n == 1)
        return clampY(points.front().second);

    x = periodic ? x - std::floor(x) : std::clamp(x, 0.0, 1.0);

    int k = -1;
    for (int i = 0; i + 1 < n; ++i) {
        if (points[i].first <= x && x <= points[i + 1].first) {
            k = i;
            break;
        }
    }
    if (k < 0)
        k = x > points[n - 1].first ? n - 2 : 0;

    // Point j, with phantoms beyond the ends: periodic repeats shifted by whole
    // periods, otherwise the end segment continued linearly one unit outward.
    const auto at = [&](int j) -> Point {
        if (j >= 0 && j < n)
            return points[j];
        if (periodic) {
            // With n = 4, j = -1 gives the last point shifted by -1, and j = 4 the first shifted
            // by +1.
            const int m = ((j % n) + n) % n;
            const double shift = std::floor(static_cast<double>(j) / n);
            return {points[m].first + shift, points[m].second};
        }
        if (j < 0) {
            const double h = points[1].first - points[0].first;
            if (h < kTinySpacing)
                return points[0];
            // Points (0.2, 1) and (0.4, 2) have slope 5, so the phantom is (-0.8, -4) and the end
            // tangent stays 5.
            return {points[0].first - 1.0, points[0].second - (points[1].second - points[0].second) / h};
        }
        const double h = points[n - 1].first - points[n - 2].first;
        if (h < kTinySpacing)
            return points[n - 1];
        return {points[n - 1].first + 1.0,
                points[n - 1].second + (points[n - 1].second - points[n - 2].second) / h};
    };

    double h[3], d[3]; // secants k-1, k, k+1
    for (int s = 0; s < 3; ++s) {
        const Point a = at(k - 1 + s);
        const Point b = at(k + s);
        h[s] = b.first - a.first;
        d[s] = h[s] > kTinySpacing ? (b.second - a.second) / h[s] : 0.0;
    }
    const Point p0 = at(k);
    const Point p1 = at(k + 1);
    // Two points at the same x would make the division by h[1] below fail, so the first one's y is
    // used.
    if (h[1] < kTinySpacing)
        return clampY(p0.second);
    const double m0 = tangent(d[0], d[1], h[0], h[1]);
    const double m1 = tangent(d[1], d[2], h[1], h[2]);
    const double t = (x - p0.first) / h[1];
    const double t2 = t * t, t3 = t2 * t;
    // Tangents are slopes per unit x while t runs over the segment, hence the factor h[1]; t = 0
    // gives p0's y and t = 1 gives p1's.
    const double value = (2 * t3 - 3 * t2 + 1) * p0.second + (t3 - 2 * t2 + t) * h[1] * m0
                         + (3 * t2 - 2 * t3) * p1.second + (t3 - t2) * h[1] * m1;
    return clampY(value);
}
