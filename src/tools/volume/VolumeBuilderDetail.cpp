#include "tools/volume/VolumeBuilderDetail.h"

#include "tools/geom/FilterCancel.h"
#include "tools/geom/KeyGroups.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/SerialVtkSmp.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCleanPolyData.h>

#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace volume::pipeline::builder_detail {

double triangleArea(const Vec& a, const Vec& b, const Vec& c)
{
    const Vec e1 = sub(b, a), e2 = sub(c, a);
    return 0.5 * length(cross(e1, e2));
}

namespace {

/// The polygons of `polys` (not empty) into `links`: cellStart and cellIds.
void readPolygons(vtkCellArray* polys, PointCells& links)
{
    polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType count) {
        const auto cells = static_cast<std::size_t>(count);
        links.cellStart.resize(cells + 1);
        parallelFor(cells + 1,
            [&](std::size_t c) { links.cellStart[c] = static_cast<std::size_t>(offsets[c] - offsets[0]); });
        links.cellIds.resize(links.cellStart[cells]);
        parallelFor(links.cellIds.size(),
            [&](std::size_t k) { links.cellIds[k] = static_cast<vtkIdType>(conn[offsets[0] + k]); });
    });
}

} // namespace

PointCells pointCellsAround(
    vtkPolyData* mesh, geom::LargeVector<std::size_t> start, geom::UnfilledVector<std::size_t> cells)
{
    PointCells links;
    links.start = std::move(start);
    links.cells = std::move(cells);
    readPolygons(mesh->GetPolys(), links);
    return links;
}

PointCells buildPointCells(vtkPolyData* mesh)
{
    PointCells links;
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    vtkCellArray* polys = mesh->GetPolys();
    if (polydata_cells::noCells(polys)) {
        links.start.assign(n + 1, 0);
        links.cellStart.assign(1, 0);
        return links;
    }
    readPolygons(polys, links);
    // Grouped in the order of the polygons, so each point's come ascending,
    // as a walk over the polygons files them; the polygon ids travel as 32
    // bits where they fit, halving what is filed.
    const std::size_t cells = links.cellStart.size() - 1;
    links.cells.resize(links.cellIds.size());
    const auto group = [&]<typename Value>(Value) {
        geom::groupByKeyInOrder<Value>(
            n, cells,
            [&](std::size_t begin, std::size_t end, auto&& emit) {
                for (std::size_t c = begin; c != end; ++c)
                    for (std::size_t e = links.cellStart[c]; e < links.cellStart[c + 1]; ++e)
                        emit(static_cast<std::size_t>(links.cellIds[e]), static_cast<Value>(c));
            },
            links.start, [&](std::size_t at, Value c) { links.cells[at] = static_cast<std::size_t>(c); });
    };
    if (cells <= std::numeric_limits<std::uint32_t>::max())
        group(std::uint32_t {});
    else
        group(std::size_t {});
    return links;
}

