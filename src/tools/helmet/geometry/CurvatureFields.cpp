/*
 * Measures discrete curvature at the points of a triangle mesh and makes surface normals face
 * outward. For curvature, the surface is triangulated (and smoothed on request), per-triangle
 * terms are computed in parallel, and each point then gathers the terms of its own corners; the
 * results are stored as point arrays on the caller's mesh. The sign of the mean curvature depends
 * on outward normals, so the normals are settled first. Outwardness is judged for the whole
 * surface at once, against the centre of its bounding box. Re-orienting a mesh tries a direct
 * route for a single clean piece of triangles and otherwise goes through the VTK filters.
 */
#include "tools/helmet/geometry/CurvatureFields.h"

#include "tools/cut/SurfaceCurve.h"
#include "tools/geom/PointRings.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/SurfaceNormals.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"
#include "tools/helmet/geometry/TaubinSmoothingService.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkTriangleFilter.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double norm(const Vec3& a)
{
    return std::sqrt(dot(a, a));
}

void addScaled(Vec3& acc, const Vec3& v, double s)
{
    for (int k = 0; k < 3; ++k)
        acc[static_cast<std::size_t>(k)] += s * v[static_cast<std::size_t>(k)];
}

/// The per-corner terms of one triangle: its interior angle, its share of
/// the mixed area and the cotangent of the angle; `accepted` is false for a
/// triangle below the least area, which adds nothing anywhere.
struct TriangleTerms {
    double theta[3];
    double mixed[3];
    double cot[3];
    bool accepted;
};

// Works from the three positions alone, so triangles can be evaluated in any order and on any
// thread. Everything starts at zero, and a rejected triangle returns that way.
TriangleTerms triangleTerms(const Vec3 pos[3], const CurvatureParams& params)
{
    TriangleTerms t {};
    const double area = 0.5 * norm(cross(sub(pos[1], pos[0]), sub(pos[2], pos[0])));
    // Written as `>=` so that a NaN area, from a non-finite point, also counts as rejected.
    t.accepted = area >= params.minArea;
    if (!t.accepted)
        return t;
    for (int v = 0; v < 3; ++v) {
        const Vec3 e1 = sub(pos[(v + 1) % 3], pos[v]);
        const Vec3 e2 = sub(pos[(v + 2) % 3], pos[v]);
        // `s` and `d` are the sine and cosine of the angle, both scaled by the two edge lengths.
        // The scale cancels in atan2 and in d / s, so the edges need no normalising, and the angle
        // comes out within 0 … π.
        const double s = norm(cross(e1, e2));
        const double d = dot(e1, e2);
        t.theta[v] = std::atan2(s, d);
        // Avoids dividing by zero when `minArea` is so small that a collapsed triangle was
        // accepted; the sign of `d` tells an angle near 0 from one near π.
        if (s <= 1e-300)
            t.cot[v] = d >= 0.0 ? params.cotangentClamp : -params.cotangentClamp;
        else
            t.cot[v] = std::min(std::max(d / s, -params.cotangentClamp), params.cotangentClamp);
    }
    const bool obtuse = t.theta[0] > M_PI / 2 || t.theta[1] > M_PI / 2 || t.theta[2] > M_PI / 2;
    // The circumcentre of an obtuse triangle lies outside it, so the Voronoi shares below would
    // not fit. The obtuse corner takes half of the area and the others a quarter each: an area of
    // 8 splits into 4, 2 and 2.
    if (obtuse) {
        for (int v = 0; v < 3; ++v)
            t.mixed[v] = area * (t.theta[v] > M_PI / 2 ? 0.5 : 0.25);
    } else {
        const Vec3 ab = sub(pos[0], pos[1]), bc = sub(pos[1], pos[2]), ca = sub(pos[2], pos[0]);
        const double lab = dot(ab, ab), lbc = dot(bc, bc), lca = dot(ca, ca);
        // Each corner gets, for both of its edges, the squared length times the cotangent of the
        // angle facing that edge, over 8. With corners (0,0), (2,0), (0,2) the cotangents are 0,
        // 1, 1 and the squared lengths 4, 8, 4, giving shares of 1, 0.5 and 0.5, which add up to
        // the area of 2.
        t.mixed[0] = (lab * t.cot[2] + lca * t.cot[1]) / 8.0;
        t.mixed[1] = (lbc * t.cot[0] + lab * t.cot[2]) / 8.0;
        t.mixed[2] = (lca * t.cot[1] + lbc * t.cot[0]) / 8.0;
    }
    return t;
}

