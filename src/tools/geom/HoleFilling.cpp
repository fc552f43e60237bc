#include "tools/geom/HoleFilling.h"

#include "tools/geom/HoleTriangulation.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/OrderStatistic.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/PolygonTriangulation.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

namespace geom {

namespace {

using Vec3 = std::array<double, 3>;
using Vec2 = std::array<double, 2>;

/// A patch corner below this (degrees) is a collapsed sliver: the patch is
/// rebuilt. Long rim edges beside a fine lattice legitimately give corners of
/// a few hundredths of a degree, which stay.
constexpr double kMinPatchAngleDeg = 0.01;
/// Interior point cap of the fallback triangulation when no budget is given.
constexpr int kUnboundedBudget = 1000000;

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double norm(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

/// Calls fn(npts, pts) for every cell of `mesh` in cell-id order (verts,
/// lines, polys, strips), without building the mesh's cell links.
template <typename Fn>
void forEachCell(vtkPolyData* mesh, Fn&& fn)
{
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (cells == nullptr || cells->GetNumberOfCells() == 0)
            continue;
        auto it = vtkSmartPointer<vtkCellArrayIterator>::Take(cells->NewIterator());
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            it->GetCurrentCell(npts, pts);
            fn(npts, pts);
        }
    }
}

/// The loop in its mean plane: 2D points and bounding box.
struct PlanarLoop {
    std::vector<Vec2> q;
    double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;

    /// Even-odd rule against the loop polygon.
    bool inside(double x, double y) const
    {
        bool in = false;
        const std::size_t n = q.size();
        for (std::size_t i = 0, previous = n - 1; i < n; previous = i++) {
            const Vec2& a = q[previous];
            const Vec2& b = q[i];
            if ((y < a[1]) != (y < b[1])) {
                const double xc = b[0] + (y - b[1]) * (a[0] - b[0]) / (a[1] - b[1] + 1e-30);
                if (x < xc)
                    in = !in;
            }
        }
        return in;
    }

    /// Distance from (x, y) to the segment a b.
    static double segmentDistance(const Vec2& a, const Vec2& b, double x, double y)
    {
        const double ex = b[0] - a[0];
        const double ey = b[1] - a[1];
        const double len2 = ex * ex + ey * ey;
        double t = 0.0;
        if (len2 > 1e-30)
            t = std::clamp(((x - a[0]) * ex + (y - a[1]) * ey) / len2, 0.0, 1.0);
        const double dx = x - (a[0] + t * ex);
        const double dy = y - (a[1] + t * ey);
        return std::sqrt(dx * dx + dy * dy);
    }

