// Rim mode of VolumeBuilder::closeRim: a bulging strip from every inner
// boundary loop to the matching outer loop (Hermite section).
#include "tools/volume/VolumeBuilderDetail.h"

#include "tools/geom/Smoothstep.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>

namespace volume::pipeline::builder_detail {
namespace {

constexpr double kLongLoopMm = 60.0; ///< loops at least this long bulge away from the surface

/// A loop's direction at a vertex is taken over this many walls either way.
constexpr double kTangentWindowWalls = 0.2;

/// A loop with its near-coincident runs merged: `kept` are the vertices that
/// carry the strip, `merged` pairs every dropped vertex with the kept one it
/// was merged into.
struct MergedLoop {
    std::vector<vtkIdType> kept;
    std::vector<std::pair<vtkIdType, vtkIdType>> merged; ///< (dropped, kept)
};

/// Drops vertices within `tolerance` of the last kept one (and the last kept
/// one when it is that close to the first).
MergedLoop mergeRuns(const std::vector<vtkIdType>& loop, const std::vector<Vec>& inner, double tolerance)
{
    MergedLoop out;
    const auto near = [&](vtkIdType a, vtkIdType b) {
        return length(sub(inner[static_cast<std::size_t>(a)], inner[static_cast<std::size_t>(b)]))
            <= tolerance;
    };
    for (const vtkIdType id : loop) {
        if (!out.kept.empty() && near(id, out.kept.back())) {
            out.merged.emplace_back(id, out.kept.back());
            continue;
        }
        out.kept.push_back(id);
    }
    if (out.kept.size() > 1 && near(out.kept.back(), out.kept.front())) {
        const vtkIdType last = out.kept.back();
        out.kept.pop_back();
        for (auto& [dropped, into] : out.merged)
            if (into == last)
                into = out.kept.front();
        out.merged.emplace_back(last, out.kept.front());
    }
    return out;
}

/// Moves every dropped vertex of a merged loop onto the vertex it was merged
/// into, on both faces. The strip leaves the dropped vertices out, so their
/// face edges would stay open; the assembly joins them to their partners
/// (RimStrips::welds), on which they then lie, and the sliver between the two
/// collapses.
void weldMergedVertices(const MergedLoop& loop, std::vector<Vec>& inner, std::vector<Vec>& outer)
{
    for (const auto& [dropped, into] : loop.merged) {
        inner[static_cast<std::size_t>(dropped)] = inner[static_cast<std::size_t>(into)];
        outer[static_cast<std::size_t>(dropped)] = outer[static_cast<std::size_t>(into)];
    }
}

Vec newellNormal(const std::vector<Vec>& p)
{
    Vec n {0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec& a = p[i];
        const Vec& b = p[(i + 1) % p.size()];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

/// One pass of averaging each entry of a loop's `values` with its two
/// neighbours (1/4, 1/2, 1/4), scaled by `amount`.
void smoothAlongLoop(std::vector<Vec>& values, double amount)
{
    const std::size_t n = values.size();
    const std::vector<Vec> copy = values;
    for (std::size_t j = 0; j < n; ++j) {
        const Vec lap = sub(add(copy[(j + n - 1) % n], copy[(j + 1) % n]), scale(copy[j], 2.0));
        values[j] = add(copy[j], scale(lap, 0.25 * amount));
    }
}

/// Pulls spikes onto their neighbours' midpoint once, then 4 Laplacian passes.
void smoothLoop(std::vector<Vec>& p)
{
    const std::size_t n = p.size();
    if (n < 4)
        return;
    double meanEdge = 0.0;
    for (std::size_t j = 0; j < n; ++j)
        meanEdge += length(sub(p[(j + 1) % n], p[j]));
    meanEdge /= static_cast<double>(n);
    for (std::size_t j = 0; j < n; ++j) {
        const Vec mid = scale(add(p[(j + n - 1) % n], p[(j + 1) % n]), 0.5);
        if (length(sub(p[j], mid)) > 2.0 * meanEdge)
            p[j] = mid;
    }
    for (int pass = 0; pass < 4; ++pass)
        smoothAlongLoop(p, 1.0);
}

Vec normalised(const Vec& v, double minLength)
{
    const double len = length(v);
    return len > minLength ? scale(v, 1.0 / len) : Vec {0.0, 0.0, 0.0};
}

/// Unit tangents of a closed loop: at each vertex the chord from the point
/// `window` back along the loop to the point `window` ahead (at most half the
/// loop either way), so that the short, uneven edges a cut leaves along an
/// opening do not turn it.
std::vector<Vec> loopTangents(const std::vector<Vec>& p, double window)
{
    const std::size_t n = p.size();
    std::vector<double> edge(n);
    for (std::size_t j = 0; j < n; ++j)
        edge[j] = length(sub(p[(j + 1) % n], p[j]));
    std::vector<Vec> tangent(n);
    for (std::size_t j = 0; j < n; ++j) {
        std::size_t ahead = j, back = j;
        double along = 0.0;
        for (std::size_t step = 0; step < n / 2 && along < window; ++step) {
            along += edge[ahead];
            ahead = (ahead + 1) % n;
        }
        along = 0.0;
        for (std::size_t step = 0; step < n / 2 && along < window; ++step) {
            back = (back + n - 1) % n;
            along += edge[back];
        }
        tangent[j] = normalised(sub(p[ahead], p[back]), 1e-12);
    }
    return tangent;
}

/// Rough directions from the surface into the opening, one per loop vertex:
/// towards the loop's centroid on short loops (holes), away from the
/// vertex's neighbours on the face on long ones. Only their side counts.
std::vector<Vec> openingHints(const PointCells& links, const std::vector<vtkIdType>& ids,
    const std::vector<Vec>& allInner, const std::vector<Vec>& p0, bool longLoop)
{
    const std::size_t n = ids.size();
    Vec centroid {0.0, 0.0, 0.0};
    for (const auto& p : p0)
        centroid = add(centroid, p);
    centroid = scale(centroid, 1.0 / static_cast<double>(n));
    std::vector<Vec> hint(n, Vec {0.0, 0.0, 0.0});
    for (std::size_t j = 0; j < n; ++j) {
        if (!longLoop) {
            hint[j] = normalised(sub(centroid, p0[j]), 1e-12);
            continue;
        }
        const auto id = static_cast<std::size_t>(ids[j]);
        Vec sum {0.0, 0.0, 0.0};
        std::size_t count = 0;
        for (std::size_t c = links.start[id]; c < links.start[id + 1]; ++c) {
            const std::size_t cell = links.cells[c];
            for (std::size_t k = links.cellStart[cell]; k < links.cellStart[cell + 1]; ++k) {
                const auto other = static_cast<std::size_t>(links.cellIds[k]);
                if (other == id)
                    continue;
                sum = add(sum, allInner[other]);
                ++count;
            }
        }
        if (count > 0)
            hint[j] = normalised(sub(p0[j], scale(sum, 1.0 / static_cast<double>(count))), 1e-12);
    }
    return hint;
}

/// Unit directions from the surface into the opening, perpendicular to the
/// wall and to the loop: the normal of the strip's section plane at each
/// vertex. The side is the loop's, one for all its vertices (the face lies
/// on one side of its own boundary all the way round), taken from the
/// opening hints. Perpendicular to the wall alone is not enough: where the
/// outer rim is displaced along the loop from the inner one (a hole across
/// the sole's square edge, where the outer face rounds the corner) the
/// centroid's direction without its wall part ran nearly along the loop,
/// and the strip's rows just above a face slid over their neighbours'
/// (crossing pairs of the strip's first rows and with the face beside it).
std::vector<Vec> rimDirections(const PointCells& links, const std::vector<vtkIdType>& ids,
    const std::vector<Vec>& allInner, const std::vector<Vec>& p0, const std::vector<Vec>& p1,
    double perimeter, double w0)
{
    const std::size_t n = ids.size();
    const bool longLoop = perimeter >= kLongLoopMm;
    const std::vector<Vec> hint = openingHints(links, ids, allInner, p0, longLoop);
    const std::vector<Vec> along = loopTangents(p0, kTangentWindowWalls * w0);
    std::vector<Vec> e(n), d(n);
    double side = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        e[j] = normalised(sub(p1[j], p0[j]), 1e-12);
        d[j] = normalised(cross(along[j], e[j]), 1e-9);
        side += dot(d[j], hint[j]);
    }
    if (side < 0.0)
        for (auto& v : d)
            v = scale(v, -1.0);
    if (longLoop)
        for (int pass = 0; pass < 6; ++pass) {
            const std::vector<Vec> copy = d;
            for (std::size_t j = 0; j < n; ++j) {
                const Vec sum = add(add(copy[(j + n - 1) % n], copy[j]), copy[(j + 1) % n]);
                if (length(sum) > 1e-9)
                    d[j] = normalised(sum, 0.0);
            }
        }
    for (std::size_t j = 0; j < n; ++j)
        d[j] = normalised(sub(d[j], scale(e[j], dot(d[j], e[j]))), 1e-9);
    return d;
}

/// 1 on straight runs, easing to 0 at turns of 90 degrees or more (long loops).
std::vector<double> cornerWeights(const std::vector<Vec>& p0, double perimeter)
{
    const std::size_t n = p0.size();
    std::vector<double> weight(n, 1.0);
    if (perimeter >= kLongLoopMm)
        for (std::size_t j = 0; j < n; ++j) {
            const Vec a = sub(p0[(j + 1) % n], p0[j]);
            const Vec c = sub(p0[j], p0[(j + n - 1) % n]);
            const double la = length(a), lc = length(c);
            if (la < 1e-9 || lc < 1e-9)
                continue;
            const double x = std::clamp(dot(a, c) / (la * lc) / 0.7, 0.0, 1.0);
            weight[j] = x * x * (3.0 - 2.0 * x);
        }
    for (int pass = 0; pass < 3; ++pass) {
        const std::vector<double> copy = weight;
        for (std::size_t j = 0; j < n; ++j)
            weight[j] = 0.25 * copy[(j + n - 1) % n] + 0.5 * copy[j] + 0.25 * copy[(j + 1) % n];
    }
    return weight;
}

/// Per loop vertex, the distance to the nearest part of the same loop that
/// comes back towards it: a vertex within `reach` of it on the inner face
/// whose way along the loop is more than kReturnRatio times their distance
/// (the nearer of the two faces' distances counts). Infinite where none is. Across the narrow tip of an
/// opening (a hole cut over the sole's fan of needle triangles leaves
/// wedges under a millimetre wide) this is the gap the strips of both sides
/// bulge into.
std::vector<double> loopClearance(const std::vector<Vec>& p0, const std::vector<Vec>& p1, double reach)
{
    constexpr double kReturnRatio = 1.5;
    const std::size_t n = p0.size();
    std::vector<double> arc(n + 1, 0.0);
    for (std::size_t j = 0; j < n; ++j)
        arc[j + 1] = arc[j] + length(sub(p0[(j + 1) % n], p0[j]));
    const double perimeter = arc[n];
    std::vector<double> clearance(n, std::numeric_limits<double>::infinity());
    if (!(reach > 0.0))
        return clearance;
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    writePoints(cloud, p0);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    auto near = vtkSmartPointer<vtkIdList>::New();
    for (std::size_t j = 0; j < n; ++j) {
        double centre[3] = {p0[j][0], p0[j][1], p0[j][2]};
        locator->FindPointsWithinRadius(reach, centre, near);
        for (vtkIdType m = 0; m < near->GetNumberOfIds(); ++m) {
            const auto k = static_cast<std::size_t>(near->GetId(m));
            const double d = std::min(length(sub(p0[k], p0[j])), length(sub(p1[k], p1[j])));
            const double way = std::abs(arc[k] - arc[j]);
            if (d < clearance[j] && std::min(way, perimeter - way) > kReturnRatio * d)
                clearance[j] = d;
        }
    }
    return clearance;
}

/// Shortens the section tangents where the loop comes back near itself:
/// a section bulges a quarter of its tangent at mid-strip, and there each
/// side keeps to a quarter of the gap (loopClearance), the cap eased back
/// to none along the loop over the longest tangent's length.
void capBulgeAtNarrowTips(const std::vector<Vec>& p0, const std::vector<Vec>& p1, std::vector<Vec>& tangent)
{
    const std::size_t n = p0.size();
    double longest = 0.0;
    for (const Vec& t : tangent)
        longest = std::max(longest, length(t));
    const std::vector<double> clearance = loopClearance(p0, p1, longest);
    std::vector<double> keep(n, 1.0);
    for (std::size_t j = 0; j < n; ++j)
        if (const double len = length(tangent[j]); len > clearance[j])
            keep[j] = clearance[j] / len;
    // Eased along the loop over the bulge's own length, never above the cap:
    // a step in the bulge between neighbouring columns is a step in the rows.
    std::vector<double> eased = keep;
    for (std::size_t j = 0; j < n; ++j) {
        if (keep[j] >= 1.0)
            continue;
        double along = 0.0;
        for (std::size_t step = 1; step < n / 2 && along < longest; ++step) {
            along += length(sub(p0[(j + step) % n], p0[(j + step - 1) % n]));
            const double u = std::min(1.0, along / longest);
            const double value = keep[j] + (1.0 - keep[j]) * u;
            auto& a = eased[(j + step) % n];
            auto& b = eased[(j + n - step) % n];
            a = std::min(a, value);
            b = std::min(b, value);
        }
    }
    for (std::size_t j = 0; j < n; ++j)
        tangent[j] = scale(tangent[j], eased[j]);
}

/// Appends the strip of one loop: rows 0 and `rows` are the loop's face
/// points, the rows between new points.
///
/// The section's bulge (its tangent at both faces) is smoothed along the
/// loop, and each row along the loop only as far as 4 s (1 - s) at its height
/// s: full at mid-strip, none at the faces. Averaging a row with its
/// neighbours also pulls it towards the loop's centre of curvature; where a
/// hole's loop bends over a square edge (the sole meeting the side of a
/// foot) that is into the wall, and the rows a few hundredths of a
/// millimetre above a face went through it when they moved as far as the
/// middle ones.
void appendStrip(const std::vector<vtkIdType>& ids, std::size_t faceCount, const std::vector<Vec>& p0,
    const std::vector<Vec>& p1, const std::vector<Vec>& dir, const std::vector<double>& weight, double bulge,
    int rows, RimStrips& strips)
{
    const std::size_t n = p0.size();
    std::vector<Vec> tangent(n);
    for (std::size_t j = 0; j < n; ++j)
        tangent[j] = scale(dir[j], length(sub(p1[j], p0[j])) * bulge * weight[j]);
    for (int pass = 0; pass < 2; ++pass)
        smoothAlongLoop(tangent, 1.0);
    capBulgeAtNarrowTips(p0, p1, tangent);
    std::vector<std::vector<Vec>> row(static_cast<std::size_t>(rows) + 1, std::vector<Vec>(n));
    row.front() = p0;
    row.back() = p1;
    for (int r = 1; r < rows; ++r) {
        const double s = static_cast<double>(r) / rows;
        const double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
        const double h01 = 3 * s * s - 2 * s * s * s, h11 = s * s * s - s * s;
        for (std::size_t j = 0; j < n; ++j) {
            const Vec& t = tangent[j];
            row[static_cast<std::size_t>(r)][j]
                = add(add(scale(p0[j], h00), scale(t, h10)), sub(scale(p1[j], h01), scale(t, h11)));
        }
    }
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 1; r < rows; ++r) {
            const double s = static_cast<double>(r) / rows;
            smoothAlongLoop(row[static_cast<std::size_t>(r)], 4.0 * s * (1.0 - s));
        }
    const std::size_t base = 2 * faceCount + strips.points.size();
    for (int r = 1; r < rows; ++r) {
        strips.points.insert(strips.points.end(), row[static_cast<std::size_t>(r)].begin(),
            row[static_cast<std::size_t>(r)].end());
        strips.columns.insert(strips.columns.end(), ids.begin(), ids.end());
    }
    const auto id = [&](int r, std::size_t j) -> vtkIdType {
        if (r == 0)
            return ids[j];
        if (r == rows)
            return static_cast<vtkIdType>(faceCount) + ids[j];
        return static_cast<vtkIdType>(base + static_cast<std::size_t>(r - 1) * n + j);
    };
    for (int r = 0; r < rows; ++r)
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t k = (j + 1) % n;
            const auto& a = row[static_cast<std::size_t>(r)];
            const auto& b = row[static_cast<std::size_t>(r) + 1];
            if (triangleArea(a[j], a[k], b[j]) > 1e-8) {
                const vtkIdType t[3] = {id(r, j), id(r, k), id(r + 1, j)};
                strips.triangles->InsertNextCell(3, t);
            }
            if (triangleArea(a[k], b[k], b[j]) > 1e-8) {
                const vtkIdType t[3] = {id(r, k), id(r + 1, k), id(r + 1, j)};
                strips.triangles->InsertNextCell(3, t);
            }
        }
}

/// A face triangle beside a rim keeps at least this fraction of its area
/// along its own normal while the loop smoothing moves its corners.
constexpr double kKeptAreaFraction = 0.5;

/// An ear of two rim edges with at most this area (mm^2) is a sliver the
/// loop smoothing may flatten: the assembly splits it away.
constexpr double kFreeEarAreaMm2 = 1e-6;

/// Moves the loop vertices `ids` of one face, one after another, from their
/// places in `face` towards their smoothed places `p`, each only as far as
/// every triangle of the face around it keeps kKeptAreaFraction of its area
/// along its normal before the smoothing (the area vector is linear in one
/// corner's position, so the limit is exact), and writes where each stops
/// into both. A sliver ear of two rim edges (kFreeEarAreaMm2) moves freely.
/// The loop smoothing moves rim vertices only: where the cut left triangles
/// a few hundredths of a millimetre high beside the rim, or the noise a rim
/// vertex far from its neighbours' chord, a vertex moved the whole way
/// passed the triangle's far edge, turned it over, and the strip's end rows,
/// built on the smoothed loop, ran through the face beside them.
void limitLoopMoves(
    const PointCells& links, const std::vector<vtkIdType>& ids, std::vector<Vec>& face, std::vector<Vec>& p)
{
    // Each triangle is held to its normal before any of its corners moved:
    // held only to the last one, a triangle with two or three rim corners
    // could turn a little with each and end up over.
    std::unordered_map<std::size_t, Vec> before;
    for (const vtkIdType id : ids)
        before.emplace(static_cast<std::size_t>(id), face[static_cast<std::size_t>(id)]);
    const auto original = [&](std::size_t id) -> const Vec& {
        const auto it = before.find(id);
        return it == before.end() ? face[id] : it->second;
    };
    for (std::size_t j = 0; j < ids.size(); ++j) {
        const auto id = static_cast<std::size_t>(ids[j]);
        const Vec from = face[id];
        const Vec move = sub(p[j], from);
        double t = 1.0;
        for (std::size_t c = links.start[id]; c < links.start[id + 1]; ++c) {
            const std::size_t cell = links.cells[c];
            const std::size_t first = links.cellStart[cell];
            if (links.cellStart[cell + 1] - first != 3)
                continue;
            std::size_t k = 0;
            while (static_cast<std::size_t>(links.cellIds[first + k]) != id)
                ++k;
            const auto b = static_cast<std::size_t>(links.cellIds[first + (k + 1) % 3]);
            const auto c2 = static_cast<std::size_t>(links.cellIds[first + (k + 2) % 3]);
            const Vec n0 = cross(sub(original(b), original(id)), sub(original(c2), original(id)));
            if (length(n0) <= 0.0)
                continue;
            // Twice the area vector, (b - a) x (c - a), is A + t (c - b) x move
            // at a = from + t move.
            const double now = dot(cross(sub(face[b], from), sub(face[c2], from)), n0);
            const double rate = dot(cross(sub(face[c2], face[b]), move), n0);
            // A sliver ear of two rim edges may go flat, as before: the
            // assembly splits it away (splitWallSlivers).
            const std::size_t n = ids.size();
            const auto prev = static_cast<std::size_t>(ids[(j + n - 1) % n]);
            const auto next = static_cast<std::size_t>(ids[(j + 1) % n]);
            const bool ear = (b == prev && c2 == next) || (b == next && c2 == prev);
            if (ear && 0.5 * length(n0) <= kFreeEarAreaMm2)
                continue;
            if (rate < 0.0)
                t = std::min(t, std::max(0.0, (1.0 - kKeptAreaFraction) * now / -rate));
        }
        p[j] = add(from, scale(move, t));
        face[id] = p[j];
    }
}

/// Takes back the part of each inner rim vertex's smoothing move `smoothed`
/// that goes against its wall (from `inner` to `outer`, before the
/// smoothing): the rim moves along itself and out to the wall's side only.
/// Where a loop bends over a convex edge of the scan (a splint's flat hole
/// reaching the side of the hand), or over noise, its smoothed place lies on
/// the chord, inside the scan; the strip's first rows built on it then ran
/// beneath the inner face beside the rim, which stays on the scan, and the
/// relaxation could not part them.
void keepOutOfTheScan(const std::vector<Vec>& inner, const std::vector<Vec>& outer, std::vector<Vec>& smoothed)
{
    for (std::size_t j = 0; j < smoothed.size(); ++j) {
        const Vec wall = normalised(sub(outer[j], inner[j]), 1e-12);
        const double into = dot(sub(smoothed[j], inner[j]), wall);
        if (into < 0.0)
            smoothed[j] = sub(smoothed[j], scale(wall, into));
    }
}

/// Puts each outer rim vertex's smoothed place `outerSmoothed` back at its
/// wall from the inner one's, `innerSmoothed`, across the wall (from `inner`
/// to `outer`, before the smoothing), keeping its move along the rim: the
/// wall at the rim stays the one the faces have. Each loop shrinks towards
/// its centre of curvature as it is smoothed, and the inner one is kept out
/// of the scan (keepOutOfTheScan); the outer one alone came in, by up to a
/// tenth of the wall on a limb's rim cut obliquely over coarse faces, and the
/// outer face sloped down to it over the first row of its triangles.
void keepTheWallAtTheRim(const std::vector<Vec>& inner, const std::vector<Vec>& outer,
    const std::vector<Vec>& innerSmoothed, std::vector<Vec>& outerSmoothed)
{
    for (std::size_t j = 0; j < outerSmoothed.size(); ++j) {
        const Vec gap = sub(outer[j], inner[j]);
        const Vec wall = normalised(gap, 1e-12);
        const double shortBy = dot(gap, wall) - dot(sub(outerSmoothed[j], innerSmoothed[j]), wall);
        outerSmoothed[j] = add(outerSmoothed[j], scale(wall, shortBy));
    }
}

} // namespace

