/*
 * Finds the palm side of a hand mesh and measures how far points lie from it. estimatePalmarAxis
 * takes the direction in which the surface spreads least and a sign from the cell normals, and
 * palmarDirection joins them into a vector. extractPalmarSurface keeps the largest connected patch
 * of cells facing that direction, and computePalmarDistances gives the distance of each mesh point
 * to the patch. The distance functions search a triangle tree in parallel and carry the last
 * nearest triangle from point to point. Refused input gives an empty or invalid result, with an
 * error key where the function takes one.
 */
#include "tools/splint/geometry/PalmarField.h"

#include "scene/GeometryInputChecks.h"
#include "scene/MeshRegions.h"
#include "tools/cut/SurfaceCurve.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/PolygonOrientation.h"
#include "tools/geom/TriangleClosest.h"
#include "tools/geom/TriangleDistanceTree.h"
#include "tools/splint/geometry/SplintInputChecks.h"
#include "tools/splint/geometry/SplintUnits.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace splint {

namespace {

/// Consistently oriented cell normals (no point normals, no splitting), as
/// vtkPolyDataNormals gives them with auto-orientation, the winding found in
/// parallel where it can be.
vtkSmartPointer<vtkPolyData> orientedCellNormals(vtkPolyData* mesh)
{
    geom::OrientPolygonsResult oriented
        = geom::orientPolygons(mesh, {.autoOrient = true, .pointNormals = false, .cellNormals = true});
    return oriented.mesh;
}

// Area of a polygon as a fan of triangles around its first corner, exact for flat convex polygons.
// A unit square gives two triangles of 0.5 each. Fewer than three corners give 0.
double fanArea(vtkPoints* points, vtkIdType npts, const vtkIdType* ids)
{
    if (npts < 3)
        return 0.0;
    double p0[3];
    double p1[3];
    double p2[3];
    points->GetPoint(ids[0], p0);
    double area = 0.0;
    for (vtkIdType k = 1; k + 1 < npts; ++k) {
        points->GetPoint(ids[k], p1);
        points->GetPoint(ids[k + 1], p2);
        const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        double c[3];
        vtkMath::Cross(a, b, c);
        area += 0.5 * vtkMath::Norm(c);
    }
    return area;
}

/// The largest region (the first of the largest, as the connectivity filter
/// picks it) and its cell count; -1 when there is none.
std::pair<int, vtkIdType> largestRegion(const mesh::CellRegions& regions)
{
    if (regions.regionCount < 1)
        return {-1, 0};
    // Region ids index this array directly, so each must lie in 0 … regionCount - 1.
    std::vector<vtkIdType> sizes(static_cast<size_t>(regions.regionCount), 0);
    for (const int r : regions.regionOfCell)
        ++sizes[static_cast<size_t>(r)];
    const auto largest = std::max_element(sizes.begin(), sizes.end());
    return {static_cast<int>(largest - sizes.begin()), *largest};
}

/// The largest connected piece (the first of the largest, as the
/// connectivity filter picks it) of the polygons of `mesh` whose mask byte is
/// set, as the patch of collectMaskedPolys, makePolySubset and
/// removeUnusedPoints gives it (points in double, in their order, with their
/// point data; the cells' cell data), made from the raw cell arrays in one
/// pass over the mask. Null where the mesh has cells other than polygons
/// (the patch is then made through those helpers) or no such piece.
vtkSmartPointer<vtkPolyData> largestMaskedPatch(vtkPolyData* mesh, const std::vector<char>& mask)
{
    vtkCellArray* polys = mesh->GetPolys();
    // The mask is indexed by mesh cell id, which equals the position in the polygon array only
    // when there are no other cells.
    if (!polys || mesh->GetNumberOfCells() != mesh->GetNumberOfPolys() || !mesh->GetPoints())
        return nullptr;
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    // The masked polygons of three corners or more, in cell order.
    std::vector<vtkIdType> cells;
    mesh::FlatCells flat(vtkSmartPointer<vtkPolyData>::New());
    polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType count) {
        // Cells beyond the end of the mask count as not set.
        const vtkIdType limit = std::min<vtkIdType>(count, static_cast<vtkIdType>(mask.size()));
        for (vtkIdType c = 0; c < limit; ++c) {
            const auto size = static_cast<vtkIdType>(offsets[c + 1] - offsets[c]);
            if (!mask[static_cast<size_t>(c)] || size < 3)
                continue;
            // Position in `cells` is the patch cell number and the value is the source cell id;
            // the cell data copy below needs this way back.
            cells.push_back(c);
            flat.ids.insert(flat.ids.end(), conn + offsets[c], conn + offsets[c + 1]);
            // Only end offsets are added, one per cell, after the ids; the start of a cell is the
            // end of the one before.
            flat.offsets.push_back(static_cast<vtkIdType>(flat.ids.size()));
        }
    });
    if (cells.empty())
        return nullptr;
    const auto patchCells = static_cast<vtkIdType>(cells.size());
    // Running ends per cell kind: no vertices, no lines, then all the polygons, and no strips
    // after them.
    flat.kindEnd = {0, 0, patchCells, patchCells};
    const mesh::CellRegions regions = mesh::labelCellRegions(flat, pointCount);
    const auto [largest, largestSize] = largestRegion(regions);
    if (largest < 0)
        return nullptr;

    // Its points in their order, renumbered.
    std::vector<vtkIdType> newId(static_cast<size_t>(pointCount), -1);
    // First pass of the renumbering: 0 only marks a point as used. The loop over all points then
    // replaces the marks with new ids in ascending order, so used points 7, 2 and 5 become 2, 0
    // and 1.
    for (vtkIdType k = 0; k < patchCells; ++k)
        if (regions.regionOfCell[static_cast<size_t>(k)] == largest)
            for (const vtkIdType* id = flat.begin(k); id != flat.begin(k) + flat.size(k); ++id)
                newId[static_cast<size_t>(*id)] = 0;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    vtkPointData* inPd = mesh->GetPointData();
    vtkPointData* outPd = out->GetPointData();
    // CopyData needs the output arrays that CopyAllocate sets up, so this has to come before the
    // loop.
    outPd->CopyAllocate(inPd, pointCount);
    const bool pointData = inPd->GetNumberOfArrays() > 0;
    vtkIdType next = 0;
    for (vtkIdType j = 0; j < pointCount; ++j) {
        if (newId[static_cast<size_t>(j)] < 0)
            continue;
        points->InsertNextPoint(mesh->GetPoint(j));
        if (pointData)
            outPd->CopyData(inPd, j, next);
        // `next` must advance together with InsertNextPoint, since it is both the new point id and
        // the row of the copied point data.
        newId[static_cast<size_t>(j)] = next++;
    }
    auto outPolys = vtkSmartPointer<vtkCellArray>::New();
    // Three corners per cell is only an estimate for the reservation; larger polygons still fit.
    outPolys->AllocateEstimate(largestSize, 3);
    vtkCellData* inCd = mesh->GetCellData();
    vtkCellData* outCd = out->GetCellData();
    outCd->CopyAllocate(inCd, largestSize, 1000);
    const bool cellData = inCd->GetNumberOfArrays() > 0;
    vtkIdType kept = 0;
    for (vtkIdType k = 0; k < patchCells; ++k) {
        if (regions.regionOfCell[static_cast<size_t>(k)] != largest)
            continue;
        outPolys->InsertNextCell(flat.size(k));
        for (const vtkIdType* id = flat.begin(k); id != flat.begin(k) + flat.size(k); ++id)
            outPolys->InsertCellPoint(newId[static_cast<size_t>(*id)]);
        if (cellData)
            outCd->CopyData(inCd, cells[static_cast<size_t>(k)], kept);
        ++kept;
    }
    out->SetPoints(points);
    out->SetPolys(outPolys);
    // The active array is looked up by name in the output, so an array without a name cannot be
    // selected here.
    if (vtkDataArray* active = inPd->GetScalars(); active && active->GetName())
        outPd->SetActiveScalars(active->GetName());
    return out;
}
} // namespace

