#include "tools/volume/VolumeBuilder.h"
#include "support/MeshFactory.h"
#include "support/RealScanTraits.h"
#include "support/UniformNoise.h"
#include "tools/geom/MeshEquality.h"
#include "tools/geom/SerialVtkSmp.h"
#include "tools/volume/VolumeBuilderDetail.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkSphereSource.h>
#include <vtkStaticCleanPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>
#include <limits>

namespace {

using testsupport::MeshFactory;
using volume::pipeline::VolumeBuilder;
using volume::pipeline::VolumeBuildInput;

/// Open hemispherical cap of radius 50 mm about the origin (z >= 0).
vtkSmartPointer<vtkPolyData> hemisphere(bool reversed = false)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(50.0);
    sphere->SetThetaResolution(48);
    sphere->SetPhiResolution(24);
    sphere->SetEndPhi(90.0);
    sphere->Update();
    vtkSmartPointer<vtkPolyData> cap = sphere->GetOutput();
    if (!reversed)
        return cap;
    auto reverse = vtkSmartPointer<vtkReverseSense>::New();
    reverse->SetInputData(cap);
    reverse->ReverseCellsOn();
    reverse->ReverseNormalsOn();
    reverse->Update();
    return reverse->GetOutput();
}

double distance(const double* a, const double* b)
{
    return std::sqrt(
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(VolumeBuilderTest, RefusesMissingSurfacesWithBothResultsNull)
{
    auto noPoints = vtkSmartPointer<vtkPolyData>::New();
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(MeshFactory::flatGrid(3, 3, 1.0)->GetPoints());
    for (vtkPolyData* surface : {static_cast<vtkPolyData*>(nullptr), noPoints.Get(), cloud.Get()}) {
        const auto r = VolumeBuilder::build({.surface = surface, .thickness = 3.0});
        EXPECT_EQ(r.inner, nullptr);
        EXPECT_EQ(r.outer, nullptr);
    }
}

TEST(VolumeBuilderTest, AWallThatIsNotANumberIsRefusedWithItsReason)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto cap = hemisphere();
    VolumeBuildInput uniform {.surface = cap, .thickness = nan};
    VolumeBuildInput field {.surface = cap, .thickness = 3.0};
    field.thicknessField = [nan](const double* p) { return p[0] > 20.0 ? nan : 3.0; };
    VolumeBuildInput infinite {.surface = cap, .thickness = std::numeric_limits<double>::infinity()};
    for (const VolumeBuildInput* input : {&uniform, &field, &infinite}) {
        const auto r = VolumeBuilder::build(*input);
        EXPECT_EQ(r.inner, nullptr);
        EXPECT_EQ(r.outer, nullptr);
        EXPECT_EQ(r.failure.key, "volume_failure_setting_wall");
    }
    EXPECT_TRUE(VolumeBuilder::build({.surface = cap, .thickness = -2.0}).failure.empty()); // acts as 0
}

// A flat 100 mm patch offset by exactly 3 mm along its normal at every point.
TEST(VolumeBuilderTest, OffsetsAFlatPatchByTheThickness)
{
    const auto patch = MeshFactory::flatGrid(50, 50, 2.0);
    const auto r = VolumeBuilder::build({.surface = patch, .thickness = 3.0});
    ASSERT_NE(r.inner, nullptr);
    ASSERT_NE(r.outer, nullptr);
    ASSERT_EQ(r.inner->GetNumberOfPoints(), patch->GetNumberOfPoints());
    ASSERT_EQ(r.outer->GetNumberOfPoints(), r.inner->GetNumberOfPoints());
    EXPECT_EQ(r.inner->GetNumberOfPolys(), r.outer->GetNumberOfPolys());
    EXPECT_NE(r.inner->GetCellData()->GetNormals(), nullptr);
    EXPECT_NE(r.inner->GetPoints(), r.outer->GetPoints());
    double side = 0.0;
    for (vtkIdType i = 0; i < r.inner->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        r.inner->GetPoint(i, a);
        r.outer->GetPoint(i, b);
        EXPECT_NEAR(b[0], a[0], 1e-9);
        EXPECT_NEAR(b[1], a[1], 1e-9);
        EXPECT_NEAR(std::fabs(b[2] - a[2]), 3.0, 1e-9);
        if (i == 0)
            side = b[2] - a[2];
        EXPECT_GT((b[2] - a[2]) * side, 0.0) << "all offsets go to one side";
    }
}

// With orientOutward the offset leaves the cap whichever way its polygons turn.
TEST(VolumeBuilderTest, OrientOutwardOffsetsAwayFromTheCentre)
{
    for (const bool reversed : {false, true}) {
        const auto cap = hemisphere(reversed);
        const auto r = VolumeBuilder::build({.surface = cap, .thickness = 3.0, .orientOutward = true});
        ASSERT_NE(r.outer, nullptr);
        const double origin[3] = {0.0, 0.0, 0.0};
        for (vtkIdType i = 0; i < r.outer->GetNumberOfPoints(); ++i) {
            double p[3];
            r.outer->GetPoint(i, p);
            EXPECT_GT(distance(p, origin), 52.0) << "point " << i << (reversed ? " reversed" : "");
        }
    }
}

// Coincident points are merged and unused points dropped before offsetting.
TEST(VolumeBuilderTest, MergesDuplicatePointsAndDropsUnusedOnes)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    const double xy[6][2]
        = {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {10, 10}, {0, 10}}; // two triangles, no shared ids
    for (const auto& p : xy)
        points->InsertNextPoint(p[0], p[1], 0.0);
    points->InsertNextPoint(50.0, 50.0, 50.0); // used by no cell
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType a[3] = {0, 1, 2}, b[3] = {3, 4, 5};
    cells->InsertNextCell(3, a);
    cells->InsertNextCell(3, b);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    const auto r = VolumeBuilder::build({.surface = mesh, .thickness = 2.0});
    ASSERT_NE(r.inner, nullptr);
    EXPECT_EQ(r.inner->GetNumberOfPoints(), 4);
    EXPECT_EQ(r.outer->GetNumberOfPoints(), 4);
    EXPECT_EQ(mesh->GetNumberOfPoints(), 7); // input untouched
}

