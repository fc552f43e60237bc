#include "tools/geom/EdgeSubdivision.h"

#include "tools/geom/FilterCancel.h"
#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkMath.h>
#include <vtkMergePoints.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <tuple>
#include <type_traits>
#include <vector>

namespace geom {
// Named, so that the helpers of a unity build's other files never meet these.
namespace edge_split {
namespace {

constexpr std::size_t kGrain = 1 << 13;
constexpr std::size_t kCancelStride = 1 << 15;

/// The buckets of the vtkMergePoints the filter merges midpoints with. Its
/// exact-match search only looks inside the bucket of the point it is given,
/// so two points equal in the stored precision but computed from different
/// doubles across a bucket border stay apart there; the keys below carry the
/// bucket to keep them apart here too. GetBucketIndex only reads, so any
/// number of threads may ask at once.
class MergeBuckets final : public vtkMergePoints {
public:
    static MergeBuckets* New();
    vtkTypeMacro(MergeBuckets, vtkMergePoints) vtkIdType of(const double x[3]) const
    {
        return GetBucketIndex(x);
    }

protected:
    MergeBuckets() = default;
    ~MergeBuckets() override = default;
};
vtkStandardNewMacro(MergeBuckets)

    /// Corners 0, 1, 2 of a triangle and the midpoints 3, 4, 5 of its edges 0-1,
    /// 1-2 and 2-0, cut as the filter cuts them. Where two edges are split the
    /// quadrilateral left over can be cut along either diagonal: `diagonal`
    /// names the one this cut uses.
    struct Cut {
    int count = 0;
    std::uint8_t tri[4][3] {};
    std::uint8_t diagonal[2] {};
};

/// By the mask of split edges (bit i: edge i to i + 1).
constexpr Cut kCuts[8] = {
    {1, {{0, 1, 2}}},
    {2, {{0, 3, 2}, {3, 1, 2}}},
    {2, {{0, 1, 4}, {4, 2, 0}}},
    {3, {{3, 1, 4}, {3, 4, 2}, {2, 0, 3}}, {3, 2}},
    {2, {{0, 1, 5}, {5, 1, 2}}},
    {3, {{0, 3, 5}, {5, 3, 1}, {1, 2, 5}}, {5, 1}},
    {3, {{5, 4, 2}, {0, 1, 4}, {4, 5, 0}}, {0, 4}},
    {4, {{0, 3, 5}, {3, 1, 4}, {5, 3, 4}, {5, 4, 2}}},
};

/// The masks with a quadrilateral, cut along its other diagonal; taken when
/// that diagonal is strictly the shorter one.
constexpr Cut kOtherCuts[8] = {
    {},
    {},
    {},
    {3, {{3, 1, 4}, {0, 3, 4}, {4, 2, 0}}, {0, 4}},
    {},
    {3, {{0, 3, 5}, {3, 1, 2}, {2, 5, 3}}, {3, 2}},
    {3, {{4, 2, 5}, {5, 0, 1}, {1, 4, 5}}, {1, 5}},
    {},
};

/// A point as the merge compares it: its bucket and its coordinates in the
/// stored precision (negative zero as zero, which compares equal to it), and
/// its place in the filter's order of insertion: input points by id first,
/// then the midpoints in the order the triangles ask for them.
struct PointKey {
    vtkIdType bucket;
    std::array<double, 3> x;
    std::int64_t seq;
};

bool keyBefore(const PointKey& a, const PointKey& b)
{
    return std::tie(a.bucket, a.x, a.seq) < std::tie(b.bucket, b.x, b.seq);
}

bool sameKey(const PointKey& a, const PointKey& b)
{
    return a.bucket == b.bucket && a.x == b.x;
}

/// The value a coordinate keeps once stored as float (`asFloat`) or double.
double stored(double v, bool asFloat)
{
    return asFloat ? static_cast<double>(static_cast<float>(v)) : v;
}

/// Runs body(i) over [0, n) in parallel chunks; false once `cancel` is set
/// (the chunks that start after it skip their work).
template <typename Body> bool parallelChunks(std::size_t n, const std::atomic<bool>* cancel, Body&& body)
{
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, kGrain), [&](const tbb::blocked_range<std::size_t>& r) {
            if (cancelled(cancel))
                return;
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                body(i);
        });
    return !cancelled(cancel);
}

/// The input read once: coordinates as doubles (the stored values) and the
/// triangles' corners.
struct Input {
    vtkIdType pointCount = 0;
    bool asFloat = false;
    std::vector<double> xyz;
    std::vector<vtkIdType> corners;
    std::size_t triangleCount() const { return corners.size() / 3; }
    const double* at(vtkIdType id) const { return xyz.data() + 3 * static_cast<std::size_t>(id); }
};

/// Per split edge ("slot"), in the filter's order: its two ends and the id of
/// the point that stands for its midpoint.
struct Slots {
    std::vector<std::size_t> first; ///< triangle -> its first slot; one more entry at the end
    std::vector<std::array<vtkIdType, 2>> ends;
    std::vector<vtkIdType> id;
    std::vector<std::size_t> created; ///< the splits that made new points, in id order
};

std::uint8_t splitMask(const Input& src, std::size_t t, double maxLength2)
{
    const vtkIdType* c = &src.corners[3 * t];
    std::uint8_t mask = 0;
    for (int i = 0; i < 3; ++i)
        if (vtkMath::Distance2BetweenPoints(src.at(c[i]), src.at(c[(i + 1) % 3])) > maxLength2)
            mask |= static_cast<std::uint8_t>(1u << i);
    return mask;
}

std::array<double, 3> midpoint(const Input& src, vtkIdType a, vtkIdType b)
{
    const double* p = src.at(a);
    const double* q = src.at(b);
    return {0.5 * (p[0] + q[0]), 0.5 * (p[1] + q[1]), 0.5 * (p[2] + q[2])};
}

/// Gives every slot its point: the earliest point with the same key, an
/// input point before any midpoint, a new id after the input's otherwise.
bool resolveSlots(const Input& src, const std::vector<std::uint8_t>& masks, vtkPolyData* mesh, Slots& splits,
    const std::atomic<bool>* cancel)
{
    const std::size_t n = static_cast<std::size_t>(src.pointCount);
    const std::size_t slotCount = splits.first.back();
    auto buckets = vtkSmartPointer<MergeBuckets>::New();
    auto scratch = vtkSmartPointer<vtkPoints>::New();
    buckets->InitPointInsertion(scratch, mesh->GetBounds(), src.pointCount);

    std::vector<PointKey> keys(n + slotCount);
    splits.ends.resize(slotCount);
    const bool filled = parallelChunks(n, cancel, [&](std::size_t i) {
        const double* p = src.at(static_cast<vtkIdType>(i));
        keys[i] = {buckets->of(p), {p[0] + 0.0, p[1] + 0.0, p[2] + 0.0}, static_cast<std::int64_t>(i)};
    }) && parallelChunks(src.triangleCount(), cancel, [&](std::size_t t) {
        const vtkIdType* c = &src.corners[3 * t];
        std::size_t s = splits.first[t];
        for (int i = 0; i < 3; ++i) {
            if ((masks[t] & (1u << i)) == 0)
                continue;
            const auto m = midpoint(src, c[i], c[(i + 1) % 3]);
            keys[n + s] = {buckets->of(m.data()),
                {stored(m[0], src.asFloat) + 0.0, stored(m[1], src.asFloat) + 0.0,
                    stored(m[2], src.asFloat) + 0.0},
                static_cast<std::int64_t>(n + s)};
            splits.ends[s++] = {c[i], c[(i + 1) % 3]};
        }
    });
    if (!filled)
        return false;
    tbb::parallel_sort(keys.begin(), keys.end(), keyBefore);
    if (cancelled(cancel))
        return false;

    // The head of each run of equal keys is what the filter's search finds.
    std::vector<std::int64_t> head(slotCount);
    std::int64_t runHead = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k % kCancelStride == 0 && cancelled(cancel))
            return false;
        if (k == 0 || !sameKey(keys[k - 1], keys[k]))
            runHead = keys[k].seq;
        if (keys[k].seq >= static_cast<std::int64_t>(n))
            head[static_cast<std::size_t>(keys[k].seq) - n] = runHead;
    }
    keys = {};
    splits.id.resize(slotCount);
    for (std::size_t s = 0; s < slotCount; ++s) {
        const std::int64_t h = head[s];
        if (h < static_cast<std::int64_t>(n)) {
            splits.id[s] = static_cast<vtkIdType>(h);
        } else if (static_cast<std::size_t>(h) - n == s) {
            splits.id[s] = static_cast<vtkIdType>(n + splits.created.size());
            splits.created.push_back(s);
        } else {
            splits.id[s] = splits.id[static_cast<std::size_t>(h) - n];
        }
    }
    return !cancelled(cancel);
}

