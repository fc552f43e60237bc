/*
 * Cuts a set of cells out of a mesh, has the hole filled and faired, smooths the patch into its
 * surroundings and returns a new mesh with point normals. The cut yields the kept triangles and
 * the centre of the rim, the fill uses that centre to choose its hole, and the smoothing starts
 * from the vertices the fill reports as new. The input mesh is only read, and a failure at any
 * step gives null.
 */
#include "tools/defeature/DefeatureRegion.h"

#include "scene/GeometryInputChecks.h"
#include "tools/defeature/DefeatureHoleFill.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>

using defeature_detail::FilledMesh;
using defeature_detail::TriangleSoup;

namespace {

// seamCentre has a meaning only when hasRim is true; otherwise it stays at the origin.
struct CutResult {
    TriangleSoup soup;
    std::array<double, 3> seamCentre {0, 0, 0};
    bool hasRim = false;
};

/// Keeps every triangle outside the region (points renumbered in first-use
/// order) and finds the centre of the region's rim: the mean of those region
/// points that a kept triangle still uses.
CutResult cutRegion(vtkPolyData* mesh, const std::vector<vtkIdType>& regionCells)
{
    const std::unordered_set<vtkIdType> region(regionCells.begin(), regionCells.end());
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<std::uint8_t> regionPoint(static_cast<std::size_t>(n), 0);
    // -1 marks a point that no kept triangle uses; other values are its index in the soup. The rim
    // search below relies on this too.
    std::vector<std::int64_t> soupIndex(static_cast<std::size_t>(n), -1);
    std::vector<std::array<vtkIdType, 3>> kept;

    // Cell ids run through verts, lines, polys and strips in that order. Only
    // surface cells (polygons and strips) of exactly three ids become
    // triangles; vertex and line cells never do.
    vtkIdType cellId = 0;
    vtkCellArray* arrays[4] = {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()};
    for (int a = 0; a < 4; ++a) {
        if (!arrays[a])
            continue;
        auto it = vtk::TakeSmartPointer(arrays[a]->NewIterator());
        // cellId advances for skipped cells as well, which keeps it equal to the mesh's cell id.
        // With 2 vertex cells and 10 polygons, the first polygon is cell 2.
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++cellId) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            it->GetCurrentCell(npts, pts);
            const bool valid = std::all_of(pts, pts + npts, [n](vtkIdType id) { return id >= 0 && id < n; });
            if (region.count(cellId)) {
                // Region cells of any type and size mark their points, and an id out of range is
                // passed over without losing the cell's other points.
                for (vtkIdType k = 0; k < npts; ++k)
                    if (pts[k] >= 0 && pts[k] < n)
                        regionPoint[static_cast<std::size_t>(pts[k])] = 1;
            } else if (a >= 2 && npts == 3 && valid) {
                kept.push_back({pts[0], pts[1], pts[2]});
            }
        }
    }

    CutResult cut;
    for (const auto& tri : kept) {
        std::array<std::size_t, 3> soupTri;
        for (int k = 0; k < 3; ++k) {
            // A reference, so the assignment below records the number for later triangles.
            // Triangles (7, 3, 9) and (3, 7, 4) become (0, 1, 2) and (1, 0, 3), with four points
            // stored.
            auto& index = soupIndex[static_cast<std::size_t>(tri[k])];
            if (index < 0) {
                index = static_cast<std::int64_t>(cut.soup.points.size());
                std::array<double, 3> p;
                mesh->GetPoint(tri[k], p.data());
                cut.soup.points.push_back(p);
            }
            soupTri[k] = static_cast<std::size_t>(index);
        }
        cut.soup.triangles.push_back(soupTri);
    }

    std::size_t rim = 0;
    for (vtkIdType id = 0; id < n; ++id) {
        const auto index = soupIndex[static_cast<std::size_t>(id)];
        // Points inside the region have no soup index and points away from it are not marked; what
        // remains lies on the border between the two.
        if (!regionPoint[static_cast<std::size_t>(id)] || index < 0)
            continue;
        const auto& p = cut.soup.points[static_cast<std::size_t>(index)];
        for (int k = 0; k < 3; ++k)
            cut.seamCentre[k] += p[k];
        ++rim;
    }
    // The count is zero when the region shares no point with a kept triangle, for example when it
    // covers a whole separate piece. hasRim then stays false and defeatureRegion gives up.
    if (rim > 0) {
        for (double& c : cut.seamCentre)
            c /= static_cast<double>(rim);
        cut.hasRim = true;
    }
    return cut;
}