    /// Whether some loop segment lies closer than m to (x, y). A segment
    /// whose bounding box lies farther is not measured: it is no nearer than
    /// its box, and the box test keeps a margin far above the rounding of the
    /// measured distances (relative to the loop's extent, which the points
    /// tested lie within).
    bool closerThan(double x, double y, double m) const
    {
        const double extent = std::max(
            {std::abs(minX), std::abs(maxX), std::abs(minY), std::abs(maxY), std::abs(x), std::abs(y)});
        const double reach = m + 1e-9 * (m + extent);
        const std::size_t n = q.size();
        for (std::size_t i = 0, previous = n - 1; i < n; previous = i++) {
            const Vec2& a = q[previous];
            const Vec2& b = q[i];
            const double bx = std::max({std::min(a[0], b[0]) - x, 0.0, x - std::max(a[0], b[0])});
            const double by = std::max({std::min(a[1], b[1]) - y, 0.0, y - std::max(a[1], b[1])});
            if (bx > reach || by > reach || bx * bx + by * by > reach * reach)
                continue;
            if (segmentDistance(a, b, x, y) < m)
                return true;
        }
        return false;
    }
};

/// Points of the patch under construction, loop points first.
struct PatchPoints {
    std::vector<Vec3> xyz;
    std::vector<Vec2> uv;
    std::vector<double> interior;
};

/// Appends the rows of a triangular lattice of spacing s that lie inside the
/// loop and at least 0.55 s away from it.
void addLattice(const PlanarLoop& loop, const Vec3& c, const Vec3& u, const Vec3& v, double s, PatchPoints& pts)
{
    const double rowStep = 0.8660254 * s;
    const double minDistance = 0.55 * s;
    int row = 0;
    for (double y = loop.minY + 0.5 * rowStep; y < loop.maxY; y += rowStep, ++row) {
        for (double x = loop.minX + 0.25 * s + ((row % 2 == 1) ? 0.5 * s : 0.0); x < loop.maxX; x += s) {
            if (!loop.inside(x, y) || loop.closerThan(x, y, minDistance))
                continue;
            pts.xyz.push_back({c[0] + x * u[0] + y * v[0], c[1] + x * u[1] + y * v[1], c[2] + x * u[2] + y * v[2]});
            pts.uv.push_back({x, y});
            pts.interior.push_back(1.0);
        }
    }
}

/// The patch polydata: all listed points, the triangles of the plane's
/// triangulation whose centroid lies inside the loop, and the interior flags.
/// Null when no triangle is kept.
vtkSmartPointer<vtkPolyData> assemblePatch(
    const PatchPoints& pts, const std::vector<std::array<int, 3>>& triangulation, const PlanarLoop& loop)
{
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : triangulation) {
        const vtkIdType ids[3] = {t[0], t[1], t[2]};
        const double cx = (pts.uv[ids[0]][0] + pts.uv[ids[1]][0] + pts.uv[ids[2]][0]) / 3.0;
        const double cy = (pts.uv[ids[0]][1] + pts.uv[ids[1]][1] + pts.uv[ids[2]][1]) / 3.0;
        if (loop.inside(cx, cy))
            triangles->InsertNextCell(3, ids);
    }
    if (triangles->GetNumberOfCells() == 0)
        return nullptr;

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(static_cast<vtkIdType>(pts.xyz.size()));
    auto flags = vtkSmartPointer<vtkDoubleArray>::New();
    flags->SetName(kHoleFillInteriorArray);
    flags->SetNumberOfComponents(1);
    flags->SetNumberOfTuples(static_cast<vtkIdType>(pts.xyz.size()));
    for (std::size_t i = 0; i < pts.xyz.size(); ++i) {
        points->SetPoint(static_cast<vtkIdType>(i), pts.xyz[i].data());
        flags->SetValue(static_cast<vtkIdType>(i), pts.interior[i]);
    }
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->SetPoints(points);
    patch->SetPolys(triangles);
    patch->GetPointData()->AddArray(flags);
    return patch;
}

/// The patch of a three-corner loop without area (corners on one line, as a
/// dropped sliver leaves): the one triangle on its corners. The surface is
/// closed again and its shape unchanged.
vtkSmartPointer<vtkPolyData> flatTrianglePatch(const PatchPoints& pts)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto flags = vtkSmartPointer<vtkDoubleArray>::New();
    flags->SetName(kHoleFillInteriorArray);
    for (int i = 0; i < 3; ++i) {
        points->InsertNextPoint(pts.xyz[std::size_t(i)].data());
        flags->InsertNextValue(0.0);
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    triangles->InsertNextCell(3, ids);
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->SetPoints(points);
    patch->SetPolys(triangles);
    patch->GetPointData()->AddArray(flags);
    return patch;
}

