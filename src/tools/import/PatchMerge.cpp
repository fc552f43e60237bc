#include "tools/import/PatchMerge.h"

#include "tools/geom/LargeVector.h"
#include "tools/geom/SurfaceNormals.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTypeInt64Array.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using Triangle = std::array<vtkIdType, 3>;

/// The triangles of a surface that holds triangles only, each with three
/// valid, distinct ids; false otherwise.
bool triangles(vtkPolyData* mesh, geom::LargeVector<Triangle>& out)
{
    if (!mesh->GetPoints() || mesh->GetNumberOfVerts() > 0 || mesh->GetNumberOfLines() > 0
        || mesh->GetNumberOfStrips() > 0)
        return false;
    const vtkIdType n = mesh->GetNumberOfPoints();
    out.clear();
    out.reserve(static_cast<std::size_t>(mesh->GetNumberOfPolys()));
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(count, ids);
        if (count != 3)
            return false;
        for (int k = 0; k < 3; ++k) {
            if (ids[k] < 0 || ids[k] >= n || ids[k] == ids[(k + 1) % 3])
                return false;
        }
        out.push_back({ids[0], ids[1], ids[2]});
    }
    return true;
}

/// The numbering a cleaning pass gives the points the triangles use: by first
/// use, unused points dropped.
struct FirstUseNumbering {
    geom::LargeVector<vtkIdType> newId; ///< per input point; -1 when no triangle uses it
    geom::LargeVector<vtkIdType> oldId; ///< per kept point, its input id
    bool identity = false; ///< every point used and met in id order
};

FirstUseNumbering firstUseNumbering(const geom::LargeVector<Triangle>& tris, vtkIdType pointCount)
{
    FirstUseNumbering numbering;
    numbering.newId.assign(static_cast<std::size_t>(pointCount), -1);
    numbering.oldId.reserve(static_cast<std::size_t>(pointCount));
    bool inOrder = true;
    for (const Triangle& t : tris) {
        for (const vtkIdType id : t) {
            vtkIdType& slot = numbering.newId[static_cast<std::size_t>(id)];
            if (slot >= 0)
                continue;
            slot = static_cast<vtkIdType>(numbering.oldId.size());
            inOrder = inOrder && slot == id;
            numbering.oldId.push_back(id);
        }
    }
    numbering.identity = inOrder && static_cast<vtkIdType>(numbering.oldId.size()) == pointCount;
    return numbering;
}

/// The triangles over the new numbering, in place.
void renumber(geom::LargeVector<Triangle>& tris, const FirstUseNumbering& numbering)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size(), 1 << 15), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i)
            for (vtkIdType& id : tris[i])
                id = numbering.newId[static_cast<std::size_t>(id)];
    });
}

/// A new point set holding the kept points of `source` in the new order; float
/// when `asFloat`, double otherwise.
vtkSmartPointer<vtkPoints> keptPoints(vtkPoints* source, const FirstUseNumbering& numbering, bool asFloat)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(asFloat ? VTK_FLOAT : VTK_DOUBLE);
    const auto kept = static_cast<vtkIdType>(numbering.oldId.size());
    points->SetNumberOfPoints(kept);
    if (numbering.identity && source->GetDataType() == points->GetDataType()) {
        points->GetData()->DeepCopy(source->GetData());
        return points;
    }
    auto gather = [&](auto* out) {
        vtkDataArray* in = source->GetData();
        auto* inFloat = vtkFloatArray::SafeDownCast(in);
        auto* inDouble = vtkDoubleArray::SafeDownCast(in);
        tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, kept, 16384), [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType i = r.begin(); i < r.end(); ++i) {
                const vtkIdType from = numbering.oldId[static_cast<std::size_t>(i)];
                double p[3];
                if (inFloat) {
                    const float* f = inFloat->GetPointer(3 * from);
                    p[0] = f[0], p[1] = f[1], p[2] = f[2];
                } else if (inDouble) {
                    const double* d = inDouble->GetPointer(3 * from);
                    p[0] = d[0], p[1] = d[1], p[2] = d[2];
                } else {
                    in->GetTuple(from, p);
                }
                for (int k = 0; k < 3; ++k)
                    out[3 * i + k] = static_cast<std::remove_pointer_t<decltype(out)>>(p[k]);
            }
        });
    };
    if (asFloat)
        gather(vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0));
    else
        gather(vtkDoubleArray::SafeDownCast(points->GetData())->GetPointer(0));
    return points;
}

