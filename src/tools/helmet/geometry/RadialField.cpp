/*
 * Turns closed slice outlines into radii around a smooth spine and reads the result back at any
 * angle and height. finishFromOutlines runs the steps in order: it orients the outlines and takes
 * their centroids, fits the spine through those centroids, then casts each slice's rays from its
 * fitted centre into one row of field.radii. The two lookups at the end interpolate those rows and
 * share bracket to find the slices around a height. They check the array sizes first, so a field
 * whose build stopped early reads as zero.
 */
#include "tools/helmet/geometry/RadialField.h"

#include "tools/helmet/geometry/CholeskySolve.h"
#include "tools/helmet/geometry/RadialFieldDetail.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Positive when b points counter-clockwise from a, zero when the two are parallel.
double cross2(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

/// Index b of the first slice strictly above z and the weight t between b − 1 and b.
/// b = 0 means "at or below the first slice", b = J "at or above the last".
std::pair<std::size_t, double> bracket(const std::vector<double>& z, double at)
{
    // A single slice answers for every height. The list must not be empty, which both callers
    // check before they call.
    if (z.size() == 1 || at <= z.front())
        return {0, 0.0};
    if (at >= z.back())
        return {z.size(), 0.0};
    // A finite height is now strictly inside the range, so b is between 1 and size − 1 and both b
    // − 1 and b can be indexed. For heights 10, 12, 14 and at = 13, b is 2 and t is 0.5.
    const auto b = static_cast<std::size_t>(std::upper_bound(z.begin(), z.end(), at) - z.begin());
    const double gap = z[b] - z[b - 1];
    // Nearly equal heights give t = 0, the lower slice, instead of a division by almost zero.
    return {b, gap > 1e-12 ? (at - z[b - 1]) / gap : 0.0};
}

// Shoelace sum, positive for a counter-clockwise outline. The modulus adds the closing edge, so
// the first point need not be repeated at the end.
double signedArea(const radialfield::Outline& p)
{
    double a = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const auto& q = p[(k + 1) % p.size()];
        a += cross2(p[k].first, p[k].second, q.first, q.second);
    }
    return 0.5 * a;
}

// `area` must carry the sign of the outline's own orientation, because the edge weights below
// carry it too and the two signs cancel.
std::pair<double, double> areaCentroid(const radialfield::Outline& p, double area)
{
    // An outline without area has no area centroid, so the mean of its points is used. An empty
    // one gives (0, 0), as the divisor is at least 1.
    if (p.size() < 3 || std::abs(area) < 1e-12) {
        double x = 0.0, y = 0.0;
        for (const auto& q : p) {
            x += q.first;
            y += q.second;
        }
        const double n = std::max<double>(1.0, static_cast<double>(p.size()));
        return {x / n, y / n};
    }
    double cx = 0.0, cy = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const auto& q = p[(k + 1) % p.size()];
        const double w = cross2(p[k].first, p[k].second, q.first, q.second);
        cx += (p[k].first + q.first) * w;
        cy += (p[k].second + q.second) * w;
    }
    return {cx / (6.0 * area), cy / (6.0 * area)};
}

// Replaces each masked radius by a blend of the nearest valid radius on either side, going round
// the circle.
void repairMaskedRays(std::vector<char>& valid, double* radii, int n)
{
    const auto validCount = std::count(valid.begin(), valid.end(), 1);
    // Without a valid ray the searches below would never end, so the radii then stay as they were
    // cast.
    if (validCount == 0 || validCount == n)
        return;
    // Blends read `radii` and are written to a copy.
    std::vector<double> repaired(radii, radii + n);
    for (int j = 0; j < n; ++j) {
        if (valid[static_cast<std::size_t>(j)])
            continue;
        int back = 1, forward = 1;
        while (!valid[static_cast<std::size_t>(((j - back) % n + n) % n)])
            ++back;
        while (!valid[static_cast<std::size_t>((j + forward) % n)])
            ++forward;
        // The nearer side weighs more: with back = 1 and forward = 3, f is 0.25 and the ray behind
        // gets 0.75.
        const double f = static_cast<double>(back) / static_cast<double>(back + forward);
        repaired[static_cast<std::size_t>(j)]
            = (1.0 - f) * radii[((j - back) % n + n) % n] + f * radii[(j + forward) % n];
    }
    std::copy(repaired.begin(), repaired.end(), radii);
}

} // namespace