// Principal axis analysis of the points on faces: the eigenvector of the smallest eigenvalue is
// the axis, and area-weighted normals choose its sign. Every early return leaves `valid` as it was
// constructed; it is set only at the end, after axis, ratio and sign.
PalmarAxisEstimate estimatePalmarAxis(vtkPolyData* mesh)
{
    PalmarAxisEstimate est;
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() < 3)
        return est;
    if (refused(&est.errorKey, faceConstructionRefusal(mesh)))
        return est;
    // The spread of the hand's surface: a point no face uses (a stray
    // scanner vertex) would otherwise turn the axis towards itself.
    const std::vector<char> onFaces = pointsOnFaces(mesh);
    const vtkIdType n = mesh->GetNumberOfPoints();
    double c[3] = {0.0, 0.0, 0.0};
    double p[3];
    vtkIdType counted = 0;
    for (vtkIdType i = 0; i < n; ++i) {
        if (!onFaces[static_cast<size_t>(i)])
            continue;
        mesh->GetPoint(i, p);
        c[0] += p[0];
        c[1] += p[1];
        c[2] += p[2];
        ++counted;
    }
    // Fewer than three points span no plane, so there is no thinnest direction to find.
    if (counted < 3)
        return est;
    for (double& v : c)
        v /= static_cast<double>(counted);
    // The sums are not divided by the point count: that would scale all eigenvalues alike and
    // change neither the eigenvectors nor the ratio.
    double cov[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    for (vtkIdType i = 0; i < n; ++i) {
        if (!onFaces[static_cast<size_t>(i)])
            continue;
        mesh->GetPoint(i, p);
        const double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 3; ++s)
                cov[r][s] += d[r] * d[s];
    }
    double* rows[3] = {cov[0], cov[1], cov[2]};
    double eigenvalues[3];
    double v0[3];
    double v1[3];
    double v2[3];
    double* vectors[3] = {v0, v1, v2};
    // Jacobi overwrites the matrix it is given and sorts the eigenvalues in decreasing order; the
    // indices 1 and 2 below rely on that order.
    vtkMath::Jacobi(rows, eigenvalues, vectors);
    // Eigenvectors are the columns of `vectors`; the last one belongs to the
    // smallest eigenvalue.
    std::array<double, 3> axis {vectors[0][2], vectors[1][2], vectors[2][2]};
    const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (len > 1e-12)
        for (double& v : axis)
            v /= len;
    est.axis = axis;
    // Smallest over middle eigenvalue: 400 and 40 give 0.1, a clearly flat shape, while values
    // near 1 mean that two directions are equally thin and the axis is poorly determined. 1 is
    // also the answer when the middle eigenvalue is practically zero, as for points on a line.
    est.eigenRatio = std::abs(eigenvalues[1]) > 1e-12 ? eigenvalues[2] / eigenvalues[1] : 1.0;

    // Projected area of the cells facing along the axis and against it, both kept as positive
    // sums. The larger one decides the sign; 120 against 80 gives +1.
    double positive = 0.0;
    double negative = 0.0;
    if (mesh->GetNumberOfCells() > 0) {
        // The cells need a consistent winding first; with mixed windings neighbouring cells would
        // count on opposite sides.
        vtkSmartPointer<vtkPolyData> oriented = orientedCellNormals(mesh);
        vtkDataArray* normals = oriented ? oriented->GetCellData()->GetNormals() : nullptr;
        if (normals && oriented->GetPoints()) {
            auto ids = vtkSmartPointer<vtkIdList>::New();
            const vtkIdType cells = oriented->GetNumberOfCells();
            for (vtkIdType cid = 0; cid < cells && cid < normals->GetNumberOfTuples(); ++cid) {
                oriented->GetCellPoints(cid, ids);
                const double area = fanArea(oriented->GetPoints(), ids->GetNumberOfIds(), ids->GetPointer(0));
                // A cell without area has no meaningful normal and would add nothing.
                if (area == 0.0)
                    continue;
                double nrm[3];
                normals->GetTuple(cid, nrm);
                const double d = nrm[0] * axis[0] + nrm[1] * axis[1] + nrm[2] * axis[2];
                if (d > 0.0)
                    positive += area * d;
                else
                    negative -= area * d;
            }
        }
    }
    // A tie gives +1, and so does a mesh without cells or normals, where both sums stay 0.
    est.sign = positive >= negative ? 1.0 : -1.0;
    est.valid = true;
    return est;
}

