// Shell analysis and duplicate-shell repair of mesh::MeshLoadService.
#include "scene/MeshLoadService.h"

#include "scene/Lang.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkIntArray.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSelectEnclosedPoints.h>
#include <vtkTriangleFilter.h>

#include <algorithm>

namespace mesh {

namespace {

vtkSmartPointer<vtkPolyData> cleaned(vtkPolyData* input)
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(input);
    clean->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(clean->GetOutput());
    return result;
}

double surfaceAreaOf(vtkPolyData* shell)
{
    if (shell->GetNumberOfCells() == 0)
        return 0.0;
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(shell);
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    if (triangles->GetOutput()->GetNumberOfPolys() == 0)
        return 0.0;
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputConnection(triangles->GetOutputPort());
    mass->Update();
    return mass->GetSurfaceArea();
}

ShellInfo measureShell(vtkPolyData* shell, int regionId, vtkIdType totalCells)
{
    ShellInfo info;
    info.regionId = regionId;
    info.cellCount = shell->GetNumberOfCells();
    info.pointCount = shell->GetNumberOfPoints();
    info.surfaceArea = surfaceAreaOf(shell);
    shell->GetBounds(info.bounds.data());
    if (info.pointCount > 0) {
        double p[3];
        for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
            shell->GetPoint(i, p);
            for (int k = 0; k < 3; ++k)
                info.centroid[std::size_t(k)] += p[k];
        }
        for (double& c : info.centroid)
            c /= double(info.pointCount);
    }
    info.cellFraction = double(info.cellCount) / double(std::max<vtkIdType>(totalCells, 1));
    return info;
}

/// The cells `cellIds` of `source` as a new polydata holding only the points
/// they use (cell kinds kept). `pointMap` has one entry per source point, all
/// -1 on entry and on return.
vtkSmartPointer<vtkPolyData> gatherCells(vtkPolyData* source, const std::vector<vtkIdType>& cellIds,
                                         std::vector<vtkIdType>& pointMap)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(source->GetPoints()->GetDataType());
    result->AllocateEstimate(vtkIdType(cellIds.size()), 3);
    std::vector<vtkIdType> used;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    std::vector<vtkIdType> mapped;
    for (vtkIdType cellId : cellIds) {
        source->GetCellPoints(cellId, ids);
        mapped.resize(std::size_t(ids->GetNumberOfIds()));
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            vtkIdType& target = pointMap[std::size_t(ids->GetId(k))];
            if (target < 0) {
                target = points->InsertNextPoint(source->GetPoint(ids->GetId(k)));
                used.push_back(ids->GetId(k));
            }
            mapped[std::size_t(k)] = target;
        }
        result->InsertNextCell(source->GetCellType(cellId), ids->GetNumberOfIds(), mapped.data());
    }
    for (vtkIdType id : used)
        pointMap[std::size_t(id)] = -1;
    result->SetPoints(points);
    return result;
}

/// Shells from the region colouring of one connectivity pass: one cell list
/// per region, each gathered and cleaned. Empty when there is no usable
/// "RegionId" cell array (the caller then falls back to region extraction).
bool shellsFromColouring(vtkPolyData* coloured, int regionCount, std::vector<ShellInfo>& shells,
                         std::vector<vtkSmartPointer<vtkPolyData>>& geometry)
{
    vtkDataArray* regions = coloured->GetCellData() ? coloured->GetCellData()->GetArray("RegionId") : nullptr;
    if (!vtkIdTypeArray::SafeDownCast(regions) && !vtkIntArray::SafeDownCast(regions))
        return false;
    std::vector<std::vector<vtkIdType>> cellsOfRegion(static_cast<std::size_t>(regionCount));
    const vtkIdType cellCount = coloured->GetNumberOfCells();
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const auto r = static_cast<vtkIdType>(regions->GetComponent(c, 0));
        if (r >= 0 && r < regionCount)
            cellsOfRegion[std::size_t(r)].push_back(c);
    }
    const vtkIdType total = std::max<vtkIdType>(cellCount, 1);
    std::vector<vtkIdType> pointMap(std::size_t(coloured->GetNumberOfPoints()), -1);
    coloured->BuildCells();
    for (int r = 0; r < regionCount; ++r) {
        if (cellsOfRegion[std::size_t(r)].empty())
            continue;
        auto shell = cleaned(gatherCells(coloured, cellsOfRegion[std::size_t(r)], pointMap));
        if (shell->GetNumberOfCells() == 0)
            continue;
        shells.push_back(measureShell(shell, r, total));
        geometry.push_back(shell);
    }
    return true;
}

