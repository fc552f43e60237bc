/*
 * Turns region loops on a head mesh into lists of vertex ids, and builds the line actor that draws
 * a region's curve.
 */
#include "tools/helmet/HelmetBumpRegions.h"

#include "tools/cut/SplineLoopCutService.h"

#include <vtkActor.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <unordered_set>

// Skipped loops leave no placeholder, so an index into the result need not match the index into
// the loops.
std::vector<std::vector<vtkIdType>> collectRegionVertexSets(vtkPolyData* head, const std::vector<RegionLoop>& loops)
{
    std::vector<std::vector<vtkIdType>> sets;
    if (!head || head->GetNumberOfCells() == 0)
        return sets;
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    for (const RegionLoop& loop : loops) {
        if (!loop.curve || loop.curve->GetNumberOfPoints() == 0)
            continue;
        const std::vector<vtkIdType> cells = SplineLoopCutService::seedSideCells(head, loop.curve, loop.centroid.data());
        // Starts empty for each loop: an id occurs once within a region, in order of first
        // encounter, but may occur again in another region's set.
        std::unordered_set<vtkIdType> seen;
        std::vector<vtkIdType> ids;
        for (vtkIdType cell : cells) {
            head->GetCellPoints(cell, cellPoints);
            for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k) {
                const vtkIdType id = cellPoints->GetId(k);
                if (seen.insert(id).second)
                    ids.push_back(id);
            }
        }
        // At least three distinct vertices are needed; a single triangle just qualifies.
        if (ids.size() > 2)
            sets.push_back(std::move(ids));
    }
    return sets;
}

vtkSmartPointer<vtkActor> makeBumpRegionActor(vtkPolyData* curve)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(curve);
    mapper->SetResolveCoincidentTopologyToPolygonOffset();
    // The negative offsets pull the lines towards the camera, so they do not flicker against the
    // surface they lie on. They apply to this mapper alone.
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(-66000, -66000);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetLineWidth(3.0f);
    actor->GetProperty()->SetColor(0.58, 0.29, 0.90);
    // Picks pass through the curve to what lies beneath it.
    actor->SetPickable(false);
    return actor;
}