// The merge gives what vtkStaticCleanPolyData on one thread gives: on a
// scan-like limb whose points all lie apart (where the filter is left out),
// and with a point within the tolerance of another, one just beyond it, an
// exact duplicate, a polygon naming a point twice and a vert.
TEST(VolumeBuilderTest, CoincidentPointMergeGivesWhatTheCleanFilterGives)
{
    auto limb = testsupport::realscan::residualLimb(64, 40);
    testsupport::realscan::makeScanLike(limb, 0.2, {}, true);
    const auto filled = [](vtkDataArray* array, const char* name, vtkIdType tuples) {
        array->SetName(name);
        array->SetNumberOfTuples(tuples);
        for (vtkIdType i = 0; i < tuples; ++i)
            array->SetTuple1(i, static_cast<double>(i % 11));
        return array;
    };
    limb->GetPointData()->AddArray(filled(vtkSmartPointer<vtkFloatArray>::New(), "Depth", limb->GetNumberOfPoints()));
    limb->GetCellData()->AddArray(filled(vtkSmartPointer<vtkIntArray>::New(), "Region", limb->GetNumberOfCells()));
    const double tolerance = 1e-6 * limb->GetLength();

    const auto changed = [&limb](const std::function<void(vtkPolyData*)>& change) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(limb);
        change(copy);
        return copy;
    };
    // Point 200 put `distance` from point 100 (along x).
    const auto near = [&](double distance) {
        return changed([distance](vtkPolyData* mesh) {
            double p[3];
            mesh->GetPoint(100, p);
            mesh->GetPoints()->SetPoint(200, p[0] + distance, p[1], p[2]);
        });
    };
    const std::vector<std::pair<std::string, vtkSmartPointer<vtkPolyData>>> meshes {
        {"all apart", limb},
        {"within the tolerance", near(0.5 * tolerance)},
        {"just beyond it", near(1.5 * tolerance)},
        {"exact duplicate", near(0.0)},
        {"polygon naming a point twice", changed([](vtkPolyData* mesh) {
             const vtkIdType twice[3] = {10, 11, 10};
             mesh->GetPolys()->ReplaceCellAtId(5, 3, twice);
         })},
        {"a vert", changed([](vtkPolyData* mesh) {
             auto verts = vtkSmartPointer<vtkCellArray>::New();
             const vtkIdType one[1] = {7};
             verts->InsertNextCell(1, one);
             mesh->SetVerts(verts);
             mesh->GetCellData()->Initialize();
         })},
    };
    for (const auto& [name, mesh] : meshes) {
        SCOPED_TRACE(name);
        auto clean = vtkSmartPointer<vtkStaticCleanPolyData>::New();
        clean->SetInputData(mesh);
        clean->ToleranceIsAbsoluteOff();
        clean->SetTolerance(1e-6);
        geom::runWithSerialVtkSmp([&clean] { clean->Update(); });
        testsupport::equality::expectSameMesh(
            clean->GetOutput(), volume::pipeline::builder_detail::mergeCoincidentPoints(mesh));
    }
}

