#include "tools/splint/geometry/PalmarField.h"

#include "scene/MeshRegions.h"
#include "support/BadInputMeshes.h"
#include "support/MeshFactory.h"
#include "tools/cut/SurfaceCurve.h"
#include "tools/geom/MeshEquality.h"
#include "tools/geom/PolygonOrientation.h"
#include "tools/splint/PalmarTestHand.h"
#include "tools/splint/geometry/SplintInputChecks.h"

#include <vtkAppendPolyData.h>
#include <vtkCellData.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(PalmarField, AxisOfAFlatHandIsItsThickness)
{
    const splint::PalmarAxisEstimate est = splint::estimatePalmarAxis(splinttest::flatHand());
    ASSERT_TRUE(est.valid);
    EXPECT_NEAR(std::abs(est.axis[2]), 1.0, 1e-6);
    EXPECT_LT(est.eigenRatio, 0.6);
    EXPECT_TRUE(est.sign == 1.0 || est.sign == -1.0);

    // Flip reverses the direction without touching the estimate.
    const auto d = splint::palmarDirection(est, false);
    const auto f = splint::palmarDirection(est, true);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(f[k], -d[k]);
}

TEST(PalmarField, AxisEdgeCases)
{
    // Too few points: the defaults, not valid.
    auto two = vtkSmartPointer<vtkPolyData>::New();
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->InsertNextPoint(0, 0, 0);
    pts->InsertNextPoint(1, 0, 0);
    two->SetPoints(pts);
    const splint::PalmarAxisEstimate none = splint::estimatePalmarAxis(two);
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.axis, (std::array<double, 3> {0, 0, 1}));
    EXPECT_FALSE(splint::estimatePalmarAxis(nullptr).valid);

    // Equal smallest spreads (a cross of points): ratio 1, ambiguous.
    auto cross = vtkSmartPointer<vtkPolyData>::New();
    auto crossPts = vtkSmartPointer<vtkPoints>::New();
    for (const std::array<double, 3>& q : std::initializer_list<std::array<double, 3>> {
             {5, 0, 0}, {-5, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}})
        crossPts->InsertNextPoint(q.data());
    cross->SetPoints(crossPts);
    const splint::PalmarAxisEstimate ambiguous = splint::estimatePalmarAxis(cross);
    ASSERT_TRUE(ambiguous.valid);
    EXPECT_NEAR(ambiguous.eigenRatio, 1.0, 1e-9);
    EXPECT_EQ(ambiguous.sign, 1.0) << "no cells: a tie gives +1";

    // A flat sheet has no thickness at all; its upward normals decide the side.
    const splint::PalmarAxisEstimate flat
        = splint::estimatePalmarAxis(testsupport::MeshFactory::flatGrid(20, 10, 2.0));
    ASSERT_TRUE(flat.valid);
    EXPECT_NEAR(flat.eigenRatio, 0.0, 1e-9);
    EXPECT_NEAR(std::abs(splint::palmarDirection(flat, false)[2]), 1.0, 1e-9);
}

TEST(PalmarField, UnitFactorFromBounds)
{
    EXPECT_DOUBLE_EQ(splint::unitFactor(splinttest::flatHand()), 1.0);
    auto t = vtkSmartPointer<vtkTransform>::New();
    t->Scale(0.1, 0.1, 0.1);
    auto f = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    f->SetInputData(splinttest::flatHand());
    f->SetTransform(t);
    f->Update();
    EXPECT_DOUBLE_EQ(splint::unitFactor(f->GetOutput()), 0.01);
}

TEST(PalmarField, SurfaceAndDistances)
{
    vtkSmartPointer<vtkPolyData> hand = splinttest::flatHand();
    const std::array<double, 3> up {0, 0, 1};
    vtkSmartPointer<vtkPolyData> patch = splint::extractPalmarSurface(hand, up, 60.0);
    ASSERT_TRUE(patch);
    double bounds[6];
    patch->GetBounds(bounds);
    EXPECT_GT(bounds[4], 0.0) << "only the upper side";

    const std::vector<double> dist = splint::computePalmarDistances(hand, patch);
    ASSERT_EQ(dist.size(), static_cast<size_t>(hand->GetNumberOfPoints()));
    EXPECT_GE(*std::min_element(dist.begin(), dist.end()), 0.0);
    // The top pole lies on the patch, the bottom pole a thickness away.
    double p[3];
    for (vtkIdType i = 0; i < hand->GetNumberOfPoints(); ++i) {
        hand->GetPoint(i, p);
        if (p[2] > 14.99)
            EXPECT_NEAR(dist[static_cast<size_t>(i)], 0.0, 1e-6);
        if (p[2] < -14.99)
            EXPECT_NEAR(dist[static_cast<size_t>(i)], 30.0, 0.5);
    }

    // No normal near the direction: no patch and no field.
    vtkSmartPointer<vtkPolyData> sheet = testsupport::MeshFactory::flatGrid(10, 10, 1.0);
    EXPECT_FALSE(splint::extractPalmarSurface(sheet, {1, 0, 0}, 60.0));
    EXPECT_TRUE(splint::computePalmarDistances(sheet, nullptr).empty());
    EXPECT_FALSE(splint::extractPalmarSurface(nullptr, up, 60.0));
}

