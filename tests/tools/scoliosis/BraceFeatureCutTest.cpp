#include "tools/scoliosis/BraceFeatureCutter.h"

#include "tools/geom/BoundaryLoops.h"
#include "tools/scoliosis/geometry/BraceShell.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <atomic>
#include <cmath>
#include <numbers>

namespace brace_feature_cut_test {

using scoliosis::BraceFeature;
using scoliosis::BraceFeatureCutter;
using scoliosis::BraceFeatureLayout;
using scoliosis::FeatureShape;
using testsupport::MeshFactory;

/// A feature on the open cylinder of radius 50 about the z axis, at `angleDeg` and height z.
BraceFeature onCylinder(FeatureShape kind, double angleDeg, double z, double radius, double halfLength)
{
    const double a = angleDeg * std::numbers::pi / 180.0;
    BraceFeature f;
    f.kind = kind;
    f.center = {50.0 * std::cos(a), 50.0 * std::sin(a), z};
    f.normal = {std::cos(a), std::sin(a), 0.0};
    f.up = {0.0, 0.0, 1.0};
    f.radius = radius;
    f.halfLength = halfLength;
    return f;
}

BraceFeatureLayout threeHoles()
{
    BraceFeatureLayout layout;
    layout.features = {onCylinder(FeatureShape::Circle, 0.0, 100.0, 8.0, 8.0),
        onCylinder(FeatureShape::Hexagon, 120.0, 100.0, 8.0, 8.0),
        onCylinder(FeatureShape::Stadium, 240.0, 100.0, 5.0, 15.0)};
    return layout;
}

TEST(BraceFeatureCutTest, EveryFeatureCutsOneMoreRim)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
    };
    // A surface fine enough to clip directly, and a coarse one (8 mm edges) that is refined first.
    for (const Case& c : {Case {"fine", MeshFactory::openCylinder(50.0, 200.0, 256, 200)},
             Case {"coarse", MeshFactory::openCylinder(50.0, 200.0, 40, 25)}}) {
        const auto points = c.surface->GetNumberOfPoints();
        auto cut = BraceFeatureCutter::cut(c.surface, threeHoles(), nullptr);
        ASSERT_TRUE(cut) << c.name;
        EXPECT_EQ(scoliosis::countBoundaryLoops(cut), 2 + 3) << c.name;
        EXPECT_EQ(cut->GetPointData()->GetArray("scoliosisFeatureField"), nullptr);
        EXPECT_EQ(c.surface->GetNumberOfPoints(), points); // the input stays
        // The circle's rim: its length within 3 % of 2 pi 8 (the clip sits 0.08 mm inside
        // and follows the refined edges).
        double best = 1e9;
        for (const auto& loop : geom::findBoundaryLoops(cut, false, 3)) {
            const double* p = cut->GetPoint(loop.front());
            if (p[0] > 40.0 && std::abs(p[2] - 100.0) < 20.0)
                best = std::min(
                    best, std::abs(geom::loopLength(cut, loop, true) - 2.0 * std::numbers::pi * 8.0));
        }
        EXPECT_LT(best, 0.03 * 2.0 * std::numbers::pi * 8.0) << c.name;
    }
}

TEST(BraceFeatureCutTest, OverlappingFeaturesCutOneOpening)
{
    BraceFeatureLayout layout;
    layout.features = {onCylinder(FeatureShape::Circle, 0.0, 100.0, 8.0, 8.0),
        onCylinder(FeatureShape::Circle, 0.0, 110.0, 8.0, 8.0)};
    auto cut = BraceFeatureCutter::cut(MeshFactory::openCylinder(50.0, 200.0, 256, 200), layout, nullptr);
    ASSERT_TRUE(cut);
    EXPECT_EQ(scoliosis::countBoundaryLoops(cut), 3);
}

