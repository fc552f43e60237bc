/*
 * Checks the curvature arrays, the outward normals and the Taubin smoothing on generated meshes,
 * first against closed-form values for spheres and a cylinder, then against a slow reference
 * measurement written out near the end. computeCurvatureFields stores its results as float point
 * arrays on the mesh it is given, so the tests read them back by name, and a further run on the
 * same mesh overwrites them. The normal helpers return new data instead, and the tests check that
 * their input gains no normals. Curvatures are in 1/mm and 1/mm², so the tolerances are scaled by
 * the radius where the exact value is known.
 */
#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/TaubinSmoothingService.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace {

using testsupport::MeshFactory;

// The triangle count is a target, not an exact figure. Tests further down use a vertex position as
// its own outward direction, which holds only while the sphere is centred on the origin.
vtkSmartPointer<vtkPolyData> sphere(double r, int triangles)
{
    return MeshFactory::ellipsoidHead({.radiusX = r, .radiusY = r, .radiusZ = r, .targetTriangles = triangles});
}

// Null when the array is missing or is not a vtkFloatArray, so a change of element type shows up
// here too. The mesh owns the array; fetch it again after another run instead of keeping the
// pointer.
vtkFloatArray* arrayOf(vtkPolyData* mesh, const char* name)
{
    return vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray(name));
}

// Taken by value because nth_element reorders its input. With an even count this is the upper of
// the two middle values: {1, 2, 3, 4} gives v[2] = 3. The vector must not be empty.
double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

vtkSmartPointer<vtkPolyData> insideOut(vtkPolyData* mesh)
{
    auto reverse = vtkSmartPointer<vtkReverseSense>::New();
    reverse->SetInputData(mesh);
    reverse->ReverseCellsOn();
    reverse->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // vtkReverseSense passes the points on by reference, so the deep copy is what lets a caller
    // move the result's points without moving those of the source mesh.
    out->DeepCopy(reverse->GetOutput());
    // Drops any normals carried along, so that a later check for null normals on this mesh really
    // says that the tested call added none.
    out->GetPointData()->Initialize();
    return out;
}

// With r = 60 the expected values are H = 1/60 ≈ 0.0167 and K = 1/3600 ≈ 0.00028. Medians are
// compared because single vertices, such as those near the poles, can stray further.
TEST(CurvatureFieldsTest, SphereHasMeanCurvatureOneOverRAndGaussOneOverRSquared)
{
    const double r = 60.0;
    auto mesh = sphere(r, 40000);
    CurvatureParams params;
    // Smoothing would move the vertices off the radius r that the expected values are built on.
    params.smoothFirst = false;
    const CurvatureFields fields = computeCurvatureFields(params, mesh);
    ASSERT_TRUE(fields.ok);
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<double> h, k, spread;
    for (vtkIdType i = 0; i < n; ++i) {
        h.push_back(arrayOf(mesh, "curvatureH")->GetValue(i));
        k.push_back(arrayOf(mesh, "curvatureK")->GetValue(i));
        spread.push_back(arrayOf(mesh, "curvatureK1")->GetValue(i) - arrayOf(mesh, "curvatureK2")->GetValue(i));
        EXPECT_GE(arrayOf(mesh, "curvatureK1")->GetValue(i), arrayOf(mesh, "curvatureK2")->GetValue(i));
        EXPECT_GT(arrayOf(mesh, "curvatureAmixed")->GetValue(i), 0.0f);
    }
    // Discrete operators on a UV sphere: the median is within a few percent.
    EXPECT_NEAR(median(h), 1.0 / r, 0.03 / r);
    EXPECT_NEAR(median(k), 1.0 / (r * r), 0.05 / (r * r));
    // K1 − K2 is twice the root of H² − K, which magnifies small errors: an excess of 0.0025/r²
    // already gives 2 · 0.05/r = 0.1/r. Hence the looser bound.
    EXPECT_LT(median(spread), 0.1 / r); // umbilic: K1 ≈ K2
    // Closed surface: no vertex left at 0, and the mixed areas tile the surface.
    EXPECT_EQ(std::count(h.begin(), h.end(), 0.0), 0);
    double area = 0.0;
    for (vtkIdType i = 0; i < n; ++i)
        area += arrayOf(mesh, "curvatureAmixed")->GetValue(i);
    // For r = 60 the surface is about 45 239 mm², so the sum may be off by some 452 mm². A
    // triangle counted twice or left out on a large scale would break this.
    EXPECT_NEAR(area, 4.0 * M_PI * r * r, 0.01 * 4.0 * M_PI * r * r);

    // A second run replaces the arrays instead of adding more.
    const int arrays = mesh->GetPointData()->GetNumberOfArrays();
    ASSERT_TRUE(computeCurvatureFields(params, mesh).ok);
    EXPECT_EQ(mesh->GetPointData()->GetNumberOfArrays(), arrays);
}