/// Input points, then the new midpoints, in the input's precision.
vtkSmartPointer<vtkPoints> buildPoints(vtkPolyData* mesh, const Input& src, const Slots& splits,
    std::vector<double>& newXyz, const std::atomic<bool>* cancel)
{
    const std::size_t n = static_cast<std::size_t>(src.pointCount);
    const std::size_t added = splits.created.size();
    newXyz.resize(3 * added);
    if (!parallelChunks(added, cancel, [&](std::size_t k) {
            const auto& e = splits.ends[splits.created[k]];
            const auto m = midpoint(src, e[0], e[1]);
            for (int a = 0; a < 3; ++a)
                newXyz[3 * k + a] = stored(m[a], src.asFloat);
        }))
        return nullptr;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(mesh->GetPoints()->GetDataType());
    points->SetNumberOfPoints(static_cast<vtkIdType>(n + added));
    auto write = [&](auto* to, const auto* from) {
        std::memcpy(to, from, 3 * n * sizeof(*to));
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, 3 * added, kGrain),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t j = r.begin(); j != r.end(); ++j)
                    to[3 * n + j] = static_cast<std::remove_pointer_t<decltype(to)>>(newXyz[j]);
            });
    };
    if (src.asFloat)
        write(vtkFloatArray::FastDownCast(points->GetData())->GetPointer(0),
            vtkFloatArray::FastDownCast(mesh->GetPoints()->GetData())->GetPointer(0));
    else
        write(vtkDoubleArray::FastDownCast(points->GetData())->GetPointer(0),
            vtkDoubleArray::FastDownCast(mesh->GetPoints()->GetData())->GetPointer(0));
    return points;
}

