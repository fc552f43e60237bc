// The standard and insole sculpt kernels on small synthetic meshes.

#include "tools/sculpt/SculptKernels.h"

#include "tools/sculpt/Brush.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyDataNormals.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace {

constexpr int kGrid = 20; ///< quads per side of the flat grid (1 mm spacing)

vtkIdType gridId(int i, int j)
{
    return static_cast<vtkIdType>(j * (kGrid + 1) + i);
}

/// Brush with the points i, j in [lo, hi] painted and no smoothing.
Brush squareBrush(int lo, int hi, double strength, BrushType type = BrushType::Raise)
{
    Brush brush;
    brush.strength = strength;
    brush.type = type;
    brush.smoothingPasses = 0;
    PaintedRegion region;
    for (int j = lo; j <= hi; ++j)
        for (int i = lo; i <= hi; ++i)
            region.ids.push_back(gridId(i, j));
    brush.regions = {region};
    return brush;
}

using Kernel = std::function<vtkSmartPointer<vtkPolyData>(vtkSmartPointer<vtkPolyData>, const Brush&)>;

// An 11 x 11 patch in the middle of a flat grid (normals +z): its border is
// the rim (depth 0), the centre has depth D = 5, so with the default
// multiplier T = 4. The deepest rings move fully, the rim not at all, depth 2
// at half weight (t = 0.5); Carve mirrors Raise, and the insole kernel moves
// the same amounts vertically.
TEST(SculptKernelTest, TransitionBandOfAPatchOnAFlatGrid)
{
    auto grid = testsupport::MeshFactory::flatGrid(kGrid, kGrid, 1.0);
    struct Case {
        const char* name;
        Kernel kernel;
        BrushType type;
        float multiplier;
        double centre, depth2, rim;
    };
    for (const Case& c : {Case {"standard raise", standardSculptKernel, BrushType::Raise, 0.001f, 2.0, 1.0, 0.0},
             Case {"standard carve", standardSculptKernel, BrushType::Carve, 0.001f, -2.0, -1.0, 0.0},
             Case {"insole raise", insoleSculptKernel, BrushType::Raise, 0.001f, 2.0, 1.0, 0.0},
             Case {"insole carve", insoleSculptKernel, BrushType::Carve, 0.001f, -2.0, -1.0, 0.0},
             Case {"multiplier 1: sharp step", standardSculptKernel, BrushType::Raise, 1.0f, 2.0, 2.0, 2.0}}) {
        Brush brush = squareBrush(5, 15, 2.0, c.type);
        brush.transitionMultiplier = c.multiplier;
        auto out = c.kernel(grid, brush);
        EXPECT_NEAR(out->GetPoint(gridId(10, 10))[2], c.centre, 1e-6) << c.name;
        EXPECT_NEAR(out->GetPoint(gridId(7, 10))[2], c.depth2, 1e-6) << c.name;
        EXPECT_NEAR(out->GetPoint(gridId(5, 10))[2], c.rim, 1e-6) << c.name;
        EXPECT_EQ(out->GetPoint(gridId(3, 10))[2], 0.0) << c.name << ": outside the patch";
        EXPECT_NEAR(out->GetPoint(gridId(10, 10))[0], 10.0, 1e-9) << c.name << ": only along the direction";
    }
    EXPECT_EQ(grid->GetPoint(gridId(10, 10))[2], 0.0) << "the input is never changed";
}

TEST(SculptKernelTest, AllRimStripAndWholeClosedComponentMoveFully)
{
    // Every point of a one-row strip shares a cell with an unpainted point.
    auto grid = testsupport::MeshFactory::flatGrid(kGrid, kGrid, 1.0);
    Brush strip = squareBrush(5, 15, 1.5);
    strip.regions[0].ids.clear();
    for (int i = 5; i <= 15; ++i)
        strip.regions[0].ids.push_back(gridId(i, 10));
    auto out = standardSculptKernel(grid, strip);
    for (int i = 5; i <= 15; ++i)
        EXPECT_NEAR(out->GetPoint(gridId(i, 10))[2], 1.5, 1e-6) << "i = " << i;

    // A whole closed cube has no rim: every point moves by the strength.
    auto cube = testsupport::MeshFactory::cube(40.0, 2);
    Brush all;
    all.strength = 2.0;
    all.smoothingPasses = 0;
    all.regions.emplace_back();
    for (vtkIdType i = 0; i < cube->GetNumberOfPoints(); ++i)
        all.regions[0].ids.push_back(i);
    auto moved = standardSculptKernel(cube, all);
    for (vtkIdType i = 0; i < cube->GetNumberOfPoints(); ++i) {
        const double* a = cube->GetPoint(i);
        const double* b = moved->GetPoint(i);
        EXPECT_NEAR(std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]), 2.0, 1e-5) << "point " << i;
    }
}

