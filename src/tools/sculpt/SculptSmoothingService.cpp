/*
 * Pulls mesh points towards the mean of their edge neighbours, in place, one dab at a time. A dab
 * passes the cheap refusals first, then obtains topology and locator, collects the point ids
 * within the radius, works out every new position from the old ones and writes them in a second
 * pass. Topology and locator are cached under the polydata pointer and its counts. The stroke
 * calls only reset brush and spacing state, which smoothDab also does by itself when the brush
 * changes.
 */
#include "tools/sculpt/SculptSmoothingService.h"

#include "scene/Mesh.h"
#include "tools/sculpt/Brush.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double kDabSpacing = 0.16; ///< fraction of the size below which a dab is skipped
constexpr vtkIdType kMaxMovedPoints = 1200;
constexpr std::int32_t kLocatorReuses = 8;

double distance(const double a[3], const std::array<double, 3>& b)
{
    return std::sqrt(
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

bool SculptSmoothingService::hasTopologyFor(vtkPolyData* polyData, vtkIdType n) const
{
    // Coordinates play no part in the match: neighbours depend on cells alone, so the topology
    // stays valid while dabs move points in place.
    return polyData && n > 0 && polyData == topology_.polyData && n == topology_.pointCount
        && polyData->GetNumberOfCells() == topology_.cellCount
        && topology_.neighbours.size() == static_cast<std::size_t>(n);
}

void SculptSmoothingService::ensureTopology(vtkPolyData* polyData, vtkIdType n)
{
    if (!hasTopologyFor(polyData, n))
        setTopology(buildTopology(polyData, n));
}

void SculptSmoothingService::setTopology(Topology topology)
{
    topology_ = std::move(topology);
}

void SculptSmoothingService::setLocator(
    vtkPolyData* polyData, vtkSmartPointer<vtkStaticPointLocator> locator, vtkIdType n)
{
    if (!polyData || !locator)
        return;
    locator_ = std::move(locator);
    locatorPolyData_ = polyData;
    locatorPointCount_ = n;
    locatorReuseCount_ = 0;
}

void SculptSmoothingService::beginStroke(const Brush* brush)
{
    currentBrush_ = brush;
    hasLastDab_ = false;
}

void SculptSmoothingService::endStroke(const Brush* brush)
{
    // Ending another brush's stroke leaves the current brush as it is, but the last dab is
    // forgotten either way.
    if (brush == currentBrush_)
        currentBrush_ = nullptr;
    hasLastDab_ = false;
}

vtkStaticPointLocator* SculptSmoothingService::locatorForDab(vtkPolyData* polyData, vtkIdType n)
{
    // An installed locator passes this test with counts 0 to 7, so it serves 8 dabs. One built
    // below serves the dab that built it and then 8 more, because setLocator leaves the count at
    // 0.
    if (locator_ && locatorPolyData_ == polyData && locatorPointCount_ == n
        && locatorReuseCount_ < kLocatorReuses) {
        ++locatorReuseCount_;
        return locator_;
    }
    // The Smooth brush moves the points the locator was built on; rebuilding
    // after a few dabs bounds how far its buckets lag behind.
    auto fresh = buildPointLocator(polyData);
    if (!fresh)
        return nullptr;
    setLocator(polyData, std::move(fresh), n);
    return locator_;
}

void SculptSmoothingService::smoothDab(Mesh* mesh, const Brush* brush, double x, double y, double z)
{
    const double p[3] = {x, y, z};
    if (!mesh || !brush || !sculptDabUsable(brush->size, p))
        return;
    if (brush != currentBrush_) {
        currentBrush_ = brush;
        hasLastDab_ = false;
    }
    vtkPolyData* polyData = mesh->polyData;
    if (!polyData || !polyData->GetPoints())
        return;
    const double size = brush->size;
    // The distance runs to the last recorded dab, not to the last call, so small moves add up
    // until one passes. With size 10 a dab less than 1.6 away is skipped.
    if (hasLastDab_ && brush == lastDabBrush_ && distance(p, lastDab_) < kDabSpacing * size)
        return;
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n <= 0)
        return;
    ensureTopology(polyData, n);
    if (topology_.neighbours.size() != static_cast<std::size_t>(n))
        return;

    auto recordDab = [&] {
        lastDab_ = {x, y, z};
        lastDabBrush_ = brush;
        hasLastDab_ = true;
    };
    vtkStaticPointLocator* locator = locatorForDab(polyData, n);
    // Recorded although nothing moves, so the spacing test also limits how often a failing build
    // is tried again.
    if (!locator) {
        recordDab();
        return;
    }
    if (!idList_)
        idList_ = vtkSmartPointer<vtkIdList>::New();
    idList_->Reset();
    locator->FindPointsWithinRadius(size, p, idList_);
    const vtkIdType found = idList_->GetNumberOfIds();
    // Strength 4 gives 0.5; strength 8 would give 1.0 and is held at 0.85. The negated test below
    // also stops a NaN weight, which "w <= 0.0" would let through.
    const double w = std::clamp(brush->strength * 0.125, 0.0, 0.85);
    if (found < 1 || !(w > 0.0)) {
        recordDab();
        return;
    }

    const double x1 = std::clamp(brush->x1, 0.0, 0.99);
    // Keeps x2 at least 0.01 above x1: x1 = 0.5 with x2 = 0.3 gives 0.51. As x1 ends at 0.99, x2
    // stays within 1.0.
    const double x2 = x1 + 0.01 > brush->x2 ? x1 + 0.01 : std::min(brush->x2, 1.0);
    const double k = std::clamp(brush->k, 0.2, 5.0);
    // Rounded up so that the cap holds: 1200 found points give stride 1, 1201 give stride 2 and
    // thus 601 visited points.
    const vtkIdType stride = found <= kMaxMovedPoints ? 1 : (found + kMaxMovedPoints - 1) / kMaxMovedPoints;

    vtkPoints* points = polyData->GetPoints();
    // New positions wait here until the loop ends. Writing them at once would let later points
    // average neighbours already moved, and the result would depend on the order of the ids.
    std::vector<std::pair<vtkIdType, std::array<double, 3>>> moved;
    moved.reserve(static_cast<std::size_t>(std::min(found, kMaxMovedPoints + 1)));
    for (vtkIdType i = 0; i < found; i += stride) {
        const vtkIdType v = idList_->GetId(i);
        if (v < 0 || v >= n)
            continue;
        double q[3];
        points->GetPoint(v, q);
        const double t = std::clamp(distance(q, {x, y, z}) / size, 0.0, 1.0);
        const double a = brush->parametricFalloff(t, x1, x2, k) * w;
        if (!(a > 0.0))
            continue;
        const auto vi = static_cast<std::size_t>(v);
        // A boundary point averages its rim neighbours only; interior neighbours would draw an
        // open edge inwards.
        const auto& list
            = topology_.isBoundary[vi] ? topology_.boundaryNeighbours[vi] : topology_.neighbours[vi];
        if (list.empty())
            continue; // an isolated point stays where it is
        double mean[3] = {0.0, 0.0, 0.0};
        for (vtkIdType u : list) {
            double r[3];
            points->GetPoint(u, r);
            mean[0] += r[0];
            mean[1] += r[1];
            mean[2] += r[2];
        }
        const double inv = 1.0 / static_cast<double>(list.size());
        // mean still holds the sum here, and inv turns it into the average. With a = 0.25, q = 2
        // and three neighbours summing to 12, the result is 0.75 * 2 + 0.25 * 4 = 2.5.
        std::array<double, 3> out {};
        for (int c = 0; c < 3; ++c)
            out[c] = (1.0 - a) * q[c] + a * mean[c] * inv;
        moved.emplace_back(v, out);
    }
    if (!moved.empty()) {
        for (const auto& [v, out] : moved)
            points->SetPoint(v, out.data());
        // SetPoint does not change the modification time, so without these calls the pipeline
        // would keep showing the old surface.
        points->Modified();
        polyData->Modified();
    }
    recordDab();
}