/// Every triangle cut into its pieces; `offsets` gets the first output
/// triangle of each input triangle (one more entry at the end).
vtkSmartPointer<vtkCellArray> buildTriangles(const Input& src, const std::vector<std::uint8_t>& masks,
    const Slots& splits, const std::vector<double>& newXyz, std::vector<vtkIdType>& offsets,
    const std::atomic<bool>* cancel)
{
    const std::size_t triangles = src.triangleCount();
    offsets.resize(triangles + 1);
    offsets[0] = 0;
    for (std::size_t t = 0; t < triangles; ++t)
        offsets[t + 1] = offsets[t] + kCuts[masks[t]].count;
    const auto total = static_cast<std::size_t>(offsets[triangles]);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(static_cast<vtkIdType>(3 * total));
    vtkIdType* conn = connectivity->GetPointer(0);
    const vtkIdType n = src.pointCount;
    auto coordinates = [&](vtkIdType id) { return id < n ? src.at(id) : newXyz.data() + 3 * (id - n); };
    if (!parallelChunks(triangles, cancel, [&](std::size_t t) {
            vtkIdType ids[6];
            std::copy_n(&src.corners[3 * t], 3, ids);
            std::size_t s = splits.first[t];
            for (int i = 0; i < 3; ++i)
                if (masks[t] & (1u << i))
                    ids[3 + i] = splits.id[s++];
            const Cut* cut = &kCuts[masks[t]];
            if (cut->count == 3) {
                const Cut& other = kOtherCuts[masks[t]];
                const double kept = vtkMath::Distance2BetweenPoints(
                    coordinates(ids[cut->diagonal[0]]), coordinates(ids[cut->diagonal[1]]));
                const double swapped = vtkMath::Distance2BetweenPoints(
                    coordinates(ids[other.diagonal[0]]), coordinates(ids[other.diagonal[1]]));
                if (!(kept <= swapped))
                    cut = &other;
            }
            vtkIdType* out = conn + 3 * offsets[t];
            for (int k = 0; k < cut->count; ++k)
                for (int a = 0; a < 3; ++a)
                    *out++ = ids[cut->tri[k][a]];
        }))
        return nullptr;
    auto cellOffsets = vtkSmartPointer<vtkIdTypeArray>::New();
    cellOffsets->SetNumberOfValues(static_cast<vtkIdType>(total + 1));
    vtkIdType* starts = cellOffsets->GetPointer(0);
    for (std::size_t k = 0; k <= total; ++k)
        starts[k] = static_cast<vtkIdType>(3 * k);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(cellOffsets, connectivity);
    return cells;
}