std::vector<Vec> readPoints(vtkPolyData* mesh)
{
    std::vector<Vec> out(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    if (out.empty())
        return out;
    polydata_cells::withPointCoordinates(mesh->GetPoints(), [&](const auto* xyz) {
        parallelFor(out.size(), [&](std::size_t i) {
            for (int k = 0; k < 3; ++k)
                out[i][static_cast<std::size_t>(k)]
                    = static_cast<double>(xyz[3 * i + static_cast<std::size_t>(k)]);
        });
    });
    return out;
}

void writePoints(vtkPolyData* mesh, std::span<const Vec> positions)
{
    auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
    coordinates->SetNumberOfComponents(3);
    // Written in full below, in parallel: a large array goes on large pages
    // unfilled, where a fill would fault its fresh pages in one by one.
    geom::allocateLargeArray(coordinates.Get(), 3 * positions.size());
    double* xyz = coordinates->GetPointer(0);
    parallelFor(positions.size(),
        [&](std::size_t i) { std::copy(positions[i].begin(), positions[i].end(), xyz + 3 * i); });
    coordinates->SetName("Points");
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    mesh->SetPoints(points);
}

namespace {

/// The cells of `cells` for which `keep` (null: all) is set, in their order,
/// each id i written as map[i] (`map` null: as it is), into a new cell array
/// of vtkIdType ids, as InsertNextCell builds one; those `turned` (null:
/// none) marks with their corners in reverse order.
vtkSmartPointer<vtkCellArray> copiedCells(vtkCellArray* cells, const std::vector<unsigned char>* keep,
    const vtkIdType* map, const std::vector<unsigned char>* turned = nullptr)
{
    auto out = vtkSmartPointer<vtkCellArray>::New();
    if (cells == nullptr || cells->GetNumberOfCells() == 0)
        return out;
    polydata_cells::withCellArrays(cells, [&](const auto* offsets, const auto* conn, vtkIdType count) {
        const auto n = static_cast<std::size_t>(count);
        // Where each kept cell starts in the output, by blocks of cells counted in parallel.
        constexpr std::size_t kBlock = 4096;
        const std::size_t blocks = (n + kBlock - 1) / kBlock;
        std::vector<std::size_t> blockCells(blocks + 1, 0), blockIds(blocks + 1, 0);
        tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
            for (std::size_t c = b * kBlock; c < std::min(n, (b + 1) * kBlock); ++c)
                if (!keep || (*keep)[c]) {
                    ++blockCells[b + 1];
                    blockIds[b + 1] += static_cast<std::size_t>(offsets[c + 1] - offsets[c]);
                }
        });
        for (std::size_t b = 0; b < blocks; ++b) {
            blockCells[b + 1] += blockCells[b];
            blockIds[b + 1] += blockIds[b];
        }
        auto outOffsets = vtkSmartPointer<vtkIdTypeArray>::New();
        geom::allocateLargeArray(outOffsets.Get(), blockCells[blocks] + 1);
        auto outConn = vtkSmartPointer<vtkIdTypeArray>::New();
        geom::allocateLargeArray(outConn.Get(), blockIds[blocks]);
        vtkIdType* o = outOffsets->GetPointer(0);
        vtkIdType* ids = outConn->GetPointer(0);
        o[0] = 0;
        tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
            std::size_t cell = blockCells[b], at = blockIds[b];
            for (std::size_t c = b * kBlock; c < std::min(n, (b + 1) * kBlock); ++c) {
                if (keep && !(*keep)[c])
                    continue;
                const std::size_t first = at;
                for (auto k = offsets[c]; k < offsets[c + 1]; ++k, ++at)
                    ids[at]
                        = map ? map[static_cast<std::size_t>(conn[k])] : static_cast<vtkIdType>(conn[k]);
                if (turned && (*turned)[c])
                    std::reverse(ids + first, ids + at);
                o[++cell] = static_cast<vtkIdType>(at);
            }
        });
        out->SetData(outOffsets, outConn);
    });
    return out;
}

} // namespace

vtkSmartPointer<vtkCellArray> remappedCells(vtkCellArray* cells, std::span<const vtkIdType> map)
{
    return copiedCells(cells, nullptr, map.data());
}

vtkSmartPointer<vtkCellArray> keptCells(vtkCellArray* cells, const std::vector<unsigned char>& keep)
{
    return copiedCells(cells, &keep, nullptr);
}

vtkSmartPointer<vtkCellArray> keptRemappedCells(
    vtkCellArray* cells, const std::vector<unsigned char>& keep, std::span<const vtkIdType> map)
{
    return copiedCells(cells, &keep, map.data());
}

vtkSmartPointer<vtkCellArray> keptRemappedCells(vtkCellArray* cells, const std::vector<unsigned char>& keep,
    std::span<const vtkIdType> map, const std::vector<unsigned char>& turned)
{
    return copiedCells(cells, &keep, map.data(), &turned);
}

namespace {

/// Below this area (mm^2) the rim closing drops a triangle of a face.
constexpr double kSliverAreaMm2 = 1e-8;

std::uint64_t wallEdgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b)),
               hi = static_cast<std::uint64_t>(std::max(a, b));
    return (hi << 32) | lo;
}

} // namespace

