#include "tools/import/PatchMerge.h"

#include "scene/GeometryInputChecks.h"

#include "tools/geom/IdOrder.h"
#include "tools/geom/KeyGroups.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/SurfaceNormals.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTypeInt64Array.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using Triangle = std::array<vtkIdType, 3>;

using Triangles = geom::UnfilledVector<Triangle>;

/// The scan's triangles as the merge reads them: a triangle list of its own,
/// or straight from the connectivity of a scan already known clean (every
/// cell a triangle, corner k of triangle i at entry 3i + k).
struct ScanTriangles {
    const Triangles* list = nullptr;
    const vtkTypeInt64* conn64 = nullptr;
    const vtkTypeInt32* conn32 = nullptr;
    std::size_t count = 0;

    std::size_t size() const { return count; }
    Triangle operator[](std::size_t i) const
    {
        if (list)
            return (*list)[i];
        if (conn64)
            return {static_cast<vtkIdType>(conn64[3 * i]), static_cast<vtkIdType>(conn64[3 * i + 1]),
                static_cast<vtkIdType>(conn64[3 * i + 2])};
        return {static_cast<vtkIdType>(conn32[3 * i]), static_cast<vtkIdType>(conn32[3 * i + 1]),
            static_cast<vtkIdType>(conn32[3 * i + 2])};
    }
};

/// The triangles of a surface that holds triangles only, each with three
/// valid, distinct ids; false otherwise. Read in parallel from the raw arrays.
bool triangles(vtkPolyData* mesh, Triangles& out)
{
    if (!mesh->GetPoints() || !polydata_cells::noCells(mesh->GetVerts())
        || !polydata_cells::noCells(mesh->GetLines()) || !polydata_cells::noCells(mesh->GetStrips()))
        return false;
    out.clear();
    vtkCellArray* polys = mesh->GetPolys();
    if (polydata_cells::noCells(polys))
        return true;
    const vtkIdType n = mesh->GetNumberOfPoints();
    return polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType cells) {
        if (offsets[cells] != 3 * cells)
            return false; // some cell is not a triangle
        out.resize(static_cast<std::size_t>(cells));
        std::atomic<bool> ok {true};
        tbb::parallel_for(
            tbb::blocked_range<vtkIdType>(0, cells, 1 << 14), [&](const tbb::blocked_range<vtkIdType>& r) {
                for (vtkIdType c = r.begin(); c < r.end(); ++c) {
                    const auto* ids = conn + offsets[c];
                    Triangle& t = out[static_cast<std::size_t>(c)];
                    for (int k = 0; k < 3; ++k)
                        t[k] = static_cast<vtkIdType>(ids[k]);
                    bool valid = offsets[c + 1] - offsets[c] == 3;
                    for (int k = 0; k < 3; ++k)
                        valid = valid && t[k] >= 0 && t[k] < n && t[k] != t[(k + 1) % 3];
                    if (!valid)
                        ok.store(false, std::memory_order_relaxed);
                }
            });
        return ok.load();
    });
}

/// The numbering a cleaning pass gives the points the triangles use: by first
/// use, unused points dropped.
struct FirstUseNumbering {
    geom::UnfilledVector<vtkIdType> newId; ///< per input point, -1 when unused; empty when identity
    geom::LargeVector<vtkIdType> oldId; ///< per kept point, its input id; empty when identity
    bool identity = false; ///< every point used and met in id order
    vtkIdType kept = 0; ///< points kept
};

/// The triangles of `mesh`, read in place, when it holds triangles only with
/// valid, distinct ids (as `triangles` checks) and uses all its points in id
/// order: a clean scan is checked without a triangle list of its own, whose
/// fresh pages cost more than the checks. False otherwise (it may still be
/// clean through a renumbering).
bool cleanInPlace(vtkPolyData* mesh, ScanTriangles& out)
{
    if (!mesh->GetPoints() || !polydata_cells::noCells(mesh->GetVerts())
        || !polydata_cells::noCells(mesh->GetLines()) || !polydata_cells::noCells(mesh->GetStrips()))
        return false;
    vtkCellArray* polys = mesh->GetPolys();
    const vtkIdType n = mesh->GetNumberOfPoints();
    if (polydata_cells::noCells(polys) || n <= 0)
        return false;
    const bool valid = polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType cells) {
        if (offsets[cells] != 3 * cells)
            return false;
        std::atomic<bool> ok {true};
        tbb::parallel_for(
            tbb::blocked_range<vtkIdType>(0, cells, 1 << 15), [&](const tbb::blocked_range<vtkIdType>& r) {
                bool mine = true;
                for (vtkIdType c = r.begin(); c < r.end(); ++c) {
                    const auto* ids = conn + offsets[c];
                    mine = mine && offsets[c + 1] - offsets[c] == 3;
                    for (int k = 0; k < 3; ++k)
                        mine = mine && ids[k] >= 0 && ids[k] < n && ids[k] != ids[(k + 1) % 3];
                }
                if (!mine)
                    ok.store(false, std::memory_order_relaxed);
            });
        if (!ok.load())
            return false;
        out = {};
        out.count = static_cast<std::size_t>(cells);
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*conn)>, vtkTypeInt64>)
            out.conn64 = conn;
        else
            out.conn32 = conn;
        return true;
    });
    return valid && geom::usesPointsInIdOrder(out.size(), n, [&out](std::size_t i) { return out[i]; });
}