/// The triangles of the measured surface as flat arrays: ids[3t .. 3t+2] and
/// the points as doubles, xyz interleaved.
struct FlatTriangles {
    std::vector<vtkIdType> ids;
    std::vector<double> xyz;
    std::size_t count() const { return ids.size() / 3; }
    Vec3 point(vtkIdType id) const
    {
        const double* p = xyz.data() + 3 * static_cast<std::size_t>(id);
        return {p[0], p[1], p[2]};
    }
};

/// The triangles of `tri` (polygons that are not triangles are skipped, as
/// the measurement always did) and its points.
FlatTriangles flatTriangles(vtkPolyData* tri)
{
    FlatTriangles flat;
    vtkCellArray* polys = tri->GetPolys();
    flat.ids.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()) * 3);
    polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType cells) {
        for (vtkIdType c = 0; c < cells; ++c) {
            // Once a polygon has been skipped, the triangle numbers used from here on no longer
            // equal the cell ids of `tri`.
            if (offsets[c + 1] - offsets[c] == 3)
                flat.ids.insert(flat.ids.end(), conn + offsets[c], conn + offsets[c] + 3);
        }
    });
    vtkPoints* points = tri->GetPoints();
    const vtkIdType n = points->GetNumberOfPoints();
    flat.xyz.resize(static_cast<std::size_t>(n) * 3);
    // Each index writes only its own three doubles, so the ranges need no locking.
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, n, 16384), [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType i = r.begin(); i < r.end(); ++i)
                points->GetPoint(i, flat.xyz.data() + 3 * i);
        });
    return flat;
}

/// The corners (3t + k) at each point, in ascending triangle order.
struct PointCorners {
    std::vector<std::size_t> start; ///< one more entry than points
    std::vector<std::size_t> corner;

    PointCorners(const FlatTriangles& flat, std::size_t pointCount)
        : start(pointCount + 1, 0)
    {
        // A counting sort: counts go one slot to the right, so the running sum turns them into
        // start offsets. For triangles (0,1,2) and (0,2,3), `start` becomes 0, 2, 3, 5, 6, and
        // point 2 owns corners 2 and 4.
        for (vtkIdType id : flat.ids)
            ++start[static_cast<std::size_t>(id) + 1];
        for (std::size_t i = 0; i < pointCount; ++i)
            start[i + 1] += start[i];
        corner.resize(flat.ids.size());
        // A separate cursor for each point, because `start` must keep its offsets for the lookups
        // in sumsAt.
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (std::size_t c = 0; c < flat.ids.size(); ++c)
            corner[next[static_cast<std::size_t>(flat.ids[c])]++] = c;
    }
};

/// The sums at one point over its accepted triangles.
struct PointSums {
    double angleSum = 0.0;
    double mixedArea = 0.0;
    // Cotangent-weighted sum of the edges running from the neighbours to this point.
    Vec3 meanVector {0.0, 0.0, 0.0};
    bool touched = false;
    bool boundary = false; ///< on an edge not shared by exactly two accepted triangles
};