TEST(CurvatureFieldsTest, RimOfOpenPatchIsZeroOnlyWhenBoundaryIsSkipped)
{
    auto patch = MeshFactory::openCylinder(40.0, 80.0, 48, 20);
    CurvatureParams params;
    params.smoothFirst = false;
    ASSERT_TRUE(computeCurvatureFields(params, patch).ok);
    const vtkIdType rimPoint = 0; // ring 0 is the lower open end
    // Points run ring by ring with 48 to a ring, so index 485 is column 5 of ring 10, well away
    // from both open ends.
    const vtkIdType inner = 10 * 48 + 5;
    for (const char* name : {"curvatureK", "curvatureH", "curvatureK1", "curvatureK2"})
        EXPECT_EQ(arrayOf(patch, name)->GetValue(rimPoint), 0.0f) << name;
    // Skipping the boundary suppresses only the four curvatures; the mixed area is still stored
    // for rim vertices.
    EXPECT_GT(arrayOf(patch, "curvatureAmixed")->GetValue(rimPoint), 0.0f);
    // A cylinder: H = 1/(2r), K1 = 1/r, K2 = 0 away from the rim.
    EXPECT_NEAR(arrayOf(patch, "curvatureH")->GetValue(inner), 1.0 / 80.0, 0.1 / 80.0);
    EXPECT_NEAR(arrayOf(patch, "curvatureK1")->GetValue(inner), 1.0 / 40.0, 0.1 / 40.0);

    params.skipBoundary = false;
    ASSERT_TRUE(computeCurvatureFields(params, patch).ok);
    // The rim now gets a value from its one-sided fan of triangles. It is only required to differ
    // from 0, since the cylinder formula does not apply to a half-open neighbourhood.
    EXPECT_NE(arrayOf(patch, "curvatureH")->GetValue(rimPoint), 0.0f);
}

TEST(CurvatureFieldsTest, QuadsAreTriangulatedAndTinyTrianglesMakeBoundary)
{
    auto quads = MeshFactory::quadMesh(6, 6, 2.0);
    ASSERT_TRUE(computeCurvatureFields({}, quads).ok);
    // Splitting the quads adds no points, so entry i of each array still belongs to vertex i of
    // the caller's mesh.
    EXPECT_EQ(arrayOf(quads, "curvatureK")->GetNumberOfTuples(), quads->GetNumberOfPoints());

    // Vertex 3 is used only by a triangle of area far below minArea.
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : {std::array<double, 3> {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1e-12, 0}})
        points->InsertNextPoint(p.data());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // Triangle b has a base of 1 and a height of 1e-12, so its area is 5e-13. It shares the edge
    // 0-1 with triangle a.
    const vtkIdType a[3] = {0, 1, 2}, b[3] = {0, 3, 1};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    CurvatureParams params;
    params.smoothFirst = false;
    params.skipBoundary = false;
    ASSERT_TRUE(computeCurvatureFields(params, mesh).ok);
    // The sliver is left out of the sums entirely, so vertex 3 collects no area even though a cell
    // refers to it.
    EXPECT_EQ(arrayOf(mesh, "curvatureAmixed")->GetValue(3), 0.0f);
    params.skipBoundary = true;
    ASSERT_TRUE(computeCurvatureFields(params, mesh).ok);
    // A vertex that no counted triangle touches is treated as boundary. Skipping the boundary is
    // what gives 0 here; otherwise its angle defect of 2π would be divided by the minimum area.
    EXPECT_EQ(arrayOf(mesh, "curvatureK")->GetValue(3), 0.0f);
}

// Null, no points, and points without cells are all refused through ok. The last check makes sure
// that a refusal does not leave arrays behind.
TEST(CurvatureFieldsTest, UnusableInputLeavesMeshUntouched)
{
    EXPECT_FALSE(computeCurvatureFields({}, nullptr).ok);
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_FALSE(computeCurvatureFields({}, empty).ok);
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    pointsOnly->SetPoints(points);
    EXPECT_FALSE(computeCurvatureFields({}, pointsOnly).ok);
    EXPECT_EQ(pointsOnly->GetPointData()->GetNumberOfArrays(), 0);
}