// Normals come from the cells around the painted area only; for a
// consistently oriented mesh they equal the whole mesh's, sharp edges
// (split normals) included.
TEST(SculptKernelTest, DisplacementFollowsTheWholeMeshNormals)
{
    for (auto mesh : {testsupport::MeshFactory::cube(40.0, 4),
             testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 6000, .noiseMm = 0.3})}) {
        vtkNew<vtkPolyDataNormals> filter;
        filter->SetInputData(mesh);
        filter->ComputePointNormalsOn();
        filter->ComputeCellNormalsOff();
        filter->Update();
        vtkDataArray* reference = filter->GetOutput()->GetPointData()->GetNormals();
        Brush brush;
        brush.strength = 2.0;
        brush.transitionMultiplier = 1.0f; // every painted point moves fully
        brush.smoothingPasses = 0;
        brush.regions.emplace_back();
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            if (mesh->GetPoint(i)[2] > 10.0)
                brush.regions[0].ids.push_back(i);
        }
        auto out = standardSculptKernel(mesh, brush);
        for (vtkIdType v : brush.regions[0].ids) {
            double nrm[3];
            reference->GetTuple(v, nrm);
            const double length = std::hypot(nrm[0], nrm[1], nrm[2]);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(out->GetPoint(v)[c], mesh->GetPoint(v)[c] + 2.0 * nrm[c] / length, 1e-5) << "point " << v;
        }
    }
}

TEST(SculptKernelTest, OnAVerticalWallStandardPushesOutAndInsoleSlidesUp)
{
    // The grid turned into the x-z plane: a wall whose normals are along y.
    auto wall = testsupport::MeshFactory::flatGrid(kGrid, kGrid, 1.0);
    for (vtkIdType i = 0; i < wall->GetNumberOfPoints(); ++i) {
        double p[3];
        wall->GetPoint(i, p);
        wall->GetPoints()->SetPoint(i, p[0], 0.0, p[1]);
    }
    const Brush brush = squareBrush(5, 15, 2.0);
    auto standard = standardSculptKernel(wall, brush);
    auto insole = insoleSculptKernel(wall, brush);
    const double* s = standard->GetPoint(gridId(10, 10));
    const double* v = insole->GetPoint(gridId(10, 10));
    EXPECT_NEAR(std::abs(s[1]), 2.0, 1e-6);
    EXPECT_NEAR(s[2], 10.0, 1e-6);
    EXPECT_NEAR(v[1], 0.0, 1e-12);
    EXPECT_NEAR(v[2], 12.0, 1e-6);
}

TEST(SculptKernelTest, APointWithoutNeighboursKeepsItsPosition)
{
    // One triangle and a loose point that belongs to no cell.
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    points->InsertNextPoint(5, 5, 5);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType tri[3] = {0, 1, 2};
    polys->InsertNextCell(3, tri);
    mesh->SetPoints(points);
    mesh->SetPolys(polys);

    for (BrushType type : {BrushType::Smooth, BrushType::Raise}) {
        Brush brush;
        brush.type = type;
        brush.strength = 10.0;
        brush.regions = {PaintedRegion {{0, 3}, {}}};
        for (auto kernel : {Kernel(standardSculptKernel), Kernel(insoleSculptKernel)}) {
            auto out = kernel(mesh, brush);
            const double* loose = out->GetPoint(3);
            EXPECT_NEAR(loose[0], 5.0, 1e-9) << "type " << static_cast<int>(type);
            EXPECT_NEAR(loose[1], 5.0, 1e-9);
        }
    }
    // Smooth moves a boundary point onto the mean of its boundary neighbours.
    Brush smooth;
    smooth.type = BrushType::Smooth;
    smooth.strength = 10.0;
    smooth.regions = {PaintedRegion {{0}, {}}};
    auto out = standardSculptKernel(mesh, smooth);
    EXPECT_NEAR(out->GetPoint(0)[0], 0.5, 1e-9);
    EXPECT_NEAR(out->GetPoint(0)[1], 0.5, 1e-9);
}

