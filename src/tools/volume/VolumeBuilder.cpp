#include "tools/volume/VolumeBuilder.h"

#include "scene/GeometryInputChecks.h"
#include "scene/ParallelLists.h"
#include "tools/geom/FilterCancel.h"
#include "tools/geom/IdOrder.h"
#include "tools/geom/KeyGroups.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/PolygonOrientation.h"
#include "tools/volume/VolumeBuilderDetail.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFeatureEdges.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkStaticPointLocator.h>

#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <span>

namespace volume::pipeline {
namespace {

using namespace builder_detail;

/// Neighbour lists in compressed-row form: the successor of a point in every
/// polygon that holds it, in cell order. `Id` holds a point id or an entry's
/// index: 32 bits wherever the mesh's points and corners fit (idsFit), which
/// halves what the passes over the lists read and write.
template <class Id> struct Neighbours {
    geom::LargeVector<std::size_t> start; ///< n + 1 offsets
    geom::UnfilledVector<Id> ids;
    std::size_t count(std::size_t i) const { return start[i + 1] - start[i]; }
};

/// The working state of one build, one entry per point. The lists of
/// millions of entries are written in full by parallel passes: they start
/// unfilled, on large pages, so that neither a serial zero fill nor the page
/// faults of first touching them come before those passes.
template <class Id> struct BuildState {
    geom::UnfilledVector<Vec> positions;
    Neighbours<Id> neighbours;
    /// Beside each entry of neighbours.ids: the point's predecessor in the
    /// same polygon (so a point's entries here are the edges that lead to
    /// it, one per corner).
    geom::UnfilledVector<Id> predecessors;
    geom::UnfilledVector<Vec> normalSum;
    geom::UnfilledVector<double> areaSum;
    /// Per point, whether it ends an open edge, that is whether its
    /// neighbours and predecessors differ as multisets; empty when a polygon
    /// repeats a point (boundaryEdgePairs then decides, as it skips such
    /// polygons).
    std::vector<unsigned char> onOpenEdge;
    geom::UnfilledVector<Vec> directions;
    std::vector<unsigned char> fallback;
    geom::UnfilledVector<double> thickness;
    Vec centre {};
};

/// Whether `mesh` has polygons only and uses every point, each first used in
/// its own order, so that compactPoints would only copy it. False for other
/// meshes, whatever compactPoints would do with them.
bool pointsInFirstUseOrder(vtkPolyData* mesh)
{
    if (mesh->GetNumberOfVerts() > 0 || mesh->GetNumberOfLines() > 0 || mesh->GetNumberOfStrips() > 0
        || polydata_cells::noCells(mesh->GetPolys()))
        return false;
    const vtkIdType n = mesh->GetNumberOfPoints();
    return polydata_cells::withCellArrays(
        mesh->GetPolys(), [n](const auto* offsets, const auto* conn, vtkIdType cells) {
            const auto* first = conn + offsets[0];
            return geom::usesPointsInIdOrder(static_cast<std::size_t>(offsets[cells] - offsets[0]), n,
                [first](std::size_t i) { return std::array<vtkIdType, 1> {static_cast<vtkIdType>(first[i])}; });
        });
}

/// New double points of `count` tuples, not filled, as writePoints makes them
/// (on large pages where they are large).
vtkSmartPointer<vtkPoints> doublePoints(std::size_t count)
{
    auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
    coordinates->SetNumberOfComponents(3);
    geom::allocateLargeArray(coordinates.Get(), 3 * count);
    coordinates->SetName("Points");
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    return points;
}

/// readPoints of `mesh` into `positions` (unfilled before) with the box
/// around them (boundsOf's, by the same blocks), in one parallel pass.
Box readPointsAndBounds(vtkPolyData* mesh, geom::UnfilledVector<Vec>& positions)
{
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    positions.resize(n);
    if (n == 0)
        return noBox();
    return polydata_cells::withPointCoordinates(mesh->GetPoints(), [&](const auto* xyz) {
        return tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, n, 1 << 14), noBox(),
            [&](const tbb::blocked_range<std::size_t>& r, Box b) {
                for (std::size_t i = r.begin(); i != r.end(); ++i) {
                    Vec& p = positions[i];
                    for (std::size_t k = 0; k < 3; ++k)
                        p[k] = static_cast<double>(xyz[3 * i + k]);
                    b = mergedBoxes(b, {p, p});
                }
                return b;
            },
            mergedBoxes);
    });
}

/// The cleaned and oriented surface the wall is built on, with the
/// triangles at each of its points where the orientation grouped them
/// (geom::OrientPolygonsResult::pointTriangles).
struct OrientedSurface {
    vtkSmartPointer<vtkPolyData> mesh;
    geom::PointTriangles pointTriangles;
};

OrientedSurface orientedSurface(vtkPolyData* surface, const std::atomic<bool>* cancel)
{
    auto merged = mergeCoincidentPoints(surface, cancel);
    // Only read from here on (the faces are copied out at the end): where
    // compaction would copy the mesh unchanged, it goes on as it is.
    auto compact = pointsInFirstUseOrder(merged) ? merged : VolumeBuilder::compactPoints(merged);
    if (compact->GetNumberOfPoints() == 0 || geom::cancelled(cancel))
        return {};
    // vtkPolyDataNormals' own walk cannot be stopped; this one can.
    geom::OrientPolygonsResult oriented = geom::orientPolygons(compact,
        {.autoOrient = true,
            .nonManifoldTraversal = false,
            .pointNormals = false,
            .cellNormals = true,
            .cancel = cancel,
            .pointTriangles = true});
    vtkPolyData* out = oriented.mesh;
    if (out == nullptr || geom::cancelled(cancel) || out->GetCellData()->GetNormals() == nullptr
        || out->GetNumberOfPolys() == 0)
        return {};
    return {std::move(oriented.mesh), std::move(oriented.pointTriangles)};
}

/// Whether the multisets of `a` and `b` (equal lengths) differ.
template <class Id> bool differentMultisets(std::span<const Id> a, std::span<const Id> b)
{
    constexpr std::size_t kInPlace = 32;
    if (a.size() <= kInPlace) {
        // Each entry of a matched to an equal one of b not matched before.
        std::uint32_t matched = 0;
        for (const Id v : a) {
            std::size_t j = 0;
            while (j < b.size() && (b[j] != v || (matched >> j & 1U) != 0))
                ++j;
            if (j == b.size())
                return true;
            matched |= std::uint32_t {1} << j;
        }
        return false;
    }
    std::vector<Id> xs(a.size()), ys(a.size());
    Id* first = xs.data();
    Id* second = ys.data();
    std::copy(a.begin(), a.end(), first);
    std::copy(b.begin(), b.end(), second);
    std::sort(first, first + a.size());
    std::sort(second, second + a.size());
    return !std::equal(first, first + a.size(), second);
}

/// Whether point p ends an open edge: one walked more often one way than
/// the other, as boundaryEdgePairs finds them. An edge p -> q is an entry q
/// of p's successors, q -> p one of p's predecessors, so p ends one exactly
/// when the two differ as multisets.
template <class Id> bool endsOpenEdge(const BuildState<Id>& s, std::size_t p)
{
    const std::size_t first = s.neighbours.start[p];
    const std::size_t count = s.neighbours.count(p);
    return differentMultisets<Id>({s.neighbours.ids.data() + first, count}, {s.predecessors.data() + first, count});
}

