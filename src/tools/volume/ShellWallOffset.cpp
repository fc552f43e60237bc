// Rim mode of VolumeBuilder::closeRim: the outer face rebuilt on the set
// wall's distance from the inner face, along low-pass normals, so that the
// noise of a scan cannot fold it.
#include "tools/volume/VolumeBuilderDetail.h"

#include "tools/geom/FilterCancel.h"
#include "tools/geom/TriangleDistanceTree.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace volume::pipeline::builder_detail {
namespace {

/// The normals are averaged over about this radius (mm): wider than the
/// bumps of a scanner's noise (a few tenths of a millimetre high, one or two
/// millimetres apart), far narrower than the shape of a limb.
constexpr double kLowPassRadiusMm = 2.0;

/// The outer face's distance from the inner face is met to this (mm): a
/// thousandth of a printer's layer.
constexpr double kWallToleranceMm = 1e-4;

/// Area-weighted point normals of the face (the polygons' first three
/// corners), not normalised.
std::vector<Vec> areaNormals(const PointCells& links, const std::vector<Vec>& at)
{
    const std::size_t cells = links.cellStart.size() - 1;
    std::vector<Vec> cellNormal(cells);
    parallelFor(cells, [&](std::size_t c) {
        const std::size_t k = links.cellStart[c];
        if (links.cellStart[c + 1] - k < 3) {
            cellNormal[c] = {0.0, 0.0, 0.0};
            return;
        }
        const Vec& a = at[static_cast<std::size_t>(links.cellIds[k])];
        cellNormal[c] = cross(sub(at[static_cast<std::size_t>(links.cellIds[k + 1])], a),
            sub(at[static_cast<std::size_t>(links.cellIds[k + 2])], a));
    });
    std::vector<Vec> normal(at.size());
    parallelFor(at.size(), [&](std::size_t i) {
        Vec sum {0.0, 0.0, 0.0};
        for (std::size_t c = links.start[i]; c < links.start[i + 1]; ++c)
            sum = add(sum, cellNormal[links.cells[c]]);
        normal[i] = sum;
    });
    return normal;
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

/// Unit normals averaged over about kLowPassRadiusMm (Jacobi passes of
/// averaging over the polygons around each point, as many as that radius
/// needs at the face's edge length, 4 to 96). False when cancelled.
bool lowPassNormals(const PointCells& links, const std::vector<Vec>& at, std::vector<Vec>& normal,
    const std::atomic<bool>* cancel)
{
    normal = areaNormals(links, at);
    const double edge = typicalEdge(links, at);
    const double reach = edge > 0.0 ? kLowPassRadiusMm / edge : 0.0;
    const int passes = std::clamp(static_cast<int>(std::ceil(2.0 * reach * reach)), 4, 96);
    const auto unit = [](Vec v) {
        const double len = length(v);
        return len > 1e-300 ? scale(v, 1.0 / len) : Vec {0.0, 0.0, 0.0};
    };
    parallelFor(at.size(), [&](std::size_t i) { normal[i] = unit(normal[i]); });
    std::vector<Vec> copy(at.size());
    for (int pass = 0; pass < passes; ++pass) {
        if (geom::cancelled(cancel))
            return false;
        copy.swap(normal);
        parallelFor(at.size(), [&](std::size_t i) {
            Vec sum = copy[i];
            for (std::size_t c = links.start[i]; c < links.start[i + 1]; ++c) {
                const std::size_t cell = links.cells[c];
                for (std::size_t k = links.cellStart[cell]; k < links.cellStart[cell + 1]; ++k)
                    sum = add(sum, copy[static_cast<std::size_t>(links.cellIds[k])]);
            }
            normal[i] = unit(sum);
        });
    }
    return true;
}

/// How far along `normal` (unit) from `from`, a point of the designed
/// surface, the surface is `wall` away: Newton steps on the distance along
/// that line, from `wall` on (at most 8). `wall` itself when the line runs
/// nearly along the surface or the answer strays more than half the wall
/// from it (another part of the surface is nearer than the wall: a gap
/// narrower than two walls, the inside of a bend tighter than the wall).
double heightOfWall(const geom::TriangleDistanceTree& designed, const Vec& from, const Vec& normal,
    double wall, std::int64_t& hint)
{
    double s = wall;
    for (int step = 0; step < 8; ++step) {
        const Vec x = add(from, scale(normal, s));
        const Vec away = sub(x, designed.closestPoint(x, hint));
        const double d = length(away);
        const double miss = d - wall;
        if (std::abs(miss) <= kWallToleranceMm)
            break;
        // Along the line the distance grows by the cosine between the line
        // and the way away from the surface.
        const double slope = d > 1e-9 ? dot(normal, away) / d : 0.0;
        if (slope < 0.3)
            return wall;
        s -= miss / slope;
        if (std::abs(s - wall) > 0.5 * wall)
            return wall;
    }
    return s;
}

} // namespace

bool offsetAlongLowPassNormals(const PointCells& links, vtkPolyData* designed, const std::vector<Vec>& inner,
    std::vector<Vec>& outer, const std::atomic<bool>* cancel)
{
    if (inner.size() != outer.size() || inner.empty() || links.cellStart.size() < 2)
        return true;
    std::vector<Vec> normal;
    if (!lowPassNormals(links, inner, normal, cancel))
        return false;
    const geom::TriangleDistanceTree surface(designed);
    if (surface.empty() || geom::cancelled(cancel))
        return !geom::cancelled(cancel);
    // One hint per chunk: neighbouring points have neighbouring answers.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, inner.size(), 2048),
        [&](const tbb::blocked_range<std::size_t>& range) {
            if (geom::cancelled(cancel))
                return;
            std::int64_t hint = -1;
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                const Vec offset = sub(outer[i], inner[i]);
                const double wall = length(offset);
                Vec n = normal[i];
                if (wall <= 1e-6 || length(n) < 0.5)
                    continue; // no wall, or normals that cancel out: the build's offset stays
                if (dot(n, offset) < 0.0) // the build's side of the surface
                    n = scale(n, -1.0);
                outer[i] = add(inner[i], scale(n, heightOfWall(surface, inner[i], n, wall, hint)));
            }
        });
    return !geom::cancelled(cancel);
}

} // namespace volume::pipeline::builder_detail
