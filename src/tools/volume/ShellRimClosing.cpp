// VolumeBuilder::closeRim: joins the two faces of a wall into one shell, with
// bulging rim strips (rim mode) or tapered edges and side walls (taper mode).
#include "tools/volume/VolumeBuilder.h"

#include "scene/GeometryInputChecks.h"
#include "scene/MeetingTriangles.h"
#include "scene/TriangleBoxTree.h"
#include "tools/geom/FilterCancel.h"
#include "tools/geom/IdOrder.h"
#include "tools/geom/KeyGroups.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/PolygonOrientation.h"
#include "tools/geom/SurfaceNormals.h"
#include "tools/geom/TriangleDistanceTree.h"
#include "tools/volume/VolumeBuilderDetail.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace volume::pipeline {
namespace {

using namespace builder_detail;

enum class PointKind : unsigned char { Inner = 0, Outer = 1, Strip = 2 };

/// The compacted shell's points: written in full by parallel passes, so they
/// start unfilled (a zero fill would be one thread's pass over fresh pages).
using ShellPoints = geom::UnfilledVector<Vec>;

/// Rim mode: the smoothing may move a point of a face within this many walls
/// of a rim, at most (the weight eases to 0 there).
constexpr double kSmoothBandWalls = 2.0;

/// Rim mode, per point of the compacted shell: its smoothing weight (the rim
/// band weight of its face point, 1 on the strips' own rows), which part of
/// the shell it belongs to and, for a face point, the place on the designed
/// surface before the loop smoothing of its inner-face point (itself, or
/// the one an outer-face point was offset from; 0 on the strips).
struct RimPointData {
    geom::UnfilledVector<double> weight;
    geom::UnfilledVector<PointKind> kind;
    geom::UnfilledVector<Vec> designed;
    /// Edges of its face point from the nearest face point of positive weight
    /// (0 on the strips' rows), as bandRings counts them.
    geom::UnfilledVector<unsigned char> ring;
};

/// RimPointData of the compacted shell, whose point j was assembled point
/// `from[j]` (inner face 0..n-1, outer face n..2n-1, strip rows from 2n on).
RimPointData rimPointData(const geom::UnfilledVector<vtkIdType>& from, const std::vector<double>& band,
    const std::vector<unsigned char>& rings, vtkPolyData* designed)
{
    const std::size_t n = band.size();
    RimPointData out;
    out.weight.resize(from.size());
    out.kind.resize(from.size());
    out.designed.resize(from.size());
    out.ring.resize(from.size());
    polydata_cells::withPointCoordinates(designed->GetPoints(), [&](const auto* xyz) {
        parallelFor(from.size(), [&](std::size_t j) {
            const auto i = static_cast<std::size_t>(from[j]);
            out.weight[j] = i < 2 * n ? band[i < n ? i : i - n] : 1.0;
            out.ring[j] = i < 2 * n ? rings[i < n ? i : i - n] : 0;
            out.kind[j] = i < n ? PointKind::Inner : i < 2 * n ? PointKind::Outer : PointKind::Strip;
            const std::size_t face = i < n ? i : i - n;
            out.designed[j] = i < 2 * n ? Vec {static_cast<double>(xyz[3 * face]),
                                      static_cast<double>(xyz[3 * face + 1]), static_cast<double>(xyz[3 * face + 2])}
                                        : Vec {0.0, 0.0, 0.0};
        });
    });
    return out;
}

/// The polygons of a shell that have a corner of positive weight, in cell
/// order: every polygon around a point the rim smoothing may move.
struct BandPolygons {
    std::vector<std::size_t> start {0};
    std::vector<vtkIdType> ids;
};

BandPolygons bandPolygons(vtkCellArray* polys, const geom::UnfilledVector<double>& weight)
{
    BandPolygons out;
    if (polydata_cells::noCells(polys))
        return out;
    polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType count) {
        std::vector<char> in(static_cast<std::size_t>(count), 0);
        parallelFor(in.size(), [&](std::size_t c) {
            for (auto k = offsets[c]; k < offsets[c + 1]; ++k)
                if (weight[static_cast<std::size_t>(conn[k])] > 0.0) {
                    in[c] = 1;
                    break;
                }
        });
        // Gathered in cell order: the band's cells found in parallel, their
        // places counted, then their ids copied in parallel.
        const std::vector<std::size_t> cells = indicesWhere(in.size(), [&](std::size_t c) { return in[c] != 0; });
        out.start.resize(cells.size() + 1);
        for (std::size_t k = 0; k < cells.size(); ++k)
            out.start[k + 1] = out.start[k] + static_cast<std::size_t>(offsets[cells[k] + 1] - offsets[cells[k]]);
        out.ids.resize(out.start.back());
        parallelFor(cells.size(), [&](std::size_t k) {
            std::copy(conn + offsets[cells[k]], conn + offsets[cells[k] + 1],
                out.ids.begin() + static_cast<std::ptrdiff_t>(out.start[k]));
        });
    });
    return out;
}

/// Rim mode: the smoothing moves a point at most this fraction of its
/// shortest edge.
constexpr double kSmoothStepEdges = 0.3;

/// Per point of `at`, the length of its shortest edge among the polygons of
/// `band` (infinite for a point without one).
geom::UnfilledVector<double> shortestEdgeAt(const BandPolygons& band, std::span<const Vec> at)
{
    geom::UnfilledVector<double> shortest(at.size());
    parallelFor(shortest.size(), [&](std::size_t i) { shortest[i] = std::numeric_limits<double>::infinity(); });
    // The polygons in parallel: the least of a point's edges is the same
    // whichever edge comes first (a length that is not a number is never
    // taken, as std::min never takes it).
    const auto lower = [&](std::size_t p, double edge) {
        std::atomic_ref<double> slot(shortest[p]);
        double now = slot.load(std::memory_order_relaxed);
        while (edge < now && !slot.compare_exchange_weak(now, edge, std::memory_order_relaxed)) { }
    };
    parallelFor(band.start.size() - 1, [&](std::size_t c) {
        const vtkIdType* ids = band.ids.data() + band.start[c];
        const auto k = static_cast<vtkIdType>(band.start[c + 1] - band.start[c]);
        for (vtkIdType m = 0; m < k; ++m) {
            const auto a = static_cast<std::size_t>(ids[m]);
            const auto b = static_cast<std::size_t>(ids[(m + 1) % k]);
            const double edge = length(sub(at[a], at[b]));
            lower(a, edge);
            lower(b, edge);
        }
    });
    return shortest;
}

/// `smoothed` moved back towards `original` point by point: each point keeps
/// weight x its smoothing displacement, and at most kSmoothStepEdges of its
/// shortest edge in `original`. The strips' rows lie a tenth of a
/// millimetre apart while the faces beside them have edges of millimetres
/// (on a sweep's fan of needle triangles, tens of millimetres): the filter
/// pulled a rim vertex towards its far neighbours past the strip's second
/// and third rows, and the strip folded over itself beside both faces.
/// The blend is written over `original`. `smoothed` holds every point in
/// the same order or, with `patch`, only the points patch[k], in that order:
/// the others are blended with their own places, as the filter left them.
/// `shortest` is shortestEdgeAt over the polygons around the points of
/// positive weight and `original`.
void blendSmoothing(ShellPoints& original, const std::vector<Vec>& smoothed,
    const std::vector<std::size_t>* patch, const geom::UnfilledVector<double>& weight,
    const geom::UnfilledVector<double>& shortest)
{
    const auto blend = [&](std::size_t i, const Vec a, const Vec b) -> Vec {
        const double moved = std::sqrt(vtkMath::Distance2BetweenPoints(a.data(), b.data()));
        const double step = kSmoothStepEdges * shortest[i];
        double w = weight[i];
        if (w * moved > step)
            w = step / moved;
        return {a[0] + w * (b[0] - a[0]), a[1] + w * (b[1] - a[1]), a[2] + w * (b[2] - a[2])};
    };
    if (patch == nullptr) {
        parallelFor(original.size(), [&](std::size_t i) { original[i] = blend(i, original[i], smoothed[i]); });
        return;
    }
    std::vector<Vec> patchBlend(patch->size());
    parallelFor(patch->size(), [&](std::size_t k) {
        const std::size_t i = (*patch)[k];
        patchBlend[k] = blend(i, original[i], smoothed[k]);
    });
    parallelFor(original.size(), [&](std::size_t i) { original[i] = blend(i, original[i], original[i]); });
    parallelFor(patch->size(), [&](std::size_t k) { original[(*patch)[k]] = patchBlend[k]; });
}

/// Rim mode: at most this many rounds of relaxing the triangles that cross.
constexpr int kRelaxRounds = 32;

/// Rim mode: the relaxation stops once this many rounds in a row have not
/// lowered the fewest crossings: what is left there does not give way.
constexpr int kRelaxPatience = 4;

/// Rim mode: at most this many passes of relaxing the crossings left
/// anywhere once the rims are relaxed (relaxCrossingsLeft).
constexpr int kLeftRelaxPasses = 8;

/// Rim mode: at most this many passes of relaxing the outer-face triangles
/// left turned over once the crossings are relaxed.
constexpr int kTurnedRelaxPasses = 3;

/// Rim mode: at most this many rounds of giving back the depth the
/// relaxation of the crossings left took from the outer face.
constexpr int kGiveBackRounds = 32;

/// Rim mode: each round moves a point of a crossing triangle this fraction
/// of the way (to its neighbours' mean, or back to its place before the
/// smoothing).
constexpr double kRelaxStep = 0.5;

/// Per point of the band, its neighbours over the band's triangles
/// (compressed rows, one per corner of the band, numbered in order of first
/// use): every triangle around a point of positive weight is in the band,
/// so these are all its neighbours in the shell.
struct BandNeighbours {
    std::vector<std::uint32_t> row; ///< per point of the shell: its row, or kNoRow
    std::vector<std::size_t> start;
    std::vector<vtkIdType> ids;
    static constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();
};

BandNeighbours bandNeighbours(const std::vector<mesh::CornerIds>& band, std::size_t n)
{
    BandNeighbours out;
    out.row.assign(n, BandNeighbours::kNoRow);
    std::uint32_t rows = 0;
    for (const mesh::CornerIds& t : band)
        for (const std::int64_t id : t)
            if (out.row[static_cast<std::size_t>(id)] == BandNeighbours::kNoRow)
                out.row[static_cast<std::size_t>(id)] = rows++;
    // Both other corners of each triangle at each of its corners, grouped by
    // row, then sorted and made unique row by row.
    const std::size_t m = rows;
    geom::LargeVector<std::size_t> slot;
    std::vector<vtkIdType> all;
    geom::groupByKey<vtkIdType>(
        m,
        [&](auto&& emit) {
            parallelFor(band.size(), [&](std::size_t b) {
                const mesh::CornerIds& t = band[b];
                for (int k = 0; k < 3; ++k) {
                    const std::size_t r = out.row[static_cast<std::size_t>(t[k])];
                    emit(r, static_cast<vtkIdType>(t[(k + 1) % 3]));
                    emit(r, static_cast<vtkIdType>(t[(k + 2) % 3]));
                }
            });
        },
        slot,
        [&](std::size_t total) {
            all.resize(total);
            return all.data();
        });
    std::vector<std::size_t> kept(m + 1, 0);
    parallelFor(m, [&](std::size_t i) {
        const auto first = all.begin() + static_cast<std::ptrdiff_t>(slot[i]);
        const auto last = all.begin() + static_cast<std::ptrdiff_t>(slot[i + 1]);
        std::sort(first, last);
        kept[i + 1] = static_cast<std::size_t>(std::unique(first, last) - first);
    });
    out.start.assign(m + 1, 0);
    for (std::size_t i = 0; i < m; ++i)
        out.start[i + 1] = out.start[i] + kept[i + 1];
    out.ids.resize(out.start[m]);
    parallelFor(m, [&](std::size_t i) {
        std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(slot[i]), kept[i + 1],
            out.ids.begin() + static_cast<std::ptrdiff_t>(out.start[i]));
    });
    return out;
}

