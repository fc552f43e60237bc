// Rim mode of VolumeBuilder::closeRim: the outer face rebuilt on the set
// wall's distance from the inner face, along low-pass normals, so that the
// noise of a scan cannot fold it, and along normals averaged wider where a
// bend tighter than the wall would.
#include "tools/volume/VolumeBuilderDetail.h"

#include "tools/geom/FilterCancel.h"
#include "tools/geom/KeyGroups.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/MidpointDistanceMemo.h"
#include "tools/geom/NormalsOverARadius.h"
#include "tools/geom/TriangleClosest.h"
#include "tools/geom/TriangleDistanceTree.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

namespace volume::pipeline::builder_detail {
namespace {

/// The normals are averaged over about this radius (mm): wider than the
/// bumps of a scanner's noise (a few tenths of a millimetre high, one or two
/// millimetres apart), far narrower than the shape of a limb.
constexpr double kLowPassRadiusMm = 2.0;

/// The outer face's distance from the inner face is met to this (mm): a
/// thousandth of a printer's layer.
constexpr double kWallToleranceMm = 1e-4;

/// Where the face is finer than its typical edge, normals are averaged over
/// this radius (mm) in space instead: wider than the dense band a cut leaves
/// along an opening's outline, and as wide as the low-pass radius, so that
/// the normals beside a hole turn no faster than the rest of the face. Over
/// 1 mm they turned about twice as fast: inside a bend (a crease, the front
/// of an ankle) with holes cut beside it the 3 mm wall's offset directions
/// crossed before the wall's distance and the outer face folded.
constexpr double kFineRadiusMm = kLowPassRadiusMm;

/// On a face far smaller than any limb (a scan whose units were misread,
/// a few millimetres long) no scanner's noise is millimetres wide: there the
/// radius in space is at most this share of the face's longest side, so
/// that no average spans the whole face (a 245k-triangle limb 4 mm long
/// spent 16 s averaging every fine point over all the others). Faces of
/// 100 mm and longer keep kFineRadiusMm.
constexpr double kFineRadiusShareOfFace = 0.02;

/// Where the outer face folds, the normals are averaged again over this
/// many walls, half as much more each round, for at most kFoldRounds rounds
/// (the last over 7.6 walls).
constexpr double kFoldRadiusWalls = 1.5;
constexpr int kFoldRounds = 5;

/// A cluster of the fold guard with fewer folded points than this keeps its
/// rounds while it folds: such clusters (beside a rim, a slot's end) cost
/// little, and their count moves with the rim's own folds more than with
/// theirs, where the wider rounds still help the rim's strip.
constexpr std::size_t kFoldClusterFloor = 64;

/// The normal of the polygon whose corners start at links.cellIds[k] (its
/// first three corners), not normalised.
Vec polygonNormal(const PointCells& links, const std::vector<Vec>& at, std::size_t k)
{
    const Vec& a = at[static_cast<std::size_t>(links.cellIds[k])];
    return cross(sub(at[static_cast<std::size_t>(links.cellIds[k + 1])], a),
        sub(at[static_cast<std::size_t>(links.cellIds[k + 2])], a));
}

/// Median length of the first edge of about 4096 polygons spread over the
/// face (0 without polygons).
double typicalEdge(const PointCells& links, const std::vector<Vec>& at)
{
    std::vector<double> lengths;
    const std::size_t cells = links.cellStart.size() - 1;
    for (std::size_t c = 0; c < cells; c += std::max<std::size_t>(1, cells / 4096)) {
        const std::size_t k = links.cellStart[c];
        if (links.cellStart[c + 1] - k >= 2)
            lengths.push_back(length(sub(at[static_cast<std::size_t>(links.cellIds[k + 1])],
                at[static_cast<std::size_t>(links.cellIds[k])])));
    }
    return upperMedian(std::move(lengths));
}

/// Per point, the corners of the polygons around it (itself among them),
/// polygon by polygon as the links order them.
struct CornerRing {
    geom::UnfilledVector<std::size_t> start; ///< point -> range in `ids`
    geom::UnfilledVector<std::uint32_t> ids; ///< a face of fewer than 2^32 points
};

/// What one walk over the polygons around each point gathers: the corner
/// ring, the unit area-weighted normal (the sum of the polygons' normals of
/// their first three corners, a polygon of fewer corners adding a zero
/// normal, in the links' order) and the length of the shortest edge to the
/// other corners of its polygons (0 for a point without polygons).
struct PointRings {
    CornerRing ring;
    geom::UnfilledVector<Vec> normal;
    geom::UnfilledVector<double> shortestEdge;
};

Vec unitOrZero(const Vec& v)
{
    const double len = length(v);
    return len > 1e-300 ? scale(v, 1.0 / len) : Vec {0.0, 0.0, 0.0};
}

PointRings pointRings(const PointCells& links, const std::vector<Vec>& at)
{
    const std::size_t n = at.size();
    PointRings out;
    CornerRing& ring = out.ring;
    ring.start.resize(n + 1);
    // A face of triangles only (the polygons' corners start every third
    // entry) has three corners in each polygon around a point: its rings
    // start where its links do, three times over.
    const std::size_t cells = links.cellStart.size() - 1;
    const bool triangles = links.cellStart[cells] == 3 * cells
        && tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, cells, 16384), true,
            [&](const tbb::blocked_range<std::size_t>& range, bool all) {
                for (std::size_t c = range.begin(); all && c != range.end(); ++c)
                    all = links.cellStart[c] == 3 * c;
                return all;
            },
            [](bool a, bool b) { return a && b; });
    if (triangles) {
        parallelFor(n + 1, [&](std::size_t i) { ring.start[i] = 3 * links.start[i]; });
        ring.ids.resize(ring.start[n]);
    } else {
        parallelFor(n, [&](std::size_t i) {
            std::size_t corners = 0;
            for (std::size_t c = links.start[i]; c < links.start[i + 1]; ++c)
                corners += links.cellStart[links.cells[c] + 1] - links.cellStart[links.cells[c]];
            ring.start[i] = corners;
        });
        ring.start[n] = 0;
        ring.ids.resize(geom::exclusiveScan(ring.start));
    }
    // One entry more than the points, zero: a pass reads each normal as four values.
    out.normal.resize(n + 1);
    out.normal[n] = {0.0, 0.0, 0.0};
    out.shortestEdge.resize(n);
    parallelFor(n, [&](std::size_t i) {
        std::size_t next = ring.start[i];
        Vec sum {0.0, 0.0, 0.0};
        // The least squared length, its root taken once: the root of the
        // least is the least root (a rounded square root never decreases).
        double shortest2 = std::numeric_limits<double>::infinity();
        for (std::size_t c = links.start[i]; c < links.start[i + 1]; ++c) {
            const std::size_t cell = links.cells[c];
            const std::size_t first = links.cellStart[cell];
            const std::size_t last = links.cellStart[cell + 1];
            sum = add(sum, last - first < 3 ? Vec {0.0, 0.0, 0.0} : polygonNormal(links, at, first));
            for (std::size_t k = first; k < last; ++k) {
                const auto other = static_cast<std::size_t>(links.cellIds[k]);
                ring.ids[next++] = static_cast<std::uint32_t>(other);
                if (other != i) {
                    const Vec edge = sub(at[other], at[i]);
                    shortest2 = std::min(shortest2, dot(edge, edge));
                }
            }
        }
        out.normal[i] = unitOrZero(sum);
        const double shortest = std::sqrt(shortest2);
        out.shortestEdge[i] = std::isfinite(shortest) ? shortest : 0.0;
    });
    return out;
}