void shellsByExtraction(vtkPolyData* copy, int regionCount, std::vector<ShellInfo>& shells,
                        std::vector<vtkSmartPointer<vtkPolyData>>& geometry)
{
    const vtkIdType total = std::max<vtkIdType>(copy->GetNumberOfCells(), 1);
    for (int r = 0; r < regionCount; ++r) {
        auto shell = MeshLoadService::extractShellRegion(copy, r);
        if (!shell || shell->GetNumberOfCells() == 0)
            continue;
        shells.push_back(measureShell(shell, r, total));
        geometry.push_back(shell);
    }
}

/// Marks the shells after the first whose centroid lies inside `largest`.
void markEnclosedShells(vtkPolyData* largest, ShellAnalysis& analysis)
{
    auto centroids = vtkSmartPointer<vtkPoints>::New();
    for (std::size_t k = 1; k < analysis.shells.size(); ++k)
        centroids->InsertNextPoint(analysis.shells[k].centroid.data());
    auto probe = vtkSmartPointer<vtkPolyData>::New();
    probe->SetPoints(centroids);
    auto enclosed = vtkSmartPointer<vtkSelectEnclosedPoints>::New();
    enclosed->SetInputData(probe);
    enclosed->SetSurfaceData(largest);
    enclosed->SetTolerance(1e-6);
    enclosed->Update();
    for (std::size_t k = 1; k < analysis.shells.size(); ++k) {
        const bool inside = enclosed->IsInside(vtkIdType(k - 1)) != 0;
        analysis.shells[k].insideLargest = inside;
        analysis.hasEnclosedShells = analysis.hasEnclosedShells || inside;
    }
}

/// Sorts the shells by cell count, most first (equal counts keep their
/// order), and returns the geometry of the first.
vtkSmartPointer<vtkPolyData> sortLargestFirst(std::vector<ShellInfo>& shells,
                                              const std::vector<vtkSmartPointer<vtkPolyData>>& geometry)
{
    std::vector<std::size_t> order(shells.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return shells[a].cellCount > shells[b].cellCount; });
    std::vector<ShellInfo> sorted;
    for (std::size_t i : order)
        sorted.push_back(shells[i]);
    shells = std::move(sorted);
    return geometry[order.front()];
}

std::string translated(const char* key) { return Lang::tr(key).toStdString(); }

} // namespace

vtkSmartPointer<vtkPolyData> copyPolyDataGeometry(vtkPolyData* source)
{
    if (!source)
        return nullptr;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    if (source->GetPoints()) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->DeepCopy(source->GetPoints());
        copy->SetPoints(points);
    }
    const auto copyCells = [](vtkCellArray* cells) {
        auto result = vtkSmartPointer<vtkCellArray>::New();
        if (cells)
            result->DeepCopy(cells);
        return result;
    };
    copy->SetVerts(copyCells(source->GetVerts()));
    copy->SetLines(copyCells(source->GetLines()));
    copy->SetPolys(copyCells(source->GetPolys()));
    copy->SetStrips(copyCells(source->GetStrips()));
    copy->GetPointData()->DeepCopy(source->GetPointData());
    copy->GetCellData()->DeepCopy(source->GetCellData());
    return copy;
}

vtkSmartPointer<vtkPolyData> MeshLoadService::extractShellRegion(vtkPolyData* polyData, int regionId)
{
    if (!polyData)
        return nullptr;
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(polyData);
    connectivity->SetExtractionModeToSpecifiedRegions();
    connectivity->InitializeSpecifiedRegionList();
    connectivity->AddSpecifiedRegion(regionId);
    connectivity->Update();
    return cleaned(connectivity->GetOutput());
}

