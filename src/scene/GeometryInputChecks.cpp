/*
 * Decides whether points and parameters are fit for geometry work, and builds reduced copies of a
 * scan without stray points or debris. The finite and range checks read coordinates directly;
 * pointsUsable combines them with a bounding-box test. measuredHead groups faces into connected
 * shells, copies the largest and passes it to withoutFarPoints, which drops outliers and ends with
 * pointsUsable. Both reductions share one cell copier and report an old-to-new point map, where an
 * empty map means that ids are unchanged. Input meshes are not modified, and a null result mesh
 * means refusal.
 */
#include "scene/GeometryInputChecks.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <type_traits>
#include <vector>

namespace geom {

namespace {

// The flag is tested once per chunk, so a bad value at index 10 still costs the first 2048 values
// but none after them. The test relies on IEEE arithmetic; a build that assumes finite maths could
// reduce it to true.
template <typename T> bool valuesFiniteInOrder(const T* values, vtkIdType count)
{
    // Chunks without an exit inside run vectorised; v - v is 0 for every
    // finite v and NaN for infinities and NaN.
    constexpr vtkIdType kChunk = 2048;
    for (vtkIdType begin = 0; begin < count; begin += kChunk) {
        const vtkIdType end = std::min(count, begin + kChunk);
        bool finite = true;
        for (vtkIdType i = begin; i < end; ++i)
            finite &= values[i] - values[i] == T(0);
        if (!finite)
            return false;
    }
    return true;
}

/// valuesFiniteInOrder, a large array in parallel blocks (a scan's check
/// otherwise holds up the whole call on one thread); a block stops the rest
/// once it finds a value that is not finite.
template <typename T> bool valuesFinite(const T* values, vtkIdType count)
{
    constexpr vtkIdType kBlock = vtkIdType(1) << 16;
    // Up to 131,072 values, or 43,690 points, are checked on the calling thread, where starting
    // parallel work would not pay.
    if (count <= 2 * kBlock)
        return valuesFiniteInOrder(values, count);
    std::atomic<bool> finite {true};
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, count, kBlock), [&](const tbb::blocked_range<vtkIdType>& r) {
        // Relaxed order is enough: the flag guards no other data, and parallel_for waits for its
        // blocks before the final load. Blocks already running finish their own check.
        if (finite.load(std::memory_order_relaxed)
            && !valuesFiniteInOrder(values + r.begin(), r.end() - r.begin()))
            finite.store(false, std::memory_order_relaxed);
    });
    return finite.load();
}

/// Median of each coordinate and the 90th percentile of the distance to it,
/// estimated on at most 200,000 evenly strided points.
struct BulkEstimate {
    double centre[3] {0.0, 0.0, 0.0};
    double q90 = 0.0;
};

// Needs at least one point, since the median is read from the samples without a check, and finite
// coordinates, since NaN breaks the ordering nth_element relies on. withoutFarPoints ensures both
// before calling.
BulkEstimate estimateBulk(vtkPoints* points)
{
    BulkEstimate e;
    const vtkIdType n = points->GetNumberOfPoints();
    // Integer division keeps the stride at 1 up to 399,999 points and makes it 2 from 400,000, so
    // the sample can hold nearly 400,000 points.
    const vtkIdType stride = std::max<vtkIdType>(1, n / 200000);
    std::vector<double> c[3];
    for (vtkIdType i = 0; i < n; i += stride) {
        double p[3];
        points->GetPoint(i, p);
        for (int k = 0; k < 3; ++k)
            c[k].push_back(p[k]);
    }
    const std::size_t m = c[0].size();
    for (int k = 0; k < 3; ++k) {
        // A partial sort suffices for one rank. With an even count this takes the upper of the two
        // middle values: of 4 samples, the third smallest.
        std::nth_element(c[k].begin(), c[k].begin() + static_cast<std::ptrdiff_t>(m / 2), c[k].end());
        e.centre[k] = c[k][m / 2];
    }
    std::vector<double> d;
    d.reserve(m);
    for (vtkIdType i = 0; i < n; i += stride) {
        double p[3];
        points->GetPoint(i, p);
        d.push_back(std::hypot(p[0] - e.centre[0], p[1] - e.centre[1], p[2] - e.centre[2]));
    }
    // With 1000 samples this is index 900. With 10 or fewer it is the last index, so q90 is the
    // largest distance and no point can exceed a multiple of it.
    const std::size_t k90 = std::min(m - 1, static_cast<std::size_t>(0.9 * static_cast<double>(m)));
    std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(k90), d.end());
    e.q90 = d[k90];
    return e;
}

