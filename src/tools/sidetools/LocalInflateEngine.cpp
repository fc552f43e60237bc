/*
 * Raises or lowers mesh points stamp by stamp along fixed directions, and returns the new
 * positions without writing them to the polydata. A stamp checks all its input first, then records
 * a base and direction for the points it meets for the first time, moves the heights towards their
 * targets, relaxes them and rebuilds the positions. The three maps of bases, directions and
 * heights always gain their entries together and last until they are cleared. The neighbour lists
 * used for the relaxing are cached apart from them and survive a clear.
 */
#include "tools/sidetools/LocalInflateEngine.h"

#include "scene/GeometryInputChecks.h"
#include "tools/sculpt/Brush.h"
#include "tools/sculpt/SculptSpatialIndex.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <unordered_set>

namespace {

constexpr double kTinyLength = 1e-9;

double lengthOf(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

// Walks the cells twice: the first pass counts the mates of each point, a running sum turns the
// counts into offsets, and the second pass writes the ids. With triangles (0,1,2) and (0,2,3),
// point 0 gets the mates 1, 2, 2, 3, so a neighbour shared by two cells weighs double in the mean
// taken later.
void LocalInflateEngine::buildCellMates(vtkPolyData* polyData, vtkIdType pointCount)
{
    const vtkIdType cellCount = polyData->GetNumberOfCells();
    // Only connectivity is stored, so moving points does not make the lists stale.
    if (polyData == matesDataSet && pointCount == matesPointCount && cellCount == matesCellCount
        && matesStart.size() == static_cast<std::size_t>(pointCount) + 1)
        return;
    const std::array<vtkCellArray*, 4> arrays {
        polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(), polyData->GetStrips()};
    auto forEachCell = [&arrays](auto&& visit) {
        for (vtkCellArray* cells : arrays) {
            if (!cells)
                continue;
            auto it = vtk::TakeSmartPointer(cells->NewIterator());
            for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
                vtkIdType size = 0;
                const vtkIdType* ids = nullptr;
                it->GetCurrentCell(size, ids);
                visit(size, ids);
            }
        }
    };
    auto valid = [pointCount](vtkIdType id) { return id >= 0 && id < pointCount; };
    // Counts go one slot to the right, so that the running sum leaves each point's start in its
    // own slot: counts 2, 3, 1 are stored as 0, 2, 3, 1 and become 0, 2, 5, 6.
    matesStart.assign(static_cast<std::size_t>(pointCount) + 1, 0);
    forEachCell([&](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType i = 0; i < size; ++i) {
            if (!valid(ids[i]))
                continue;
            for (vtkIdType j = 0; j < size; ++j) {
                if (ids[j] != ids[i] && valid(ids[j]))
                    ++matesStart[static_cast<std::size_t>(ids[i]) + 1];
            }
        }
    });
    for (std::size_t i = 1; i < matesStart.size(); ++i)
        matesStart[i] += matesStart[i - 1];
    cellMates.assign(static_cast<std::size_t>(matesStart.back()), 0);
    // A write cursor per point, copied so that matesStart keeps the starts. Both passes must skip
    // the same ids, or a cursor would run into the next point's range.
    std::vector<vtkIdType> fill(matesStart.begin(), matesStart.end() - 1);
    forEachCell([&](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType i = 0; i < size; ++i) {
            if (!valid(ids[i]))
                continue;
            for (vtkIdType j = 0; j < size; ++j) {
                if (ids[j] != ids[i] && valid(ids[j]))
                    cellMates[static_cast<std::size_t>(fill[static_cast<std::size_t>(ids[i])]++)] = ids[j];
            }
        }
    });
    matesDataSet = polyData;
    matesPointCount = pointCount;
    matesCellCount = cellCount;
}

// The maps must be emptied together, because computeStamp looks only at basePositions to decide
// whether a point is new.
void LocalInflateEngine::clear()
{
    basePositions.clear();
    directions.clear();
    heights.clear();
}

double LocalInflateEngine::heightOf(vtkIdType pointId) const
{
    auto it = heights.find(pointId);
    return it == heights.end() ? 0.0 : it->second;
}