/// Steps 4-5: neighbour lists and area-weighted normal sums. Each point's
/// corners are gathered in parallel and read in cell order, so every sum
/// adds the same terms in the same order as a walk over the polygons.
/// `around`, where it holds the triangles at each point of a mesh of
/// triangles (geom::PointTriangles, ascending), gives those corners: a
/// triangle holds a point once, so its corners at each point in cell order
/// are its triangles in ascending order. Its offsets then become the
/// neighbour lists', true is returned and `cellsAround`, when given, gets
/// its triangles beside the lists' entries (as buildPointCells lists the
/// polygons around each point). It is used up either way.
template <class Id>
bool accumulate(vtkPolyData* mesh, BuildState<Id>& s, geom::PointTriangles& around,
    geom::UnfilledVector<std::size_t>* cellsAround)
{
    const std::size_t n = s.positions.size();
    vtkDataArray* cellNormals = mesh->GetCellData()->GetNormals();
    // Cell normals are indexed by cell id: verts and lines come before polys.
    const vtkIdType offset = cellNormals->GetNumberOfTuples() == mesh->GetNumberOfCells()
        ? mesh->GetNumberOfVerts() + mesh->GetNumberOfLines()
        : 0;
    auto* floatNormals = vtkFloatArray::FastDownCast(cellNormals);
    const auto normalOf = [&](std::size_t cell) {
        const auto id = offset + static_cast<vtkIdType>(cell);
        Vec normal {};
        if (floatNormals != nullptr)
            for (int k = 0; k < 3; ++k)
                normal[static_cast<std::size_t>(k)] = static_cast<double>(floatNormals->GetTypedComponent(id, k));
        else
            cellNormals->GetTuple(id, normal.data());
        return normal;
    };
    bool grouped = false;
    polydata_cells::withCellArrays(mesh->GetPolys(), [&](const auto* offsets, const auto* conn, vtkIdType count) {
        const auto cells = static_cast<std::size_t>(count);
        const auto corners = [&](std::size_t c) { return static_cast<std::size_t>(offsets[c + 1] - offsets[c]); };
        const auto corner = [&](std::size_t c, std::size_t m) {
            return static_cast<vtkIdType>(conn[static_cast<std::size_t>(offsets[c]) + m]);
        };
        // The triangles at each point, where they are those of this mesh.
        grouped = around.start.size() == n + 1 && offsets[0] == 0
            && static_cast<std::size_t>(offsets[cells]) == 3 * cells && around.start[n] == 3 * cells;
        geom::UnfilledVector<double> areas(cells);
        std::atomic<bool> repeats {false};
        parallelFor(cells, [&](std::size_t c) {
            const std::size_t k = corners(c);
            areas[c] = 0.0;
            if (k < 3)
                return;
            for (std::size_t a = 1; a < k; ++a)
                for (std::size_t b = 0; b < a; ++b)
                    if (corner(c, a) == corner(c, b))
                        repeats.store(true, std::memory_order_relaxed);
            const Vec& p0 = s.positions[static_cast<std::size_t>(corner(c, 0))];
            const Vec e1 = sub(s.positions[static_cast<std::size_t>(corner(c, 1))], p0);
            const Vec e2 = sub(s.positions[static_cast<std::size_t>(corner(c, 2))], p0);
            const Vec x {
                e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            areas[c] = 0.5 * length(x);
        });
        // Each corner as its position in the connectivity, which follows cell order.
        struct Corner {
            Id at;
            Id cell;
        };
        geom::UnfilledVector<Corner> gathered;
        // The mean area is summed in cell order beside the grouping of the corners.
        double threshold = 0.0;
        tbb::parallel_invoke(
            [&] {
                double areaTotal = 0.0;
                std::size_t positiveAreas = 0;
                for (const double a : areas)
                    if (a > 0.0) {
                        areaTotal += a;
                        ++positiveAreas;
                    }
                threshold = positiveAreas > 0 ? 1e-4 * areaTotal / static_cast<double>(positiveAreas) : 1e-4;
            },
            [&] {
                if (grouped) {
                    s.neighbours.start = std::move(around.start);
                    return;
                }
                geom::groupByKey<Corner>(
                    n,
                    [&](auto&& emit) {
                        parallelFor(cells, [&](std::size_t c) {
                            if (corners(c) >= 3)
                                for (std::size_t m = 0; m < corners(c); ++m)
                                    emit(static_cast<std::size_t>(corner(c, m)),
                                        Corner {static_cast<Id>(static_cast<std::size_t>(offsets[c]) + m),
                                            static_cast<Id>(c)});
                        });
                    },
                    s.neighbours.start,
                    [&](std::size_t total) {
                        gathered.resize(total);
                        return gathered.data();
                    });
            });
        const std::size_t entries = s.neighbours.start[n];
        s.neighbours.ids.resize(entries);
        s.predecessors.resize(entries);
        s.normalSum.resize(n);
        s.areaSum.resize(n);
        // A point's open edges are found while its lists are at hand.
        const bool openEdges = !repeats.load() && mesh->GetNumberOfStrips() == 0;
        s.onOpenEdge.assign(openEdges ? n : 0, 0);
        geom::UnfilledVector<std::size_t>* listed = grouped ? cellsAround : nullptr;
        if (listed != nullptr)
            listed->resize(entries);
        parallelFor(n, [&](std::size_t p) {
            const std::size_t first = s.neighbours.start[p];
            const std::size_t last = s.neighbours.start[p + 1];
            if (!grouped)
                std::sort(gathered.begin() + static_cast<std::ptrdiff_t>(first),
                    gathered.begin() + static_cast<std::ptrdiff_t>(last),
                    [](const Corner& a, const Corner& b) { return a.at < b.at; });
            Vec sum {0.0, 0.0, 0.0};
            double area = 0.0;
            for (std::size_t e = first; e < last; ++e) {
                std::size_t cell = 0, m = 0;
                if (grouped) {
                    cell = static_cast<std::size_t>(around.triangles[e]);
                    m = static_cast<std::size_t>(corner(cell, 0)) == p ? 0
                        : static_cast<std::size_t>(corner(cell, 1)) == p ? 1
                                                                          : 2;
                    if (listed != nullptr)
                        (*listed)[e] = cell;
                } else {
                    cell = static_cast<std::size_t>(gathered[e].cell);
                    m = static_cast<std::size_t>(gathered[e].at) - static_cast<std::size_t>(offsets[cell]);
                }
                const std::size_t k = corners(cell);
                s.neighbours.ids[e] = static_cast<Id>(corner(cell, (m + 1) % k));
                s.predecessors[e] = static_cast<Id>(corner(cell, (m + k - 1) % k));
                const double a = areas[cell];
                if (a >= threshold) {
                    sum = add(sum, scale(normalOf(cell), a));
                    area += a;
                }
            }
            s.normalSum[p] = sum;
            s.areaSum[p] = area;
            if (openEdges)
                s.onOpenEdge[p] = endsOpenEdge(s, p) ? 1 : 0;
        });
    });
    around = {};
    return grouped;
}

/// Steps 6-7: unit offset directions with neighbour and radial fallbacks.
template <class Id> void computeDirections(BuildState<Id>& s, bool orientOutward)
{
    const std::size_t n = s.positions.size();
    s.directions.resize(n);
    s.fallback.assign(n, 0);
    parallelFor(n, [&](std::size_t i) {
        const Vec& sum = s.normalSum[i];
        const double len = length(sum);
        const Vec radial = sub(s.positions[i], s.centre);
        Vec d;
        if (len > 1e-10 && len >= 0.3 * s.areaSum[i]) {
            d = scale(sum, 1.0 / len);
        } else {
            s.fallback[i] = 1;
            const double r = length(radial);
            d = r > 1e-10 ? scale(radial, 1.0 / r) : Vec {0.0, 0.0, 0.0};
        }
        if (orientOutward && dot(radial, d) < 0.0)
            d = scale(d, -1.0);
        s.directions[i] = d;
    });
    // Each sweep walks the points in id order, each reading the directions
    // its neighbours have by then; only fallback points change, and none
    // becomes one, so the walk need only visit the first pass's.
    const std::vector<std::size_t> fallbacks
        = indicesWhere(n, [&](std::size_t i) { return s.fallback[i] != 0; });
    for (int sweep = 0; sweep < 4 && !fallbacks.empty(); ++sweep) {
        bool changed = false;
        for (const std::size_t i : fallbacks) {
            if (!s.fallback[i] || s.neighbours.count(i) == 0)
                continue;
            Vec mean {0.0, 0.0, 0.0};
            int used = 0;
            for (std::size_t e = s.neighbours.start[i]; e < s.neighbours.start[i + 1]; ++e) {
                const auto j = static_cast<std::size_t>(s.neighbours.ids[e]);
                if (s.fallback[j])
                    continue;
                mean = add(mean, s.directions[j]);
                ++used;
            }
            const double len = length(mean);
            if (used > 0 && len >= 1e-10) {
                s.directions[i] = scale(mean, 1.0 / len);
                s.fallback[i] = 0;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
}

/// normalise(own + neighbours) of point i, all read from `from`; from[i] at length <= 1e-10.
template <class Id, class Directions>
Vec smoothedDirection(const BuildState<Id>& s, const Directions& from, std::size_t i)
{
    Vec sum = from[i];
    for (std::size_t e = s.neighbours.start[i]; e < s.neighbours.start[i + 1]; ++e)
        sum = add(sum, from[static_cast<std::size_t>(s.neighbours.ids[e])]);
    const double len = length(sum);
    return len > 1e-10 ? scale(sum, 1.0 / len) : from[i];
}

/// Step 8: the open edges follow their neighbours' directions.
template <class Id> void smoothBoundaryDirections(vtkPolyData* mesh, BuildState<Id>& s)
{
    std::vector<unsigned char> found;
    if (s.onOpenEdge.empty()) {
        found.assign(s.positions.size(), 0);
        for (const auto& [from, to] : VolumeBuilder::boundaryEdgePairs(mesh)) {
            found[static_cast<std::size_t>(from)] = 1;
            found[static_cast<std::size_t>(to)] = 1;
        }
    }
    const std::vector<unsigned char>& isBoundary = s.onOpenEdge.empty() ? found : s.onOpenEdge;
    const std::vector<std::size_t> boundary
        = indicesWhere(isBoundary.size(), [&](std::size_t i) { return isBoundary[i] != 0; });
    if (boundary.empty())
        return;
    // Every iteration reads the directions before it (all of them found
    // before any is written back); only the boundary's change.
    std::vector<Vec> next(boundary.size());
    for (int iteration = 0; iteration < 4; ++iteration) {
        parallelFor(
            boundary.size(), [&](std::size_t b) { next[b] = smoothedDirection(s, s.directions, boundary[b]); });
        parallelFor(boundary.size(), [&](std::size_t b) { s.directions[boundary[b]] = next[b]; });
    }
}

VolumeBuildResult refused(UserReason why)
{
    VolumeBuildResult result;
    result.failure = std::move(why);
    return result;
}

/// A wall that is not a number would put the outer face at NaN; one of more
/// than the largest extent any scan has is a unit or entry error.
VolumeBuildResult refusedWall()
{
    return refused({"volume_failure_setting_wall", {}, "wall builder: a wall is not finite or over 10 m"});
}

/// Negative walls act as 0, so only their being finite matters.
bool usableWall(double t)
{
    return std::isfinite(t) && t <= geom::kMaxExtentMm;
}

VolumeBuildResult cancelledBuild()
{
    VolumeBuildResult result;
    result.cancelled = true;
    return result;
}

/// Step 9.
template <class Id> void computeThickness(const VolumeBuildInput& input, BuildState<Id>& s)
{
    const std::size_t n = s.positions.size();
    s.thickness.resize(n);
    if (!input.thicknessField) {
        const double wall = std::max(input.thickness, 0.0);
        parallelFor(n, [&](std::size_t i) { s.thickness[i] = wall; });
        return;
    }
    const auto& field = input.thicknessField;
    if (input.parallelField)
        parallelFor(n, [&](std::size_t i) { s.thickness[i] = std::max(field(s.positions[i].data()), 0.0); });
    else
        for (std::size_t i = 0; i < n; ++i)
            s.thickness[i] = std::max(field(s.positions[i].data()), 0.0);
}

/// upperMedian of the lengths of the points' first edges (each point with
/// neighbours to its first one). Lengths are non-negative (not -0), so their
/// bit patterns sort as they do: the median is picked digit by digit from
/// the top (12 bits a pass, counted in parallel, each pass among the lengths
/// that share the digits found so far), the first pass finding the lengths
/// and keeping them (-1 for a point without neighbours), and the few lengths
/// left in the last digit's bucket are then listed and the median taken
/// among them. Any other value (not a number) sends all of them to
/// upperMedian.
template <class Id> double upperMedianOfFirstEdges(const BuildState<Id>& s)
{
    const std::size_t n = s.positions.size();
    const Neighbours<Id>& out = s.neighbours;
    constexpr int kDigit = 12;
    constexpr std::size_t kBuckets = std::size_t {1} << kDigit;
    // Small enough to list in one pass and select from.
    constexpr std::size_t kListed = 4096;
    constexpr std::size_t kGrain = std::size_t {1} << 14;
    using Counts = std::vector<std::size_t>;
    const auto merged = [](Counts a, const Counts& b) {
        if (a.empty())
            return b;
        if (!b.empty())
            for (std::size_t i = 0; i < kBuckets; ++i)
                a[i] += b[i];
        return a;
    };
    geom::UnfilledVector<double> lengths(n);
    // The lengths' top `fixed` bits are `prefix`; k is the rank sought among them.
    std::uint64_t prefix = 0;
    int fixed = 0;
    std::size_t k = 0;
    std::atomic<bool> plain {true};
    const auto sharesPrefix = [&](double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        return !std::signbit(v) && (fixed == 0 || bits >> (64 - fixed) == prefix);
    };
    while (fixed < 64) {
        const int digit = std::min(kDigit, 64 - fixed);
        const int shift = 64 - fixed - digit;
        const std::uint64_t mask = (std::uint64_t {1} << digit) - 1;
        const Counts counts = tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, n, kGrain), Counts {},
            [&](const tbb::blocked_range<std::size_t>& r, Counts c) {
                for (std::size_t i = r.begin(); i != r.end(); ++i) {
                    if (fixed == 0) {
                        if (out.count(i) == 0) {
                            lengths[i] = -1.0;
                            continue;
                        }
                        const double v = length(
                            sub(s.positions[i], s.positions[static_cast<std::size_t>(out.ids[out.start[i]])]));
                        lengths[i] = v;
                        if (!(v >= 0.0) || std::signbit(v)) {
                            plain.store(false, std::memory_order_relaxed);
                            continue;
                        }
                    }
                    const double v = lengths[i];
                    if (!sharesPrefix(v))
                        continue;
                    if (c.empty())
                        c.assign(kBuckets, 0);
                    ++c[static_cast<std::size_t>(std::bit_cast<std::uint64_t>(v) >> shift & mask)];
                }
                return c;
            },
            merged);
        if (fixed == 0) {
            if (!plain.load()) {
                std::vector<double> values;
                for (std::size_t i = 0; i < n; ++i)
                    if (out.count(i) > 0)
                        values.push_back(lengths[i]);
                return upperMedian(std::move(values));
            }
            if (counts.empty())
                return 0.0;
            k = std::accumulate(counts.begin(), counts.end(), std::size_t {0}) / 2;
        }
        std::size_t below = 0, b = 0;
        while (below + counts[b] <= k)
            below += counts[b++];
        prefix = prefix << digit | b;
        fixed += digit;
        k -= below;
        if (counts[b] <= kListed)
            break;
    }
    if (fixed == 64)
        return std::bit_cast<double>(prefix);
    using Listed = std::vector<double>;
    Listed listed = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, kGrain), Listed {},
        [&](const tbb::blocked_range<std::size_t>& r, Listed l) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                if (sharesPrefix(lengths[i]))
                    l.push_back(lengths[i]);
            return l;
        },
        [](Listed a, const Listed& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        });
    const auto mid = listed.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(listed.begin(), mid, listed.end());
    return *mid;
}