/// Copies the cells none of whose points is far, renumbering points (each
/// created on first use) and carrying point and cell data across.
struct NearCellCopy {
    vtkPolyData* input = nullptr;
    vtkPolyData* output = nullptr;
    vtkPoints* outPoints = nullptr;
    const std::vector<char>* far = nullptr;
    std::vector<vtkIdType> newId;
    vtkIdType inCell = 0; ///< cell ids run over verts, lines, polys, strips
    vtkIdType outCell = 0;

    void copy(vtkCellArray* source, vtkCellArray* target)
    {
        if (!source)
            return;
        std::vector<vtkIdType> ids;
        auto it = vtk::TakeSmartPointer(source->NewIterator());
        // inCell advances on skipped cells too, because it must stay the input's cell id for the
        // cell data copy below.
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++inCell) {
            vtkIdType count = 0;
            const vtkIdType* cell = nullptr;
            it->GetCurrentCell(count, cell);
            if (std::any_of(cell, cell + count,
                    [&](vtkIdType id) { return (*far)[static_cast<std::size_t>(id)] != 0; }))
                continue;
            ids.assign(cell, cell + count);
            for (vtkIdType& id : ids) {
                vtkIdType& mapped = newId[static_cast<std::size_t>(id)];
                // Points are created only for kept cells. If the first kept cell is (7, 3, 9),
                // these become 0, 1, 2; a following (3, 9, 4) becomes (1, 2, 3).
                if (mapped < 0) {
                    mapped = outPoints->InsertNextPoint(input->GetPoint(id));
                    output->GetPointData()->CopyData(input->GetPointData(), id, mapped);
                }
                id = mapped;
            }
            target->InsertNextCell(count, ids.data());
            output->GetCellData()->CopyData(input->GetCellData(), inCell, outCell++);
        }
    }
};

/// The cells of `mesh` none of whose points is marked in `drop`, with only
/// the points they use (renumbered in first use; `newIds` maps each input
/// point, -1 when gone) and the point and cell data carried over.
vtkSmartPointer<vtkPolyData> copyCellsWithout(
    vtkPolyData* mesh, const std::vector<char>& drop, std::vector<vtkIdType>& newIds)
{
    vtkPoints* points = mesh->GetPoints();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    auto outPoints = vtkSmartPointer<vtkPoints>::New();
    // Keeps the input's precision; the default float type would round double coordinates.
    outPoints->SetDataType(points->GetDataType());
    out->GetPointData()->CopyAllocate(mesh->GetPointData());
    out->GetCellData()->CopyAllocate(mesh->GetCellData());
    NearCellCopy copier {mesh, out, outPoints, &drop, std::vector<vtkIdType>(drop.size(), -1)};
    // vtkPolyData numbers its cells in this order, so the arrays must be copied in it for inCell
    // and outCell to match the cell data.
    vtkCellArray* inputs[4] = {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()};
    vtkSmartPointer<vtkCellArray> outputs[4];
    for (int k = 0; k < 4; ++k) {
        outputs[k] = vtkSmartPointer<vtkCellArray>::New();
        copier.copy(inputs[k], outputs[k]);
    }
    out->SetPoints(outPoints);
    if (outputs[0]->GetNumberOfCells() > 0)
        out->SetVerts(outputs[0]);
    if (outputs[1]->GetNumberOfCells() > 0)
        out->SetLines(outputs[1]);
    if (outputs[2]->GetNumberOfCells() > 0)
        out->SetPolys(outputs[2]);
    if (outputs[3]->GetNumberOfCells() > 0)
        out->SetStrips(outputs[3]);
    newIds = std::move(copier.newId);
    return out;
}

} // namespace