FirstUseNumbering firstUseNumbering(const Triangles& tris, vtkIdType pointCount)
{
    // A scan already numbered by first use (as every cleaned scan is) needs
    // no table: the streaming test settles it.
    if (pointCount > 0
        && geom::usesPointsInIdOrder(tris.size(), pointCount, [&tris](std::size_t i) { return tris[i]; })) {
        FirstUseNumbering numbering;
        numbering.identity = true;
        numbering.kept = pointCount;
        return numbering;
    }
    // A point is numbered by how many first uses of points come before its own.
    const auto n = static_cast<std::size_t>(pointCount);
    FirstUseNumbering numbering;
    numbering.kept = geom::numberByFirstUse(
        3 * tris.size(), n, [&tris](std::size_t corner) { return tris[corner / 3][corner % 3]; }, numbering.newId);
    numbering.oldId.resize(static_cast<std::size_t>(numbering.kept));
    std::atomic<bool> inOrder {numbering.kept == pointCount};
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 1 << 15), [&](const tbb::blocked_range<std::size_t>& r) {
            bool ordered = true;
            for (std::size_t id = r.begin(); id < r.end(); ++id) {
                const vtkIdType next = numbering.newId[id];
                if (next < 0)
                    continue;
                numbering.oldId[static_cast<std::size_t>(next)] = static_cast<vtkIdType>(id);
                ordered = ordered && next == static_cast<vtkIdType>(id);
            }
            if (!ordered)
                inOrder.store(false, std::memory_order_relaxed);
        });
    numbering.identity = inOrder.load();
    return numbering;
}

/// The triangles over the new numbering, in place.
void renumber(Triangles& tris, const FirstUseNumbering& numbering)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size(), 1 << 15),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i)
                for (vtkIdType& id : tris[i])
                    id = numbering.newId[static_cast<std::size_t>(id)];
        });
}

/// Reads point coordinates as doubles straight from a float or double array
/// (any other type through the array's tuple access). Safe on any thread.
class PointReader {
public:
    explicit PointReader(vtkPoints* points)
        : data_(points->GetData())
        , float_(vtkFloatArray::SafeDownCast(data_))
        , double_(vtkDoubleArray::SafeDownCast(data_))
    {
    }
    void operator()(vtkIdType i, double p[3]) const
    {
        if (float_) {
            const float* f = float_->GetPointer(3 * i);
            p[0] = f[0], p[1] = f[1], p[2] = f[2];
        } else if (double_) {
            const double* d = double_->GetPointer(3 * i);
            p[0] = d[0], p[1] = d[1], p[2] = d[2];
        } else {
            data_->GetTuple(i, p);
        }
    }

private:
    vtkDataArray* data_;
    vtkFloatArray* float_;
    vtkDoubleArray* double_;
};

/// True when two of the points lie at exactly the same place (-0 and +0
/// alike, as the cleaning pass compares values). Parallel.
bool hasCoincidentPoints(vtkPoints* points);

/// Exact coordinates, for merging patch points that coincide with each other.
struct PointKey {
    double x, y, z;
    bool operator==(const PointKey&) const = default;
};

/// A new point set holding the kept points of `source` in the new order,
/// followed by `added`; float when `asFloat`, double otherwise. Sized exactly
/// and written once: appending to a point set one point at a time would
/// reallocate it at twice its size.
vtkSmartPointer<vtkPoints> keptPoints(
    vtkPoints* source, const FirstUseNumbering& numbering, bool asFloat, const std::vector<PointKey>& added = {})
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(asFloat ? VTK_FLOAT : VTK_DOUBLE);
    const vtkIdType kept = numbering.kept;
    points->SetNumberOfPoints(kept + static_cast<vtkIdType>(added.size()));
    // Copied in parallel blocks, also when nothing is renumbered or converted.
    auto gather = [&](auto* out) {
        using Value = std::remove_pointer_t<decltype(out)>;
        const PointReader read(source);
        tbb::parallel_for(
            tbb::blocked_range<vtkIdType>(0, kept, 4096), [&](const tbb::blocked_range<vtkIdType>& r) {
                for (vtkIdType i = r.begin(); i < r.end(); ++i) {
                    double p[3];
                    read(numbering.identity ? i : numbering.oldId[static_cast<std::size_t>(i)], p);
                    for (int k = 0; k < 3; ++k)
                        out[3 * i + k] = static_cast<Value>(p[k]);
                }
            });
        for (std::size_t i = 0; i < added.size(); ++i) {
            Value* at = out + 3 * (kept + static_cast<vtkIdType>(i));
            at[0] = static_cast<Value>(added[i].x);
            at[1] = static_cast<Value>(added[i].y);
            at[2] = static_cast<Value>(added[i].z);
        }
    };
    if (asFloat)
        gather(vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0));
    else
        gather(vtkDoubleArray::SafeDownCast(points->GetData())->GetPointer(0));
    return points;
}

/// A 64-bit mix of the exact coordinates (-0 and +0 alike): the three
/// products are independent, so that hashing every point of a scan is short.
std::uint64_t coordinateHash(const double p[3])
{
    std::uint64_t bits[3];
    for (int k = 0; k < 3; ++k) {
        const double v = p[k] + 0.0;
        std::memcpy(&bits[k], &v, sizeof bits[k]);
    }
    std::uint64_t h = (bits[0] * 0x9E3779B97F4A7C15ull) ^ (bits[1] * 0xC2B2AE3D27D4EB4Full)
        ^ (bits[2] * 0x165667B19E3779F9ull);
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 29);
}

struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const
    {
        const double p[3] = {k.x, k.y, k.z};
        return coordinateHash(p);
    }
};

bool hasCoincidentPoints(vtkPoints* points)
{
    const vtkIdType n = points->GetNumberOfPoints();
    auto* asFloat = vtkFloatArray::SafeDownCast(points->GetData());
    auto* asDouble = vtkDoubleArray::SafeDownCast(points->GetData());
    if (n >= (vtkIdType(1) << 32) - 1 || (!asFloat && !asDouble))
        return true; // let the cleaning pass decide
    const float* floats = asFloat ? asFloat->GetPointer(0) : nullptr;
    const double* doubles = asDouble ? asDouble->GetPointer(0) : nullptr;
    auto point = [floats, doubles](std::uint32_t i, double p[3]) {
        for (int k = 0; k < 3; ++k)
            p[k] = (floats ? static_cast<double>(floats[3 * std::size_t(i) + k]) : doubles[3 * std::size_t(i) + k])
                + 0.0;
    };
    // Each block of points hashes its points and files them by the top bits
    // of their hash into parts of about kPart points, in its own stretch of
    // the list; equal points share a hash, so each part then gathers its
    // points from every block and looks for equal points in an
    // open-addressing table of its own that stays in the cache. The low half
    // of the hash is kept beside each point: it picks the slot, and only
    // points of equal halves are read back and compared. A point meeting an
    // equal one stops the search.
    constexpr std::size_t kPart = 8192;
    constexpr vtkIdType kBlock = 4096;
    int bits = 0;
    while ((std::size_t(1) << bits) * kPart < static_cast<std::size_t>(n))
        ++bits;
    const std::size_t parts = std::size_t(1) << bits;
    const auto partOf = [bits](std::uint64_t hash) {
        return bits == 0 ? std::size_t(0) : static_cast<std::size_t>(hash >> (64 - bits));
    };
    const auto blocks = static_cast<std::size_t>((n + kBlock - 1) / kBlock);
    struct Filed {
        std::uint32_t half; ///< the low half of the hash
        std::uint32_t id;
    };
    geom::ScratchBuffer<Filed> scratch(static_cast<std::size_t>(n));
    Filed* filed = scratch.data();
    // start[b * (parts + 1) + p]: where block b files its points of part p
    // (its end at p = parts).
    std::vector<std::size_t> start(blocks * (parts + 1));
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        const vtkIdType first = static_cast<vtkIdType>(b) * kBlock;
        const vtkIdType last = std::min(n, first + kBlock);
        std::vector<std::uint64_t> hashes(static_cast<std::size_t>(last - first));
        std::size_t* at = start.data() + b * (parts + 1);
        std::fill(at, at + parts + 1, std::size_t(0));
        for (vtkIdType i = first; i < last; ++i) {
            double p[3];
            point(static_cast<std::uint32_t>(i), p);
            const std::uint64_t hash = coordinateHash(p);
            hashes[static_cast<std::size_t>(i - first)] = hash;
            ++at[partOf(hash) + 1];
        }
        at[0] = static_cast<std::size_t>(first);
        for (std::size_t part = 1; part <= parts; ++part)
            at[part] += at[part - 1];
        std::vector<std::size_t> next(at, at + parts);
        for (vtkIdType i = first; i < last; ++i) {
            const std::uint64_t hash = hashes[static_cast<std::size_t>(i - first)];
            filed[next[partOf(hash)]++]
                = Filed {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(i)};
        }
    });
    std::atomic<bool> found {false};
    tbb::parallel_for(std::size_t(0), parts, [&](std::size_t part) {
        std::size_t count = 0;
        for (std::size_t b = 0; b < blocks; ++b)
            count += start[b * (parts + 1) + part + 1] - start[b * (parts + 1) + part];
        std::vector<Filed> mine;
        mine.reserve(count);
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t* at = start.data() + b * (parts + 1);
            mine.insert(mine.end(), filed + at[part], filed + at[part + 1]);
        }
        std::size_t capacity = 16;
        while (capacity < 2 * mine.size())
            capacity *= 2;
        constexpr std::uint32_t kEmpty = ~std::uint32_t(0);
        std::vector<std::uint32_t> table(capacity, kEmpty); // index into mine
        for (std::size_t i = 0; i < mine.size() && !found.load(std::memory_order_relaxed); ++i) {
            const Filed& entry = mine[i];
            for (std::size_t at = entry.half & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
                if (table[at] == kEmpty) {
                    table[at] = static_cast<std::uint32_t>(i);
                    break;
                }
                const Filed& held = mine[table[at]];
                if (held.half != entry.half)
                    continue;
                double p[3], q[3];
                point(entry.id, p);
                point(held.id, q);
                if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) {
                    found = true;
                    break;
                }
            }
        }
    });
    return found;
}