/// One of the passes over the points [begin, end): each point's normal in
/// `copy` summed with those of the corners of its ring, in the ring's order,
/// into `into` as a unit normal or zero.
void lowPassRoundOneByOne(const CornerRing& ring, const Vec* copy, Vec* into, std::size_t begin, std::size_t end)
{
    // Four points are summed side by side: each sum is a chain of additions
    // waiting on one another, and four chains keep the adder busy. Each
    // point still adds its ring in the ring's order.
    std::size_t i = begin;
    const std::uint32_t* ids = ring.ids.data();
    for (; i + 4 <= end; i += 4) {
        Vec s0 = copy[i], s1 = copy[i + 1], s2 = copy[i + 2], s3 = copy[i + 3];
        const std::size_t b0 = ring.start[i], b1 = ring.start[i + 1], b2 = ring.start[i + 2], b3 = ring.start[i + 3],
                          e3 = ring.start[i + 4];
        const std::size_t l0 = b1 - b0, l1 = b2 - b1, l2 = b3 - b2, l3 = e3 - b3;
        const std::size_t common = std::min(std::min(l0, l1), std::min(l2, l3));
        for (std::size_t k = 0; k < common; ++k) {
            s0 = add(s0, copy[ids[b0 + k]]);
            s1 = add(s1, copy[ids[b1 + k]]);
            s2 = add(s2, copy[ids[b2 + k]]);
            s3 = add(s3, copy[ids[b3 + k]]);
        }
        for (std::size_t k = common; k < l0; ++k)
            s0 = add(s0, copy[ids[b0 + k]]);
        for (std::size_t k = common; k < l1; ++k)
            s1 = add(s1, copy[ids[b1 + k]]);
        for (std::size_t k = common; k < l2; ++k)
            s2 = add(s2, copy[ids[b2 + k]]);
        for (std::size_t k = common; k < l3; ++k)
            s3 = add(s3, copy[ids[b3 + k]]);
        into[i] = unitOrZero(s0);
        into[i + 1] = unitOrZero(s1);
        into[i + 2] = unitOrZero(s2);
        into[i + 3] = unitOrZero(s3);
    }
    for (; i != end; ++i) {
        Vec sum = copy[i];
        for (std::size_t k = ring.start[i]; k < ring.start[i + 1]; ++k)
            sum = add(sum, copy[ids[k]]);
        into[i] = unitOrZero(sum);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ORTIVEX_LOW_PASS_WIDE 1

/// lowPassRoundOneByOne with each normal's three components added in one
/// instruction (the lanes of a 256-bit register, the fourth lane unused):
/// the same additions in the same order, a third of the instructions. A
/// normal is read as four values, so `copy` holds one entry more than the
/// points.
__attribute__((target("avx2"))) void lowPassRoundSideBySide(
    const CornerRing& ring, const Vec* copy, Vec* into, std::size_t begin, std::size_t end)
{
    const std::uint32_t* ids = ring.ids.data();
    const auto normalAt = [copy](std::size_t k) __attribute__((target("avx2"), always_inline)) {
        return _mm256_loadu_pd(copy[k].data());
    };
    const auto write = [into](std::size_t k, __m256d sum) __attribute__((target("avx2"), always_inline)) {
        alignas(32) double lanes[4];
        _mm256_store_pd(lanes, sum);
        into[k] = unitOrZero({lanes[0], lanes[1], lanes[2]});
    };
    std::size_t i = begin;
    for (; i + 4 <= end; i += 4) {
        __m256d s0 = normalAt(i), s1 = normalAt(i + 1), s2 = normalAt(i + 2), s3 = normalAt(i + 3);
        const std::size_t b0 = ring.start[i], b1 = ring.start[i + 1], b2 = ring.start[i + 2], b3 = ring.start[i + 3],
                          e3 = ring.start[i + 4];
        const std::size_t l0 = b1 - b0, l1 = b2 - b1, l2 = b3 - b2, l3 = e3 - b3;
        const std::size_t common = std::min(std::min(l0, l1), std::min(l2, l3));
        for (std::size_t k = 0; k < common; ++k) {
            s0 = _mm256_add_pd(s0, normalAt(ids[b0 + k]));
            s1 = _mm256_add_pd(s1, normalAt(ids[b1 + k]));
            s2 = _mm256_add_pd(s2, normalAt(ids[b2 + k]));
            s3 = _mm256_add_pd(s3, normalAt(ids[b3 + k]));
        }
        for (std::size_t k = common; k < l0; ++k)
            s0 = _mm256_add_pd(s0, normalAt(ids[b0 + k]));
        for (std::size_t k = common; k < l1; ++k)
            s1 = _mm256_add_pd(s1, normalAt(ids[b1 + k]));
        for (std::size_t k = common; k < l2; ++k)
            s2 = _mm256_add_pd(s2, normalAt(ids[b2 + k]));
        for (std::size_t k = common; k < l3; ++k)
            s3 = _mm256_add_pd(s3, normalAt(ids[b3 + k]));
        // The four sums made unit side by side, as unitOrZero makes each:
        // the components of each lane one point's, the square root and the
        // division each rounded once, as the scalar operations are.
        const __m256d t0 = _mm256_unpacklo_pd(s0, s1);
        const __m256d t1 = _mm256_unpackhi_pd(s0, s1);
        const __m256d t2 = _mm256_unpacklo_pd(s2, s3);
        const __m256d t3 = _mm256_unpackhi_pd(s2, s3);
        const __m256d x = _mm256_permute2f128_pd(t0, t2, 0x20);
        const __m256d y = _mm256_permute2f128_pd(t1, t3, 0x20);
        const __m256d z = _mm256_permute2f128_pd(t0, t2, 0x31);
        const __m256d len = _mm256_sqrt_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)), _mm256_mul_pd(z, z)));
        const __m256d inverse = _mm256_div_pd(_mm256_set1_pd(1.0), len);
        const __m256d unit = _mm256_cmp_pd(len, _mm256_set1_pd(1e-300), _CMP_GT_OQ);
        alignas(32) double ux[4], uy[4], uz[4];
        _mm256_store_pd(ux, _mm256_and_pd(unit, _mm256_mul_pd(x, inverse)));
        _mm256_store_pd(uy, _mm256_and_pd(unit, _mm256_mul_pd(y, inverse)));
        _mm256_store_pd(uz, _mm256_and_pd(unit, _mm256_mul_pd(z, inverse)));
        for (std::size_t l = 0; l < 4; ++l)
            into[i + l] = {ux[l], uy[l], uz[l]};
    }
    for (; i != end; ++i) {
        __m256d sum = normalAt(i);
        for (std::size_t k = ring.start[i]; k < ring.start[i + 1]; ++k)
            sum = _mm256_add_pd(sum, normalAt(ids[k]));
        write(i, sum);
    }
}
#endif

/// One of the passes: each point's normal in `copy` (one entry more than
/// the points) summed with those of the corners of its ring, in the ring's
/// order, into `into` as a unit normal or zero.
void lowPassRound(const CornerRing& ring, const Vec* copy, Vec* into, geom::NormalsNearby::Lanes lanes)
{
    const std::size_t n = ring.start.size() - 1;
#if defined(ORTIVEX_LOW_PASS_WIDE)
    static const bool hasWideLanes = __builtin_cpu_supports("avx2");
    const bool sideBySide = hasWideLanes && lanes == geom::NormalsNearby::Lanes::Widest;
#endif
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 2048), [&](const tbb::blocked_range<std::size_t>& range) {
#if defined(ORTIVEX_LOW_PASS_WIDE)
        if (sideBySide) {
            lowPassRoundSideBySide(ring, copy, into, range.begin(), range.end());
            return;
        }
#endif
        lowPassRoundOneByOne(ring, copy, into, range.begin(), range.end());
    });
}

/// The passes' second stage for the finer parts of the face: the points with
/// an edge shorter than the typical one. There (the dense band a cut leaves
/// around a hole or a slot, edges of a few thousandths to two tenths of a
/// millimetre beside 0.65 mm ones) passes counted at the typical edge reach
/// a fraction of a millimetre only, and on such an irregular band it does
/// not settle into a smooth field even with more passes: two points a few
/// thousandths of a millimetre apart but with different rings keep normals
/// a few thousandths of a radian apart, which the wall's lever (3 mm) turns
/// into a fold of the outer face. Those points take the passes' normals
/// averaged over kFineRadiusMm instead (less on a face under 100 mm long,
/// kFineRadiusShareOfFace).
struct FineNormals {
    std::vector<std::size_t> fine; ///< the points averaged in space
    double radius = 0.0;
    std::optional<geom::NormalsNearby> nearby; ///< the face's points filed, without normals yet
};

/// The radius of the fine points' averages and the face's points filed for
/// them: all that needs neither the normals nor the fine points, so that it
/// is made beside the rings and the passes.
void fileFace(const std::vector<Vec>& at, FineNormals& into)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    Vec lo {kInf, kInf, kInf}, hi {-kInf, -kInf, -kInf};
    for (const Vec& p : at)
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    const double longest = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    into.radius = std::min(kFineRadiusMm, kFineRadiusShareOfFace * longest);
    into.nearby.emplace(at, 0.0);
}

/// The fine points' normals averaged over their radius, from the passes'
/// `normal`. False when cancelled.
bool fineNormalsOverARadius(const std::vector<Vec>& at, FineNormals& filed, std::vector<Vec>& normal,
    const std::atomic<bool>* cancel, geom::NormalsNearby::Lanes lanes)
{
    if (filed.fine.empty() || geom::cancelled(cancel))
        return !geom::cancelled(cancel);
    filed.nearby->fileNormals(normal);
    const std::vector<std::size_t>& fine = filed.fine;
    geom::UnfilledVector<Vec> averaged(fine.size());
    if (!filed.nearby->averageInto(at, fine, filed.radius, normal, averaged.data(), cancel, lanes))
        return false;
    parallelFor(fine.size(), [&](std::size_t k) { normal[fine[k]] = averaged[k]; });
    return true;
}

} // namespace

bool lowPassNormals(const PointCells& links, const std::vector<Vec>& at, std::vector<Vec>& normal,
    const std::atomic<bool>* cancel, geom::NormalsNearby::Lanes lanes)
{
    // Its parallel loops are isolated: it runs beside the distance tree's
    // build, and a thread waiting here for its own loop to end would
    // otherwise take up a long step of the tree and hold up every later
    // pass.
    bool done = false;
    tbb::this_task_arena::isolate([&] {
        const double edge = typicalEdge(links, at);
        const double reach = edge > 0.0 ? kLowPassRadiusMm / edge : 0.0;
        const int passes = std::clamp(static_cast<int>(std::ceil(2.0 * reach * reach)), 4, 96);
        // Each pass sums the corners of the polygons around a point, in the
        // order the links give them: listed once, a pass reads one list
        // instead of three levels of links. The passes but the last
        // alternate between two lists of their own; the last writes
        // `normal`. The face's points are filed for the fine points' averages
        // and `normal` is made beside the rings and those passes: neither
        // needs the normals.
        const std::size_t n = at.size();
        PointRings rings;
        geom::UnfilledVector<Vec> spare(n + 1);
        spare[n] = {0.0, 0.0, 0.0};
        const Vec* copy = nullptr;
        FineNormals filed;
        tbb::parallel_invoke(
            [&] {
                rings = pointRings(links, at);
                copy = rings.normal.data();
                for (int pass = 0; pass + 1 < passes && !geom::cancelled(cancel); ++pass) {
                    Vec* into = copy == rings.normal.data() ? spare.data() : rings.normal.data();
                    lowPassRound(rings.ring, copy, into, lanes);
                    copy = into;
                }
            },
            [&] {
                normal.resize(n);
                fileFace(at, filed);
            });
        if (geom::cancelled(cancel))
            return;
        lowPassRound(rings.ring, copy, normal.data(), lanes);
        // The fine points: an edge shorter than the typical one.
        const geom::UnfilledVector<double>& shortest = rings.shortestEdge;
        filed.fine = indicesWhere(n, [&](std::size_t i) { return shortest[i] > 0.0 && shortest[i] < edge; });
        done = fineNormalsOverARadius(at, filed, normal, cancel, lanes);
    });
    return done;
}