// Negative thickness acts as 0, a field replaces the uniform wall, and one
// outlying displacement is pulled to its neighbours' mean.
TEST(VolumeBuilderTest, ThicknessFieldAndOutlierRepair)
{
    const auto patch = MeshFactory::flatGrid(20, 20, 2.0);
    const auto flat = VolumeBuilder::build({.surface = patch, .thickness = -2.0});
    ASSERT_NE(flat.outer, nullptr);
    for (vtkIdType i = 0; i < flat.inner->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        flat.inner->GetPoint(i, a);
        flat.outer->GetPoint(i, b);
        EXPECT_EQ(distance(a, b), 0.0);
    }

    const auto field = [](const double* p) {
        if (std::fabs(p[0] - 30.0) < 1e-9 && std::fabs(p[1] - 20.0) < 1e-9)
            return 10.0; // a single spike
        return p[0] < 10.0 ? -1.0 : 3.0;
    };
    const auto r = VolumeBuilder::build({.surface = patch, .thickness = 7.0, .thicknessField = field});
    ASSERT_NE(r.outer, nullptr);
    for (vtkIdType i = 0; i < r.inner->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        r.inner->GetPoint(i, a);
        r.outer->GetPoint(i, b);
        const double fromSpike = std::hypot(a[0] - 30.0, a[1] - 20.0);
        if (a[0] < 5.0) {
            EXPECT_NEAR(distance(a, b), 0.0, 1e-9); // field -1 acts as 0
        } else if (a[0] > 15.0 && fromSpike > 6.0) {
            EXPECT_NEAR(distance(a, b), 3.0, 1e-9) << a[0] << "," << a[1];
        } else if (fromSpike < 1e-9) {
            EXPECT_LT(distance(a, b), 5.0) << "the spike is pulled toward its neighbours";
        }
    }
}

// On a scanned leg the fan closing the sole and the right angle where the
// foot's side meets it spread the offset directions, and the repair of their
// outlying displacements took the mean vector: 2.2 mm at the sole's centre
// and 2.6 mm along its edge for a 3 mm wall. A repaired displacement keeps
// its neighbours' wall.
TEST(VolumeBuilderTest, RepairedDisplacementsKeepTheWall)
{
    const auto leg = testsupport::withUniformNoise(MeshFactory::taperedLegWithFoot(), 0.15);
    const auto r = VolumeBuilder::build({.surface = leg, .thickness = 3.0});
    ASSERT_NE(r.outer, nullptr);
    double shortest = 1e300, longest = 0.0;
    for (vtkIdType i = 0; i < r.inner->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        r.inner->GetPoint(i, a);
        r.outer->GetPoint(i, b);
        shortest = std::min(shortest, distance(a, b));
        longest = std::max(longest, distance(a, b));
    }
    EXPECT_NEAR(shortest, 3.0, 1e-9);
    EXPECT_NEAR(longest, 3.0, 1e-9);
}

// A helmet liner's long edges cross the rim's taper: the wall steps from 3 to
// 4 mm between neighbours, every point beside the step was taken for an
// outlier and given its neighbours' mean length, and the crown read 3.5 mm
// for 4 mm (the rim 3.5 for 3). A repaired displacement keeps its own wall
// where that lies among its neighbours'; a lone spike is still pulled in.
TEST(VolumeBuilderTest, RepairKeepsEachPointsWallAcrossAStep)
{
    // 10 mm edges, the wall stepping from 3 to 4 mm halfway across.
    const auto patch = MeshFactory::flatGrid(10, 4, 10.0);
    const auto field = [](const double* p) { return p[0] < 45.0 ? 3.0 : 4.0; };
    const auto r = VolumeBuilder::build({.surface = patch, .thickness = 4.0, .thicknessField = field});
    ASSERT_NE(r.outer, nullptr);
    for (vtkIdType i = 0; i < r.inner->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        r.inner->GetPoint(i, a);
        r.outer->GetPoint(i, b);
        // Flat patch: every direction is the normal, so each wall is exact.
        EXPECT_NEAR(distance(a, b), field(a), 1e-9) << a[0] << "," << a[1];
    }
}