bool isWallSliver(const WallTriangle& t, const std::vector<Vec>& inner, const std::vector<Vec>& outer)
{
    const auto at = [&](const std::vector<Vec>& p, int k) { return p[static_cast<std::size_t>(t[k])]; };
    return triangleArea(at(inner, 0), at(inner, 1), at(inner, 2)) <= kSliverAreaMm2
        || triangleArea(at(outer, 0), at(outer, 1), at(outer, 2)) <= kSliverAreaMm2;
}

bool wallSliversToSplit(vtkPolyData* inner, vtkPolyData* outer)
{
    vtkCellArray* polys = inner->GetPolys();
    if (polydata_cells::noCells(polys) || inner->GetPoints() == nullptr || outer->GetPoints() == nullptr)
        return false;
    return polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType count) {
        const auto n = static_cast<std::size_t>(count);
        return polydata_cells::withPointCoordinates(inner->GetPoints(), [&](const auto* in) {
            return polydata_cells::withPointCoordinates(outer->GetPoints(), [&](const auto* out) {
                const auto at = [](const auto* xyz, vtkIdType id) {
                    const auto i = 3 * static_cast<std::size_t>(id);
                    return Vec {static_cast<double>(xyz[i]), static_cast<double>(xyz[i + 1]),
                        static_cast<double>(xyz[i + 2])};
                };
                std::atomic<bool> other {false}, sliver {false};
                parallelFor(n, [&](std::size_t c) {
                    const auto k = offsets[c];
                    if (offsets[c + 1] - k != 3) {
                        other.store(true, std::memory_order_relaxed);
                        return;
                    }
                    const auto a = static_cast<vtkIdType>(conn[k]), b = static_cast<vtkIdType>(conn[k + 1]),
                               d = static_cast<vtkIdType>(conn[k + 2]);
                    if (triangleArea(at(in, a), at(in, b), at(in, d)) <= kSliverAreaMm2
                        || triangleArea(at(out, a), at(out, b), at(out, d)) <= kSliverAreaMm2)
                        sliver.store(true, std::memory_order_relaxed);
                });
                return sliver.load() && !other.load();
            });
        });
    });
}

