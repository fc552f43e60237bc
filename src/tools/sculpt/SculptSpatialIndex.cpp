#include "tools/sculpt/SculptSpatialIndex.h"

#include "scene/CellLocatorCache.h"
#include "scene/GeometryInputChecks.h"
#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>

namespace {

/// Points a locator can bucket: a NaN or a coordinate kilometres away would
/// give bucket indices that do not exist or buckets that never end.
bool hasPoints(vtkPolyData* polyData)
{
    return polyData && polyData->GetPoints() && polyData->GetNumberOfPoints() > 0
        && geom::pointsUsable(polyData);
}

/// Visits the usable ring edges (a, b) of every cell.
template <typename F> void forEachRingEdge(vtkPolyData* polyData, vtkIdType n, F&& f)
{
    polydata_cells::forEachCell(polyData, [n, &f](vtkIdType m, const vtkIdType* p) {
        if (m < 2)
            return;
        for (vtkIdType o = 0; o < m; ++o) {
            const vtkIdType a = p[o];
            const vtkIdType b = p[(o + 1) % m];
            if (a < 0 || b < 0 || a >= n || b >= n || a == b)
                continue;
            f(a, b);
        }
    });
}

} // namespace

bool sculptDabUsable(double size, const double p[3])
{
    return geom::finiteInRange(size, 0.0, geom::kMaxExtentMm) && size > 0.0
        && geom::usablePoint({p[0], p[1], p[2]});
}

vtkSmartPointer<vtkStaticPointLocator> buildPointLocator(vtkPolyData* polyData)
{
    if (!hasPoints(polyData))
        return nullptr;
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(polyData);
    locator->BuildLocator();
    return locator;
}

vtkSmartPointer<vtkStaticCellLocator> buildCellLocator(vtkPolyData* polyData)
{
    if (!hasPoints(polyData))
        return nullptr;
    return buildStaticCellLocator(polyData);
}

SculptTopology buildSculptTopology(vtkPolyData* polyData, vtkIdType n)
{
    SculptTopology t;
    t.polyData = polyData;
    t.pointCount = n;
    if (!polyData || n < 1)
        return t;
    t.cellCount = polyData->GetNumberOfCells();
    const auto count = static_cast<std::size_t>(n);
    t.neighbours.resize(count);
    t.boundaryNeighbours.resize(count);
    t.isBoundary.assign(count, 0);

    // Every use of edge {a, b} lists b once under a and a once under b, so in
    // a point's sorted list a neighbour that appears exactly once is joined to
    // it by an edge that one cell uses. Lists are laid out back to back.
    std::vector<vtkIdType> offsets(count + 1, 0);
    forEachRingEdge(polyData, n, [&offsets](vtkIdType a, vtkIdType b) {
        ++offsets[static_cast<std::size_t>(a) + 1];
        ++offsets[static_cast<std::size_t>(b) + 1];
    });
    for (std::size_t i = 0; i < count; ++i)
        offsets[i + 1] += offsets[i];
    std::vector<vtkIdType> entries(static_cast<std::size_t>(offsets[count]));
    std::vector<vtkIdType> cursor(offsets.begin(), offsets.end() - 1);
    forEachRingEdge(polyData, n, [&entries, &cursor](vtkIdType a, vtkIdType b) {
        entries[static_cast<std::size_t>(cursor[static_cast<std::size_t>(a)]++)] = b;
        entries[static_cast<std::size_t>(cursor[static_cast<std::size_t>(b)]++)] = a;
    });

    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t v = range.begin(); v != range.end(); ++v) {
                auto first = entries.begin() + offsets[v];
                auto last = entries.begin() + offsets[v + 1];
                std::sort(first, last);
                auto& unique = t.neighbours[v];
                auto& rim = t.boundaryNeighbours[v];
                for (auto it = first; it != last;) {
                    auto runEnd = std::find_if(it, last, [value = *it](vtkIdType x) { return x != value; });
                    unique.push_back(*it);
                    if (runEnd - it == 1)
                        rim.push_back(*it);
                    it = runEnd;
                }
                t.isBoundary[v] = rim.empty() ? 0 : 1;
            }
        });
    return t;
}
