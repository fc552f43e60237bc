#include "tools/geom/SurfaceNormals.h"

#include "tools/geom/KeyGroups.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/LineFiling.h"
#include "tools/geom/PointRings.h"
#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolygon.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace geom {

namespace {

constexpr std::size_t kGrain = 1 << 14;

/// Entries grouped by a key below `groups` (geom::groupByKey), so the order
/// within a group is arbitrary. `forEach(emit)` calls emit(key, value) for
/// every entry, from several threads at once; it runs twice.
struct Groups {
    LargeVector<std::size_t> start; ///< groups + 1 entries
    LargeBuffer<std::uint64_t> values;

    template <typename ForEach> Groups(std::size_t groups, ForEach&& forEach)
    {
        groupByKey<std::uint64_t>(groups, forEach, start, [&](std::size_t total) {
            values = LargeBuffer<std::uint64_t>(total);
            return values.data();
        });
    }
    std::uint64_t* begin(std::size_t key) { return values.data() + start[key]; }
    std::uint64_t* end(std::size_t key) { return values.data() + start[key + 1]; }
};

/// Calls visit(cellId, npts, ids) for every polygon, in parallel blocks.
template <typename Visit> void forEachPolygon(vtkCellArray* polys, Visit&& visit)
{
    polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType cells) {
        tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, cells, 4096), [&](const tbb::blocked_range<vtkIdType>& r) {
            std::vector<vtkIdType> ids;
            for (vtkIdType c = r.begin(); c < r.end(); ++c) {
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*conn)>, vtkIdType>) {
                    visit(c, static_cast<vtkIdType>(offsets[c + 1] - offsets[c]), conn + offsets[c]);
                } else {
                    ids.assign(conn + offsets[c], conn + offsets[c + 1]);
                    visit(c, static_cast<vtkIdType>(ids.size()), ids.data());
                }
            }
        });
    });
}

/// Unit normal of every polygon as vtkPolygon computes it (zero when
/// degenerate), found in double and stored as Out at normals[3 * c ..];
/// triangles over float or double points are read directly.
template <typename Out> void writePolygonNormals(vtkPolyData* surface, Out* normals)
{
    vtkPoints* points = surface->GetPoints();
    vtkCellArray* polys = surface->GetPolys();
    auto store = [normals](vtkIdType c, const double* n) {
        for (int k = 0; k < 3; ++k)
            normals[3 * c + k] = static_cast<Out>(n[k]);
    };
    auto direct = [&](const auto* xyz) {
        polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType cells) {
            tbb::parallel_for(
                tbb::blocked_range<vtkIdType>(0, cells, 8192), [&](const tbb::blocked_range<vtkIdType>& r) {
                    for (vtkIdType c = r.begin(); c < r.end(); ++c) {
                        const auto o = offsets[c];
                        if (offsets[c + 1] - o != 3) {
                            double normal[3] = {0.0, 0.0, 0.0};
                            const std::vector<vtkIdType> polygon(conn + o, conn + offsets[c + 1]);
                            vtkPolygon::ComputeNormal(
                                points, static_cast<int>(polygon.size()), polygon.data(), normal);
                            store(c, normal);
                            continue;
                        }
                        writeTriangleNormal(xyz, conn + o, normals + 3 * c);
                    }
                });
        });
    };
    if (auto* f = vtkFloatArray::SafeDownCast(points->GetData()))
        direct(f->GetPointer(0));
    else if (auto* d = vtkDoubleArray::SafeDownCast(points->GetData()))
        direct(d->GetPointer(0));
    else
        forEachPolygon(polys, [&](vtkIdType c, vtkIdType npts, const vtkIdType* ids) {
            double normal[3] = {0.0, 0.0, 0.0};
            vtkPolygon::ComputeNormal(points, static_cast<int>(npts), ids, normal);
            store(c, normal);
        });
}

/// writePolygonNormals in double.
LargeBuffer<double> polygonNormals(vtkPolyData* surface)
{
    // Every entry is written (those of a polygon VTK finds no normal for stay zero).
    LargeBuffer<double> normals(static_cast<std::size_t>(surface->GetPolys()->GetNumberOfCells()) * 3);
    writePolygonNormals(surface, normals.data());
    return normals;
}

