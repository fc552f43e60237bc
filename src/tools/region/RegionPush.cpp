/*
 * Computes the pushed copy of a mesh: it collects the points of the region's cells, turns their
 * normals outward from the centre of the scan and shifts each point by a weight taken from its
 * distances to the push line and the loop. Bad input is refused before anything is copied, and the
 * base is only read. The same inputs give the same result, so a caller can repeat the push from
 * one base with other values.
 */
#include "tools/region/RegionPush.h"

#include "scene/GeometryInputChecks.h"
#include "tools/cut/SurfaceCurve.h"

#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

// Projects p onto the line through a and b and clamps to the ends. For a = (0,0,0), b = (2,0,0), p
// = (3,4,0), t is 6/4, clamped to 1, and the distance is sqrt(1 + 16), about 4.12. Equal ends give
// t = 0, which the one-point polyline relies on.
double segmentDistance(const RegionPushPoint& p, const RegionPushPoint& a, const RegionPushPoint& b)
{
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double t = len2 == 0.0 ? 0.0 : (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len2;
    t = std::clamp(t, 0.0, 1.0);
    const double d[3] = {ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

/// Distance to a polyline; +infinity when empty, the point distance for one
/// point; `closed` adds the segment from the last point back to the first.
double polylineDistance(const RegionPushPoint& p, const std::vector<RegionPushPoint>& line, bool closed)
{
    if (line.empty())
        return std::numeric_limits<double>::infinity();
    if (line.size() == 1)
        return segmentDistance(p, line[0], line[0]);
    double best = std::numeric_limits<double>::infinity();
    // Four points give 4 segments when closed, the last from point 3 to point 0 through the
    // modulo, and 3 when open, where the modulo never wraps.
    const std::size_t segments = closed ? line.size() : line.size() - 1;
    for (std::size_t i = 0; i < segments; ++i)
        best = std::min(best, segmentDistance(p, line[i], line[(i + 1) % line.size()]));
    return best;
}

} // namespace

// With dLine = 1, dLoop = 3, depth 2 and profile 1, s is 0.75, w is 0.84375 and the point moves
// 1.6875 against the normal.
RegionPushPoint regionPushOffset(const RegionPushPoint& point, const RegionPushPoint& normal,
    const std::vector<RegionPushPoint>& linePoints, const std::vector<RegionPushPoint>& loopPoints,
    double depth, double profile)
{
    const double dLine = polylineDistance(point, linePoints, false);
    const double dLoop = polylineDistance(point, loopPoints, true);
    double w = 1.0;
    // Skips the division when both distances are practically zero, where s would be 0/0.
    if (!(dLine + dLoop <= 1e-12)) {
        const double s = dLoop / (dLine + dLoop);
        if (s <= 0.0)
            w = 0.0;
        else if (s >= 1.0)
            w = 1.0;
        else
            w = s * s * (3.0 - 2.0 * s);
        // An exponent above 1 narrows the push around the line and one below 1 widens it: w = 0.5
        // becomes 0.25 at 2 and about 0.71 at 0.5.
        if (profile != 1.0)
            w = std::pow(w, profile);
        if (w <= 0.0)
            return {0.0, 0.0, 0.0};
    }
    return {-depth * w * normal[0], -depth * w * normal[1], -depth * w * normal[2]};
}

bool regionPushParametersUsable(double depth, double profile)
{
    // An exponent of 0 would give every weight the value 1 and leave a step at the loop; a
    // negative one would make weights grow toward the loop.
    return std::isfinite(depth) && std::isfinite(profile) && profile > 0.0;
}

vtkSmartPointer<vtkPolyData> pushRegionAlongNormals(vtkPolyData* base,
    const std::vector<vtkIdType>& regionCells, const std::vector<RegionPushPoint>& loopPoints,
    const std::vector<RegionPushPoint>& linePoints, double depth, double profile)
{
    // Null means refused, while a push with nothing to do returns a plain copy, so callers can
    // tell the two apart. The absolute value also limits outward pushes, whose depth is negative.
    if (!base || !regionPushParametersUsable(depth, profile) || std::abs(depth) > geom::kMaxExtentMm
        || !geom::pointsUsable(base) || !geom::allPointsUsable(loopPoints)
        || !geom::allPointsUsable(linePoints))
        return nullptr;
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(base);
    vtkPoints* points = result->GetPoints();
    if (linePoints.empty() || loopPoints.empty() || depth == 0.0 || regionCells.empty() || !points
        || points->GetNumberOfPoints() == 0)
        return result;

    vtkSmartPointer<vtkPolyData> withNormals = geom::consistentPointNormals(result, false);
    vtkDataArray* normals = withNormals->GetPointData()->GetNormals();
    // Points and normals are read with the same id below, so the two arrays must match in length.
    if (!normals || normals->GetNumberOfTuples() != points->GetNumberOfPoints())
        return result;

    // The box of the scan without its far points: a stray scanner vertex a
    // metre away would move the centre past the surface and turn the push
    // outward on that side.
    double bounds[6];
    const geom::NearMesh near = geom::withoutFarPoints(result);
    (near.mesh ? near.mesh.Get() : result.Get())->GetBounds(bounds);
    const double centre[3]
        = {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])};

    // A set, because neighbouring cells share points and each point must move once: two triangles
    // with a common edge list 6 ids but only 4 points.
    std::unordered_set<vtkIdType> region;
    region.reserve(regionCells.size() * 2);
    const vtkIdType cellCount = result->GetNumberOfCells();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c : regionCells) {
        if (c < 0 || c >= cellCount)
            continue;
        result->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            region.insert(ids->GetId(k));
    }

    // The order of the set does not matter: normals and centre are fixed by now, and each offset
    // depends only on the point's own position.
    for (vtkIdType id : region) {
        RegionPushPoint p, n;
        points->GetPoint(id, p.data());
        normals->GetTuple(id, n.data());
        // With the centre at the origin, p = (10,0,0) and n = (-1,0,0) give -10, so n is flipped;
        // a depth of 2 at full weight then moves the point to x = 8.
        const double outward
            = (p[0] - centre[0]) * n[0] + (p[1] - centre[1]) * n[1] + (p[2] - centre[2]) * n[2];
        if (outward < 0.0)
            n = {-n[0], -n[1], -n[2]};
        const RegionPushPoint offset = regionPushOffset(p, n, linePoints, loopPoints, depth, profile);
        points->SetPoint(id, p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]);
    }
    // SetPoint does not mark the points as changed, so without this cached bounds and filters
    // downstream would miss the move.
    points->Modified();
    return result;
}