/// The triangles among `polygons`, in their order.
std::vector<mesh::CornerIds> bandTriangles(const BandPolygons& polygons)
{
    std::vector<mesh::CornerIds> band;
    for (std::size_t c = 0; c + 1 < polygons.start.size(); ++c)
        if (polygons.start[c + 1] - polygons.start[c] == 3) {
            const vtkIdType* ids = polygons.ids.data() + polygons.start[c];
            band.push_back({ids[0], ids[1], ids[2]});
        }
    return band;
}

/// The triangles of `polys` (corner ids), in their order; polygons of
/// other sizes are left out. A shell of triangles alone, as the faces and
/// strips make it, is read in parallel.
std::vector<mesh::CornerIds> trianglesOfCells(vtkCellArray* polys)
{
    std::vector<mesh::CornerIds> out;
    if (polydata_cells::noCells(polys))
        return out;
    polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType count) {
        const auto cells = static_cast<std::size_t>(count);
        const auto triangle = [&](std::size_t c) -> mesh::CornerIds {
            const auto* ids = conn + offsets[c];
            return {static_cast<std::int64_t>(ids[0]), static_cast<std::int64_t>(ids[1]),
                static_cast<std::int64_t>(ids[2])};
        };
        std::atomic<bool> other {false};
        parallelFor(cells, [&](std::size_t c) {
            if (offsets[c + 1] - offsets[c] != 3)
                other.store(true, std::memory_order_relaxed);
        });
        if (other.load()) {
            for (std::size_t c = 0; c < cells; ++c)
                if (offsets[c + 1] - offsets[c] == 3)
                    out.push_back(triangle(c));
            return;
        }
        out.resize(cells);
        parallelFor(cells, [&](std::size_t c) { out[c] = triangle(c); });
    });
    return out;
}

/// Marks the triangles of `band` whose boxes come within twice the longest edge of
/// the crossing pairs' triangles of one of those: all that the relaxation of
/// their corners can bring to cross.
std::vector<char> trianglesNear(const std::vector<mesh::CornerIds>& band,
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, std::span<const Vec> at,
    double reachEdges = 2.0)
{
    const auto boxOf = [&](const mesh::CornerIds& t) {
        mesh::TriangleBoxTree::Box box;
        for (std::size_t a = 0; a < 3; ++a) {
            box[2 * a]
                = std::min({at[std::size_t(t[0])][a], at[std::size_t(t[1])][a], at[std::size_t(t[2])][a]});
            box[2 * a + 1]
                = std::max({at[std::size_t(t[0])][a], at[std::size_t(t[1])][a], at[std::size_t(t[2])][a]});
        }
        return box;
    };
    // One box per triangle of the pairs, however many pairs it is in.
    std::vector<char> inPair(band.size(), 0);
    for (const auto& [a, b] : pairs)
        inPair[a] = inPair[b] = 1;
    std::vector<mesh::TriangleBoxTree::Box> around;
    for (std::size_t t = 0; t < band.size(); ++t)
        if (inPair[t]) {
            mesh::TriangleBoxTree::Box box = boxOf(band[t]);
            double reach = 0.0;
            for (int k = 0; k < 3; ++k)
                reach = std::max(
                    reach, length(sub(at[std::size_t(band[t][k])], at[std::size_t(band[t][(k + 1) % 3])])));
            for (std::size_t e = 0; e < 6; e += 2) {
                box[e] -= reachEdges * reach;
                box[e + 1] += reachEdges * reach;
            }
            around.push_back(box);
        }
    const std::vector<char> all(around.size(), 1);
    const mesh::TriangleBoxTree tree(around.data(), all.data(), around.size());
    std::vector<char> keep(band.size(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, band.size(), 4096), [&](const auto& range) {
        for (std::size_t t = range.begin(); t != range.end(); ++t)
            keep[t] = tree.overlapsAny(boxOf(band[t]));
    });
    return keep;
}

using TrianglePairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

/// An outer-face triangle turned further than this (cosine, 120 degrees)
/// from the designed triangle it was offset from is turned over. Over a
/// sharp convex bend of the designed surface (a sole's edge) a sound offset
/// triangle can stand square to its base and a little past it.
constexpr double kTurnedOverCos = -0.5;

/// The outer-face triangles of `triangles` turned over at `at`: their normal
/// against (or without) that of the designed triangle they were offset from,
/// their corners' inner points on the designed surface, each as the pair
/// (t, t), among the triangles `asked` marks (every one when it is empty);
/// sorted. Such a triangle is a fault however little it stands off the
/// faces beside it: folded flat over its neighbour a hundred-millionth of a
/// millimetre off its plane, it crosses nothing, yet a rounding of its
/// corners makes it cross.
TrianglePairs turnedOverTriangles(const std::vector<mesh::CornerIds>& triangles, const RimPointData& rim,
    std::span<const Vec> at, const std::vector<char>& asked)
{
    const auto normalOf = [&](const mesh::CornerIds& t, const auto& place) {
        const Vec& a = place[static_cast<std::size_t>(t[0])];
        return cross(
            sub(place[static_cast<std::size_t>(t[1])], a), sub(place[static_cast<std::size_t>(t[2])], a));
    };
    tbb::enumerable_thread_specific<TrianglePairs> found;
    parallelFor(triangles.size(), [&](std::size_t i) {
        if (!asked.empty() && (i >= asked.size() || !asked[i]))
            return;
        const mesh::CornerIds& t = triangles[i];
        if (std::any_of(t.begin(), t.end(),
                [&](std::int64_t id) { return rim.kind[static_cast<std::size_t>(id)] != PointKind::Outer; }))
            return;
        const Vec base = normalOf(t, rim.designed);
        const Vec now = normalOf(t, at);
        if (length(base) > 0.0 && dot(now, base) <= kTurnedOverCos * length(now) * length(base))
            found.local().emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i));
    });
    TrianglePairs turned;
    for (const TrianglePairs& part : found)
        turned.insert(turned.end(), part.begin(), part.end());
    std::sort(turned.begin(), turned.end());
    return turned;
}

/// The faults of a relaxation: `crossing` (pairs that meet, in any order)
/// and `turned` (turnedOverTriangles), each once, sorted.
TrianglePairs faultPairs(TrianglePairs crossing, const TrianglePairs& turned)
{
    crossing.insert(crossing.end(), turned.begin(), turned.end());
    std::sort(crossing.begin(), crossing.end());
    crossing.erase(std::unique(crossing.begin(), crossing.end()), crossing.end());
    return crossing;
}

/// How many faults a relaxation round left: crossing pairs first, then
/// turned-over triangles. A round is better than another by fewer
/// crossings, and by fewer turned triangles only at as many crossings: a
/// turned triangle that crosses nothing is never traded for a crossing.
struct FaultCount {
    std::size_t crossing = std::numeric_limits<std::size_t>::max();
    std::size_t turned = std::numeric_limits<std::size_t>::max();

    static FaultCount of(const TrianglePairs& faults)
    {
        const auto turned = static_cast<std::size_t>(
            std::count_if(faults.begin(), faults.end(), [](const auto& p) { return p.first == p.second; }));
        return {faults.size() - turned, turned};
    }
    bool operator<(const FaultCount& o) const
    {
        return crossing != o.crossing ? crossing < o.crossing : turned < o.turned;
    }
};