/// The polygons around each point, in ascending cell id.
Groups pointPolygons(vtkCellArray* polys, vtkIdType n)
{
    Groups groups(static_cast<std::size_t>(n), [&](auto&& emit) {
        forEachPolygon(polys, [&](vtkIdType c, vtkIdType npts, const vtkIdType* ids) {
            for (vtkIdType i = 0; i < npts; ++i)
                emit(static_cast<std::size_t>(ids[i]), static_cast<std::uint64_t>(c));
        });
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, static_cast<std::size_t>(n), kGrain),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t v = r.begin(); v < r.end(); ++v)
                std::sort(groups.begin(v), groups.end(v));
        });
    return groups;
}

} // namespace

bool isOrientedManifold(vtkCellArray* polys, vtkIdType n)
{
    // Each entry, grouped by the lower end of its edge: the upper end times
    // two, plus one when the edge runs upward.
    Groups byLower(static_cast<std::size_t>(n), [&](auto&& emit) {
        forEachPolygon(polys, [&](vtkIdType, vtkIdType npts, const vtkIdType* ids) {
            for (vtkIdType i = 0; i < npts; ++i) {
                const vtkIdType a = ids[i];
                const vtkIdType b = ids[(i + 1) % npts];
                emit(static_cast<std::size_t>(std::min(a, b)),
                    static_cast<std::uint64_t>(2 * std::max(a, b) + (a < b ? 1 : 0)));
            }
        });
    });
    std::atomic<bool> ok {true};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, static_cast<std::size_t>(n), 8192),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t v = r.begin(); v < r.end() && ok.load(std::memory_order_relaxed); ++v) {
                for (const std::uint64_t* j = byLower.begin(v); j != byLower.end(v); ++j) {
                    int same = 0, other = 0;
                    for (const std::uint64_t* k = byLower.begin(v); k != byLower.end(v); ++k) {
                        same += *k == *j ? 1 : 0;
                        other += *k == (*j ^ 1) ? 1 : 0;
                    }
                    if (same > 1 || other > 1)
                        ok = false;
                }
            }
        });
    return ok;
}

namespace {

/// Per point the sum of the unit normals of its polygons, added in cell
/// order, normalised, as floats: the polygons of point i are
/// cells[start[i] .. start[i + 1]).
template <typename CellId>
vtkSmartPointer<vtkFloatArray> summedNormals(vtkIdType n, const LargeBuffer<double>& cellNormals,
    const LargeVector<std::size_t>& start, const CellId* cells)
{
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(n);
    float* out = normals->GetPointer(0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, static_cast<std::size_t>(n), kGrain),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i) {
                double s[3] = {0.0, 0.0, 0.0};
                for (const CellId* c = cells + start[i]; c != cells + start[i + 1]; ++c)
                    for (int k = 0; k < 3; ++k)
                        s[k] += cellNormals[3 * std::size_t(*c) + static_cast<std::size_t>(k)];
                vtkMath::Normalize(s);
                for (int k = 0; k < 3; ++k)
                    out[3 * i + static_cast<std::size_t>(k)] = static_cast<float>(s[k]);
            }
        });
    return normals;
}

vtkSmartPointer<vtkFloatArray> summedNormals(
    vtkIdType n, const LargeBuffer<double>& cellNormals, Groups& around)
{
    return summedNormals(n, cellNormals, around.start, around.values.data());
}

} // namespace

vtkSmartPointer<vtkFloatArray> summedPolygonNormals(vtkPolyData* surface)
{
    const vtkIdType n = surface->GetNumberOfPoints();
    const LargeBuffer<double> cellNormals = polygonNormals(surface);
    Groups around = pointPolygons(surface->GetPolys(), n);
    return summedNormals(n, cellNormals, around);
}

vtkSmartPointer<vtkFloatArray> cellNormalsToWrite(vtkPolyData* surface, float*& polygonNormals)
{
    const vtkIdType before = surface->GetNumberOfVerts() + surface->GetNumberOfLines();
    const vtkIdType polys = surface->GetNumberOfPolys();
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    allocateLargeArray(normals.Get(), 3 * static_cast<std::size_t>(before + polys));
    float* out = normals->GetPointer(0);
    for (vtkIdType c = 0; c < before; ++c) {
        out[3 * c] = 1.0F;
        out[3 * c + 1] = 0.0F;
        out[3 * c + 2] = 0.0F;
    }
    polygonNormals = out + 3 * before;
    return normals;
}

