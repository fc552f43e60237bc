#include "tools/hsd/HsdHoleHandlerJob.h"

#include "tools/cut/SplineLoopCutService.h"
#include "tools/hsd/geometry/PatternCuttingService.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <algorithm>

vtkSmartPointer<vtkPolyData> prepareHoleMesh(vtkPolyData* mesh)
{
    if (!mesh)
        return nullptr;
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(mesh);
    triangles->PassLinesOff();
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(triangles->GetOutputPort());
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOn();
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();
    return vtkSmartPointer<vtkPolyData>(normals->GetOutput());
}

HoleRegionCells holeRegionCells(vtkPolyData* surface, const std::vector<HoleRegionInput>& regions)
{
    HoleRegionCells cells;
    cells.perRegion.reserve(regions.size());
    for (const HoleRegionInput& region : regions) {
        HoleCellSet set;
        if (surface && region.loop) {
            for (vtkIdType id : SplineLoopCutService::seedSideCells(surface, region.loop, region.seed.data()))
                set.insert(id);
        }
        cells.unionSet.insert(set.begin(), set.end());
        cells.perRegion.push_back(std::move(set));
    }
    return cells;
}

vtkSmartPointer<vtkPolyData> runHoleCutJob(vtkPolyData* work, const HoleParams& params,
    const std::vector<HoleRegionInput>& regions, const std::function<void(int)>& progress,
    const std::atomic<bool>* cancel)
{
    const auto report = [&progress](int percent) {
        if (progress)
            progress(percent);
    };
    report(10);
    const vtkSmartPointer<vtkPolyData> surface = prepareHoleMesh(work);
    if (!surface)
        return nullptr;
    const bool regionsGiven = !regions.empty();
    HoleRegionCells cells;
    if (regionsGiven)
        cells = holeRegionCells(surface, regions);
    const std::vector<PatternPoint> points
        = computeHoleLayout(surface, params, regionsGiven ? &cells.unionSet : nullptr, cells.perRegion);
    report(40);
    if ((cancel && cancel->load()) || points.empty())
        return nullptr;
    const double meanRadius = (params.minRadiusMm + params.maxRadiusMm) / 2.0;
    const double refineLength = std::max(params.minRadiusMm / 12.0, 0.0625);
    return PatternCuttingService {}.cut(
        surface, points, meanRadius, meanRadius, refineLength, static_cast<PatternShape>(params.shapeSides),
        [&report](int p) { report(40 + p * 6 / 10); }, cancel);
}