/// Per loop, the pairs of its positions (lower first), not neighbours on the
/// loop, whose points an edge of `mesh` already joins: chords of the hole that
/// the surface has (a narrow bridge across it). A patch edge on such a pair
/// would be shared by three or more triangles once merged.
std::vector<std::vector<std::pair<int, int>>> chordsOfLoops(
    vtkPolyData* mesh, const std::vector<std::vector<vtkIdType>>& loops)
{
    std::vector<std::vector<std::pair<int, int>>> chords(loops.size());
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    if (loops.empty() || pointCount <= 0 || polydata_cells::noCells(mesh->GetPolys()))
        return chords;
    // The loop points, each with the (loop, position) places it has: loops
    // may share a point. Chained from a head per loop point, found by binary
    // search among the loop points, which are few: no table as long as the
    // scan's points is filled for them.
    struct Place {
        std::uint32_t loop;
        int position;
        std::int64_t next;
    };
    std::vector<vtkIdType> loopPoints;
    for (const auto& loop : loops)
        for (const vtkIdType id : loop)
            if (id >= 0 && id < pointCount)
                loopPoints.push_back(id);
    std::sort(loopPoints.begin(), loopPoints.end());
    loopPoints.erase(std::unique(loopPoints.begin(), loopPoints.end()), loopPoints.end());
    const auto slotOf = [&loopPoints](vtkIdType id) {
        return static_cast<std::size_t>(
            std::lower_bound(loopPoints.begin(), loopPoints.end(), id) - loopPoints.begin());
    };
    std::vector<std::int64_t> head(loopPoints.size(), -1);
    // One bit per point says whether it lies on a loop: the bits stay in the
    // first-level cache, and only the sides between two loop points search
    // for their heads.
    std::vector<std::uint64_t> onLoop((static_cast<std::size_t>(pointCount) + 63) / 64, 0);
    std::vector<Place> places;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        for (std::size_t i = 0; i < loops[l].size(); ++i) {
            const vtkIdType id = loops[l][i];
            if (id < 0 || id >= pointCount)
                continue;
            onLoop[static_cast<std::size_t>(id) / 64] |= std::uint64_t(1) << (id % 64);
            auto& first = head[slotOf(id)];
            places.push_back({static_cast<std::uint32_t>(l), static_cast<int>(i), first});
            first = static_cast<std::int64_t>(places.size() - 1);
        }
    }
    struct Found {
        std::uint32_t loop;
        int i, j;
    };
    // One pass over the connectivity for all loops, in parallel blocks, each
    // keeping its own few finds: almost no corner of a scan lies on a loop.
    tbb::enumerable_thread_specific<std::vector<Found>> found;
    polydata_cells::withCellArrays(
        mesh->GetPolys(), [&](const auto* offsets, const auto* conn, vtkIdType cells) {
            tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, cells, 1 << 12),
                [&](const tbb::blocked_range<vtkIdType>& r) {
                    std::vector<Found>* mine = nullptr;
                    for (vtkIdType c = r.begin(); c < r.end(); ++c) {
                        const auto first = offsets[c];
                        const auto size = offsets[c + 1] - first;
                        // A side between two loop points needs two corners on
                        // loops: each corner is looked up once, and the sides
                        // only of the few cells with two.
                        int cornersOnLoop = 0;
                        for (auto k = decltype(size)(0); k < size; ++k) {
                            const auto id = static_cast<vtkIdType>(conn[first + k]);
                            cornersOnLoop += id >= 0 && id < pointCount
                                    && (onLoop[static_cast<std::size_t>(id) / 64] >> (id % 64) & 1)
                                ? 1
                                : 0;
                        }
                        if (cornersOnLoop < 2)
                            continue;
                        for (auto k = decltype(size)(0); k < size; ++k) {
                            const auto a = static_cast<vtkIdType>(conn[first + k]);
                            const auto b = static_cast<vtkIdType>(conn[first + (k + 1) % size]);
                            if (a < 0 || a >= pointCount || b < 0 || b >= pointCount
                                || !(onLoop[static_cast<std::size_t>(a) / 64] >> (a % 64) & 1)
                                || !(onLoop[static_cast<std::size_t>(b) / 64] >> (b % 64) & 1))
                                continue;
                            const std::int64_t pa = head[slotOf(a)];
                            const std::int64_t pb = head[slotOf(b)];
                            if (pa < 0 || pb < 0)
                                continue;
                            for (std::int64_t x = pa; x >= 0; x = places[std::size_t(x)].next) {
                                for (std::int64_t y = pb; y >= 0; y = places[std::size_t(y)].next) {
                                    const Place& p = places[std::size_t(x)];
                                    const Place& q = places[std::size_t(y)];
                                    if (p.loop != q.loop || p.position == q.position)
                                        continue;
                                    const int n = static_cast<int>(loops[p.loop].size());
                                    const int i = std::min(p.position, q.position);
                                    const int j = std::max(p.position, q.position);
                                    if (j - i == 1 || (i == 0 && j == n - 1))
                                        continue;
                                    if (mine == nullptr)
                                        mine = &found.local();
                                    mine->push_back({p.loop, i, j});
                                }
                            }
                        }
                    }
                });
        });
    for (const auto& part : found)
        for (const Found& f : part)
            chords[f.loop].emplace_back(f.i, f.j);
    for (auto& list : chords) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return chords;
}

/// True when a triangle of `patch` has an edge on one of `chords` (patch ids
/// are loop positions for the loop points).
bool patchUsesChord(vtkPolyData* patch, const std::vector<std::pair<int, int>>& chords)
{
    if (chords.empty())
        return false;
    bool uses = false;
    polydata_cells::forEachPolygon(patch, [&](vtkIdType npts, const vtkIdType* ids) {
        for (vtkIdType k = 0; k < npts && !uses; ++k) {
            const int a = static_cast<int>(ids[k]);
            const int b = static_cast<int>(ids[(k + 1) % npts]);
            uses = std::binary_search(
                chords.begin(), chords.end(), std::pair<int, int>(std::min(a, b), std::max(a, b)));
        }
    });
    return uses;
}