/// Bits over a coarse grid (at most 65 cells an axis) on the patch points'
/// bounds, marking every cell that a box around a patch point touches: the box
/// grown by twice the tolerance and a few units in the last place of the
/// largest coordinate. A scan point within the tolerance of a patch point, by
/// the distance as the search computes it, differs from it on each axis by
/// less than that growth, and a cell index (v - low) * scale only grows with
/// v: such a scan point always falls in a marked cell. Nothing is marked off
/// (every point passes) when the tolerance is too small for that argument.
class NearPatchCells {
public:
    NearPatchCells(const std::vector<double>& patchXyz, double tolerance)
    {
        const std::size_t count = patchXyz.size() / 3;
        double largest = 0.0;
        for (const double v : patchXyz) {
            if (!std::isfinite(v))
                return;
            largest = std::max(largest, std::abs(v));
        }
        const double grow = 2.0 * tolerance + largest * 0x1p-50;
        double high[3];
        for (int k = 0; k < 3; ++k) {
            low_[k] = std::numeric_limits<double>::infinity();
            high[k] = -std::numeric_limits<double>::infinity();
        }
        for (std::size_t i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k) {
                low_[k] = std::min(low_[k], patchXyz[3 * i + k] - grow);
                high[k] = std::max(high[k], patchXyz[3 * i + k] + grow);
            }
        }
        const double extent = std::max({high[0] - low_[0], high[1] - low_[1], high[2] - low_[2]});
        scale_ = 64.0 / extent;
        if (count == 0 || !(tolerance > 1e-100) || !std::isfinite(grow) || !std::isfinite(scale_)
            || !(scale_ > 0.0))
            return;
        for (int k = 0; k < 3; ++k) {
            cells_[k] = static_cast<std::int64_t>((high[k] - low_[k]) * scale_) + 1;
            limit_[k] = static_cast<double>(cells_[k]);
        }
        bits_.assign(static_cast<std::size_t>(cells_[0] * cells_[1] * cells_[2] + 63) / 64, 0);
        for (std::size_t i = 0; i < count; ++i) {
            std::int64_t from[3], to[3];
            for (int k = 0; k < 3; ++k) {
                from[k] = static_cast<std::int64_t>((patchXyz[3 * i + k] - grow - low_[k]) * scale_);
                to[k] = static_cast<std::int64_t>((patchXyz[3 * i + k] + grow - low_[k]) * scale_);
            }
            for (std::int64_t x = from[0]; x <= to[0]; ++x)
                for (std::int64_t y = from[1]; y <= to[1]; ++y)
                    for (std::int64_t z = from[2]; z <= to[2]; ++z) {
                        const auto c = static_cast<std::size_t>((x * cells_[1] + y) * cells_[2] + z);
                        bits_[c >> 6] |= std::uint64_t(1) << (c & 63);
                    }
        }
        active_ = true;
    }

    /// False only when `p` lies farther than the tolerance from every patch point.
    bool mayBeNear(const double p[3]) const
    {
        if (!active_)
            return true;
        const double x = (p[0] - low_[0]) * scale_;
        const double y = (p[1] - low_[1]) * scale_;
        const double z = (p[2] - low_[2]) * scale_;
        if (!((x >= 0.0) & (x < limit_[0]) & (y >= 0.0) & (y < limit_[1]) & (z >= 0.0) & (z < limit_[2])))
            return false;
        // Below 65: a signed conversion, cheaper than an unsigned one.
        const auto c = static_cast<std::size_t>(
            (static_cast<std::int64_t>(x) * cells_[1] + static_cast<std::int64_t>(y)) * cells_[2]
            + static_cast<std::int64_t>(z));
        return (bits_[c >> 6] >> (c & 63) & 1) != 0;
    }

private:
    bool active_ = false;
    double low_[3] = {0.0, 0.0, 0.0};
    double scale_ = 0.0;
    std::int64_t cells_[3] = {1, 1, 1};
    double limit_[3] = {1.0, 1.0, 1.0};
    std::vector<std::uint64_t> bits_;
};

