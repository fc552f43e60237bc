/*
 * Computes discrete Gaussian, mean and principal curvatures per vertex and attaches them to the
 * caller's mesh, and also provides outward-facing normals. A triangulated, optionally smoothed
 * copy is traversed once, adding each usable triangle's angles, areas, cotangent-weighted edges
 * and edge counts to shared per-vertex sums. Only after that pass can boundary vertices be
 * recognised and the sums divided by area. Outward unit normals of the same copy give the mean
 * curvature its sign. Vertex ids must stay the same from input to copy, since results are written
 * back by index.
 */
#include "tools/helmet/CurvatureFields.h"

#include "tools/cut/SurfaceCurve.h"
#include "tools/helmet/HelmetMeshUtil.h"
#include "tools/helmet/TaubinSmoothingService.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkTriangleFilter.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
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

/// Per-vertex sums of one pass over the triangles.
struct Accumulators {
    // Sum of the triangle angles meeting at the vertex, in radians; its shortfall from 2 pi yields
    // the Gaussian curvature.
    std::vector<double> angleSum;
    std::vector<double> mixedArea;
    // Cotangent-weighted sum of the edge vectors pointing from the neighbours to the vertex, so it
    // points outward on a convex bump.
    std::vector<Vec3> meanVector;
    // Set once a triangle that passed the area test uses the vertex.
    std::vector<char> touched;
    std::unordered_map<std::uint64_t, std::uint32_t> edgeCount;
};

// Orders the ids so both directions of an edge share a key: 7-3 and 3-7 both put 3 in the high
// half and 7 in the low half. The ids must fit in 32 bits.
std::uint64_t edgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<std::uint64_t>(a < b ? a : b);
    const auto hi = static_cast<std::uint64_t>(a < b ? b : a);
    return (lo << 32) | hi;
}

void accumulateTriangle(const vtkIdType ids[3], const Vec3 pos[3], const CurvatureParams& params, Accumulators& acc)
{
    const double area = 0.5 * norm(cross(sub(pos[1], pos[0]), sub(pos[2], pos[0])));
    // A skipped triangle adds no edge counts either, so an edge it shares with one other triangle
    // is counted once and its ends become boundary.
    if (area < params.minArea)
        return;
    double theta[3];
    double cot[3];
    for (int v = 0; v < 3; ++v) {
        const Vec3 e1 = sub(pos[(v + 1) % 3], pos[v]);
        const Vec3 e2 = sub(pos[(v + 2) % 3], pos[v]);
        // The cross product length is twice the triangle's area at each corner, so the 1e-300
        // branch matters only when minArea lets practically flat triangles through.
        const double s = norm(cross(e1, e2));
        const double d = dot(e1, e2);
        // atan2 stays accurate near 0 and pi, and gives angles above 90 degrees directly, which
        // the obtuse test relies on.
        theta[v] = std::atan2(s, d);
        if (s <= 1e-300)
            cot[v] = d >= 0.0 ? params.cotangentClamp : -params.cotangentClamp;
        else
            cot[v] = std::min(std::max(d / s, -params.cotangentClamp), params.cotangentClamp);
    }
    const auto a = static_cast<std::size_t>(ids[0]), b = static_cast<std::size_t>(ids[1]),
               c = static_cast<std::size_t>(ids[2]);
    const std::size_t idx[3] = {a, b, c};
    for (int v = 0; v < 3; ++v) {
        acc.angleSum[idx[v]] += theta[v];
        acc.touched[idx[v]] = 1;
    }
    const bool obtuse = theta[0] > M_PI / 2 || theta[1] > M_PI / 2 || theta[2] > M_PI / 2;
    const Vec3 ab = sub(pos[0], pos[1]), bc = sub(pos[1], pos[2]), ca = sub(pos[2], pos[0]);
    // The circumcentre of an obtuse triangle lies outside it, so the Voronoi formula would give
    // unusable shares. Half the area goes to the obtuse corner and a quarter to each of the
    // others, which still adds up to the whole.
    if (obtuse) {
        for (int v = 0; v < 3; ++v)
            acc.mixedArea[idx[v]] += area * (theta[v] > M_PI / 2 ? 0.5 : 0.25);
    } else {
        // Voronoi shares, each edge paired with the cotangent of the opposite corner. A right
        // triangle with legs of 1 gives 0.25 at the right angle and 0.125 at each other corner,
        // together its area of 0.5; clamped cotangents can break that sum.
        const double lab = dot(ab, ab), lbc = dot(bc, bc), lca = dot(ca, ca);
        acc.mixedArea[a] += (lab * cot[2] + lca * cot[1]) / 8.0;
        acc.mixedArea[b] += (lbc * cot[0] + lab * cot[2]) / 8.0;
        acc.mixedArea[c] += (lca * cot[1] + lbc * cot[0]) / 8.0;
    }
    // Each edge enters its two ends with opposite signs, weighted by the cotangent of the corner
    // facing it. The second triangle on the edge adds the other cotangent.
    addScaled(acc.meanVector[a], ab, cot[2]);
    addScaled(acc.meanVector[b], ab, -cot[2]);
    addScaled(acc.meanVector[b], bc, cot[0]);
    addScaled(acc.meanVector[c], bc, -cot[0]);
    addScaled(acc.meanVector[c], ca, cot[1]);
    addScaled(acc.meanVector[a], ca, -cot[1]);
    ++acc.edgeCount[edgeKey(ids[0], ids[1])];
    ++acc.edgeCount[edgeKey(ids[1], ids[2])];
    ++acc.edgeCount[edgeKey(ids[2], ids[0])];
}