namespace {

/// The part of a triangle nearest a point: its face (its plane), one of its
/// edges (that edge's line) or one of its corners.
struct NearestFeature {
    enum Kind : unsigned char { Face, Edge, Corner, None };
    Kind kind = None;
    Vec at {0.0, 0.0, 0.0}; ///< the nearest point
    Vec a {0.0, 0.0, 0.0}; ///< a corner: the corner; an edge: one end; the face: a corner
    Vec b {0.0, 0.0, 0.0}; ///< an edge: the other end; the face: its unit normal
};

/// The part of triangle abc that `near` (its point nearest some point, as
/// closestOnTriangle gives it) lies on. None for a face without area.
NearestFeature nearestFeature(const geom::TriangleClosest& near, const Vec& a, const Vec& b, const Vec& c)
{
    const Vec* corner[3] = {&a, &b, &c};
    switch (near.part) {
    case geom::TriangleClosest::Part::Corner:
        return {NearestFeature::Corner, near.at, *corner[near.first], *corner[near.first]};
    case geom::TriangleClosest::Part::Edge:
        return {NearestFeature::Edge, near.at, *corner[near.first], *corner[near.second]};
    case geom::TriangleClosest::Part::Face:
        break;
    }
    const Vec normal = cross(sub(b, a), sub(c, a));
    const double area = length(normal);
    if (!(area > 0.0))
        return {};
    return {NearestFeature::Face, near.at, a, scale(normal, 1.0 / area)};
}

/// The point of triangle abc nearest `p` and the part of the triangle it lies
/// on, as the distance tree measures a triangle. None for a face without area.
NearestFeature nearestFeature(const Vec& p, const Vec& a, const Vec& b, const Vec& c)
{
    return nearestFeature(geom::closestOnTriangle(p, a, b, c), a, b, c);
}

/// The largest s at which the point `from` + s `normal` (unit) lies `wall`
/// from the whole of `feature` (its plane, its edge's line, its corner):
/// there the distance to it grows along the line. None where the line never
/// comes that far from it (a line along the plane or the edge, or within the
/// wall of it throughout).
std::optional<double> heightOverFeature(const NearestFeature& feature, const Vec& from, const Vec& normal, double wall)
{
    const Vec r = sub(from, feature.a);
    switch (feature.kind) {
    case NearestFeature::Face: {
        const double along = dot(normal, feature.b);
        if (std::abs(along) < 1e-9)
            return std::nullopt;
        return (std::copysign(wall, along) - dot(r, feature.b)) / along;
    }
    case NearestFeature::Edge:
    case NearestFeature::Corner: {
        // |r + s m| = wall, with r and m seen across the edge for an edge.
        Vec m = normal;
        Vec q = r;
        if (feature.kind == NearestFeature::Edge) {
            const Vec e = sub(feature.b, feature.a);
            const double e2 = dot(e, e);
            if (!(e2 > 0.0))
                return std::nullopt;
            m = sub(m, scale(e, dot(m, e) / e2));
            q = sub(q, scale(e, dot(q, e) / e2));
        }
        const double a = dot(m, m);
        if (a < 1e-12)
            return std::nullopt;
        const double b = dot(m, q);
        const double disc = b * b - a * (dot(q, q) - wall * wall);
        if (disc < 0.0)
            return std::nullopt;
        return (-b + std::sqrt(disc)) / a;
    }
    case NearestFeature::None:
        break;
    }
    return std::nullopt;
}

/// The part of the polygons around a point nearest another point, and its
/// distance.
struct RingNearest {
    NearestFeature feature;
    double distance = std::numeric_limits<double>::infinity();
};

/// The part of the polygons around `point` of the designed surface (as fan
/// triangles from each polygon's first corner, as the distance tree takes
/// them) nearest `x`: nearestFeature's, a face without area left out.
RingNearest ringNearest(const PointCells& links, const std::vector<Vec>& at, std::size_t point, const Vec& x)
{
    RingNearest best;
    for (std::size_t c = links.start[point]; c < links.start[point + 1]; ++c) {
        const std::size_t cell = links.cells[c];
        const std::size_t first = links.cellStart[cell];
        const std::size_t last = links.cellStart[cell + 1];
        const Vec& a = at[static_cast<std::size_t>(links.cellIds[first])];
        for (std::size_t k = first + 1; k + 1 < last; ++k) {
            const Vec& b = at[static_cast<std::size_t>(links.cellIds[k])];
            const Vec& third = at[static_cast<std::size_t>(links.cellIds[k + 1])];
            // Only a nearer triangle needs its part (and a face its plane,
            // which also tells whether it has an area).
            const geom::TriangleClosest near = geom::closestOnTriangle(x, a, b, third);
            const double d = length(sub(x, near.at));
            if (!(d < best.distance))
                continue;
            const NearestFeature f = nearestFeature(near, a, b, third);
            if (f.kind != NearestFeature::None)
                best = {f, d};
        }
    }
    return best;
}

/// Refusals of the wall's height along a line (heightOfWall): the distance
/// must grow along it by at least this share of the way moved.
constexpr double kLeastSlope = 0.3;

/// ringHeightOfWall's answer: how far along the normal, and the polygons'
/// distance from that point where it was measured there (else infinity):
/// the surface lies at most as far from it.
struct RingHeight {
    double s;
    double distance = std::numeric_limits<double>::infinity();
};

/// Where along `normal` (unit) from point `point` of the designed surface the
/// polygons around it alone lie `wall` away: the largest such s (beyond it
/// the line leaves them for good, the distance from a line leaving one of a
/// triangle's corners being convex along it). From `wall` on (no further than
/// the point itself, so within the wall of them), each step solves exactly
/// for the plane, edge or corner nearest its point: the distance to the
/// polygons there is at most the wall, and where another part is nearer, its
/// own answer lies further on, so that the steps climb to the polygons'
/// answer part by part. `wall` where the point has no polygons, or where that
/// s is one heightOfWall would refuse (the line nearly along the polygons, or
/// more than two walls from the wall). The surface's distance there is at
/// most the wall: where nothing else of it comes nearer, heightOfWall's first
/// measure there meets it.
RingHeight ringHeightOfWall(
    const PointCells& links, const std::vector<Vec>& at, std::size_t point, const Vec& normal, double wall)
{
    const Vec& from = at[point];
    double s = wall;
    for (int step = 0; step < 16; ++step) {
        const Vec x = add(from, scale(normal, s));
        const RingNearest near = ringNearest(links, at, point, x);
        if (near.feature.kind == NearestFeature::None)
            return {wall};
        if (near.distance >= wall - 1e-3 * kWallToleranceMm) {
            const double slope = near.distance > 1e-9 ? dot(normal, sub(x, near.feature.at)) / near.distance : 0.0;
            if (slope >= kLeastSlope && std::abs(s - wall) <= 2.0 * wall)
                return {s, near.distance};
            return {wall, step == 0 ? near.distance : std::numeric_limits<double>::infinity()};
        }
        const std::optional<double> next = heightOverFeature(near.feature, from, normal, wall);
        if (!next || !(*next > s) || std::abs(*next - wall) > 2.0 * wall)
            return {wall, step == 0 ? near.distance : std::numeric_limits<double>::infinity()};
        s = *next;
    }
    return {wall};
}

/// The squared distance the surface lies within of `x` where the polygons
/// around a point lie `within` of it: that distance with a margin over its
/// rounding against the tree's own measure of the same triangle (infinity
/// for an unknown distance).
double reachWithin(double within, const Vec& x)
{
    const double reach = within * (1.0 + 1e-9) + 1e-9 * roundingScale(x);
    return reach < std::numeric_limits<double>::infinity() ? reach * reach : reach;
}

/// How far along `normal` (unit) from `from`, a point of the designed
/// surface, the surface is `wall` away: steps on the distance along that
/// line from `start` on, each measuring the distance to the surface (at most
/// 8). A step where the nearest point lies inside a triangle follows the
/// distance's slope (there the distance grows along the line as the plane's
/// does); where it lies on an edge or a corner it solves for that edge's line
/// or that corner, along which a slope's step falls short. None when the line
/// runs nearly along the surface or the answer strays more than two walls
/// from it (another part of the surface is nearer than the wall: a gap
/// narrower than two walls, the inside of a bend tighter than the wall).
/// Inside a bend the answer lies beyond the wall: three walls reach the
/// crease of the bend's offset from a right angle's bisector (1.4 walls) and
/// from a 53-degree V's. `measured` gets the distance measured at the
/// answer's point (NaN where the last step moved on from its measure, and
/// where there is no answer). `within`: a distance the surface is known to
/// lie within of the first step's point (the polygons' around `from`), by
/// which its search leaves out what lies farther; `found`, where given,
/// what the tree's nearestWithin found for that point within that distance
/// (reachWithin), side by side with other points.
std::optional<double> heightOfWall(const geom::TriangleDistanceTree& designed, const Vec& from,
    const Vec& normal, double wall, double start, std::int64_t& hint, double& measured,
    double within = std::numeric_limits<double>::infinity(),
    const geom::TriangleDistanceTree::NearestWithin* found = nullptr)
{
    measured = std::numeric_limits<double>::quiet_NaN();
    double s = start;
    for (int step = 0; step < 8; ++step) {
        const Vec x = add(from, scale(normal, s));
        const double reach2 = step == 0 ? reachWithin(within, x) : std::numeric_limits<double>::infinity();
        const Vec away = sub(x,
            reach2 < std::numeric_limits<double>::infinity()
                ? (found != nullptr ? designed.closestPointWithin(x, hint, *found)
                                    : designed.closestPointWithin(x, hint, reach2))
                : designed.closestPoint(x, hint));
        const double d = length(away);
        const double miss = d - wall;
        if (std::abs(miss) <= kWallToleranceMm) {
            measured = d;
            break;
        }
        // Along the line the distance grows by the cosine between the line
        // and the way away from the surface.
        const double slope = d > 1e-9 ? dot(normal, away) / d : 0.0;
        if (slope < kLeastSlope)
            return std::nullopt;
        std::optional<double> next;
        if (hint >= 0) {
            const auto& t = designed.triangleCorners(hint);
            const NearestFeature f = nearestFeature(x, t[0], t[1], t[2]);
            if (f.kind == NearestFeature::Edge || f.kind == NearestFeature::Corner)
                next = heightOverFeature(f, from, normal, wall);
        }
        s = next ? *next : s - miss / slope;
        if (std::abs(s - wall) > 2.0 * wall)
            return std::nullopt;
    }
    return s;
}

/// A build offset further than this from the face's normal (cosine) does not
/// tell the face's side: beside a rim whose band of long slivers reaches into
/// a crease of the surface, the build's directions, averaged along the open
/// edge and by its fold guard, leaned up to 70 degrees past the rim, while the
/// face's normal there leaned the other way.
constexpr double kSideCosine = 0.5;

/// Per point, the side of the face the build offset its piece of the face
/// to (+1 along the normals, -1 against them): the sign of the summed
/// cosines between the build's offsets and the normals over the piece
/// (`label`, the face's componentLabels).
std::vector<double> pieceSides(const std::vector<int>& label, const std::vector<Vec>& inner,
    const std::vector<Vec>& built, const std::vector<Vec>& normal)
{
    const std::size_t n = inner.size();
    // Each point's cosine is found in parallel; the sums add them in point
    // order, one per piece.
    geom::UnfilledVector<double> cosine(n);
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    parallelFor(n, [&](std::size_t i) {
        const Vec offset = sub(built[i], inner[i]);
        const double wall = length(offset);
        cosine[i] = wall > 1e-6 && length(normal[i]) >= 0.5 ? dot(normal[i], offset) / wall : kNone;
    });
    const std::size_t pieces
        = label.empty() ? 0 : static_cast<std::size_t>(*std::max_element(label.begin(), label.end())) + 1;
    std::vector<double> sum(pieces, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(cosine[i]))
            sum[static_cast<std::size_t>(label[i])] += cosine[i];
    std::vector<double> side(n);
    parallelFor(n, [&](std::size_t i) { side[i] = sum[static_cast<std::size_t>(label[i])] < 0.0 ? -1.0 : 1.0; });
    return side;
}

/// The wall's offset of the designed surface, point by point.
struct WallOffset {
    const geom::TriangleDistanceTree& surface;
    const PointCells& links; ///< the polygons of the designed surface around each point
    const std::vector<Vec>& inner;
    const std::vector<Vec>& built; ///< the build's outer points: each point's wall and its side
    const std::vector<double>& side; ///< per point, the side of its piece (pieceSides)
    std::vector<Vec>& outer;
    std::vector<unsigned char> unmet; ///< per point: the wall's distance was not met along its normal
    /// Per point, when sized: where place() last measured the surface's
    /// distance at the point it left there, and that distance (OffsetKept).
    std::vector<Vec> measuredAt;
    std::vector<double> measuredOff;

