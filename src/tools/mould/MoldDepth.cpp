/*
 * Pushes the points of a cell region outward along their normals, fading to no movement at a
 * closed loop, and records how far each point rose. computeMoldDepth checks the input and turns
 * exceptions into null; moldDepth then works on a deep copy, so the mesh passed in remains the
 * reference for the original positions. Normals are computed once, before a point moves, and serve
 * the outward sign, the displacement and the final measurement alike. The order is displace, relax
 * the transition band, measure, so the stored raise includes what the relaxation changed.
 */
#include "tools/mould/MoldDepth.h"

#include "scene/GeometryInputChecks.h"

#include "tools/geom/Vec3Math.h"
#include "tools/helmet/geometry/HelmetMath.h"

#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkLine.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace {

using geom::vec3::Vec3;

// Takes the smallest squared distance over the n segments and draws one root at the end. The loop
// must not be empty, as there would be no segment to measure; moldDepth returns before calling
// this with an empty loop.
double distanceToClosedLoop(const Vec3& p, const std::vector<std::array<double, 3>>& loop)
{
    const std::size_t n = loop.size();
    // A single point has no segment of any length, so the plain point distance is used.
    if (n == 1)
        return geom::vec3::distance(p, loop[0]);
    double best2 = 1e300;
    for (std::size_t i = 0; i < n; ++i) {
        double t = 0.0, closest[3];
        // The modulo adds the closing segment: with 4 points, i = 3 runs from point 3 back to
        // point 0. DistanceToLine returns the squared distance to the finite segment, not to the
        // endless line.
        const double d2
            = vtkLine::DistanceToLine(p.data(), loop[i].data(), loop[(i + 1) % n].data(), t, closest);
        best2 = std::min(best2, d2);
    }
    return std::sqrt(best2);
}

/// +1 when the normals point away from the bounds centre at the farthest point, else -1.
/// Points with `far[i]` set (a stray scanner vertex) neither shape the bounds
/// nor decide: a sliver's normal would otherwise turn the whole mould inward.
double outwardSign(vtkPoints* points, vtkDataArray* normals, const std::vector<bool>& far)
{
    // The bounds start inverted, so the first point that counts sets both ends of each axis.
    double bounds[6] = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        if (!far.empty() && far[static_cast<std::size_t>(i)])
            continue;
        Vec3 p;
        points->GetPoint(i, p.data());
        for (int c = 0; c < 3; ++c) {
            bounds[2 * c] = std::min(bounds[2 * c], p[c]);
            bounds[2 * c + 1] = std::max(bounds[2 * c + 1], p[c]);
        }
    }
    const Vec3 centre = geom::vec3::boundsCentre(bounds);
    // Starting below zero lets the first point win even when it lies on the centre; the strict
    // comparison below keeps the lowest id on a tie.
    double farthest2 = -1.0;
    vtkIdType farthest = 0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        if (!far.empty() && far[static_cast<std::size_t>(i)])
            continue;
        Vec3 p;
        points->GetPoint(i, p.data());
        const double d2 = geom::vec3::distance2(p, centre);
        if (d2 > farthest2) {
            farthest2 = d2;
            farthest = i;
        }
    }
    Vec3 p, nrm;
    points->GetPoint(farthest, p.data());
    normals->GetTuple(farthest, nrm.data());
    // For an offset (10, 0, 0) from the centre and a normal (-1, 0, 0) the dot product is -10, so
    // the normals face inward and the sign is -1. A product of exactly 0 counts as outward.
    return geom::vec3::dot(geom::vec3::sub(p, centre), nrm) >= 0.0 ? 1.0 : -1.0;
}

