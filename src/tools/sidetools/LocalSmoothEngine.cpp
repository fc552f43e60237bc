/*
 * Smooths the mesh vertices under a brush by averaging each with its edge neighbours, one stamp at
 * a time. A stamp runs in two halves: computeStamp reads the live points and returns new positions
 * as a list, and applyUpdates writes that list back and adds each move to a per-point displacement
 * array. beginStroke has to run first for the moves to be recorded; without it points still move.
 * Neighbour lists and the point locator are kept between stamps and rebuilt when the polydata or
 * its counts change, the locator also after a number of reuses.
 */
#include "tools/sidetools/LocalSmoothEngine.h"

#include "scene/Mesh.h"
#include "tools/sculpt/Brush.h"
#include "tools/sculpt/SculptSpatialIndex.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// A fraction, so the gap scales with the brush: at radius 5, a centre less than 0.6 from the last
// recorded one is skipped.
constexpr double kStampSpacing = 0.12; ///< of the radius
constexpr int kLocatorReuses = 7; ///< further stamps per locator build

double distanceBetween(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Gives both directions of an edge one key, with the smaller id in the upper 32 bits: (7, 3) and
// (3, 7) both become 3 * 2^32 + 7. Ids must fit in 32 bits, because buildTopology takes the key
// apart again to recover the two ends.
std::uint64_t smoothEdgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return (lo << 32) ^ hi;
}

void sortUnique(std::vector<vtkIdType>& list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

} // namespace

LocalSmoothEngine::LocalSmoothEngine() = default;
LocalSmoothEngine::~LocalSmoothEngine() = default;

int LocalSmoothEngine::iterationsFor(double strength)
{
    if (!std::isfinite(strength))
        return 0;
    // Clamped before the conversion so that huge strengths cannot overflow.
    const long m = std::lround(std::clamp(2.0 * strength, -1.0, 2.0 * kMaxIterations + 1.0));
    // The clamp above lets values past kMaxIterations through, so this minimum is what sets the
    // cap.
    return m <= 0 ? 0 : static_cast<int>(std::min<long>(m, kMaxIterations));
}

// Forgetting the last centre lets the first stamp of a stroke through wherever it lands. The
// topology and locator are kept, since they depend on the mesh and not on the brush.
void LocalSmoothEngine::bindBrush(const Brush* brush)
{
    boundBrush = brush;
    hasLastStamp = false;
}

void LocalSmoothEngine::releaseBrush(const Brush* brush)
{
    if (boundBrush == brush)
        boundBrush = nullptr;
    hasLastStamp = false;
}

void LocalSmoothEngine::beginStroke(Mesh* mesh)
{
    // Dropped before the checks, so a null or empty mesh leaves no array from an earlier stroke to
    // be written to.
    displacement = nullptr;
    displacementDataSet = nullptr;
    vtkPolyData* polyData = mesh ? mesh->polyData.Get() : nullptr;
    if (!polyData || !polyData->GetPoints() || polyData->GetNumberOfPoints() <= 0)
        return;
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetName(kDisplacementArray);
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(polyData->GetNumberOfPoints());
    array->FillValue(0.0f);
    array->Modified();
    // The polydata and the engine share this one array, so what applyUpdates adds is visible on
    // the mesh at once. An array of the same name is replaced, which restarts the totals at zero.
    polyData->GetPointData()->AddArray(array);
    displacement = array;
    displacementDataSet = polyData;
}

void LocalSmoothEngine::clearDisplacement(Mesh* mesh)
{
    vtkPolyData* polyData = mesh ? mesh->polyData.Get() : nullptr;
    if (polyData && polyData->GetPointData()) {
        polyData->GetPointData()->RemoveArray(kDisplacementArray);
        polyData->Modified();
    }
    // Reset even when the mesh is null; later updates then move points without recording
    // displacement until beginStroke runs again.
    displacement = nullptr;
    displacementDataSet = nullptr;
}