ShellAnalysis MeshLoadService::analyzeShells(vtkPolyData* polyData) const
{
    ShellAnalysis analysis;
    if (!polyData || polyData->GetNumberOfCells() == 0)
        return analysis;
    vtkSmartPointer<vtkPolyData> copy = copyPolyDataGeometry(polyData);
    if (!copy->GetPoints() || copy->GetNumberOfCells() == 0)
        return analysis;
    copy->BuildCells();
    copy->BuildLinks();

    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(copy);
    connectivity->SetExtractionModeToAllRegions();
    connectivity->ColorRegionsOn();
    connectivity->Update();
    analysis.shellCount = connectivity->GetNumberOfExtractedRegions();
    vtkPolyData* coloured = connectivity->GetOutput();
    if (analysis.shellCount == 0 || !coloured)
        return analysis;

    std::vector<vtkSmartPointer<vtkPolyData>> geometry;
    if (!shellsFromColouring(coloured, analysis.shellCount, analysis.shells, geometry))
        shellsByExtraction(copy, analysis.shellCount, analysis.shells, geometry);
    if (analysis.shells.empty())
        return analysis;

    vtkSmartPointer<vtkPolyData> largest = sortLargestFirst(analysis.shells, geometry);
    analysis.largestShellPercent = analysis.shells.front().cellFraction * 100.0;
    if (analysis.shells.size() == 1)
        return analysis;
    double secondary = 0.0;
    for (std::size_t k = 1; k < analysis.shells.size(); ++k) {
        secondary += analysis.shells[k].cellFraction;
        if (analysis.shells[k].cellFraction >= 0.01)
            analysis.hasSignificantSecondaryShells = true;
    }
    analysis.secondaryShellsPercent = secondary * 100.0;
    if (largest && largest->GetNumberOfCells() > 0)
        markEnclosedShells(largest, analysis);
    return analysis;
}

vtkSmartPointer<vtkPolyData> MeshLoadService::fixDuplicateShells(vtkPolyData* polyData, ShellFixStrategy strategy)
{
    lastError.clear();
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        lastError = translated("sys_mesh_repair_empty");
        return nullptr;
    }
    switch (strategy) {
    case ShellFixStrategy::KeepLargest:
        return keepLargestShell(polyData);
    case ShellFixStrategy::RemoveEnclosed:
        return removeEnclosedShells(polyData);
    }
    lastError = "Bilinmeyen strateji.";
    return nullptr;
}

vtkSmartPointer<vtkPolyData> MeshLoadService::keepLargestShell(vtkPolyData* polyData)
{
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(polyData);
    connectivity->SetExtractionModeToLargestRegion();
    connectivity->Update();
    auto result = cleaned(connectivity->GetOutput());
    if (result->GetNumberOfCells() > 0)
        return result;
    lastError = translated("sys_mesh_repair_largest_extract_failed");
    return nullptr;
}

vtkSmartPointer<vtkPolyData> MeshLoadService::removeEnclosedShells(vtkPolyData* polyData)
{
    const ShellAnalysis analysis = analyzeShells(polyData);
    if (analysis.shells.size() < 2) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(polyData);
        return copy;
    }
    auto largest = extractShellRegion(polyData, analysis.shells.front().regionId);
    if (!largest || largest->GetNumberOfCells() == 0) {
        lastError = translated("sys_mesh_repair_b_largest_shell_failed");
        return nullptr;
    }
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(largest);
    for (std::size_t k = 1; k < analysis.shells.size(); ++k) {
        if (analysis.shells[k].insideLargest)
            continue;
        auto shell = extractShellRegion(polyData, analysis.shells[k].regionId);
        if (shell && shell->GetNumberOfCells() > 0)
            append->AddInputData(shell);
    }
    append->Update();
    auto result = cleaned(append->GetOutput());
    if (result->GetNumberOfCells() > 0)
        return result;
    lastError = translated("sys_mesh_repair_b_no_shell_after_clean");
    return nullptr;
}

} // namespace mesh