    /// outer[i] for every i of `points` the wall off the surface along
    /// normal[i], turned to the build's side (its piece's side where the
    /// build's offset leans too far from the normal to tell); where that distance is not met,
    /// the wall's length along it. Points without wall or with cancelling
    /// normals keep the build's offset. Each point's search starts where the
    /// polygons around it lie the wall away (ringHeightOfWall).
    void place(const std::vector<std::size_t>& points, const std::vector<Vec>& normal,
        const std::atomic<bool>* cancel)
    {
        // One hint per chunk: neighbouring points have neighbouring answers.
        // Chunks of 256 points spread a fold round's band of a few thousand
        // points over every thread; a chunk's first query, without a hint,
        // costs little beside its 256. The first searches of a few points
        // in a row, each within the distance of the polygons around it, run
        // side by side; each point then takes its answer in turn, with the
        // hint its predecessor left, as its own search would have found it.
        constexpr std::size_t kSideBySide = 8;
        struct Asked {
            std::size_t i;
            Vec n;
            double wall;
            RingHeight start;
        };
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), 256),
            [&](const tbb::blocked_range<std::size_t>& range) {
                if (geom::cancelled(cancel))
                    return;
                std::int64_t hint = -1;
                for (std::size_t k = range.begin(); k != range.end();) {
                    Asked asked[kSideBySide];
                    std::size_t count = 0;
                    for (; k != range.end() && count < kSideBySide; ++k) {
                        const std::size_t i = points[k];
                        const Vec offset = sub(built[i], inner[i]);
                        const double wall = length(offset);
                        Vec n = normal[i];
                        if (wall <= 1e-6 || length(n) < 0.5)
                            continue;
                        const double cosine = dot(n, offset) / wall;
                        if (std::abs(cosine) >= kSideCosine ? cosine < 0.0 : side[i] < 0.0)
                            n = scale(n, -1.0);
                        asked[count++] = {i, n, wall, ringHeightOfWall(links, inner, i, n, wall)};
                    }
                    geom::TriangleDistanceTree::Point at[kSideBySide];
                    double within2[kSideBySide];
                    geom::TriangleDistanceTree::NearestWithin found[kSideBySide];
                    std::size_t lanes = 0;
                    std::size_t lane[kSideBySide];
                    for (std::size_t j = 0; j < count; ++j) {
                        const Asked& a = asked[j];
                        const Vec x = add(inner[a.i], scale(a.n, a.start.s));
                        lane[j] = kSideBySide;
                        if (const double reach2 = reachWithin(a.start.distance, x);
                            reach2 < std::numeric_limits<double>::infinity()) {
                            at[lanes] = x;
                            within2[lanes] = reach2;
                            lane[j] = lanes++;
                        }
                    }
                    surface.nearestWithin(at, within2, lanes, found);
                    for (std::size_t j = 0; j < count; ++j) {
                        const Asked& a = asked[j];
                        double measured = 0.0;
                        const std::optional<double> height = heightOfWall(surface, inner[a.i], a.n, a.wall,
                            a.start.s, hint, measured, a.start.distance, lane[j] < lanes ? &found[lane[j]] : nullptr);
                        unmet[a.i] = !height;
                        // The same sum as the measured point's in heightOfWall.
                        outer[a.i] = add(inner[a.i], scale(a.n, height.value_or(a.wall)));
                        if (!measuredOff.empty()) {
                            measuredAt[a.i] = outer[a.i];
                            measuredOff[a.i] = measured;
                        }
                    }
                }
            });
    }
};

/// Per point of `designed` (its points `inner`), whether it lies within
/// `reach` (over the face's edges) of an open edge of the face (`within`),
/// and whether within twice that (`withinTwice`): one walk to the wider band
/// tells both.
struct NearOpenEdges {
    std::vector<unsigned char> within;
    std::vector<unsigned char> withinTwice;
};

NearOpenEdges nearOpenEdges(
    const PointCells& links, vtkPolyData* designed, const std::vector<Vec>& inner, double reach)
{
    NearOpenEdges near {std::vector<unsigned char>(inner.size(), 0), {}};
    std::vector<vtkIdType> rim;
    for (const auto& [from, to] : geom::extractBoundaryEdges(designed, false))
        for (const vtkIdType p : {from, to})
            if (!near.within[static_cast<std::size_t>(p)]) {
                near.within[static_cast<std::size_t>(p)] = 1;
                rim.push_back(p);
            }
    near.withinTwice = near.within;
    if (rim.empty())
        return near;
    const std::vector<double> distance = rimBandDistances(links, {rim}, inner, 2.0 * reach);
    parallelFor(inner.size(), [&](std::size_t i) {
        near.within[i] = near.within[i] || rimBandWeight(distance[i], reach) > 0.0;
        near.withinTwice[i] = near.withinTwice[i] || rimBandWeight(distance[i], 2.0 * reach) > 0.0;
    });
    return near;
}

/// Per polygon, the normal its outer polygon is judged against: the inner
/// polygon's, or zero where there is none to judge by (fewer than three
/// corners, no area) or where a polygon smaller than the face's typical one,
/// away from the open edges (`nearRim` false at a corner), already faces
/// against the low-pass normals of its corners: a needle of a scan stood on
/// its edge by the noise, which the offset along those normals smooths away
/// rather than folds. Larger polygons turned against them (along a sharp
/// edge such as a sole's rim, where the low-pass normals cut the corner) are
/// still judged, and so are all beside a rim, where the fold rounds also
/// keep the rim's strip clear of the faces (beside holes cut into a sole's
/// fan of needles).
std::vector<Vec> judgedNormals(const PointCells& links, const std::vector<Vec>& inner, const std::vector<Vec>& normal,
    const std::vector<unsigned char>& nearRim)
{
    const std::size_t cells = links.cellStart.size() - 1;
    std::vector<Vec> expected(cells, Vec {0.0, 0.0, 0.0});
    const double edge = typicalEdge(links, inner);
    parallelFor(cells, [&](std::size_t c) {
        const std::size_t k = links.cellStart[c];
        if (links.cellStart[c + 1] - k < 3)
            return;
        const Vec own = polygonNormal(links, inner, k);
        const double doubleArea = length(own);
        if (doubleArea <= 1e-12)
            return;
        Vec smoothed {0.0, 0.0, 0.0};
        bool besideRim = false;
        for (std::size_t m = k; m < links.cellStart[c + 1]; ++m) {
            smoothed = add(smoothed, normal[static_cast<std::size_t>(links.cellIds[m])]);
            besideRim = besideRim || nearRim[static_cast<std::size_t>(links.cellIds[m])];
        }
        if (besideRim || dot(own, smoothed) > 0.0 || length(smoothed) < 0.5 || doubleArea > edge * edge)
            expected[c] = own;
    });
    return expected;
}

/// A turned polygon whose offset along its corners' directions, each corner
/// its wall out, keeps less than this share of its area (seen along those
/// directions) is folded by the directions' convergence: a bend tighter than
/// about three walls (a cylinder's of radius R keeps 1 - wall / R). Wider
/// normals undo such a fold. A polygon of a noisy scan turned over while its
/// offset keeps its area (a sliver the noise stood on its edge) folds however
/// wide the normals are: it seeds no fold round.
constexpr double kConvergedShare = 2.0 / 3.0;

