#include "tools/trimline/LegTrimLineService.h"

#include "support/MeshFactory.h"

#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A straight leg: radius 50, z 0 (proximal) to 300; centroid at z 150.
vtkSmartPointer<vtkPolyData> leg()
{
    static auto shared = testsupport::MeshFactory::openCylinder(50.0, 300.0, 96, 120);
    return shared;
}

double zOf(const std::array<double, 3>& p)
{
    return p[2];
}

TEST(LegTrimLineService, DefaultProfileRunsFromTheReferenceHeightOverTheCondylesAndDipsBehind)
{
    // Reference at z 100: base = (100 - 150) + 15 % of 300 = -5, i.e. z 145.
    const std::array<double, 3> reference {50, 0, 100};
    LegTrimParams params;
    params.smoothingIterations = 0;
    params.controlPointCount = 1200; // dense: the extremes fall within a fraction of a millimetre
    const LegTrimLineResult line = LegTrimLineService::generate(leg(), reference, params);
    ASSERT_TRUE(line.ok);
    ASSERT_EQ(line.points.size(), 1200u);
    // The first point is the front sample, facing the reference; the next
    // runs toward front x up = -y.
    EXPECT_NEAR(line.points[0][0], 50.0, 0.5);
    EXPECT_NEAR(line.points[0][1], 0.0, 0.5);
    EXPECT_NEAR(line.points[0][2], 145.0, 0.5);
    EXPECT_LT(line.points[1][1], 0.0);
    const auto [low, high] = std::minmax_element(
        line.points.begin(), line.points.end(), [](const auto& a, const auto& b) { return a[2] < b[2]; });
    EXPECT_NEAR(zOf(*high), 145.0 + 44.0, 1.0); // sides
    EXPECT_NEAR(zOf(*low), 145.0 - 38.0 - 15.0, 1.0); // posterolateral dips
    EXPECT_LT((*low)[0], 0.0); // behind the leg
    for (const auto& p : line.points)
        EXPECT_NEAR(std::hypot(p[0], p[1]), 50.0, 0.5); // on the surface
}

TEST(LegTrimLineService, HeightsAreClampedInsideTheMeshAndRelaxingKeepsTheLineOnTheSurface)
{
    LegTrimParams params;
    params.offsetPercent = 200.0; // far above the top
    const LegTrimLineResult line = LegTrimLineService::generate(leg(), {50, 0, 100}, params);
    ASSERT_TRUE(line.ok);
    EXPECT_EQ(line.points.size(), 12u);
    for (const auto& p : line.points) {
        EXPECT_LE(p[2], 300.0 - 6.0 + 1e-6);
        EXPECT_NEAR(std::hypot(p[0], p[1]), 50.0, 0.5);
    }
}

TEST(LegTrimLineService, AReferenceOnTheAxisFacesPlusXAndUnusableInputGivesAnEmptyResult)
{
    LegTrimParams params;
    params.smoothingIterations = 0;
    const LegTrimLineResult onAxis = LegTrimLineService::generate(leg(), {0, 0, 100}, params);
    ASSERT_TRUE(onAxis.ok);
    EXPECT_GT(onAxis.points[0][0], 45.0);
    EXPECT_NEAR(onAxis.points[0][1], 0.0, 0.5);

    auto nine = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 9; ++i)
        points->InsertNextPoint(i, i, i);
    nine->SetPoints(points);
    LegTrimParams tooFew;
    tooFew.controlPointCount = 2;
    for (const auto& [mesh, p] : {std::pair {static_cast<vtkPolyData*>(nullptr), LegTrimParams {}},
             std::pair {nine.Get(), LegTrimParams {}}, std::pair {leg().Get(), tooFew}}) {
        const LegTrimLineResult r = LegTrimLineService::generate(mesh, {50, 0, 100}, p);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.points.empty());
    }
}

} // namespace