// Lists, for each point, the other points of the polygons it belongs to; in a triangle mesh these
// are its edge neighbours.
std::vector<std::vector<vtkIdType>> pointNeighbours(vtkPolyData* mesh)
{
    std::vector<std::vector<vtkIdType>> around(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        it->GetCurrentCell(npts, pts);
        for (vtkIdType i = 0; i < npts; ++i)
            for (vtkIdType j = 0; j < npts; ++j)
                if (i != j)
                    around[static_cast<std::size_t>(pts[i])].push_back(pts[j]);
    }
    // An edge shared by two triangles enters each neighbour twice. Without removing the repeats,
    // such neighbours would weigh double in the smoothing mean.
    for (auto& list : around) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return around;
}

/// Taubin smoothing (lambda 0.5, mu -0.53, five iterations) of the patch
/// vertices and their neighbours, so the rim of the hole blends in too.
void smoothSeam(vtkPolyData* mesh, const std::vector<vtkIdType>& created)
{
    const auto around = pointNeighbours(mesh);
    std::vector<vtkIdType> smoothSet(created);
    for (vtkIdType v : created)
        smoothSet.insert(smoothSet.end(), around[static_cast<std::size_t>(v)].begin(),
            around[static_cast<std::size_t>(v)].end());
    // Neighbouring new vertices bring in the same points again; each must appear once so that a
    // pass handles it once.
    std::sort(smoothSet.begin(), smoothSet.end());
    smoothSet.erase(std::unique(smoothSet.begin(), smoothSet.end()), smoothSet.end());

    vtkPoints* points = mesh->GetPoints();
    std::vector<std::array<double, 3>> a(static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (std::size_t i = 0; i < a.size(); ++i)
        points->GetPoint(static_cast<vtkIdType>(i), a[i].data());
    std::vector<std::array<double, 3>> b = a;
    // Reads from `a` and writes to `b`, then copies back once the whole set is done, so the result
    // does not depend on the order of vertices. Points outside the set never move and hold the
    // patch in place.
    auto pass = [&](double factor) {
        for (vtkIdType v : smoothSet) {
            const auto& list = around[static_cast<std::size_t>(v)];
            if (list.empty())
                continue;
            std::array<double, 3> mean {0, 0, 0};
            for (vtkIdType q : list)
                for (int k = 0; k < 3; ++k)
                    mean[k] += a[static_cast<std::size_t>(q)][k];
            auto& out = b[static_cast<std::size_t>(v)];
            const auto& self = a[static_cast<std::size_t>(v)];
            for (int k = 0; k < 3; ++k)
                out[k] = self[k] + factor * (mean[k] / static_cast<double>(list.size()) - self[k]);
        }
        for (vtkIdType v : smoothSet)
            a[static_cast<std::size_t>(v)] = b[static_cast<std::size_t>(v)];
    };
    for (int iteration = 0; iteration < 5; ++iteration) {
        // The first pass pulls towards the neighbours' mean, the second pushes back slightly
        // harder to counter the shrinking. For a coordinate of 0 with the mean held at 1, the
        // first gives 0.5 and the second 0.5 - 0.53 * 0.5 = 0.235.
        pass(0.5);
        pass(-0.53);
    }
    // Written back once at the end: the filled mesh stores floats, and the passes stay in double
    // to avoid rounding at each step.
    for (vtkIdType v : smoothSet)
        points->SetPoint(v, a[static_cast<std::size_t>(v)].data());
    // SetPoint does not update the modification time, so VTK would otherwise keep using cached
    // bounds.
    points->Modified();
    mesh->Modified();
}

vtkSmartPointer<vtkPolyData> withPointNormals(vtkPolyData* mesh)
{
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(mesh);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges; with it off, neighbouring triangles go
    // on sharing their points.
    normals->SplittingOff();
    normals->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(normals->GetOutput());
    return result;
}

} // namespace

vtkSmartPointer<vtkPolyData> defeatureRegion(
    vtkPolyData* mesh, const std::vector<vtkIdType>& regionCells, int fairingContinuity)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !mesh->GetPoints() || regionCells.empty()
        || !geom::pointsUsable(mesh))
        return nullptr;
    // Values out of range are pulled to the nearest limit instead of being refused: 5 becomes 2
    // and -1 becomes 0.
    const int continuity = std::clamp(fairingContinuity, 0, 2);
    try {
        CutResult cut = cutRegion(mesh, regionCells);
        if (cut.soup.triangles.empty() || !cut.hasRim)
            return nullptr;
        FilledMesh filled;
        // The soup is moved into the call and must not be used afterwards.
        if (!defeature_detail::fillNearestHole(std::move(cut.soup), cut.seamCentre, continuity, filled))
            return nullptr;
        // A fill that adds triangles but no vertices leaves nothing to smooth.
        if (!filled.newPointIds.empty())
            smoothSeam(filled.mesh, filled.newPointIds);
        return withPointNormals(filled.mesh);
    } catch (...) {
        // CGAL precondition failures, allocation failures: the scan stays as it was.
        return nullptr;
    }
}