RimStrips buildRimStrips(const PointCells& links, const std::vector<std::vector<vtkIdType>>& loops, double w0,
    double bulge, int rows, std::vector<Vec>& inner, std::vector<Vec>& outer)
{
    RimStrips strips;
    strips.triangles = vtkSmartPointer<vtkCellArray>::New();
    const double tolerance = std::max(0.001 * w0, 1e-6);
    for (const auto& loop : loops) {
        const MergedLoop merged = mergeRuns(loop, inner, tolerance);
        strips.welds.insert(strips.welds.end(), merged.merged.begin(), merged.merged.end());
        std::vector<vtkIdType> ids = merged.kept;
        if (ids.size() < 3) {
            // Too small to carry a strip: the whole opening is welded shut.
            weldMergedVertices(merged, inner, outer);
            continue;
        }
        std::vector<Vec> p0(ids.size()), p1(ids.size());
        for (std::size_t j = 0; j < ids.size(); ++j)
            p0[j] = inner[static_cast<std::size_t>(ids[j])];
        const Vec firstWall
            = sub(outer[static_cast<std::size_t>(ids[0])], inner[static_cast<std::size_t>(ids[0])]);
        if (dot(newellNormal(p0), firstWall) > 0.0)
            std::reverse(ids.begin(), ids.end());
        for (std::size_t j = 0; j < ids.size(); ++j) {
            p0[j] = inner[static_cast<std::size_t>(ids[j])];
            p1[j] = outer[static_cast<std::size_t>(ids[j])];
        }
        const std::vector<Vec> innerRim = p0, outerRim = p1;
        smoothLoop(p0);
        smoothLoop(p1);
        keepOutOfTheScan(innerRim, outerRim, p0);
        limitLoopMoves(links, ids, inner, p0);
        keepTheWallAtTheRim(innerRim, outerRim, p0, p1);
        limitLoopMoves(links, ids, outer, p1);
        for (std::size_t j = 0; j < ids.size(); ++j) {
            inner[static_cast<std::size_t>(ids[j])] = p0[j];
            outer[static_cast<std::size_t>(ids[j])] = p1[j];
        }
        weldMergedVertices(merged, inner, outer);
        double perimeter = 0.0;
        for (std::size_t j = 0; j < p0.size(); ++j)
            perimeter += length(sub(p0[(j + 1) % p0.size()], p0[j]));
        const auto dir = rimDirections(links, ids, inner, p0, p1, perimeter, w0);
        const auto weight = cornerWeights(p0, perimeter);
        appendStrip(ids, inner.size(), p0, p1, dir, weight, bulge, rows, strips);
    }
    return strips;
}