bool allPointsFinite(vtkPoints* points)
{
    if (!points || points->GetNumberOfPoints() == 0)
        return true;
    vtkDataArray* data = points->GetData();
    const vtkIdType count = data->GetNumberOfValues();
    if (auto* f = vtkFloatArray::SafeDownCast(data))
        return valuesFinite(f->GetPointer(0), count);
    if (auto* d = vtkDoubleArray::SafeDownCast(data))
        return valuesFinite(d->GetPointer(0), count);
    // Other storage types are read tuple by tuple, converted to double.
    double p[3];
    for (vtkIdType i = 0; i < data->GetNumberOfTuples(); ++i) {
        data->GetTuple(i, p);
        if (!valuesFinite(p, 3))
            return false;
    }
    return true;
}

bool allPointsFinite(const vtkPolyData* mesh)
{
    // The cast is there because GetPoints is not a const method; the mesh is only read.
    return !mesh || allPointsFinite(const_cast<vtkPolyData*>(mesh)->GetPoints());
}

bool finitePoint(const std::array<double, 3>& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

bool finiteInRange(double value, double lo, double hi)
{
    return std::isfinite(value) && value >= lo && value <= hi;
}

double clampFinite(double value, double lo, double hi, double fallback)
{
    // Infinities take the fallback too, not the nearer limit: with 0 to 90 and fallback 35, 120
    // gives 90 but infinity gives 35. NaN would pass through std::clamp unchanged. `lo` must not
    // exceed `hi`.
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

bool usablePoint(const std::array<double, 3>& p)
{
    return finiteInRange(p[0], -kMaxCoordinateMm, kMaxCoordinateMm)
        && finiteInRange(p[1], -kMaxCoordinateMm, kMaxCoordinateMm)
        && finiteInRange(p[2], -kMaxCoordinateMm, kMaxCoordinateMm);
}

bool allPointsUsable(const std::vector<std::array<double, 3>>& points)
{
    return std::all_of(
        points.begin(), points.end(), [](const std::array<double, 3>& p) { return usablePoint(p); });
}

void pointBounds(vtkPoints* points, double bounds[6])
{
    constexpr vtkIdType kSmall = vtkIdType(1) << 15;
    const vtkIdType n = points->GetNumberOfPoints();
    auto read = [&](const auto* values) {
        using Value = std::remove_cvref_t<decltype(*values)>;
        Value low[3], high[3];
        // Starting from the first point needs n > 0, which the caller of this lambda checks.
        // Minimum and maximum stay in the array's own type and are widened only at the end, which
        // is exact.
        for (int k = 0; k < 3; ++k)
            low[k] = high[k] = values[k];
        bool finite = true;
        for (vtkIdType i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                const Value v = values[3 * i + k];
                finite &= v - v == Value(0);
                low[k] = v < low[k] ? v : low[k];
                high[k] = v > high[k] ? v : high[k];
            }
        }
        if (!finite)
            return false; // left to GetBounds, whatever it makes of them
        for (int k = 0; k < 3; ++k) {
            bounds[2 * k] = static_cast<double>(low[k]);
            bounds[2 * k + 1] = static_cast<double>(high[k]);
        }
        return true;
    };
    vtkDataArray* data = points->GetData();
    bool done = false;
    if (n > 0 && n <= kSmall) {
        if (auto* f = vtkFloatArray::SafeDownCast(data))
            done = read(f->GetPointer(0));
        else if (auto* d = vtkDoubleArray::SafeDownCast(data))
            done = read(d->GetPointer(0));
    }
    // Covers empty sets, more than 32,768 points, other storage types and non-finite values.
    if (!done)
        points->GetBounds(bounds);
}

bool pointsUsable(vtkPoints* points)
{
    // Must come before the bounds test: comparisons with NaN are false, so a NaN bound would pass
    // every limit below.
    if (!allPointsFinite(points))
        return false;
    if (!points || points->GetNumberOfPoints() == 0)
        return true;
    double b[6];
    pointBounds(points, b);
    for (int k = 0; k < 3; ++k) {
        // Position and size are limited separately. A 300 mm scan lying 5,000,000 mm from the
        // origin passes, while a box from 0 to 12,000 mm fails on its extent.
        if (std::abs(b[2 * k]) > kMaxCoordinateMm || std::abs(b[2 * k + 1]) > kMaxCoordinateMm
            || b[2 * k + 1] - b[2 * k] > kMaxExtentMm)
            return false;
    }
    return true;
}

bool pointsUsable(const vtkPolyData* mesh)
{
    return !mesh || pointsUsable(const_cast<vtkPolyData*>(mesh)->GetPoints());
}

NearMesh withoutFarPoints(vtkPolyData* mesh)
{
    NearMesh result {mesh, 0};
    if (!mesh || !allPointsFinite(mesh)) {
        result.mesh = nullptr;
        return result;
    }
    vtkPoints* points = mesh->GetPoints();
    // Under four points there is no bulk to judge by, so nothing is dropped and the set is only
    // accepted or refused as a whole.
    if (!points || points->GetNumberOfPoints() < 4) {
        if (!pointsUsable(mesh))
            result.mesh = nullptr;
        return result;
    }
    const BulkEstimate bulk = estimateBulk(points);
    // A zero q90 means that about nine in ten sampled points coincide with the median. The limit
    // would then be zero and every other point would count as far.
    if (!(bulk.q90 > 0.0)) {
        if (!pointsUsable(mesh))
            result.mesh = nullptr;
        return result;
    }
    // With a q90 of 150 mm the limit is 600 mm, so a vertex 1000 mm from the median is far.
    const double limit = kFarPointFactor * bulk.q90;
    const vtkIdType n = points->GetNumberOfPoints();
    std::vector<char> far(static_cast<std::size_t>(n), 0);
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        if (std::hypot(p[0] - bulk.centre[0], p[1] - bulk.centre[1], p[2] - bulk.centre[2]) > limit) {
            far[static_cast<std::size_t>(i)] = 1;
            ++result.farPointCount;
        }
    }
    // The caller's own mesh is handed back, not a copy, and newIds stays empty because the ids
    // still hold.
    if (result.farPointCount == 0) {
        if (!pointsUsable(mesh))
            result.mesh = nullptr;
        return result;
    }

    std::vector<vtkIdType> newIds;
    vtkSmartPointer<vtkPolyData> out = copyCellsWithout(mesh, far, newIds);
    // On refusal the far count and the map are still filled in. A copy left without points counts
    // as usable, so the mesh can be non-null and empty.
    result.mesh = pointsUsable(out) ? out : nullptr;
    result.newIds = std::move(newIds);
    return result;
}