/// Where the offset folded the outer face over itself, per point: `folded`,
/// the corners of the polygons that turned over in it (their normal against
/// judgedNormals) and the points whose wall was not met along their normal;
/// `seeds`, those of them the fold rounds start from: the unmet points, the
/// corners of turned polygons that the directions' convergence folded
/// (kConvergedShare), and every folded point whose first round's band
/// reaches the points beside an open edge (`reachesRim`), where the rounds
/// also keep the rim's strip clear of the faces.
struct Folds {
    std::vector<unsigned char> folded;
    std::vector<unsigned char> seeds;
};

/// Whether the offset along the directions of polygon `c`'s corners (from
/// their inner points to their outer ones), each corner its wall out,
/// keeps less than kConvergedShare of the polygon's area: both areas seen
/// along the directions' sum, the offset's taken with the inner one's sign.
bool foldedByConvergence(const PointCells& links, std::size_t c, const WallOffset& offset)
{
    Vec along {0.0, 0.0, 0.0};
    const std::size_t k = links.cellStart[c];
    Vec moved[3];
    for (std::size_t m = 0; m < 3; ++m) {
        const auto i = static_cast<std::size_t>(links.cellIds[k + m]);
        const Vec d = sub(offset.outer[i], offset.inner[i]);
        const double h = length(d);
        const Vec unit = h > 0.0 ? scale(d, 1.0 / h) : Vec {0.0, 0.0, 0.0};
        along = add(along, unit);
        moved[m] = add(offset.inner[i], scale(unit, length(sub(offset.built[i], offset.inner[i]))));
    }
    const Vec own = polygonNormal(links, offset.inner, k);
    const double before = dot(own, along);
    const double after = dot(cross(sub(moved[1], moved[0]), sub(moved[2], moved[0])), along);
    const double whole = length(own) * length(along);
    return before != 0.0 && whole > 0.0 && std::copysign(before - after, before) > (1.0 - kConvergedShare) * whole;
}

/// Whether polygon `c` of the outer face turned over: 0 kept its side, 1
/// turned over, 2 turned over by the directions' convergence.
unsigned char turnedOver(
    const PointCells& links, const std::vector<Vec>& expected, std::size_t c, const WallOffset& offset)
{
    if (length(expected[c]) > 0.0 && dot(expected[c], polygonNormal(links, offset.outer, links.cellStart[c])) <= 0.0)
        return foldedByConvergence(links, c, offset) ? 2 : 1;
    return 0;
}

/// turnedOver for every polygon.
std::vector<unsigned char> turnedPolygons(
    const PointCells& links, const std::vector<Vec>& expected, const WallOffset& offset)
{
    std::vector<unsigned char> turned(links.cellStart.size() - 1);
    parallelFor(turned.size(), [&](std::size_t c) { turned[c] = turnedOver(links, expected, c, offset); });
    return turned;
}

/// turnedOver again for the polygons around the band `band` (the points of
/// `weight` above 0), the only ones whose corners a placement of the band
/// moved. Each polygon is judged once, by the first of its corners in the
/// band.
void turnAgain(const PointCells& links, const std::vector<Vec>& expected,
    const std::vector<std::size_t>& band, const std::vector<double>& weight, const WallOffset& offset,
    std::vector<unsigned char>& turned)
{
    parallelFor(band.size(), [&](std::size_t k) {
        const std::size_t p = band[k];
        for (std::size_t c = links.start[p]; c < links.start[p + 1]; ++c) {
            const std::size_t cell = links.cells[c];
            const auto* corner = links.cellIds.data() + links.cellStart[cell];
            while (!(weight[static_cast<std::size_t>(*corner)] > 0.0))
                ++corner;
            if (static_cast<std::size_t>(*corner) == p)
                turned[cell] = turnedOver(links, expected, cell, offset);
        }
    });
}

/// Whether point `i` of the outer face is folded, and whether it seeds the
/// fold rounds (Folds), with its polygons turned over as `turned`
/// (turnedOver) tells.
void foldOfPoint(const PointCells& links, const std::vector<unsigned char>& turned,
    const std::vector<unsigned char>& reachesRim, const WallOffset& offset, std::size_t i, Folds& folds)
{
    bool any = false;
    bool converged = false;
    for (std::size_t c = links.start[i]; c < links.start[i + 1]; ++c) {
        const unsigned char t = turned[links.cells[c]];
        any = any || t != 0;
        converged = converged || t == 2;
    }
    folds.folded[i] = any || offset.unmet[i];
    folds.seeds[i] = offset.unmet[i] || (any && (converged || reachesRim[i]));
}

/// The folds of the outer face whose polygons turned over as `turned`
/// (turnedOver) tells.
Folds foldedPoints(const PointCells& links, const std::vector<unsigned char>& turned,
    const std::vector<unsigned char>& reachesRim, const WallOffset& offset)
{
    Folds folds {
        std::vector<unsigned char>(offset.unmet.size()), std::vector<unsigned char>(offset.unmet.size())};
    parallelFor(folds.folded.size(),
        [&](std::size_t i) { foldOfPoint(links, turned, reachesRim, offset, i, folds); });
    return folds;
}

/// The fold guard's clusters in one round: the pieces of its band (points
/// with a weight above 0, joined through shared polygons), numbered in point
/// order of their lowest points; -1 outside the band. `near` lists the
/// band's points and the other corners of their polygons, each once: the
/// only points whose folds a placement of the band can change (its points'
/// walls and the polygons around them) and the only folded points a cluster
/// can tell about (foldedPointsOfClusters). The per-point lists are kept
/// from round to round and hold nothing between rounds (clearClusters): a
/// round reads and writes its band and what lies beside it only.
struct BandClusters {
    std::vector<int> of; ///< per point
    std::vector<unsigned char> listed; ///< per point: whether `near` lists it
    std::vector<std::size_t> near;
    std::vector<std::size_t> stack; ///< the walk's points still to visit
    std::vector<std::size_t> seen; ///< the clusters a folded point tells about
    int count = 0;
};

/// Lists `near` for the band `band` (its points in increasing order).
void listNearBand(const PointCells& links, const std::vector<std::size_t>& band, BandClusters& clusters)
{
    for (const std::size_t p : band)
        forEachPolygonCorner(links, p, [&](std::size_t q) {
            if (!clusters.listed[q]) {
                clusters.listed[q] = 1;
                clusters.near.push_back(q);
            }
        });
}

/// Numbers the pieces of the band `band` (its points in increasing order,
/// those of `weight` above 0): each piece is walked from its lowest point
/// through the polygons around its points.
void numberClusters(const PointCells& links, const std::vector<std::size_t>& band,
    const std::vector<double>& weight, BandClusters& clusters)
{
    for (const std::size_t first : band) {
        if (clusters.of[first] >= 0)
            continue;
        const int cluster = clusters.count++;
        clusters.of[first] = cluster;
        clusters.stack.push_back(first);
        while (!clusters.stack.empty()) {
            const std::size_t p = clusters.stack.back();
            clusters.stack.pop_back();
            forEachPolygonCorner(links, p, [&](std::size_t q) {
                if (weight[q] > 0.0 && clusters.of[q] < 0) {
                    clusters.of[q] = cluster;
                    clusters.stack.push_back(q);
                }
            });
        }
    }
}

/// Empties the per-point lists of the clusters of the band `band`.
void clearClusters(const std::vector<std::size_t>& band, BandClusters& clusters)
{
    for (const std::size_t p : band)
        clusters.of[p] = -1;
    for (const std::size_t q : clusters.near)
        clusters.listed[q] = 0;
    clusters.near.clear();
    clusters.count = 0;
}

/// Calls `visit(point, cluster)` once for every folded point and every
/// cluster it can tell about: the clusters of the band corners of its
/// polygons. Only those points change when a cluster's band is placed anew
/// (a polygon's band corners all lie in one cluster). The points are those
/// `near` lists, in its order.
template <class Visit>
void foldedPointsOfClusters(const PointCells& links, BandClusters& clusters,
    const std::vector<unsigned char>& folded, const Visit& visit)
{
    std::vector<std::size_t>& seen = clusters.seen;
    for (const std::size_t i : clusters.near) {
        if (!folded[i])
            continue;
        seen.clear();
        if (clusters.of[i] >= 0)
            seen.push_back(static_cast<std::size_t>(clusters.of[i]));
        else
            forEachPolygonCorner(links, i, [&](std::size_t q) {
                const int cluster = clusters.of[q];
                if (cluster >= 0
                    && std::find(seen.begin(), seen.end(), static_cast<std::size_t>(cluster)) == seen.end())
                    seen.push_back(static_cast<std::size_t>(cluster));
            });
        for (const std::size_t cluster : seen)
            visit(i, cluster);
    }
}

/// Folded points per cluster (foldedPointsOfClusters).
std::vector<std::size_t> foldsPerCluster(
    const PointCells& links, BandClusters& clusters, const std::vector<unsigned char>& folded)
{
    std::vector<std::size_t> count(static_cast<std::size_t>(clusters.count), 0);
    foldedPointsOfClusters(
        links, clusters, folded, [&](std::size_t, std::size_t cluster) { ++count[cluster]; });
    return count;
}

/// Rounds of the outer face's lift (liftOuterFace).
constexpr int kLiftRounds = 8;
/// A lift smaller than this (mm) is not made: the rounds end once what is
/// left is below what a float file holds.
constexpr double kLiftStepMm = 1e-3;
/// A shell point off the designed surface by more than this share of the
/// wall there lies on the outer face (not in a fold of a tight bend).
constexpr double kOuterFaceShare = 0.5;
/// What a triangle's middle or an edge's may lack of the wall, mm, less
/// than the 0.1 mm a device's stated minimum allows; the wall is lifted by
/// what it lacks beyond.
constexpr double kLiftToleranceMm = 0.08;

} // namespace