TEST(SculptKernelTest, UnusableInputReturnsAnUnchangedCopyOrEmptyMesh)
{
    EXPECT_EQ(standardSculptKernel(nullptr, Brush {})->GetNumberOfPoints(), 0);
    auto grid = testsupport::MeshFactory::flatGrid(4, 4, 1.0);
    Brush none; // no region
    none.strength = 5.0;
    auto copy = standardSculptKernel(grid, none);
    EXPECT_NE(copy.Get(), grid.Get());
    EXPECT_EQ(copy->GetNumberOfPoints(), grid->GetNumberOfPoints());
    Brush outOfRange = none;
    outOfRange.regions = {PaintedRegion {{-1, 1000}, {}}};
    auto unchanged = insoleSculptKernel(grid, outOfRange);
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i)
        EXPECT_EQ(unchanged->GetPoint(i)[2], 0.0);
}

// A brush or mesh the kernels cannot use gives the unchanged copy: an empty
// falloff function, a setting or a point that is not a number, a mesh out of
// scale. Nothing throws and the input stays as it was.
TEST(SculptKernelTest, AnUnusableBrushOrMeshGivesTheUnchangedCopy)
{
    auto grid = testsupport::MeshFactory::flatGrid(kGrid, kGrid, 1.0);
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::function<void(Brush&)> brush;
        std::function<void(vtkPolyData*)> mesh;
    };
    const Case cases[] = {
        {"empty parametric falloff", [](Brush& b) { b.parametricFalloff = nullptr; }, {}},
        {"empty falloff", [](Brush& b) { b.falloff = nullptr; }, {}},
        {"strength NaN", [nan](Brush& b) { b.strength = nan; }, {}},
        {"strength 0 (the smoothing after a stroke must not run either)",
         [](Brush& b) {
             b.strength = 0.0;
             b.smoothingPasses = 25;
         },
         [](vtkPolyData* m) { m->GetPoints()->SetPoint(gridId(10, 11), 10.0, 11.0, 0.5); }},
        {"size infinite", [](Brush& b) { b.size = std::numeric_limits<float>::infinity(); }, {}},
        {"exponent NaN", [nan](Brush& b) { b.k = nan; }, {}},
        {"NaN point", {}, [nan](vtkPolyData* m) { m->GetPoints()->SetPoint(3, nan, 0.0, 0.0); }},
        {"huge coordinates", {}, [](vtkPolyData* m) { m->GetPoints()->SetPoint(3, 1e9, 0.0, 0.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->DeepCopy(grid);
        if (c.mesh)
            c.mesh(mesh);
        Brush brush = squareBrush(5, 15, 2.0);
        if (c.brush)
            c.brush(brush);
        for (const Kernel& kernel : {Kernel(standardSculptKernel), Kernel(insoleSculptKernel)}) {
            const double before = mesh->GetPoint(gridId(10, 10))[2];
            vtkSmartPointer<vtkPolyData> out;
            ASSERT_NO_THROW(out = kernel(mesh, brush));
            ASSERT_EQ(out->GetNumberOfPoints(), mesh->GetNumberOfPoints());
            EXPECT_EQ(out->GetPoint(gridId(10, 10))[2], 0.0) << "nothing moved";
            EXPECT_EQ(mesh->GetPoint(gridId(10, 10))[2], before);
        }
    }
    // Passes beyond the panel's 25 run as 25.
    Brush many = squareBrush(5, 15, 2.0);
    many.smoothingPasses = std::numeric_limits<std::int32_t>::max();
    Brush most = many;
    most.smoothingPasses = 25;
    EXPECT_EQ(standardSculptKernel(grid, many)->GetPoint(gridId(10, 10))[2],
        standardSculptKernel(grid, most)->GetPoint(gridId(10, 10))[2]);
}

TEST(SculptKernelTest, SmoothingRelaxesThePatchAndItsZone)
{
    // A noisy grid: the passes over the painted patch and the zone around it
    // reduce the roughness there and leave points far away untouched.
    auto grid = testsupport::MeshFactory::flatGrid(kGrid, kGrid, 1.0);
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i)
            grid->GetPoints()->SetPoint(gridId(i, j), i, j, ((i + j) % 2) * 0.2);
    Brush brush = squareBrush(9, 11, 1e-6); // a stroke of strength 0 is none: nothing would relax
    brush.size = 2.0f; // trunc(2 x 1.5) = 3 rings of zone
    brush.smoothingPasses = 5;
    auto out = standardSculptKernel(grid, brush);
    EXPECT_LT(std::abs(out->GetPoint(gridId(10, 10))[2] - 0.1), 0.1); // relaxed towards the mean level
    EXPECT_NE(out->GetPoint(gridId(7, 10))[2], grid->GetPoint(gridId(7, 10))[2]); // zone ring 2
    EXPECT_EQ(out->GetPoint(gridId(2, 10))[2], grid->GetPoint(gridId(2, 10))[2]); // beyond the zone
}

} // namespace
