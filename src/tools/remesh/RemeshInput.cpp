/*
 * Prepares a surface for the remesh kernel and bounds the work spent on it. One part reduces input
 * to triangles, another samples edge lengths and answers with either their mean or 0, and a third
 * caps iterations by triangle count. The functions share no state.
 */
#include "tools/remesh/RemeshInput.h"
#include "tools/remesh/RemeshMath.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>

namespace remesh_detail {

using remesh_math::Vec3;

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* input)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(input);
    return copy;
}

vtkSmartPointer<vtkPolyData> triangleInput(vtkPolyData* input)
{
    auto shallow = vtkSmartPointer<vtkPolyData>::New();
    shallow->ShallowCopy(input);
    vtkCellArray* polys = shallow->GetPolys();
    const vtkIdType cells = shallow->GetNumberOfCells();
    // Compares the id total rather than visiting cells: ten triangles hold 30 ids, while nine
    // triangles and a quad hold 31 and go through the filter.
    const bool trianglesOnly = shallow->GetNumberOfVerts() == 0 && shallow->GetNumberOfLines() == 0
        && shallow->GetNumberOfStrips() == 0 && polys && polys->GetNumberOfCells() == cells
        && polys->GetNumberOfConnectivityIds() == 3 * cells;
    if (trianglesOnly)
        return shallow;
    auto filter = vtkSmartPointer<vtkTriangleFilter>::New();
    filter->SetInputData(shallow);
    filter->PassVertsOff();
    filter->PassLinesOff();
    filter->Update();
    vtkPolyData* out = filter->GetOutput();
    if (!out || out->GetNumberOfCells() == 0)
        return nullptr;
    auto triangulated = vtkSmartPointer<vtkPolyData>::New();
    triangulated->ShallowCopy(out);
    return triangulated;
}

double uniformMeanEdge(vtkPolyData* mesh)
{
    const vtkIdType cells = mesh->GetNumberOfCells();
    // Integer division keeps the stride at 1 up to 7,999 cells, so all of them are sampled; 8,000
    // cells give stride 2 and 4,000 samples.
    const vtkIdType stride = std::max<vtkIdType>(1, cells / 4000);
    vtkCellArray* polys = mesh->GetPolys();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    double sum = 0.0, sumSq = 0.0;
    long long count = 0;
    for (vtkIdType c = 0; c < cells; c += stride) {
        polys->GetCellAtId(c, ids);
        if (ids->GetNumberOfIds() != 3)
            continue;
        Vec3 p[3];
        for (int k = 0; k < 3; ++k)
            mesh->GetPoint(ids->GetId(k), p[k].data());
        for (int k = 0; k < 3; ++k) {
            const double l = remesh_math::distance(p[k], p[(k + 1) % 3]);
            if (l > 1e-12) {
                ++count;
                sum += l;
                sumSq += l * l;
            }
        }
    }
    if (count < 100)
        return 0.0;
    const double mean = sum / static_cast<double>(count);
    if (!(mean > 1e-12))
        return 0.0;
    // Rounding can push the variance of equal lengths just below zero; without the clamp the root
    // would be NaN and an even mesh would be rejected. Half the edges at 1.8 and half at 2.2 give
    // mean 2.0, deviation 0.2 and ratio 0.1, so 2.0 is returned.
    const double cv = std::sqrt(std::max(sumSq / static_cast<double>(count) - mean * mean, 0.0)) / mean;
    return cv < 0.18 ? mean : 0.0;
}

int iterationsFor(int requested, std::int64_t triangles)
{
    if (triangles > 1'000'000)
        return 1;
    // Strict comparison puts exactly 1,000,000 triangles here, where 5 asked becomes 1 and 0 stays
    // 0.
    if (triangles > 200'000)
        return requested > 0 ? 1 : requested;
    if (triangles > 80'000)
        return std::min(requested, 2);
    return requested;
}

} // namespace remesh_detail
