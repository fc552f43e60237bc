// Self-intersection detection and voxel repair of mesh::MeshLoadService.
// oneTBB first: Qt's keyword macros (pulled in through Lang.h) clash with it.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "scene/MeshLoadService.h"

#include "scene/Lang.h"
#include "scene/SurfaceCleanup.h"
#include "scene/TriangleBins.h"
#include "scene/VoxelDistanceField.h"

#include <vtkContourFilter.h>
#include <vtkIdList.h>
#include <vtkImageData.h>
#include <vtkIntersectionPolyDataFilter.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <vector>
#include <chrono>
#include <mutex>
#include <cmath>

namespace mesh {

namespace {

constexpr double kBoundsPad = 1e-6;      // mm; widening of each triangle's box
constexpr double kTriangleTolerance = 1e-6;
constexpr int kTrianglesPerBin = 16;
constexpr int kProgressStep = 2;         // percent

constexpr double kVoxelsPerLongestEdge = 256.0;
constexpr double kMarginFraction = 0.05;
constexpr int kMinSamples = 8;
// Distances are exact up to 4 voxels from the surface; farther samples hold
// that value, well above the half-voxel iso value.
constexpr double kDistanceReachVoxels = 4.0;

struct SharedCounters {
    std::atomic<std::int64_t> intersecting{0};
    std::atomic<std::int64_t> tested{0};
    std::atomic<std::int64_t> processed{0};
    std::atomic<int> lastPercent{-1};
    std::mutex deliveryMutex;
    int delivered = -1; ///< guarded by deliveryMutex
};

/// Reports `percent` when it is at least kProgressStep above the last report;
/// of several threads racing, one wins and the others re-check. Delivery is
/// serialised so that a slow winner never reports after a newer value.
void reportProgress(SharedCounters& counters, int percent, const std::function<void(int)>& progress)
{
    int last = counters.lastPercent.load();
    while (percent >= last + kProgressStep) {
        if (counters.lastPercent.compare_exchange_weak(last, percent)) {
            std::lock_guard lock(counters.deliveryMutex);
            if (percent > counters.delivered) {
                counters.delivered = percent;
                progress(percent);
            }
            return;
        }
    }
}

/// The mesh as flat arrays the parallel test reads: point coordinates, the
/// point ids of each triangle (-1 for cells that are not triangles) and each
/// triangle's box.
struct TriangleTable {
    std::vector<double> xyz;
    std::vector<std::array<vtkIdType, 3>> ids;
    std::vector<TriangleBins::Box> boxes;
    std::vector<char> binned; ///< a triangle with finite corners
    double areaSum = 0.0;

    const double* point(vtkIdType id) const { return &xyz[std::size_t(id) * 3]; }
};

double triangleArea(const double* a, const double* b, const double* c)
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

TriangleTable tabulate(vtkPolyData* mesh)
{
    TriangleTable table;
    const vtkIdType points = mesh->GetNumberOfPoints();
    table.xyz.resize(std::size_t(points) * 3);
    for (vtkIdType p = 0; p < points; ++p)
        mesh->GetPoint(p, &table.xyz[std::size_t(p) * 3]);
    const vtkIdType cells = mesh->GetNumberOfCells();
    table.ids.assign(std::size_t(cells), {-1, -1, -1});
    table.boxes.resize(std::size_t(cells));
    table.binned.assign(std::size_t(cells), 0);
    auto cellIds = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < cells; ++c) {
        mesh->GetCellPoints(c, cellIds);
        if (cellIds->GetNumberOfIds() != 3)
            continue;
        auto& tri = table.ids[std::size_t(c)];
        tri = {cellIds->GetId(0), cellIds->GetId(1), cellIds->GetId(2)};
        auto& box = table.boxes[std::size_t(c)];
        bool finite = true;
        for (int a = 0; a < 3; ++a) {
            const double x0 = table.point(tri[0])[a], x1 = table.point(tri[1])[a], x2 = table.point(tri[2])[a];
            box[std::size_t(2 * a)] = std::min({x0, x1, x2});
            box[std::size_t(2 * a + 1)] = std::max({x0, x1, x2});
            finite = finite && std::isfinite(x0) && std::isfinite(x1) && std::isfinite(x2);
        }
        table.binned[std::size_t(c)] = finite;
        if (finite)
            table.areaSum += triangleArea(table.point(tri[0]), table.point(tri[1]), table.point(tri[2]));
    }
    return table;
}

TriangleBins::Box widenedBox(const TriangleBins::Box& box)
{
    TriangleBins::Box w = box;
    for (int a = 0; a < 3; ++a) {
        w[std::size_t(2 * a)] -= kBoundsPad;
        w[std::size_t(2 * a + 1)] += kBoundsPad;
    }
    return w;
}

bool boxesOverlap(const TriangleBins::Box& a, const TriangleBins::Box& b)
{
    return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3] && a[4] <= b[5] && b[4] <= a[5];
}

/// The candidate test of one chunk of triangles, with its own scratch list.
class TriangleRangeTester {
public:
    TriangleRangeTester(const TriangleTable& table, const TriangleBins& bins, SharedCounters& counters,
                        const std::function<void(int)>& progress, const std::atomic<bool>* cancel)
        : m_table(table), m_bins(bins), m_counters(counters), m_progress(progress), m_cancel(cancel)
    {
    }

    void operator()(const tbb::blocked_range<std::size_t>& range) const
    {
        std::vector<std::uint32_t> candidates;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            if (m_cancel && m_cancel->load(std::memory_order_relaxed))
                return;
            if (m_table.ids[i][0] < 0)
                continue; // not a triangle: neither processed nor counted for progress
            if (m_table.binned[i])
                testCandidates(i, candidates);
            const std::int64_t before = m_counters.processed.fetch_add(1);
            if (m_progress)
                reportProgress(m_counters, int(((before + 1) * 100) / std::int64_t(m_table.ids.size())),
                               m_progress);
        }
    }