/// Adds the triangles around point `i` in triangle order, so each sum is
/// formed in the order of a sequential pass over the triangles and comes out
/// the same whatever thread computes it. `neighbours` is scratch space.
PointSums sumsAt(std::size_t i, const FlatTriangles& flat, const std::vector<TriangleTerms>& terms,
    const PointCorners& corners, std::vector<vtkIdType>& neighbours)
{
    PointSums s;
    // Clearing keeps the capacity, so one buffer serves a whole range of points with few
    // allocations.
    neighbours.clear();
    for (std::size_t j = corners.start[i]; j < corners.start[i + 1]; ++j) {
        // A corner number holds both parts: corner 7 is position 1 of triangle 2.
        const std::size_t t = corners.corner[j] / 3;
        const int k = static_cast<int>(corners.corner[j] % 3);
        const TriangleTerms& tt = terms[t];
        if (!tt.accepted)
            continue;
        const vtkIdType* ids = flat.ids.data() + 3 * t;
        const Vec3 pos[3] = {flat.point(ids[0]), flat.point(ids[1]), flat.point(ids[2])};
        const Vec3 ab = sub(pos[0], pos[1]), bc = sub(pos[1], pos[2]), ca = sub(pos[2], pos[0]);
        s.angleSum += tt.theta[k];
        s.mixedArea += tt.mixed[k];
        s.touched = true;
        // In each branch the signs turn the two edges so that they point at corner k, and each is
        // weighted by the cotangent of the angle facing it. On a convex surface the sum therefore
        // points outward, which the sign of the mean curvature relies on.
        if (k == 0) {
            addScaled(s.meanVector, ab, tt.cot[2]);
            addScaled(s.meanVector, ca, -tt.cot[1]);
        } else if (k == 1) {
            addScaled(s.meanVector, ab, -tt.cot[2]);
            addScaled(s.meanVector, bc, tt.cot[0]);
        } else {
            addScaled(s.meanVector, bc, -tt.cot[0]);
            addScaled(s.meanVector, ca, tt.cot[1]);
        }
        neighbours.push_back(ids[(k + 1) % 3]);
        neighbours.push_back(ids[(k + 2) % 3]);
    }
    // An accepted triangle has three distinct points, so each edge at this
    // point appears once per accepted triangle that holds it.
    std::sort(neighbours.begin(), neighbours.end());
    // A point without an accepted triangle counts as boundary.
    s.boundary = !s.touched;
    for (std::size_t a = 0; a < neighbours.size() && !s.boundary;) {
        std::size_t b = a;
        while (b < neighbours.size() && neighbours[b] == neighbours[a])
            ++b;
        // After sorting, equal neighbours stand together and the run length is the number of
        // triangles on that edge. A closed fan gives 4 4 7 7 9 9; an open one gives 4 7 7 9, whose
        // single 4 marks the boundary. An edge with three triangles does so too.
        s.boundary = b - a != 2;
        a = b;
    }
    return s;
}

vtkSmartPointer<vtkFloatArray> namedArray(const char* name, vtkIdType n)
{
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetName(name);
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(n);
    // Points skipped by the curvature loop are never written, so this zero is their final value.
    array->FillValue(0.0f);
    return array;
}

/// True when `mesh` holds triangles only (no vertices, lines or strips), so
/// triangulating it would give back its own cells.
bool trianglesOnly(vtkPolyData* mesh)
{
    return polydata_cells::noCells(mesh->GetVerts()) && polydata_cells::noCells(mesh->GetLines())
        && polydata_cells::noCells(mesh->GetStrips()) && mesh->GetPolys()->IsHomogeneous() == 3;
}

/// The surface to measure: the mesh itself or its smoothed copy, through a
/// triangle filter unless it is all triangles already. Never modifies `mesh`.
vtkSmartPointer<vtkPolyData> triangulatedWorkCopy(const CurvatureParams& params, vtkPolyData* mesh)
{
    // Without smoothing this is the caller's own mesh, and it may be returned as such below, so
    // the result must be treated as read-only.
    vtkSmartPointer<vtkPolyData> work = mesh;
    if (params.smoothFirst) {
        TaubinSmoothingService smoother;
        // Starts from the smoother's own parameters, so only the iterations and the pass band are
        // overridden.
        SmoothingParameters sp = smoother.parameters();
        sp.iterations = params.smoothIterations;
        sp.passBand = static_cast<float>(params.smoothPassBand);
        smoother.setParameters(sp);
        work = smoother.smoothed(mesh);
    }
    if (work && trianglesOnly(work))
        return work;
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(work);
    // Vertex and line cells carry no surface, so they are kept out of the result.
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(triangles->GetOutput());
    return out;
}

/// Unit point normals of the measured surface facing away from it: the sums
/// of the triangle normals where the surface is an oriented manifold (what
/// vtkPolyDataNormals gives there, without its link building), otherwise
/// through outwardUnitPointNormals.
vtkSmartPointer<vtkFloatArray> measuredSurfaceNormals(vtkPolyData* tri)
{
    // A null result means that the fast route does not apply to this surface.
    vtkSmartPointer<vtkFloatArray> normals = geom::orientedManifoldNormals(tri);
    if (!normals)
        return outwardUnitPointNormals(tri);
    normals->SetName(nullptr);
    // Only the normals are turned, not the winding of `tri`; the curvature terms do not depend on
    // winding, and only the sign of the mean curvature uses the normals.
    if (normalsPointInward(tri, normals)) {
        float* p = normals->GetPointer(0);
        for (vtkIdType k = 0; k < 3 * normals->GetNumberOfTuples(); ++k)
            p[k] = -p[k];
    }
    return normals;
}

} // namespace