namespace {

/// One pass of splitWallSlivers. Returns whether anything changed.
bool splitWallSliversOnce(std::vector<WallTriangle>& tris, const std::vector<Vec>& inner,
    const std::vector<Vec>& outer, bool removeOnOpenEdge)
{
    const std::vector<std::size_t> slivers
        = indicesWhere(tris.size(), [&](std::size_t i) { return isWallSliver(tris[i], inner, outer); });
    if (slivers.empty())
        return false;
    // Only the slivers' longest edges are looked up, so only they are indexed:
    // a face has millions of edges and a few slivers.
    std::vector<int> longestOf(slivers.size(), 0);
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> byEdge;
    for (std::size_t k = 0; k < slivers.size(); ++k) {
        const WallTriangle& t = tris[slivers[k]];
        double best = -1.0;
        for (int e = 0; e < 3; ++e) {
            const double len = length(
                sub(inner[static_cast<std::size_t>(t[(e + 1) % 3])], inner[static_cast<std::size_t>(t[e])]));
            if (len > best) {
                best = len;
                longestOf[k] = e;
            }
        }
        byEdge.try_emplace(wallEdgeKey(t[longestOf[k]], t[(longestOf[k] + 1) % 3]));
    }
    // The triangles on those edges are found in parallel (the map is only
    // read) and filed in triangle order.
    std::vector<unsigned char> onSliverEdge(tris.size(), 0);
    parallelFor(tris.size(), [&](std::size_t i) {
        for (int e = 0; e < 3; ++e)
            if (byEdge.count(wallEdgeKey(tris[i][e], tris[i][(e + 1) % 3])) != 0)
                onSliverEdge[i] = 1;
    });
    for (std::size_t i = 0; i < tris.size(); ++i)
        if (onSliverEdge[i])
            for (int e = 0; e < 3; ++e)
                if (const auto found = byEdge.find(wallEdgeKey(tris[i][e], tris[i][(e + 1) % 3]));
                    found != byEdge.end())
                    found->second.push_back(i);
    std::vector<char> removed(tris.size(), 0), touched(tris.size(), 0);
    std::vector<WallTriangle> added;
    for (std::size_t k = 0; k < slivers.size(); ++k) {
        const std::size_t s = slivers[k];
        if (touched[s])
            continue; // changed by a neighbour this pass; looked at again next pass
        const WallTriangle& t = tris[s];
        const int longest = longestOf[k];
        const vtkIdType a = t[longest], b = t[(longest + 1) % 3], m = t[(longest + 2) % 3];
        std::vector<std::size_t> across;
        for (const std::size_t other : byEdge[wallEdgeKey(a, b)])
            if (other != s && !removed[other])
                across.push_back(other);
        if (across.size() > 1 || (across.size() == 1 && touched[across[0]]))
            continue; // a non-manifold edge, or a neighbour already split: left as it is
        if (across.empty() && !removeOnOpenEdge)
            continue;
        removed[s] = touched[s] = 1;
        if (across.empty())
            continue;
        const std::size_t f = across[0];
        WallTriangle n = tris[f];
        while (!((n[0] == a && n[1] == b) || (n[0] == b && n[1] == a)))
            n = {n[1], n[2], n[0]};
        removed[f] = touched[f] = 1;
        added.push_back({n[0], m, n[2]});
        added.push_back({m, n[1], n[2]});
    }
    std::vector<WallTriangle> kept;
    kept.reserve(tris.size() + added.size());
    for (std::size_t i = 0; i < tris.size(); ++i)
        if (!removed[i])
            kept.push_back(tris[i]);
    const bool changed = kept.size() != tris.size() || !added.empty();
    kept.insert(kept.end(), added.begin(), added.end());
    tris = std::move(kept);
    return changed;
}

} // namespace

bool readWallTriangles(vtkPolyData* face, std::vector<WallTriangle>& tris)
{
    tris.clear();
    if (face->GetPolys() == nullptr)
        return true;
    if (face->GetPolys()->GetNumberOfCells() == 0)
        return true;
    return polydata_cells::withCellArrays(
        face->GetPolys(), [&](const auto* offsets, const auto* conn, vtkIdType count) {
            const auto n = static_cast<std::size_t>(count);
            std::size_t triangles = 0; // before the first other polygon
            while (triangles < n && offsets[triangles + 1] - offsets[triangles] == 3)
                ++triangles;
            tris.resize(triangles);
            parallelFor(triangles, [&](std::size_t t) {
                const auto k = static_cast<std::size_t>(offsets[t]);
                tris[t] = {static_cast<vtkIdType>(conn[k]), static_cast<vtkIdType>(conn[k + 1]),
                    static_cast<vtkIdType>(conn[k + 2])};
            });
            return triangles == n;
        });
}

bool splitWallSlivers(std::vector<WallTriangle>& tris, const std::vector<Vec>& inner,
    const std::vector<Vec>& outer, bool removeOnOpenEdge, const std::atomic<bool>* cancel)
{
    bool changed = false;
    for (int pass = 0;
         pass < 8 && !geom::cancelled(cancel) && splitWallSliversOnce(tris, inner, outer, removeOnOpenEdge);
         ++pass)
        changed = true;
    return changed;
}

double upperMedian(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

void forEachCell(vtkPolyData* mesh, const std::function<void(vtkIdType, const vtkIdType*)>& visit)
{
    vtkCellArray* arrays[4] = {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()};
    for (vtkCellArray* cells : arrays) {
        if (cells == nullptr)
            continue;
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType k = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(k, ids);
            visit(k, ids);
        }
    }
}