// The axis with its estimated sign, reversed on `flip`. `valid` is not looked at here, so the
// caller has to check the estimate first.
std::array<double, 3> palmarDirection(const PalmarAxisEstimate& estimate, bool flip)
{
    const double s = flip ? -estimate.sign : estimate.sign;
    return {s * estimate.axis[0], s * estimate.axis[1], s * estimate.axis[2]};
}

double unitFactor(vtkPolyData* mesh)
{
    return unitFactorForMesh(mesh);
}

// Null when the input is accepted, otherwise the key of the refusal. The angle and direction are
// tested before the mesh, so a bad value is reported first when both are wrong. A direction of
// zero length is refused because no angle to it exists.
const char* palmarSurfaceRefusal(
    vtkPolyData* mesh, const std::array<double, 3>& direction, double maxAngleDegrees)
{
    const double length = std::hypot(direction[0], direction[1], direction[2]);
    if (!geom::finiteInRange(maxAngleDegrees, 0.0, 180.0) || !std::isfinite(length) || !(length > 0.0))
        return kRefusedBadValue;
    return faceConstructionRefusal(mesh);
}

// Orients the cells, masks those whose normal lies within the angle of `direction`, and returns
// the largest connected piece of them. A missing or empty mesh, or no cell within the angle, gives
// null without an error key; only a refusal sets one.
vtkSmartPointer<vtkPolyData> extractPalmarSurface(
    vtkPolyData* mesh, const std::array<double, 3>& direction, double maxAngleDegrees, std::string* errorKey)
{
    if (!mesh || mesh->GetNumberOfCells() == 0)
        return nullptr;
    if (refused(errorKey, palmarSurfaceRefusal(mesh, direction, maxAngleDegrees)))
        return nullptr;
    vtkSmartPointer<vtkPolyData> oriented = orientedCellNormals(mesh);
    vtkDataArray* normals = oriented ? oriented->GetCellData()->GetNormals() : nullptr;
    if (!normals)
        return nullptr;
    // Comparing cosines avoids an acos per cell. At 60 degrees the threshold is 0.5: for a unit
    // direction, a normal 45 degrees off gives 0.707 and is kept, one 70 degrees off gives 0.342
    // and is not. The test is strict, so a cell exactly at the angle stays out.
    const double t = std::cos(maxAngleDegrees * vtkMath::Pi() / 180.0);
    const vtkIdType cells = oriented->GetNumberOfCells();
    std::vector<char> mask(static_cast<size_t>(cells), 0);
    bool any = false;
    for (vtkIdType cid = 0; cid < cells && cid < normals->GetNumberOfTuples(); ++cid) {
        double nrm[3];
        normals->GetTuple(cid, nrm);
        if (nrm[0] * direction[0] + nrm[1] * direction[1] + nrm[2] * direction[2] > t) {
            mask[static_cast<size_t>(cid)] = 1;
            any = true;
        }
    }
    if (!any)
        return nullptr;
    // The single-pass route; a null result, as for a mesh with other cells beside its polygons,
    // goes on to the general route below.
    if (vtkSmartPointer<vtkPolyData> patch = largestMaskedPatch(oriented, mask))
        return patch;
    vtkSmartPointer<vtkCellArray> polys;
    std::vector<vtkIdType> cellIds;
    geom::collectMaskedPolys(oriented, mask, polys, cellIds);
    if (!polys || polys->GetNumberOfCells() == 0)
        return nullptr;
    vtkSmartPointer<vtkPolyData> patch = geom::makePolySubset(oriented, polys, cellIds);
    // Its largest region (the first of the largest, as the connectivity
    // filter picks it), the points its cells use in their order.
    const mesh::CellRegions regions = mesh::labelCellRegions(patch);
    const int largest = largestRegion(regions).first;
    if (largest < 0)
        return nullptr;
    // Region labels are numbered by the cells of `patch`, not of `oriented`, so the second
    // selection has to run on `patch`.
    std::vector<char> inLargest(regions.regionOfCell.size(), 0);
    for (size_t c = 0; c < inLargest.size(); ++c)
        inLargest[c] = regions.regionOfCell[c] == largest ? 1 : 0;
    vtkSmartPointer<vtkCellArray> largestPolys;
    std::vector<vtkIdType> largestIds;
    geom::collectMaskedPolys(patch, inLargest, largestPolys, largestIds);
    if (!largestPolys || largestPolys->GetNumberOfCells() == 0)
        return nullptr;
    return geom::removeUnusedPoints(geom::makePolySubset(patch, largestPolys, largestIds));
}