/// Neighbour lists (with multiplicity) of the movable points, compressed.
struct Neighbourhood {
    std::vector<vtkIdType> movable;     ///< ids of the movable points
    std::vector<std::size_t> offsets;   ///< per movable point, into `neighbours`
    std::vector<vtkIdType> neighbours;
};

Neighbourhood buildNeighbourhood(vtkPolyData* mesh, vtkDoubleArray* flags)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<std::ptrdiff_t> slot(static_cast<std::size_t>(n), -1);
    Neighbourhood hood;
    for (vtkIdType i = 0; i < n && i < flags->GetNumberOfTuples(); ++i) {
        if (flags->GetValue(i) > 0.5) {
            slot[i] = static_cast<std::ptrdiff_t>(hood.movable.size());
            hood.movable.push_back(i);
        }
    }
    hood.offsets.assign(hood.movable.size() + 1, 0);
    const auto forEachSegment = [&](auto&& visit) {
        forEachCell(mesh, [&](vtkIdType npts, const vtkIdType* pts) {
            for (vtkIdType i = 1; i <= npts; ++i)
                visit(pts[i - 1], pts[i % npts]);
        });
    };
    forEachSegment([&](vtkIdType a, vtkIdType b) {
        if (a >= 0 && a < n && b >= 0 && b < n) {
            if (slot[a] >= 0)
                ++hood.offsets[static_cast<std::size_t>(slot[a]) + 1];
            if (slot[b] >= 0)
                ++hood.offsets[static_cast<std::size_t>(slot[b]) + 1];
        }
    });
    for (std::size_t i = 1; i < hood.offsets.size(); ++i)
        hood.offsets[i] += hood.offsets[i - 1];
    hood.neighbours.resize(hood.offsets.back());
    std::vector<std::size_t> fill(hood.offsets.begin(), hood.offsets.end() - 1);
    forEachSegment([&](vtkIdType a, vtkIdType b) {
        if (a >= 0 && a < n && b >= 0 && b < n) {
            if (slot[a] >= 0)
                hood.neighbours[fill[static_cast<std::size_t>(slot[a])]++] = b;
            if (slot[b] >= 0)
                hood.neighbours[fill[static_cast<std::size_t>(slot[b])]++] = a;
        }
    });
    return hood;
}


/// The reference length a median side length gives: 1 for a median not above 1e-9.
double referenceFromMedian(double median)
{
    return median > 1e-9 ? median : 1.0;
}