namespace radialfield {

// Solves centre + t·d = p + u·e for each ray d and edge e, so t is the radius and u the place
// along the edge. The returned count covers the rays that failed themselves, not neighbours masked
// with them.
int castSliceRays(const Outline& outline, std::pair<double, double> centre, int rays, bool maskNeighbours,
    int maskHalfWidth, double* radii)
{
    const std::size_t k = outline.size();
    if (k <= 2) {
        std::fill(radii, radii + rays, 0.0);
        return rays;
    }
    std::vector<char> failed(static_cast<std::size_t>(rays), 0);
    int invalid = 0;
    for (int j = 0; j < rays; ++j) {
        const double theta = 2.0 * M_PI * j / rays;
        // With 8 rays, j = 0 looks along +y and j = 2 along +x.
        const double dx = std::sin(theta), dy = std::cos(theta);
        double best = 0.0;
        int crossings = 0;
        bool hit = false;
        for (std::size_t e = 0; e < k; ++e) {
            const auto& p = outline[e];
            const auto& q = outline[(e + 1) % k];
            const double ex = q.first - p.first, ey = q.second - p.second;
            const double den = cross2(dx, dy, ex, ey);
            // An edge parallel to the ray has no single crossing; its neighbours supply the hit.
            if (std::abs(den) < 1e-12)
                continue;
            const double cx = p.first - centre.first, cy = p.second - centre.second;
            const double t = cross2(cx, cy, ex, ey) / den;
            const double u = cross2(cx, cy, dx, dy) / den;
            if (t > 0.0 && u >= 0.0 && u <= 1.0) {
                // The farthest hit is kept, so a folded outline yields its outer radius.
                best = hit ? std::max(best, t) : t;
                hit = true;
                // A hit on a shared corner has u = 1 on one edge and u = 0 on the next; leaving
                // out u = 1 counts it once.
                if (u < 1.0)
                    ++crossings;
            }
        }
        radii[j] = best;
        if (!(best > 1e-9 && crossings == 1)) {
            failed[static_cast<std::size_t>(j)] = 1;
            ++invalid;
        }
    }
    std::vector<char> valid(static_cast<std::size_t>(rays));
    for (int j = 0; j < rays; ++j)
        valid[static_cast<std::size_t>(j)] = failed[static_cast<std::size_t>(j)] ? 0 : 1;
    // Marks are read from `failed` and written to `valid`, so masking cannot spread from one
    // masked neighbour to the next. With 64 rays and a half width of 2, a failure at ray 0 masks
    // 62, 63, 0, 1 and 2.
    if (maskNeighbours && invalid > 0 && maskHalfWidth > 0)
        for (int j = 0; j < rays; ++j)
            if (failed[static_cast<std::size_t>(j)])
                for (int w = -maskHalfWidth; w <= maskHalfWidth; ++w)
                    valid[static_cast<std::size_t>(((j + w) % rays + rays) % rays)] = 0;
    repairMaskedRays(valid, radii, rays);
    return invalid;
}

// Least squares through the normal equations, x and y sharing one matrix. `centres` is written
// only on success.
bool fitSpinePolynomial(const std::vector<double>& z, const std::vector<std::pair<double, double>>& centroids,
    int degree, std::vector<std::pair<double, double>>& centres)
{
    const std::size_t j = z.size();
    const int n = std::clamp(degree, 0, 3) + 1;
    // There must be more slices than coefficients: degree 2 has 3 coefficients and needs at least
    // 4 slices.
    if (j == 0 || centroids.size() != j || static_cast<std::size_t>(n) >= j)
        return false;
    double mean = 0.0;
    for (double v : z)
        mean += v;
    mean /= static_cast<double>(j);
    // Dividing by the largest distance from the mean keeps t within −1 … 1, so the power sums stay
    // of similar size. The small start value avoids a division by zero when all heights are equal.
    double sigma = 1e-9;
    for (double v : z)
        sigma = std::max(sigma, std::abs(v - mean));
    const auto un = static_cast<std::size_t>(n);
    std::vector<double> a(un * un, 0.0), bx(un, 0.0), by(un, 0.0);
    std::vector<std::vector<double>> powers(j, std::vector<double>(un, 1.0));
    for (std::size_t i = 0; i < j; ++i) {
        const double t = (z[i] - mean) / sigma;
        for (std::size_t p = 1; p < un; ++p)
            powers[i][p] = powers[i][p - 1] * t;
        for (std::size_t p = 0; p < un; ++p) {
            bx[p] += powers[i][p] * centroids[i].first;
            by[p] += powers[i][p] * centroids[i].second;
            for (std::size_t q = 0; q < un; ++q)
                a[p * un + q] += powers[i][p] * powers[i][q];
        }
    }
    std::vector<double> cx, cy;
    if (!helmet::solveCholesky(a, bx, n, cx) || !helmet::solveCholesky(a, by, n, cy))
        return false;
    centres.assign(j, {0.0, 0.0});
    for (std::size_t i = 0; i < j; ++i)
        for (std::size_t p = 0; p < un; ++p) {
            centres[i].first += cx[p] * powers[i][p];
            centres[i].second += cy[p] * powers[i][p];
        }
    return true;
}

std::vector<double> sliceHeights(double zStart, double zEnd, double spacing, bool& capped)
{
    const double s = std::max(spacing, 0.25);
    const double length = zEnd - zStart;
    const double steps = std::floor(length / s);
    // 27 whole steps already make 28 heights, so the cap applies from 28 steps on.
    capped = steps >= 28.0;
    const int count = capped ? 28 : static_cast<int>(std::max(steps, 0.0)) + 1;
    // 28 heights have 27 gaps. A 100 mm range at spacing 2 would take 50 steps, so it is capped to
    // gaps of about 3.7 mm that end at zEnd.
    const double step = capped ? length / 27.0 : s;
    std::vector<double> heights(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        heights[static_cast<std::size_t>(i)] = zStart + i * step;
    return heights;
}

void finishFromOutlines(RadialField& field, std::size_t requested, const std::vector<double>& usableZ,
    std::vector<Outline> outlines, const RadialFieldOptions& options)
{
    const std::size_t j = usableZ.size();
    std::vector<std::pair<double, double>> centroids;
    for (Outline& outline : outlines) {
        double area = signedArea(outline);
        if (area < 0.0) {
            // The area changes sign together with the point order, as areaCentroid needs.
            // `outlines` is a by-value parameter, so the caller's own vector keeps its order.
            std::reverse(outline.begin(), outline.end());
            area = -area;
        }
        centroids.push_back(areaCentroid(outline, area));
    }
    field.qSec = requested > 0 ? static_cast<double>(j) / static_cast<double>(requested) : 0.0;
    // Stopping here leaves `valid` as it was and writes no radii or spine centres.
    if (static_cast<int>(j) < options.minValidSlices) {
        field.warnings.push_back("Yeterli gecerli eksenel kesit yok (J=" + std::to_string(j) + ").");
        field.sliceZ = usableZ;
        return;
    }
    field.sliceZ = usableZ;
    field.rawCentroids = centroids;
    if (!fitSpinePolynomial(usableZ, centroids, options.spineDegree, field.spineCenters)) {
        field.warnings.emplace_back("Spine polinom fit basarisiz — ham centroid kullanildi.");
        field.spineCenters = centroids;
    }
    const int n = field.angularSamples;
    field.radii.assign(j * static_cast<std::size_t>(n), 0.0);
    field.invalidRayCounts.assign(j, 0);
    int violations = 0;
    for (std::size_t s = 0; s < j; ++s) {
        const int invalid = castSliceRays(outlines[s], field.spineCenters[s], n, options.maskNeighbours,
            options.maskHalfWidth, field.radii.data() + s * static_cast<std::size_t>(n));
        field.invalidRayCounts[s] = invalid;
        // With 64 rays and a limit of 0.05, 3 invalid rays (0.047) pass and 4 (0.0625) count as a
        // violation. Violations only raise a warning; the field still becomes valid.
        if (static_cast<double>(invalid) / n > options.maxInvalidRayFraction)
            ++violations;
    }
    if (violations > 0)
        field.warnings.push_back("Star-shape ihlali: " + std::to_string(violations) + "/" + std::to_string(j)
            + " dilimde >%" + std::to_string(static_cast<int>(options.maxInvalidRayFraction * 100.0))
            + " isin maskelendi.");
    if (field.qSec < 0.7)
        field.warnings.emplace_back("Q_sec < 0.7 — spektral yol guvenilmez, geometrik fallback onerilir.");
    field.valid = true;
}

} // namespace radialfield

std::pair<double, double> RadialField::spineCenterAt(double z) const
{
    if (sliceZ.empty() || sliceZ.size() != spineCenters.size())
        return {0.0, 0.0};
    const auto [b, t] = bracket(sliceZ, z);
    if (b == 0)
        return spineCenters.front();
    if (b == sliceZ.size())
        return spineCenters.back();
    const auto& lo = spineCenters[b - 1];
    const auto& hi = spineCenters[b];
    return {lo.first + t * (hi.first - lo.first), lo.second + t * (hi.second - lo.second)};
}

double RadialField::radiusAt(double theta, double z) const
{
    const std::size_t j = sliceZ.size();
    if (j == 0 || angularSamples <= 0 || radii.size() != j * static_cast<std::size_t>(angularSamples))
        return 0.0;
    const int n = angularSamples;
    if (!std::isfinite(theta))
        return 0.0; // no direction to read
    // fmod keeps the sign of its argument, so a negative angle is moved up one turn: −π/2 becomes
    // 3π/2.
    double a = std::fmod(theta, 2.0 * M_PI);
    if (a < 0.0)
        a += 2.0 * M_PI;
    const double u = n * a / (2.0 * M_PI);
    const double c = std::floor(u);
    const double f = u - c;
    // A tiny negative angle can round to a full turn, which makes c equal to n; the modulus brings
    // it back to sample 0.
    const int j0 = ((static_cast<int>(c) % n) + n) % n;
    const int j1 = (j0 + 1) % n;
    // Blends two neighbouring samples of slice s. With n = 8 and θ = 3π/8, u is 1.5, so samples 1
    // and 2 weigh half each.
    auto ring = [&](std::size_t s) {
        const double* r = radii.data() + s * static_cast<std::size_t>(n);
        return (1.0 - f) * r[j0] + f * r[j1];
    };
    const auto [b, t] = bracket(sliceZ, z);
    if (b == 0)
        return ring(0);
    if (b == j)
        return ring(j - 1);
    return (1.0 - t) * ring(b - 1) + t * ring(b);
}