/// `p` as the shell's file holds it: each coordinate rounded to single
/// precision. The relaxation moves points to such places only, so the
/// crossings it judges are those of the file.
Vec inSinglePrecision(const Vec& p)
{
    // Through a float in memory: the value is the one the file's float holds.
    volatile float f[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    return {static_cast<double>(f[0]), static_cast<double>(f[1]), static_cast<double>(f[2])};
}

/// Rim mode, after the smoothing: where triangles of the strips and of the
/// band beside the rims run through each other, their corners are relaxed a
/// little each round, until none does, kRelaxRounds have run or
/// kRelaxPatience rounds in a row have found no fewer crossings; the round
/// with the fewest crossings is kept, so the relaxation never adds one. A
/// strip or outer-face point moves towards its neighbours' mean; an
/// inner-face point only gives back its smoothing (the loop's and the
/// shell's), towards its place on the designed surface. With `wholeBand`
/// every point of `band` moves so each round, not only the crossing
/// triangles' corners. Only points of the
/// band (positive weight) move; `band` holds the triangles among the
/// polygons around them (bandTriangles), and `around` their neighbours
/// (bandNeighbours over `band` and the shell's points) or nothing, when they
/// are to be found once the first round has crossings. `search`, when
/// there is one, is the search over `band`, made at other places of the
/// points (it is taken to `at` first); without it one is made here.
/// `firstPairs`, when given, are the pairs of `band` at `at` as they are,
/// already found: the first round takes them instead of searching. With
/// `withTurned` the outer-face triangles turned over (turnedOverTriangles,
/// as pairs (t, t)) are faults too, and the rounds are told apart by
/// FaultCount. Points move to single-precision places only.
/// The first round searches the whole band, the later ones only the triangles near the first round's
/// crossings, and there only against the triangles whose corners moved.
/// Where the smoothing pressed a point of a low triangle past its
/// neighbours (an ear of two rim edges almost on their chord, the refined
/// triangles of a strap slot) or the offset left the outer face folded
/// beside a rim, the faces and the strip rows beside them crossed.
bool relaxCrossingsBesideRims(ShellPoints& at, const RimPointData& rim,
    const std::vector<mesh::CornerIds>& band, BandNeighbours around,
    std::unique_ptr<mesh::MovingTrianglePairs> search, const std::atomic<bool>* cancel, bool wholeBand = false,
    std::vector<std::pair<std::uint32_t, std::uint32_t>>* firstPairs = nullptr, bool withTurned = false)
{
    const std::size_t n = at.size();
    if (rim.weight.size() != n)
        return false;
    const auto& weight = rim.weight;
    const auto& kind = rim.kind;
    const auto& designed = rim.designed;
    if (band.empty())
        return false;
    bool nearOnly = false;
    std::vector<char> asked, crossing(n, 0);
    std::vector<std::size_t> moving;
    std::vector<Vec> next;
    // The first round searches the whole band; the later ones only the
    // triangles near its crossings, and there only from those whose corners moved.
    if (search)
        search->moveAll(at);
    else
        search = std::make_unique<mesh::MovingTrianglePairs>(at, band);
    bool moved = false;
    // The places of the round with the fewest crossings: every point moved
    // since then, with its place in that round.
    std::vector<std::pair<std::size_t, Vec>> sinceBest;
    std::vector<char> movedSinceBest(n, 0);
    FaultCount fewest;
    int roundsSinceFewest = 0;
    for (int round = 0; round < kRelaxRounds && !geom::cancelled(cancel); ++round) {
        // A round that does not find fewer than the fewest is the last one
        // once patience runs out: it only needs to know there are that many.
        const bool lastUnlessFewer = roundsSinceFewest + 1 >= kRelaxPatience
            && fewest.crossing < std::numeric_limits<std::size_t>::max();
        // Crossing pairs and, when asked for, turned-over triangles are faults alike.
        const auto pairs = round == 0 && firstPairs
            ? std::move(*firstPairs)
            : faultPairs(search->pairs(at, asked,
                             lastUnlessFewer ? fewest.crossing + 1 : std::numeric_limits<std::size_t>::max()),
                withTurned ? turnedOverTriangles(band, rim, at, asked) : TrianglePairs {});
        const FaultCount count = FaultCount::of(pairs);
        if (count < fewest) {
            fewest = count;
            for (const auto& [p, place] : sinceBest)
                movedSinceBest[p] = 0;
            sinceBest.clear();
            roundsSinceFewest = 0;
        } else if (++roundsSinceFewest >= kRelaxPatience) {
            break; // the crossings left do not give way to relaxing
        }
        moving.clear();
        const auto crossingTriangles = [&](const auto& visit) {
            if (wholeBand)
                for (std::uint32_t t = 0; t < band.size(); ++t)
                    visit(t);
            else
                for (const auto& [a, b] : pairs) {
                    visit(a);
                    visit(b);
                }
        };
        if (pairs.empty())
            break;
        crossingTriangles([&](std::uint32_t t) {
                for (const std::int64_t id : band[t]) {
                    const auto p = static_cast<std::size_t>(id);
                    if (!crossing[p] && weight[p] > 0.0) {
                        crossing[p] = 1;
                        moving.push_back(p);
                    }
                }
        });
        if (moving.empty())
            break;
        if (!nearOnly) {
            // Neither needs the other: side by side, each has steps on one thread.
            std::vector<char> near;
            tbb::parallel_invoke(
                [&] {
                    if (around.row.size() != n)
                        around = bandNeighbours(band, n);
                },
                [&] { near = trianglesNear(band, pairs, at); });
            search->keepOnly(near);
            nearOnly = true;
        }
        // Every point from the places before any of them moved.
        next.resize(moving.size());
        for (std::size_t m = 0; m < moving.size(); ++m) {
            const std::size_t p = moving[m];
            if (kind[p] == PointKind::Inner) {
                next[m] = add(designed[p], scale(sub(at[p], designed[p]), 1.0 - kRelaxStep));
                continue;
            }
            Vec mean {0.0, 0.0, 0.0};
            const std::size_t r = around.row[p];
            for (std::size_t e = around.start[r]; e < around.start[r + 1]; ++e)
                mean = add(mean, at[static_cast<std::size_t>(around.ids[e])]);
            const std::size_t k = around.start[r + 1] - around.start[r];
            next[m] = k == 0
                ? at[p]
                : add(at[p], scale(sub(scale(mean, 1.0 / static_cast<double>(k)), at[p]), kRelaxStep));
        }
        for (std::size_t m = 0; m < moving.size(); ++m) {
            const std::size_t p = moving[m];
            if (!movedSinceBest[p]) {
                movedSinceBest[p] = 1;
                sinceBest.emplace_back(p, at[p]);
            }
            at[p] = inSinglePrecision(next[m]);
        }
        moved = true;
        // Only a triangle with a corner that moved can have come to cross.
        asked.resize(band.size());
        parallelFor(band.size(), [&](std::size_t t) {
            asked[t] = std::any_of(band[t].begin(), band[t].end(),
                [&](std::int64_t id) { return crossing[static_cast<std::size_t>(id)] != 0; });
        });
        for (const std::size_t p : moving)
            crossing[p] = 0;
    }
    for (const auto& [p, place] : sinceBest)
        at[p] = place;
    return moved;
}

/// Rim mode, last: the crossings left anywhere on the shell once the rims
/// are relaxed. Inside a crease tighter than the wall that wider normals do
/// not open (between a hand's fingers, a foot's toes and the cap over them)
/// the outer face still folds through itself, away from every rim; there its
/// points and those of the strips are relaxed as relaxCrossingsBesideRims
/// relaxes them beside the rims, over the triangles near the crossings
/// only; from the second pass on every point of those triangles moves, not
/// only the crossing triangles' corners (a fold several triangles wide
/// gives way only so). The inner face does not move where it lies on the designed surface
/// (away from the rims: the scan itself). Then the outer-face triangles
/// left turned over are relaxed the same way, a pass kept only where it
/// leaves fewer faults. Every point may move, so `rim`'s weights are set to
/// 1. `left`, when given, gets the crossing pairs and turned-over triangles
/// left at the points as they are left (single precision, as the file holds
/// them), and where the first one is.
void relaxCrossingsLeft(ShellPoints& at, RimPointData& rim, std::vector<mesh::CornerIds> shellTriangles,
    const std::atomic<bool>* cancel, ShellFaultsLeft* left)
{
    if (rim.weight.size() != at.size() || geom::cancelled(cancel))
        return;
    parallelFor(rim.weight.size(), [&](std::size_t i) { rim.weight[i] = 1.0; });
    // Every polygon has a corner of positive weight now: the band is the
    // shell's triangles. One search over the whole shell for every pass: a
    // pass searches again only the triangles with a corner the last one
    // moved, and keeps the pairs of the others (their corners are where they
    // were).
    const auto whole = std::make_unique<mesh::MovingTrianglePairs>(at, std::move(shellTriangles));
    const std::vector<mesh::CornerIds>& triangles = whole->triangles();
    TrianglePairs pairs = whole->pairs(at, {});
    // The places the relaxation finds, to give back what it takes needlessly,
    // and those of the last search: copied before the first pass moves any
    // point (on a shell without faults none does, and neither is needed).
    ShellPoints found;
    geom::UnfilledVector<std::array<double, 3>> points;
    const auto keepFound = [&] {
        if (!found.empty())
            return;
        found = at;
        points.resize(at.size());
        parallelFor(at.size(), [&](std::size_t i) { points[i] = at[i]; });
    };
    std::vector<char> pointMoved, asked;
    const auto searchAgain = [&] {
        pointMoved.assign(at.size(), 0);
        parallelFor(at.size(), [&](std::size_t i) {
            if (points[i] != at[i]) {
                pointMoved[i] = 1;
                points[i] = at[i];
            }
        });
        asked.assign(triangles.size(), 0);
        std::atomic<bool> any {false};
        parallelFor(triangles.size(), [&](std::size_t t) {
            asked[t] = std::any_of(triangles[t].begin(), triangles[t].end(),
                [&](std::int64_t id) { return pointMoved[static_cast<std::size_t>(id)] != 0; });
            if (asked[t])
                any.store(true, std::memory_order_relaxed);
        });
        if (any.load())
            pairs = whole->pairsAfterMoves(points, std::move(pairs), asked);
    };
    // One pass: the faults' triangles and those within `reachEdges` of them
    // relaxed as the rims' are.
    const auto relaxAround = [&](const TrianglePairs& faults, double reachEdges, bool wholeBand, bool withTurned) {
        keepFound();
        const std::vector<char> near = trianglesNear(triangles, faults, at, reachEdges);
        // The band's pairs are the shell's between triangles of the band,
        // in the band's numbering (its triangles keep their order).
        std::vector<mesh::CornerIds> band;
        std::vector<std::uint32_t> inBand(triangles.size(), std::numeric_limits<std::uint32_t>::max());
        for (std::size_t t = 0; t < triangles.size(); ++t)
            if (near[t]) {
                inBand[t] = static_cast<std::uint32_t>(band.size());
                band.push_back(triangles[t]);
            }
        TrianglePairs bandPairs;
        for (const auto& [a, b] : faults)
            if (near[a] && near[b])
                bandPairs.emplace_back(inBand[a], inBand[b]);
        relaxCrossingsBesideRims(at, rim, band, {}, nullptr, cancel, wholeBand, &bandPairs, withTurned);
    };
    // The crossings first. Each pass relaxes around those the last one
    // left: a fold wider than the triangles beside its crossings gives way a
    // band at a time, and one that did not give way is taken in a wider band
    // the next pass.
    std::size_t before = std::numeric_limits<std::size_t>::max();
    double reachEdges = 2.0;
    int stalled = 0;
    for (int pass = 0; pass < kLeftRelaxPasses && !pairs.empty() && !geom::cancelled(cancel); ++pass) {
        if (pairs.size() >= before) {
            if (++stalled >= 2)
                break;
            reachEdges *= 2.0;
        } else {
            stalled = 0;
        }
        before = std::min(before, pairs.size());
        relaxAround(pairs, reachEdges, pass > 0, false);
        searchAgain();
    }
    // Then the triangles turned over: a pass is kept only where it leaves
    // fewer faults (FaultCount), so no crossing is traded for them.
    TrianglePairs faults = faultPairs(pairs, turnedOverTriangles(triangles, rim, at, {}));
    FaultCount count = FaultCount::of(faults);
    for (int pass = 0; pass < kTurnedRelaxPasses && count.turned > 0 && !geom::cancelled(cancel); ++pass) {
        const ShellPoints kept = at;
        relaxAround(faults, 2.0, false, true);
        searchAgain();
        TrianglePairs after = faultPairs(pairs, turnedOverTriangles(triangles, rim, at, {}));
        const FaultCount afterCount = FaultCount::of(after);
        if (!(afterCount < count)) {
            at = kept;
            searchAgain();
            break;
        }
        faults = std::move(after);
        count = afterCount;
    }
    // Last, the depth the relaxation took needlessly: each pass moves every
    // point of a band that widens while any fold anywhere holds out, and
    // over a convex edge or corner (a channel's square back corner at an
    // open end) its neighbours' mean lies inside the offset, so the rounds
    // drew the outer face into the wall by as much as half of it, far from
    // the fold they undid. Every outer-face point that lies nearer its place
    // on the designed surface than the relaxation found it goes back there,
    // but for the corners of any fault that brings back, round by round;
    // no fault is traded for the wall. Then, the same way, every outer-face
    // point nearer the designed places of the outer points it shares a
    // triangle with than the relaxation found it: beside a square corner the
    // offset leaves points of one face slid towards the corner, and the
    // rounds drew them across it, farther from their own place on that face
    // but nearer the corner. The second step only adds to the first.
    const auto giveBack = [&](const auto& drawnIn) {
        if (found.empty() || geom::cancelled(cancel))
            return;
        std::vector<char> givenBack(at.size(), 0);
        std::atomic<bool> any {false};
        parallelFor(at.size(), [&](std::size_t p) {
            if (rim.kind[p] != PointKind::Outer || at[p] == found[p] || !drawnIn(p))
                return;
            givenBack[p] = 1;
            any.store(true, std::memory_order_relaxed);
        });
        if (!any.load())
            return;
        const ShellPoints relaxed = at;
        parallelFor(at.size(), [&](std::size_t p) {
            if (givenBack[p])
                at[p] = found[p];
        });
        for (int round = 0; round < kGiveBackRounds && !geom::cancelled(cancel); ++round) {
            searchAgain();
            const TrianglePairs now = faultPairs(pairs, turnedOverTriangles(triangles, rim, at, {}));
            bool undone = false;
            for (const auto& [a, b] : now)
                for (const std::uint32_t t : {a, b})
                    for (const std::int64_t id : triangles[t]) {
                        const auto p = static_cast<std::size_t>(id);
                        if (givenBack[p]) {
                            givenBack[p] = 0;
                            at[p] = relaxed[p];
                            undone = true;
                        }
                    }
            if (!undone) {
                faults = now;
                return;
            }
        }
        at = relaxed;
        searchAgain();
    };
    giveBack([&](std::size_t p) {
        return length(sub(at[p], rim.designed[p])) < length(sub(found[p], rim.designed[p]));
    });
    const auto stillMoved = [&] {
        if (found.empty())
            return false;
        std::atomic<bool> moved {false};
        parallelFor(at.size(), [&](std::size_t p) {
            if (rim.kind[p] == PointKind::Outer && at[p] != found[p])
                moved.store(true, std::memory_order_relaxed);
        });
        return moved.load();
    };
    if (!geom::cancelled(cancel) && stillMoved()) {
        constexpr double kFar = std::numeric_limits<double>::infinity();
        std::vector<double> nearestFound(at.size(), kFar), nearestNow(at.size(), kFar);
        for (const mesh::CornerIds& t : triangles)
            for (const std::int64_t a : t) {
                const auto p = static_cast<std::size_t>(a);
                if (rim.kind[p] != PointKind::Outer || at[p] == found[p])
                    continue;
                for (const std::int64_t b : t) {
                    const auto q = static_cast<std::size_t>(b);
                    if (rim.kind[q] != PointKind::Outer)
                        continue;
                    nearestFound[p] = std::min(nearestFound[p], length(sub(found[p], rim.designed[q])));
                    nearestNow[p] = std::min(nearestNow[p], length(sub(at[p], rim.designed[q])));
                }
            }
        giveBack([&](std::size_t p) { return nearestNow[p] < nearestFound[p]; });
    }
    if (left != nullptr && !geom::cancelled(cancel)) {
        left->pairs = static_cast<std::int64_t>(faults.size());
        if (!faults.empty()) {
            const mesh::CornerIds& t = triangles[faults.front().first];
            left->place = scale(add(add(at[static_cast<std::size_t>(t[0])], at[static_cast<std::size_t>(t[1])]),
                                    at[static_cast<std::size_t>(t[2])]),
                1.0 / 3.0);
        }
    }
}

/// Side walls for the boundary edges no rim strip bridges, in the shell's
/// numbering (inner face 0..n-1, outer face n..2n-1).
void appendSideWalls(const std::vector<geom::DirectedEdge>& edges,
    const std::set<std::pair<vtkIdType, vtkIdType>>& bridged, vtkIdType n, vtkCellArray* cells)
{
    for (const auto& [from, to] : edges) {
        if (bridged.count({from, to}) != 0)
            continue;
        const vtkIdType a[3] = {to, from, from + n};
        const vtkIdType b[3] = {to, from + n, to + n};
        cells->InsertNextCell(3, a);
        cells->InsertNextCell(3, b);
    }
}

/// Bounding-box diagonal of the points of all `parts` (0 when there are none).
double diagonalOf(std::initializer_list<const std::vector<Vec>*> parts)
{
    const Box box = boundsOf(parts, [](std::size_t, std::size_t) { return true; });
    return box.first[0] <= box.second[0] ? length(sub(box.second, box.first)) : 0.0;
}

/// For every id of the assembled shell (inner face 0..n-1, outer face
/// n..2n-1, strip rows from 2n on) the id it is joined to. Only what the
/// construction makes coincide is joined: a loop vertex a strip merged into
/// its neighbour (in both faces), an outer point on its own inner point (no
/// wall there) and a strip point on the face point at either end of its
/// column, within 1e-6 of the shell's diagonal. Two other points of one face
/// are never joined for lying close together: near a square corner of a rim
/// the offsets of two points a few hundredths of a millimetre apart can
/// converge, and joining them would tie their edges into edges of four
/// triangles.
geom::UnfilledVector<vtkIdType> constructionJoins(
    const std::vector<Vec>& inner, const std::vector<Vec>& outer, const RimStrips& strips, double tolerance)
{
    const auto n = static_cast<vtkIdType>(inner.size());
    geom::UnfilledVector<vtkIdType> to(2 * inner.size() + strips.points.size());
    parallelFor(to.size(), [&](std::size_t i) { to[i] = static_cast<vtkIdType>(i); });
    const auto root = [&to](vtkIdType id) {
        while (to[static_cast<std::size_t>(id)] != id)
            id = to[static_cast<std::size_t>(id)];
        return id;
    };
    const auto join = [&](vtkIdType from, vtkIdType into) {
        from = root(from);
        into = root(into);
        if (from != into)
            to[static_cast<std::size_t>(from)] = into;
    };
    for (const auto& [dropped, kept] : strips.welds) {
        join(dropped, kept);
        join(dropped + n, kept + n);
    }
    // Points without wall are few: found in parallel, joined in their order.
    std::vector<unsigned char> noWall(inner.size());
    parallelFor(inner.size(), [&](std::size_t i) { noWall[i] = length(sub(outer[i], inner[i])) <= tolerance; });
    for (vtkIdType i = 0; i < n; ++i)
        if (noWall[static_cast<std::size_t>(i)])
            join(i + n, i);
    for (std::size_t k = 0; k < strips.points.size(); ++k) {
        const vtkIdType column = strips.columns[k];
        const auto id = static_cast<vtkIdType>(2 * inner.size() + k);
        if (length(sub(strips.points[k], inner[static_cast<std::size_t>(column)])) <= tolerance)
            join(id, column);
        else if (length(sub(strips.points[k], outer[static_cast<std::size_t>(column)])) <= tolerance)
            join(id, column + n);
    }
    // Every id to its root, from the joins as they stand.
    geom::UnfilledVector<vtkIdType> joined(to.size());
    parallelFor(to.size(), [&](std::size_t i) { joined[i] = root(static_cast<vtkIdType>(i)); });
    return joined;
}

/// What the faces of an assembled shell are: both the inner face's
/// triangles as they were, both those with slivers split, or other polygons.
enum class FaceTriangles { Kept, Split, Other };

/// The polygons of both faces in the shell's numbering (the outer face's ids
/// shifted by `n`), then those of `strips` (may be null) as they are, into
/// `cells`, which is empty. Where both faces are the same triangles, as the volume
/// builder makes them, the triangles that the rim smoothing has left without
/// area (an ear of two rim edges on a rim it straightened) are split away
/// first across their inner edge: dropped, they would open the shell there.
/// Returns which of FaceTriangles the faces are.
FaceTriangles appendFaces(vtkPolyData* innerFace, vtkPolyData* outerFace, const std::vector<Vec>& inner,
    const std::vector<Vec>& outer, vtkCellArray* strips, const std::atomic<bool>* cancel, vtkCellArray* cells)
{
    const auto n = static_cast<vtkIdType>(inner.size());
    std::vector<WallTriangle> tris, outerTris;
    // Each triangle of the inner face, then its twin of the outer face, then
    // the strips' cells: written in place, where appending them would grow
    // and copy the faces' arrays cell by cell. `corner(i, k)` is corner k of
    // triangle i.
    const auto writeTwins = [&](std::size_t triangles, const auto& corner) {
        const auto count = static_cast<vtkIdType>(triangles);
        const vtkIdType stripCells = strips != nullptr ? strips->GetNumberOfCells() : 0;
        const vtkIdType stripIds = stripCells > 0 ? strips->GetNumberOfConnectivityIds() : 0;
        auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
        geom::allocateLargeArray(offsets.Get(), static_cast<std::size_t>(2 * count + stripCells + 1));
        auto ids = vtkSmartPointer<vtkIdTypeArray>::New();
        geom::allocateLargeArray(ids.Get(), static_cast<std::size_t>(6 * count + stripIds));
        vtkIdType* o = offsets->GetPointer(0);
        vtkIdType* c = ids->GetPointer(0);
        parallelFor(triangles, [&](std::size_t i) {
            vtkIdType* twin = c + 6 * i;
            for (int k = 0; k < 3; ++k) {
                twin[k] = corner(i, k);
                twin[3 + k] = twin[k] + n;
            }
            o[2 * i] = static_cast<vtkIdType>(6 * i);
            o[2 * i + 1] = static_cast<vtkIdType>(6 * i + 3);
        });
        o[2 * count] = 6 * count;
        if (stripCells > 0)
            polydata_cells::withCellArrays(strips, [&](const auto* from, const auto* conn, vtkIdType) {
                parallelFor(static_cast<std::size_t>(stripCells), [&](std::size_t k) {
                    o[2 * count + 1 + static_cast<vtkIdType>(k)] = 6 * count + static_cast<vtkIdType>(from[k + 1]);
                });
                parallelFor(static_cast<std::size_t>(stripIds),
                    [&](std::size_t k) { c[6 * count + static_cast<vtkIdType>(k)] = static_cast<vtkIdType>(conn[k]); });
            });
        cells->SetData(offsets, ids);
    };
    // Faces that hold one cell array (as the volume builder makes them) are the same triangles.
    vtkCellArray* polys = innerFace->GetPolys();
    const bool shared = polys != nullptr && polys == outerFace->GetPolys();
    // Most walls are triangles without a sliver: their cells are read where
    // they are, without a list of triangles to split.
    if (shared && !polydata_cells::noCells(polys)
        && polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType count) {
               std::atomic<bool> other {false};
               parallelFor(static_cast<std::size_t>(count), [&](std::size_t t) {
                   const auto k = offsets[t];
                   if (offsets[t + 1] - k != 3
                       || isWallSliver({static_cast<vtkIdType>(conn[k]), static_cast<vtkIdType>(conn[k + 1]),
                                           static_cast<vtkIdType>(conn[k + 2])},
                           inner, outer))
                       other.store(true, std::memory_order_relaxed);
               });
               if (other.load())
                   return false;
               writeTwins(static_cast<std::size_t>(count),
                   [&](std::size_t i, int k) { return static_cast<vtkIdType>(conn[offsets[i] + k]); });
               return true;
           }))
        return FaceTriangles::Kept;
    if (readWallTriangles(innerFace, tris)
        && (shared || (readWallTriangles(outerFace, outerTris) && tris == outerTris))) {
        const bool split = splitWallSlivers(tris, inner, outer, false, cancel);
        writeTwins(tris.size(), [&](std::size_t i, int k) { return tris[i][static_cast<std::size_t>(k)]; });
        return split ? FaceTriangles::Split : FaceTriangles::Kept;
    }
    std::vector<vtkIdType> shifted;
    for (const auto& [face, offset] : {std::pair {innerFace, vtkIdType {0}}, std::pair {outerFace, n}}) {
        if (face->GetPolys() == nullptr)
            continue;
        auto it = vtk::TakeSmartPointer(face->GetPolys()->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType k = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(k, ids);
            shifted.assign(ids, ids + k);
            for (auto& id : shifted)
                id += offset;
            cells->InsertNextCell(k, shifted.data());
        }
    }
    if (strips != nullptr)
        cells->Append(strips);
    return FaceTriangles::Other;
}