/// Half the edge from a to b, at least e0 (infinite for an edge of no length).
double halfEdgeBetween(const Vec& a, const Vec& b, double e0)
{
    const double edge = std::max(length(sub(a, b)), e0);
    return edge <= 0.0 ? std::numeric_limits<double>::infinity() : 0.5 * edge;
}

/// Whether x > y for lengths x and y (neither negative), from their squares
/// x2 and y2 alone, which decide it (`decided`) where they differ by far
/// more than the rounding of the square roots and products that give x and
/// y, and y2 lies in the range where that holds; elsewhere the roots must be
/// taken. The roots are most of a fold judgement's cost. The verdict itself
/// is not branched on: it goes either way at random.
bool exceedsBySquares(double x2, double y2, bool& decided)
{
    constexpr double kMargin = 1e-9;
    const bool above = x2 > y2 * (1.0 + kMargin);
    const bool below = x2 < y2 * (1.0 - kMargin);
    decided = (above | below) & (y2 >= 1e-280) & (y2 <= 1e280);
    return above;
}

/// Whether the spread of two directions, scaled by `wall` (not negative),
/// exceeds `halfEdge`.
bool directionsDiverge(const Vec& a, const Vec& b, double wall, double halfEdge)
{
    const Vec spread = sub(a, b);
    const double spread2 = dot(spread, spread);
    bool decided = false;
    const bool above = exceedsBySquares(spread2 * wall * wall, halfEdge * halfEdge, decided);
    if (decided) [[likely]]
        return above;
    return std::sqrt(spread2) * wall > halfEdge;
}