/// True when two of the points lie at exactly the same place (-0 and +0
/// alike, as the cleaning pass compares values). Parallel.
bool hasCoincidentPoints(vtkPoints* points);

/// Exact coordinates, for merging patch points that coincide with each other.
struct PointKey {
    double x, y, z;
    bool operator==(const PointKey&) const = default;
};
struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const
    {
        const std::hash<double> h;
        return h(k.x + 0.0) ^ (h(k.y + 0.0) * 31) ^ (h(k.z + 0.0) * 1009);
    }
};

bool hasCoincidentPoints(vtkPoints* points)
{
    const vtkIdType n = points->GetNumberOfPoints();
    if (n >= (vtkIdType(1) << 32))
        return true; // ids beyond 32 bits: let the cleaning pass decide
    // Points sorted by the hash of their coordinates; equal points share a run.
    geom::LargeVector<std::uint64_t> keyed(static_cast<std::size_t>(n));
    geom::LargeVector<double> xyz(static_cast<std::size_t>(n) * 3);
    const PointKeyHash hash;
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, n, 16384), [&](const tbb::blocked_range<vtkIdType>& r) {
        for (vtkIdType i = r.begin(); i < r.end(); ++i) {
            double* p = xyz.data() + 3 * i;
            points->GetPoint(i, p);
            for (int k = 0; k < 3; ++k)
                p[k] += 0.0;
            const std::uint64_t h = hash(PointKey {p[0], p[1], p[2]}) * 0x9E3779B97F4A7C15ull;
            keyed[static_cast<std::size_t>(i)] = (h & ~std::uint64_t(0xffffffffu)) | static_cast<std::uint64_t>(i);
        }
    });
    tbb::parallel_sort(keyed.begin(), keyed.end());
    std::atomic<bool> found {false};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(1, keyed.size(), 1 << 15), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t j = r.begin(); j < r.end() && !found.load(std::memory_order_relaxed); ++j) {
            // Compare j with every earlier entry of its hash run.
            for (std::size_t k = j; k-- > 0 && (keyed[k] >> 32) == (keyed[j] >> 32);) {
                const double* p = xyz.data() + 3 * (keyed[j] & 0xffffffffu);
                const double* q = xyz.data() + 3 * (keyed[k] & 0xffffffffu);
                if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) {
                    found = true;
                    break;
                }
            }
        }
    });
    return found;
}

