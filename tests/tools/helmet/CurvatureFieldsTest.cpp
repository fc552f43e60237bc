/*
 * Checks computed curvature against shapes whose exact values are known, then the normal helpers
 * and the smoothing service. The curvature run writes its results as named float arrays into the
 * mesh's own point data, and the tests read them back from there by name. Smoothing before the
 * computation is switched off wherever values are compared, so the fields describe the generated
 * shape itself. Outward direction is tested on a sphere around the origin, where a point's
 * position also serves as the expected normal direction.
 */
#include "tools/helmet/CurvatureFields.h"
#include "tools/helmet/TaubinSmoothingService.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using testsupport::MeshFactory;

vtkSmartPointer<vtkPolyData> sphere(double r, int triangles)
{
    return MeshFactory::ellipsoidHead({.radiusX = r, .radiusY = r, .radiusZ = r, .targetTriangles = triangles});
}

// Gives null when the array is absent or does not hold floats, so callers first assert that the
// computation succeeded.
vtkFloatArray* arrayOf(vtkPolyData* mesh, const char* name)
{
    return vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray(name));
}

// Takes a copy because nth_element reorders its input. The list must not be empty; with an even
// count the upper middle value is returned, so {4, 1, 3, 2} gives 3.
double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Reverses the winding of the cells and returns an independent copy. The point data is dropped
// because the filter is not asked to turn normals, so any carried along would still point the old
// way.
vtkSmartPointer<vtkPolyData> insideOut(vtkPolyData* mesh)
{
    auto reverse = vtkSmartPointer<vtkReverseSense>::New();
    reverse->SetInputData(mesh);
    reverse->ReverseCellsOn();
    reverse->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(reverse->GetOutput());
    out->GetPointData()->Initialize();
    return out;
}

TEST(CurvatureFieldsTest, SphereHasMeanCurvatureOneOverRAndGaussOneOverRSquared)
{
    const double r = 60.0;
    auto mesh = sphere(r, 40000);
    CurvatureParams params;
    params.smoothFirst = false;
    const CurvatureFields fields = computeCurvatureFields(params, mesh);
    ASSERT_TRUE(fields.ok);
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<double> h, k, spread;
    for (vtkIdType i = 0; i < n; ++i) {
        h.push_back(arrayOf(mesh, "curvatureH")->GetValue(i));
        k.push_back(arrayOf(mesh, "curvatureK")->GetValue(i));
        spread.push_back(arrayOf(mesh, "curvatureK1")->GetValue(i) - arrayOf(mesh, "curvatureK2")->GetValue(i));
        // K1 is the larger principal curvature at every vertex, an order the spread above relies
        // on to be non-negative.
        EXPECT_GE(arrayOf(mesh, "curvatureK1")->GetValue(i), arrayOf(mesh, "curvatureK2")->GetValue(i));
        EXPECT_GT(arrayOf(mesh, "curvatureAmixed")->GetValue(i), 0.0f);
    }
    // Discrete operators on a UV sphere: the median is within a few percent.
    EXPECT_NEAR(median(h), 1.0 / r, 0.03 / r);
    // For r = 60 the mean curvature is about 0.0167 and the Gauss curvature about 0.000278. The
    // median is used so that a few irregular vertices do not decide the outcome.
    EXPECT_NEAR(median(k), 1.0 / (r * r), 0.05 / (r * r));
    EXPECT_LT(median(spread), 0.1 / r); // umbilic: K1 ≈ K2
    // Closed surface: no vertex left at 0, and the mixed areas tile the surface.
    EXPECT_EQ(std::count(h.begin(), h.end(), 0.0), 0);
    double area = 0.0;
    for (vtkIdType i = 0; i < n; ++i)
        area += arrayOf(mesh, "curvatureAmixed")->GetValue(i);
    // The exact area is about 45239, so the summed vertex areas may be off by about 452. A
    // triangle counted twice or left out over a wider region would exceed that.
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
    // Points are numbered ring by ring with 48 in each, so index 485 is point 5 of ring 10, far
    // from both open ends.
    const vtkIdType inner = 10 * 48 + 5;
    for (const char* name : {"curvatureK", "curvatureH", "curvatureK1", "curvatureK2"})
        EXPECT_EQ(arrayOf(patch, name)->GetValue(rimPoint), 0.0f) << name;
    // Skipping the boundary clears the curvatures only; the vertex area at the rim is still
    // stored.
    EXPECT_GT(arrayOf(patch, "curvatureAmixed")->GetValue(rimPoint), 0.0f);
    // A cylinder: H = 1/(2r), K1 = 1/r, K2 = 0 away from the rim.
    EXPECT_NEAR(arrayOf(patch, "curvatureH")->GetValue(inner), 1.0 / 80.0, 0.1 / 80.0);
    EXPECT_NEAR(arrayOf(patch, "curvatureK1")->GetValue(inner), 1.0 / 40.0, 0.1 / 40.0);

    params.skipBoundary = false;
    ASSERT_TRUE(computeCurvatureFields(params, patch).ok);
    // The same mesh is run again, so a non-zero value also shows that the earlier zero was
    // overwritten.
    EXPECT_NE(arrayOf(patch, "curvatureH")->GetValue(rimPoint), 0.0f);
}