/// Whether the offsets along the edge from i to j diverge: the spread of
/// their directions, scaled by the larger of their walls (not negative),
/// exceeds half the edge (at least e0; infinite for an edge of no length,
/// which never diverges). The same both ways along an edge.
template <class Points, class Walls, class Directions>
bool offsetsDiverge(const Points& at, const Walls& wall, const Directions& direction, double e0, std::size_t i,
    std::size_t j)
{
    const double w = std::max(wall[i], wall[j]);
    const Vec spread = sub(direction[i], direction[j]);
    const Vec side = sub(at[i], at[j]);
    const double spread2 = dot(spread, spread);
    // The half edge squared: a shorter edge counts as e0 where e0 is positive.
    const double halfEdge2 = 0.25 * std::max(dot(side, side), e0 > 0.0 ? e0 * e0 : 0.0);
    bool decided = false;
    const bool above = exceedsBySquares(spread2 * w * w, halfEdge2, decided);
    if (decided) [[likely]]
        return above;
    return std::sqrt(spread2) * w > halfEdgeBetween(at[i], at[j], e0);
}

/// The fold guard's state once few points still fold: the points that fold
/// (the core) and the points next to them, numbered anew in id order, their
/// directions and counts of diverging edges side by side, and per core point
/// its neighbour entries (32-bit ids) and the edges to the points it shares
/// a polygon with, each edge once with its length and wall and whether it
/// diverges, so that an iteration reads a few megabytes in place of the
/// whole mesh's lists. The entries of the neighbour lists between two points
/// all diverge or none (the judgement is the same both ways): an edge stands
/// for all of them, its count of entries for how many diverge. An edge is
/// judged where it is made, from the directions the guard had when the
/// region was built (those of the points outside the core, which keep them),
/// and again whenever a core point at it moves. A point that comes to fold
/// outside the core joins it, its neighbours join the region. Only core
/// points' directions change.
template <class Id> class FoldRegion {
public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    /// Above every local id: a mesh point's `local` from here up while
    /// points that join claim it.
    static constexpr std::uint32_t kPending = kNone / 2;
    /// Points that join at once are few (hundreds to thousands) and each
    /// reads lists scattered over the mesh: they are shared out finely.
    static constexpr std::size_t kJoinGrain = 32;

    /// Whether the region can number every point and entry of `s`.
    static bool fits(const BuildState<Id>& s)
    {
        return s.positions.size() < kPending && s.neighbours.ids.size() < kPending;
    }

    /// The region of the points `folding` (ascending) and their neighbours,
    /// with the counts of the points (`divergingAt`) as they are; e0 the
    /// guard's shortest edge.
    FoldRegion(const BuildState<Id>& s, double e0, const std::vector<std::size_t>& folding,
        const geom::UnfilledVector<int>& divergingAt)
        : state(s)
        , shortest(e0)
        , divergingGlobal(divergingAt)
    {
        const std::size_t n = s.positions.size();
        const Neighbours<Id>& out = s.neighbours;
        // 2: a core point, 1: a neighbour of one.
        std::vector<unsigned char> mark(n, 0);
        parallelFor(folding.size(), [&](std::size_t k) { mark[folding[k]] = 2; });
        parallelFor(folding.size(), [&](std::size_t k) {
            const std::size_t p = folding[k];
            for (std::size_t e = out.start[p]; e < out.start[p + 1]; ++e)
                for (const auto q :
                    {static_cast<std::size_t>(out.ids[e]), static_cast<std::size_t>(s.predecessors[e])})
                    if (std::atomic_ref(mark[q]).load(std::memory_order_relaxed) == 0)
                        std::atomic_ref(mark[q]).store(1, std::memory_order_relaxed);
        });
        global = indicesWhere(n, [&](std::size_t i) { return mark[i] != 0; });
        global.reserve(room(global.size()));
        const std::size_t count = global.size();
        local.assign(n, kNone);
        growPoints(count);
        parallelFor(count, [&](std::size_t l) {
            const std::size_t g = global[l];
            local[g] = static_cast<std::uint32_t>(l);
            direction[l] = s.directions[g];
            diverging[l] = divergingGlobal[g];
        });
        geom::indicesWhereInto(
            count, [&](std::size_t l) { return mark[global[l]] == 2; }, joiners);
        joinCore(joiners);
    }

    /// The local ids of the points that fold, ascending, written over `fold`.
    void folding(std::vector<std::uint32_t>& fold) const
    {
        geom::indicesWhereInto(diverging.size(), [&](std::size_t l) { return diverging[l] > 0; }, fold);
    }

    /// One iteration's smoothing and judgement of the points `fold` (local
    /// ids), as guardFolds makes them on the whole mesh; the judgement only
    /// when `judge`. `stamp` tells the iteration (from 1) from those before.
    void iterate(const std::vector<std::uint32_t>& fold, unsigned char stamp, bool judge)
    {
        joiners.clear();
        for (const std::uint32_t l : fold)
            if (!core[l])
                joiners.push_back(l);
        if (!joiners.empty()) {
            admitPartners(joiners);
            joinCore(joiners);
        }
        smoothed.resize(fold.size());
        parallelFor(fold.size(), [&](std::size_t k) {
            const std::uint32_t l = fold[k];
            Vec sum = direction[l];
            for (std::uint32_t e = firstEntry[l]; e < lastEntry[l]; ++e)
                sum = add(sum, direction[to[e]]);
            const double len = length(sum);
            smoothed[k] = len > 1e-10 ? scale(sum, 1.0 / len) : direction[l];
        });
        parallelFor(fold.size(), [&](std::size_t k) {
            direction[fold[k]] = smoothed[k];
            moved[fold[k]] = stamp;
        });
        if (!judge)
            return;
        // An edge between two moved points is judged from the lower one.
        parallelFor(fold.size(), [&](std::size_t k) {
            const std::uint32_t p = fold[k];
            for (std::uint32_t at = firstPair[p]; at < lastPair[p]; ++at) {
                const std::uint32_t j = pairs[at].other;
                if (moved[j] == stamp && j < p)
                    continue;
                Edge& edge = edges[pairs[at].edge];
                const unsigned char now
                    = directionsDiverge(direction[p], direction[j], edge.wall, edge.halfEdge) ? 1 : 0;
                if (now == edge.folded)
                    continue;
                edge.folded = now;
                const int change = now ? edge.entries : -edge.entries;
                std::atomic_ref(diverging[p]).fetch_add(change, std::memory_order_relaxed);
                std::atomic_ref(diverging[j]).fetch_add(change, std::memory_order_relaxed);
            }
        });
    }

    /// The core points' directions written back into `directions`.
    template <class Directions> void writeDirections(Directions& directions) const
    {
        parallelFor(global.size(), [&](std::size_t l) {
            if (core[l])
                directions[global[l]] = direction[l];
        });
    }

private:
    struct Pair {
        std::uint32_t other; ///< local id of the partner
        std::uint32_t edge;
    };
    /// offsetsDiverge's half edge and wall of an edge, its count of entries
    /// (either way) and their mark.
    struct Edge {
        double halfEdge;
        double wall;
        int entries;
        unsigned char folded;
    };

    /// `visit(q, entries)` for every point q that shares a polygon side
    /// with mesh point g, once each, ascending: how many entries lead from
    /// g to q or from q to g.
    template <class Visit> void forEachPartner(std::size_t g, const Visit& visit) const
    {
        const Neighbours<Id>& out = state.neighbours;
        const std::size_t first = out.start[g];
        const std::size_t count = out.count(g);
        constexpr std::size_t kInPlace = 64;
        std::array<std::size_t, kInPlace> inPlace;
        std::vector<std::size_t> many;
        std::size_t* partners = inPlace.data();
        if (2 * count > kInPlace) {
            many.resize(2 * count);
            partners = many.data();
        }
        for (std::size_t k = 0; k < count; ++k) {
            partners[2 * k] = static_cast<std::size_t>(out.ids[first + k]);
            partners[2 * k + 1] = static_cast<std::size_t>(state.predecessors[first + k]);
        }
        std::sort(partners, partners + 2 * count);
        for (std::size_t k = 0; k < 2 * count;) {
            std::size_t m = k + 1;
            while (m < 2 * count && partners[m] == partners[k])
                ++m;
            visit(partners[k], static_cast<int>(m - k));
            k = m;
        }
    }

    /// The edge between mesh points g and q, judged from the guard's directions.
    Edge edgeBetween(std::size_t g, std::size_t q, int entries) const
    {
        const double halfEdge = halfEdgeBetween(state.positions[g], state.positions[q], shortest);
        const double wall = std::max(state.thickness[g], state.thickness[q]);
        return {halfEdge, wall, entries,
            static_cast<unsigned char>(
                directionsDiverge(state.directions[g], state.directions[q], wall, halfEdge) ? 1 : 0)};
    }

    /// The edge core point l keeps to its partner `other`.
    std::uint32_t edgeOf(std::uint32_t l, std::uint32_t other) const
    {
        for (std::uint32_t k = firstPair[l]; k < lastPair[l]; ++k)
            if (pairs[k].other == other)
                return pairs[k].edge;
        return kNone;
    }

    /// The partners of the points `joining` (local ids) that lie outside the
    /// region join it, numbered on in the order of the points that claim
    /// them (the first in `joining` beside each) and then of their ids. What
    /// the region takes of a point or an edge no core point touched is as
    /// the guard holds it: only edges at core points are judged.
    void admitPartners(const std::vector<std::uint32_t>& joining)
    {
        const std::size_t m = joining.size();
        const auto claimOf = [](std::size_t k) { return static_cast<std::uint32_t>(kPending + k); };
        parallelFor(
            m,
            [&](std::size_t k) {
                forEachPartner(global[joining[k]], [&](std::size_t q, int) {
                    std::atomic_ref slot(local[q]);
                    std::uint32_t seen = slot.load(std::memory_order_relaxed);
                    while (seen >= kPending && seen > claimOf(k)
                        && !slot.compare_exchange_weak(seen, claimOf(k), std::memory_order_relaxed)) { }
                });
            },
            kJoinGrain);
        std::vector<std::uint32_t> claimedAt(m + 1, 0);
        parallelFor(
            m,
            [&](std::size_t k) {
                forEachPartner(global[joining[k]], [&](std::size_t q, int) {
                    if (local[q] == claimOf(k))
                        ++claimedAt[k];
                });
            },
            kJoinGrain);
        const std::size_t before = global.size();
        const std::size_t after = before + geom::exclusiveScan(claimedAt);
        grow(global, after, std::size_t {0});
        growPoints(after);
        parallelFor(
            m,
            [&](std::size_t k) {
                auto l = static_cast<std::uint32_t>(before + claimedAt[k]);
                forEachPartner(global[joining[k]], [&](std::size_t q, int) {
                    std::atomic_ref slot(local[q]);
                    if (slot.load(std::memory_order_relaxed) != claimOf(k))
                        return;
                    global[l] = q;
                    direction[l] = state.directions[q];
                    diverging[l] = divergingGlobal[q];
                    slot.store(l++, std::memory_order_relaxed);
                });
            },
            kJoinGrain);
    }

    /// The points `joining` (local ids, ascending, outside the core, their
    /// partners in the region) join the core: their entries, partners and
    /// edges are listed after those of the core. An edge to a core point is
    /// that point's; one between two points that join is the lower one's.
    void joinCore(const std::vector<std::uint32_t>& joining)
    {
        const Neighbours<Id>& out = state.neighbours;
        const std::size_t m = joining.size();
        constexpr unsigned char kJoining = 2;
        parallelFor(
            m, [&](std::size_t k) { core[joining[k]] = kJoining; }, kJoinGrain);
        const auto makesEdge = [&](std::size_t g, std::size_t q) {
            const unsigned char at = core[local[q]];
            return at == 0 || (at == kJoining && g <= q);
        };
        // Per point: its entries, its partners and the edges it makes.
        std::vector<std::uint32_t> entryAt(m + 1), pairAt(m + 1), edgeAt(m + 1);
        parallelFor(
            m,
            [&](std::size_t k) {
                const std::size_t g = global[joining[k]];
                entryAt[k] = static_cast<std::uint32_t>(out.count(g));
                pairAt[k] = edgeAt[k] = 0;
                forEachPartner(g, [&](std::size_t q, int) {
                    ++pairAt[k];
                    if (makesEdge(g, q))
                        ++edgeAt[k];
                });
            },
            kJoinGrain);
        entryAt[m] = pairAt[m] = edgeAt[m] = 0;
        const auto append = [&](auto& list, std::vector<std::uint32_t>& at) {
            const std::size_t before = list.size();
            grow(list, before + geom::exclusiveScan(at));
            for (auto& a : at)
                a += static_cast<std::uint32_t>(before);
        };
        append(to, entryAt);
        append(pairs, pairAt);
        append(edges, edgeAt);
        parallelFor(
            m,
            [&](std::size_t k) {
                const std::uint32_t l = joining[k];
                const std::size_t g = global[l];
                firstEntry[l] = entryAt[k];
                lastEntry[l] = entryAt[k + 1];
                firstPair[l] = pairAt[k];
                lastPair[l] = pairAt[k + 1];
                std::uint32_t e = entryAt[k];
                for (std::size_t ge = out.start[g]; ge < out.start[g + 1]; ++ge)
                    to[e++] = local[static_cast<std::size_t>(out.ids[ge])];
                std::uint32_t at = pairAt[k];
                std::uint32_t made = edgeAt[k];
                forEachPartner(g, [&](std::size_t q, int entries) {
                    const std::uint32_t lq = local[q];
                    Pair& pair = pairs[at++];
                    pair.other = lq;
                    pair.edge = kNone;
                    if (makesEdge(g, q)) {
                        edges[made] = edgeBetween(g, q, entries);
                        pair.edge = made++;
                    } else if (core[lq] == 1) {
                        pair.edge = edgeOf(lq, l);
                    }
                });
            },
            kJoinGrain);
        parallelFor(
            m,
            [&](std::size_t k) {
                const std::uint32_t l = joining[k];
                for (std::uint32_t at = firstPair[l]; at < lastPair[l]; ++at)
                    if (pairs[at].edge == kNone)
                        pairs[at].edge = edgeOf(pairs[at].other, l);
            },
            kJoinGrain);
        parallelFor(
            m, [&](std::size_t k) { core[joining[k]] = 1; }, kJoinGrain);
    }

    /// What a list of `size` entries reserves: room for those that join later.
    static std::size_t room(std::size_t size) { return size + size / 4 + 1024; }

    /// `list` at `size` entries, the new ones `value` (left unwritten for an
    /// unfilled list when none is given), with room() where it has to move.
    template <class List, class... Value>
    static void grow(List& list, std::size_t size, const Value&... value)
    {
        if (size > list.capacity())
            list.reserve(room(size));
        list.resize(size, value...);
    }

    /// The lists per local point but `global` at `size` points, the new
    /// ones outside the core and not moved.
    void growPoints(std::size_t size)
    {
        grow(core, size, static_cast<unsigned char>(0));
        grow(moved, size, static_cast<unsigned char>(0));
        grow(direction, size, Vec {});
        grow(diverging, size, 0);
        for (auto* list : {&firstEntry, &lastEntry, &firstPair, &lastPair})
            grow(*list, size, kNone);
    }

    const BuildState<Id>& state;
    double shortest;
    const geom::UnfilledVector<int>& divergingGlobal;
    std::vector<std::uint32_t> local; ///< per mesh point, its local id or kNone
    std::vector<std::size_t> global; ///< per local point, its mesh id
    std::vector<unsigned char> core;
    std::vector<unsigned char> moved; ///< the iteration (from 1) in which a point last moved
    std::vector<Vec> direction;
    std::vector<int> diverging;
    /// Per core point: its neighbour entries to[firstEntry .. lastEntry), in
    /// the mesh's order, and its partners pairs[firstPair .. lastPair).
    std::vector<std::uint32_t> firstEntry, lastEntry, firstPair, lastPair;
    geom::UnfilledVector<std::uint32_t> to;
    geom::UnfilledVector<Pair> pairs;
    geom::UnfilledVector<Edge> edges;
    geom::UnfilledVector<Vec> smoothed;
    std::vector<std::uint32_t> joiners; ///< the points that join the core at once
};