private:
    void testCandidates(std::size_t i, std::vector<std::uint32_t>& candidates) const
    {
        const auto& own = m_table.ids[i];
        const TriangleBins::Box box = widenedBox(m_table.boxes[i]);
        m_bins.query(box, candidates);
        double a[3][3], b[3][3];
        for (int k = 0; k < 3; ++k)
            std::copy_n(m_table.point(own[std::size_t(k)]), 3, a[k]);
        for (const std::uint32_t j : candidates) {
            if (j <= i)
                continue; // each pair once, from its lower id
            const auto& other = m_table.ids[j];
            const bool sharesVertex = std::find_first_of(other.begin(), other.end(), own.begin(), own.end())
                                      != other.end();
            if (sharesVertex || !boxesOverlap(box, m_table.boxes[j]))
                continue;
            m_counters.tested.fetch_add(1, std::memory_order_relaxed);
            for (int k = 0; k < 3; ++k)
                std::copy_n(m_table.point(other[std::size_t(k)]), 3, b[k]);
            int coplanar = 0;
            double pt1[3], pt2[3], surfaceId[2];
            if (vtkIntersectionPolyDataFilter::TriangleTriangleIntersection(a[0], a[1], a[2], b[0], b[1], b[2],
                                                                            coplanar, pt1, pt2, surfaceId,
                                                                            kTriangleTolerance)
                == 1)
                m_counters.intersecting.fetch_add(1, std::memory_order_relaxed);
        }
    }

    const TriangleTable& m_table;
    const TriangleBins& m_bins;
    SharedCounters& m_counters;
    const std::function<void(int)>& m_progress;
    const std::atomic<bool>* m_cancel;
};

std::string translated(const char* key) { return Lang::tr(key).toStdString(); }

/// The sampling grid of the repair: voxel size = longest edge / 256 (so the
/// grid stays near 282 samples along that edge whatever the scan's size), a
/// 5 % margin on every side, at least 8 samples per axis.
DistanceFieldGrid repairGrid(const double b[6], double longest)
{
    const double voxel = longest / kVoxelsPerLongestEdge;
    const double margin = kMarginFraction * longest;
    DistanceFieldGrid grid;
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = b[2 * axis + 1] - b[2 * axis] + 2.0 * margin;
        grid.dimensions[axis] = std::max(kMinSamples, int(std::ceil(extent / voxel)));
        grid.bounds[2 * axis] = b[2 * axis] - margin;
        grid.bounds[2 * axis + 1] = b[2 * axis + 1] + margin;
    }
    grid.reach = kDistanceReachVoxels * voxel;
    return grid;
}

vtkSmartPointer<vtkPolyData> trianglesOf(vtkPolyData* input)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(input);
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    return triangles->GetOutput();
}

} // namespace

SelfIntersectionReport MeshLoadService::detectSelfIntersections(vtkPolyData* polyData,
                                                                std::function<void(int)> progress,
                                                                const std::atomic<bool>* cancel) const
{
    SelfIntersectionReport report;
    if (!polyData || polyData->GetNumberOfCells() == 0)
        return report;
    vtkSmartPointer<vtkPolyData> copy = copyPolyDataGeometry(polyData);
    if (!copy->GetPoints() || copy->GetNumberOfCells() == 0)
        return report;
    copy->BuildCells();

    const auto start = std::chrono::steady_clock::now();
    const TriangleTable table = tabulate(copy);
    const TriangleBins bins(table.boxes, table.binned, table.areaSum, kTrianglesPerBin);

    SharedCounters counters;
    const std::size_t n = table.ids.size();
    const std::size_t threads = std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
    const std::size_t grain = std::max<std::size_t>(1, n / (4 * threads));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, grain),
                      TriangleRangeTester(table, bins, counters, progress, cancel));
    if (cancel && cancel->load())
        return {};

    report.intersectingPairs = counters.intersecting.load();
    report.testedPairs = counters.tested.load();
    report.processedTriangles = counters.processed.load();
    report.hasIntersections = report.intersectingPairs > 0;
    report.elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (progress)
        progress(100);
    return report;
}

vtkSmartPointer<vtkPolyData> MeshLoadService::repairSelfIntersectionsVoxel(vtkPolyData* polyData)
{
    lastError.clear();
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        lastError = translated("sys_mesh_repair_empty");
        return nullptr;
    }
    double b[6];
    polyData->GetBounds(b);
    const double longest = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    if (!(longest > 0.0) || !std::isfinite(longest)) {
        lastError = translated("sys_mesh_voxel_invalid_bounds");
        return nullptr;
    }

    // Unsigned distance on the grid, then the surface half a voxel out.
    vtkSmartPointer<vtkImageData> field = unsignedDistanceField(trianglesOf(polyData), repairGrid(b, longest));
    if (!field) {
        lastError = translated("sys_mesh_voxel_invalid_bounds");
        return nullptr;
    }
    auto contour = vtkSmartPointer<vtkContourFilter>::New();
    contour->SetInputData(field);
    contour->SetValue(0, 0.5 * longest / kVoxelsPerLongestEdge);
    contour->Update();
    // A closed input gives an outer and an inner sheet; the outer one is larger.
    vtkSmartPointer<vtkPolyData> result = cleanTriangulate(
        contour->GetOutput(), {.largestRegionOnly = true, .normals = true, .autoOrientNormals = true});
    if (result->GetNumberOfCells() > 0)
        return result;
    lastError = translated("sys_mesh_voxel_result_empty");
    return nullptr;
}

} // namespace mesh