// A lone vertex a scanner leaves in the air is no part of the hand: the axis
// and the field come out as without it. A face that reaches as far is part
// of the surface the cut would be built on, and is refused.
TEST(PalmarFieldTest, ALoneStrayVertexIsLeftOutAndAFaceReachingAsFarIsRefused)
{
    const vtkSmartPointer<vtkPolyData> hand = splinttest::flatHand(60);
    auto lone = vtkSmartPointer<vtkPolyData>::New();
    lone->DeepCopy(hand);
    lone->GetPoints()->InsertNextPoint(0.0, 0.0, 1000.0);
    const splint::PalmarAxisEstimate plain = splint::estimatePalmarAxis(hand);
    const splint::PalmarAxisEstimate stray = splint::estimatePalmarAxis(lone);
    ASSERT_TRUE(plain.valid);
    ASSERT_TRUE(stray.valid) << stray.errorKey;
    EXPECT_EQ(stray.axis, plain.axis);
    EXPECT_EQ(stray.sign, plain.sign);
    const auto direction = splint::palmarDirection(plain, false);
    const auto patch = splint::extractPalmarSurface(lone, direction, splint::kPalmarPatchAngleDegrees);
    ASSERT_TRUE(patch);
    const std::vector<double> dist = splint::computePalmarDistances(lone, patch);
    ASSERT_EQ(dist.size(), static_cast<std::size_t>(lone->GetNumberOfPoints()));

    const auto spike = testsupport::badinput::withStrayVertex(hand, 0.0, 0.0, 1000.0);
    const splint::PalmarAxisEstimate refused = splint::estimatePalmarAxis(spike);
    EXPECT_FALSE(refused.valid);
    EXPECT_EQ(refused.errorKey, splint::kRefusedStrayPoints);
}

TEST(PalmarField, ThePatchIsTheLargestPieceOfTheMaskedCellsToTheBit)
{
    // A wavy hand beside two flat sheets that also face up, with point and
    // cell data: the patch is what the subset helpers make of the largest
    // piece of the cells within the cone.
    vtkSmartPointer<vtkPolyData> hand = splinttest::flatHand(60);
    for (vtkIdType i = 0; i < hand->GetNumberOfPoints(); ++i) {
        double p[3];
        hand->GetPoint(i, p);
        p[2] += 4.0 * std::sin(0.3 * p[0]) * std::cos(0.4 * p[1]);
        hand->GetPoints()->SetPoint(i, p);
    }
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(hand);
    auto sheet = testsupport::MeshFactory::flatGrid(8, 8, 2.0);
    auto shift = vtkSmartPointer<vtkTransform>::New();
    shift->Translate(0.0, 0.0, -60.0);
    auto moved = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    moved->SetInputData(sheet);
    moved->SetTransform(shift);
    append->AddInputConnection(moved->GetOutputPort());
    auto further = vtkSmartPointer<vtkTransform>::New();
    further->Translate(0.0, 0.0, -90.0);
    auto small = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    small->SetInputData(testsupport::MeshFactory::flatGrid(3, 3, 2.0));
    small->SetTransform(further);
    append->AddInputConnection(small->GetOutputPort());
    append->Update();
    vtkSmartPointer<vtkPolyData> mesh = append->GetOutput();
    auto labels = vtkSmartPointer<vtkIntArray>::New();
    labels->SetName("Label");
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c)
        labels->InsertNextValue(static_cast<int>(c % 5));
    mesh->GetCellData()->AddArray(labels);

    const std::array<double, 3> up {0.0, 0.0, 1.0};
    vtkSmartPointer<vtkPolyData> oriented
        = geom::orientPolygons(mesh, {.autoOrient = true, .pointNormals = false, .cellNormals = true}).mesh;
    ASSERT_TRUE(oriented);
    vtkDataArray* normals = oriented->GetCellData()->GetNormals();
    std::vector<char> mask(static_cast<size_t>(oriented->GetNumberOfCells()), 0);
    for (vtkIdType c = 0; c < oriented->GetNumberOfCells(); ++c)
        mask[static_cast<size_t>(c)] = normals->GetTuple(c)[2] > std::cos(60.0 * M_PI / 180.0) ? 1 : 0;
    vtkSmartPointer<vtkCellArray> polys;
    std::vector<vtkIdType> ids;
    geom::collectMaskedPolys(oriented, mask, polys, ids);
    vtkSmartPointer<vtkPolyData> masked = geom::makePolySubset(oriented, polys, ids);
    const mesh::CellRegions regions = mesh::labelCellRegions(masked);
    ASSERT_GT(regions.regionCount, 2) << "the hand and both sheets";
    std::vector<int> sizes(static_cast<size_t>(regions.regionCount), 0);
    for (int r : regions.regionOfCell)
        ++sizes[static_cast<size_t>(r)];
    const auto largest = static_cast<int>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    std::vector<char> inLargest;
    for (int r : regions.regionOfCell)
        inLargest.push_back(r == largest ? 1 : 0);
    geom::collectMaskedPolys(masked, inLargest, polys, ids);
    vtkSmartPointer<vtkPolyData> expected
        = geom::removeUnusedPoints(geom::makePolySubset(masked, polys, ids));

    testsupport::equality::expectSameMesh(expected, splint::extractPalmarSurface(mesh, up, 60.0));
}