namespace {

/// The wall asked at the point of `surface` nearest `q`, and how far `q`
/// lies off it; `away`, when given, gets the way out from that point.
std::pair<double, double> wallAndDistance(const geom::TriangleDistanceTree& surface, const WallOnSurface& wallAt,
    const Vec& q, std::int64_t& hint, Vec* away)
{
    const Vec c = surface.closestPoint(q, hint);
    const Vec u = sub(q, c);
    const double d = length(u);
    if (away != nullptr)
        *away = d > 0.0 ? scale(u, 1.0 / d) : Vec {0.0, 0.0, 0.0};
    return {hint >= 0 ? wallAt(c, surface.triangleIndex(hint)) : 0.0, d};
}

/// `clearance`'s measures sized to `n` points, none measured, when they
/// are not sized so already.
void sizedFor(OuterFaceClearance& clearance, std::size_t n)
{
    if (clearance.off.size() == n)
        return;
    // Grown unwritten and cleared in parallel: fresh pages are first
    // written by every thread, not by one.
    clearance.out.resize(n);
    clearance.off.resize(n);
    clearance.wall.resize(n);
    clearance.measured.resize(n);
    parallelFor(n, [&](std::size_t i) {
        clearance.out[i] = Vec {0.0, 0.0, 0.0};
        clearance.off[i] = 0.0;
        clearance.wall[i] = 0.0;
        clearance.measured[i] = 0;
    });
}

} // namespace

void measureOuterFace(std::span<const Vec> at, std::span<const unsigned char> which,
    const geom::TriangleDistanceTree& surface, const WallOnSurface& wallAt, OuterFaceClearance& into)
{
    const std::size_t n = at.size();
    if (which.size() != n || surface.empty())
        return;
    sizedFor(into, n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const auto& range) {
        std::int64_t hint = -1;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            if (!which[i] || into.measured[i])
                continue;
            Vec away {};
            const auto [wall, d] = wallAndDistance(surface, wallAt, at[i], hint, &away);
            into.off[i] = d;
            into.wall[i] = wall;
            into.out[i] = wall > 0.0 && d >= kOuterFaceShare * wall ? away : Vec {0.0, 0.0, 0.0};
            into.measured[i] = 1;
        }
    });
}

void liftOuterFace(std::span<Vec> at, vtkCellArray* polys, std::span<const unsigned char> movable,
    const geom::TriangleDistanceTree& surface, const WallOnSurface& wallAt, const std::atomic<bool>* cancel,
    OuterFaceClearance clearance)
{
    const std::size_t n = at.size();
    if (n == 0 || polys == nullptr || movable.size() != n || surface.empty() || geom::cancelled(cancel))
        return;
    sizedFor(clearance, n);
    if (clearance.below.size() != n)
        clearance.below.assign(n, 0.0);
    // Every wall wallAt gives lies within the bounds (a weighted mean of
    // corner walls, within its rounding).
    const double wallAtLeast = clearance.leastWall * (1.0 - 1e-12);
    const double wallAtMost = clearance.mostWall * (1.0 + 1e-12);
    const auto& below = clearance.below;
    // A point moves (measureOuterFace) where it lies at least half its wall
    // off the surface: where its bound proves that, it is measured only
    // when one of its triangles needs it.
    const auto surelyMoves
        = [&](std::size_t i) { return wallAtLeast > 0.0 && below[i] >= kOuterFaceShare * wallAtMost; };
    {
        std::vector<unsigned char> now(n);
        parallelFor(n, [&](std::size_t i) {
            now[i] = movable[i] && !clearance.measured[i] && !surelyMoves(i);
        });
        measureOuterFace(at, now, surface, wallAt, clearance);
    }
    const auto& measured = clearance.measured;
    const auto& out = clearance.out;
    const auto& off = clearance.off;
    const auto& asks = clearance.wall;
    const auto movesOut = [&](std::size_t i) {
        const Vec& u = out[i];
        return movable[i] && (!measured[i] || u[0] != 0.0 || u[1] != 0.0 || u[2] != 0.0);
    };
    geom::UnfilledVector<unsigned char> moving(n);
    parallelFor(n, [&](std::size_t i) { moving[i] = movesOut(i); });
    const TriangleCorners faces = trianglesAmong(polys, moving);
    using Corners = std::array<std::size_t, 3>;
    const auto cornersOf = [&](std::size_t f) {
        return Corners {static_cast<std::size_t>(faces[f][0]), static_cast<std::size_t>(faces[f][1]),
            static_cast<std::size_t>(faces[f][2])};
    };
    // A triangle's middle and its edges' midpoints, each with its corners' weights.
    const auto samplesOf = [&](const Corners& corner) {
        const Vec &a = at[corner[0]], &b = at[corner[1]], &e = at[corner[2]];
        return std::array {std::pair {scale(add(add(a, b), e), 1.0 / 3.0), Vec {1.0 / 3, 1.0 / 3, 1.0 / 3}},
            std::pair {scale(add(a, b), 0.5), Vec {0.5, 0.5, 0.0}},
            std::pair {scale(add(b, e), 0.5), Vec {0.0, 0.5, 0.5}},
            std::pair {scale(add(e, a), 0.5), Vec {0.5, 0.0, 0.5}}};
    };
    // The surface lies outside the ball of each corner's distance `offOf`
    // around its place now, so for q = sum w_i p_i and a point s of it,
    // |s - q|^2 = sum w_i |s - p_i|^2 - sum w_i |q - p_i|^2
    // >= sum w_i (d_i^2 - |q - p_i|^2): no point this far off lacks the wall.
    const auto provedClear = [&](const Corners& corner, const Vec& q, const Vec& weight, double bound2,
                                 const auto& offOf) {
        double clear2 = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            const Vec r = sub(q, at[corner[k]]);
            const double d = offOf(corner[k]);
            clear2 += weight[k] * (d * d - dot(r, r));
        }
        return clear2 >= bound2;
    };
    // The thinnest wall its corners ask: a graded wall is not lifted to
    // where it grows thicker. No point farther off the surface than its
    // bound lacks that wall.
    const auto boundOf = [](double wall) { return std::max(wall - kLiftToleranceMm, 0.0); };
    // Per point, how far at most it moved since it was measured: a point is
    // measured before it first moves. Cleared in parallel over fresh pages.
    geom::UnfilledVector<double> moved(n);
    parallelFor(n, [&](std::size_t i) { moved[i] = 0.0; });
    // A triangle asked, with the wall it is judged against and its samples'
    // squared distances below that wall's bound (the bound itself where a
    // sample was proved clear or lies no nearer).
    struct Asked {
        std::size_t f;
        double wall;
        double bound2;
        std::array<double, 4> d2;
    };
    // What a triangle lacks of the wall (`Asked` by `askLack`), from its
    // corners' measures: its samples searched below the wall's bound, those
    // that the corners' distances (less what they moved since) prove clear
    // left out.
    const auto askLack = [&](std::size_t f) {
        const Corners corner = cornersOf(f);
        const double wall = std::min({asks[corner[0]], asks[corner[1]], asks[corner[2]]});
        const double bound = boundOf(wall);
        return Asked {f, wall, bound * bound, {}};
    };
    const auto offOfLack = [&](std::size_t c) { return std::max(off[c] - moved[c], 0.0); };
    const auto lackOf = [&](const Asked& a) {
        // Nearly every point lies farther than the wall would lift: only the
        // search's bound is met there.
        double most = 0.0;
        for (const double d2 : a.d2)
            if (d2 < a.bound2)
                most = std::max(most, a.wall - std::sqrt(d2));
        return most - kLiftToleranceMm > kLiftStepMm ? most - kLiftToleranceMm : 0.0;
    };
    // Whether a triangle with a corner not measured may lack the wall
    // (`Asked` by `askMay`): a sample of it is not proved clear by the
    // corners' bounds and lies nearer the surface than the bound of the
    // largest wall it may ask. Where none does, lackOf finds nothing either:
    // the distances the bounds stand for only grow and its bound only
    // shrinks.
    const auto askMay = [&](std::size_t f) {
        double wall = wallAtMost;
        for (const std::size_t c : cornersOf(f))
            if (measured[c])
                wall = std::min(wall, asks[c]);
        const double bound = boundOf(wall);
        return Asked {f, wall, bound * bound, {}};
    };
    const auto offOfMay = [&](std::size_t c) { return measured[c] ? std::max(off[c] - moved[c], 0.0) : below[c]; };
    const auto mayLack = [](const Asked& a) {
        return std::any_of(a.d2.begin(), a.d2.end(), [&](double d2) { return d2 < a.bound2; });
    };
    // The samples of a run of triangles searched side by side, neighbours
    // with neighbours, in runs of about this many searches: a triangle's
    // middle each time, an edge's midpoint, which both triangles of the edge
    // ask, once while its points stay (the memo, and within a run the search
    // of the same edge, answer as the tree).
    constexpr std::size_t kRunSearches = 32;
    const geom::MidpointDistanceMemo midpoints(surface);
    constexpr std::uint64_t kNoEdge = ~std::uint64_t {0};
    struct Run {
        std::vector<Asked> asked;
        /// The searches: their points, bounds and (for a midpoint) edges.
        std::vector<geom::TriangleDistanceTree::Point> at;
        std::vector<double> bound2;
        std::vector<std::array<std::uint64_t, 2>> edge;
        /// Per sample searched: its triangle in `asked`, the sample, and the
        /// search that answers it.
        std::vector<std::array<std::size_t, 3>> answers;
        std::vector<double> d2;
        void clear()
        {
            asked.clear();
            at.clear();
            bound2.clear();
            edge.clear();
            answers.clear();
        }
    };
    // Adds the triangle `a` to `run`: its samples proved clear by `offOf`
    // answered by the bound, those the memo remembers by their answer.
    // False where none is left to search: `a` is answered then.
    const auto addTo = [&](Run& run, Asked& a, const auto& offOf) {
        const Corners corner = cornersOf(a.f);
        const auto samples = samplesOf(corner);
        const std::size_t index = run.asked.size();
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const auto& [q, weight] = samples[k];
            a.d2[k] = a.bound2;
            if (provedClear(corner, q, weight, a.bound2, offOf))
                continue;
            const geom::TriangleDistanceTree::Point p {q[0], q[1], q[2]};
            std::array<std::uint64_t, 2> edge {kNoEdge, kNoEdge};
            std::size_t by = run.at.size();
            if (k > 0) {
                edge = {std::min(corner[k - 1], corner[k % 3]), std::max(corner[k - 1], corner[k % 3])};
                if (midpoints.recall(p, edge[0], edge[1], a.bound2, a.d2[k]))
                    continue;
                // The same edge's midpoint searched in this run answers.
                for (std::size_t s = 0; s < run.at.size(); ++s)
                    if (run.edge[s] == edge && run.bound2[s] == a.bound2 && run.at[s] == p)
                        by = s;
            }
            if (by == run.at.size()) {
                run.at.push_back(p);
                run.bound2.push_back(a.bound2);
                run.edge.push_back(edge);
            }
            run.answers.push_back({index, k, by});
        }
        if (run.answers.empty() || run.answers.back()[0] != index)
            return false;
        run.asked.push_back(a);
        return true;
    };
    // Searches the run's samples side by side and remembers the midpoints'
    // answers.
    const auto search = [&](Run& run) {
        run.d2.resize(run.at.size());
        surface.closestDistances2Below(run.at.data(), run.bound2.data(), run.at.size(), run.d2.data());
        for (std::size_t s = 0; s < run.at.size(); ++s)
            if (run.edge[s][0] != kNoEdge)
                midpoints.remember(run.at[s], run.edge[s][0], run.edge[s][1], run.bound2[s], run.d2[s]);
        for (const auto& [index, k, by] : run.answers)
            run.asked[index].d2[k] = run.d2[by];
    };
    // The corners of the triangles `which` marks, measured where they are
    // not yet: the few triangles marked are listed in parallel first.
    std::vector<std::size_t> marked;
    const auto measureCorners = [&](const std::vector<unsigned char>& which) {
        geom::indicesWhereInto(faces.size(), [&](std::size_t f) { return which[f] != 0; }, marked);
        if (marked.empty())
            return;
        std::vector<unsigned char> wanted(n, 0);
        bool any = false;
        for (const std::size_t f : marked)
            for (const std::size_t c : cornersOf(f))
                if (!measured[c]) {
                    wanted[c] = 1;
                    any = true;
                }
        if (any)
            measureOuterFace(at, wanted, surface, wallAt, clearance);
    };
    // Each round's assessment writes every triangle's lack before it is
    // read; the pushes are cleared each round in parallel, over fresh pages
    // the first time.
    geom::UnfilledVector<double> lack(faces.size());
    geom::UnfilledVector<double> push(n);
    std::vector<std::size_t> lacking;
    // What the triangles `which` marks lack of the wall (the others lack
    // nothing): one with a corner not measured is measured only where it
    // may lack it.
    const auto assess = [&](const std::vector<unsigned char>& which) {
        std::vector<unsigned char> unsure(faces.size(), 0);
        // A run's triangles judged once their samples are searched: what
        // they lack, or whether they may lack the wall.
        const auto judge = [&](Run& run, bool may) {
            search(run);
            for (const Asked& a : run.asked) {
                if (may)
                    unsure[a.f] = mayLack(a);
                else
                    lack[a.f] = lackOf(a);
            }
            run.clear();
        };
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size()), [&](const auto& range) {
            Run lacks;
            Run mays;
            for (std::size_t f = range.begin(); f != range.end(); ++f) {
                lack[f] = 0.0;
                if (!which[f])
                    continue;
                const Corners corner = cornersOf(f);
                if (measured[corner[0]] && measured[corner[1]] && measured[corner[2]]) {
                    if (Asked a = askLack(f); !addTo(lacks, a, offOfLack))
                        lack[f] = lackOf(a);
                }
                else if (Asked a = askMay(f); !addTo(mays, a, offOfMay))
                    unsure[f] = mayLack(a);
                if (lacks.at.size() >= kRunSearches)
                    judge(lacks, false);
                if (mays.at.size() >= kRunSearches)
                    judge(mays, true);
            }
            judge(lacks, false);
            judge(mays, true);
        });
        measureCorners(unsure);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size()), [&](const auto& range) {
            Run lacks;
            for (std::size_t f = range.begin(); f != range.end(); ++f) {
                if (!unsure[f])
                    continue;
                if (Asked a = askLack(f); !addTo(lacks, a, offOfLack))
                    lack[f] = lackOf(a);
                if (lacks.at.size() >= kRunSearches)
                    judge(lacks, false);
            }
            judge(lacks, false);
        });
    };
    // A later round measures again only the triangles with a corner that
    // moved. A pushed point was measured (a corner of a triangle that lacked
    // the wall); its unmoved neighbours may not be.
    std::vector<unsigned char> asked(faces.size(), 1);
    for (int round = 0; round < kLiftRounds && !geom::cancelled(cancel); ++round) {
        assess(asked);
        parallelFor(n, [&](std::size_t i) { push[i] = 0.0; });
        // Few triangles lack the wall: they are listed in parallel, and only
        // theirs push their corners (the largest lack of a corner's
        // triangles, in any order).
        geom::indicesWhereInto(faces.size(), [&](std::size_t f) { return lack[f] > 0.0; }, lacking);
        for (const std::size_t f : lacking)
            for (const vtkIdType id : faces[f]) {
                double& p = push[static_cast<std::size_t>(id)];
                p = std::max(p, lack[f]);
            }
        if (lacking.empty())
            break;
        parallelFor(n, [&](std::size_t i) {
            if (push[i] > 0.0) {
                at[i] = add(at[i], scale(out[i], push[i]));
                // The push, with a margin over the rounding of the step.
                moved[i] += push[i] * (1.0 + 1e-12) + 1e-9 * roundingScale(at[i]);
            }
        });
        parallelFor(faces.size(), [&](std::size_t f) {
            asked[f] = push[static_cast<std::size_t>(faces[f][0])] > 0.0
                || push[static_cast<std::size_t>(faces[f][1])] > 0.0 || push[static_cast<std::size_t>(faces[f][2])] > 0.0;
        });
    }
}