vtkSmartPointer<vtkFloatArray> polygonCellNormals(vtkPolyData* surface)
{
    float* out = nullptr;
    auto normals = cellNormalsToWrite(surface, out);
    if (surface->GetNumberOfPolys() == 0)
        return normals;
    // Straight to floats: the same bits as the double normals cast.
    writePolygonNormals(surface, out);
    return normals;
}

namespace {

/// filterPointNormals with the polygons of point i at cells[start[i] .. start[i + 1]).
template <typename CellId>
vtkSmartPointer<vtkFloatArray> filterPointNormals(
    vtkPolyData* surface, vtkFloatArray* cellNormals, const std::size_t* start, const CellId* cells)
{
    const vtkIdType n = surface->GetNumberOfPoints();
    const std::size_t before = static_cast<std::size_t>(surface->GetNumberOfVerts() + surface->GetNumberOfLines());
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    allocateLargeArray(normals.Get(), 3 * static_cast<std::size_t>(n));
    float* out = normals->GetPointer(0);
    const float* polyNormals = cellNormals->GetPointer(0) + 3 * before;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, static_cast<std::size_t>(n), kGrain),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i) {
                float s[3] = {0.0F, 0.0F, 0.0F};
                for (const CellId* c = cells + start[i]; c != cells + start[i + 1]; ++c)
                    for (std::size_t k = 0; k < 3; ++k)
                        s[k] += polyNormals[3 * static_cast<std::size_t>(*c) + k];
                normaliseNormalSum(s);
                std::copy(s, s + 3, out + 3 * i);
            }
        });
    return normals;
}

} // namespace

vtkSmartPointer<vtkFloatArray> filterPointNormals(vtkPolyData* surface, vtkFloatArray* cellNormals)
{
    Groups around = pointPolygons(surface->GetPolys(), surface->GetNumberOfPoints());
    return filterPointNormals(surface, cellNormals, around.start.data(), around.values.data());
}

vtkSmartPointer<vtkFloatArray> filterPointNormals(
    vtkPolyData* surface, vtkFloatArray* cellNormals, const std::size_t* start, const std::uint32_t* polygons)
{
    return filterPointNormals<std::uint32_t>(surface, cellNormals, start, polygons);
}

namespace {

/// True when no point leaves towards, or is entered from, the same neighbour twice.
bool orientedAround(vtkCellArray* polys, vtkIdType n, Groups& around)
{
    // Every directed edge a -> b lies in a polygon around a: the surface is
    // an oriented manifold when no point leaves towards, or is entered from,
    // the same neighbour twice.
    const bool oriented = polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType) {
        std::atomic<bool> ok {true};
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, static_cast<std::size_t>(n), 4096),
            [&](const tbb::blocked_range<std::size_t>& r) {
                std::vector<vtkIdType> out, in;
                for (std::size_t a = r.begin(); a < r.end() && ok.load(std::memory_order_relaxed); ++a) {
                    out.clear();
                    in.clear();
                    for (const std::uint64_t* c = around.begin(a); c != around.end(a); ++c) {
                        const auto first = offsets[*c];
                        const auto size = offsets[*c + 1] - first;
                        for (auto k = decltype(size)(0); k < size; ++k) {
                            if (static_cast<std::size_t>(conn[first + k]) != a)
                                continue;
                            out.push_back(conn[first + (k + 1) % size]);
                            in.push_back(conn[first + (k + size - 1) % size]);
                        }
                    }
                    std::sort(out.begin(), out.end());
                    std::sort(in.begin(), in.end());
                    if (std::adjacent_find(out.begin(), out.end()) != out.end()
                        || std::adjacent_find(in.begin(), in.end()) != in.end())
                        ok = false;
                }
            });
        return ok.load();
    });
    return oriented;
}

/// classifyFeatureEdgePoints over the point rings and the polygon normals.
FeatureEdgePoints classifyWith(vtkPolyData* surface, const LargeBuffer<double>& cellNormals,
    const PointRings& rings, double featureAngleDegrees, double edgeAngleDegrees);

} // namespace