std::vector<LocalInflateUpdate> LocalInflateEngine::computeStamp(vtkPolyData* polyData,
    const std::vector<vtkIdType>& idsIn, const std::array<double, 3>& centre, double r, double a, double k)
{
    std::vector<LocalInflateUpdate> updates;
    // The form !(k > 0.0) also refuses NaN, for which every such comparison is false.
    if (!polyData || !(k > 0.0) || !std::isfinite(k) || !(a != 0.0)
        || !geom::finiteInRange(a, -geom::kMaxExtentMm, geom::kMaxExtentMm)
        || !sculptDabUsable(r, centre.data()) || idsIn.empty() || !polyData->GetPoints()
        || polyData->GetNumberOfPoints() <= 0)
        return updates;
    basePositions.max_load_factor(1.0f);
    directions.max_load_factor(1.0f);
    heights.max_load_factor(1.0f);
    const vtkIdType n = polyData->GetNumberOfPoints();
    std::vector<vtkIdType> ids;
    ids.reserve(idsIn.size());
    // Later steps index the points and matesStart by these ids without another check. An id listed
    // twice stays twice: it approaches its target twice and yields two updates.
    for (vtkIdType id : idsIn) {
        if (id >= 0 && id < n)
            ids.push_back(id);
    }
    if (ids.empty())
        return updates;
    vtkPoints* points = polyData->GetPoints();
    // Only the points under the stamp are read: one that is not a number or
    // kilometres away would spread through the heights of its neighbours.
    for (vtkIdType id : ids) {
        // Checked in a loop of its own, before any base is recorded, so a refused stamp leaves the
        // maps as they were.
        std::array<double, 3> p;
        points->GetPoint(id, p.data());
        if (!geom::usablePoint(p))
            return updates;
    }
    vtkDataArray* normals = polyData->GetPointData() ? polyData->GetPointData()->GetNormals() : nullptr;
    if (normals && (normals->GetNumberOfComponents() != 3 || normals->GetNumberOfTuples() < n))
        normals = nullptr;

    // Common direction of the stamp: summed normals, else the mean offset from the centre.
    double common[3] = {0.0, 0.0, 0.0};
    if (normals) {
        for (vtkIdType id : ids) {
            const double* v = normals->GetTuple3(id);
            common[0] += v[0], common[1] += v[1], common[2] += v[2];
        }
    }
    // Opposed normals cancel out, as (0,0,1) and (0,0,-1) do, and then give no direction; the
    // negated test also catches a NaN length.
    if (!normals || !(lengthOf(common) >= kTinyLength)) {
        common[0] = common[1] = common[2] = 0.0;
        for (vtkIdType id : ids) {
            double p[3];
            points->GetPoint(id, p);
            common[0] += p[0] - centre[0], common[1] += p[1] - centre[1], common[2] += p[2] - centre[2];
        }
    }
    // If the offsets cancel too, the common direction is zero, and a point without a usable normal
    // stays at its base whatever its height.
    const double commonLength = lengthOf(common);
    if (commonLength > kTinyLength)
        common[0] /= commonLength, common[1] /= commonLength, common[2] /= commonLength;
    else
        common[0] = common[1] = common[2] = 0.0;

    for (vtkIdType id : ids) {
        if (!basePositions.count(id)) {
            std::array<double, 3> base;
            points->GetPoint(id, base.data());
            basePositions[id] = base;
            std::array<double, 3> direction {common[0], common[1], common[2]};
            if (normals) {
                const double* v = normals->GetTuple3(id);
                const double length = lengthOf(v);
                if (length > kTinyLength)
                    direction = {v[0] / length, v[1] / length, v[2] / length};
            }
            directions[id] = direction;
            heights[id] = 0.0;
        }
        const auto& base = basePositions[id];
        const double dx = base[0] - centre[0], dy = base[1] - centre[1], dz = base[2] - centre[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        const double w = d2 < r * r ? Brush::getFalloff(std::sqrt(d2), r) : 0.0;
        const double target = w * a;
        double h = heights[id];
        // With a = 2, w = 0.5 and k = 0.25 the target is 1: the height goes 0, 0.25, 0.4375. A
        // height of 1.2 left by a stronger stamp stays as it is.
        if ((a > 0.0 && h < target) || (a < 0.0 && h > target))
            h += (target - h) * k;
        heights[id] = h;
    }

    buildCellMates(polyData, n);
    // One Jacobi pass over the heights of the stamp's inner points.
    const std::unordered_set<vtkIdType> inStamp(ids.begin(), ids.end());
    // The results go to a separate array, so each mean reads heights from before the pass; writing
    // them straight back would make the outcome depend on the order of the ids.
    std::vector<double> relaxed(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const vtkIdType p = ids[i];
        const double h = heights[p];
        double sum = 0.0;
        int count = 0;
        bool rim = false;
        const auto first = static_cast<std::size_t>(matesStart[static_cast<std::size_t>(p)]);
        const auto last = static_cast<std::size_t>(matesStart[static_cast<std::size_t>(p) + 1]);
        for (std::size_t j = first; j < last; ++j) {
            const vtkIdType q = cellMates[j];
            // One neighbour outside the stamp makes this a rim point, which keeps its height.
            if (!inStamp.count(q)) {
                rim = true;
                break;
            }
            sum += heightOf(q);
            ++count;
        }
        // A height of 1 with a neighbour mean of 0.6 becomes 0.8. A point in no cell has a count
        // of 0 and skips the division.
        relaxed[i] = (!rim && count > 0) ? h + 0.5 * (sum / count - h) : h;
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        heights[ids[i]] = relaxed[i];

    updates.reserve(ids.size());
    for (vtkIdType id : ids) {
        const auto& base = basePositions[id];
        const auto& direction = directions[id];
        const double h = heights[id];
        updates.push_back(
            {id, {base[0] + h * direction[0], base[1] + h * direction[1], base[2] + h * direction[2]}});
    }
    return updates;
}