// A vertex is boundary when no accepted triangle uses it or when one of its edges does not have
// exactly two triangles, so non-manifold edges with three or more count as well.
std::vector<char> boundaryFlags(const Accumulators& acc)
{
    std::vector<char> boundary(acc.touched.size(), 0);
    for (std::size_t i = 0; i < boundary.size(); ++i)
        boundary[i] = acc.touched[i] ? 0 : 1;
    for (const auto& [key, count] : acc.edgeCount) {
        if (count == 2)
            continue;
        boundary[static_cast<std::size_t>(key >> 32)] = 1;
        boundary[static_cast<std::size_t>(key & 0xffffffffULL)] = 1;
    }
    return boundary;
}

vtkSmartPointer<vtkFloatArray> namedArray(const char* name, vtkIdType n)
{
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetName(name);
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(n);
    // Vertices skipped later keep this 0.
    array->FillValue(0.0f);
    return array;
}

vtkSmartPointer<vtkPolyData> triangulatedWorkCopy(const CurvatureParams& params, vtkPolyData* mesh)
{
    auto work = vtkSmartPointer<vtkPolyData>::New();
    // Smoothing moves points, so it runs on a deep copy and the caller's geometry stays as it was.
    work->DeepCopy(mesh);
    if (params.smoothFirst) {
        TaubinSmoothingService smoother;
        SmoothingParameters sp = smoother.parameters();
        sp.iterations = params.smoothIterations;
        sp.passBand = static_cast<float>(params.smoothPassBand);
        smoother.setParameters(sp);
        smoother.smooth(work);
    }
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(work);
    // Dropping vertex and line cells leaves only triangles in the output.
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(triangles->GetOutput());
    return out;
}

} // namespace

