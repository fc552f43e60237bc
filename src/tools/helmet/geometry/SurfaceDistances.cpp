#include "tools/helmet/geometry/SurfaceDistances.h"

#include "tools/geom/ParallelSlots.h"

#include <vtkImplicitPolyDataDistance.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <tbb/parallel_for.h>

#include <cstdint>

namespace helmet::validation {

namespace {

template <typename PointAt>
std::vector<double> evaluate(std::int64_t count, vtkPolyData* surface, const PointAt& pointAt)
{
    std::vector<double> result(static_cast<std::size_t>(count), 0.0);
    if (count == 0 || !surface || surface->GetNumberOfPoints() == 0)
        return result;
    // Each function costs a copy of the surface and a locator over it: give
    // each enough queries to pay for that (a 60k-point liner against a 1M
    // scan runs on one function, a 300k-point head against a liner on all).
    const std::int64_t perSlot = std::max<std::int64_t>(2048, surface->GetNumberOfCells() / 16);
    const int slots = static_cast<int>(
        std::max<std::int64_t>(1, std::min<std::int64_t>(geom::parallelThreadCount(), count / perSlot)));
    double bounds[6];
    surface->GetBounds(bounds); // settles the cached bounds before the copies read them
    // Each function gets its own deep copy of the surface: setting the input
    // walks the cell arrays with their built-in traversal cursor, which two
    // threads must not share, and each builds its own locator and cell caches.
    std::vector<vtkSmartPointer<vtkImplicitPolyDataDistance>> functions(static_cast<std::size_t>(slots));
    tbb::parallel_for(0, slots, [&](int s) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(surface);
        auto function = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
        function->SetInput(copy);
        functions[static_cast<std::size_t>(s)] = function;
    });
    geom::parallelForSlots(0, count, slots, [&](int slot, std::int64_t i) {
        std::array<double, 3> p = pointAt(i);
        result[static_cast<std::size_t>(i)] = functions[static_cast<std::size_t>(slot)]->EvaluateFunction(p.data());
    });
    return result;
}

} // namespace

std::vector<double> signedPointSurfaceDistances(vtkPolyData* points, vtkPolyData* surface)
{
    if (!points)
        return {};
    vtkPoints* pts = points->GetPoints();
    const std::int64_t n = pts ? pts->GetNumberOfPoints() : 0;
    return evaluate(n, surface, [pts](std::int64_t i) {
        std::array<double, 3> p {};
        pts->GetPoint(static_cast<vtkIdType>(i), p.data());
        return p;
    });
}

std::vector<double> signedSurfaceDistances(const std::vector<std::array<double, 3>>& positions, vtkPolyData* surface)
{
    return evaluate(static_cast<std::int64_t>(positions.size()), surface,
        [&positions](std::int64_t i) { return positions[static_cast<std::size_t>(i)]; });
}

} // namespace helmet::validation
