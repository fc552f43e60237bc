// The wall measure of the product check: one short inward segment per face
// against a box tree of the faces finds the candidates; only those are read
// again along a normal averaged over the wall's scale and judged by the
// patch of thin faces around them.
#include "scene/ProductWallThickness.h"

#include "scene/TriangleBoxTree.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace mesh {

namespace {

using P3 = std::array<double, 3>;
using Triangle = std::array<std::uint32_t, 3>;

/// A face counts as the far side of a wall when its normal and the near
/// face's make more than 135 degrees: a rim or edge whose faces open wider
/// than 45 degrees is an edge of the solid, not a thin wall.
constexpr double kOppositeWallCos = 0.7;

/// A wall read this close under the minimum (mm) is as thick as asked: the
/// single-precision coordinates of a file move a wall built to exactly the
/// minimum by far less, a wall really too thin is thinner by far more.
constexpr double kRoundingMm = 1e-3;

/// Rounds of the averaged normal, each from the last one's mean.
constexpr int kMeanRounds = 3;

/// Radius of the averaged normals as a share of the minimum: wide enough
/// to span a scan's noise, narrow enough to follow the wall's curvature.
constexpr double kNormalRadiusShare = 0.5;

/// Share of the minimum a segment must run outside the solid after leaving
/// it to have reached the far side of the wall.
constexpr double kAirGapShare = 0.25;

/// The faces around a face are taken as one sheet when their normals' sum
/// is at least this fraction of their area.
constexpr double kOneSheet = 0.01;

P3 sub(const P3& a, const P3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
P3 cross(const P3& a, const P3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const P3& a, const P3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// Distance along the ray from `o` in direction `d` (unit) to the closed
/// triangle (a, b, c) (Moller-Trumbore); negative when it misses or runs
/// parallel to it.
double rayHit(const P3& o, const P3& d, const P3& a, const P3& b, const P3& c)
{
    const P3 e1 = sub(b, a), e2 = sub(c, a);
    const P3 p = cross(d, e2);
    const double det = dot(e1, p);
    if (std::abs(det) < 1e-300)
        return -1.0;
    const double inv = 1.0 / det;
    const P3 s = sub(o, a);
    const double u = dot(s, p) * inv;
    if (u < 0.0 || u > 1.0)
        return -1.0;
    const P3 q = cross(s, e1);
    const double v = dot(d, q) * inv;
    if (v < 0.0 || u + v > 1.0)
        return -1.0;
    return dot(e2, q) * inv;
}

/// The faces with their normals, centres and areas, and a box tree over
/// them; read by any number of threads once built.
class WallReader {
public:
    WallReader(const std::vector<P3>& positions, const std::vector<Triangle>& triangles,
        const std::vector<char>& flat, double minimum)
        : positions_(positions)
        , triangles_(triangles)
        , minimum_(minimum)
        , radius_(minimum)
        , normalRadius_(kNormalRadiusShare * minimum)
        , n_(triangles.size())
        , included_(n_, 0)
        , normal_(n_)
        , centre_(n_)
        , area_(n_, 0.0)
        , tree_(boxesOf(flat), included_.data(), n_)
    {
    }

    std::size_t size() const { return n_; }
    bool included(std::size_t i) const { return included_[i] != 0; }
    double area(std::size_t i) const { return area_[i]; }
    const P3& centre(std::size_t i) const { return centre_[i]; }

    /// Step 1: the nearest far wall along the face's own normal within the
    /// minimum, -1 when none.
    double ownNormalDepth(std::size_t i, std::vector<std::uint32_t>& found) const
    {
        double best = -1.0;
        forEachCrossing(i, normal_[i], minimum_, found, [&](std::uint32_t j, double t) {
            if (dot(normal_[j], normal_[i]) <= -kOppositeWallCos && (best < 0.0 || t < best))
                best = t;
        });
        return best;
    }

    /// Step 2: the far side of the wall along the face's averaged normal,
    /// -1 when it lies at the minimum or deeper. The segment runs on through
    /// the surface: each face it crosses leaves the solid (its normal along
    /// the segment) or enters it. The far side is the first place where it
    /// has left the solid and stays out for a gap of a quarter of the
    /// minimum; a fold of the noise that it passes through and re-enters
    /// within that is part of the wall.
    double averagedNormalDepth(std::size_t i, std::vector<std::uint32_t>& found) const
    {
        const P3 own = averagedNormal(i, found);
        const double gap = kAirGapShare * minimum_;
        thread_local std::vector<std::pair<double, std::uint32_t>> crossings;
        crossings.clear();
        forEachCrossing(
            i, own, minimum_ + gap, found, [&](std::uint32_t j, double t) { crossings.emplace_back(t, j); });
        std::sort(crossings.begin(), crossings.end());
        struct Pass {
            double at;
            int side; ///< -1 leaving the solid, +1 entering it
            std::uint32_t face;
        };
        thread_local std::vector<Pass> passes;
        passes.clear();
        for (const auto& [t, j] : crossings) {
            const int side = dot(normal_[j], own) < 0.0 ? -1 : 1;
            if (!passes.empty() && passes.back().side == side && t - passes.back().at < 1e-9)
                continue; // one crossing seen on both faces of an edge
            passes.push_back({t, side, j});
        }
        int depth = 1; // inside the solid, just under face i
        for (std::size_t k = 0; k < passes.size(); ++k) {
            depth += passes[k].side;
            if (depth > 0)
                continue;
            if (passes[k].at >= minimum_)
                return -1.0;
            if (k + 1 == passes.size() || passes[k + 1].at - passes[k].at >= gap)
                return dot(normal_[passes[k].face], own) <= -kOppositeWallCos ? passes[k].at : -1.0;
        }
        return -1.0;
    }

    /// The faces whose centres lie within the radius of face i's centre
    /// (face i among them).
    void nearbyFaces(std::size_t i, std::vector<std::uint32_t>& found, std::vector<std::uint32_t>& out) const
    {
        tree_.querySlots(ballBox(centre_[i], radius_), found);
        out.clear();
        for (const std::uint32_t slot : found) {
            const std::uint32_t j = tree_.item(slot);
            const P3 d = sub(centre_[j], centre_[i]);
            if (dot(d, d) <= radius_ * radius_)
                out.push_back(j);
        }
        std::sort(out.begin(), out.end()); // the same sums in the same order on every run
    }

private:
    const TriangleBoxTree::Box* boxesOf(const std::vector<char>& flat)
    {
        boxes_.resize(n_);
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, n_, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i) {
                    if (flat[i])
                        continue;
                    const P3& a = positions_[triangles_[i][0]];
                    const P3& b = positions_[triangles_[i][1]];
                    const P3& c = positions_[triangles_[i][2]];
                    for (std::size_t x = 0; x < 3; ++x) {
                        boxes_[i][2 * x] = std::min({a[x], b[x], c[x]});
                        boxes_[i][2 * x + 1] = std::max({a[x], b[x], c[x]});
                        centre_[i][x] = (a[x] + b[x] + c[x]) / 3.0;
                    }
                    const P3 m = cross(sub(b, a), sub(c, a));
                    const double len = std::sqrt(dot(m, m));
                    normal_[i] = {m[0] / len, m[1] / len, m[2] / len};
                    area_[i] = 0.5 * len;
                    included_[i] = 1;
                }
            });
        return boxes_.data();
    }