/// For every patch point, the scan point the cleaning pass would merge it
/// into: the nearest one within `tolerance` (the smaller id on ties), or -1.
/// Each patch point is listed under every grid cell (two tolerances wide) its
/// tolerance ball touches, so each scan point looks up its own cell only,
/// among the listed cells grouped by key. Most scan points lie far from the
/// patch and stop before that, at the coarse cells near the patch.
std::vector<vtkIdType> scanPointsUnderPatch(vtkPoints* scanPoints, vtkPoints* patchPoints, double tolerance)
{
    const vtkIdType patchCount = patchPoints->GetNumberOfPoints();
    const double cell = tolerance > 0.0 ? 2.0 * tolerance : 1e-12;
    const double reach = 1.01 * tolerance; // a little over, against rounding at cell borders
    auto cellKey = [](std::int64_t x, std::int64_t y, std::int64_t z) {
        std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return h;
    };
    auto index = [cell](double v) { return static_cast<std::int64_t>(std::floor(v / cell)); };
    std::vector<double> patchXyz(static_cast<std::size_t>(patchCount) * 3);
    std::vector<std::pair<std::uint64_t, vtkIdType>> listed;
    listed.reserve(static_cast<std::size_t>(patchCount) * 8);
    for (vtkIdType i = 0; i < patchCount; ++i) {
        double* q = patchXyz.data() + 3 * i;
        patchPoints->GetPoint(i, q);
        std::int64_t from[3], to[3];
        for (int k = 0; k < 3; ++k) {
            from[k] = index(q[k] - reach);
            to[k] = index(q[k] + reach);
        }
        for (std::int64_t x = from[0]; x <= to[0]; ++x)
            for (std::int64_t y = from[1]; y <= to[1]; ++y)
                for (std::int64_t z = from[2]; z <= to[2]; ++z)
                    listed.emplace_back(cellKey(x, y, z), i);
    }
    // The listed cells grouped by the top bits of their keys, about one a
    // group: a scan point reads the group of its own key only.
    int groupBits = 6;
    while (groupBits < 22 && (std::size_t(1) << groupBits) < listed.size())
        ++groupBits;
    const auto groupOf
        = [groupBits](std::uint64_t key) { return static_cast<std::size_t>(key >> (64 - groupBits)); };
    std::vector<std::size_t> groupStart((std::size_t(1) << groupBits) + 1, 0);
    for (const auto& entry : listed)
        ++groupStart[groupOf(entry.first) + 1];
    for (std::size_t g = 1; g < groupStart.size(); ++g)
        groupStart[g] += groupStart[g - 1];
    std::vector<std::pair<std::uint64_t, vtkIdType>> grouped(listed.size());
    {
        std::vector<std::size_t> at(groupStart.begin(), groupStart.end() - 1);
        for (const auto& entry : listed)
            grouped[at[groupOf(entry.first)]++] = entry;
    }
    // Best match per patch point: distance (as float bits, which order like
    // the non-negative values) in the high half, scan id in the low half.
    std::vector<std::atomic<std::uint64_t>> best(static_cast<std::size_t>(patchCount));
    for (auto& b : best)
        b = std::numeric_limits<std::uint64_t>::max();
    const NearPatchCells near(patchXyz, tolerance);
    const auto search = [&](vtkIdType i, const double p[3]) {
        const std::uint64_t key = cellKey(index(p[0]), index(p[1]), index(p[2]));
        const std::size_t group = groupOf(key);
        for (std::size_t j = groupStart[group]; j < groupStart[group + 1]; ++j) {
            const auto* it = &grouped[j];
            if (it->first != key)
                continue;
            const double* q = patchXyz.data() + 3 * it->second;
            const double d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1])
                + (p[2] - q[2]) * (p[2] - q[2]));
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
    };
    // The scan's coordinates are read straight from a float or double array.
    const auto searchAll = [&](const auto& point) {
        const auto body = [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType i = r.begin(); i < r.end(); ++i) {
                double p[3];
                point(i, p);
                if (near.mayBeNear(p))
                    search(i, p);
            }
        };
        tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, scanPoints->GetNumberOfPoints(), 4096), body);
    };
    const auto inArray = [](const auto* values) {
        return [values](vtkIdType i, double p[3]) {
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<double>(values[3 * i + k]);
        };
    };
    if (auto* floats = vtkFloatArray::SafeDownCast(scanPoints->GetData()))
        searchAll(inArray(floats->GetPointer(0)));
    else if (auto* doubles = vtkDoubleArray::SafeDownCast(scanPoints->GetData()))
        searchAll(inArray(doubles->GetPointer(0)));
    else
        searchAll(PointReader(scanPoints));
    std::vector<vtkIdType> result(best.size());
    for (std::size_t i = 0; i < best.size(); ++i) {
        const std::uint64_t b = best[i].load();
        result[i]
            = b == std::numeric_limits<std::uint64_t>::max() ? -1 : static_cast<vtkIdType>(b & 0xffffffffu);
    }
    return result;
}