namespace {

/// Connected face shells of `mesh`: for each point the shell it belongs to
/// (its union-find root), and for each root the number of faces.
struct FaceShells {
    std::vector<vtkIdType> root;
    // Filled at root indices only and 0 elsewhere, so a non-zero entry stands for exactly one
    // shell.
    std::vector<vtkIdType> faces;
};

vtkIdType findRoot(std::vector<vtkIdType>& parent, vtkIdType i)
{
    while (parent[static_cast<std::size_t>(i)] != i) {
        // Path halving: each visited point is linked to its grandparent, which shortens later
        // searches. In the chain 5, 4, 3, 2 with root 2, a search from 5 links 5 to 3 and returns
        // 2.
        parent[static_cast<std::size_t>(i)]
            = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        i = parent[static_cast<std::size_t>(i)];
    }
    return i;
}

/// Calls fn(count, ids) for every polygon and strip of `mesh`.
template <typename Fn> void forEachFace(vtkPolyData* mesh, Fn&& fn)
{
    for (vtkCellArray* cells : {mesh->GetPolys(), mesh->GetStrips()}) {
        if (!cells)
            continue;
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(count, ids);
            fn(count, ids);
        }
    }
}

FaceShells faceShells(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    FaceShells shells;
    shells.root.resize(static_cast<std::size_t>(n));
    std::iota(shells.root.begin(), shells.root.end(), vtkIdType(0));
    // Joins happen through shared point ids only, so faces that touch at duplicate points with
    // different ids stay separate. Triangles (0,1,2), (2,3,4) and (5,6,7) give roots 0 and 5.
    forEachFace(mesh, [&](vtkIdType count, const vtkIdType* ids) {
        for (vtkIdType k = 1; k < count; ++k)
            shells.root[static_cast<std::size_t>(findRoot(shells.root, ids[k]))]
                = findRoot(shells.root, ids[0]);
    });
    shells.faces.assign(static_cast<std::size_t>(n), 0);
    // Counted in a second pass, because a root can still be merged into another one during the
    // first. The triangles above give faces[0] = 2 and faces[5] = 1.
    forEachFace(mesh, [&](vtkIdType count, const vtkIdType* ids) {
        if (count > 0)
            ++shells.faces[static_cast<std::size_t>(findRoot(shells.root, ids[0]))];
    });
    // Flattens the forest, so callers can read root[i] directly without findRoot.
    for (vtkIdType i = 0; i < n; ++i)
        shells.root[static_cast<std::size_t>(i)] = findRoot(shells.root, i);
    return shells;
}

} // namespace