TEST(PalmarField, CappedDistancesAreTheDistancesUpToTheCap)
{
    // A hand whose far side lies beyond the cap: the searches there stop at
    // the cap, and those points must read the cap, every point nearer than
    // the cap its own distance. A noisy copy of the points, in scrambled
    // order too, points that come straight at the palm and a cap equal to a
    // point's distance.
    vtkSmartPointer<vtkPolyData> hand = splinttest::flatHand(80);
    vtkSmartPointer<vtkPolyData> patch = splint::extractPalmarSurface(hand, {0.0, 0.0, 1.0}, 60.0);
    ASSERT_TRUE(patch);
    auto noisy = vtkSmartPointer<vtkPoints>::New();
    auto scrambled = vtkSmartPointer<vtkPoints>::New();
    const vtkIdType n = hand->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        hand->GetPoint(i, p);
        for (int k = 0; k < 3; ++k)
            p[k] += 0.3 * std::sin(1.7 * static_cast<double>(i) + k);
        noisy->InsertNextPoint(p);
        scrambled->InsertNextPoint(hand->GetPoint((i * 7919) % n));
    }
    // Points that come straight at the palm: their distance falls as fast
    // as they move.
    auto approaching = vtkSmartPointer<vtkPoints>::New();
    for (vtkIdType k = 0; k < n; ++k)
        approaching->InsertNextPoint(0.0, 0.0, 60.0 - 42.0 * static_cast<double>(k) / static_cast<double>(n));
    for (vtkPoints* points : {hand->GetPoints(), noisy.Get(), scrambled.Get(), approaching.Get()}) {
        const std::vector<double> exact = splint::distancesToPalmarSurface(patch, points);
        ASSERT_EQ(exact.size(), static_cast<size_t>(n));
        // A cap equal to one point's distance: that point reads the cap.
        const double atAPoint
            = *std::find_if(exact.begin(), exact.end(), [](double d) { return d > 8.0 && d < 20.0; });
        for (double cap : {4.0, 12.0, 20.0, atAPoint, 0.0}) {
            SCOPED_TRACE(testing::Message() << "cap " << cap);
            const std::vector<double> capped = splint::distancesToPalmarSurface(patch, points, nullptr, cap);
            ASSERT_EQ(capped.size(), exact.size());
            size_t beyond = 0;
            for (size_t i = 0; i < exact.size(); ++i) {
                ASSERT_EQ(capped[i], exact[i] < cap ? exact[i] : cap) << "point " << i;
                beyond += exact[i] >= cap ? 1 : 0;
            }
            if (cap > 0.0)
                EXPECT_GT(beyond, exact.size() / 10) << "points beyond the cap";
            // Under a floor a point may read any distance from its own up to
            // the floor; above it, its own.
            const double floor = 0.5 * cap;
            const std::vector<double> floored
                = splint::distancesToPalmarSurface(patch, points, nullptr, cap, floor);
            ASSERT_EQ(floored.size(), exact.size());
            for (size_t i = 0; i < exact.size(); ++i) {
                if (floored[i] != capped[i])
                    ASSERT_TRUE(floored[i] >= exact[i] - 1e-9 && floored[i] < floor) << "point " << i;
            }
        }
    }
}