/// Point and cell data through the same vtkDataSetAttributes calls the
/// filter makes (so every array, copy flag and interpolation rule is its
/// own), serially with cancel checks; nothing to do without arrays.
bool copyAttributes(vtkPolyData* mesh, const Input& src, const Slots& splits,
    const std::vector<vtkIdType>& offsets, vtkPolyData* out, const std::atomic<bool>* cancel)
{
    vtkPointData* inPd = mesh->GetPointData();
    if (inPd->GetNumberOfArrays() > 0) {
        auto pd = vtkSmartPointer<vtkPointData>::New();
        pd->CopyAllocate(inPd);
        for (vtkIdType i = 0; i < src.pointCount; ++i) {
            if (static_cast<std::size_t>(i) % kCancelStride == 0 && cancelled(cancel))
                return false;
            pd->CopyData(inPd, i, i);
        }
        for (std::size_t k = 0; k < splits.created.size(); ++k) {
            if (k % kCancelStride == 0 && cancelled(cancel))
                return false;
            const auto& e = splits.ends[splits.created[k]];
            pd->InterpolateEdge(inPd, src.pointCount + static_cast<vtkIdType>(k), e[0], e[1], 0.5);
        }
        out->GetPointData()->ShallowCopy(pd);
    }
    // The filter takes the cell data of a triangle by its place among the
    // polygons (its cell iterator's id), which is its cell id for a mesh of
    // polygons only.
    vtkCellData* inCd = mesh->GetCellData();
    if (inCd->GetNumberOfArrays() > 0) {
        auto cd = vtkSmartPointer<vtkCellData>::New();
        cd->CopyAllocate(inCd);
        for (std::size_t t = 0; t + 1 < offsets.size(); ++t) {
            if (t % kCancelStride == 0 && cancelled(cancel))
                return false;
            for (vtkIdType c = offsets[t]; c < offsets[t + 1]; ++c)
                cd->CopyData(inCd, static_cast<vtkIdType>(t), c);
        }
        out->GetCellData()->ShallowCopy(cd);
    }
    return true;
}

bool readInput(vtkPolyData* mesh, Input& src, const std::atomic<bool>* cancel)
{
    src.pointCount = mesh->GetNumberOfPoints();
    src.asFloat = mesh->GetPoints()->GetDataType() == VTK_FLOAT;
    src.xyz.resize(3 * static_cast<std::size_t>(src.pointCount));
    const bool read = polydata_cells::withPointCoordinates(mesh->GetPoints(), [&](const auto* xyz) {
        return parallelChunks(src.xyz.size(), cancel, [&](std::size_t j) { src.xyz[j] = xyz[j]; });
    });
    if (!read)
        return false;
    return polydata_cells::withCellArrays(
        mesh->GetPolys(), [&](const auto*, const auto* conn, vtkIdType count) {
            const auto triangles = static_cast<std::size_t>(count);
            src.corners.resize(3 * triangles);
            return parallelChunks(3 * triangles, cancel,
                [&](std::size_t j) { src.corners[j] = static_cast<vtkIdType>(conn[j]); });
        });
}

