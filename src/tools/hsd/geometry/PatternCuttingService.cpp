#include "tools/hsd/geometry/PatternCuttingService.h"
#include "scene/GeometryInputChecks.h"

#include "tools/geom/FieldRefinement.h"
#include "tools/geom/FilterCancel.h"
#include "tools/geom/OutlineEdgeMerge.h"
#include "tools/geom/ThreadPartition.h"
#include "tools/hsd/geometry/PatternField.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkClipPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <numbers>
#include <thread>
#include <span>
#include <vector>

namespace {

constexpr const char* kFieldArrayName = "PatternCutField";
constexpr std::size_t kCancelStride = 65536;
constexpr std::int64_t kTriangleBudget = 12'000'000;
constexpr int kMaxRefinementPasses = 7;

bool isCancelled(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

/// Triangulates `input` (a filter over a shallow copy, so the caller's object
/// is not touched) and keeps only the points and the polygon cells.
vtkSmartPointer<vtkPolyData> triangulatedSurface(vtkPolyData* input)
{
    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->ShallowCopy(input);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(source);
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(triangles->GetOutput()->GetPoints());
    surface->SetPolys(triangles->GetOutput()->GetPolys());
    return surface;
}

double meanEdgeLength(vtkPolyData* mesh)
{
    vtkPoints* points = mesh->GetPoints();
    vtkCellArray* polys = mesh->GetPolys();
    if (points == nullptr || polys == nullptr || polys->GetNumberOfCells() == 0)
        return 1.0;
    double area = 0.0;
    vtkIdType count = 0;
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        if (n != 3)
            continue;
        double a[3], b[3], c[3];
        points->GetPoint(ids[0], a);
        points->GetPoint(ids[1], b);
        points->GetPoint(ids[2], c);
        area += vtkTriangle::TriangleArea(a, b, c);
        ++count;
    }
    return count == 0 ? 1.0 : std::sqrt(2.0 * area / static_cast<double>(count));
}

double refinementLength(
    const std::vector<PatternPoint>& points, double radiusU, double radiusV, double refineLength)
{
    if (refineLength > 0.0)
        return refineLength;
    double minSize = std::min(radiusU, radiusV);
    bool anyRadius = false;
    for (const auto& p : points)
        if (p.radius > 0.0) {
            anyRadius = true;
            minSize = std::min(minSize, p.radius);
        }
    if (!anyRadius)
        minSize = 0.5 * (radiusU + radiusV);
    return 0.5 * minSize;
}

int refinementPasses(double meanEdge, double refine)
{
    if (!(refine > 0.0) || meanEdge <= 1.5 * refine)
        return 0;
    const int passes = static_cast<int>(std::ceil(std::log2(meanEdge / refine)));
    return std::clamp(passes, 1, kMaxRefinementPasses);
}

int workerThreads()
{
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    return hardware < 2 ? 1 : std::min(hardware - 1, 12);
}

/// The field at every point of `mesh` as the active scalars "PatternCutField".
/// False when cancelled.
bool evaluateFieldParallel(
    vtkPolyData* mesh, const hsd_detail::PatternField& field, int threads, const std::atomic<bool>* cancel)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    values->SetName(kFieldArrayName);
    values->SetNumberOfTuples(n);
    vtkPoints* points = mesh->GetPoints();
    double* out = values->GetPointer(0);
    hsd_detail::runPartitioned(static_cast<std::size_t>(n), threads, [&](std::size_t begin, std::size_t end) {
        double q[3];
        for (std::size_t i = begin; i < end; ++i) {
            if (i % kCancelStride == 0 && isCancelled(cancel))
                return;
            points->GetPoint(static_cast<vtkIdType>(i), q);
            out[i] = field.value(q);
        }
    });
    if (isCancelled(cancel))
        return false;
    mesh->GetPointData()->SetScalars(values);
    return true;
}

} // namespace

PatternFrame patternFrame(const std::array<double, 3>& normal)
{
    PatternFrame f;
    const double len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    const std::array<double, 3> z = len < 1e-9
        ? std::array<double, 3> {0.0, 0.0, 1.0}
        : std::array<double, 3> {normal[0] / len, normal[1] / len, normal[2] / len};
    const std::array<double, 3> a = std::fabs(z[0]) > 0.9 ? std::array<double, 3> {0.0, 1.0, 0.0}
                                                          : std::array<double, 3> {1.0, 0.0, 0.0};
    std::array<double, 3> u {a[1] * z[2] - a[2] * z[1], a[2] * z[0] - a[0] * z[2], a[0] * z[1] - a[1] * z[0]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    u = ul < 1e-9 ? std::array<double, 3> {1.0, 0.0, 0.0}
                  : std::array<double, 3> {u[0] / ul, u[1] / ul, u[2] / ul};
    f.n = z;
    f.u = u;
    f.v = {z[1] * u[2] - z[2] * u[1], z[2] * u[0] - z[0] * u[2], z[0] * u[1] - z[1] * u[0]};
    return f;
}

std::vector<std::array<double, 3>> patternOutline(
    const std::array<double, 3>& center, const std::array<double, 3>& normal, int n, double ru, double rv)
{
    std::vector<std::array<double, 3>> outline;
    if (n <= 0)
        return outline;
    const PatternFrame f = patternFrame(normal);
    const std::array<double, 3>& u = f.u;
    const std::array<double, 3>& v = f.v;
    outline.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / n;
        const double cu = ru * std::cos(angle), sv = rv * std::sin(angle);
        outline.push_back({center[0] + cu * u[0] + sv * v[0], center[1] + cu * u[1] + sv * v[1],
            center[2] + cu * u[2] + sv * v[2]});
    }
    return outline;
}