namespace {

/// Relative merge tolerance of mergeCoincidentPoints.
constexpr double kMergeTolerance = 1e-6;

/// True when `mesh` has polygons only and none of them names a point twice.
bool onlyPolygonsOfDistinctPoints(vtkPolyData* mesh)
{
    vtkCellArray* polys = mesh->GetPolys();
    if (polys == nullptr || polys->GetNumberOfCells() == 0 || mesh->GetNumberOfVerts() > 0
        || mesh->GetNumberOfLines() > 0 || mesh->GetNumberOfStrips() > 0)
        return false;
    return polydata_cells::withCellArrays(polys, [](const auto* offsets, const auto* conn, vtkIdType count) {
        std::atomic<bool> distinct {true};
        parallelFor(static_cast<std::size_t>(count), [&](std::size_t c) {
            for (auto a = offsets[c]; a < offsets[c + 1]; ++a)
                for (auto b = offsets[c]; b < a; ++b)
                    if (conn[a] == conn[b])
                        distinct.store(false, std::memory_order_relaxed);
        });
        return distinct.load();
    });
}

/// True when no two points of `mesh` lie within `reach` of each other. The
/// points are sorted along x and each is compared with those after it that
/// are at most `reach` farther along; more than 64 of those (points lined up
/// across x) answer false, so that the look stays cheap.
bool pointsApart(vtkPolyData* mesh, double reach)
{
    // Sorted as (x, id) pairs side by side: the same order as ids sorted by
    // their points' x, ties by id, without a point read per comparison.
    struct Along {
        double x;
        std::size_t id;
    };
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    return polydata_cells::withPointCoordinates(mesh->GetPoints(), [&](const auto* xyz) {
        const auto at = [xyz](std::size_t i) {
            return Vec {static_cast<double>(xyz[3 * i]), static_cast<double>(xyz[3 * i + 1]),
                static_cast<double>(xyz[3 * i + 2])};
        };
        geom::UnfilledVector<Along> order(n);
        parallelFor(n, [&](std::size_t i) { order[i] = {static_cast<double>(xyz[3 * i]), i}; });
        tbb::parallel_sort(order.begin(), order.end(),
            [](const Along& a, const Along& b) { return a.x < b.x || (a.x == b.x && a.id < b.id); });
        std::atomic<bool> apart {true};
        parallelFor(n, [&](std::size_t k) {
            // The point itself is read only where another lies within reach along x.
            const double x = order[k].x;
            if (k + 1 == n || !(order[k + 1].x - x <= reach))
                return;
            const Vec p = at(order[k].id);
            for (std::size_t j = k + 1, seen = 0; j < n && order[j].x - x <= reach; ++j)
                if (++seen > 64 || length(sub(at(order[j].id), p)) <= reach) {
                    apart.store(false, std::memory_order_relaxed);
                    return;
                }
        });
        return apart.load();
    });
}

} // namespace

vtkSmartPointer<vtkPolyData> mergeCoincidentPoints(vtkPolyData* mesh, const std::atomic<bool>* cancel)
{
    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->ShallowCopy(mesh);
    // Where the filter would merge no point and change no polygon, its output
    // is a copy of its input: a scan is mostly so, and the serial merge is one
    // of the longest steps of a wall. Points up to twice the tolerance apart
    // still go through the filter.
    // Both looks only read the mesh; they run side by side.
    const double reach = 2.0 * kMergeTolerance * mesh->GetLength();
    bool distinct = false, apart = false;
    tbb::parallel_invoke(
        [&] { distinct = onlyPolygonsOfDistinctPoints(mesh); }, [&] { apart = pointsApart(mesh, reach); });
    if (distinct && apart)
        return geom::cancelled(cancel) ? vtkSmartPointer<vtkPolyData>::New() : source;
    auto clean = vtkSmartPointer<vtkStaticCleanPolyData>::New();
    clean->SetInputData(source);
    clean->ToleranceIsAbsoluteOff();
    clean->SetTolerance(kMergeTolerance);
    geom::abortWhenCancelled(clean, cancel);
    // VTK 9.1's threaded merge sometimes leaves exactly coincident points apart.
    geom::runWithSerialVtkSmp([&clean] { clean->Update(); });
    vtkSmartPointer<vtkPolyData> out = clean->GetOutput();
    return out;
}

} // namespace volume::pipeline::builder_detail