// On any early return the mesh has received no curvature arrays; they are attached only after all
// values have been computed.
CurvatureFields computeCurvatureFields(const CurvatureParams& params, vtkPolyData* mesh)
{
    CurvatureFields result;
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !mesh->GetPolys() || mesh->GetPolys()->GetNumberOfCells() == 0)
        return result;
    const vtkIdType n = mesh->GetNumberOfPoints();
    vtkSmartPointer<vtkPolyData> tri = triangulatedWorkCopy(params, mesh);
    // Results are matched to the caller's points by index, so a work surface with another point
    // count cannot be used.
    if (tri->GetNumberOfPoints() != n || !tri->GetPolys())
        return result;
    vtkSmartPointer<vtkFloatArray> normals = measuredSurfaceNormals(tri);
    if (!normals)
        return result;

    const auto count = static_cast<std::size_t>(n);
    const FlatTriangles flat = flatTriangles(tri);
    // Stored once for each triangle, because up to three points read the same terms. This pass
    // must finish before the point loop starts.
    std::vector<TriangleTerms> terms(flat.count());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, flat.count(), 4096),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t t = r.begin(); t < r.end(); ++t) {
                const vtkIdType* ids = flat.ids.data() + 3 * t;
                const Vec3 pos[3] = {flat.point(ids[0]), flat.point(ids[1]), flat.point(ids[2])};
                terms[t] = triangleTerms(pos, params);
            }
        });
    const PointCorners corners(flat, count);

    auto kArr = namedArray("curvatureK", n), hArr = namedArray("curvatureH", n);
    auto k1Arr = namedArray("curvatureK1", n), k2Arr = namedArray("curvatureK2", n);
    auto aArr = namedArray("curvatureAmixed", n);
    float *kOut = kArr->GetPointer(0), *hOut = hArr->GetPointer(0);
    float *k1Out = k1Arr->GetPointer(0), *k2Out = k2Arr->GetPointer(0), *aOut = aArr->GetPointer(0);
    const float* normal = normals->GetPointer(0);
    // Each point writes only its own slots and reads shared data that no longer changes; the
    // scratch list belongs to one range.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
            std::vector<vtkIdType> neighbours;
            for (std::size_t i = r.begin(); i < r.end(); ++i) {
                const PointSums s = sumsAt(i, flat, terms, corners, neighbours);
                // Written before the boundary test, so a skipped point still reports its area
                // while its four curvatures stay 0.
                aOut[i] = static_cast<float>(s.mixedArea);
                if (s.boundary && params.skipBoundary)
                    continue;
                // The floor keeps the divisions below finite when the gathered area is tiny or
                // zero.
                const double area = std::max(s.mixedArea, params.minArea);
                // The angle missing from a full turn, spread over the point's area. At a cube
                // corner three right angles leave 2π − 3π/2 = π/2; at an interior point of a flat
                // region nothing is left.
                const double gauss = (2.0 * M_PI - s.angleSum) / area;
                Vec3 v = s.meanVector;
                for (double& c : v)
                    c /= 2.0 * area;
                const Vec3 nv {normal[3 * i], normal[3 * i + 1], normal[3 * i + 2]};
                // After the division `v` approximates the normal scaled by twice the mean
                // curvature, hence the half. On a finely meshed sphere of radius 50 its length is
                // near 0.04 and the magnitude near 0.02, positive because `v` agrees with the
                // outward normal.
                const double magnitude = 0.5 * norm(v);
                const double mean = dot(v, nv) >= 0.0 ? magnitude : -magnitude;
                // In exact geometry mean² is at least gauss, but the discrete values can break
                // that, so the difference is held at 0 to keep the root real. A mean of 0.02 and a
                // gauss of 0.0003 give 0.01, hence principal values of 0.03 and 0.01.
                const double disc = std::sqrt(std::max(mean * mean - gauss, 0.0));
                kOut[i] = static_cast<float>(gauss);
                hOut[i] = static_cast<float>(mean);
                k1Out[i] = static_cast<float>(mean + disc);
                k2Out[i] = static_cast<float>(mean - disc);
            }
        });
    // The arrays go onto `mesh` rather than `tri`, so with `smoothFirst` the values describe the
    // smoothed shape but sit on the unsmoothed points.
    for (vtkFloatArray* array : {kArr.Get(), hArr.Get(), k1Arr.Get(), k2Arr.Get(), aArr.Get()})
        helmet::replacePointArray(mesh, array);
    mesh->Modified();
    result.curvatureK = kArr;
    result.curvatureH = hArr;
    result.curvatureK1 = k1Arr;
    result.curvatureK2 = k2Arr;
    result.curvatureAmixed = aArr;
    result.ok = true;
    return result;
}