    static TriangleBoxTree::Box ballBox(const P3& c, double r)
    {
        return {c[0] - r, c[0] + r, c[1] - r, c[1] + r, c[2] - r, c[2] + r};
    }

    /// The area-weighted mean of the normals of the faces whose centres lie
    /// within the normals' radius, weighted by (1 - d^2 / r^2)^2, leaving
    /// out the faces turned against the mean (the other side of a thin
    /// part). The mean starts from the whole sum, or from face i's own
    /// normal where that sum cancels, and is taken again from the last one a
    /// few times: a face the noise has tilted or folded over still gets the
    /// normal of the wall it lies in.
    P3 averagedNormal(std::size_t i, std::vector<std::uint32_t>& found) const
    {
        tree_.querySlots(ballBox(centre_[i], normalRadius_), found);
        std::sort(found.begin(), found.end()); // the same sums in the same order on every run
        const double r2 = normalRadius_ * normalRadius_;
        // Where the faces around are one sheet, their whole sum is its normal
        // whatever the noise folds (the folds cancel); where they are two
        // sheets of a thin part, it cancels and the face's own normal tells
        // which one it lies on.
        thread_local std::vector<std::pair<std::uint32_t, double>> near; // face, weight times area
        near.clear();
        P3 all {0.0, 0.0, 0.0};
        double total = 0.0;
        for (const std::uint32_t slot : found) {
            const std::uint32_t j = tree_.item(slot);
            const P3 d = sub(centre_[j], centre_[i]);
            const double d2 = dot(d, d);
            if (d2 > r2)
                continue;
            const double u = 1.0 - d2 / r2;
            const double w = u * u * area_[j];
            near.emplace_back(j, w);
            for (std::size_t x = 0; x < 3; ++x)
                all[x] += w * normal_[j][x];
            total += w;
        }
        const double allLength = std::sqrt(dot(all, all));
        P3 mean = allLength >= kOneSheet * total
            ? P3 {all[0] / allLength, all[1] / allLength, all[2] / allLength}
            : normal_[i];
        for (int round = 0; round < kMeanRounds; ++round) {
            P3 sum {0.0, 0.0, 0.0};
            for (const auto& [j, w] : near)
                if (dot(normal_[j], mean) >= 0.0)
                    for (std::size_t x = 0; x < 3; ++x)
                        sum[x] += w * normal_[j][x];
            const double len = std::sqrt(dot(sum, sum));
            if (!(len > 1e-300))
                break;
            mean = {sum[0] / len, sum[1] / len, sum[2] / len};
        }
        return mean;
    }