namespace {


/// True when a value occurs twice in [first, last); reorders the range. A
/// point has a handful of neighbours, compared pairwise.
bool repeats(std::uint32_t* first, std::uint32_t* last)
{
    if (last - first > 16) {
        std::sort(first, last);
        return std::adjacent_find(first, last) != last;
    }
    for (std::uint32_t* a = first; a != last; ++a)
        for (std::uint32_t* b = first; b != a; ++b)
            if (*a == *b)
                return true;
    return false;
}

/// The largest corner filing written a line at a time past the cache.
constexpr std::size_t kStreamedFiling = std::size_t(64) << 20;

/// orientedManifoldNormals for triangles over float or double points, fewer
/// than 2^32 of each: every corner is filed once, with its triangle's unit
/// normal and the corner after it, under its point's range of kSpan points.
/// Each block of triangles counts its corners per range, then files them
/// range by range into a stretch of its own (three corners per triangle),
/// reading its triangles a second time while they are still in the cache:
/// the triangles are read from memory once. Up to kStreamedFiling bytes of
/// corners are written a cache line at a time past the cache (LineFiling),
/// so that the lines filed are not first read from memory. Each range then
/// sums its points' normals and checks their leaving sides within its own
/// cache, block by block in ascending triangle order as summedNormals adds
/// them. Per triangle its three points are read once; nothing else is looked
/// up by point id across the whole surface, which on a scan numbered in no
/// spatial order is a cache miss per look-up.
template <typename Coord, typename Offset, typename Id>
vtkSmartPointer<vtkFloatArray> triangleNormalsIfOriented(const Coord* xyz, const Offset* offsets,
    const Id* conn, std::size_t cells, std::size_t n, std::span<const double> firstTriangleNormals,
    double* sumsOut = nullptr)
{
    // The triangles whose normals are given: their points are not read.
    const std::size_t given = std::min(cells, firstTriangleNormals.size() / 3);
    const double* const givenNormal = firstTriangleNormals.data();
    constexpr std::size_t kSpan = kFilingKeySpan;
    constexpr std::size_t kBlock = kFilingBlock;
    struct Corner {
        std::uint32_t point; ///< less its range's first point
        std::uint32_t next;
        double normal[3];
    };
    const std::size_t ranges = (n + kSpan - 1) / kSpan;
    const std::size_t blocks = (cells + kBlock - 1) / kBlock;
    // segment[b * (ranges + 1) + r]: where block b's corners of range r
    // start; the one after range r, where they end.
    std::vector<std::size_t> segment(blocks * (ranges + 1));
    ScratchBuffer<Corner> filing(3 * cells + LineFiling<Corner>::kPerLine);
    Corner* const filedAt = lineAligned(filing.data());
    // Lines written past the cache paid on a filing about the size of the
    // last-level cache (a 270k-triangle scan) and cost on one several times
    // larger (2M triangles, measured), which is filed with plain stores.
    const bool streamed = 3 * cells * sizeof(Corner) <= kStreamedFiling;
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        const std::size_t end = std::min(cells, (b + 1) * kBlock);
        std::vector<std::size_t> at(ranges + 1, 0);
        for (std::size_t c = b * kBlock; c < end; ++c)
            for (int k = 0; k < 3; ++k)
                ++at[static_cast<std::size_t>(conn[offsets[c] + k]) / kSpan];
        std::size_t next = 3 * b * kBlock;
        for (std::size_t r = 0; r <= ranges; ++r) {
            const std::size_t here = at[r];
            segment[b * (ranges + 1) + r] = at[r] = next;
            next += here;
        }
        LineFiling<Corner> lines(filedAt, ranges);
        for (std::size_t c = b * kBlock; c < end; ++c) {
            // The corners' points are scattered over the point array:
            // fetched a few triangles ahead, their misses overlap.
            constexpr std::size_t kAhead = 8;
            if (c + kAhead < end && c + kAhead >= given)
                for (int j = 0; j < 3; ++j)
                    __builtin_prefetch(xyz + 3 * static_cast<std::size_t>(conn[offsets[c + kAhead] + j]));
            const auto* ids = conn + offsets[c];
            double normal[3] = {0.0, 0.0, 0.0}; // written whole below; set so the flow check sees it
            if (c < given) {
                std::copy(givenNormal + 3 * c, givenNormal + 3 * c + 3, normal);
            } else {
                // Read coordinate by coordinate: copied as a block, the
                // corners would be read back in other widths than they were
                // written, which stalls every read.
                const Coord* p = xyz + 3 * static_cast<std::size_t>(ids[0]);
                const Coord* q = xyz + 3 * static_cast<std::size_t>(ids[1]);
                const Coord* w = xyz + 3 * static_cast<std::size_t>(ids[2]);
                double v[3][3]
                    = {{static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])},
                        {static_cast<double>(q[0]), static_cast<double>(q[1]), static_cast<double>(q[2])},
                        {static_cast<double>(w[0]), static_cast<double>(w[1]), static_cast<double>(w[2])}};
                vtkTriangle::ComputeNormal(v[0], v[1], v[2], normal);
            }
            for (int k = 0; k < 3; ++k) {
                const auto id = static_cast<std::size_t>(ids[k]);
                // Built whole for each corner: a corner patched field by
                // field in memory and then copied as a whole stalls each copy.
                const Corner corner {static_cast<std::uint32_t>(id % kSpan),
                    static_cast<std::uint32_t>(ids[(k + 1) % 3]), {normal[0], normal[1], normal[2]}};
                const std::size_t r = id / kSpan;
                const std::size_t i = at[r]++;
                if (streamed)
                    lines.put(r, i, segment[b * (ranges + 1) + r], segment[b * (ranges + 1) + r + 1], corner);
                else
                    filedAt[i] = corner;
            }
        }
    });
    const Corner* const filed = filedAt;

    // With `sumsOut` the sums are written there as they are and no normals
    // are made (the array returned is empty).
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    if (!sumsOut)
        normals->SetNumberOfTuples(static_cast<vtkIdType>(n));
    float* out = sumsOut ? nullptr : normals->GetPointer(0);
    std::atomic<bool> ok {true};
    tbb::parallel_for(std::size_t(0), ranges, [&](std::size_t r) {
        // Range r's corners, block by block in the order each block filed them.
        const auto forEachFiled = [&](auto&& visit) {
            for (std::size_t b = 0; b < blocks; ++b) {
                const Corner* e = filed + segment[b * (ranges + 1) + r];
                const Corner* last = filed + segment[b * (ranges + 1) + r + 1];
                for (; e != last; ++e)
                    visit(*e);
            }
        };
        const std::size_t base = r * kSpan;
        const std::size_t count = std::min(n, base + kSpan) - base;
        std::vector<double> sum(3 * count, 0.0);
        std::vector<std::size_t> start(count + 1, 0);
        forEachFiled([&](const Corner& e) {
            for (int k = 0; k < 3; ++k)
                sum[3 * e.point + static_cast<std::size_t>(k)] += e.normal[k];
            ++start[e.point + 1];
        });
        for (std::size_t i = 0; i < count; ++i)
            start[i + 1] += start[i];
        // A side a -> b used twice shows as b twice among the sides leaving
        // a; a side entering a twice from c shows the same way at c.
        std::vector<std::uint32_t> next(start[count]);
        std::vector<std::size_t> cursor(start.begin(), start.end() - 1);
        forEachFiled([&](const Corner& e) { next[cursor[e.point]++] = e.next; });
        for (std::size_t i = 0; i < count; ++i) {
            if (repeats(next.data() + start[i], next.data() + start[i + 1]))
                ok.store(false, std::memory_order_relaxed);
            double* s = sum.data() + 3 * i;
            if (sumsOut) {
                std::copy(s, s + 3, sumsOut + 3 * (base + i));
                continue;
            }
            vtkMath::Normalize(s);
            for (int k = 0; k < 3; ++k)
                out[3 * (base + i) + static_cast<std::size_t>(k)] = static_cast<float>(s[k]);
        }
    });
    if (!ok.load())
        return nullptr;
    return normals;
}

} // namespace