/// The assembled shell's points joined by `joins` (per assembled id the id
/// it is joined to) and numbered in the order its polygons first use them,
/// as VolumeBuilder::compactPoints numbers a mesh's points. The shell is
/// kept in single precision from here on, so its points are rounded to
/// floats.
struct CompactShell {
    ShellPoints points;
    geom::UnfilledVector<vtkIdType> from; ///< per point, the assembled id it was
    /// The polygons in the new numbering that polygonsWithArea keeps (a
    /// polygon whose corners were joined has none).
    vtkSmartPointer<vtkCellArray> polys;
    /// Where the polygons that compactShell was asked to turn were written
    /// turned: per cell it was given, whether it was kept as a polygon (in
    /// their order). Empty where every polygon keeps its corners' order.
    std::vector<unsigned char> keptTurnable;
};

/// Per cell of `polys`, whether it has at least three corners and, with its
/// ids i read as map[i] (`map` null: as they are), an area above 1e-8 over `at`.
/// With `flatApart`, also whether a triangle whose three corners stay apart
/// (as map reads them) has no area (true where `at` is empty): only then
/// has trianglesWithSliversSplit a triangle to split.
std::vector<unsigned char> cellsWithArea(
    vtkCellArray* polys, std::span<const Vec> at, const vtkIdType* map, bool* flatApart = nullptr)
{
    std::vector<unsigned char> keep(static_cast<std::size_t>(polys->GetNumberOfCells()), 0);
    std::atomic<bool> flat {at.empty()};
    if (!at.empty())
        polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType) {
            const auto mapped = [&](auto id) {
                const auto i = static_cast<std::size_t>(id);
                return map ? map[i] : static_cast<vtkIdType>(i);
            };
            const auto point = [&](auto id) -> const Vec& { return at[static_cast<std::size_t>(mapped(id))]; };
            parallelFor(keep.size(), [&](std::size_t c) {
                const auto* ids = conn + offsets[c];
                const auto corners = offsets[c + 1] - offsets[c];
                keep[c] = corners >= 3 && triangleArea(point(ids[0]), point(ids[1]), point(ids[2])) > 1e-8;
                if (flatApart != nullptr && corners == 3 && !keep[c]) {
                    const vtkIdType a = mapped(ids[0]), b = mapped(ids[1]), d = mapped(ids[2]);
                    if (a != b && b != d && d != a)
                        flat.store(true, std::memory_order_relaxed);
                }
            });
        });
    if (flatApart != nullptr)
        *flatApart = flat.load();
    return keep;
}