TEST(CurvatureFieldsTest, InsideOutMeshStillGetsOutwardNormals)
{
    auto flipped = insideOut(sphere(50.0, 4000));
    auto normals = outwardUnitPointNormals(flipped);
    ASSERT_TRUE(normals);
    EXPECT_FALSE(normalsPointInward(flipped, normals));
    double n[3], p[3];
    normals->GetTuple(0, n);
    flipped->GetPoint(0, p);
    // The sphere is centred on the origin, so the position itself points outward and a positive
    // dot product means that the normal does too.
    EXPECT_GT(n[0] * p[0] + n[1] * p[1] + n[2] * p[2], 0.0);
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-6);

    auto oriented = ensureOutwardNormals(flipped);
    // Equal counts mean that no vertex was split along sharp edges, so point indices still match
    // between input and result.
    ASSERT_EQ(oriented->GetNumberOfPoints(), flipped->GetNumberOfPoints());
    EXPECT_FALSE(normalsPointInward(oriented, oriented->GetPointData()->GetNormals()));
    // The cells were reversed too: their first triangle now winds outward.
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    oriented->GetPolys()->GetCellAtId(0, npts, ids);
    double a[3], b[3], c[3];
    oriented->GetPoint(ids[0], a);
    oriented->GetPoint(ids[1], b);
    oriented->GetPoint(ids[2], c);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double cr[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // u × v is the normal given by the winding a, b, c. It must agree with the outward direction
    // at a, independently of the stored point normals.
    EXPECT_GT(cr[0] * a[0] + cr[1] * a[1] + cr[2] * a[2], 0.0);
    EXPECT_EQ(flipped->GetPointData()->GetNormals(), nullptr); // input untouched

    EXPECT_EQ(outwardUnitPointNormals(nullptr), nullptr);
    // A null mesh yields an empty mesh rather than a null pointer, so the result can be
    // dereferenced.
    EXPECT_EQ(ensureOutwardNormals(nullptr)->GetNumberOfPoints(), 0);
    // False also covers the case where there is no mesh to judge, so it does not by itself prove
    // that normals point outward.
    EXPECT_FALSE(normalsPointInward(nullptr, normals));
}

TEST(CurvatureFieldsTest, OutwardNormalsAreTheFiltersToTheBit)
{
    // A noisy head open at the neck, wound outwards and inwards, a closed
    // sphere, and two pieces wound opposite ways (which the filters orient
    // piece by piece).
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 20000, .noiseMm = 0.3});
    auto open = vtkSmartPointer<vtkPolyData>::New();
    {
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        for (vtkIdType c = 0; c < head->GetNumberOfPolys(); ++c) {
            head->GetPolys()->GetCellAtId(c, npts, ids);
            // Only the first two corners are tested, which leaves a ragged rim. GetPoint returns a
            // pointer into storage that the next call reuses, so each z is read before the other
            // point is fetched.
            if (head->GetPoint(ids[0])[2] > -30.0 || head->GetPoint(ids[1])[2] > -30.0)
                polys->InsertNextCell(npts, ids);
        }
        // The points are shared with the head, and those below the cut stay in the list without a
        // cell. The normals code therefore meets unused vertices here as well.
        open->SetPoints(head->GetPoints());
        open->SetPolys(polys);
    }
    auto pair = vtkSmartPointer<vtkAppendPolyData>::New();
    pair->AddInputData(sphere(30.0, 2000));
    auto moved = insideOut(sphere(20.0, 1000));
    for (vtkIdType i = 0; i < moved->GetNumberOfPoints(); ++i) {
        double p[3];
        moved->GetPoint(i, p);
        // The spheres now span x from −30 to 30 and from 80 to 120, so they do not touch, and the
        // second lies wholly to one side of the origin. Each piece has to be oriented on its own.
        moved->GetPoints()->SetPoint(i, p[0] + 100.0, p[1], p[2]);
    }
    pair->AddInputData(moved);
    pair->Update();
    // Holding smart pointers keeps the temporary meshes alive for the whole loop.
    const std::vector<vtkSmartPointer<vtkPolyData>> meshes {open, insideOut(open), sphere(40.0, 5000), pair->GetOutput()};
    for (vtkPolyData* mesh : meshes) {
        const vtkSmartPointer<vtkPolyData> ours = ensureOutwardNormals(mesh);
        const vtkSmartPointer<vtkPolyData> theirs = outwardNormalsThroughTheFilters(mesh);
        ASSERT_EQ(ours->GetNumberOfPoints(), theirs->GetNumberOfPoints());
        ASSERT_EQ(ours->GetNumberOfPolys(), theirs->GetNumberOfPolys());
        vtkDataArray* a = ours->GetPointData()->GetNormals();
        vtkDataArray* b = theirs->GetPointData()->GetNormals();
        ASSERT_TRUE(a && b);
        // Runs over single components, three per point, and compares with ==, so a difference in
        // the last bit of one float fails.
        for (vtkIdType i = 0; i < a->GetNumberOfValues(); ++i)
            ASSERT_EQ(a->GetVariantValue(i).ToFloat(), b->GetVariantValue(i).ToFloat()) << i;
        vtkIdType na = 0, nb = 0;
        const vtkIdType *ia = nullptr, *ib = nullptr;
        for (vtkIdType c = 0; c < ours->GetNumberOfPolys(); ++c) {
            ours->GetPolys()->GetCellAtId(c, na, ia);
            theirs->GetPolys()->GetCellAtId(c, nb, ib);
            // Compares the ids in order: {0, 1, 2} against {1, 2, 0} would fail although both wind
            // the same way.
            ASSERT_TRUE(std::equal(ia, ia + na, ib, ib + nb)) << c;
        }
        EXPECT_EQ(mesh->GetPointData()->GetNormals(), nullptr); // the input is left alone
    }
}