// A 90-degree ridge: a thin wall keeps the face normals beside the crest; a
// wall much thicker than the edges makes neighbouring offsets cross, and the
// fold guard tilts the directions there toward each other.
TEST(VolumeBuilderTest, FoldGuardSmoothsDirectionsOnlyWhereOffsetsWouldCross)
{
    auto ridge = vtkSmartPointer<vtkPolyData>::New();
    ridge->DeepCopy(MeshFactory::flatGrid(20, 20, 2.0)); // x, y in [0, 40]
    for (vtkIdType i = 0; i < ridge->GetNumberOfPoints(); ++i) {
        double p[3];
        ridge->GetPoint(i, p);
        ridge->GetPoints()->SetPoint(i, p[0], p[1], 20.0 - std::fabs(p[0] - 20.0));
    }
    const auto tiltBesideCrest = [&ridge](double thickness) {
        const auto r
            = VolumeBuilder::build({.surface = ridge, .thickness = thickness, .orientOutward = true});
        double worst = 0.0;
        for (vtkIdType i = 0; i < r.inner->GetNumberOfPoints(); ++i) {
            double a[3], b[3];
            r.inner->GetPoint(i, a);
            r.outer->GetPoint(i, b);
            if (std::fabs(a[0] - 16.0) > 1e-9 || a[1] < 6.0 || a[1] > 34.0)
                continue; // two columns left of the crest, away from the ends
            const double d[3]
                = {(b[0] - a[0]) / thickness, (b[1] - a[1]) / thickness, (b[2] - a[2]) / thickness};
            // Deviation from the face normal (-1, 0, 1)/sqrt(2).
            worst = std::max(worst, std::hypot(d[0] + M_SQRT1_2, d[1], d[2] - M_SQRT1_2));
        }
        return worst;
    };
    EXPECT_LT(tiltBesideCrest(0.1), 1e-9);
    EXPECT_GT(tiltBesideCrest(10.0), 0.05);
}

TEST(VolumeBuilderTest, BoundaryGradientFieldEasesFromTheRim)
{
    const auto patch = MeshFactory::flatGrid(50, 50, 2.0); // 100 mm square
    const auto field = VolumeBuilder::makeBoundaryGradientField(patch, 1.0, 3.0, 10.0, {});
    ASSERT_TRUE(field);
    const double onRim[3] = {50.0, 0.0, 0.0}, halfway[3] = {50.0, 5.0, 0.0}, inside[3] = {50.0, 30.0, 0.0};
    EXPECT_DOUBLE_EQ(field(onRim), 1.0);
    EXPECT_NEAR(field(halfway), 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(field(inside), 3.0);

    EXPECT_FALSE(VolumeBuilder::makeBoundaryGradientField(nullptr, 1.0, 3.0, 10.0, {}));
    const double anywhere[3] = {50.0, 0.0, 0.0};
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        double falloff;
        std::function<bool(const double*)> exclude;
    };
    const Case constant[] = {
        {"closed mesh", MeshFactory::cube(100.0, 4), 10.0, {}},
        {"zero falloff", patch, 0.0, {}},
        {"every rim point excluded", patch, 10.0, [](const double*) { return true; }},
    };
    for (const auto& c : constant) {
        const auto f = VolumeBuilder::makeBoundaryGradientField(c.mesh, 1.0, 3.0, c.falloff, c.exclude);
        ASSERT_TRUE(f) << c.name;
        EXPECT_DOUBLE_EQ(f(anywhere), 3.0) << c.name;
    }
}