vtkSmartPointer<vtkFloatArray> outwardUnitPointNormals(vtkPolyData* mesh)
{
    // Returns null when no point normals can be had, so callers must check before reading.
    vtkSmartPointer<vtkPolyData> out = geom::consistentPointNormals(mesh, false);
    if (!out || !out->GetPointData() || !out->GetPointData()->GetNormals())
        return nullptr;
    vtkDataArray* raw = out->GetPointData()->GetNormals();
    const vtkIdType n = raw->GetNumberOfTuples();
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(n);
    for (vtkIdType i = 0; i < n; ++i) {
        double v[3];
        raw->GetTuple(i, v);
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A near-zero normal has no usable direction; it becomes exactly zero instead of being
        // blown up by the division.
        if (len > 1e-12) {
            for (double& c : v)
                c /= len;
        } else {
            v[0] = v[1] = v[2] = 0.0;
        }
        normals->SetTuple(i, v);
    }
    // The test compares against the points of `mesh`; if the normals differ from them in number it
    // answers false and nothing is flipped.
    if (normalsPointInward(mesh, normals)) {
        float* p = normals->GetPointer(0);
        for (vtkIdType k = 0; k < 3 * n; ++k)
            p[k] = -p[k];
    }
    return normals;
}

// Sums, over the points, the offset from the bounding box centre times the normal. On a sphere of
// radius 10 each outward normal adds about 10 and each inward one takes 10 away, so the majority,
// weighted by distance, decides for the whole surface. An even sum, missing input or mismatched
// counts answer false.
bool normalsPointInward(vtkDataSet* dataSet, vtkDataArray* normals)
{
    if (!dataSet || !normals)
        return false;
    const vtkIdType n = dataSet->GetNumberOfPoints();
    if (n == 0 || normals->GetNumberOfTuples() != n)
        return false;
    double b[6];
    dataSet->GetBounds(b);
    const double c[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    double sum = 0.0;
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3], nv[3];
        dataSet->GetPoint(i, p);
        normals->GetTuple(i, nv);
        sum += (p[0] - c[0]) * nv[0] + (p[1] - c[1]) * nv[1] + (p[2] - c[2]) * nv[2];
    }
    return sum < 0.0;
}