/// Squared length of the side a -> b over the coordinates of `n` points; NaN
/// when an id is out of range.
template <typename Coord> double squaredSideLength(const Coord* xyz, vtkIdType n, vtkIdType a, vtkIdType b)
{
    if (a < 0 || a >= n || b < 0 || b >= n)
        return std::numeric_limits<double>::quiet_NaN();
    const auto* p = xyz + 3 * a;
    const auto* q = xyz + 3 * b;
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<double>(p[k]) - static_cast<double>(q[k]);
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

/// Calls side(squared length) for every side of the cells [begin, end), NaN
/// for a side with an invalid id. A scan's points may be numbered in no
/// spatial order: the corners of a cell a few ahead are fetched now, both
/// ends of each (a point may straddle two cache lines), so the misses
/// overlap. A triangle with valid ids has its corners read once. With
/// `normals` set, the unit normal of every such triangle c is written to
/// normals[3c..3c+3) (vtkTriangle::ComputeNormal over the corners as
/// doubles), from the same reading; a cell that is not one clears
/// *allNormals.
template <typename Coord, typename Offset, typename Id, typename Side>
void forEachSquaredSideLength(const Coord* xyz, const Offset* offsets, const Id* conn, vtkIdType n,
    vtkIdType begin, vtkIdType end, Side&& side, double* normals = nullptr,
    std::atomic<bool>* allNormals = nullptr)
{
    for (vtkIdType c = begin; c < end; ++c) {
        const auto first = offsets[c];
        const auto size = offsets[c + 1] - first;
        constexpr vtkIdType kAhead = 8;
        if (c + kAhead < end) {
            const auto ahead = offsets[c + kAhead];
            for (auto k = ahead; k < offsets[c + kAhead + 1]; ++k)
                if (conn[k] >= 0 && conn[k] < n) {
                    __builtin_prefetch(xyz + 3 * static_cast<std::size_t>(conn[k]));
                    __builtin_prefetch(xyz + 3 * static_cast<std::size_t>(conn[k]) + 2);
                }
        }
        const Id* t = conn + first;
        if (size == 3 && t[0] >= 0 && t[0] < n && t[1] >= 0 && t[1] < n && t[2] >= 0 && t[2] < n) {
            const Coord* a = xyz + 3 * static_cast<std::size_t>(t[0]);
            const Coord* b = xyz + 3 * static_cast<std::size_t>(t[1]);
            const Coord* e = xyz + 3 * static_cast<std::size_t>(t[2]);
            // Read coordinate by coordinate: copied as a block, the corners
            // would be read back in other widths than they were written,
            // which stalls every read.
            const double v[3][3]
                = {{static_cast<double>(a[0]), static_cast<double>(a[1]), static_cast<double>(a[2])},
                    {static_cast<double>(b[0]), static_cast<double>(b[1]), static_cast<double>(b[2])},
                    {static_cast<double>(e[0]), static_cast<double>(e[1]), static_cast<double>(e[2])}};
            for (int j = 0; j < 3; ++j) {
                const double* p = v[j];
                const double* q = v[(j + 1) % 3];
                const double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
                side(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            }
            if (normals)
                vtkTriangle::ComputeNormal(v[0], v[1], v[2], normals + 3 * c);
            continue;
        }
        if (allNormals)
            allNormals->store(false, std::memory_order_relaxed);
        for (auto i = decltype(size)(1); i <= size; ++i)
            side(squaredSideLength(xyz, n, conn[first + i - 1], conn[first + i % size]));
    }
}

/// The median side length (the value at rank count / 2 of the lengths that
/// are not NaN) of a large polygon mesh, in one pass that keeps only the
/// lengths near the median: a sample of the cells brackets the median, the
/// pass counts the lengths below and above the bracket and keeps those in
/// it, and the median is selected among the kept ones. The lengths are
/// compared squared: the square root keeps their order, so the root of the
/// median square is the median length. False (nothing found) for a small
/// mesh, or when the median falls outside the bracket. With `normals` set
/// (room for three values per cell), the pass also writes the unit normal
/// of every triangle, as forEachSquaredSideLength does; *allNormals is
/// cleared when some cell is not a triangle with valid ids.
template <typename Coord, typename Offset, typename Id>
bool medianSideLength(const Coord* xyz, const Offset* offsets, const Id* conn, vtkIdType cells, vtkIdType n,
    double& median, double* normals = nullptr, std::atomic<bool>* allNormals = nullptr)
{
    constexpr vtkIdType kSampleCells = 2048;
    if (cells < 16 * kSampleCells)
        return false;
    const vtkIdType stride = cells / kSampleCells;
    tbb::enumerable_thread_specific<std::vector<double>> sampled;
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, kSampleCells, 256), [&](const tbb::blocked_range<vtkIdType>& r) {
        auto& mine = sampled.local();
        for (vtkIdType s = r.begin(); s < r.end(); ++s)
            forEachSquaredSideLength(xyz, offsets, conn, n, s * stride, s * stride + 1, [&](double squared) {
                if (!std::isnan(squared))
                    mine.push_back(squared);
            });
    });
    std::vector<double> sample;
    for (const auto& mine : sampled)
        sample.insert(sample.end(), mine.begin(), mine.end());
    if (sample.size() < 1000)
        return false;
    // Ranks 4 % either side of the middle: the sample's median strays by
    // about 1 % at most. Only those two ranks are selected (the sample has
    // 1000 lengths or more, so the upper lies past the lower): nothing is
    // sorted.
    const std::size_t reach = sample.size() / 25;
    const auto lowAt = sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2 - reach);
    const auto highAt = sample.begin()
        + static_cast<std::ptrdiff_t>(std::min(sample.size() - 1, sample.size() / 2 + reach));
    std::nth_element(sample.begin(), lowAt, sample.end());
    std::nth_element(lowAt + 1, highAt, sample.end());
    const double low = *lowAt;
    const double high = *highAt;
    // The kept lengths are also counted by bins of the bracket: the bin of
    // a length never decreases as the length grows, so the median lies in
    // the bin where the counts reach its rank and is selected among the
    // lengths of that bin alone.
    constexpr std::size_t kBins = 1024;
    const double spread = high - low;
    const double perBin
        = spread > 0.0 && std::isfinite(static_cast<double>(kBins) / spread) ? static_cast<double>(kBins) / spread : 0.0;
    const auto binOf = [&](double squared) {
        return std::min(kBins - 1, static_cast<std::size_t>((squared - low) * perBin));
    };
    struct Tally {
        std::size_t below = 0;
        std::size_t above = 0;
        std::size_t keptCount = 0;
        std::vector<double> kept; ///< the first keptCount are kept, the rest is room
        std::array<std::uint32_t, kBins> inBin {};
    };
    // A length falls below or above the bracket about as often, which no
    // branch predictor foresees: each length is counted without a branch on
    // it, written to the kept room whether it is kept or not.
    tbb::enumerable_thread_specific<Tally> tallies;
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, cells, 4096), [&](const tbb::blocked_range<vtkIdType>& r) {
        Tally& mine = tallies.local();
        forEachSquaredSideLength(
            xyz, offsets, conn, n, r.begin(), r.end(),
            [&](double squared) {
                const bool isBelow = squared < low;
                const bool isAbove = squared > high;
                const bool inside = !isBelow && !isAbove && !std::isnan(squared);
                mine.below += isBelow ? 1 : 0;
                mine.above += isAbove ? 1 : 0;
                if (mine.keptCount == mine.kept.size())
                    mine.kept.resize(std::max<std::size_t>(4096, 2 * mine.kept.size()));
                mine.kept[mine.keptCount] = squared;
                mine.keptCount += inside ? 1 : 0;
                mine.inBin[binOf(inside ? squared : low)] += inside ? 1 : 0;
            },
            normals, allNormals);
    });
    std::size_t below = 0;
    std::size_t above = 0;
    std::size_t keptCount = 0;
    std::array<std::size_t, kBins> inBin {};
    for (const Tally& mine : tallies) {
        below += mine.below;
        above += mine.above;
        keptCount += mine.keptCount;
        for (std::size_t b = 0; b < kBins; ++b)
            inBin[b] += mine.inBin[b];
    }
    const std::size_t rank = (below + above + keptCount) / 2;
    if (rank < below || rank >= below + keptCount)
        return false;
    std::size_t bin = 0;
    std::size_t before = below;
    while (before + inBin[bin] <= rank)
        before += inBin[bin++];
    std::vector<const Tally*> threads;
    for (const Tally& mine : tallies)
        threads.push_back(&mine);
    std::vector<std::vector<double>> inMedianBin(threads.size());
    tbb::parallel_for(std::size_t(0), threads.size(), [&](std::size_t t) {
        const Tally& mine = *threads[t];
        for (std::size_t i = 0; i < mine.keptCount; ++i)
            if (binOf(mine.kept[i]) == bin)
                inMedianBin[t].push_back(mine.kept[i]);
    });
    std::vector<double> kept;
    kept.reserve(inBin[bin]);
    for (const auto& part : inMedianBin)
        kept.insert(kept.end(), part.begin(), part.end());
    const auto at = kept.begin() + static_cast<std::ptrdiff_t>(rank - before);
    std::nth_element(kept.begin(), at, kept.end());
    median = std::sqrt(*at);
    return true;
}

} // namespace