bool onlyTriangles(vtkCellArray* polys)
{
    return polydata_cells::withCellArrays(polys, [](const auto* offsets, const auto*, vtkIdType count) {
        for (vtkIdType c = 0; c < count; ++c)
            if (offsets[c + 1] - offsets[c] != 3)
                return false;
        return true;
    });
}

EdgeSubdivisionResult subdivideChecked(vtkPolyData* mesh, const EdgeSubdivisionParams& params)
{
    EdgeSubdivisionResult result;
    const std::atomic<bool>* cancel = params.cancel;
    auto stop = [&result] {
        result.cancelled = true;
        return result;
    };
    Input src;
    if (!readInput(mesh, src, cancel))
        return stop();
    const std::size_t triangles = src.triangleCount();
    const double maxLength2 = params.maxEdgeLength * params.maxEdgeLength;
    std::vector<std::uint8_t> masks(triangles);
    if (!parallelChunks(triangles, cancel, [&](std::size_t t) { masks[t] = splitMask(src, t, maxLength2); }))
        return stop();
    Slots splits;
    splits.first.resize(triangles + 1);
    splits.first[0] = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        splits.first[t + 1] = splits.first[t] + static_cast<std::size_t>(std::popcount(masks[t]));
        result.splitTriangles += masks[t] != 0 ? 1 : 0;
    }
    if (!resolveSlots(src, masks, mesh, splits, cancel))
        return stop();
    std::vector<double> newXyz;
    vtkSmartPointer<vtkPoints> points = buildPoints(mesh, src, splits, newXyz, cancel);
    if (!points)
        return stop();
    std::vector<vtkIdType> offsets;
    vtkSmartPointer<vtkCellArray> polys = buildTriangles(src, masks, splits, newXyz, offsets, cancel);
    if (!polys)
        return stop();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    if (!copyAttributes(mesh, src, splits, offsets, out, cancel) || cancelled(cancel))
        return stop();
    result.mesh = out;
    return result;
}

} // namespace
} // namespace edge_split

EdgeSubdivisionResult subdivideLongEdges(vtkPolyData* mesh, const EdgeSubdivisionParams& params)
{
    EdgeSubdivisionResult result;
    if (!std::isfinite(params.maxEdgeLength) || !(params.maxEdgeLength > 0.0)) {
        result.failure = "edge subdivision: edge limit not finite and positive";
        return result;
    }
    if (mesh != nullptr && (mesh->GetNumberOfPoints() == 0 || polydata_cells::noCells(mesh->GetPolys()))) {
        result.mesh = vtkSmartPointer<vtkPolyData>::New();
        return result;
    }
    if (const std::string refusal = polydata_cells::meshRefusal(mesh); !refusal.empty()) {
        result.failure = "edge subdivision: " + refusal;
        return result;
    }
    const int type = mesh->GetPoints()->GetDataType();
    if (type != VTK_FLOAT && type != VTK_DOUBLE) {
        result.failure = "edge subdivision: points neither float nor double";
        return result;
    }
    if (!edge_split::onlyTriangles(mesh->GetPolys())) {
        result.failure = "edge subdivision: polygons other than triangles";
        return result;
    }
    if (cancelled(params.cancel)) {
        result.cancelled = true;
        return result;
    }
    try {
        return edge_split::subdivideChecked(mesh, params);
    } catch (const std::bad_alloc&) {
        result.failure = "edge subdivision: out of memory";
    } catch (const std::exception& e) {
        result.failure = std::string("edge subdivision: ") + e.what();
    }
    return result;
}

} // namespace geom