// Fills the per-vertex neighbour lists and finds the border, by counting how many cell sides use
// each edge.
void LocalSmoothEngine::buildTopology(vtkPolyData* polyData, vtkIdType pointCount)
{
    if (!polyData || pointCount <= 0) {
        neighbours.clear();
        isBoundary.clear();
        boundaryNeighbours.clear();
        topologyDataSet = polyData;
        topologyPointCount = pointCount;
        topologyCellCount = 0;
        return;
    }
    const vtkIdType cellCount = polyData->GetNumberOfCells();
    // Only connectivity is stored here, so points moved by earlier stamps do not call for a
    // rebuild.
    if (polyData == topologyDataSet && pointCount == topologyPointCount && cellCount == topologyCellCount
        && neighbours.size() == static_cast<std::size_t>(pointCount))
        return;
    const auto n = static_cast<std::size_t>(pointCount);
    neighbours.assign(n, {});
    boundaryNeighbours.assign(n, {});
    isBoundary.assign(n, 0);
    std::unordered_map<std::uint64_t, int> edgeUses;
    edgeUses.reserve(static_cast<std::size_t>(3 * cellCount));
    // The cell arrays in cell id order (vertices, lines, polygons, strips); read
    // through iterators so that no cell map is built on the polydata.
    for (vtkCellArray* cells :
        {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(), polyData->GetStrips()}) {
        if (!cells)
            continue;
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType k = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(k, ids);
            if (k <= 1)
                continue;
            for (vtkIdType j = 0; j < k; ++j) {
                const vtkIdType a = ids[j];
                // The modulo closes the ring from the last point to the first. A two-point line
                // therefore runs its edge both ways and counts two uses, so it does not mark a
                // border by itself.
                const vtkIdType b = ids[(j + 1) % k];
                // Ids out of range would index past the lists, and a repeated id would make a
                // vertex its own neighbour.
                if (a < 0 || b < 0 || a >= pointCount || b >= pointCount || a == b)
                    continue;
                neighbours[static_cast<std::size_t>(a)].push_back(b);
                neighbours[static_cast<std::size_t>(b)].push_back(a);
                ++edgeUses[smoothEdgeKey(a, b)];
            }
        }
    }
    // An edge shared by two triangles has entered each end twice; left in, such duplicates would
    // weigh more in the average than border edges entered once.
    for (auto& list : neighbours)
        sortUnique(list);
    for (const auto& [key, uses] : edgeUses) {
        // One use means a cell on one side only, an open border. Edges with two or more uses count
        // as interior.
        if (uses != 1)
            continue;
        const auto a = static_cast<vtkIdType>(key >> 32);
        const auto b = static_cast<vtkIdType>(key & 0xffffffffULL);
        isBoundary[static_cast<std::size_t>(a)] = 1;
        isBoundary[static_cast<std::size_t>(b)] = 1;
        boundaryNeighbours[static_cast<std::size_t>(a)].push_back(b);
        boundaryNeighbours[static_cast<std::size_t>(b)].push_back(a);
    }
    for (auto& list : boundaryNeighbours)
        sortUnique(list);
    topologyDataSet = polyData;
    topologyPointCount = pointCount;
    topologyCellCount = cellCount;
}