/// Relaxes the transition band: each pass moves every band point half way
/// toward the mean of its cell neighbours, all points at once.
void relaxMoldBand(vtkPolyData* mesh, const std::unordered_set<vtkIdType>& band, int passes)
{
    // GetPointCells below needs the point-to-cell links.
    mesh->BuildLinks();
    vtkPoints* points = mesh->GetPoints();
    std::unordered_map<vtkIdType, std::vector<vtkIdType>> neighbours;
    auto cells = vtkSmartPointer<vtkIdList>::New();
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    // The neighbour lists are gathered once, because the passes move points but leave the cells
    // alone. Neighbours outside the band are listed too; they are not moved and so hold the edges
    // of the band in place.
    for (vtkIdType id : band) {
        std::vector<vtkIdType>& list = neighbours[id];
        mesh->GetPointCells(id, cells);
        for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
            mesh->GetCellPoints(cells->GetId(c), cellPoints);
            for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k) {
                const vtkIdType q = cellPoints->GetId(k);
                // Two triangles sharing an edge both report its far end; without this test that
                // neighbour would weigh double in the mean.
                if (q != id && std::find(list.begin(), list.end(), q) == list.end())
                    list.push_back(q);
            }
        }
    }
    std::vector<std::pair<vtkIdType, Vec3>> moved;
    moved.reserve(band.size());
    for (int pass = 0; pass < passes; ++pass) {
        // New positions are collected first and written after the loop, so a pass reads only
        // positions from the previous one and does not depend on the order of the hash map. A
        // point at 0 whose neighbours average 2 moves to 1, then to 1.5 if they stay.
        moved.clear();
        for (const auto& [id, list] : neighbours) {
            if (list.empty())
                continue;
            Vec3 mean {0, 0, 0};
            for (vtkIdType q : list) {
                Vec3 pq;
                points->GetPoint(q, pq.data());
                mean = geom::vec3::add(mean, pq);
            }
            mean = geom::vec3::scale(mean, 1.0 / static_cast<double>(list.size()));
            Vec3 p;
            points->GetPoint(id, p.data());
            moved.push_back({id, geom::vec3::madd(p, 0.5, geom::vec3::sub(mean, p))});
        }
        for (const auto& [id, p] : moved)
            points->SetPoint(id, p.data());
    }
}

// An empty loop passes, so it leads to an unchanged copy and not to a refusal.
bool usableLoop(const std::vector<std::array<double, 3>>& loop)
{
    return std::all_of(loop.begin(), loop.end(), [](const std::array<double, 3>& p) {
        return std::all_of(p.begin(), p.end(),
            [](double v) { return geom::finiteInRange(v, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm); });
    });
}