/// For every patch point, the scan point the cleaning pass would merge it
/// into: the nearest one within `tolerance` (the smaller id on ties), or -1.
/// Patch points are bucketed in a grid of cells one tolerance wide, so each
/// scan point looks at its own cell and the 26 around it.
std::vector<vtkIdType> scanPointsUnderPatch(vtkPoints* scanPoints, vtkPoints* patchPoints, double tolerance)
{
    const vtkIdType patchCount = patchPoints->GetNumberOfPoints();
    const double cell = tolerance > 0.0 ? tolerance : 1e-12;
    auto cellOf = [cell](const double p[3]) {
        return std::array<std::int64_t, 3> {static_cast<std::int64_t>(std::floor(p[0] / cell)),
            static_cast<std::int64_t>(std::floor(p[1] / cell)), static_cast<std::int64_t>(std::floor(p[2] / cell))};
    };
    auto cellKey = [](const std::array<std::int64_t, 3>& c) {
        return static_cast<std::uint64_t>(c[0] * 73856093) ^ static_cast<std::uint64_t>(c[1] * 19349663)
            ^ static_cast<std::uint64_t>(c[2] * 83492791);
    };
    std::unordered_multimap<std::uint64_t, vtkIdType> grid;
    // Cells next to a patch point: most scan points are in none, one lookup.
    std::unordered_set<std::uint64_t> near;
    for (vtkIdType i = 0; i < patchCount; ++i) {
        double p[3];
        patchPoints->GetPoint(i, p);
        const auto c = cellOf(p);
        grid.emplace(cellKey(c), i);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz)
                    near.insert(cellKey({c[0] + dx, c[1] + dy, c[2] + dz}));
    }
    // Best match per patch point: distance (as float bits, which order like
    // the non-negative values) in the high half, scan id in the low half.
    std::vector<std::atomic<std::uint64_t>> best(static_cast<std::size_t>(patchCount));
    for (auto& b : best)
        b = std::numeric_limits<std::uint64_t>::max();
    vtkDataArray* scanData = scanPoints->GetData();
    auto* scanFloat = vtkFloatArray::SafeDownCast(scanData);
    auto* scanDouble = vtkDoubleArray::SafeDownCast(scanData);
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, scanPoints->GetNumberOfPoints(), 16384),
        [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType i = r.begin(); i < r.end(); ++i) {
                double p[3];
                if (scanFloat) {
                    const float* f = scanFloat->GetPointer(3 * i);
                    p[0] = f[0], p[1] = f[1], p[2] = f[2];
                } else if (scanDouble) {
                    const double* d = scanDouble->GetPointer(3 * i);
                    p[0] = d[0], p[1] = d[1], p[2] = d[2];
                } else {
                    scanData->GetTuple(i, p);
                }
                const auto c = cellOf(p);
                if (!near.count(cellKey(c)))
                    continue;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dz = -1; dz <= 1; ++dz) {
                            const auto [from, to] = grid.equal_range(cellKey({c[0] + dx, c[1] + dy, c[2] + dz}));
                            for (auto it = from; it != to; ++it) {
                                double q[3];
                                patchPoints->GetPoint(it->second, q);
                                const double d = std::sqrt(
                                    (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
                                if (d > tolerance)
                                    continue;
                                const float df = static_cast<float>(d);
                                std::uint32_t bits = 0;
                                std::memcpy(&bits, &df, sizeof bits);
                                const std::uint64_t packed = (std::uint64_t(bits) << 32) | std::uint64_t(i);
                                auto& slot = best[static_cast<std::size_t>(it->second)];
                                std::uint64_t current = slot.load();
                                while (packed < current && !slot.compare_exchange_weak(current, packed)) { }
                            }
                        }
            }
        });
    std::vector<vtkIdType> result(best.size());
    for (std::size_t i = 0; i < best.size(); ++i) {
        const std::uint64_t b = best[i].load();
        result[i] = b == std::numeric_limits<std::uint64_t>::max() ? -1 : static_cast<vtkIdType>(b & 0xffffffffu);
    }
    return result;
}

double boundsDiagonal(vtkPolyData* a, vtkPolyData* b)
{
    double ba[6], bb[6];
    a->GetBounds(ba);
    b->GetBounds(bb);
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = std::max(ba[2 * k + 1], bb[2 * k + 1]) - std::min(ba[2 * k], bb[2 * k]);
        sum += d * d;
    }
    return std::sqrt(sum);
}

std::uint64_t edgeKey(vtkIdType a, vtkIdType b)
{
    return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint64_t>(b);
}