vtkSmartPointer<vtkFloatArray> orientedManifoldNormals(vtkPolyData* surface)
{
    return orientedManifoldNormals(surface, {});
}

OrientedNormalSums orientedManifoldNormalSums(vtkPolyData* surface, std::span<const double> firstTriangleNormals)
{
    OrientedNormalSums result;
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    vtkCellArray* triangles = surface->GetPolys();
    vtkDataArray* coordinates = surface->GetPoints() ? surface->GetPoints()->GetData() : nullptr;
    if (!(pointCount > 0 && pointCount < (vtkIdType(1) << 32) && triangles
            && triangles->GetNumberOfCells() < (vtkIdType(1) << 32) && triangles->GetNumberOfCells() > 0
            && polydata_cells::noCells(surface->GetVerts()) && polydata_cells::noCells(surface->GetLines())
            && polydata_cells::noCells(surface->GetStrips()) && triangles->IsHomogeneous() == 3
            && (vtkFloatArray::FastDownCast(coordinates) || vtkDoubleArray::FastDownCast(coordinates))))
        return result;
    ScratchBuffer<double> sums(3 * static_cast<std::size_t>(pointCount));
    result.oriented = polydata_cells::withPointCoordinates(surface->GetPoints(), [&](const auto* xyz) {
        return polydata_cells::withCellArrays(triangles, [&](const auto* offsets, const auto* conn, vtkIdType cells) {
            return triangleNormalsIfOriented(xyz, offsets, conn, static_cast<std::size_t>(cells),
                       static_cast<std::size_t>(pointCount), firstTriangleNormals, sums.data())
                != nullptr;
        });
    });
    result.measured = true;
    if (result.oriented)
        result.sums = std::move(sums);
    return result;
}

