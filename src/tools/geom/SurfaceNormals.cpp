#include "tools/geom/SurfaceNormals.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolygon.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace geom {

bool isOrientedManifold(vtkCellArray* polys, vtkIdType n)
{
    std::vector<std::size_t> start(static_cast<std::size_t>(n) + 1, 0);
    auto forEachEdge = [&](auto&& visit) {
        auto it = vtk::TakeSmartPointer(polys->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType npts = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(npts, ids);
            for (vtkIdType i = 0; i < npts; ++i)
                visit(ids[i], ids[(i + 1) % npts]);
        }
    };
    forEachEdge([&](vtkIdType a, vtkIdType b) { ++start[static_cast<std::size_t>(std::min(a, b)) + 1]; });
    for (std::size_t v = 1; v < start.size(); ++v)
        start[v] += start[v - 1];
    // Each entry: the upper end times two, plus one when the edge runs upward.
    std::vector<vtkIdType> entries(start.back());
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    forEachEdge([&](vtkIdType a, vtkIdType b) {
        entries[fill[static_cast<std::size_t>(std::min(a, b))]++] = 2 * std::max(a, b) + (a < b ? 1 : 0);
    });
    std::atomic<bool> ok {true};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, static_cast<std::size_t>(n), 8192),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t v = r.begin(); v < r.end() && ok.load(std::memory_order_relaxed); ++v) {
                for (std::size_t j = start[v]; j < start[v + 1]; ++j) {
                    int same = 0, other = 0;
                    for (std::size_t k = start[v]; k < start[v + 1]; ++k) {
                        same += entries[k] == entries[j] ? 1 : 0;
                        other += entries[k] == (entries[j] ^ 1) ? 1 : 0;
                    }
                    if (same > 1 || other > 1)
                        ok = false;
                }
            }
        });
    return ok;
}

vtkSmartPointer<vtkFloatArray> summedPolygonNormals(vtkPolyData* surface)
{
    const vtkIdType n = surface->GetNumberOfPoints();
    std::vector<double> sum(static_cast<std::size_t>(n) * 3, 0.0);
    vtkPoints* points = surface->GetPoints();
    auto it = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(npts, ids);
        double normal[3];
        vtkPolygon::ComputeNormal(points, static_cast<int>(npts), ids, normal);
        for (vtkIdType i = 0; i < npts; ++i) {
            double* s = sum.data() + 3 * ids[i];
            s[0] += normal[0];
            s[1] += normal[1];
            s[2] += normal[2];
        }
    }
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(n);
    float* out = normals->GetPointer(0);
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, n, 16384), [&](const tbb::blocked_range<vtkIdType>& r) {
        for (vtkIdType i = r.begin(); i < r.end(); ++i) {
            double* s = sum.data() + 3 * i;
            vtkMath::Normalize(s);
            for (int k = 0; k < 3; ++k)
                out[3 * i + k] = static_cast<float>(s[k]);
        }
    });
    return normals;
}

} // namespace geom