int faceShellCount(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPoints())
        return 0;
    const FaceShells shells = faceShells(mesh);
    return static_cast<int>(
        std::count_if(shells.faces.begin(), shells.faces.end(), [](vtkIdType f) { return f > 0; }));
}

NearMesh measuredHead(vtkPolyData* mesh)
{
    // Null, non-finite and pointless meshes go straight to withoutFarPoints, which refuses or
    // returns them by its own rules; the shell search below needs real points.
    if (!mesh || !allPointsFinite(mesh) || !mesh->GetPoints())
        return withoutFarPoints(mesh);
    const FaceShells shells = faceShells(mesh);
    vtkIdType best = -1;
    int shellCount = 0;
    for (std::size_t r = 0; r < shells.faces.size(); ++r) {
        if (shells.faces[r] == 0)
            continue;
        ++shellCount;
        // The strict comparison keeps the lowest root index among shells with equally many faces.
        if (best < 0 || shells.faces[r] > shells.faces[static_cast<std::size_t>(best)])
            best = static_cast<vtkIdType>(r);
    }
    // With a single shell the input goes on uncopied, so newIds can stay empty.
    if (shellCount <= 1)
        return withoutFarPoints(mesh);

    // Points of the other face shells go; points on no face stay for the far-point check.
    std::vector<char> other(shells.root.size(), 0);
    for (std::size_t i = 0; i < shells.root.size(); ++i) {
        const vtkIdType r = shells.root[i];
        // A point on no face is its own root with a face count of 0, so it is not marked, and
        // vertex or line cells made of such points are kept. Points that no cell uses are still
        // left behind by the copy.
        other[i] = r != best && shells.faces[static_cast<std::size_t>(r)] > 0;
    }
    std::vector<vtkIdType> shellIds;
    vtkSmartPointer<vtkPolyData> shell = copyCellsWithout(mesh, other, shellIds);
    // farPointCount therefore covers the kept shell's copy only; points of the shells set aside
    // are not in it.
    NearMesh result = withoutFarPoints(shell);
    result.setAsideShellCount = shellCount - 1;
    // Chains the two maps into one from the input: if point 12 became 5 in the shell and 5 became
    // 3 in the second copy, 12 maps to 3. A point already gone is -1 and must not be used as an
    // index. An empty second map leaves the shell ids valid as they are.
    if (!result.newIds.empty()) {
        for (vtkIdType& id : shellIds)
            id = id < 0 ? -1 : result.newIds[static_cast<std::size_t>(id)];
    }
    result.newIds = std::move(shellIds);
    return result;
}

} // namespace geom