TEST(VolumeBuilderTest, BoundaryGradientFieldIgnoresSmallHoles)
{
    // 100 mm patch with a 4 mm hole in the middle (one grid cell's two triangles removed).
    const auto patch = MeshFactory::flatGrid(25, 25, 4.0);
    auto holed = vtkSmartPointer<vtkPolyData>::New();
    holed->SetPoints(patch->GetPoints());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    patch->GetPolys()->InitTraversal();
    while (patch->GetPolys()->GetNextCell(n, ids)) {
        double c[3] = {0, 0, 0}, p[3];
        for (vtkIdType k = 0; k < n; ++k) {
            patch->GetPoint(ids[k], p);
            c[0] += p[0] / n;
            c[1] += p[1] / n;
        }
        if (std::fabs(c[0] - 50.0) < 2.0 && std::fabs(c[1] - 50.0) < 2.0)
            continue;
        cells->InsertNextCell(n, ids);
    }
    holed->SetPolys(cells);
    const auto field = VolumeBuilder::makeBoundaryGradientField(holed, 1.0, 3.0, 10.0, {});
    const double atHole[3] = {50.0, 48.0, 0.0};
    EXPECT_DOUBLE_EQ(field(atHole), 3.0);
}

TEST(VolumeBuilderTest, CompactPointsRenumbersInFirstUseOrder)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 5; ++i)
        points->InsertNextPoint(i, i * i, 0.0);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType tri[3] = {4, 2, 0};
    cells->InsertNextCell(3, tri);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    const auto out = VolumeBuilder::compactPoints(mesh);
    ASSERT_EQ(out->GetNumberOfPoints(), 3);
    double p[3];
    out->GetPoint(0, p);
    EXPECT_EQ(p[0], 4.0);
    out->GetPoint(2, p);
    EXPECT_EQ(p[0], 0.0);
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    out->GetPolys()->InitTraversal();
    out->GetPolys()->GetNextCell(n, ids);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 2);
}

} // namespace

// The wall's triangle lists: the three-corner cells whose corners are all
// marked, in cell order, over more cells than one block of the parallel
// listing holds, with the quads among them left out.
TEST(VolumeBuilderTest, TrianglesAmongKeepsTheMarkedTrianglesInCellOrder)
{
    namespace detail = volume::pipeline::builder_detail;
    using Triangle = std::array<vtkIdType, 3>;
    constexpr vtkIdType kPoints = 50000;
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    std::vector<Triangle> triangles;
    for (vtkIdType c = 0; c < 60000; ++c) {
        const vtkIdType a = (7 * c) % kPoints, b = (7 * c + 1) % kPoints, d = (7 * c + 2) % kPoints;
        if (c % 5 == 3) {
            const vtkIdType quad[4] = {a, b, d, (7 * c + 3) % kPoints};
            cells->InsertNextCell(4, quad);
            continue;
        }
        const vtkIdType triangle[3] = {a, b, d};
        cells->InsertNextCell(3, triangle);
        triangles.push_back({a, b, d});
    }
    std::vector<unsigned char> keep(static_cast<std::size_t>(kPoints));
    for (std::size_t p = 0; p < keep.size(); ++p)
        keep[p] = p % 11 != 0 ? 1 : 0;
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "every point kept");
        std::vector<Triangle> expected;
        for (const Triangle& t : triangles)
            if (!masked || std::all_of(t.begin(), t.end(), [&](vtkIdType p) { return keep[std::size_t(p)] != 0; }))
                expected.push_back(t);
        bool every = true;
        const detail::TriangleCorners listed = detail::trianglesAmong(
            cells, masked ? std::span<const unsigned char>(keep) : std::span<const unsigned char>(), &every);
        EXPECT_EQ(std::vector<Triangle>(listed.begin(), listed.end()), expected);
        EXPECT_FALSE(every);
    }
    auto onlyTriangles = vtkSmartPointer<vtkCellArray>::New();
    for (const Triangle& t : {Triangle {0, 1, 2}, Triangle {2, 1, 3}})
        onlyTriangles->InsertNextCell(3, t.data());
    bool every = false;
    const detail::TriangleCorners listed = detail::trianglesAmong(onlyTriangles, {}, &every);
    EXPECT_TRUE(every);
    EXPECT_EQ(std::vector<Triangle>(listed.begin(), listed.end()), (std::vector<Triangle> {{0, 1, 2}, {2, 1, 3}}));
}