// Returns early, with the mesh untouched, when there are no points or polygons, the triangulated
// copy has another point count, or no normals can be made. `ok` is set true only after the arrays
// have been handed to the mesh.
CurvatureFields computeCurvatureFields(const CurvatureParams& params, vtkPolyData* mesh)
{
    CurvatureFields result;
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !mesh->GetPolys() || mesh->GetPolys()->GetNumberOfCells() == 0)
        return result;
    const vtkIdType n = mesh->GetNumberOfPoints();
    vtkSmartPointer<vtkPolyData> tri = triangulatedWorkCopy(params, mesh);
    // Equal counts are needed because entry i of each array is written for point i of the input
    // mesh.
    if (tri->GetNumberOfPoints() != n || !tri->GetPolys())
        return result;
    vtkSmartPointer<vtkFloatArray> normals = outwardUnitPointNormals(tri);
    if (!normals)
        return result;

    const auto count = static_cast<std::size_t>(n);
    Accumulators acc;
    acc.angleSum.assign(count, 0.0);
    acc.mixedArea.assign(count, 0.0);
    acc.meanVector.assign(count, Vec3 {0.0, 0.0, 0.0});
    acc.touched.assign(count, 0);
    acc.edgeCount.max_load_factor(1.0f);
    // In a closed triangle mesh each triangle has three edges shared by two, hence 1.5 edges per
    // triangle; reserving avoids rehashing during the pass.
    acc.edgeCount.reserve(static_cast<std::size_t>(1.5 * static_cast<double>(tri->GetPolys()->GetNumberOfCells())));

    vtkPoints* points = tri->GetPoints();
    auto it = vtk::TakeSmartPointer(tri->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        it->GetCurrentCell(npts, pts);
        if (npts != 3)
            continue;
        Vec3 pos[3];
        for (int v = 0; v < 3; ++v)
            points->GetPoint(pts[v], pos[v].data());
        accumulateTriangle(pts, pos, params, acc);
    }
    const std::vector<char> boundary = boundaryFlags(acc);

    auto kArr = namedArray("curvatureK", n), hArr = namedArray("curvatureH", n);
    auto k1Arr = namedArray("curvatureK1", n), k2Arr = namedArray("curvatureK2", n);
    auto aArr = namedArray("curvatureAmixed", n);
    for (std::size_t i = 0; i < count; ++i) {
        const auto id = static_cast<vtkIdType>(i);
        // The area is written before the boundary test, so skipped vertices still report it while
        // their curvatures stay 0.
        aArr->SetValue(id, static_cast<float>(acc.mixedArea[i]));
        if (boundary[i] && params.skipBoundary)
            continue;
        const double area = std::max(acc.mixedArea[i], params.minArea);
        // Angle deficit over area: a cube corner with three right angles has a deficit of pi / 2,
        // while a flat interior vertex has none.
        const double gauss = (2.0 * M_PI - acc.angleSum[i]) / area;
        Vec3 v = acc.meanVector[i];
        for (double& c : v)
            c /= 2.0 * area;
        double nd[3];
        normals->GetTuple(id, nd);
        const Vec3 normal {nd[0], nd[1], nd[2]};
        const double magnitude = 0.5 * norm(v);
        // The vector's length has no sign, so the outward normal supplies it: convex is positive,
        // concave negative. A zero normal gives a dot product of 0 and therefore a positive value.
        const double mean = dot(v, normal) >= 0.0 ? magnitude : -magnitude;
        // Discretisation can push the Gaussian value above the squared mean; the floor at 0 then
        // makes both principal curvatures equal the mean. With mean 3 and Gaussian 5 the root is
        // 2, giving 5 and 1.
        const double disc = std::sqrt(std::max(mean * mean - gauss, 0.0));
        kArr->SetValue(id, static_cast<float>(gauss));
        hArr->SetValue(id, static_cast<float>(mean));
        k1Arr->SetValue(id, static_cast<float>(mean + disc));
        k2Arr->SetValue(id, static_cast<float>(mean - disc));
    }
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

// Normalises the point normals, then negates them all together if they face inward overall. The
// mesh's own winding is not changed, and the result is null when no normals were produced.
vtkSmartPointer<vtkFloatArray> outwardUnitPointNormals(vtkPolyData* mesh)
{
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
        if (len > 1e-12) {
            for (double& c : v)
                c /= len;
        } else {
            // A degenerate normal becomes exactly zero, so it has no influence on the inward test
            // below.
            v[0] = v[1] = v[2] = 0.0;
        }
        normals->SetTuple(i, v);
    }
    if (normalsPointInward(mesh, normals)) {
        float* p = normals->GetPointer(0);
        for (vtkIdType k = 0; k < 3 * n; ++k)
            p[k] = -p[k];
    }
    return normals;
}

// Sums, over all points, the offset from the bounding box centre times the normal. On a sphere of
// radius 10 centred in its box each outward unit normal adds 10 and each inward one -10, so the
// sign tells the side. A few concave areas are outvoted; missing input or differing counts answer
// false.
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

// Returns a separate mesh, empty for null or empty input, so the caller's mesh is not the one
// being turned.
vtkSmartPointer<vtkPolyData> ensureOutwardNormals(vtkPolyData* mesh)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return result;
    result->DeepCopy(geom::consistentPointNormals(mesh, true));
    if (normalsPointInward(result, result->GetPointData()->GetNormals())) {
        auto reverse = vtkSmartPointer<vtkReverseSense>::New();
        reverse->SetInputData(result);
        // Winding and normals are reversed together; turning only one would leave the faces
        // contradicting their normals.
        reverse->ReverseCellsOn();
        reverse->ReverseNormalsOn();
        reverse->Update();
        auto flipped = vtkSmartPointer<vtkPolyData>::New();
        flipped->DeepCopy(reverse->GetOutput());
        result = flipped;
    }
    return result;
}