/// Step 10: where neighbouring offsets diverge by more than half an edge, the
/// outer face would fold; such directions are smoothed until none does.
/// Stops between iterations when cancelled.
///
/// A point is flagged when the offsets along one of its edges (to a
/// neighbour, or from a point whose neighbour it is) diverge; only flagged
/// points are smoothed, all from the directions before any of them moved.
/// Each point keeps its count of diverging edges, found anew after each
/// iteration where the point or one at its edges moved: on a noisy scan all
/// 40 iterations run, nearly every point flagged in the first few, then some
/// percent of them (tens of thousands on a million triangles), which carry
/// on in a FoldRegion of their own. Neither the order of the flagged points
/// nor that of the counts changes a result.
template <class Id> void guardFolds(BuildState<Id>& s, const std::atomic<bool>* cancel)
{
    constexpr int kIterations = 40;
    // The iterations go on in a FoldRegion once at most a twelfth of the
    // points folds, or an eighth where the folds shrank by less than half in
    // the iteration before: a region built while they still shrink fast is
    // larger than it need be, while an iteration on the whole mesh costs
    // several of the region's.
    constexpr std::size_t kRegionShare = 12;
    constexpr std::size_t kSlowRegionShare = 8;
    const std::size_t n = s.positions.size();
    const Neighbours<Id>& out = s.neighbours;
    const double e0 = 0.5 * upperMedianOfFirstEdges(s);
    // Only the directions change. Whether an edge diverges is found from
    // its two points at every count: a list of the edges' lengths and walls
    // per entry, read at the far end of an edge, cost more.
    const auto folds = [&](std::size_t i, std::size_t j) {
        return offsetsDiverge(s.positions, s.thickness, s.directions, e0, i, j) ? 1 : 0;
    };
    // A point's edges are its entries and the entries that lead to it, from
    // its predecessors. Where those are its neighbours again (its open edges
    // known, and it ends none) each edge counts twice, as the judgement is
    // the same both ways along an edge, and only its entries are read.
    const bool openKnown = !s.onOpenEdge.empty();
    const auto closedAt = [&](std::size_t p) { return openKnown && s.onOpenEdge[p] == 0; };
    const auto divergingAt = [&](std::size_t p) {
        int count = 0;
        for (std::size_t e = out.start[p]; e < out.start[p + 1]; ++e)
            count += folds(p, static_cast<std::size_t>(out.ids[e]));
        if (closedAt(p))
            return 2 * count;
        for (std::size_t e = out.start[p]; e < out.start[p + 1]; ++e)
            count += folds(static_cast<std::size_t>(s.predecessors[e]), p);
        return count;
    };
    // diverging[p]: how many of p's edges, either way, diverge.
    geom::UnfilledVector<int> diverging(n);
    parallelFor(n, [&](std::size_t p) { diverging[p] = divergingAt(p); });

    // moved[p]: the iteration (from 1) in which p last moved.
    std::vector<unsigned char> moved(n, 0);
    static_assert(kIterations < 255);
    // Whether p or a point at one of its edges moved in iteration `stamp`.
    const auto movedNear = [&](std::size_t p, unsigned char stamp) {
        if (moved[p] == stamp)
            return true;
        for (std::size_t e = out.start[p]; e < out.start[p + 1]; ++e)
            if (moved[static_cast<std::size_t>(out.ids[e])] == stamp)
                return true;
        if (!closedAt(p))
            for (std::size_t e = out.start[p]; e < out.start[p + 1]; ++e)
                if (moved[static_cast<std::size_t>(s.predecessors[e])] == stamp)
                    return true;
        return false;
    };
    // Each iteration smooths from s.directions into `spare`, which takes
    // the others' directions where it lacks them (everywhere at first, then
    // where the iteration before moved points that no longer fold), and the
    // two then trade places: no pass copies the smoothed directions back.
    geom::UnfilledVector<Vec> spare(n);
    std::vector<std::size_t> stale;
    bool allStale = true;
    std::vector<std::size_t> folding = indicesWhere(n, [&](std::size_t p) { return diverging[p] > 0; });
    std::size_t foldingBefore = n;
    for (int iteration = 0; iteration < kIterations && !geom::cancelled(cancel); ++iteration) {
        if (folding.empty())
            break;
        const bool fewFold = folding.size() <= n / kRegionShare
            || (folding.size() <= n / kSlowRegionShare && 2 * folding.size() > foldingBefore);
        foldingBefore = folding.size();
        if (fewFold && FoldRegion<Id>::fits(s)) {
            FoldRegion<Id> region(s, e0, folding, diverging);
            std::vector<std::uint32_t> fold;
            region.folding(fold);
            for (; iteration < kIterations && !geom::cancelled(cancel); ++iteration) {
                if (fold.empty())
                    break;
                region.iterate(fold, static_cast<unsigned char>(iteration + 1), iteration + 1 < kIterations);
                if (iteration + 1 < kIterations)
                    region.folding(fold);
            }
            region.writeDirections(s.directions);
            return;
        }
        const auto stamp = static_cast<unsigned char>(iteration + 1);
        const auto smoothAt = [&](std::size_t p) {
            spare[p] = smoothedDirection(s, s.directions, p);
            moved[p] = stamp;
        };
        if (allStale) {
            parallelFor(n, [&](std::size_t p) {
                if (diverging[p] > 0)
                    smoothAt(p);
                else
                    spare[p] = s.directions[p];
            });
            allStale = false;
        } else {
            parallelFor(stale.size() + folding.size(), [&](std::size_t k) {
                if (k >= stale.size()) {
                    smoothAt(folding[k - stale.size()]);
                } else if (const std::size_t p = stale[k]; diverging[p] == 0) {
                    spare[p] = s.directions[p];
                }
            });
        }
        s.directions.swap(spare);
        if (iteration + 1 == kIterations)
            break;
        // The counts at the moved points and beside them.
        parallelFor(n, [&](std::size_t p) {
            if (movedNear(p, stamp))
                diverging[p] = divergingAt(p);
        });
        // The list of two iterations before takes the points that fold now.
        stale.swap(folding);
        geom::indicesWhereInto(n, [&](std::size_t p) { return diverging[p] > 0; }, folding);
    }
}