/// The triangles of `cells` (ids read as map[id]) whose three corners stay
/// apart, with the slivers among them (no area over `at`) split away across
/// their longest edge as splitWallSlivers splits a face's, and those still
/// without area then left out. Null when every polygon that `keep`
/// (cellsWithArea) refuses had corners joined, or when a polygon is not a
/// triangle.
vtkSmartPointer<vtkCellArray> trianglesWithSliversSplit(vtkCellArray* cells, const std::vector<unsigned char>& keep,
    const geom::UnfilledVector<vtkIdType>& map, std::span<const Vec> at, const std::atomic<bool>* cancel)
{
    std::vector<WallTriangle> tris;
    const bool flat = polydata_cells::withCellArrays(cells, [&](const auto* offsets, const auto* conn, vtkIdType count) {
        const auto n = static_cast<std::size_t>(count);
        std::vector<unsigned char> apart(n, 0);
        std::atomic<bool> other {false}, flatApart {false};
        const auto corner = [&](const auto* ids, int k) { return map[static_cast<std::size_t>(ids[k])]; };
        parallelFor(n, [&](std::size_t c) {
            const auto* ids = conn + offsets[c];
            if (offsets[c + 1] - offsets[c] != 3) {
                other.store(true, std::memory_order_relaxed);
                return;
            }
            const vtkIdType a = corner(ids, 0), b = corner(ids, 1), d = corner(ids, 2);
            apart[c] = a != b && b != d && d != a;
            if (apart[c] && !keep[c])
                flatApart.store(true, std::memory_order_relaxed);
        });
        if (other.load() || !flatApart.load())
            return false;
        tris.reserve(n);
        for (std::size_t c = 0; c < n; ++c)
            if (apart[c]) {
                const auto* ids = conn + offsets[c];
                tris.push_back({corner(ids, 0), corner(ids, 1), corner(ids, 2)});
            }
        return true;
    });
    if (!flat)
        return nullptr;
    const std::vector<Vec> points(at.begin(), at.end());
    splitWallSlivers(tris, points, points, false, cancel);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateExact(static_cast<vtkIdType>(tris.size()), static_cast<vtkIdType>(3 * tris.size()));
    for (const WallTriangle& t : tris)
        if (!isWallSliver(t, points, points))
            polys->InsertNextCell(3, t.data());
    return polys;
}

/// With `turned` (one entry per cell of `cells`), the cells it marks are
/// written with their corners the other way round where the polygons are
/// copied one for one (no sliver split); CompactShell::keptTurnable tells.
template <class PointAt>
CompactShell compactShell(vtkCellArray* cells, const geom::UnfilledVector<vtkIdType>& joins, const PointAt& pointAt,
    const std::atomic<bool>* cancel, const std::vector<unsigned char>* turned)
{
    geom::UnfilledVector<vtkIdType> number;
    vtkIdType next = 0;
    if (polydata_cells::noCells(cells))
        number.assign(joins.size(), -1);
    else
        polydata_cells::withCellArrays(cells, [&](const auto* offsets, const auto* conn, vtkIdType count) {
            const auto* first = conn + offsets[0];
            next = geom::numberByFirstUse(static_cast<std::size_t>(offsets[count] - offsets[0]), joins.size(),
                [&](std::size_t k) { return joins[static_cast<std::size_t>(first[k])]; }, number);
        });
    CompactShell out;
    out.from.resize(static_cast<std::size_t>(next));
    geom::UnfilledVector<vtkIdType> map(joins.size());
    parallelFor(joins.size(), [&](std::size_t i) {
        map[i] = number[static_cast<std::size_t>(joins[i])];
        if (number[i] >= 0)
            out.from[static_cast<std::size_t>(number[i])] = static_cast<vtkIdType>(i);
    });
    out.points.resize(out.from.size());
    parallelFor(out.points.size(), [&](std::size_t j) {
        const Vec& p = pointAt(static_cast<std::size_t>(out.from[j]));
        for (std::size_t k = 0; k < 3; ++k)
            out.points[j][k] = static_cast<double>(static_cast<float>(p[k]));
    });
    if (polydata_cells::noCells(cells)) {
        out.polys = vtkSmartPointer<vtkCellArray>::New();
        return out;
    }
    // Joined corners can leave a polygon without area: it goes in the same
    // copy. A triangle whose corners stay apart may have none at the shell's
    // single-precision points too (an ear of a vent's rim with a height under
    // a micron, which the taper moved off the float grid): dropped, it would
    // open the shell at its three edges, so it is split away instead.
    bool flatApart = true;
    std::vector<unsigned char> keep = cellsWithArea(cells, out.points, map.data(), &flatApart);
    if (flatApart)
        out.polys = trianglesWithSliversSplit(cells, keep, map, out.points, cancel);
    if (!out.polys && turned != nullptr) {
        out.polys = keptRemappedCells(cells, keep, map, *turned);
        out.keptTurnable = std::move(keep);
    }
    if (!out.polys)
        out.polys = keptRemappedCells(cells, keep, map);
    return out;
}

/// Sets the point normals of `mesh` as geom::filterPointNormals gives them
/// (over its polygonCellNormals), with `links` (may be null) as the
/// triangles at each point where they are the mesh's (geom::
/// OrientPolygonsResult's pointTriangles of a mesh with these polygons);
/// grouped afresh otherwise.
void setPointNormals(vtkPolyData* mesh, const geom::PointTriangles* links)
{
    const auto cellNormals = geom::polygonCellNormals(mesh);
    vtkCellArray* polys = mesh->GetPolys();
    const bool linked = links != nullptr && polys != nullptr && mesh->GetNumberOfVerts() == 0
        && mesh->GetNumberOfLines() == 0
        && links->start.size() == static_cast<std::size_t>(mesh->GetNumberOfPoints()) + 1
        && links->start.back() == static_cast<std::size_t>(polys->GetNumberOfConnectivityIds())
        && links->triangles.size() == links->start.back();
    mesh->GetPointData()->SetNormals(linked
            ? geom::filterPointNormals(mesh, cellNormals, links->start.data(), links->triangles.data())
            : geom::filterPointNormals(mesh, cellNormals));
}

/// Turns back, in place, the polygons of `polys` that compactShell wrote
/// turned (`compact` its output, `turned` what it was given).
void turnBack(vtkCellArray* polys, const CompactShell& compact, const std::vector<unsigned char>& turned)
{
    std::vector<vtkIdType> cells;
    for (std::size_t c = 0, kept = 0; c < compact.keptTurnable.size(); ++c)
        if (compact.keptTurnable[c] != 0) {
            if (turned[c] != 0)
                cells.push_back(static_cast<vtkIdType>(kept));
            ++kept;
        }
    // Each reversal touches its own cell only.
    parallelFor(cells.size(), [&](std::size_t k) { polys->ReverseCellAtId(cells[k]); });
}

/// Sets new single-precision points at `positions` (floats already) on `mesh`.
void writeSinglePoints(vtkPolyData* mesh, std::span<const Vec> positions)
{
    auto coordinates = vtkSmartPointer<vtkFloatArray>::New();
    coordinates->SetNumberOfComponents(3);
    geom::allocateLargeArray(coordinates.Get(), 3 * positions.size());
    coordinates->SetName("Points");
    float* xyz = coordinates->GetPointer(0);
    parallelFor(positions.size(), [&](std::size_t i) {
        for (std::size_t k = 0; k < 3; ++k)
            xyz[3 * i + k] = static_cast<float>(positions[i][k]);
    });
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    mesh->SetPoints(points);
}

/// The polygons of `polys` (corner ids into `at`) with at least three
/// corners and an area above 1e-8, in their order.
vtkSmartPointer<vtkCellArray> polygonsWithArea(vtkCellArray* polys, const std::vector<Vec>& at)
{
    if (polydata_cells::noCells(polys))
        return vtkSmartPointer<vtkCellArray>::New();
    return keptCells(polys, cellsWithArea(polys, at, nullptr));
}

/// Rim mode: the shell's smoothing runs this many windowed-sinc iterations.
constexpr int kSmoothIterations = 10;

/// The rim smoothing's filter on `mesh`: its output, shared with nobody.
vtkSmartPointer<vtkPolyData> windowedSinc(vtkPolyData* mesh, const std::atomic<bool>* cancel)
{
    auto smooth = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    smooth->SetInputData(mesh);
    smooth->SetNumberOfIterations(kSmoothIterations);
    smooth->BoundarySmoothingOff();
    smooth->FeatureEdgeSmoothingOff();
    smooth->SetFeatureAngle(120.0);
    smooth->SetPassBand(0.5);
    smooth->NonManifoldSmoothingOn();
    smooth->NormalizeCoordinatesOn();
    geom::abortWhenCancelled(smooth, cancel);
    smooth->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(smooth->GetOutput());
    return out;
}