// Returns the new positions without writing them to the points. Unusable input, or a centre too
// close to the last, gives an empty list.
std::vector<LocalSmoothUpdate> LocalSmoothEngine::computeStamp(
    vtkPolyData* polyData, const Brush* brush, const std::array<double, 3>& centre)
{
    std::vector<LocalSmoothUpdate> updates;
    if (!polyData || !brush)
        return updates;
    const double r = brush->size;
    if (!sculptDabUsable(r, centre.data()))
        return updates;
    // Binding comes before the spacing test, so a change of brush clears the old centre and the
    // new brush's first stamp is not held back by it.
    if (brush != boundBrush)
        bindBrush(brush);
    vtkPoints* points = polyData->GetPoints();
    if (!points)
        return updates;
    // A skipped centre is not recorded, so slow drags still add up: the distance is measured from
    // the last recorded stamp until it reaches the spacing.
    if (hasLastStamp && distanceBetween(centre, lastStampCentre) < kStampSpacing * r)
        return updates;
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n <= 0)
        return updates;
    buildTopology(polyData, n);
    if (neighbours.size() != static_cast<std::size_t>(n))
        return updates;
    auto recordCentre = [this, &centre] {
        lastStampCentre = centre;
        hasLastStamp = true;
    };

    // The count is tested before it is raised: it passes at 0 through 7, and the locator is
    // replaced once it has reached 8. A different polydata or point count forces a rebuild at
    // once.
    if (locator && locatorDataSet == polyData && locatorPointCount == n
        && locatorReuseCount <= kLocatorReuses) {
        ++locatorReuseCount;
    } else {
        locator = buildPointLocator(polyData);
        if (!locator) {
            // Points that are not finite or out of scale: nothing is smoothed.
            locatorDataSet = nullptr;
            return updates;
        }
        locatorDataSet = polyData;
        locatorPointCount = n;
        locatorReuseCount = 0;
    }
    if (!idList)
        idList = vtkSmartPointer<vtkIdList>::New();
    idList->Reset();
    double c[3] = {centre[0], centre[1], centre[2]};
    locator->FindPointsWithinRadius(r, c, idList);
    const vtkIdType found = idList->GetNumberOfIds();
    const int iterations = iterationsFor(brush->strength);
    if (found <= 0 || iterations <= 0) {
        // The centre counts as stamped although nothing moved, so the spacing applies to the next
        // one too.
        recordCentre();
        return updates;
    }
    const Brush::FalloffShape shape = brush->clampedFalloffShape();

    // Maps a point id to its slot in the working arrays, so the passes can tell points under the
    // brush from those around it.
    std::unordered_map<vtkIdType, std::size_t> local;
    local.reserve(static_cast<std::size_t>(2 * found));
    std::vector<vtkIdType> ids(static_cast<std::size_t>(found));
    std::vector<std::array<double, 3>> start(ids.size());
    for (vtkIdType i = 0; i < found; ++i) {
        const vtkIdType p = idList->GetId(i);
        const auto k = static_cast<std::size_t>(i);
        ids[k] = p;
        if (p >= 0 && p < n) {
            // Coordinates come from the live points, as these may have moved since a reused
            // locator was built.
            points->GetPoint(p, start[k].data());
            local.emplace(p, k);
        }
    }
    std::vector<std::array<double, 3>> current = start;
    // Two buffers keep a pass independent of point order: every average reads the previous pass's
    // positions, and the swap then makes the results current.
    std::vector<std::array<double, 3>> next(ids.size());
    for (int iteration = 0; iteration < iterations; ++iteration) {
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const vtkIdType p = ids[k];
            if (p < 0 || p >= n) {
                next[k] = current[k];
                continue;
            }
            const auto pi = static_cast<std::size_t>(p);
            // Border vertices average only along the border. With all their neighbours they would
            // be drawn into the surface and open edges would shrink.
            const auto& list = isBoundary[pi] ? boundaryNeighbours[pi] : neighbours[pi];
            double sum[3] = {0.0, 0.0, 0.0};
            int count = 0;
            for (vtkIdType q : list) {
                if (q >= n)
                    continue;
                auto found = local.find(q);
                double qp[3];
                if (found != local.end()) {
                    const auto& cq = current[found->second];
                    qp[0] = cq[0], qp[1] = cq[1], qp[2] = cq[2];
                } else {
                    // Neighbours outside the brush stay at their live position through all passes
                    // and so anchor the rim of the smoothed region.
                    points->GetPoint(q, qp);
                }
                sum[0] += qp[0], sum[1] += qp[1], sum[2] += qp[2];
                ++count;
            }
            // A vertex without neighbours keeps its place; this also avoids dividing by zero.
            if (count > 0)
                next[k] = {sum[0] / count, sum[1] / count, sum[2] / count};
            else
                next[k] = current[k];
        }
        current.swap(next);
    }

    updates.reserve(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const vtkIdType p = ids[k];
        if (p < 0 || p >= n)
            continue;
        // Distance is taken from the position before smoothing, as a fraction of the radius; the
        // clamp holds points beyond the radius at 1.
        const double t = std::clamp(distanceBetween(start[k], centre) / r, 0.0, 1.0);
        const double w = brush->parametricFalloff(t, shape.inner, shape.outer, shape.exponent);
        // Written as a negation so that a NaN weight is dropped as well.
        if (!(w > 0.0))
            continue;
        LocalSmoothUpdate update;
        update.pointId = p;
        // Blends from the old position to the smoothed one by the weight: with w = 0.25, a
        // coordinate going from 0 to 4 ends at 1.
        for (int a = 0; a < 3; ++a)
            update.position[static_cast<std::size_t>(a)] = start[k][static_cast<std::size_t>(a)] * (1.0 - w)
                + current[k][static_cast<std::size_t>(a)] * w;
        update.moved = static_cast<float>(distanceBetween(update.position, start[k]));
        updates.push_back(update);
    }
    recordCentre();
    return updates;
}

void LocalSmoothEngine::applyUpdates(vtkPolyData* polyData, const std::vector<LocalSmoothUpdate>& updates)
{
    if (!polyData || !polyData->GetPoints() || updates.empty())
        return;
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType n = polyData->GetNumberOfPoints();
    // The array must belong to this polydata and match its point count, or SetValue could write
    // past its end. If not, the points still move.
    const bool usable
        = displacement && displacementDataSet == polyData && displacement->GetNumberOfTuples() == n;
    bool added = false;
    for (const LocalSmoothUpdate& update : updates) {
        if (update.pointId < 0 || update.pointId >= n)
            continue;
        points->SetPoint(update.pointId, update.position.data());
        if (usable && update.moved > 0.0f) {
            // Sums path length, not net offset: a point moved 0.2 out and 0.2 back shows 0.4.
            displacement->SetValue(update.pointId, displacement->GetValue(update.pointId) + update.moved);
            added = true;
        }
    }
    // SetPoint does not raise the modification time, so one call after the loop tells the pipeline
    // that the coordinates changed.
    points->Modified();
    polyData->Modified();
    if (added)
        displacement->Modified();
}

void LocalSmoothEngine::applyStamp(Mesh* mesh, const Brush* brush, const std::array<double, 3>& centre)
{
    if (!mesh || !mesh->polyData)
        return;
    // The whole list is computed before any point is written, so no average sees a half-applied
    // stamp.
    applyUpdates(mesh->polyData, computeStamp(mesh->polyData, brush, centre));
}