/// Steps 11-12: outer positions with single outlying displacements repaired:
/// such a displacement takes its neighbours' mean direction, at its own
/// length clamped to the range of theirs. The mean vector alone is shorter
/// than the wall where their directions spread (the centre of a sole's fan
/// and its edge, where the side meets it at a right angle: 2.2 and 2.6 mm for
/// a 3 mm wall); their mean length is another wall where the wall grows
/// across an edge (3.5 mm for 4 mm beside a long edge of a helmet liner that
/// crosses the rim's taper). A lone spike of the field is still outside the
/// range and is pulled in.
template <class Id> vtkSmartPointer<vtkPoints> offsetPositions(const BuildState<Id>& s)
{
    const std::size_t n = s.positions.size();
    // Each pass reads the displacements before it, with their lengths, and
    // writes every one anew; the last writes the outer positions.
    geom::UnfilledVector<Vec> displacement(n), before(n);
    geom::UnfilledVector<double> reach(n), reachBefore(n);
    parallelFor(n, [&](std::size_t i) {
        displacement[i] = scale(s.directions[i], s.thickness[i]);
        reach[i] = length(displacement[i]);
    });
    const auto repaired = [&](std::size_t i) {
        const geom::UnfilledVector<Vec>& copy = before;
        const std::size_t count = s.neighbours.count(i);
        if (count == 0)
            return copy[i];
        Vec mean {0.0, 0.0, 0.0};
        double shortest = std::numeric_limits<double>::infinity();
        double longest = 0.0;
        for (std::size_t e = s.neighbours.start[i]; e < s.neighbours.start[i + 1]; ++e) {
            const auto j = static_cast<std::size_t>(s.neighbours.ids[e]);
            mean = add(mean, copy[j]);
            shortest = std::min(shortest, reachBefore[j]);
            longest = std::max(longest, reachBefore[j]);
        }
        mean = scale(mean, 1.0 / static_cast<double>(count));
        if (length(sub(copy[i], mean)) <= std::max(0.12 * length(mean), 0.3))
            return copy[i];
        const double len = length(mean);
        const double wall = std::clamp(reachBefore[i], shortest, longest);
        return len > 1e-12 ? scale(mean, wall / len) : mean;
    };
    // The outer positions go straight into the outer face's coordinates.
    auto outer = doublePoints(n);
    double* xyz = vtkDoubleArray::FastDownCast(outer->GetData())->GetPointer(0);
    for (int pass = 0; pass < 2; ++pass) {
        displacement.swap(before);
        reach.swap(reachBefore);
        if (pass == 0)
            parallelFor(n, [&](std::size_t i) {
                displacement[i] = repaired(i);
                reach[i] = length(displacement[i]);
            });
        else
            parallelFor(n, [&](std::size_t i) {
                const Vec at = add(s.positions[i], repaired(i));
                std::copy(at.begin(), at.end(), xyz + 3 * i);
            });
    }
    return outer;
}