// A point without cells has no normal to scale. Dividing by its zero length would give NaN, which
// would then spread into everything computed from it.
TEST(CurvatureFieldsTest, ZeroLengthNormalStaysZero)
{
    auto mesh = sphere(30.0, 500);
    mesh->GetPoints()->InsertNextPoint(0, 0, 0); // used by no cell
    auto normals = outwardUnitPointNormals(mesh);
    ASSERT_TRUE(normals);
    double n[3];
    normals->GetTuple(mesh->GetNumberOfPoints() - 1, n);
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[1], 0.0);
    EXPECT_EQ(n[2], 0.0);
}

TEST(TaubinSmoothingServiceTest, StoresParametersAndSmoothsInPlace)
{
    TaubinSmoothingService service;
    service.smooth(nullptr);
    SmoothingParameters p;
    p.iterations = 7;
    p.passBand = 0.05f;
    p.laplacianIterations = 3;
    service.setParameters(p);
    EXPECT_EQ(service.parameters().iterations, 7);
    EXPECT_EQ(service.parameters().passBand, 0.05f);
    EXPECT_EQ(service.parameters().laplacianIterations, 3);

    auto noisy = MeshFactory::ellipsoidHead({.targetTriangles = 4000, .noiseMm = 1.0});
    auto before = vtkSmartPointer<vtkPolyData>::New();
    // smooth() rewrites the points in place, so the comparison needs a copy with its own points.
    before->DeepCopy(noisy);
    service.smooth(noisy);
    ASSERT_EQ(noisy->GetNumberOfPoints(), before->GetNumberOfPoints());
    double moved = 0.0;
    for (vtkIdType i = 0; i < noisy->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        noisy->GetPoint(i, a);
        before->GetPoint(i, b);
        // Largest displacement as a sum of absolute coordinate differences. The bound only rules
        // out a call that leaves the mesh as it was.
        moved = std::max(moved, std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]));
    }
    EXPECT_GT(moved, 0.01);
}

} // namespace