// One distance per point, in point order, or an empty vector for unfit input and after a cancel.
// With a finite `cap`, larger distances come back as `cap`, and values below `floor` may be upper
// bounds instead of exact distances. Without a finite cap `floor` has no effect.
std::vector<double> distancesToPalmarSurface(
    vtkPolyData* surface, vtkPoints* points, const std::atomic<bool>* cancel, double cap, double floor)
{
    if (!surface || surface->GetNumberOfCells() == 0 || !points)
        return {};
    if (pointsRefusal(surface) || !geom::allPointsFinite(points))
        return {};
    // A nearest-first triangle tree: most mesh points lie far from the palm
    // patch, where a binned cell locator searches ring after ring of bins.
    const geom::TriangleDistanceTree tree(surface);
    if (tree.empty())
        return {};
    const vtkIdType n = points->GetNumberOfPoints();
    std::vector<double> out(static_cast<size_t>(n), 0.0);
    // Decided before the clamp to zero, so a negative cap still counts as a cap and every result
    // is then 0.
    const bool capped = cap < std::numeric_limits<double>::infinity();
    cap = std::max(cap, 0.0);
    const double cap2 = cap * cap;
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, n, 2048), [&](const tbb::blocked_range<vtkIdType>& range) {
            // Neighbouring point ids are mostly neighbours in space: the last
            // nearest triangle bounds the next search.
            std::int64_t hint = -1;
            geom::TriangleDistanceTree::Point p;
            // Tested once per range, not per point. A range that stops here leaves zeros in `out`,
            // which the test after the loop keeps from being returned as distances.
            if (cancel && cancel->load(std::memory_order_relaxed))
                return;
            for (vtkIdType i = range.begin(); i != range.end(); ++i) {
                points->GetPoint(i, p.data());
                if (!capped) {
                    out[static_cast<size_t>(i)] = std::sqrt(tree.closestDistance2(p, hint));
                    continue;
                }
                // The last nearest triangle bounds the distance from above:
                // within the floor, that bound is all the caller reads.
                if (hint >= 0 && floor > 0.0) {
                    const auto& corners = tree.triangleCorners(hint);
                    const auto at = geom::closestOnTriangle(p, corners[0], corners[1], corners[2]).at;
                    const double above = std::hypot(at[0] - p[0], at[1] - p[1], at[2] - p[2]);
                    // The margins, relative and absolute, keep rounding from passing a bound that
                    // really reaches the floor. With a floor of 1, a bound of 0.4 is stored even
                    // if another triangle is nearer. The hint stays as it is, so the next point is
                    // tried against the same triangle.
                    if (above * (1.0 + 1e-9) + 1e-9 < floor) {
                        out[static_cast<size_t>(i)] = above;
                        continue;
                    }
                }
                // The search works on squared distances, so the cap is squared too. With a cap of
                // 3, a result of 4 is stored as 2 and a result of 16 as 3.
                const double d2 = tree.closestDistance2Below(p, cap2, hint);
                out[static_cast<size_t>(i)] = d2 < cap2 ? std::sqrt(d2) : cap;
            }
        });
    // A cancel that arrives after the last range has finished also discards the result, since
    // completed and skipped ranges cannot be told apart here.
    if (cancel && cancel->load(std::memory_order_relaxed))
        return {};
    return out;
}

