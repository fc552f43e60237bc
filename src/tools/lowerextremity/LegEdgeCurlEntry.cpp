/*
 * Turns a polygonal surface into the arrays, adjacency and per-rim data that a curl is computed
 * from. Each step builds on the one before: flat arrays, rims, adjacency, then one frame, nearby
 * list and field per rim. Every early return hands back an entry whose rims are still empty, and
 * that is what marks it unusable.
 */
#include "tools/lowerextremity/LegEdgeCurlEntry.h"

#include "tools/lowerextremity/geometry/LegEdgeCurlDeformation.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>

namespace {

bool stopped(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

} // namespace

double legEdgeNearbyRadius(const legedge::VertexTriangles& adjacency)
{
    // A mean edge of 0.5 mm gives 2 mm; at 0.2 mm the product is 0.8, so the 1 mm floor applies.
    return std::max(4.0 * adjacency.meanEdgeLength, 1.0);
}

LegEdgeEntry prepareLegEdgeEntry(vtkSmartPointer<vtkPolyData> rest, double bandMm, const std::atomic<bool>* cancel)
{
    LegEdgeEntry entry;
    entry.rest = std::move(rest);
    vtkPolyData* pd = entry.rest;
    if (!pd || !pd->GetPoints())
        return entry;
    const vtkIdType n = pd->GetNumberOfPoints();
    entry.points.resize(std::size_t(n) * 3);
    for (vtkIdType i = 0; i < n; ++i)
        pd->GetPoints()->GetPoint(i, entry.points.data() + 3 * i);
    if (vtkCellArray* polys = pd->GetPolys()) {
        entry.triangles.reserve(std::size_t(polys->GetNumberOfCells()) * 3);
        auto it = vtk::TakeSmartPointer(polys->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(count, ids);
            // Fans each polygon from its first id: a quad 4 5 6 7 becomes 4 5 6 and 4 6 7. Cells
            // with fewer than three ids add nothing.
            for (vtkIdType k = 2; k < count; ++k)
                entry.triangles.insert(entry.triangles.end(), {int(ids[0]), int(ids[k - 1]), int(ids[k])});
        }
    }
    if (entry.points.empty() || entry.triangles.empty() || stopped(cancel))
        return entry;
    const legedge::MeshView view {
        entry.points.data(), int(entry.points.size() / 3), entry.triangles.data(), int(entry.triangles.size() / 3)};
    std::vector<legedge::RimLoop> rims = legedge::extractRimLoops(view);
    if (rims.empty() || stopped(cancel) || !legedge::buildVertexTriangles(view, entry.adjacency))
        return entry;
    if (stopped(cancel))
        return entry;
    const double nearby = legEdgeNearbyRadius(entry.adjacency);
    entry.closePairs = legedge::findCloseVertexPairs(view, entry.adjacency, nearby);
    entry.area = legedge::surfaceArea(view);
    entry.frames.reserve(rims.size());
    entry.nearbyBoundaryIds.reserve(rims.size());
    entry.fields.resize(rims.size());
    for (std::size_t i = 0; i < rims.size(); ++i) {
        const std::vector<int>& rim = rims[i].vertexIds;
        entry.frames.push_back(legedge::computeLegFrame(view, rim));
        entry.nearbyBoundaryIds.push_back(
            legedge::collectNearbyBoundaryVertices(view, rims, int(i), rim, true, nearby));
        // Without a band width the field keeps its default state, but its slot exists, so field
        // and rim indices still match.
        if (bandMm > 0.0 && rim.size() >= 2)
            legedge::buildCurlField(view, entry.adjacency, legedge::RimSelection {rim, true, entry.nearbyBoundaryIds[i]},
                entry.frames[i], entry.fields[i], bandMm);
        // A cancel here leaves the local rims unmoved, so the partly filled entry does not count
        // as usable.
        if (stopped(cancel))
            return entry;
    }
    entry.rims = std::move(rims); // last: an entry with rims is complete
    return entry;
}