vtkSmartPointer<vtkFloatArray> orientedManifoldNormals(
    vtkPolyData* surface, std::span<const double> firstTriangleNormals)
{
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    vtkCellArray* triangles = surface->GetPolys();
    vtkDataArray* coordinates = surface->GetPoints() ? surface->GetPoints()->GetData() : nullptr;
    if (pointCount < (vtkIdType(1) << 32) && triangles->GetNumberOfCells() < (vtkIdType(1) << 32)
        && triangles->GetNumberOfCells() > 0 && triangles->IsHomogeneous() == 3
        && (vtkFloatArray::FastDownCast(coordinates) || vtkDoubleArray::FastDownCast(coordinates))) {
        return polydata_cells::withPointCoordinates(surface->GetPoints(), [&](const auto* xyz) {
            return polydata_cells::withCellArrays(
                triangles, [&](const auto* offsets, const auto* conn, vtkIdType cells) {
                    return triangleNormalsIfOriented(xyz, offsets, conn, static_cast<std::size_t>(cells),
                        static_cast<std::size_t>(pointCount), firstTriangleNormals);
                });
        });
    }
    const vtkIdType n = surface->GetNumberOfPoints();
    vtkCellArray* polys = surface->GetPolys();
    if (n >= (vtkIdType(1) << 32) || polys->GetNumberOfCells() >= (vtkIdType(1) << 32)) {
        Groups around = pointPolygons(polys, n);
        if (!orientedAround(polys, n, around))
            return nullptr;
        return summedNormals(n, polygonNormals(surface), around);
    }
    // Every polygon side a -> b, grouped by a as (cell << 32 | b): one pass
    // over the polygons gives both the sides leaving each point and the
    // polygons around it, so the check reads no polygon back from the
    // connectivity (on a scan whose cells are in no spatial order that
    // gather was a cache miss per polygon and point). A side a -> b used
    // twice shows as b twice among the sides leaving a; a side entering a
    // twice from c shows the same way at c, so the leaving sides settle both.
    Groups leaving(static_cast<std::size_t>(n), [&](auto&& emit) {
        forEachPolygon(polys, [&](vtkIdType c, vtkIdType npts, const vtkIdType* ids) {
            for (vtkIdType i = 0; i < npts; ++i)
                emit(static_cast<std::size_t>(ids[i]),
                    (static_cast<std::uint64_t>(c) << 32) | static_cast<std::uint64_t>(ids[(i + 1) % npts]));
        });
    });
    std::atomic<bool> ok {true};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, static_cast<std::size_t>(n), kGrain),
        [&](const tbb::blocked_range<std::size_t>& r) {
            std::vector<std::uint32_t> next;
            for (std::size_t a = r.begin(); a < r.end(); ++a) {
                std::uint64_t* first = leaving.begin(a);
                std::uint64_t* last = leaving.end(a);
                next.clear();
                for (const std::uint64_t* v = first; v != last; ++v)
                    next.push_back(static_cast<std::uint32_t>(*v));
                std::sort(next.begin(), next.end());
                if (std::adjacent_find(next.begin(), next.end()) != next.end())
                    ok.store(false, std::memory_order_relaxed);
                // The polygons around a, ascending, as summedNormals adds them.
                std::sort(first, last);
                for (std::uint64_t* v = first; v != last; ++v)
                    *v >>= 32;
            }
        });
    if (!ok.load())
        return nullptr;
    return summedNormals(n, polygonNormals(surface), leaving);
}