double referenceEdgeLength(vtkPolyData* mesh)
{
    return referenceEdgeLength(mesh, nullptr);
}

double referenceEdgeLength(vtkPolyData* mesh, LargeBuffer<double>* triangleNormals)
{
    if (triangleNormals)
        *triangleNormals = {};
    if (mesh == nullptr || mesh->GetPoints() == nullptr)
        return 1.0;
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType n = points->GetNumberOfPoints();
    // One slot per connectivity entry (a cell has as many segments as
    // corners), written by the passes below: the buffer starts unfilled.
    std::size_t entries = 0;
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()})
        entries += cells ? static_cast<std::size_t>(cells->GetNumberOfConnectivityIds()) : 0;
    LargeBuffer<double> lengths; // taken only where the lengths are stored
    std::size_t measured = 0;
    if (polydata_cells::noCells(mesh->GetVerts()) && polydata_cells::noCells(mesh->GetLines())
        && polydata_cells::noCells(mesh->GetStrips()) && mesh->GetPolys()) {
        // Polygons only: the edge leaving connectivity entry k is measured
        // in parallel into slot k; edges with an invalid id are dropped after.
        // A large mesh is first tried in one pass that stores no lengths.
        std::atomic<bool> unmeasured {false}; ///< some edge has an invalid id or a NaN length
        double median = 0.0;
        const bool found = polydata_cells::withPointCoordinates(points, [&](const auto* xyz) {
            return polydata_cells::withCellArrays(
                mesh->GetPolys(), [&](const auto* offsets, const auto* conn, vtkIdType cells) {
                    LargeBuffer<double> normals(triangleNormals ? 3 * static_cast<std::size_t>(cells) : 0);
                    std::atomic<bool> allNormals {triangleNormals != nullptr};
                    if (medianSideLength(xyz, offsets, conn, cells, n, median,
                            triangleNormals ? normals.data() : nullptr, &allNormals)) {
                        if (allNormals.load())
                            *triangleNormals = std::move(normals);
                        return true;
                    }
                    lengths = LargeBuffer<double>(entries);
                    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, cells, 4096),
                        [&](const tbb::blocked_range<vtkIdType>& r) {
                            double* length = lengths.data() + offsets[r.begin()];
                            forEachSquaredSideLength(xyz, offsets, conn, n, r.begin(), r.end(),
                                [&](double squared) { *length++ = std::sqrt(squared); });
                            if (std::any_of(lengths.data() + offsets[r.begin()], lengths.data() + offsets[r.end()],
                                    [](double l) { return std::isnan(l); }))
                                unmeasured.store(true, std::memory_order_relaxed);
                        });
                    return false;
                });
        });
        if (found)
            return referenceFromMedian(median);
        // The NaN slots are dropped in one sequential pass, only where there are any.
        measured = !unmeasured.load()
            ? lengths.size()
            : static_cast<std::size_t>(
                  std::remove_if(lengths.begin(), lengths.end(), [](double l) { return std::isnan(l); })
                  - lengths.begin());
    } else {
        lengths = LargeBuffer<double>(entries);
        forEachCell(mesh, [&](vtkIdType npts, const vtkIdType* pts) {
            for (vtkIdType i = 1; i <= npts; ++i) {
                const vtkIdType a = pts[i - 1];
                const vtkIdType b = pts[i % npts];
                if (a < 0 || a >= n || b < 0 || b >= n)
                    continue;
                double p[3];
                double q[3];
                points->GetPoint(a, p);
                points->GetPoint(b, q);
                lengths[measured++] = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1])
                    + (p[2] - q[2]) * (p[2] - q[2]));
            }
        });
    }
    return referenceEdgeLengthOf(std::span<const double>(lengths.data(), measured));
}