    /// Calls `crossing(j, t)` for each face j sharing no corner with face i
    /// that the segment from i's centre inward along `outward` (unit)
    /// crosses at distance t below `length`.
    template <typename Crossing>
    void forEachCrossing(std::size_t i, const P3& outward, double length, std::vector<std::uint32_t>& found,
        Crossing&& crossing) const
    {
        const Triangle& own = triangles_[i];
        const P3& o = centre_[i];
        const P3 d {-outward[0], -outward[1], -outward[2]};
        TriangleBoxTree::Box box;
        for (std::size_t x = 0; x < 3; ++x) {
            const double e = o[x] + length * d[x];
            box[2 * x] = std::min(o[x], e) - 1e-9;
            box[2 * x + 1] = std::max(o[x], e) + 1e-9;
        }
        tree_.querySlots(box, found);
        for (const std::uint32_t slot : found) {
            const std::uint32_t j = tree_.item(slot);
            const Triangle& other = triangles_[j];
            const bool sharesCorner = std::any_of(other.begin(), other.end(),
                [&own](std::uint32_t c) { return std::find(own.begin(), own.end(), c) != own.end(); });
            if (sharesCorner)
                continue;
            const double t = rayHit(o, d, positions_[other[0]], positions_[other[1]], positions_[other[2]]);
            if (t > 0.0 && t < length)
                crossing(j, t);
        }
    }

    const std::vector<P3>& positions_;
    const std::vector<Triangle>& triangles_;
    const double minimum_;
    const double radius_; ///< of the patch judged around a thin face
    const double normalRadius_; ///< of the averaged normals
    const std::size_t n_;
    std::vector<char> included_;
    std::vector<P3> normal_;
    std::vector<P3> centre_;
    std::vector<double> area_;
    std::vector<TriangleBoxTree::Box> boxes_;
    const TriangleBoxTree tree_;
};

/// Runs `read(i, found)` for every face in `faces` in parallel, each thread
/// with its own query buffer.
template <typename Read> void forFaces(const std::vector<std::uint32_t>& faces, Read&& read)
{
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, faces.size(), 256), [&](const tbb::blocked_range<std::size_t>& r) {
            std::vector<std::uint32_t> found;
            for (std::size_t k = r.begin(); k != r.end(); ++k)
                read(k, found);
        });
}

/// The area-weighted median of the readings `near` (reading, area).
double weightedMedian(std::vector<std::pair<double, double>>& near, double totalArea)
{
    std::sort(near.begin(), near.end());
    double below = 0.0;
    for (const auto& [reading, area] : near) {
        below += area;
        if (below >= 0.5 * totalArea)
            return reading;
    }
    return near.back().first;
}

} // namespace

ThinWallReading findThinWall(const std::vector<P3>& positions, const std::vector<Triangle>& triangles,
    const std::vector<char>& flat, const std::vector<char>& unjudged, double minimumMm)
{
    ThinWallReading out;
    const WallReader reader(positions, triangles, flat, minimumMm);
    const std::size_t n = reader.size();

    std::vector<double> depth(n, -1.0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
            std::vector<std::uint32_t> found;
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                if (reader.included(i) && !unjudged[i])
                    depth[i] = reader.ownNormalDepth(i, found);
        });
    std::vector<std::uint32_t> candidates;
    for (std::size_t i = 0; i < n; ++i)
        if (depth[i] >= 0.0)
            candidates.push_back(static_cast<std::uint32_t>(i));

    std::fill(depth.begin(), depth.end(), -1.0);
    forFaces(candidates, [&](std::size_t k, std::vector<std::uint32_t>& found) {
        const double t = reader.averagedNormalDepth(candidates[k], found);
        depth[candidates[k]] = t >= 0.0 && t < minimumMm - kRoundingMm ? t : -1.0;
    });
    std::erase_if(candidates, [&depth](std::uint32_t i) { return depth[i] < 0.0; });

    const double patchArea = std::numbers::pi * minimumMm * minimumMm / 4.0;
    std::vector<double> wall(candidates.size(), -1.0);
    forFaces(candidates, [&](std::size_t k, std::vector<std::uint32_t>& found) {
        std::vector<std::uint32_t> nearby;
        reader.nearbyFaces(candidates[k], found, nearby);
        std::vector<std::pair<double, double>> thin;
        double thinArea = 0.0;
        for (const std::uint32_t j : nearby)
            if (depth[j] >= 0.0) {
                thin.emplace_back(depth[j], reader.area(j));
                thinArea += reader.area(j);
            }
        if (thinArea >= patchArea)
            wall[k] = weightedMedian(thin, thinArea);
    });

    std::size_t at = candidates.size();
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (wall[k] < 0.0)
            continue;
        ++out.thinFaces;
        if (at == candidates.size() || wall[k] < wall[at])
            at = k;
    }
    if (at != candidates.size()) {
        out.thinnestMm = wall[at];
        out.placed = true;
        out.place = reader.centre(candidates[at]);
    }
    return out;
}

} // namespace mesh