/// Rim mode: per point of `shell`, where the smoothing takes it, and whether
/// the filter kept single precision.
struct RimSmoothing {
    bool done = false; ///< false when the filter could not run on a patch
    /// With `onPatch`, the patch's points; else empty.
    std::vector<std::size_t> patch;
    /// Where the filter takes the patch's points (in `patch` order) or, without `onPatch`, every point.
    std::vector<Vec> points;
    bool onPatch = false;
    bool single = false;
};

/// Rim mode: per point of a face, how many edges of its polygons (`links`)
/// lead from the nearest point of positive `weight`, up to `reach` (the
/// largest value of unsigned char beyond).
std::vector<unsigned char> bandRings(const PointCells& links, const std::vector<double>& weight, int reach)
{
    constexpr unsigned char kFar = std::numeric_limits<unsigned char>::max();
    const std::size_t n = weight.size();
    std::vector<unsigned char> ring(n);
    parallelFor(n, [&](std::size_t i) { ring[i] = weight[i] > 0.0 ? 0 : kFar; });
    std::vector<std::size_t> front = indicesWhere(n, [&](std::size_t i) { return ring[i] == 0; });
    // Each ring's points are those its front reached first: whoever takes a
    // point from kFar lists it for the next front, so no ring scans the face.
    // A front's order changes no ring (every point it reaches gets the same one).
    tbb::enumerable_thread_specific<std::vector<std::size_t>> reached;
    for (int r = 1; r <= reach && !front.empty(); ++r) {
        const auto here = static_cast<unsigned char>(r);
        for (std::vector<std::size_t>& mine : reached)
            mine.clear();
        parallelFor(front.size(), [&](std::size_t k) {
            const std::size_t p = front[k];
            std::vector<std::size_t>& mine = reached.local();
            for (std::size_t e = links.start[p]; e < links.start[p + 1]; ++e) {
                const std::size_t c = links.cells[e];
                for (std::size_t m = links.cellStart[c]; m < links.cellStart[c + 1]; ++m) {
                    const auto q = static_cast<std::size_t>(links.cellIds[m]);
                    std::atomic_ref slot(ring[q]);
                    unsigned char far = kFar;
                    if (slot.load(std::memory_order_relaxed) == kFar
                        && slot.compare_exchange_strong(far, here, std::memory_order_relaxed))
                        mine.push_back(q);
                }
            }
        });
        front.clear();
        for (const std::vector<std::size_t>& mine : reached)
            front.insert(front.end(), mine.begin(), mine.end());
    }
    return ring;
}

/// The bounding boxes of all of `at` and of its points marked in `used`, in
/// one pass (as boundsOf takes them: minima and maxima are exact, so the
/// blocks may be combined in any order).
std::pair<Box, Box> boundsOfAllAndUsed(std::span<const Vec> at, const std::vector<unsigned char>& used)
{
    const auto merged = mergedBoxes;
    using Boxes = std::pair<Box, Box>;
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, at.size(), 1 << 14), Boxes {noBox(), noBox()},
        [&](const tbb::blocked_range<std::size_t>& r, Boxes b) {
            // The corners in registers, as boundsOf keeps them.
            Box all = b.first, inUse = b.second;
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                for (std::size_t k = 0; k < 3; ++k) {
                    all.first[k] = std::min(all.first[k], at[i][k]);
                    all.second[k] = std::max(all.second[k], at[i][k]);
                    if (used[i] != 0) {
                        inUse.first[k] = std::min(inUse.first[k], at[i][k]);
                        inUse.second[k] = std::max(inUse.second[k], at[i][k]);
                    }
                }
            return Boxes {all, inUse};
        },
        [&](const Boxes& a, const Boxes& b) {
            return Boxes {merged(a.first, b.first), merged(a.second, b.second)};
        });
}

/// What smoothedNearRims takes into its patch: its polygons (`kept`), its
/// points (`patchPoints`, as `patchId` numbers them) with their coordinates
/// and the two box corners, all read off which polygons there are and their
/// sizes, which orienting them keeps. Not `ready` where smoothedNearRims
/// gives empty points.
struct PatchSelection {
    bool ready = false;
    vtkPoints* from = nullptr; ///< the shell's points it was read from
    vtkIdType cells = 0; ///< the shell's polygons it was read from
    std::vector<std::size_t> kept;
    std::vector<std::size_t> patchPoints;
    geom::UnfilledVector<vtkIdType> patchId;
    vtkSmartPointer<vtkPoints> points;
};

PatchSelection selectedPatch(vtkPolyData* shell, const RimPointData& rim, int reach, std::span<const Vec> at,
    const std::atomic<bool>* cancel)
{
    PatchSelection out;
    const std::size_t n = at.size();
    if (shell->GetPoints() == nullptr || shell->GetPoints()->GetDataType() != VTK_FLOAT
        || static_cast<std::size_t>(shell->GetNumberOfPoints()) != n || rim.ring.size() != n
        || shell->GetNumberOfVerts() > 0 || shell->GetNumberOfLines() > 0 || shell->GetNumberOfStrips() > 0
        || polydata_cells::noCells(shell->GetPolys()))
        return out;
    std::vector<unsigned char> used(n, 0), inPatch(n, 0);
    std::vector<std::size_t> kept;
    polydata_cells::withCellArrays(shell->GetPolys(), [&](const auto* offsets, const auto* conn, vtkIdType count) {
        const auto cells = static_cast<std::size_t>(count);
        std::vector<unsigned char> keep(cells, 0);
        parallelFor(cells, [&](std::size_t c) {
            for (auto k = offsets[c]; k < offsets[c + 1]; ++k) {
                const auto p = static_cast<std::size_t>(conn[k]);
                std::atomic_ref(used[p]).store(1, std::memory_order_relaxed);
                keep[c] = keep[c] || rim.ring[p] <= reach;
            }
        });
        kept = indicesWhere(cells, [&](std::size_t c) { return keep[c] != 0; });
        parallelFor(kept.size(), [&](std::size_t k) {
            for (auto e = offsets[kept[k]]; e < offsets[kept[k] + 1]; ++e)
                std::atomic_ref(inPatch[static_cast<std::size_t>(conn[e])]).store(1, std::memory_order_relaxed);
        });
    });
    const auto [all, usedBox] = boundsOfAllAndUsed(at, used);
    if (all != usedBox || geom::cancelled(cancel))
        return out;
    std::vector<std::size_t> patchPoints = indicesWhere(n, [&](std::size_t i) { return inPatch[i] != 0; });
    geom::UnfilledVector<vtkIdType> patchId(n);
    parallelFor(patchPoints.size(), [&](std::size_t k) { patchId[patchPoints[k]] = static_cast<vtkIdType>(k); });

    const std::size_t m = patchPoints.size();
    auto coordinates = vtkSmartPointer<vtkFloatArray>::New();
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(static_cast<vtkIdType>(m + 2));
    float* xyz = coordinates->GetPointer(0);
    const float* source = vtkFloatArray::FastDownCast(shell->GetPoints()->GetData())->GetPointer(0);
    parallelFor(m, [&](std::size_t k) { std::copy_n(source + 3 * patchPoints[k], 3, xyz + 3 * k); });
    for (std::size_t k = 0; k < 3; ++k) {
        xyz[3 * m + k] = static_cast<float>(all.first[k]);
        xyz[3 * m + 3 + k] = static_cast<float>(all.second[k]);
    }
    out.points = vtkSmartPointer<vtkPoints>::New();
    out.points->SetData(coordinates);
    out.from = shell->GetPoints();
    out.cells = shell->GetPolys()->GetNumberOfCells();
    out.kept = std::move(kept);
    out.patchPoints = std::move(patchPoints);
    out.patchId = std::move(patchId);
    out.ready = true;
    return out;
}

/// smoothedNearRims on the patch `selection` holds, which was read off
/// `shell` or off a shell with the same points and the same polygons, each
/// with the same corners in the same or the reverse order.
RimSmoothing smoothedPatch(vtkPolyData* shell, PatchSelection selection, const std::atomic<bool>* cancel)
{
    RimSmoothing out;
    if (!selection.ready || geom::cancelled(cancel))
        return out;
    const std::vector<std::size_t>& kept = selection.kept;
    const geom::UnfilledVector<vtkIdType>& patchId = selection.patchId;
    const std::size_t m = selection.patchPoints.size();
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(static_cast<vtkIdType>(kept.size() + 1));
    auto ids = vtkSmartPointer<vtkIdTypeArray>::New();
    vtkIdType* o = offsets->GetPointer(0);
    polydata_cells::withCellArrays(shell->GetPolys(), [&](const auto* from, const auto* conn, vtkIdType) {
        o[0] = 0;
        for (std::size_t k = 0; k < kept.size(); ++k)
            o[k + 1] = o[k] + static_cast<vtkIdType>(from[kept[k] + 1] - from[kept[k]]);
        ids->SetNumberOfValues(o[kept.size()]);
        vtkIdType* c = ids->GetPointer(0);
        parallelFor(kept.size(), [&](std::size_t k) {
            for (auto e = from[kept[k]], j = static_cast<decltype(e)>(o[k]); e < from[kept[k] + 1]; ++e, ++j)
                c[j] = patchId[static_cast<std::size_t>(conn[e])];
        });
    });
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, ids);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    for (const auto corner : {static_cast<vtkIdType>(m), static_cast<vtkIdType>(m + 1)})
        verts->InsertNextCell(1, &corner);
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->SetPoints(selection.points);
    patch->SetVerts(verts);
    patch->SetPolys(polys);

    vtkSmartPointer<vtkPolyData> smoothed = windowedSinc(patch, cancel);
    if (geom::cancelled(cancel) || smoothed->GetNumberOfPoints() != static_cast<vtkIdType>(m + 2))
        return out;
    out.points = readPoints(smoothed);
    out.points.resize(m);
    out.single = smoothed->GetPoints()->GetDataType() == VTK_FLOAT;
    out.patch = std::move(selection.patchPoints);
    out.onPatch = true;
    out.done = true;
    return out;
}

/// The rim smoothing of `shell` (whose points are `at`), run on the patch
/// around the points of positive weight, which alone keep it. Each filter
/// iteration moves a point from its neighbours' places in the iteration
/// before, so after kSmoothIterations those points depend on nothing beyond
/// that many edges of them, but for the box the filter normalises by. The
/// patch holds every polygon with a corner of `rim.ring` up to `reach`, in
/// their order, over their points in id order (each point meets its
/// neighbours in the same order as in the shell), and two vertex cells,
/// which the filter never moves, at the corners of the shell's box. Its
/// points of positive weight then come out as the whole shell's would;
/// every other point keeps its place. `reach` must count at least
/// kSmoothIterations of the shell's edges: the rings are counted over the
/// face's triangles, on which each of the shell's edges spans one edge or,
/// where a sliver was split, two. Empty points when the shell's points are
/// not single precision or its box is not that of the points its polygons
/// use.
RimSmoothing smoothedNearRims(vtkPolyData* shell, const RimPointData& rim, int reach, std::span<const Vec> at,
    const std::atomic<bool>* cancel)
{
    return smoothedPatch(shell, selectedPatch(shell, rim, reach, at, cancel), cancel);
}