TEST(BraceFeatureCutTest, EmptyLayoutNullSurfaceAndCancel)
{
    auto tube = MeshFactory::openCylinder(50.0, 200.0, 64, 40);
    auto marks = vtkSmartPointer<vtkDoubleArray>::New();
    marks->SetName("marks");
    marks->SetNumberOfTuples(tube->GetNumberOfPoints());
    marks->Fill(1.0);
    tube->GetPointData()->AddArray(marks);
    auto copy = BraceFeatureCutter::cut(tube, {}, nullptr);
    ASSERT_TRUE(copy);
    ASSERT_NE(copy->GetPointData()->GetArray("marks"), nullptr);
    copy->GetPoints()->SetPoint(0, 1e3, 0.0, 0.0);
    EXPECT_NE(tube->GetPoint(0)[0], 1e3); // independent

    auto empty = BraceFeatureCutter::cut(nullptr, threeHoles(), nullptr);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetNumberOfPoints(), 0);

    std::atomic<bool> cancel {true};
    EXPECT_FALSE(
        BraceFeatureCutter::cut(MeshFactory::openCylinder(50.0, 200.0, 256, 200), threeHoles(), &cancel));
    EXPECT_FALSE(
        BraceFeatureCutter::cut(MeshFactory::openCylinder(50.0, 200.0, 40, 25), threeHoles(), &cancel));
}

TEST(BraceFeatureCutTest, FieldOfAHexagon)
{
    BraceFeatureLayout layout;
    layout.features = {onCylinder(FeatureShape::Hexagon, 90.0, 0.0, 10.0, 10.0)};
    const scoliosis::FeatureFieldContext context(layout);
    // Centre (0, 50, 0), up +z, side normal x up = (-1, 0, 0)... local x along z.
    const double centre[3] = {0.0, 50.0, 0.0};
    EXPECT_NEAR(
        scoliosis::featureFieldValue(context, centre), -10.0 * std::cos(std::numbers::pi / 6.0), 1e-12);
    // A vertex of the outline (local (10, 0): the corner pointing up) lies on it.
    const double corner[3] = {0.0, 50.0, 10.0};
    EXPECT_NEAR(scoliosis::featureFieldValue(context, corner), 0.0, 1e-12);
    // Through the wall beyond the half thickness of 10 mm: outside.
    const double behind[3] = {0.0, 62.0, 0.0};
    EXPECT_NEAR(scoliosis::featureFieldValue(context, behind), 2.0, 1e-12);
    // Far from every feature: the cell size, 2 x (10 + sqrt(200)).
    const double far[3] = {500.0, 500.0, 500.0};
    EXPECT_NEAR(scoliosis::featureFieldValue(context, far), 2.0 * (10.0 + std::sqrt(200.0)), 1e-12);
}

TEST(BraceFeatureCutTest, PreviewOutlines)
{
    BraceFeatureLayout layout = threeHoles();
    layout.features.push_back(onCylinder(FeatureShape::Stadium, 60.0, 50.0, 6.0, 6.0));
    auto preview = BraceFeatureCutter::previewPolyData(layout, 0.8);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->GetNumberOfPolys(), 4);
    EXPECT_EQ(preview->GetNumberOfPoints(), 20 + 6 + 18 + 18);
    // The circle's points lie 0.8 mm out from the surface along its normal.
    EXPECT_NEAR(preview->GetPoint(0)[0], 50.8, 1e-12);
    // A stadium of halfLength = radius is a circle of 18 points; the seams meet twice.
    const double* a = preview->GetPoint(44 + 8);
    const double* b = preview->GetPoint(44 + 9);
    const double ax = a[0], ay = a[1], az = a[2];
    EXPECT_NEAR(std::hypot(ax - b[0], ay - b[1], az - b[2]), 0.0, 1e-9);
    const double* first = preview->GetPoint(44);
    const double fx = first[0], fy = first[1], fz = first[2];
    const double* last = preview->GetPoint(44 + 17);
    EXPECT_NEAR(std::hypot(fx - last[0], fy - last[1], fz - last[2]), 0.0, 1e-9);
    EXPECT_EQ(BraceFeatureCutter::previewPolyData({}, 0.8)->GetNumberOfPoints(), 0);
}

} // namespace brace_feature_cut_test