namespace {

/// Whether the triangles of `rings` (a manifold surface) hang together across
/// their shared edges as one piece.
bool onePiece(const geom::PointRings& rings, std::size_t cells)
{
    std::vector<std::uint32_t> parent(cells);
    for (std::size_t c = 0; c < cells; ++c)
        parent[c] = static_cast<std::uint32_t>(c);
    const auto root = [&](std::uint32_t c) {
        // Halves the path while climbing, which keeps later lookups short.
        while (parent[c] != c)
            c = parent[c] = parent[parent[c]];
        return c;
    };
    // Each successful merge removes one piece. A tetrahedron starts at 4, and three of its six
    // edges merge something, which leaves 1; the other edges find equal roots.
    std::size_t pieces = cells;
    for (std::size_t a = 0; a < rings.pointCount(); ++a)
        for (const geom::PointRings::Edge& e : rings.edgesOf(a)) {
            // An edge is listed at both of its ends, so it is handled only from the lower-numbered
            // one. Edges without exactly two triangles join nothing.
            if (e.uses != 2 || e.neighbour < a)
                continue;
            const std::uint32_t x = root(e.firstCell), y = root(e.secondCell);
            if (x != y) {
                parent[std::max(x, y)] = std::min(x, y);
                --pieces;
            }
        }
    return pieces == 1;
}

/// ensureOutwardNormals without VTK's filters where their answer is known:
/// on one piece of consistently wound triangles (nothing else, no cell
/// normals) the filter's consistency and orientation passes keep the winding
/// or reverse it as a whole, and the outward test settles which; the point
/// normals are then the filter's own (geom::filterPointNormals), negated
/// exactly with the winding. False, with `result` untouched, elsewhere
/// (and where the outward test is exactly even).
bool outwardNormalsOfOnePiece(vtkPolyData* mesh, vtkSmartPointer<vtkPolyData>& result)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    vtkCellArray* polys = mesh->GetPolys();
    // Any other kind of cell, or existing cell normals, is left to the filters, as is a polygon
    // list that fails the validity check against the point count.
    if (!polys || polys->GetNumberOfCells() == 0 || polys->IsHomogeneous() != 3 || mesh->GetNumberOfVerts() != 0
        || mesh->GetNumberOfLines() != 0 || mesh->GetNumberOfStrips() != 0 || mesh->GetCellData()->GetNormals()
        || !geom::allPolygonsValid(polys, n))
        return false;
    geom::PointRings rings;
    // Consistent winding and a single piece are both needed, because the step below can only
    // reverse everything or nothing. Two separate pieces could each need a different answer.
    if (!geom::buildPointRings(polys, n, rings) || !rings.oriented
        || !onePiece(rings, static_cast<std::size_t>(polys->GetNumberOfCells())))
        return false;
    vtkSmartPointer<vtkFloatArray> normals = geom::filterPointNormals(mesh, geom::polygonCellNormals(mesh));
    if (!normals || normals->GetNumberOfTuples() != n)
        return false;
    // The same centre-based sum as in normalsPointInward, kept here as a value so that an exact
    // zero can be told from a positive result.
    double b[6];
    mesh->GetBounds(b);
    const double c[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    vtkPoints* points = mesh->GetPoints();
    const float* nv = normals->GetPointer(0);
    double sum = 0.0;
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        sum += (p[0] - c[0]) * double(nv[3 * i]) + (p[1] - c[1]) * double(nv[3 * i + 1])
            + (p[2] - c[2]) * double(nv[3 * i + 2]);
    }
    if (!(sum != 0.0))
        return false;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy, because the winding and normals may be reversed below and the input must stay
    // as it is.
    out->DeepCopy(mesh);
    // Normals and winding are reversed together; turning only one would leave the cells facing
    // against their point normals.
    if (sum < 0.0) {
        for (vtkIdType k = 0; k < 3 * n; ++k)
            normals->SetValue(k, -normals->GetValue(k));
        vtkCellArray* cells = out->GetPolys();
        for (vtkIdType cell = 0; cell < cells->GetNumberOfCells(); ++cell)
            cells->ReverseCellAtId(cell);
    }
    out->GetPointData()->SetNormals(normals);
    // Assigned only once everything has succeeded, so each `return false` above leaves the
    // caller's object as it was.
    result = out;
    return true;
}

} // namespace

// For a null or empty mesh the result is an empty surface, not a null pointer.
vtkSmartPointer<vtkPolyData> ensureOutwardNormals(vtkPolyData* mesh)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return result;
    if (outwardNormalsOfOnePiece(mesh, result))
        return result;
    return outwardNormalsThroughTheFilters(mesh);
}

vtkSmartPointer<vtkPolyData> outwardNormalsThroughTheFilters(vtkPolyData* mesh)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return result;
    // The copy separates the result from the filter output and from the input mesh.
    result->DeepCopy(geom::consistentPointNormals(mesh, true));
    // Tested on `result` rather than on `mesh`, because these normals belong to the filtered
    // points, whose number and order need not match the input.
    if (normalsPointInward(result, result->GetPointData()->GetNormals())) {
        auto reverse = vtkSmartPointer<vtkReverseSense>::New();
        reverse->SetInputData(result);
        reverse->ReverseCellsOn();
        reverse->ReverseNormalsOn();
        reverse->Update();
        auto flipped = vtkSmartPointer<vtkPolyData>::New();
        flipped->DeepCopy(reverse->GetOutput());
        result = flipped;
    }
    return result;
}