// The kept cells copied with some turned are the plain copy with those
// cells reversed as vtkCellArray reverses them, over more cells than one
// block of the parallel copy and with quads among the triangles.
TEST(VolumeBuilderTest, KeptRemappedCellsTurnTheMarkedCellsInTheirPlaces)
{
    namespace detail = volume::pipeline::builder_detail;
    constexpr vtkIdType kPoints = 30000;
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < 20000; ++c) {
        const vtkIdType corners[4] = {(5 * c) % kPoints, (5 * c + 1) % kPoints, (5 * c + 3) % kPoints,
            (5 * c + 4) % kPoints};
        cells->InsertNextCell(c % 7 == 2 ? 4 : 3, corners);
    }
    std::vector<vtkIdType> map(static_cast<std::size_t>(kPoints));
    for (std::size_t p = 0; p < map.size(); ++p)
        map[p] = static_cast<vtkIdType>((p * 7919) % map.size());
    const auto count = static_cast<std::size_t>(cells->GetNumberOfCells());
    std::vector<unsigned char> keep(count), turned(count);
    for (std::size_t c = 0; c < count; ++c) {
        keep[c] = c % 13 != 0 ? 1 : 0;
        turned[c] = c % 2 == 0 || c > 15000 ? 1 : 0;
    }
    const vtkSmartPointer<vtkCellArray> plain = detail::keptRemappedCells(cells, keep, map);
    for (std::size_t c = 0, kept = 0; c < count; ++c)
        if (keep[c] != 0) {
            if (turned[c] != 0)
                plain->ReverseCellAtId(static_cast<vtkIdType>(kept));
            ++kept;
        }
    const vtkSmartPointer<vtkCellArray> copy = detail::keptRemappedCells(cells, keep, map, turned);
    ASSERT_EQ(copy->GetNumberOfCells(), plain->GetNumberOfCells());
    vtkIdType m = 0, k = 0;
    const vtkIdType *a = nullptr, *b = nullptr;
    for (vtkIdType c = 0; c < plain->GetNumberOfCells(); ++c) {
        plain->GetCellAtId(c, m, a);
        copy->GetCellAtId(c, k, b);
        ASSERT_EQ(std::vector<vtkIdType>(b, b + k), std::vector<vtkIdType>(a, a + m)) << "cell " << c;
    }
}

// The polygons around each point are those a walk over the polygons lists,
// in cell order (a polygon once per corner at the point), with each
// polygon's corners as its cell holds them: on polygons of mixed sizes over
// more cells and points than one block and one range of the parallel
// grouping hold, with a polygon naming a point twice, points no polygon
// uses, and a mesh without polygons.
TEST(VolumeBuilderTest, PointCellsListThePolygonsAroundEachPointInCellOrder)
{
    namespace detail = volume::pipeline::builder_detail;
    const auto meshOf = [](vtkIdType points, vtkIdType cells) {
        auto xyz = vtkSmartPointer<vtkPoints>::New();
        for (vtkIdType i = 0; i < points; ++i)
            xyz->InsertNextPoint(static_cast<double>(i % 97), static_cast<double>(i / 97), 0.0);
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (vtkIdType c = 0; c < cells; ++c) {
            const vtkIdType size = 3 + c % 3;
            std::vector<vtkIdType> ids;
            for (vtkIdType k = 0; k < size; ++k)
                ids.push_back((13 * c + 5 * k * k) % (points - 7));
            if (c % 101 == 50)
                ids[1] = ids[size - 1];
            polys->InsertNextCell(size, ids.data());
        }
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(xyz);
        mesh->SetPolys(polys);
        return mesh;
    };
    for (const auto& [points, cells] : {std::pair<vtkIdType, vtkIdType> {60, 0}, {60, 40}, {20000, 30000}}) {
        SCOPED_TRACE(std::to_string(points) + " points, " + std::to_string(cells) + " polygons");
        const auto mesh = meshOf(points, cells);
        std::vector<std::vector<std::size_t>> around(static_cast<std::size_t>(points));
        std::vector<vtkIdType> corners;
        std::vector<std::size_t> cornerStart {0};
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        std::size_t c = 0;
        for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(count, ids); ++c) {
            for (vtkIdType k = 0; k < count; ++k) {
                around[static_cast<std::size_t>(ids[k])].push_back(c);
                corners.push_back(ids[k]);
            }
            cornerStart.push_back(corners.size());
        }
        const detail::PointCells links = detail::buildPointCells(mesh);
        ASSERT_EQ(links.start.size(), around.size() + 1);
        for (std::size_t p = 0; p < around.size(); ++p)
            ASSERT_EQ(std::vector<std::size_t>(links.cells.begin() + static_cast<std::ptrdiff_t>(links.start[p]),
                          links.cells.begin() + static_cast<std::ptrdiff_t>(links.start[p + 1])),
                around[p])
                << "point " << p;
        EXPECT_EQ(std::vector<std::size_t>(links.cellStart.begin(), links.cellStart.end()), cornerStart);
        EXPECT_EQ(std::vector<vtkIdType>(links.cellIds.begin(), links.cellIds.end()), corners);
    }
}