/// Turns each connected piece of the patch to agree with the scan along its
/// rim: a patch edge running the same way as a scan edge means the piece is
/// reversed. False when a piece gets both answers.
bool orientPatchPieces(const geom::LargeVector<Triangle>& scanTris, geom::LargeVector<Triangle>& patchTris, vtkIdType scanPointCount)
{
    // Directed scan edges on the patch's rim only: the patch is small.
    std::unordered_map<std::uint64_t, int> rimDirection;
    for (const Triangle& t : patchTris) {
        for (int k = 0; k < 3; ++k) {
            const vtkIdType a = t[k], b = t[(k + 1) % 3];
            if (a < scanPointCount && b < scanPointCount)
                rimDirection.emplace(edgeKey(std::min(a, b), std::max(a, b)), 0);
        }
    }
    if (!rimDirection.empty()) {
        // Only triangles with two points on the rim can hold a rim edge.
        std::vector<std::uint8_t> onRim(static_cast<std::size_t>(scanPointCount), 0);
        for (const auto& [key, direction] : rimDirection) {
            onRim[static_cast<std::size_t>(key >> 32)] = 1;
            onRim[static_cast<std::size_t>(key & 0xffffffffu)] = 1;
        }
        for (const Triangle& t : scanTris) {
            for (int k = 0; k < 3; ++k) {
                const vtkIdType a = t[k], b = t[(k + 1) % 3];
                if (!onRim[static_cast<std::size_t>(a)] || !onRim[static_cast<std::size_t>(b)])
                    continue;
                auto found = rimDirection.find(edgeKey(std::min(a, b), std::max(a, b)));
                if (found != rimDirection.end())
                    found->second += a < b ? 1 : -1; // +1: the scan runs low -> high
            }
        }
    }
    // Pieces: triangles joined by shared patch edges, each made consistent
    // from its first triangle on (as a consistency traversal would).
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> byEdge;
    for (std::size_t i = 0; i < patchTris.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const vtkIdType a = patchTris[i][k], b = patchTris[i][(k + 1) % 3];
            byEdge[edgeKey(std::min(a, b), std::max(a, b))].push_back(i);
        }
    }
    auto runs = [](const Triangle& t, vtkIdType a, vtkIdType b) {
        for (int k = 0; k < 3; ++k) {
            if (t[k] == a && t[(k + 1) % 3] == b)
                return true;
        }
        return false;
    };
    std::vector<int> piece(patchTris.size(), -1);
    int pieces = 0;
    for (std::size_t seed = 0; seed < patchTris.size(); ++seed) {
        if (piece[seed] >= 0)
            continue;
        std::vector<std::size_t> stack {seed};
        piece[seed] = pieces;
        while (!stack.empty()) {
            const std::size_t t = stack.back();
            stack.pop_back();
            for (int k = 0; k < 3; ++k) {
                const vtkIdType a = patchTris[t][k], b = patchTris[t][(k + 1) % 3];
                for (const std::size_t other : byEdge[edgeKey(std::min(a, b), std::max(a, b))]) {
                    if (piece[other] >= 0)
                        continue;
                    if (runs(patchTris[other], a, b)) // must run b -> a
                        std::swap(patchTris[other][0], patchTris[other][2]);
                    piece[other] = pieces;
                    stack.push_back(other);
                }
            }
        }
        ++pieces;
    }
    // A patch edge running the same way as the scan's rim edge means the
    // piece is reversed; a piece with both answers is refused.
    std::vector<int> vote(static_cast<std::size_t>(pieces), 0); // +1 keep, -1 reverse
    for (std::size_t t = 0; t < patchTris.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const vtkIdType a = patchTris[t][k], b = patchTris[t][(k + 1) % 3];
            const auto rim = rimDirection.find(edgeKey(std::min(a, b), std::max(a, b)));
            if (rim == rimDirection.end() || rim->second == 0)
                continue;
            const int scanLowToHigh = rim->second > 0 ? 1 : -1;
            const int patchLowToHigh = a < b ? 1 : -1;
            const int v = scanLowToHigh == patchLowToHigh ? -1 : 1;
            int& current = vote[static_cast<std::size_t>(piece[t])];
            if (current != 0 && current != v)
                return false;
            current = v;
        }
    }
    for (std::size_t t = 0; t < patchTris.size(); ++t) {
        if (vote[static_cast<std::size_t>(piece[t])] < 0)
            std::swap(patchTris[t][0], patchTris[t][2]);
    }
    return true;
}

} // namespace