namespace {

/// Most steps of placing a point off the surface's nearest point
/// (offNearest): inside a right-angled crease two steps meet both of its
/// sides; inside a narrower V each step climbs less of the way.
constexpr int kNearestSteps = 24;

/// Unmet points within this many walls of an open edge are left to the rim
/// closing, whose strips start from them and whose smoothing and clean-up
/// reach this far: placed off their nearest points, the points beside the
/// holes cut through an AFO's sole left 111 pairs of its faces crossing.
constexpr double kLeftBesideRimsWalls = 2.0;

/// Rounds of easing the points offNearest placed along the outer face
/// (placeUnmet). Without them the floor's points beside a side, which all
/// reach the crease of the two offsets, left the outer face of a noisy side
/// 8 mm high on a floor crossing itself in 3,114 pairs of triangles before
/// the rim closing's clean-up; after 12 rounds, in 226.
constexpr int kEaseRounds = 12;

/// The point `wall` off the surface that `start` (nearer it than the wall)
/// reaches stepping away from the surface's nearest point: each step puts
/// the point the wall from the nearest point of the last, along the way
/// from that point to it (`fallback` where it lies on the surface). Inside
/// a concave corner the steps climb to where it lies the wall off both
/// sides: the outer face there is the boundary of the balls of the wall's
/// radius around the surface. A point already the wall off stays. `measured`
/// gets the distance measured at the answer's point (NaN where the last step
/// moved on from its measure).
Vec offNearest(const geom::TriangleDistanceTree& surface, const Vec& start, const Vec& fallback, double wall,
    std::int64_t& hint, double& measured)
{
    Vec x = start;
    measured = std::numeric_limits<double>::quiet_NaN();
    for (int step = 0; step < kNearestSteps; ++step) {
        const Vec c = surface.closestPoint(x, hint);
        const Vec away = sub(x, c);
        const double d = length(away);
        if (d >= wall - kWallToleranceMm) {
            measured = d;
            break;
        }
        x = add(c, scale(d > 1e-9 ? scale(away, 1.0 / d) : fallback, wall));
    }
    return x;
}

/// The points of `offset` whose wall was not met along their normal after
/// the fold rounds, placed the wall off the surface by its nearest points
/// (offNearest) and eased along the outer face: where a side meets a floor
/// in a crease, the floor's points beside the side all reach the crease of
/// the two offsets. There each such point moves to the middle of its
/// neighbours on the outer face,
/// and again the wall off the surface where that middle is nearer it, so
/// that the outer face rounds over the crease, thicker than the wall there
/// rather than folded. The points within kLeftBesideRimsWalls of an open
/// edge of `designed`, and every other point, keep their places.
void placeUnmet(WallOffset& offset, const std::vector<Vec>& normal, vtkPolyData* designed,
    const std::atomic<bool>* cancel)
{
    const std::vector<Vec>& inner = offset.inner;
    std::vector<std::size_t> unmet
        = indicesWhere(offset.unmet.size(), [&](std::size_t i) { return offset.unmet[i] != 0; });
    if (unmet.empty())
        return;
    double largestWall = 0.0;
    for (const std::size_t i : unmet)
        largestWall = std::max(largestWall, length(sub(offset.built[i], inner[i])));
    const std::vector<unsigned char> besideRim
        = nearOpenEdges(offset.links, designed, inner, kLeftBesideRimsWalls * largestWall).within;
    std::erase_if(unmet, [&](std::size_t i) { return besideRim[i] != 0; });
    if (unmet.empty())
        return;
    std::vector<Vec>& outer = offset.outer;
    std::vector<double> wall(unmet.size());
    std::vector<Vec> way(unmet.size());
    std::vector<double> measured(unmet.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, unmet.size(), 256),
        [&](const tbb::blocked_range<std::size_t>& range) {
            std::int64_t hint = -1;
            for (std::size_t k = range.begin(); k != range.end(); ++k) {
                const std::size_t i = unmet[k];
                wall[k] = length(sub(offset.built[i], inner[i]));
                const Vec d = sub(outer[i], inner[i]);
                const double h = length(d);
                way[k] = h > 1e-300 ? scale(d, 1.0 / h) : normal[i];
                outer[i] = offNearest(offset.surface, outer[i], way[k], wall[k], hint, measured[k]);
            }
        });
    std::vector<Vec> eased(unmet.size());
    for (int round = 0; round < kEaseRounds && !geom::cancelled(cancel); ++round) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, unmet.size(), 256),
            [&](const tbb::blocked_range<std::size_t>& range) {
                std::int64_t hint = -1;
                for (std::size_t k = range.begin(); k != range.end(); ++k) {
                    const std::size_t i = unmet[k];
                    eased[k] = outer[i];
                    Vec sum {0.0, 0.0, 0.0};
                    double count = 0.0;
                    forEachPolygonCorner(offset.links, i, [&](std::size_t q) {
                        if (q != i) {
                            sum = add(sum, outer[q]);
                            count += 1.0;
                        }
                    });
                    if (count > 0.0) {
                        double at = 0.0;
                        eased[k] = offNearest(offset.surface, scale(sum, 1.0 / count), way[k], wall[k], hint, at);
                        measured[k] = at;
                    }
                }
            });
        parallelFor(unmet.size(), [&](std::size_t k) { outer[unmet[k]] = eased[k]; });
    }
    if (!offset.measuredOff.empty())
        parallelFor(unmet.size(), [&](std::size_t k) {
            offset.measuredAt[unmet[k]] = outer[unmet[k]];
            offset.measuredOff[unmet[k]] = measured[k];
        });
}

} // namespace