// One flag per region, 1 when at least one of its points lies closer than `tolerance` to the
// surface. Points with a region id outside 0 … regionCount - 1 are ignored. Unfit input gives all
// zeros, the same answer as no region being near.
std::vector<char> regionsNearPalmarSurface(vtkPolyData* surface, vtkPoints* points,
    const std::vector<long>& region, long regionCount, double tolerance)
{
    std::vector<char> out(static_cast<size_t>(std::max(regionCount, 0L)), 0);
    if (!surface || surface->GetNumberOfCells() == 0 || !points || out.empty()
        || static_cast<vtkIdType>(region.size()) != points->GetNumberOfPoints())
        return out;
    if (pointsRefusal(surface) || !geom::allPointsFinite(points))
        return out;
    const geom::TriangleDistanceTree tree(surface);
    if (tree.empty())
        return out;
    // Points of one region can be spread over several ranges, so threads may set the same flag at
    // once. Flags only go from 0 to 1, which makes relaxed order enough: a late view of a flag
    // costs one more search, not a wrong answer.
    std::vector<std::atomic<char>> near(out.size());
    for (auto& flag : near)
        flag.store(0, std::memory_order_relaxed);
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, points->GetNumberOfPoints(), 2048),
        [&](const tbb::blocked_range<vtkIdType>& range) {
            std::int64_t hint = -1;
            geom::TriangleDistanceTree::Point p;
            for (vtkIdType i = range.begin(); i != range.end(); ++i) {
                const long r = region[static_cast<size_t>(i)];
                // Once a region is known to be near, its remaining points need no search.
                if (r < 0 || r >= regionCount || near[static_cast<size_t>(r)].load(std::memory_order_relaxed))
                    continue;
                points->GetPoint(i, p.data());
                if (std::sqrt(tree.closestDistance2(p, hint)) < tolerance)
                    near[static_cast<size_t>(r)].store(1, std::memory_order_relaxed);
            }
        });
    // parallel_for has returned, so all the stores are finished before the flags are copied out.
    for (size_t r = 0; r < out.size(); ++r)
        out[r] = near[r].load();
    return out;
}

// The distance of each mesh point to `surface`, in point order, with the cap and floor left at
// their defaults. PalmarDepthIndex relies on there being one value per point. Only a refused mesh
// sets the error key; missing or empty input and a cancel give an empty vector without one.
std::vector<double> computePalmarDistances(
    vtkPolyData* mesh, vtkPolyData* surface, std::string* errorKey, const std::atomic<bool>* cancel)
{
    if (!mesh || !surface || surface->GetNumberOfCells() == 0)
        return {};
    if (mesh->GetNumberOfPoints() == 0)
        return {};
    if (refused(errorKey, faceConstructionRefusal(mesh)))
        return {};
    return distancesToPalmarSurface(surface, mesh->GetPoints(), cancel);
}

} // namespace splint