double referenceEdgeLengthOf(std::span<const double> lengths)
{
    if (lengths.empty())
        return 1.0;
    return referenceFromMedian(kthSmallest(lengths, lengths.size() / 2));
}

std::vector<std::vector<std::pair<int, int>>> existingChords(
    vtkPolyData* mesh, const std::vector<std::vector<vtkIdType>>& loops)
{
    if (mesh == nullptr)
        return std::vector<std::vector<std::pair<int, int>>>(loops.size());
    return chordsOfLoops(mesh, loops);
}

vtkSmartPointer<vtkPolyData> fillHole(vtkPolyData* mesh, const std::vector<vtkIdType>& loop, int budget,
                                      double referenceLength)
{
    if (mesh == nullptr || mesh->GetPoints() == nullptr || loop.size() < 3)
        return nullptr;
    return fillHole(mesh, loop, budget, referenceLength, chordsOfLoops(mesh, {loop}).front());
}

vtkSmartPointer<vtkPolyData> fillHole(vtkPolyData* mesh, const std::vector<vtkIdType>& loop, int budget,
    double referenceLength, const std::vector<std::pair<int, int>>& chords)
{
    const std::size_t n = loop.size();
    if (mesh == nullptr || mesh->GetPoints() == nullptr || n < 3)
        return nullptr;
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    PatchPoints pts;
    Vec3 c{0.0, 0.0, 0.0};
    for (vtkIdType id : loop) {
        if (id < 0 || id >= pointCount)
            return nullptr;
        Vec3 p;
        mesh->GetPoints()->GetPoint(id, p.data());
        pts.xyz.push_back(p);
        for (int k = 0; k < 3; ++k)
            c[k] += p[k] / static_cast<double>(n);
    }

    Vec3 normal{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = pts.xyz[i];
        const Vec3& b = pts.xyz[(i + 1) % n];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double normalLength = norm(normal);
    if (normalLength < 1e-12)
        return n == 3 ? flatTrianglePatch(pts) : nullptr;
    const Vec3 nz{normal[0] / normalLength, normal[1] / normalLength, normal[2] / normalLength};

    const double h = referenceLength > 1e-9 ? referenceLength : 1.0;
    const double s =
        budget >= 1 ? std::max(std::sqrt((normalLength * 0.5) / (static_cast<double>(budget) * 0.866)), h) : h;

    const Vec3 r = std::abs(nz[0]) > 0.9 ? Vec3{0.0, 1.0, 0.0} : Vec3{1.0, 0.0, 0.0};
    Vec3 u = cross(nz, r);
    const double uLength = norm(u);
    if (uLength < 1e-12)
        return nullptr;
    u = {u[0] / uLength, u[1] / uLength, u[2] / uLength};
    const Vec3 v = cross(nz, u);

    PlanarLoop planar;
    for (const Vec3& p : pts.xyz) {
        const Vec3 d{p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        const Vec2 q{d[0] * u[0] + d[1] * u[1] + d[2] * u[2], d[0] * v[0] + d[1] * v[1] + d[2] * v[2]};
        planar.q.push_back(q);
        planar.minX = std::min(planar.minX, q[0]);
        planar.maxX = std::max(planar.maxX, q[0]);
        planar.minY = std::min(planar.minY, q[1]);
        planar.maxY = std::max(planar.maxY, q[1]);
    }
    pts.uv = planar.q;
    pts.interior.assign(n, 0.0);
    addLattice(planar, c, u, v, s, pts);

    // Each patch has a triangulator of its own: holes are patched side by side.
    const std::vector<std::array<int, 3>> triangulation = triangulateWithBoundary(pts.uv, n);
    vtkSmartPointer<vtkPolyData> patch;
    if (!triangulation.empty())
        patch = assemblePatch(pts, triangulation, planar);
    // The planar triangulation fails where the rim folds over itself in its
    // mean plane (strongly curved or merged holes): constrained edges are
    // lost and the patch leaves gaps. Such loops are triangulated on the
    // surface itself instead, which always spans every rim edge.
    // Nor may a patch join two rim points that the surface already joins
    // across the hole: that edge would carry three triangles once merged.
    if (patchSpansLoop(patch, n, kMinPatchAngleDeg) && !patchUsesChord(patch, chords))
        return patch;
    const std::vector<Vec3> rim(pts.xyz.begin(), pts.xyz.begin() + static_cast<std::ptrdiff_t>(n));
    return triangulateHoleLoop(rim, budget >= 1 ? budget : kUnboundedBudget, chords);
}

void relaxHoleFillPatch(vtkPolyData* mesh, int iterations, const std::function<void(int, int)>& progress,
                        double factor)
{
    if (mesh == nullptr || mesh->GetPoints() == nullptr || mesh->GetPointData() == nullptr)
        return;
    auto* flags = vtkDoubleArray::SafeDownCast(mesh->GetPointData()->GetAbstractArray(kHoleFillInteriorArray));
    if (flags == nullptr)
        return;

    const Neighbourhood hood = buildNeighbourhood(mesh, flags);
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType n = points->GetNumberOfPoints();
    std::vector<Vec3> position(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        points->GetPoint(i, position[i].data());

    std::vector<Vec3> next(hood.movable.size());
    for (int pass = 1; pass <= iterations; ++pass) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, hood.movable.size(), 1024),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              for (std::size_t k = range.begin(); k != range.end(); ++k) {
                                  const Vec3& p = position[hood.movable[k]];
                                  const std::size_t begin = hood.offsets[k];
                                  const std::size_t end = hood.offsets[k + 1];
                                  next[k] = p;
                                  if (begin == end)
                                      continue;
                                  Vec3 mean{0.0, 0.0, 0.0};
                                  for (std::size_t j = begin; j < end; ++j)
                                      for (int a = 0; a < 3; ++a)
                                          mean[a] += position[hood.neighbours[j]][a];
                                  const double count = static_cast<double>(end - begin);
                                  for (int a = 0; a < 3; ++a)
                                      next[k][a] = p[a] + factor * (mean[a] / count - p[a]);
                              }
                          });
        for (std::size_t k = 0; k < hood.movable.size(); ++k)
            position[hood.movable[k]] = next[k];
        if (progress)
            progress(pass, iterations);
    }
    for (vtkIdType id : hood.movable)
        points->SetPoint(id, position[id].data());
    points->Modified();
}

} // namespace geom