TEST(CurvatureFieldsTest, QuadsAreTriangulatedAndTinyTrianglesMakeBoundary)
{
    auto quads = MeshFactory::quadMesh(6, 6, 2.0);
    ASSERT_TRUE(computeCurvatureFields({}, quads).ok);
    // One value per original point: splitting the quads into triangles must not change the points
    // the caller sees.
    EXPECT_EQ(arrayOf(quads, "curvatureK")->GetNumberOfTuples(), quads->GetNumberOfPoints());

    // Vertex 3 is used only by a triangle of area far below minArea.
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : {std::array<double, 3> {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1e-12, 0}})
        points->InsertNextPoint(p.data());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // The second triangle has base 1 and height 1e-12, hence an area of 5e-13.
    const vtkIdType a[3] = {0, 1, 2}, b[3] = {0, 3, 1};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    CurvatureParams params;
    params.smoothFirst = false;
    params.skipBoundary = false;
    ASSERT_TRUE(computeCurvatureFields(params, mesh).ok);
    // With boundary skipping off, a zero area can only come from the tiny triangle being left out
    // of the sums.
    EXPECT_EQ(arrayOf(mesh, "curvatureAmixed")->GetValue(3), 0.0f);
    params.skipBoundary = true;
    ASSERT_TRUE(computeCurvatureFields(params, mesh).ok);
    // Once the tiny triangle is ignored, vertex 3 has no usable neighbourhood and is treated like
    // a rim vertex.
    EXPECT_EQ(arrayOf(mesh, "curvatureK")->GetValue(3), 0.0f);
}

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
    // Points without cells count as unusable, and the refusal happens before any array is added.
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
    // The dot product of normal and position is positive only when the normal points away from the
    // centre, whichever way the cells are wound.
    EXPECT_GT(n[0] * p[0] + n[1] * p[1] + n[2] * p[2], 0.0);
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-6);

    auto oriented = ensureOutwardNormals(flipped);
    // No points are split or merged, so indices into the input remain usable on the oriented mesh.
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
    // The cross product of two edges follows the winding of the triangle, so this tests the cell
    // order itself and not the stored normals.
    EXPECT_GT(cr[0] * a[0] + cr[1] * a[1] + cr[2] * a[2], 0.0);
    EXPECT_EQ(flipped->GetPointData()->GetNormals(), nullptr); // input untouched

    EXPECT_EQ(outwardUnitPointNormals(nullptr), nullptr);
    // Null input gives an empty mesh here, whereas the function that returns only normals gives
    // null.
    EXPECT_EQ(ensureOutwardNormals(nullptr)->GetNumberOfPoints(), 0);
    EXPECT_FALSE(normalsPointInward(nullptr, normals));
}

TEST(CurvatureFieldsTest, ZeroLengthNormalStaysZero)
{
    auto mesh = sphere(30.0, 500);
    // With no adjoining cell the normal of this point sums to zero, and dividing it by its length
    // would give NaN. It is added last, so its index is the point count minus one.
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
    // Null must be accepted quietly; reaching the next line is the whole check.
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
    // Smoothing changes the mesh it is given, so a deep copy is needed to have something to
    // compare with.
    before->DeepCopy(noisy);
    service.smooth(noisy);
    ASSERT_EQ(noisy->GetNumberOfPoints(), before->GetNumberOfPoints());
    double moved = 0.0;
    for (vtkIdType i = 0; i < noisy->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        noisy->GetPoint(i, a);
        before->GetPoint(i, b);
        // Keeps the largest movement of a single point, summed over the three axes. One point that
        // moved by more than 0.01 is enough to pass.
        moved = std::max(moved, std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]));
    }
    EXPECT_GT(moved, 0.01);
}

} // namespace