namespace {

/// The measurement done the plain way, for comparison: one sequential pass
/// over the triangles of a triangulated copy, edges counted in a map, point
/// normals from vtkPolyDataNormals.
struct PlainCurvature {
    // One entry per point of the triangulated copy. Skipped boundary points keep 0 in the four
    // curvatures, but amixed holds the real sum for them.
    std::vector<double> k, h, k1, k2, amixed;
};

// Sums corner angles, mixed areas and cotangent-weighted edge vectors per vertex in one pass, then
// marks the boundary from the edge counts, and only then divides. The division has to wait because
// a vertex's sums are complete only after the last triangle.
PlainCurvature plainCurvature(vtkPolyData* mesh, const CurvatureParams& params)
{
    auto work = vtkSmartPointer<vtkPolyData>::New();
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
    // With vertex and line cells dropped, every remaining cell has three corners, which the fixed
    // arrays in the loop rely on.
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    vtkPolyData* tri = triangles->GetOutput();
    vtkSmartPointer<vtkFloatArray> normals = outwardUnitPointNormals(tri);
    const auto n = static_cast<std::size_t>(tri->GetNumberOfPoints());
    std::vector<double> angle(n, 0.0), mixed(n, 0.0);
    std::vector<std::array<double, 3>> mean(n, {0.0, 0.0, 0.0});
    std::vector<char> touched(n, 0);
    std::map<std::pair<vtkIdType, vtkIdType>, int> edges;
    const vtkIdType cells = tri->GetNumberOfCells();
    for (vtkIdType c = 0; c < cells; ++c) {
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        tri->GetCellPoints(c, npts, ids);
        double p[3][3];
        for (int v = 0; v < 3; ++v)
            tri->GetPoint(ids[v], p[v]);
        auto d = [&](int a, int b, int k) { return p[a][k] - p[b][k]; };
        double u[3], w[3], x[3];
        for (int k = 0; k < 3; ++k) {
            u[k] = d(1, 0, k);
            w[k] = d(2, 0, k);
        }
        vtkMath::Cross(u, w, x);
        const double area = 0.5 * vtkMath::Norm(x);
        // Leaving here also skips the edge counting, so the neighbours across a degenerate
        // triangle see an edge used once and become boundary.
        if (area < params.minArea)
            continue;
        double theta[3], cot[3];
        for (int v = 0; v < 3; ++v) {
            double e1[3], e2[3], cr[3];
            for (int k = 0; k < 3; ++k) {
                e1[k] = d((v + 1) % 3, v, k);
                e2[k] = d((v + 2) % 3, v, k);
            }
            vtkMath::Cross(e1, e2, cr);
            const double s = vtkMath::Norm(cr), dd = vtkMath::Dot(e1, e2);
            // atan2 of sine and cosine parts needs no normalising and stays accurate for angles
            // near 0 and π, where acos loses digits.
            theta[v] = std::atan2(s, dd);
            // The cotangent is dot / |cross|. It grows without limit as the angle closes, so it is
            // clamped, and a vanishing cross product takes the clamp with the sign of the dot
            // product.
            cot[v] = s <= 1e-300 ? (dd >= 0.0 ? params.cotangentClamp : -params.cotangentClamp)
                                 : std::clamp(dd / s, -params.cotangentClamp, params.cotangentClamp);
        }
        const bool obtuse = *std::max_element(theta, theta + 3) > M_PI / 2;
        for (int v = 0; v < 3; ++v) {
            const auto i = static_cast<std::size_t>(ids[v]);
            const int a = (v + 1) % 3, b = (v + 2) % 3;
            double la = 0.0, lb = 0.0; // squared lengths of the edges v-a and v-b
            for (int k = 0; k < 3; ++k) {
                la += d(v, a, k) * d(v, a, k);
                lb += d(v, b, k) * d(v, b, k);
            }
            angle[i] += theta[v];
            touched[i] = 1;
            // Non-obtuse triangles give each corner its Voronoi share. With legs of 1 the
            // right-angled corner gets (1 + 1) / 8 = 0.25 and the others 0.125 each, together the
            // area 0.5. An obtuse triangle has its circumcentre outside, so it is split 1/2, 1/4,
            // 1/4 instead.
            mixed[i]
                += obtuse ? area * (theta[v] > M_PI / 2 ? 0.5 : 0.25) : (la * cot[b] + lb * cot[a]) / 8.0;
            // Each edge is weighted by the cotangent of the angle opposite to it: the edge v-a
            // faces corner b, and v-b faces a.
            for (int k = 0; k < 3; ++k)
                mean[i][static_cast<std::size_t>(k)] += cot[b] * d(v, a, k) + cot[a] * d(v, b, k);
            // Taking only the edge to the next corner counts each side once per triangle. Sorting
            // the ids makes both neighbours use the same key, whatever their winding.
            ++edges[{std::min(ids[v], ids[a]), std::max(ids[v], ids[a])}];
        }
    }
    std::vector<char> boundary(n);
    for (std::size_t i = 0; i < n; ++i)
        boundary[i] = touched[i] ? 0 : 1;
    for (const auto& [edge, count] : edges) {
        // A count of 1 is an open rim, and 3 or more is an edge where several sheets meet. Both
        // ends are marked in either case.
        if (count != 2)
            boundary[static_cast<std::size_t>(edge.first)] = boundary[static_cast<std::size_t>(edge.second)]
                = 1;
    }
    // Filled by position, so this must follow the declaration order k, h, k1, k2, amixed.
    PlainCurvature out {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0), std::vector<double>(n, 0.0),
        std::vector<double>(n, 0.0), mixed};
    for (std::size_t i = 0; i < n; ++i) {
        if (boundary[i] && params.skipBoundary)
            continue;
        const double area = std::max(mixed[i], params.minArea);
        // Angle defect over area: a flat vertex sums to 2π and gives 0, while a cube corner with
        // three right angles leaves π/2. The area was raised to minArea to avoid dividing by zero.
        const double gauss = (2.0 * M_PI - angle[i]) / area;
        double v[3], nv[3];
        for (int k = 0; k < 3; ++k)
            v[k] = mean[i][static_cast<std::size_t>(k)] / (2.0 * area);
        normals->GetTuple(static_cast<vtkIdType>(i), nv);
        // v has length 2|H|, hence the half. The sign comes from the outward normal, which makes
        // convex regions positive.
        const double h = (vtkMath::Dot(v, nv) >= 0.0 ? 0.5 : -0.5) * vtkMath::Norm(v);
        // Discrete values can give H² slightly below K, so the difference is cut off at 0. With H
        // = 0.02 and K = 0.0003 the root is 0.01, giving K1 = 0.03 and K2 = 0.01.
        const double disc = std::sqrt(std::max(h * h - gauss, 0.0));
        out.k[i] = gauss;
        out.h[i] = h;
        out.k1[i] = h + disc;
        out.k2[i] = h - disc;
    }
    return out;
}

