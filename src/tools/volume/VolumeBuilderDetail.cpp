#include "tools/volume/VolumeBuilderDetail.h"

#include "tools/geom/FilterCancel.h"
#include "tools/geom/SerialVtkSmp.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCleanPolyData.h>

#include <algorithm>

namespace volume::pipeline::builder_detail {

double triangleArea(const Vec& a, const Vec& b, const Vec& c)
{
    const Vec e1 = sub(b, a), e2 = sub(c, a);
    return 0.5 * length(cross(e1, e2));
}

PointCells buildPointCells(vtkPolyData* mesh)
{
    PointCells links;
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    links.start.assign(n + 1, 0);
    vtkCellArray* polys = mesh->GetPolys();
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    std::size_t cellIndex = 0;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++cellIndex) {
        vtkIdType k = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(k, ids);
        links.cellStart.push_back(links.cellIds.size());
        links.cellIds.insert(links.cellIds.end(), ids, ids + k);
        for (vtkIdType m = 0; m < k; ++m)
            ++links.start[static_cast<std::size_t>(ids[m]) + 1];
    }
    links.cellStart.push_back(links.cellIds.size());
    for (std::size_t i = 0; i < n; ++i)
        links.start[i + 1] += links.start[i];
    links.cells.resize(links.start[n]);
    std::vector<std::size_t> fill(links.start.begin(), links.start.end() - 1);
    for (std::size_t c = 0; c + 1 < links.cellStart.size(); ++c)
        for (std::size_t e = links.cellStart[c]; e < links.cellStart[c + 1]; ++e)
            links.cells[fill[static_cast<std::size_t>(links.cellIds[e])]++] = c;
    return links;
}

std::vector<Vec> readPoints(vtkPolyData* mesh)
{
    std::vector<Vec> out(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    for (std::size_t i = 0; i < out.size(); ++i)
        mesh->GetPoint(static_cast<vtkIdType>(i), out[i].data());
    return out;
}

void writePoints(vtkPolyData* mesh, const std::vector<Vec>& positions)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(positions.size()));
    for (std::size_t i = 0; i < positions.size(); ++i)
        points->SetPoint(static_cast<vtkIdType>(i), positions[i].data());
    mesh->SetPoints(points);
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

vtkSmartPointer<vtkPolyData> mergeCoincidentPoints(vtkPolyData* mesh, const std::atomic<bool>* cancel)
{
    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->ShallowCopy(mesh);
    auto clean = vtkSmartPointer<vtkStaticCleanPolyData>::New();
    clean->SetInputData(source);
    clean->ToleranceIsAbsoluteOff();
    clean->SetTolerance(1e-6);
    geom::abortWhenCancelled(clean, cancel);
    // VTK 9.1's threaded merge sometimes leaves exactly coincident points apart.
    geom::runWithSerialVtkSmp([&clean] { clean->Update(); });
    vtkSmartPointer<vtkPolyData> out = clean->GetOutput();
    return out;
}

} // namespace volume::pipeline::builder_detail