/// computeMoldDepth on checked input.
vtkSmartPointer<vtkPolyData> moldDepth(vtkPolyData* mesh, const std::vector<vtkIdType>& regionCells,
    const std::vector<std::array<double, 3>>& loop, int smoothingPasses, double depthMm, double bandMm)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(mesh);
    result->GetPointData()->RemoveArray(kMoldDepthArrayName);
    vtkPoints* points = result->GetPoints();
    if (loop.empty() || depthMm == 0.0 || regionCells.empty() || !points || points->GetNumberOfPoints() == 0)
        return result;

    auto normalsFilter = vtkSmartPointer<vtkPolyDataNormals>::New();
    normalsFilter->SetInputData(result);
    normalsFilter->ComputePointNormalsOn();
    normalsFilter->ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges. With it off, normal i belongs to point i
    // of the copy, which the lookups by id below depend on; the tuple count is checked for the
    // same reason.
    normalsFilter->SplittingOff();
    normalsFilter->ConsistencyOn();
    normalsFilter->Update();
    vtkDataArray* normals = normalsFilter->GetOutput()->GetPointData()->GetNormals();
    const vtkIdType n = points->GetNumberOfPoints();
    if (!normals || normals->GetNumberOfTuples() != n)
        return result;
    // Stays empty when there is no far point, which outwardSign reads as "leave none out". A
    // negative new id marks a point that was dropped.
    std::vector<bool> far;
    const geom::NearMesh near = geom::withoutFarPoints(mesh);
    if (near.farPointCount > 0 && near.newIds.size() == static_cast<std::size_t>(n)) {
        far.resize(static_cast<std::size_t>(n));
        for (vtkIdType i = 0; i < n; ++i)
            far[static_cast<std::size_t>(i)] = near.newIds[static_cast<std::size_t>(i)] < 0;
    }
    const double sign = outwardSign(points, normals, far);

    // A set, because neighbouring cells share points and each point must be displaced once only.
    std::unordered_set<vtkIdType> region;
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    const vtkIdType cellCount = result->GetNumberOfCells();
    for (vtkIdType c : regionCells) {
        if (c < 0 || c >= cellCount)
            continue;
        result->GetCellPoints(c, cellPoints);
        for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k)
            region.insert(cellPoints->GetId(k));
    }

    std::unordered_set<vtkIdType> band;
    for (vtkIdType id : region) {
        Vec3 p, nrm;
        points->GetPoint(id, p.data());
        normals->GetTuple(id, nrm.data());
        const double length = geom::vec3::norm(nrm);
        // A normal of almost no length gives no direction and would make the division below blow
        // up, so the point stays put.
        if (length < 1e-9)
            continue;
        double w = 1.0;
        if (bandMm > 1e-6) {
            // With a band of 8 mm, a point 4 mm from the loop has t = 0.5 and w = 0.5, so a depth
            // of 5 mm moves it 2.5 mm. From 8 mm on, t is capped at 1 and the full depth applies.
            const double t = std::min(1.0, distanceToClosedLoop(p, loop) / bandMm);
            if (t <= 0.0)
                continue;
            w = t >= 1.0 ? 1.0 : helmet::smoothstep(t);
        }
        // Dividing by the length makes the normal a unit vector, so the step is in millimetres. A
        // negative depth moves the point inward.
        points->SetPoint(id, geom::vec3::madd(p, w * depthMm * sign / length, nrm).data());
        // Points at full depth stay out of the band, so relaxation leaves the plateau alone.
        // Without a transition width w is 1 everywhere, the band is empty and the passes have no
        // effect.
        if (w < 0.999)
            band.insert(id);
    }
    if (smoothingPasses > 0 && !band.empty())
        relaxMoldBand(result, band, smoothingPasses);

    auto depth = vtkSmartPointer<vtkFloatArray>::New();
    depth->SetName(kMoldDepthArrayName);
    depth->SetNumberOfComponents(1);
    depth->SetNumberOfTuples(n);
    depth->FillValue(0.0f);
    // The points of the copy have moved by now, so the starting positions come from the input
    // mesh.
    vtkPoints* original = mesh->GetPoints();
    for (vtkIdType id : region) {
        Vec3 nrm, before, after;
        normals->GetTuple(id, nrm.data());
        const double length = geom::vec3::norm(nrm);
        if (length < 1e-9)
            continue;
        original->GetPoint(id, before.data());
        points->GetPoint(id, after.data());
        // Only the part of the movement along the outward normal counts: a shift of (2, 0, 1) with
        // the outward normal (0, 0, 1) is a raise of 1. Sideways sliding from the relaxation is
        // left out, and inward movement is stored as 0.
        const double raise = geom::vec3::dot(geom::vec3::sub(after, before), nrm) * sign / length;
        depth->SetValue(id, static_cast<float>(std::max(0.0, raise)));
    }
    result->GetPointData()->RemoveArray(kMoldDepthArrayName);
    result->GetPointData()->AddArray(depth);
    result->GetPointData()->SetActiveScalars(kMoldDepthArrayName);
    // SetPoint does not update the modification time, so the change is announced here.
    points->Modified();
    return result;
}

} // namespace

vtkSmartPointer<vtkPolyData> computeMoldDepth(vtkPolyData* mesh, const std::vector<vtkIdType>& regionCells,
    const std::vector<std::array<double, 3>>& loop, int smoothingPasses, double depthMm, double bandMm)
{
    // The null test comes first, since the next check is handed the mesh. A negative pass count is
    // accepted and simply skips the relaxation.
    if (!mesh || !geom::pointsUsable(mesh) || !usableLoop(loop)
        || !geom::finiteInRange(depthMm, -geom::kMaxExtentMm, geom::kMaxExtentMm)
        || !geom::finiteInRange(bandMm, -geom::kMaxExtentMm, geom::kMaxExtentMm)
        || smoothingPasses > kMaxMoldSmoothingPasses)
        return nullptr;
    try {
        return moldDepth(mesh, regionCells, loop, smoothingPasses, depthMm, bandMm);
    } catch (const std::exception&) { // bad_alloc on a huge region: no mould
        return nullptr;
    }
}