namespace {

/// A mesh in scale with finite points, finite openings and sizes, and
/// default semi-axes of 0 or more: the
/// field's index and the refinement compute integer cells from them.
bool usableInput(vtkPolyData* mesh, const std::vector<PatternPoint>& points, double radiusU, double radiusV,
    double refineLength)
{
    // A negative semi-axis has no outline (0 is an opening of no size, which
    // cuts nothing).
    if (!std::isfinite(radiusU) || !std::isfinite(radiusV) || !std::isfinite(refineLength) || radiusU < 0.0
        || radiusV < 0.0 || !geom::pointsUsable(mesh))
        return false;
    return std::all_of(points.begin(), points.end(), [](const PatternPoint& p) {
        return geom::finitePoint(p.position) && geom::finitePoint(p.normal) && std::isfinite(p.radius);
    });
}

/// Moves every field value of `mesh` that lies within `gap` of the clip
/// `level` to `gap` on its own side. A clip through a corner's near side puts
/// its new point next to that corner: edges of a few ten-thousandths of a
/// millimetre and triangles with a corner on the far edge, whose normals are
/// noise to every later step (a wall offset, a smoothing). With the values kept
/// off the level, every new point lies at least about `gap` from the corners
/// of its edge (the field is a distance: it changes at most as fast as the
/// position along an edge), and the outline moves by at most `gap`.
void keepValuesOffTheClipLevel(vtkPolyData* mesh, double level, double gap)
{
    auto* values = vtkDoubleArray::SafeDownCast(mesh->GetPointData()->GetArray(kFieldArrayName));
    if (values == nullptr || !(gap > 0.0))
        return;
    double* v = values->GetPointer(0);
    for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i)
        v[i] = keptOffTheClipLevel(v[i], level, gap);
}

/// The clipped surface with the short edges the clip left (shorter than
/// `tolerance`) near the openings' outlines collapsed
/// (geom::mergeShortEdgesAlongOutline on the field the clip carried along).
vtkSmartPointer<vtkPolyData> mergeAlongOutlines(vtkPolyData* clipped, double tolerance)
{
    auto* values = vtkDoubleArray::SafeDownCast(clipped->GetPointData()->GetArray(kFieldArrayName));
    const std::span<const double> field = values != nullptr
        ? std::span<const double>(values->GetPointer(0), static_cast<std::size_t>(values->GetNumberOfTuples()))
        : std::span<const double>();
    return geom::mergeShortEdgesAlongOutline(clipped, field, tolerance);
}

} // namespace

vtkSmartPointer<vtkPolyData> PatternCuttingService::cut(vtkSmartPointer<vtkPolyData> mesh,
    const std::vector<PatternPoint>& points, double radiusU, double radiusV, double refineLength,
    PatternShape shape, std::function<void(int)> progress, const std::atomic<bool>* cancel) const
{
    if (mesh == nullptr || points.empty())
        return mesh;
    if (!usableInput(mesh, points, radiusU, radiusV, refineLength))
        return nullptr;
    const auto report = [&progress](int percent) {
        if (progress)
            progress(percent);
    };
    const double meanSize = 0.5 * (radiusU + radiusV);
    try {
        auto work = triangulatedSurface(mesh);
        report(5);
        if (isCancelled(cancel))
            return nullptr;

        const hsd_detail::PatternField field(points, radiusU, radiusV, shape);
        const double refine = refinementLength(points, radiusU, radiusV, refineLength);
        const int threads = workerThreads();
        report(20);
        if (isCancelled(cancel))
            return nullptr;

        const int passes = refinementPasses(meanEdgeLength(work), refine);
        if (passes > 0) {
            std::vector<FieldFeature> features;
            features.reserve(field.openings().size());
            for (const auto& o : field.openings())
                features.push_back({o.center, o.boundRadius});
            auto refined = clipMeshByField(
                work, features, [&field](const double* q) { return field.value(q); }, passes, kTriangleBudget,
                1.5 * refine, cancel, threads);
            if (isCancelled(cancel))
                return nullptr;
            if (refined != nullptr)
                work = refined;
        }
        report(40);
        if (isCancelled(cancel))
            return nullptr;

        if (!evaluateFieldParallel(work, field, threads, cancel))
            return nullptr;
        const double level = -0.01 * meanSize;
        const double shortEdge = std::max(0.0, 0.005 * meanSize);
        keepValuesOffTheClipLevel(work, level, shortEdge);

        auto clip = vtkSmartPointer<vtkClipPolyData>::New();
        clip->SetInputData(work);
        clip->SetValue(level);
        clip->InsideOutOff();
        clip->GenerateClipScalarsOff();
        // The clip of a large mesh takes seconds: it polls the flag between
        // its progress reports, so a cancel ends it within a fraction of that.
        geom::abortWhenCancelled(clip, cancel);
        clip->Update();
        report(70);
        if (isCancelled(cancel))
            return nullptr;

        auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
        triangles->SetInputConnection(clip->GetOutputPort());
        geom::abortWhenCancelled(triangles, cancel);
        triangles->Update();
        report(85);
        if (isCancelled(cancel))
            return nullptr;

        auto result = mergeAlongOutlines(triangles->GetOutput(), shortEdge);
        report(95);
        return result;
    } catch (const std::exception&) {
        return nullptr;
    }
}