NormalsAndFeatureEdgePoints orientedNormalsAndFeatureEdgePoints(
    vtkPolyData* surface, double featureAngleDegrees, double edgeAngleDegrees)
{
    PointRings rings;
    if (!buildPointRings(surface->GetPolys(), surface->GetNumberOfPoints(), rings))
        return {};
    return orientedNormalsAndFeatureEdgePoints(surface, rings, featureAngleDegrees, edgeAngleDegrees);
}

NormalsAndFeatureEdgePoints orientedNormalsAndFeatureEdgePoints(
    vtkPolyData* surface, const PointRings& rings, double featureAngleDegrees, double edgeAngleDegrees)
{
    NormalsAndFeatureEdgePoints result;
    vtkCellArray* polys = surface->GetPolys();
    const vtkIdType n = surface->GetNumberOfPoints();
    const LargeBuffer<double> cellNormals = polygonNormals(surface);
    if (rings.oriented)
        result.normals = summedNormals(n, cellNormals, rings.cellStart, rings.cells.data());
    if (polys->GetNumberOfCells() > 0 && polys->IsHomogeneous() == 3)
        result.features = classifyWith(surface, cellNormals, rings, featureAngleDegrees, edgeAngleDegrees);
    return result;
}

FeatureEdgePoints classifyFeatureEdgePoints(vtkPolyData* surface, double featureAngleDegrees, double edgeAngleDegrees)
{
    vtkCellArray* polys = surface->GetPolys();
    PointRings rings;
    if (!polys || polys->GetNumberOfCells() == 0 || polys->IsHomogeneous() != 3
        || !buildPointRings(polys, surface->GetNumberOfPoints(), rings))
        return {};
    return classifyWith(surface, polygonNormals(surface), rings, featureAngleDegrees, edgeAngleDegrees);
}