// The inner face's links the build keeps where asked are what
// buildPointCells finds on that face, and the shell closed with them is the
// shell closed without them (links of another face are not taken); a
// surface of quads keeps none, and without asking none are kept.
TEST(VolumeBuilderTest, TheInnerFaceLinksAreTheFacesOwnAndCloseTheSameShell)
{
    namespace detail = volume::pipeline::builder_detail;
    auto limb = testsupport::realscan::residualLimb(48, 30);
    testsupport::realscan::makeScanLike(limb, 0.2, {}, true);
    auto reversed = vtkSmartPointer<vtkPolyData>::New();
    reversed->DeepCopy(limb);
    for (vtkIdType c = 1; c < reversed->GetNumberOfPolys(); c += 3)
        reversed->GetPolys()->ReverseCellAtId(c);
    struct Case {
        std::string name;
        vtkSmartPointer<vtkPolyData> surface;
        bool links;
    };
    const std::vector<Case> cases {
        {"scan-like limb", limb, true},
        {"limb, every third polygon turned", reversed, true},
        {"open cap", hemisphere(true), true},
        {"quads", MeshFactory::quadMesh(12, 9, 2.0), false},
    };
    const auto sameLinks = [](const detail::PointCells& a, const detail::PointCells& b) {
        EXPECT_EQ(std::vector<std::size_t>(a.start.begin(), a.start.end()),
            std::vector<std::size_t>(b.start.begin(), b.start.end()));
        EXPECT_EQ(std::vector<std::size_t>(a.cells.begin(), a.cells.end()),
            std::vector<std::size_t>(b.cells.begin(), b.cells.end()));
        EXPECT_EQ(std::vector<std::size_t>(a.cellStart.begin(), a.cellStart.end()),
            std::vector<std::size_t>(b.cellStart.begin(), b.cellStart.end()));
        EXPECT_EQ(std::vector<vtkIdType>(a.cellIds.begin(), a.cellIds.end()),
            std::vector<vtkIdType>(b.cellIds.begin(), b.cellIds.end()));
    };
    std::shared_ptr<const detail::PointCells> other;
    for (const auto& [name, surface, links] : cases) {
        SCOPED_TRACE(name);
        const auto plain = VolumeBuilder::build({.surface = surface, .thickness = 3.0});
        ASSERT_TRUE(plain.inner);
        EXPECT_EQ(plain.innerLinks, nullptr);
        const auto wall = VolumeBuilder::build({.surface = surface, .thickness = 3.0, .keepInnerLinks = true});
        ASSERT_TRUE(wall.inner);
        testsupport::equality::expectSameMesh(plain.inner, wall.inner);
        testsupport::equality::expectSameMesh(plain.outer, wall.outer);
        if (!links) {
            EXPECT_EQ(wall.innerLinks, nullptr);
            continue;
        }
        ASSERT_NE(wall.innerLinks, nullptr);
        sameLinks(detail::buildPointCells(wall.inner), *wall.innerLinks);
        const auto shell = VolumeBuilder::closeRim(wall.inner, wall.outer, 4, 0, 0.5);
        ASSERT_GT(shell->GetNumberOfPolys(), 0);
        for (const auto& given : {wall.innerLinks, other}) {
            if (given == nullptr)
                continue;
            SCOPED_TRACE(given == wall.innerLinks ? "its own links" : "another face's links");
            testsupport::equality::expectSameMesh(
                shell, VolumeBuilder::closeRim(wall.inner, wall.outer, 4, 0, 0.5, nullptr, 0.0, nullptr, given));
        }
        other = wall.innerLinks;
    }
}