/// Everything of `mesh` but its points (which may share its polygons with
/// the caller's surface), deep-copied once for both faces of the wall.
vtkSmartPointer<vtkPolyData> faceStructure(vtkPolyData* mesh)
{
    auto structure = vtkSmartPointer<vtkPolyData>::New();
    structure->ShallowCopy(mesh);
    structure->SetPoints(nullptr);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(structure);
    return copy;
}

/// The two faces of the wall: `structure` (faceStructure) held by both
/// faces, the inner with new double points at `inner`, the outer with
/// `outer` (offsetPositions').
VolumeBuildResult facesAt(vtkPolyData* structure, std::span<const Vec> inner, vtkPoints* outer)
{
    VolumeBuildResult faces;
    faces.inner = vtkSmartPointer<vtkPolyData>::New();
    faces.inner->ShallowCopy(structure);
    writePoints(faces.inner, inner);
    faces.outer = vtkSmartPointer<vtkPolyData>::New();
    faces.outer->ShallowCopy(structure);
    faces.outer->SetPoints(outer);
    return faces;
}

/// Point j of `target` set to point from[j] of `source` (j below `count`), in
/// parallel, where both hold float or both double coordinates; false, with
/// nothing written, for other arrays.
bool gatheredPoints(vtkDataArray* source, vtkDataArray* target, const vtkIdType* from, vtkIdType count)
{
    const auto gather = [&](auto* in, auto* out) {
        if (in == nullptr || out == nullptr || in->GetNumberOfComponents() != 3 || out->GetNumberOfComponents() != 3)
            return false;
        const auto* src = in->GetPointer(0);
        auto* dst = out->GetPointer(0);
        parallelFor(static_cast<std::size_t>(count), [&](std::size_t j) {
            const auto i = static_cast<std::size_t>(from[j]);
            for (std::size_t k = 0; k < 3; ++k)
                dst[3 * j + k] = src[3 * i + k];
        });
        out->Modified();
        return true;
    };
    return gather(vtkFloatArray::FastDownCast(source), vtkFloatArray::FastDownCast(target))
        || gather(vtkDoubleArray::FastDownCast(source), vtkDoubleArray::FastDownCast(target));
}

/// Whether every point id, polygon and corner of `mesh` fits in `Id` (below
/// its largest value), so that the build's lists can hold them as `Id`.
template <class Id> bool idsFit(vtkPolyData* mesh)
{
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<Id>::max());
    vtkCellArray* polys = mesh->GetPolys();
    return static_cast<std::uint64_t>(mesh->GetNumberOfPoints()) < most
        && static_cast<std::uint64_t>(polys->GetNumberOfCells()) < most
        && static_cast<std::uint64_t>(polys->GetNumberOfConnectivityIds()) < most;
}

/// What the build's passes leave for the faces: the inner face's points,
/// the outer face's, and, where kept, the neighbour lists' offsets and the
/// polygons around each point for the inner face's links; or, where the
/// passes stopped, what the build gives instead.
struct WallPoints {
    std::optional<VolumeBuildResult> stopped;
    geom::UnfilledVector<Vec> inner;
    vtkSmartPointer<vtkPoints> outer;
    bool keepLinks = false;
    geom::LargeVector<std::size_t> start;
    geom::UnfilledVector<std::size_t> cellsAround;
};

template <class Id> WallPoints wallPointsOf(const VolumeBuildInput& input, OrientedSurface& surface);

/// The phases of `build` after its entry checks.
VolumeBuildResult buildChecked(const VolumeBuildInput& input)
{
    const std::atomic<bool>* cancel = input.cancel;
    OrientedSurface surface = orientedSurface(input.surface, cancel);
    if (geom::cancelled(cancel))
        return cancelledBuild();
    vtkPolyData* mesh = surface.mesh;
    if (mesh == nullptr)
        return {};

    // The faces' cells are deep-copied (on one thread) beside the build's
    // passes, which only read the mesh too. Whatever the mesh makes on first
    // use is made before both read it.
    mesh->GetPoints();
    mesh->GetVerts();
    mesh->GetLines();
    mesh->GetPolys();
    mesh->GetStrips();
    vtkSmartPointer<vtkPolyData> structure;
    WallPoints wall;
    tbb::parallel_invoke([&] { structure = faceStructure(mesh); },
        [&] {
            wall = idsFit<std::uint32_t>(mesh) ? wallPointsOf<std::uint32_t>(input, surface)
                                               : wallPointsOf<std::uint64_t>(input, surface);
        });
    if (wall.stopped)
        return std::move(*wall.stopped);
    VolumeBuildResult faces = facesAt(structure, wall.inner, wall.outer.Get());
    if (wall.keepLinks)
        faces.innerLinks = std::make_shared<const PointCells>(
            pointCellsAround(faces.inner, std::move(wall.start), std::move(wall.cellsAround)));
    return faces;
}

template <class Id> WallPoints wallPointsOf(const VolumeBuildInput& input, OrientedSurface& surface)
{
    vtkPolyData* mesh = surface.mesh;
    const std::atomic<bool>* cancel = input.cancel;
    BuildState<Id> s;
    // The bounds of every point: each is used by a polygon.
    const auto [low, high] = readPointsAndBounds(mesh, s.positions);
    s.centre = {0.5 * (low[0] + high[0]), 0.5 * (low[1] + high[1]), 0.5 * (low[2] + high[2])};
    // The polygons around each point for the inner face's links, where kept.
    geom::UnfilledVector<std::size_t> cellsAround;
    const bool grouped
        = accumulate(mesh, s, surface.pointTriangles, input.keepInnerLinks ? &cellsAround : nullptr);
    computeDirections(s, input.orientOutward);
    if (geom::cancelled(cancel))
        return {.stopped = cancelledBuild()};
    smoothBoundaryDirections(mesh, s);
    computeThickness(input, s);
    if (!std::all_of(s.thickness.begin(), s.thickness.end(), usableWall))
        return {.stopped = refusedWall()};
    if (geom::cancelled(cancel))
        return {.stopped = cancelledBuild()};
    guardFolds(s, cancel);
    if (geom::cancelled(cancel))
        return {.stopped = cancelledBuild()};
    const auto outer = offsetPositions(s);
    // Only the positions are needed from here on. The neighbour lists'
    // offsets, where they are the surface's triangles at each point, go on
    // into the inner face's links.
    geom::LargeVector<std::size_t> start;
    const bool keepLinks = grouped && input.keepInnerLinks;
    if (keepLinks)
        start = std::move(s.neighbours.start);
    s.neighbours = {};
    s.predecessors = {};
    s.onOpenEdge = {};
    s.normalSum = {};
    s.areaSum = {};
    s.directions = {};
    s.fallback = {};
    s.thickness = {};
    WallPoints wall;
    wall.inner = std::move(s.positions);
    wall.outer = outer;
    wall.keepLinks = keepLinks;
    wall.start = std::move(start);
    wall.cellsAround = std::move(cellsAround);
    return wall;
}

} // namespace

VolumeBuildResult VolumeBuilder::build(const VolumeBuildInput& input)
{
    if (input.surface == nullptr || input.surface->GetNumberOfPoints() == 0)
        return {};
    if (!usableWall(input.thickness))
        return refusedWall();
    if (!geom::pointsUsable(input.surface))
        return refused(geom::allPointsFinite(input.surface)
                ? UserReason {"volume_failure_out_of_scale", {}, "wall builder: surface out of scale"}
                : UserReason {"volume_failure_not_finite", {}, "wall builder: a point is not finite"});
    if (geom::cancelled(input.cancel))
        return cancelledBuild();
    try {
        return buildChecked(input);
    } catch (const std::bad_alloc&) {
        return refused({"volume_failure_memory", {}, "wall builder: out of memory"});
    } catch (const std::exception& e) {
        return refused({"volume_failure_error_fmt", {e.what()}, std::string("wall builder: ") + e.what()});
    }
}