double boundsDiagonal(vtkPolyData* a, vtkPolyData* b)
{
    double ba[6], bb[6];
    geom::pointBounds(a->GetPoints(), ba);
    geom::pointBounds(b->GetPoints(), bb);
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

/// The scan edges on the patch's rim (both ends scan points, after the patch
/// is renumbered onto the scan), with the way the scan runs each: the patch
/// is small, so its rim is too. One bit a point marks the rim's ends, so that
/// the look-ups of every scan corner stay in the cache.
struct PatchRim {
    /// Per rim edge (lower end first): +1 for each scan triangle running it
    /// low -> high, -1 for each running it high -> low.
    std::unordered_map<std::uint64_t, int> direction;
    std::vector<std::uint64_t> bits;
    vtkIdType scanPoints = 0;

    PatchRim(const Triangles& patchTris, vtkIdType scanPointCount)
        : scanPoints(scanPointCount)
    {
        for (const Triangle& t : patchTris) {
            for (int k = 0; k < 3; ++k) {
                const vtkIdType a = t[k], b = t[(k + 1) % 3];
                if (a < scanPointCount && b < scanPointCount)
                    direction.emplace(edgeKey(std::min(a, b), std::max(a, b)), 0);
            }
        }
        if (direction.empty())
            return;
        bits.assign((static_cast<std::size_t>(scanPointCount) + 63) / 64, 0);
        for (const auto& [key, way] : direction)
            for (const std::uint64_t end : {key >> 32, key & 0xffffffffu})
                bits[end >> 6] |= std::uint64_t(1) << (end & 63);
    }
    bool onRim(vtkIdType v) const
    {
        return (bits[static_cast<std::size_t>(v) >> 6] >> (static_cast<std::size_t>(v) & 63) & 1) != 0;
    }
    /// False for a side that cannot be a rim edge, without a look-up.
    bool mayHold(vtkIdType a, vtkIdType b) const
    {
        return !bits.empty() && a < scanPoints && b < scanPoints && onRim(a) && onRim(b);
    }
    /// Only a scan triangle with two corners on the rim can hold a rim edge:
    /// its sides with both ends there are kept as candidates.
    void noteCandidates(const vtkTypeInt64* t, std::vector<std::pair<vtkIdType, vtkIdType>>& out) const
    {
        for (int k = 0; k < 3; ++k) {
            const vtkIdType a = t[k], b = t[(k + 1) % 3];
            if (onRim(a) && onRim(b))
                out.emplace_back(a, b);
        }
    }
    /// The scan sides on rim edges, each the way its triangle runs it (a
    /// side run twice is listed twice).
    std::vector<std::uint64_t> scanSides;

    void count(const std::vector<std::pair<vtkIdType, vtkIdType>>& candidates)
    {
        for (const auto& [a, b] : candidates) {
            auto found = direction.find(edgeKey(std::min(a, b), std::max(a, b)));
            if (found != direction.end()) {
                found->second += a < b ? 1 : -1;
                scanSides.push_back(edgeKey(a, b));
            }
        }
    }
};

/// The merged surface's point normals from the scan's own normal sums (its
/// triangles come first in the merged cells, over the same first points) and
/// the patch's triangles added after them in order: what
/// geom::orientedManifoldNormals gives of the merged surface, read from the
/// patch's triangles only, for a scan that runs no side twice. Null where
/// that gives none, when some side is run twice: within the patch, or by the
/// patch where the scan runs it too.
vtkSmartPointer<vtkFloatArray> normalsFromScanSums(
    vtkPoints* mergedPoints, std::span<const double> scanSums, const Triangles& patchTris, const PatchRim& rim)
{
    const auto scanCount = static_cast<vtkIdType>(scanSums.size() / 3);
    std::vector<std::uint64_t> sides(rim.scanSides);
    sides.reserve(sides.size() + 3 * patchTris.size());
    for (const Triangle& t : patchTris)
        for (int k = 0; k < 3; ++k)
            sides.push_back(edgeKey(t[k], t[(k + 1) % 3]));
    std::sort(sides.begin(), sides.end());
    if (std::adjacent_find(sides.begin(), sides.end()) != sides.end())
        return nullptr;

    // The sums of the points the patch touches, the scan's first, each
    // patch triangle's normal added in order.
    const vtkIdType n = mergedPoints->GetNumberOfPoints();
    std::unordered_map<vtkIdType, std::array<double, 3>> touched;
    polydata_cells::withPointCoordinates(mergedPoints, [&](const auto* xyz) {
        for (const Triangle& t : patchTris) {
            double normal[3];
            geom::writeTriangleNormal(xyz, t.data(), normal);
            for (const vtkIdType id : t) {
                auto [it, fresh] = touched.try_emplace(id);
                if (fresh) {
                    for (int k = 0; k < 3; ++k)
                        it->second[static_cast<std::size_t>(k)]
                            = id < scanCount ? scanSums[3 * static_cast<std::size_t>(id) + k] : 0.0;
                }
                for (int k = 0; k < 3; ++k)
                    it->second[static_cast<std::size_t>(k)] += normal[k];
            }
        }
    });
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(n);
    float* out = normals->GetPointer(0);
    const auto put = [out](vtkIdType i, double s[3]) {
        vtkMath::Normalize(s);
        for (int k = 0; k < 3; ++k)
            out[3 * i + k] = static_cast<float>(s[k]);
    };
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, std::min(scanCount, n), 1 << 14),
        [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType i = r.begin(); i < r.end(); ++i) {
                double s[3] = {scanSums[3 * i], scanSums[3 * i + 1], scanSums[3 * i + 2]};
                put(i, s);
            }
        });
    for (vtkIdType i = scanCount; i < n; ++i)
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = 0.0f;
    for (auto& [id, sum] : touched)
        put(id, sum.data());
    return normals;
}

/// The connected pieces of the patch: triangles joined by shared patch
/// edges, each piece made consistent from its first triangle on (as a
/// consistency traversal would), in place. The piece of each triangle;
/// `pieces` is how many there are. Reads nothing of the scan.
std::vector<int> consistentPieces(Triangles& patchTris, int& pieces)
{
    // Every side of every triangle (either way round, as 3 * triangle + side),
    // sorted: the triangles on a side are a run, in ascending order, and
    // runStart[3 * t + k] is where the run of side k of triangle t (as it was
    // given) starts.
    std::vector<std::pair<std::uint64_t, std::size_t>> bySide;
    bySide.reserve(3 * patchTris.size());
    for (std::size_t i = 0; i < patchTris.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const vtkIdType a = patchTris[i][k], b = patchTris[i][(k + 1) % 3];
            bySide.emplace_back(edgeKey(std::min(a, b), std::max(a, b)), 3 * i + static_cast<std::size_t>(k));
        }
    }
    tbb::parallel_sort(bySide.begin(), bySide.end());
    std::vector<std::size_t> runStart(bySide.size());
    for (std::size_t j = 0, run = 0; j < bySide.size(); ++j) {
        if (bySide[j].first != bySide[run].first)
            run = j;
        runStart[bySide[j].second] = run;
    }
    auto runs = [](const Triangle& t, vtkIdType a, vtkIdType b) {
        for (int k = 0; k < 3; ++k) {
            if (t[k] == a && t[(k + 1) % 3] == b)
                return true;
        }
        return false;
    };
    std::vector<int> piece(patchTris.size(), -1);
    pieces = 0;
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
                // A turned triangle lists its sides in another order.
                const std::uint64_t side = edgeKey(std::min(a, b), std::max(a, b));
                std::size_t first = runStart[3 * t];
                for (std::size_t j = 1; j < 3 && bySide[first].first != side; ++j)
                    first = runStart[3 * t + j];
                for (std::size_t on = first; on < bySide.size() && bySide[on].first == side; ++on) {
                    const std::size_t other = bySide[on].second / 3;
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
    return piece;
}