bool offsetAlongLowPassNormals(const PointCells& links, vtkPolyData* designed, const std::vector<Vec>& inner,
    std::vector<Vec>& outer, const std::atomic<bool>* cancel, OffsetKept* kept)
{
    if (inner.size() != outer.size() || inner.empty() || links.cellStart.size() < 2)
        return true;
    // The normals and the tree are made side by side: neither needs the
    // other, and each has steps that run on one thread. The pieces' sides
    // need the normals and the face's pieces only: they are found beside
    // the tree too, isolated as the normals are, and the pieces beside the
    // normals, so that only the sums are left once the normals end. The copy
    // of the build's outer points and the placement's lists, an entry per
    // point each filled on one thread over fresh pages, need none of them:
    // they are made beside them too, the copy before the sides that read it.
    std::vector<Vec> built;
    std::vector<Vec> normal;
    std::vector<double> side;
    bool smoothed = false;
    std::shared_ptr<const geom::TriangleDistanceTree> tree;
    std::vector<unsigned char> unmet;
    std::vector<Vec> measuredAt;
    std::vector<double> measuredOff;
    std::vector<std::size_t> all;
    tbb::parallel_invoke(
        [&] {
            std::vector<int> piece;
            tbb::this_task_arena::isolate([&] {
                tbb::parallel_invoke([&] { piece = componentLabels(links, inner.size()); },
                    [&] { smoothed = lowPassNormals(links, inner, normal, cancel); },
                    [&] { built = outer; });
            });
            if (smoothed && !geom::cancelled(cancel))
                tbb::this_task_arena::isolate([&] { side = pieceSides(piece, inner, built, normal); });
        },
        [&] { tree = std::make_shared<const geom::TriangleDistanceTree>(designed); },
        [&] {
            unmet.assign(inner.size(), 0);
            if (kept != nullptr) {
                measuredAt.resize(inner.size());
                measuredOff.assign(inner.size(), std::numeric_limits<double>::quiet_NaN());
            }
            all.resize(inner.size());
            std::iota(all.begin(), all.end(), std::size_t {0});
        });
    if (!smoothed)
        return false;
    const geom::TriangleDistanceTree& surface = *tree;
    if (surface.empty() || geom::cancelled(cancel))
        return !geom::cancelled(cancel);
    WallOffset offset {
        surface, links, inner, built, side, outer, std::move(unmet), std::move(measuredAt), std::move(measuredOff)};
    // What the outer polygons are judged against needs only the inner face:
    // it is made while the face is placed.
    std::vector<Vec> expected;
    std::vector<unsigned char> reachesRim;
    tbb::parallel_invoke([&] { offset.place(all, normal, cancel); },
        [&] {
            double largestWall = 0.0;
            for (std::size_t i = 0; i < inner.size(); ++i)
                largestWall = std::max(largestWall, length(sub(built[i], inner[i])));
            // The first round's band reaches this far from its seeds, and
            // the points beside the rims lie within it of the rims: a fold
            // twice as far from every rim moves none of them.
            const double band = 2.0 * kFoldRadiusWalls * largestWall;
            NearOpenEdges near = nearOpenEdges(links, designed, inner, band);
            expected = judgedNormals(links, inner, normal, near.within);
            reachesRim = std::move(near.withinTwice);
        });
    // Inside a bend tighter than the wall (the front of an ankle) the offset
    // directions of both sides meet before the wall's distance and the outer
    // face folds over itself. There the normals are averaged again over a
    // radius of a few walls, wider each round, in a band around the fold that
    // eases back into the normals beside it, and the band is placed anew
    // (still the wall off the surface: the envelope of the bend's offset).
    // Elsewhere nothing moves. Each piece of the band (a cluster of folds) is
    // judged by itself: one that unfolds needs no further round, and one of
    // kFoldClusterFloor folded points or more that two rounds did not rid of
    // a hundredth of its folded points keeps its placement and seeds no
    // further rounds: wider normals do not unfold it (a scan's noise turning
    // slivers over along the face), they only move the face around it.
    // Away from the open edges only the folds the directions' convergence
    // makes seed the rounds (foldedByConvergence): on a noisy scan the
    // slivers its noise turns over are spread over the whole face, and a band
    // around each of them covered all of it. A fold whose first band reaches
    // the points beside a rim seeds the rounds wherever it lies: its band
    // moves those points (the folds along a sole's square edge help clear
    // the strips of the holes cut through it).
    std::vector<unsigned char> turned = turnedPolygons(links, expected, offset);
    Folds folds = foldedPoints(links, turned, reachesRim, offset);
    std::vector<unsigned char>& folded = folds.folded;
    std::vector<unsigned char> foldedBefore = folded;
    std::vector<unsigned char> settled(inner.size(), 0);
    BandClusters clusters {
        std::vector<int>(inner.size(), -1), std::vector<unsigned char>(inner.size(), 0), {}, {}, {}, 0};
    for (int round = 0; round < kFoldRounds && !geom::cancelled(cancel); ++round) {
        const std::vector<vtkIdType> seeds = geom::indicesWhere<vtkIdType>(
            folded.size(), [&](std::size_t i) { return folds.seeds[i] && !settled[i]; });
        double wall = 0.0;
        for (const vtkIdType seed : seeds)
            wall = std::max(wall,
                length(sub(built[static_cast<std::size_t>(seed)], inner[static_cast<std::size_t>(seed)])));
        if (seeds.empty())
            break;
        const double radius = wall * kFoldRadiusWalls * std::pow(1.5, round);
        // The band is walked out from the seeds while the normals its
        // points are averaged over are filed: the filing needs the radius
        // only. The band's clusters and their folds so far are counted while
        // the band is placed anew: the placement needs neither, and they
        // read none of what it writes. The first round judges no cluster.
        std::vector<double> weight;
        std::vector<std::size_t> band;
        std::optional<geom::NormalsNearby> nearby;
        tbb::parallel_invoke(
            [&] {
                weight = rimBandWeights(links, {seeds}, inner, 2.0 * radius);
                band = geom::indicesWhere(weight.size(), [&](std::size_t i) { return weight[i] > 0.0; });
            },
            [&] { nearby.emplace(inner, radius / 4.0, normal); });
        std::vector<std::size_t> before;
        std::vector<std::size_t> twoAgo;
        tbb::parallel_invoke(
            [&] {
                listNearBand(links, band, clusters);
                if (round == 0)
                    return;
                numberClusters(links, band, weight, clusters);
                before = foldsPerCluster(links, clusters, folded);
                twoAgo = foldsPerCluster(links, clusters, foldedBefore);
            },
            [&] {
                const std::vector<Vec> averaged = nearby->average(inner, band, radius, normal, cancel);
                if (geom::cancelled(cancel))
                    return;
                parallelFor(band.size(), [&](std::size_t k) {
                    const std::size_t i = band[k];
                    const Vec blend = add(scale(normal[i], 1.0 - weight[i]), scale(averaged[k], weight[i]));
                    const double len = length(blend);
                    normal[i] = len > 1e-300 ? scale(blend, 1.0 / len) : averaged[k];
                });
                offset.place(band, normal, cancel);
            });
        if (geom::cancelled(cancel))
            return false;
        // Only the points `near` lists can fold or unfold: the folds
        // elsewhere stay as they were.
        foldedBefore = folded;
        turnAgain(links, expected, band, weight, offset, turned);
        parallelFor(clusters.near.size(),
            [&](std::size_t k) { foldOfPoint(links, turned, reachesRim, offset, clusters.near[k], folds); });
        if (round > 0) {
            const std::vector<std::size_t> after = foldsPerCluster(links, clusters, folded);
            std::vector<unsigned char> stuck(static_cast<std::size_t>(clusters.count), 0);
            for (std::size_t k = 0; k < stuck.size(); ++k)
                stuck[k] = before[k] >= kFoldClusterFloor && 100 * after[k] >= 99 * twoAgo[k];
            foldedPointsOfClusters(links, clusters, folded, [&](std::size_t i, std::size_t cluster) {
                if (stuck[cluster])
                    settled[i] = 1;
            });
        }
        clearClusters(band, clusters);
    }
    if (geom::cancelled(cancel))
        return false;
    placeUnmet(offset, normal, designed, cancel);
    if (kept != nullptr && !geom::cancelled(cancel))
        *kept = {std::move(tree), std::move(offset.measuredAt), std::move(offset.measuredOff)};
    return !geom::cancelled(cancel);
}

} // namespace volume::pipeline::builder_detail