vtkSmartPointer<vtkPolyData> mergePatchIntoScan(vtkPolyData* scan, vtkPolyData* patch)
{
    geom::LargeVector<Triangle> scanTris, patchTris;
    if (!scan || !patch || !triangles(scan, scanTris) || !triangles(patch, patchTris) || patchTris.empty()
        || patch->GetPointData()->GetNumberOfArrays() > 0 || patch->GetCellData()->GetNumberOfArrays() > 0
        || scan->GetNumberOfPoints() >= (vtkIdType(1) << 31))
        return nullptr;

    // The scan's points as the cleaning pass keeps them: by first use, unused
    // ones dropped. Appending keeps float only when both inputs are float.
    const FirstUseNumbering numbering = firstUseNumbering(scanTris, scan->GetNumberOfPoints());
    if (!numbering.identity)
        renumber(scanTris, numbering);
    const bool bothFloat
        = scan->GetPoints()->GetDataType() == VTK_FLOAT && patch->GetPoints()->GetDataType() == VTK_FLOAT;
    auto points = keptPoints(scan->GetPoints(), numbering, bothFloat);
    if (hasCoincidentPoints(points))
        return nullptr; // the cleaning pass would join scan points
    const vtkIdType scanCount = points->GetNumberOfPoints();
    // The tolerance is relative to the appended input's bounds, unused points included.
    const std::vector<vtkIdType> under
        = scanPointsUnderPatch(points, patch->GetPoints(), 1e-6 * boundsDiagonal(scan, patch));
    std::vector<vtkIdType> newId(under.size(), -1);
    std::unordered_map<PointKey, vtkIdType, PointKeyHash> added;
    for (Triangle& t : patchTris) {
        for (vtkIdType& id : t) {
            if (newId[id] < 0) {
                if (under[id] >= 0) {
                    newId[id] = under[id];
                } else {
                    double p[3];
                    patch->GetPoint(id, p);
                    auto [it, fresh] = added.emplace(PointKey {p[0], p[1], p[2]}, points->GetNumberOfPoints());
                    if (fresh)
                        points->InsertNextPoint(p);
                    newId[id] = it->second;
                }
            }
            id = newId[id];
        }
        if (t[0] == t[1] || t[0] == t[2] || t[1] == t[2])
            return nullptr;
    }
    if (!orientPatchPieces(scanTris, patchTris, scanCount))
        return nullptr;

    const std::size_t cellCount = scanTris.size() + patchTris.size();
    auto offsets = vtkSmartPointer<vtkTypeInt64Array>::New();
    auto connectivity = vtkSmartPointer<vtkTypeInt64Array>::New();
    geom::allocateLargeArray(offsets.Get(), cellCount + 1);
    geom::allocateLargeArray(connectivity.Get(), 3 * cellCount);
    vtkTypeInt64* o = offsets->GetPointer(0);
    vtkTypeInt64* c = connectivity->GetPointer(0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cellCount, 1 << 15), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            const Triangle& t = i < scanTris.size() ? scanTris[i] : patchTris[i - scanTris.size()];
            o[i] = static_cast<vtkTypeInt64>(3 * i);
            for (int k = 0; k < 3; ++k)
                c[3 * i + k] = t[k];
        }
    });
    o[cellCount] = static_cast<vtkTypeInt64>(3 * cellCount);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->SetPoints(points);
    merged->SetPolys(polys);
    auto normals = geom::orientedManifoldNormals(merged);
    if (!normals)
        return nullptr;
    merged->GetPointData()->SetNormals(normals);
    return merged;
}

vtkSmartPointer<vtkPolyData> cleanTriangleView(vtkPolyData* mesh)
{
    geom::LargeVector<Triangle> tris;
    if (!mesh || !triangles(mesh, tris))
        return nullptr;
    const FirstUseNumbering numbering = firstUseNumbering(tris, mesh->GetNumberOfPoints());
    if (numbering.identity)
        return hasCoincidentPoints(mesh->GetPoints()) ? nullptr : vtkSmartPointer<vtkPolyData>(mesh);
    const int type = mesh->GetPoints()->GetDataType();
    if (type != VTK_FLOAT && type != VTK_DOUBLE)
        return nullptr; // the cleaning pass keeps the input's point type
    auto points = keptPoints(mesh->GetPoints(), numbering, type == VTK_FLOAT);
    if (hasCoincidentPoints(points))
        return nullptr;
    renumber(tris, numbering);
    auto offsets = vtkSmartPointer<vtkTypeInt64Array>::New();
    auto connectivity = vtkSmartPointer<vtkTypeInt64Array>::New();
    geom::allocateLargeArray(offsets.Get(), tris.size() + 1);
    geom::allocateLargeArray(connectivity.Get(), 3 * tris.size());
    vtkTypeInt64* o = offsets->GetPointer(0);
    vtkTypeInt64* c = connectivity->GetPointer(0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size(), 1 << 15), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            o[i] = static_cast<vtkTypeInt64>(3 * i);
            for (int k = 0; k < 3; ++k)
                c[3 * i + k] = tris[i][k];
        }
    });
    o[tris.size()] = static_cast<vtkTypeInt64>(3 * tris.size());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    auto view = vtkSmartPointer<vtkPolyData>::New();
    view->SetPoints(points);
    view->SetPolys(polys);
    return view;
}

bool isCleanTriangleMesh(vtkPolyData* mesh)
{
    return mesh && cleanTriangleView(mesh) == mesh;
}