namespace {

/// The cosine of the turn at point `a` from `before` through `a` to `after`.
double turnAt(vtkPoints* points, std::size_t a, std::size_t before, std::size_t after)
{
    double p[3], q0[3], q1[3], l1[3], l2[3];
    points->GetPoint(static_cast<vtkIdType>(a), p);
    points->GetPoint(static_cast<vtkIdType>(before), q0);
    points->GetPoint(static_cast<vtkIdType>(after), q1);
    for (int k = 0; k < 3; ++k) {
        l1[k] = p[k] - q0[k];
        l2[k] = q1[k] - p[k];
    }
    vtkMath::Normalize(l1);
    vtkMath::Normalize(l2);
    return vtkMath::Dot(l1, l2);
}

FeatureEdgePoints classifyWith(vtkPolyData* surface, const LargeBuffer<double>& cellNormals,
    const PointRings& rings, double featureAngleDegrees, double edgeAngleDegrees)
{
    FeatureEdgePoints result;
    const std::size_t n = rings.pointCount();
    vtkPoints* points = surface->GetPoints();
    const double cosFeature = std::cos(vtkMath::RadiansFromDegrees(featureAngleDegrees));
    const double cosEdge = std::cos(vtkMath::RadiansFromDegrees(edgeAngleDegrees));
    // Values this close to a threshold are not decided here.
    constexpr double kMargin = 1e-9;
    result.kind = LargeBuffer<FeatureEdgePoints::Kind>(n);
    // Room for every edge of every point: a point's stencil is a subset of its edges.
    result.stencilStart = rings.edgeStart;
    result.stencilSize = LargeBuffer<std::uint32_t>(n);
    result.stencil = LargeBuffer<std::uint32_t>(rings.edges.size());
    std::atomic<bool> undecided {false}, open {false}, branched {false};
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t a = r.begin(); a < r.end() && !undecided.load(std::memory_order_relaxed); ++a) {
                result.kind[a] = FeatureEdgePoints::Free;
                result.stencilSize[a] = 0;
                const auto edges = rings.edgesOf(a);
                int features = 0, boundary = 0, nonManifold = 0;
                // The first two feature neighbours, ascending: the turn below is
                // the same whichever comes first.
                std::size_t feature[2] = {0, 0};
                bool unclear = false;
                for (const PointRings::Edge& e : edges) {
                    if (e.uses == 1) {
                        ++boundary;
                    } else if (e.uses > 2) {
                        ++nonManifold;
                    } else {
                        const double dot = vtkMath::Dot(cellNormals.data() + 3 * std::size_t(e.firstCell),
                            cellNormals.data() + 3 * std::size_t(e.secondCell));
                        unclear = unclear || std::abs(dot - cosFeature) <= kMargin;
                        if (dot <= cosFeature) {
                            if (features < 2)
                                feature[features] = e.neighbour;
                            ++features;
                        }
                    }
                }
                if (boundary != 0 || nonManifold != 0)
                    open = true;
                if (nonManifold != 0)
                    branched = true;
                if (unclear) {
                    undecided = true;
                    continue;
                }
                // The filter holds a point with 510 or more edge uses.
                const bool crowded = 2 * edges.size() >= 510;
                std::uint32_t* own = result.stencil.data() + result.stencilStart[a];
                if (features == 0 && boundary == 0 && !crowded) {
                    // Its whole ring, in ascending ids (the filter's summation order).
                    for (std::size_t j = 0; j < edges.size(); ++j)
                        own[j] = edges[j].neighbour;
                    result.stencilSize[a] = static_cast<std::uint32_t>(edges.size());
                    continue;
                }
                if (boundary != 0) {
                    // The filter moves a rim point only along exactly two boundary
                    // edges (no feature or non-manifold edge at it) that turn by
                    // less than the edge angle; any other is held. Its kind stays
                    // free (the plain pass decides it itself) unless a feature
                    // edge holds it.
                    if (features != 0)
                        result.kind[a] = FeatureEdgePoints::Held;
                    if (crowded || boundary != 2 || features != 0 || nonManifold != 0)
                        continue;
                    std::size_t rim[2] = {0, 0};
                    int found = 0;
                    for (const PointRings::Edge& e : edges)
                        if (e.uses == 1)
                            rim[found++] = e.neighbour;
                    const double turn = turnAt(points, a, rim[0], rim[1]);
                    if (std::abs(turn - cosEdge) <= kMargin) {
                        undecided = true;
                    } else if (turn >= cosEdge) {
                        own[0] = static_cast<std::uint32_t>(rim[0]);
                        own[1] = static_cast<std::uint32_t>(rim[1]);
                        result.stencilSize[a] = 2;
                    }
                    continue;
                }
                if (crowded || features != 2 || nonManifold != 0) {
                    result.kind[a] = FeatureEdgePoints::Held;
                    continue;
                }
                // Two feature edges: the point slides along them unless they
                // turn by more than the edge angle.
                const double turn = turnAt(points, a, feature[0], feature[1]);
                if (std::abs(turn - cosEdge) <= kMargin) {
                    undecided = true;
                } else if (turn < cosEdge) {
                    result.kind[a] = FeatureEdgePoints::Held;
                } else {
                    result.kind[a] = FeatureEdgePoints::Slides;
                    std::uint32_t* along = own;
                    along[0] = static_cast<std::uint32_t>(std::min(feature[0], feature[1]));
                    along[1] = static_cast<std::uint32_t>(std::max(feature[0], feature[1]));
                    result.stencilSize[a] = 2;
                }
            }
        });
    result.decided = !undecided;
    result.closedManifold = !open;
    result.manifold = !branched;
    if (!result.decided)
        result = FeatureEdgePoints {};
    return result;
}

} // namespace

} // namespace geom