/// Turns each consistent piece of the patch to agree with the scan along its
/// rim: a patch edge running the same way as a scan edge means the piece is
/// reversed. False when a piece gets both answers.
bool orientPieces(const PatchRim& rimOfScan, const std::vector<int>& piece, int pieces, Triangles& patchTris)
{
    const auto& rimDirection = rimOfScan.direction;
    std::vector<int> vote(static_cast<std::size_t>(pieces), 0); // +1 keep, -1 reverse
    for (std::size_t t = 0; t < patchTris.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const vtkIdType a = patchTris[t][k], b = patchTris[t][(k + 1) % 3];
            if (!rimOfScan.mayHold(a, b))
                continue;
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

vtkSmartPointer<vtkPolyData> mergePatchIntoScan(vtkPolyData* scan, vtkPolyData* patch,
    bool usedPointsDistinct, vtkPolyData* viewOf, ScanNormalSums scanNormals)
{
    Triangles ownScanTris, patchTris;
    vtkPolyData* source = viewOf ? viewOf : scan;
    // A scan cleanTriangleView gave is read in place: its triangles were
    // checked and its points are used in id order.
    const bool clean = usedPointsDistinct;
    if (!scan || !patch || (!clean && !triangles(scan, ownScanTris)) || !triangles(patch, patchTris)
        || patchTris.empty()
        || patch->GetPointData()->GetNumberOfArrays() > 0 || patch->GetCellData()->GetNumberOfArrays() > 0
        || source->GetNumberOfPoints() >= (vtkIdType(1) << 31))
        return nullptr;

    // The scan's points as the cleaning pass keeps them: by first use, unused
    // ones dropped. Appending keeps float only when both inputs are float.
    ScanTriangles scanTris;
    FirstUseNumbering numbering;
    if (clean) {
        numbering.identity = true;
        numbering.kept = scan->GetNumberOfPoints();
        vtkCellArray* polys = scan->GetPolys();
        scanTris.count = static_cast<std::size_t>(polys->GetNumberOfCells());
        if (polys->IsStorage64Bit())
            scanTris.conn64 = polys->GetConnectivityArray64()->GetPointer(0);
        else
            scanTris.conn32 = polys->GetConnectivityArray32()->GetPointer(0);
    } else {
        numbering = firstUseNumbering(ownScanTris, scan->GetNumberOfPoints());
        if (!numbering.identity)
            renumber(ownScanTris, numbering);
        scanTris.list = &ownScanTris;
        scanTris.count = ownScanTris.size();
    }
    const bool bothFloat
        = scan->GetPoints()->GetDataType() == VTK_FLOAT && patch->GetPoints()->GetDataType() == VTK_FLOAT;
    // The kept points, read in place when nothing is renumbered and they are
    // float or double: the search and the check below read them as doubles,
    // which the conversion to the merged type keeps exactly. The merged point
    // set is written once, the patch's fresh points included.
    const int scanType = scan->GetPoints()->GetDataType();
    vtkSmartPointer<vtkPoints> renumbered;
    if (!numbering.identity || (scanType != VTK_FLOAT && scanType != VTK_DOUBLE))
        renumbered = keptPoints(scan->GetPoints(), numbering, bothFloat);
    vtkPoints* points = renumbered ? renumbered.Get() : scan->GetPoints();
    const vtkIdType scanCount = numbering.kept;
    // The tolerance is relative to the appended input's bounds, unused points
    // included. The search for the scan points under the patch only reads the
    // kept points, as the coincidence check does: both run side by side.
    const double tolerance = 1e-6 * boundsDiagonal(source, patch);
    bool coincident = false;
    std::vector<vtkIdType> under;
    if (usedPointsDistinct)
        under = scanPointsUnderPatch(points, patch->GetPoints(), tolerance);
    else
        tbb::parallel_invoke([&] { coincident = hasCoincidentPoints(points); },
            [&] { under = scanPointsUnderPatch(points, patch->GetPoints(), tolerance); });
    if (coincident)
        return nullptr; // the cleaning pass would join scan points
    std::vector<vtkIdType> newId(under.size(), -1);
    std::unordered_map<PointKey, vtkIdType, PointKeyHash> added;
    std::vector<PointKey> freshPoints; ///< the patch points that copy no scan point, in order of first use
    for (Triangle& t : patchTris) {
        for (vtkIdType& id : t) {
            if (newId[id] < 0) {
                if (under[id] >= 0) {
                    newId[id] = under[id];
                } else {
                    double p[3];
                    patch->GetPoint(id, p);
                    const PointKey key {p[0], p[1], p[2]};
                    auto [it, fresh]
                        = added.emplace(key, scanCount + static_cast<vtkIdType>(freshPoints.size()));
                    if (fresh)
                        freshPoints.push_back(key);
                    newId[id] = it->second;
                }
            }
            id = newId[id];
        }
        if (t[0] == t[1] || t[0] == t[2] || t[1] == t[2])
            return nullptr;
    }
    // The merged points are gathered while the scan's triangles are copied
    // into the merged cells and the patch is split into consistent pieces;
    // the copy also notes the scan sides on the patch's rim, which turn the
    // pieces after it.
    FirstUseNumbering inOrder;
    inOrder.identity = true;
    inOrder.kept = scanCount;
    PatchRim rim(patchTris, scanCount);
    const std::size_t cellCount = scanTris.size() + patchTris.size();
    auto offsets = vtkSmartPointer<vtkTypeInt64Array>::New();
    auto connectivity = vtkSmartPointer<vtkTypeInt64Array>::New();
    geom::allocateLargeArray(offsets.Get(), cellCount + 1);
    geom::allocateLargeArray(connectivity.Get(), 3 * cellCount);
    vtkTypeInt64* o = offsets->GetPointer(0);
    vtkTypeInt64* c = connectivity->GetPointer(0);
    tbb::enumerable_thread_specific<std::vector<std::pair<vtkIdType, vtkIdType>>> candidates;
    vtkSmartPointer<vtkPoints> mergedPoints;
    std::vector<int> piece;
    int pieces = 0;
    tbb::parallel_invoke([&] { mergedPoints = keptPoints(points, inOrder, bothFloat, freshPoints); },
        [&] { piece = consistentPieces(patchTris, pieces); },
        [&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, scanTris.size(), 1 << 13),
                [&](const tbb::blocked_range<std::size_t>& r) {
                    if (scanTris.conn64) {
                        // The scan's own 64-bit connectivity is copied as it stands.
                        std::memcpy(c + 3 * r.begin(), scanTris.conn64 + 3 * r.begin(),
                            3 * r.size() * sizeof(vtkTypeInt64));
                    } else {
                        for (std::size_t i = r.begin(); i < r.end(); ++i) {
                            const Triangle t = scanTris[i];
                            for (int k = 0; k < 3; ++k)
                                c[3 * i + k] = t[k];
                        }
                    }
                    for (std::size_t i = r.begin(); i < r.end(); ++i)
                        o[i] = static_cast<vtkTypeInt64>(3 * i);
                    if (rim.direction.empty())
                        return;
                    auto& mine = candidates.local();
                    for (std::size_t i = r.begin(); i < r.end(); ++i)
                        rim.noteCandidates(c + 3 * i, mine);
                });
        });
    for (const auto& mine : candidates)
        rim.count(mine);
    if (!orientPieces(rim, piece, pieces, patchTris))
        return nullptr;
    for (std::size_t i = scanTris.size(); i < cellCount; ++i) {
        o[i] = static_cast<vtkTypeInt64>(3 * i);
        for (int k = 0; k < 3; ++k)
            c[3 * i + k] = patchTris[i - scanTris.size()][k];
    }
    o[cellCount] = static_cast<vtkTypeInt64>(3 * cellCount);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->SetPoints(mergedPoints);
    merged->SetPolys(polys);
    // The scan's triangles come first, over the same points: their normal
    // sums, when given, are those of the merged surface's first points
    // before the patch's triangles are added.
    if (clean && scanNormals.known && !scanNormals.oriented)
        return nullptr;
    const bool sumsGiven = clean && scanNormals.known && scanNormals.sums.size() == 3 * static_cast<std::size_t>(scanCount);
    auto normals = sumsGiven ? normalsFromScanSums(mergedPoints, scanNormals.sums, patchTris, rim)
                             : geom::orientedManifoldNormals(merged);
    if (!normals)
        return nullptr;
    merged->GetPointData()->SetNormals(normals);
    return merged;
}