std::vector<geom::DirectedEdge> VolumeBuilder::boundaryEdgePairs(vtkPolyData* mesh)
{
    return geom::extractBoundaryEdges(mesh, true);
}

vtkSmartPointer<vtkPolyData> VolumeBuilder::compactPoints(vtkPolyData* mesh)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    if (mesh == nullptr)
        return out;
    const vtkIdType n = mesh->GetNumberOfPoints();
    geom::UnfilledVector<vtkIdType> map;
    vtkIdType next = 0;
    bool identity = true;
    if (mesh->GetNumberOfVerts() == 0 && mesh->GetNumberOfLines() == 0 && mesh->GetNumberOfStrips() == 0
        && !polydata_cells::noCells(mesh->GetPolys())) {
        // Polygons only: the same first-use numbering, found in parallel,
        // is the map itself.
        polydata_cells::withCellArrays(
            mesh->GetPolys(), [&](const auto* offsets, const auto* conn, vtkIdType cells) {
                const auto* first = conn + offsets[0];
                next = geom::numberByFirstUse(static_cast<std::size_t>(offsets[cells] - offsets[0]),
                    static_cast<std::size_t>(n),
                    [first](std::size_t i) { return static_cast<vtkIdType>(first[i]); }, map);
            });
        std::atomic<bool> same {true};
        parallelFor(map.size(), [&](std::size_t i) {
            if (map[i] >= 0 && map[i] != static_cast<vtkIdType>(i))
                same.store(false, std::memory_order_relaxed);
        });
        identity = same.load();
    } else {
        map.assign(static_cast<std::size_t>(n), -1);
        forEachCell(mesh, [&](vtkIdType k, const vtkIdType* ids) {
            for (vtkIdType m = 0; m < k; ++m) {
                auto& slot = map[static_cast<std::size_t>(ids[m])];
                if (slot < 0) {
                    slot = next++;
                    identity = identity && slot == ids[m];
                }
            }
        });
    }
    if (identity && next == n) {
        out->DeepCopy(mesh);
        return out;
    }
    // Each kept point from where it was, copied tuple for tuple.
    auto from = vtkSmartPointer<vtkIdList>::New();
    auto to = vtkSmartPointer<vtkIdList>::New();
    from->SetNumberOfIds(next);
    to->SetNumberOfIds(next);
    vtkIdType* fromIds = from->GetPointer(0);
    vtkIdType* toIds = to->GetPointer(0);
    parallelFor(map.size(), [&](std::size_t i) {
        if (const vtkIdType j = map[i]; j >= 0)
            fromIds[j] = static_cast<vtkIdType>(i);
    });
    parallelFor(static_cast<std::size_t>(next), [&](std::size_t j) { toIds[j] = static_cast<vtkIdType>(j); });
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(mesh->GetPoints() ? mesh->GetPoints()->GetDataType() : VTK_FLOAT);
    points->SetNumberOfPoints(next);
    if (next > 0 && !gatheredPoints(mesh->GetPoints()->GetData(), points->GetData(), fromIds, next))
        points->GetData()->InsertTuples(to, from, mesh->GetPoints()->GetData());
    vtkPointData* inPd = mesh->GetPointData();
    vtkPointData* outPd = out->GetPointData();
    outPd->CopyAllocate(inPd, next);
    if (next > 0)
        outPd->CopyData(inPd, from, to);
    out->SetPoints(points);
    if (mesh->GetVerts())
        out->SetVerts(remappedCells(mesh->GetVerts(), map));
    if (mesh->GetLines())
        out->SetLines(remappedCells(mesh->GetLines(), map));
    if (mesh->GetPolys())
        out->SetPolys(remappedCells(mesh->GetPolys(), map));
    if (mesh->GetStrips())
        out->SetStrips(remappedCells(mesh->GetStrips(), map));
    out->GetCellData()->PassData(mesh->GetCellData());
    return out;
}

std::vector<std::array<double, 3>> VolumeBuilder::gradientRimPoints(
    vtkPolyData* mesh, const std::function<bool(const double*)>& exclude)
{
    std::vector<std::array<double, 3>> rimPoints;
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0)
        return rimPoints;
    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->ShallowCopy(mesh);
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(source);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->Update();
    if (edges->GetOutput()->GetNumberOfPoints() == 0)
        return rimPoints;

    const double minLoopSize = std::max(0.06 * mesh->GetLength(), 15.0);
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputConnection(edges->GetOutputPort());
    connectivity->SetExtractionModeToAllRegions();
    connectivity->Update();
    const int regions = connectivity->GetNumberOfExtractedRegions();
    connectivity->SetExtractionModeToSpecifiedRegions();
    for (int region = 0; region < regions; ++region) {
        connectivity->InitializeSpecifiedRegionList();
        connectivity->AddSpecifiedRegion(region);
        auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
        clean->SetInputConnection(connectivity->GetOutputPort());
        clean->Update();
        vtkPolyData* piece = clean->GetOutput();
        if (piece->GetNumberOfPoints() == 0 || piece->GetLength() < minLoopSize)
            continue;
        std::array<double, 3> p {};
        for (vtkIdType i = 0; i < piece->GetNumberOfPoints(); ++i) {
            piece->GetPoint(i, p.data());
            if (!exclude || !exclude(p.data()))
                rimPoints.push_back(p);
        }
    }
    return rimPoints;
}

std::function<double(const double*)> VolumeBuilder::makeBoundaryGradientField(vtkPolyData* mesh,
    double boundaryValue, double interiorValue, double falloffDistance,
    const std::function<bool(const double*)>& exclude)
{
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0)
        return {};
    const auto constant = [interiorValue](const double*) { return interiorValue; };
    const std::vector<std::array<double, 3>> kept = gradientRimPoints(mesh, exclude);
    if (kept.empty() || falloffDistance <= 1e-6)
        return constant;
    auto rimPoints = vtkSmartPointer<vtkPoints>::New();
    rimPoints->SetDataTypeToDouble();
    rimPoints->SetNumberOfPoints(static_cast<vtkIdType>(kept.size()));
    for (std::size_t i = 0; i < kept.size(); ++i)
        rimPoints->SetPoint(static_cast<vtkIdType>(i), kept[i].data());

    auto rim = vtkSmartPointer<vtkPolyData>::New();
    rim->SetPoints(rimPoints);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(rim);
    locator->BuildLocator();
    // The locator is built here and only queried afterwards, which the static
    // locator allows from several threads at once.
    struct Rim {
        vtkSmartPointer<vtkPolyData> points;
        vtkSmartPointer<vtkStaticPointLocator> locator;
    };
    const auto shared = std::make_shared<const Rim>(Rim {rim, locator});
    return [shared, boundaryValue, interiorValue, falloffDistance](const double* x) {
        double distance2 = 0.0;
        const vtkIdType id = shared->locator->FindClosestPointWithinRadius(falloffDistance, x, distance2);
        if (id < 0)
            return interiorValue;
        const double u = std::clamp(std::sqrt(distance2) / falloffDistance, 0.0, 1.0);
        return boundaryValue + (interiorValue - boundaryValue) * u * u * (3.0 - 2.0 * u);
    };
}

namespace builder_detail {

TriangleCorners trianglesAmong(vtkCellArray* polys, std::span<const unsigned char> keep, bool* every)
{
    TriangleCorners out;
    if (every != nullptr)
        *every = true;
    if (polydata_cells::noCells(polys))
        return out;
    polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType count) {
        const auto kept = [&](std::size_t c) {
            if (offsets[c + 1] - offsets[c] != 3)
                return false;
            const auto* ids = conn + offsets[c];
            return keep.empty() || (keep[static_cast<std::size_t>(ids[0])] && keep[static_cast<std::size_t>(ids[1])]
                                       && keep[static_cast<std::size_t>(ids[2])]);
        };
        const auto triangle = [&](std::size_t c) {
            const auto* ids = conn + offsets[c];
            return std::array<vtkIdType, 3> {
                static_cast<vtkIdType>(ids[0]), static_cast<vtkIdType>(ids[1]), static_cast<vtkIdType>(ids[2])};
        };
        geom::listWhere(static_cast<std::size_t>(count), kept, triangle, out);
        if (every != nullptr)
            *every = out.size() == static_cast<std::size_t>(count);
    });
    return out;
}

} // namespace builder_detail

} // namespace volume::pipeline
