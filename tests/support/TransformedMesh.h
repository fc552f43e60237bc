#pragma once

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace testsupport {

/// A new polydata: `mesh` moved by `transform` (the input is not changed).
inline vtkSmartPointer<vtkPolyData> transformedCopy(vtkPolyData* mesh, vtkAbstractTransform* transform)
{
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

/// A new polydata: `mesh` turned by `turnZDeg` about the z axis through the
/// origin, then shifted by (dx, dy, dz) mm.
inline vtkSmartPointer<vtkPolyData> turnedAndMoved(vtkPolyData* mesh, double turnZDeg, double dx, double dy, double dz)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->PostMultiply();
    transform->RotateZ(turnZDeg);
    transform->Translate(dx, dy, dz);
    return transformedCopy(mesh, transform);
}

/// A new polydata: the same surface with point i moved to id to[i] (`to` a
/// permutation of the point ids; the polygons keep their order and corners).
inline vtkSmartPointer<vtkPolyData> withPermutedPointIds(vtkPolyData* mesh, const std::vector<vtkIdType>& to)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(mesh->GetPoints()->GetDataType());
    points->SetNumberOfPoints(n);
    for (vtkIdType i = 0; i < n; ++i)
        points->SetPoint(to[static_cast<std::size_t>(i)], mesh->GetPoint(i));
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(count, ids);
        std::vector<vtkIdType> mapped(ids, ids + count);
        for (vtkIdType& id : mapped)
            id = to[static_cast<std::size_t>(id)];
        polys->InsertNextCell(count, mapped.data());
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

/// A new polydata: the same surface with its point ids permuted by a fixed
/// shuffle drawn from `seed` (the polygons keep their order and corners).
inline vtkSmartPointer<vtkPolyData> withShuffledPointIds(vtkPolyData* mesh, std::uint32_t seed)
{
    std::vector<vtkIdType> to(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    std::iota(to.begin(), to.end(), vtkIdType(0));
    std::shuffle(to.begin(), to.end(), std::mt19937(seed));
    return withPermutedPointIds(mesh, to);
}

/// `a` and `b` in one polydata, their points and faces side by side.
inline vtkSmartPointer<vtkPolyData> joined(vtkPolyData* a, vtkPolyData* b)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(a);
    append->AddInputData(b);
    append->Update();
    return append->GetOutput();
}

/// A copy of `mesh` with every polygon's winding reversed: a closed surface
/// turned inward, the cavity of a hollow solid.
inline vtkSmartPointer<vtkPolyData> turnedInward(vtkPolyData* mesh)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    std::vector<vtkIdType> face;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetPolys()->GetCellAtId(c, n, ids);
        face.assign(ids, ids + n);
        std::reverse(face.begin(), face.end());
        cells->InsertNextCell(n, face.data());
    }
    out->SetPolys(cells);
    return out;
}

} // namespace testsupport