vtkSmartPointer<vtkPolyData> cleanTriangleView(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPoints())
        return nullptr;
    // The coincidence check reads the points only: it runs beside the check
    // of the triangles. Its answer holds for the points the triangles use
    // when it finds no two points at one place, or when they use every point.
    bool inPlace = false;
    bool coincident = false;
    tbb::parallel_invoke([&] { ScanTriangles tris; inPlace = cleanInPlace(mesh, tris); },
        [&] { coincident = hasCoincidentPoints(mesh->GetPoints()); });
    if (inPlace)
        return coincident ? nullptr : vtkSmartPointer<vtkPolyData>(mesh);
    Triangles tris;
    if (!triangles(mesh, tris))
        return nullptr;
    const FirstUseNumbering numbering = firstUseNumbering(tris, mesh->GetNumberOfPoints());
    if (numbering.identity)
        return coincident ? nullptr : vtkSmartPointer<vtkPolyData>(mesh);
    const int type = mesh->GetPoints()->GetDataType();
    if (type != VTK_FLOAT && type != VTK_DOUBLE)
        return nullptr; // the cleaning pass keeps the input's point type
    auto points = keptPoints(mesh->GetPoints(), numbering, type == VTK_FLOAT);
    if (coincident && numbering.kept < mesh->GetNumberOfPoints())
        coincident = hasCoincidentPoints(points); // the pair found may lie among the unused points
    if (coincident)
        return nullptr;
    renumber(tris, numbering);
    auto offsets = vtkSmartPointer<vtkTypeInt64Array>::New();
    auto connectivity = vtkSmartPointer<vtkTypeInt64Array>::New();
    geom::allocateLargeArray(offsets.Get(), tris.size() + 1);
    geom::allocateLargeArray(connectivity.Get(), 3 * tris.size());
    vtkTypeInt64* o = offsets->GetPointer(0);
    vtkTypeInt64* c = connectivity->GetPointer(0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size(), 1 << 15),
        [&](const tbb::blocked_range<std::size_t>& r) {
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