std::vector<double> rimBandDistances(const PointCells& links, const std::vector<std::vector<vtkIdType>>& loops,
    const std::vector<Vec>& inner, double bandMm)
{
    // Shortest distances over the edges from every loop vertex, cut off at
    // the band's width: only the band around the rims is visited. The
    // distances are corrected in parallel rounds, each relaxing the edges of
    // the points lowered before it, until none is lowered. Each
    // distance is then the least, over the paths from a loop vertex along
    // which every sum stays below the band, of the lengths summed along the
    // path in its order, as Dijkstra's search finds it: a rounded sum never
    // falls as its terms grow, so the order of the corrections cannot change
    // a bit of the result.
    const std::size_t n = inner.size();
    std::vector<double> distance(n, std::numeric_limits<double>::infinity());
    std::vector<unsigned char> queued(n, 0);
    std::vector<std::size_t> frontier;
    for (const auto& loop : loops)
        for (const vtkIdType id : loop) {
            const auto p = static_cast<std::size_t>(id);
            distance[p] = 0.0;
            if (!queued[p]) {
                queued[p] = 1;
                frontier.push_back(p);
            }
        }
    // Each task carries on from the points it lowered, up to kCarried
    // relaxations, before it leaves the rest to the next round: the band is
    // crossed in a few rounds, not in one round per edge of its width, each
    // of which had every thread wait for the slowest.
    constexpr std::size_t kCarried = 2048;
    struct Lowered {
        std::vector<std::size_t> next; ///< for the next round
        std::vector<std::size_t> queue; ///< this task's own, in the order lowered
    };
    tbb::enumerable_thread_specific<Lowered> lowered;
    const auto relax = [&](std::size_t p, std::vector<std::size_t>& out) {
        // Taken off the queue before its distance is read: a later lowering
        // queues it again.
        std::atomic_ref<unsigned char>(queued[p]).store(0);
        const double d = std::atomic_ref<double>(distance[p]).load();
        forEachPolygonCorner(links, p, [&](std::size_t q) {
            // The point itself, at its own distance, lowers nothing.
            if (q == p)
                return;
            const double next = d + length(sub(inner[q], inner[p]));
            if (!(next < bandMm))
                return;
            std::atomic_ref<double> at(distance[q]);
            double current = at.load();
            while (next < current && !at.compare_exchange_weak(current, next)) { }
            if (next < current && std::atomic_ref<unsigned char>(queued[q]).exchange(1) == 0)
                out.push_back(q);
        });
    };
    while (!frontier.empty()) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, frontier.size(), 64),
            [&](const tbb::blocked_range<std::size_t>& range) {
                Lowered& mine = lowered.local();
                std::vector<std::size_t>& queue = mine.queue;
                queue.assign(frontier.begin() + static_cast<std::ptrdiff_t>(range.begin()),
                    frontier.begin() + static_cast<std::ptrdiff_t>(range.end()));
                std::size_t head = 0;
                for (; head < queue.size() && head < kCarried; ++head)
                    relax(queue[head], queue);
                mine.next.insert(mine.next.end(), queue.begin() + static_cast<std::ptrdiff_t>(head), queue.end());
                queue.clear();
            });
        frontier.clear();
        for (Lowered& mine : lowered) {
            frontier.insert(frontier.end(), mine.next.begin(), mine.next.end());
            mine.next.clear();
        }
    }
    return distance;
}

double rimBandWeight(double distance, double bandMm)
{
    return bandMm > 0.0 && distance < bandMm ? 1.0 - geom::smoothstep(distance / bandMm) : 0.0;
}

std::vector<double> rimBandWeights(const PointCells& links, const std::vector<std::vector<vtkIdType>>& loops,
    const std::vector<Vec>& inner, double bandMm)
{
    std::vector<double> weight = rimBandDistances(links, loops, inner, bandMm);
    parallelFor(weight.size(), [&](std::size_t i) { weight[i] = rimBandWeight(weight[i], bandMm); });
    return weight;
}

} // namespace volume::pipeline::builder_detail