TEST(CurvatureFieldsTest, ValuesMatchThePlainSequentialMeasurement)
{
    // A noisy closed head (oriented manifold), the same with one triangle
    // turned over and a quad sheet (both measured with VTK's normals), with
    // and without smoothing.
    auto noisy = MeshFactory::ellipsoidHead({.targetTriangles = 6000, .noiseMm = 0.4});
    auto flipped = vtkSmartPointer<vtkPolyData>::New();
    flipped->DeepCopy(noisy);
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    flipped->GetCellPoints(7, npts, ids);
    // Swapping the outer ids reverses the winding. The ids are copied first because the pointer
    // may refer to the very storage being replaced.
    const vtkIdType reversed[3] = {ids[2], ids[1], ids[0]};
    flipped->GetPolys()->ReplaceCellAtId(7, 3, reversed);
    auto quads = MeshFactory::quadMesh(12, 9, 1.5);
    for (vtkIdType i = 0; i < quads->GetNumberOfPoints(); ++i) {
        double p[3];
        quads->GetPoint(i, p);
        // A saddle, curving up along x and down along y, so negative K and principal curvatures of
        // opposite sign are covered too.
        p[2] = 0.05 * (p[0] - 8.0) * (p[0] - 8.0) - 0.03 * p[1] * p[1];
        quads->GetPoints()->SetPoint(i, p);
    }
    for (vtkPolyData* mesh : {noisy.Get(), flipped.Get(), quads.Get()}) {
        for (bool smooth : {true, false}) {
            CurvatureParams params;
            params.smoothFirst = smooth;
            const PlainCurvature expected = plainCurvature(mesh, params);
            ASSERT_TRUE(computeCurvatureFields(params, mesh).ok);
            const char* names[5]
                = {"curvatureK", "curvatureH", "curvatureK1", "curvatureK2", "curvatureAmixed"};
            // Must stay in the same order as the names; index 4, the area, is also singled out in
            // the scaling below.
            const std::vector<double>* values[5]
                = {&expected.k, &expected.h, &expected.k1, &expected.k2, &expected.amixed};
            for (int a = 0; a < 5; ++a) {
                vtkFloatArray* array = arrayOf(mesh, names[a]);
                ASSERT_NE(array, nullptr);
                double worst = 0.0;
                for (std::size_t i = 0; i < values[a]->size(); ++i) {
                    // Curvatures to 1e-6 per mm (per mm²); the areas, some
                    // mm² large, to one part in a million (a float step).
                    const double expect = (*values[a])[i];
                    // Near 40 mm² neighbouring floats are about 4e-6 apart, so an absolute limit
                    // of 1e-6 could fail on rounding alone. Dividing by the value avoids that.
                    const double scale = a == 4 ? std::max(1.0, std::abs(expect)) : 1.0;
                    worst = std::max(
                        worst, std::abs(array->GetValue(static_cast<vtkIdType>(i)) - expect) / scale);
                }
                EXPECT_LT(worst, 1e-6)
                    << names[a] << " smooth " << smooth << " cells " << mesh->GetNumberOfCells();
            }
        }
    }
}

} // namespace