/// What the outer face's lift takes: the wall asked across the designed
/// surface and the range of its corners' walls, and what the offset kept of
/// its measures (none in taper mode, which has no lift).
struct OuterFaceLift {
    WallOnSurface wallAt;
    double leastWall = 0.0;
    double mostWall = std::numeric_limits<double>::infinity();
    OffsetKept kept;
};

/// The inner face, the outer face, the strips and the walls in one mesh. The
/// strips and walls use the faces' own point ids, so they are joined to the
/// faces by construction; constructionJoins adds the few joins the
/// construction leaves to coincidence.
vtkSmartPointer<vtkPolyData> assemble(vtkPolyData* innerFace, vtkPolyData* outerFace,
    const std::vector<Vec>& inner, const std::vector<Vec>& outer, const RimStrips& strips,
    const std::vector<geom::DirectedEdge>& edges, const std::set<std::pair<vtkIdType, vtkIdType>>& bridged,
    bool taper, const std::vector<double>& rimBand, const std::vector<unsigned char>& rimRings,
    const std::atomic<bool>* cancel, ShellFaultsLeft* left, OuterFaceLift lift)
{
    const WallOnSurface& wallAt = lift.wallAt;
    const auto n = static_cast<vtkIdType>(inner.size());
    // The assembled shell's points: the inner face, the outer face, then the strips' rows.
    const auto pointAt = [&](std::size_t i) -> const Vec& {
        const auto faces = static_cast<std::size_t>(n);
        return i < faces ? inner[i] : i < 2 * faces ? outer[i - faces] : strips.points[i - 2 * faces];
    };
    // The cells and the joins side by side: neither needs the other, and
    // each has steps on one thread.
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    FaceTriangles faces = FaceTriangles::Other;
    geom::UnfilledVector<vtkIdType> joins;
    // The orientation below turns the shell outward. The wall is offset
    // along the designed surface's normals, so the outer face keeps the
    // surface's winding, and the inner face's triangles and the strips, wound
    // as the surface is, are those it turns: they are written turned here
    // already, which leaves the orientation nothing to reverse.
    std::vector<unsigned char> innerSide;
    tbb::parallel_invoke(
        [&] {
            faces = appendFaces(innerFace, outerFace, inner, outer, strips.triangles, cancel, cells);
            if (faces != FaceTriangles::Other && !taper) {
                // Both faces' twins alternate, the inner face's first; the strips follow.
                const auto faceAndStrips = static_cast<std::size_t>(cells->GetNumberOfCells());
                const std::size_t stripCells = strips.triangles != nullptr
                    ? static_cast<std::size_t>(strips.triangles->GetNumberOfCells())
                    : 0;
                const std::size_t faceCells = faceAndStrips - stripCells;
                innerSide.resize(faceAndStrips);
                parallelFor(faceAndStrips,
                    [&](std::size_t c) { innerSide[c] = c >= faceCells || c % 2 == 0 ? 1 : 0; });
            }
            appendSideWalls(edges, bridged, n, cells);
            if (!innerSide.empty())
                innerSide.resize(static_cast<std::size_t>(cells->GetNumberOfCells()), 0);
        },
        [&] {
            joins = constructionJoins(
                inner, outer, strips, 1e-6 * diagonalOf({&inner, &outer, &strips.points}));
        });
    if (geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    CompactShell compact = compactShell(cells, joins, pointAt, cancel, innerSide.empty() ? nullptr : &innerSide);
    cells = nullptr;

    // A polygon whose corners were joined has no area and went with the
    // compaction. Each copy goes as soon as the next phase has what it needs, so the largest
    // phases do not hold every earlier one.
    // Each phase takes a few hundred milliseconds on a densified socket: a
    // cancel is looked at between them.
    if (geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    auto solid = vtkSmartPointer<vtkPolyData>::New();
    writeSinglePoints(solid, compact.points);
    solid->SetPolys(compact.polys);
    compact.polys = nullptr;
    if (geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    if (solid->GetNumberOfPolys() == 0)
        return solid;

    // The rim data of the compacted points and the smoothing's patch are
    // read beside the orientation, which has steps on one thread: the patch
    // needs only which polygons there are, which the orientation keeps
    // (it turns some around, each in its place). Nothing of the shell is made
    // on first use while both read it.
    const int reach = faces == FaceTriangles::Kept ? kSmoothIterations : 2 * kSmoothIterations;
    RimPointData rim;
    PatchSelection selection;
    geom::OrientPolygonsResult orientation;
    // The point normals are found once the points have their last places;
    // the orientation keeps the triangles at each point for them.
    const geom::OrientPolygonsParams outward {.autoOrient = true,
        .nonManifoldTraversal = false,
        .pointNormals = false,
        .cellNormals = false,
        .cancel = cancel,
        .pointTriangles = true};
    solid->GetPoints();
    solid->GetVerts();
    solid->GetLines();
    solid->GetPolys();
    solid->GetStrips();
    tbb::parallel_invoke(
        [&] {
            if (taper)
                return;
            rim = rimPointData(compact.from, rimBand, rimRings, innerFace);
            if (faces != FaceTriangles::Other)
                selection = selectedPatch(solid, rim, reach, compact.points, cancel);
        },
        [&] { orientation = geom::orientPolygons(solid, outward); });
    // That outcome is the one of the polygons as appendFaces wound them
    // wherever the orientation shows that it does not depend on the input's
    // windings; otherwise it is found again on those windings.
    if (!compact.keptTurnable.empty() && orientation.mesh && !orientation.sameForAnyInputWinding
        && !geom::cancelled(cancel)) {
        turnBack(solid->GetPolys(), compact, innerSide);
        orientation = geom::orientPolygons(solid, outward);
    }
    std::vector<unsigned char>().swap(innerSide);
    // Where the offset last measured each outer point, for the lift's bounds.
    geom::UnfilledVector<Vec> measuredAt;
    geom::UnfilledVector<double> measuredOff;
    if (wallAt && lift.kept.surface && lift.kept.measuredOff.size() == inner.size()) {
        measuredAt.resize(compact.from.size());
        measuredOff.resize(compact.from.size());
        parallelFor(compact.from.size(), [&](std::size_t j) {
            const auto i = static_cast<std::size_t>(compact.from[j]);
            const bool outerPoint = i >= inner.size() && i < 2 * inner.size();
            measuredAt[j] = outerPoint ? lift.kept.measuredAt[i - inner.size()] : Vec {0.0, 0.0, 0.0};
            measuredOff[j] = outerPoint ? lift.kept.measuredOff[i - inner.size()] : 0.0;
        });
    }
    std::vector<Vec>().swap(lift.kept.measuredAt);
    std::vector<double>().swap(lift.kept.measuredOff);
    geom::UnfilledVector<vtkIdType>().swap(compact.from);
    solid = nullptr;
    if (geom::cancelled(cancel) || !orientation.mesh)
        return vtkSmartPointer<vtkPolyData>::New();
    vtkSmartPointer<vtkPolyData> oriented = std::move(orientation.mesh);
    const geom::PointTriangles shellLinks = std::move(orientation.pointTriangles);

    // In taper mode every point belongs to one of the two faces: the inner
    // face lies on the designed surface (a helmet target that touches the
    // head) and the outer face the set wall away from it. Smoothing the whole
    // thin shell would pull both a few tenths of a millimetre inward, into the
    // head and off the wall thickness, and the taper is smooth already.
    if (taper) {
        setPointNormals(oriented, &shellLinks);
        return oriented;
    }

    // What the blend and the relaxation read off the polygons around the
    // points of positive weight: found beside the smoothing's filter, which
    // runs on one thread, from the same polygons as the filter's output has
    // them. With `ahead`, the relaxation's search over the band's triangles
    // is made there too, at the points' places before the blend (the
    // relaxation takes it to the blended ones), and their neighbours, which
    // only its first crossings need, found while the other threads would wait.
    geom::UnfilledVector<double> shortest;
    std::vector<mesh::CornerIds> bandTris;
    BandNeighbours around;
    std::unique_ptr<mesh::MovingTrianglePairs> search;
    const auto readBand = [&](vtkPolyData* mesh, bool ahead) {
        const BandPolygons band = bandPolygons(mesh->GetPolys(), rim.weight);
        bandTris = bandTriangles(band);
        around = {};
        search = nullptr;
        const bool relaxing = ahead && !bandTris.empty() && rim.weight.size() == compact.points.size();
        tbb::parallel_invoke(
            [&] {
                shortest = shortestEdgeAt(band, compact.points);
                if (relaxing)
                    around = bandNeighbours(bandTris, compact.points.size());
            },
            [&] {
                if (relaxing)
                    search = std::make_unique<mesh::MovingTrianglePairs>(compact.points, bandTris);
            });
    };
    RimSmoothing smoothing;
    bool bandRead = false;
    std::shared_ptr<const geom::TriangleDistanceTree> liftTree = std::move(lift.kept.surface);
    if (faces != FaceTriangles::Other) {
        // Nothing of the shell is made on first use while both read it.
        oriented->GetPoints();
        oriented->GetVerts();
        oriented->GetLines();
        oriented->GetPolys();
        oriented->GetStrips();
        // The patch read off the shell before its orientation, where it has
        // the same points and as many polygons.
        const bool selected = selection.ready && selection.from == oriented->GetPoints()
            && selection.cells == oriented->GetPolys()->GetNumberOfCells()
            && oriented->GetNumberOfVerts() == 0 && oriented->GetNumberOfLines() == 0
            && oriented->GetNumberOfStrips() == 0;
        tbb::parallel_invoke(
            [&] {
                // Isolated: while its own loops finish, this thread takes
                // none of the other side's work, which would hold back the filter.
                tbb::this_task_arena::isolate([&] {
                    smoothing = selected ? smoothedPatch(oriented, std::move(selection), cancel)
                                         : smoothedNearRims(oriented, rim, reach, compact.points, cancel);
                });
            },
            [&] { readBand(oriented, true); },
            // The outer face's lift measures against the designed surface,
            // whose tree the offset has built unless it stopped early.
            [&] {
                if (wallAt && !liftTree)
                    liftTree = std::make_shared<const geom::TriangleDistanceTree>(innerFace);
            });
        bandRead = smoothing.done;
    }
    if (geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    // The filters are local, so their output is shared with nobody. Only the
    // rim strips and the band of both faces beside them keep the smoothing
    // (the strip and the faces it leaves stay one smooth rim, without folds):
    // smoothing the whole thin shell pulls both faces of a curved wall inward
    // (on a leg the inner face went about 0.17 mm into the scan and the wall
    // lost 5-6 %), while away from the rims the faces already are the
    // designed surface and the wall's offset of it, built along low-pass
    // normals so that noise does not fold it (which the whole-shell smoothing
    // used to iron out, 585 crossing triangle pairs on a scanned stump with an
    // exact offset). The oriented shell has the
    // points of `solid`, in its order: the normals filter moves none.
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (smoothing.done) {
        result->ShallowCopy(oriented);
    } else {
        result = windowedSinc(oriented, cancel);
        if (geom::cancelled(cancel))
            return vtkSmartPointer<vtkPolyData>::New();
        if (result->GetNumberOfPoints() != static_cast<vtkIdType>(compact.points.size()))
            return result;
        smoothing.points = readPoints(result);
        smoothing.single = result->GetPoints()->GetDataType() == VTK_FLOAT;
    }
    if (!bandRead)
        readBand(result, false);
    ShellPoints at = std::move(compact.points);
    blendSmoothing(
        at, smoothing.points, smoothing.onPatch ? &smoothing.patch : nullptr, rim.weight, shortest);
    std::vector<Vec>().swap(smoothing.points);
    std::vector<std::size_t>().swap(smoothing.patch);
    geom::UnfilledVector<double>().swap(shortest);
    // The shell's triangles, which its last relaxation searches, are read
    // beside the lift, which moves points only: their listing runs on one
    // thread.
    std::vector<mesh::CornerIds> shellTriangles;
    // The outer face is lifted where its triangles pass nearer the surface
    // than the wall, also where the smoothing drew it in: before the
    // relaxation, which then judges the crossings where the points end.
    const auto liftOuter = [&] {
        if (!wallAt || rim.kind.size() != at.size())
            return;
        std::vector<unsigned char> outerFace(at.size());
        parallelFor(at.size(), [&](std::size_t i) { outerFace[i] = rim.kind[i] == PointKind::Outer; });
        if (!liftTree)
            liftTree = std::make_shared<const geom::TriangleDistanceTree>(innerFace);
        // Each point lies at least what the offset measured off the
        // surface, less what it moved since (and a margin over the
        // measures' rounding).
        OuterFaceClearance clearance;
        clearance.leastWall = lift.leastWall;
        clearance.mostWall = lift.mostWall;
        if (measuredOff.size() == at.size()) {
            clearance.below.resize(at.size());
            parallelFor(at.size(), [&](std::size_t i) {
                const double bound = measuredOff[i] - length(sub(at[i], measuredAt[i])) - 1e-9 * roundingScale(at[i]);
                clearance.below[i] = bound > 0.0 ? bound : 0.0;
            });
        }
        liftOuterFace(at, result->GetPolys(), outerFace, *liftTree, wallAt, cancel, std::move(clearance));
    };
    tbb::parallel_invoke(liftOuter, [&] { shellTriangles = trianglesOfCells(result->GetPolys()); });
    // The shell's points are floats, as its file's: the relaxation starts
    // from them rounded so, moves them to such places only and judges the
    // crossings there, so that what it leaves is what the file holds. They
    // are written once, after it.
    parallelFor(at.size(), [&](std::size_t i) { at[i] = inSinglePrecision(at[i]); });
    relaxCrossingsBesideRims(at, rim, bandTris, std::move(around), std::move(search), cancel);
    std::vector<mesh::CornerIds>().swap(bandTris);
    relaxCrossingsLeft(at, rim, std::move(shellTriangles), cancel, left);
    writeSinglePoints(result, at);
    // The point normals, for the view's shading and the files that keep
    // them, are found where the points now are: the smoothing near the rims,
    // the lift and the relaxations moved them after the orientation. Where
    // the shell is the orientation's, its triangles at each point are those
    // the orientation grouped.
    if (!geom::cancelled(cancel))
        setPointNormals(result, smoothing.done ? &shellLinks : nullptr);
    return result;
}

/// The wall asked across the triangles of `inner` (points `innerPts`),
/// linear between its corners' walls `wall`, each triangle as
/// geom::TriangleDistanceTree numbers them (polygons as fans, then strips).
WallOnSurface wallAcrossTriangles(vtkPolyData* inner, const std::vector<Vec>& innerPts, std::vector<double> wall)
{
    auto corners = std::make_shared<TriangleCorners>();
    bool triangles = false;
    if (polydata_cells::noCells(inner->GetStrips()))
        *corners = trianglesAmong(inner->GetPolys(), {}, &triangles);
    // Polygons of more corners, or strips, are listed as the tree numbers them.
    if (!triangles)
        corners->clear();
    for (const bool strip : {false, true}) {
        vtkCellArray* cells = triangles ? nullptr : strip ? inner->GetStrips() : inner->GetPolys();
        if (cells == nullptr)
            continue;
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        for (cells->InitTraversal(); cells->GetNextCell(count, ids);)
            for (vtkIdType k = 0; k + 2 < count; ++k)
                corners->push_back({ids[strip ? k : 0], ids[k + 1], ids[k + 2]});
    }
    return [corners, &innerPts, wall = std::move(wall)](const Vec& at, std::int64_t triangle) {
        if (triangle < 0 || static_cast<std::size_t>(triangle) >= corners->size())
            return 0.0;
        const auto& ids = (*corners)[static_cast<std::size_t>(triangle)];
        const Vec &a = innerPts[static_cast<std::size_t>(ids[0])], &b = innerPts[static_cast<std::size_t>(ids[1])],
                  &c = innerPts[static_cast<std::size_t>(ids[2])];
        // Barycentric weights of `at`, which lies on the triangle.
        const Vec u = sub(b, a), v = sub(c, a), w = sub(at, a);
        const double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), wu = dot(w, u), wv = dot(w, v);
        const double den = uu * vv - uv * uv;
        const double wa = wall[static_cast<std::size_t>(ids[0])], wb = wall[static_cast<std::size_t>(ids[1])],
                     wc = wall[static_cast<std::size_t>(ids[2])];
        if (!(den > 0.0))
            return std::min({wa, wb, wc});
        const double s = std::clamp((vv * wu - uv * wv) / den, 0.0, 1.0);
        const double t = std::clamp((uu * wv - uv * wu) / den, 0.0, 1.0 - s);
        return (1.0 - s - t) * wa + s * wb + t * wc;
    };
}

/// closeRim after its entry checks.
vtkSmartPointer<vtkPolyData> closeRimChecked(vtkPolyData* inner, vtkPolyData* outer, int rimResolution,
    double minTaperWallMm, int taperEdges, double rimBulge, const std::atomic<bool>* cancel,
    ShellFaultsLeft* left, std::shared_ptr<const PointCells> links)
{
    // The faces are only read: their positions are copied out, changed there
    // and written into the new shell.
    // The rim's edges and loops, both faces' points and the point-cell links
    // are read side by side (the chaining of the loops runs on one thread).
    // Their cell arrays are fetched first, so that nothing is made on
    // first use while they are read.
    for (vtkPolyData* face : {inner, outer}) {
        face->GetPoints();
        face->GetVerts();
        face->GetLines();
        face->GetPolys();
        face->GetStrips();
    }
    std::vector<geom::DirectedEdge> edges;
    std::vector<std::vector<vtkIdType>> loops;
    std::vector<Vec> innerPts, outerPts;
    // Links the build found for this face are taken where their counts are the face's.
    if (links != nullptr) {
        vtkCellArray* polys = inner->GetPolys();
        const bool matching = polys != nullptr
            && links->start.size() == static_cast<std::size_t>(inner->GetNumberOfPoints()) + 1
            && links->cellStart.size() == static_cast<std::size_t>(polys->GetNumberOfCells()) + 1
            && links->cellIds.size() == static_cast<std::size_t>(polys->GetNumberOfConnectivityIds())
            && links->cells.size() == links->cellIds.size();
        if (!matching)
            links = nullptr;
    }
    tbb::parallel_invoke(
        [&] {
            edges = VolumeBuilder::boundaryEdgePairs(inner);
            loops = geom::selectClosedLoops(geom::chainBoundaryEdges(edges, inner->GetNumberOfPoints()), 3);
        },
        [&] { innerPts = readPoints(inner); }, [&] { outerPts = readPoints(outer); },
        // Only the strips and the taper walk the point-cell links; they go before the assembly.
        [&] {
            if (links == nullptr)
                links = std::make_shared<const PointCells>(buildPointCells(inner));
        });
    const std::size_t ref = edges.empty() ? 0 : static_cast<std::size_t>(edges.front().first);
    const double w0 = length(sub(outerPts[ref], innerPts[ref]));
    const double bulge = geom::clampFinite(rimBulge, 0.0, std::numeric_limits<double>::max(), 0.0);

    std::set<std::pair<vtkIdType, vtkIdType>> bridged;
    std::vector<double> wall;
    RimStrips strips;
    std::vector<double> rimBand;
    std::vector<unsigned char> rimRings;
    OffsetKept kept;
    if (taperEdges != 0) {
        taperTowardRims(*links, edges, loops, w0, bulge, minTaperWallMm, innerPts, outerPts);
    } else {
        for (const auto& loop : loops)
            for (std::size_t j = 0; j < loop.size(); ++j) {
                const vtkIdType a = loop[j], b = loop[(j + 1) % loop.size()];
                bridged.insert({a, b});
                bridged.insert({b, a});
            }
        // The rims are built on the outer face it will have.
        wall.resize(innerPts.size());
        parallelFor(wall.size(), [&](std::size_t i) { wall[i] = length(sub(outerPts[i], innerPts[i])); });
        if (!offsetAlongLowPassNormals(*links, inner, innerPts, outerPts, cancel, &kept))
            return vtkSmartPointer<vtkPolyData>::New();
        strips = buildRimStrips(
            *links, loops, w0, bulge, std::clamp(rimResolution, 1, kMaxRimRows), innerPts, outerPts);
        rimBand = rimBandWeights(*links, loops, innerPts, kSmoothBandWalls * w0);
        rimRings = bandRings(*links, rimBand, 2 * kSmoothIterations);
    }
    links.reset();
    if (geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    OuterFaceLift lift;
    if (taperEdges == 0 && !wall.empty()) {
        const auto [least, most] = std::minmax_element(wall.begin(), wall.end());
        lift.leastWall = *least;
        lift.mostWall = *most;
        lift.wallAt = wallAcrossTriangles(inner, innerPts, std::move(wall));
        lift.kept = std::move(kept);
    }
    return assemble(inner, outer, innerPts, outerPts, strips, edges, bridged, taperEdges != 0, rimBand, rimRings,
        cancel, left, std::move(lift));
}

} // namespace

vtkSmartPointer<vtkPolyData> VolumeBuilder::dropDegeneratePolygons(vtkPolyData* mesh)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    if (mesh == nullptr)
        return out;
    auto points = vtkSmartPointer<vtkPoints>::New();
    if (mesh->GetPoints() != nullptr)
        points->DeepCopy(mesh->GetPoints());
    out->SetPoints(points);
    out->SetPolys(polygonsWithArea(mesh->GetPolys(), readPoints(out)));
    return out;
}

vtkSmartPointer<vtkPolyData> VolumeBuilder::closeRim(vtkPolyData* inner, vtkPolyData* outer,
    int rimResolution, int taperEdges, double rimBulge, const std::atomic<bool>* cancel,
    double minTaperWallMm, ShellFaultsLeft* left, std::shared_ptr<const PointCells> innerLinks)
{
    if (left != nullptr)
        *left = {};
    // Mismatched or empty faces cannot be paired point by point.
    if (inner == nullptr || outer == nullptr || inner->GetNumberOfPoints() == 0
        || inner->GetNumberOfPoints() != outer->GetNumberOfPoints() || !geom::pointsUsable(inner)
        || !geom::pointsUsable(outer) || geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    try {
        return closeRimChecked(inner, outer, rimResolution,
            std::isfinite(minTaperWallMm) ? std::max(minTaperWallMm, 0.0) : 0.0, taperEdges, rimBulge,
            cancel, left, std::move(innerLinks));
    } catch (const std::exception&) { // std::bad_alloc among others: no shell
        return vtkSmartPointer<vtkPolyData>::New();
    }
}

} // namespace volume::pipeline
