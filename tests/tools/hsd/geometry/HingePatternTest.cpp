#include "tools/hsd/geometry/HingePattern.h"

#include "support/HingeFixtures.h"
#include "support/MeshFactory.h"
#include "tools/geom/BoundaryLoops.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkMassProperties.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <limits>

namespace {

using HingeTestPoint = std::array<double, 3>;

// On the right side of the band, halfway between the ear arch (z 20.7) and the top rim (z 61.3).
HingeTestPoint hingeBandPoint(double y)
{
    const double z = 41.0;
    const double cosLat = std::sqrt(1.0 - (z / 80.0) * (z / 80.0));
    const double ry = 90.0 * cosLat;
    return {75.0 * cosLat * std::sqrt(1.0 - (y / ry) * (y / ry)), y, z};
}

double hingeDistanceToSurface(vtkPolyData* mesh, const HingeTestPoint& p)
{
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    double closest[3];
    vtkIdType cell = -1;
    int sub = 0;
    double d2 = 0.0;
    locator->FindClosestPoint(p.data(), closest, cell, sub, d2);
    return std::sqrt(d2);
}

double hingeSurfaceArea(vtkPolyData* mesh)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(mesh);
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputConnection(triangles->GetOutputPort());
    mass->Update();
    return mass->GetSurfaceArea();
}

TEST(HingePatternTest, SlotAndHoleCountsFollowTheCutPositions)
{
    struct Case {
        int cutCount;
        double midCutLengthMm;
        std::size_t slotLines, holes, actors;
    };
    // 5: side pairs at p0, middle, p1 and two crossing slots; 1: one side pair at the middle;
    // 2: a side pair at p0 and a crossing slot at p1; a crossing slot shorter than one
    // step is a single point: no holes, no actor.
    const Case cases[] = {{5, 30.0, 8, 10, 18}, {1, 30.0, 2, 2, 4}, {2, 30.0, 3, 4, 7}, {2, 2.0, 3, 2, 4}};
    const auto band = testsupport::hingeBand();
    const HingePatternService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cutCount " << c.cutCount << ", mid cut " << c.midCutLengthMm);
        const HingeParams params {c.cutCount, c.midCutLengthMm, 10.0, 2.5};
        const HingePattern pattern
            = service.buildPattern(hingeBandPoint(-25.0), hingeBandPoint(25.0), band, params, false);
        EXPECT_EQ(pattern.slotLines.size(), c.slotLines);
        EXPECT_EQ(pattern.holes.size(), c.holes);
        EXPECT_EQ(service.buildPreviewActors(pattern, params).size(), c.actors);
    }
}

TEST(HingePatternTest, SideSlotsRunFromTheirHolesToTheRimsAndCrossingSlotsKeepTheirLength)
{
    const auto band = testsupport::hingeBand();
    const HingePatternService service;
    const HingeParams params {3, 30.0, 10.0, 2.5};
    const HingePattern pattern
        = service.buildPattern(hingeBandPoint(-25.0), hingeBandPoint(25.0), band, params, false);
    ASSERT_EQ(pattern.slotLines.size(), 5u);
    ASSERT_EQ(pattern.holes.size(), 6u);
    const HingePattern extended
        = service.buildPattern(hingeBandPoint(-25.0), hingeBandPoint(25.0), band, params, true);
    ASSERT_EQ(extended.slotLines.size(), 5u);

    for (std::size_t k : {0u, 1u, 3u, 4u}) {
        const auto& slot = pattern.slotLines[k];
        ASSERT_GE(slot.size(), 2u);
        // The hole sits at the slot's inner end (holes 2 and 3 end the crossing slot), about
        // 10 mm off the line along the surface.
        const HingeTestPoint& hole = pattern.holes[k < 2 ? k : k + 1].center;
        EXPECT_EQ(slot.front(), hole);
        EXPECT_NEAR(std::fabs(hole[2] - 41.0), 9.0, 1.5);
        // The last point lies on the rim: the top rim (z 61.3) or the bottom one (z about 14 - 21 here).
        const double endZ = slot.back()[2];
        EXPECT_TRUE(std::fabs(endZ - 61.3) < 1.0 || (endZ > 10.0 && endZ < 22.0)) << endZ;
        // Cutting pushes the last point past the rim.
        const double extendedEndZ = extended.slotLines[k].back()[2];
        EXPECT_GT(std::fabs(extendedEndZ - 41.0), std::fabs(endZ - 41.0));
    }
    // The crossing slot: 2 x floor(15 / 1.5) steps of 1.5 mm along the surface through its centre.
    const auto& crossing = pattern.slotLines[2];
    ASSERT_EQ(crossing.size(), 21u);
    double walked = 0.0;
    for (std::size_t k = 1; k < crossing.size(); ++k)
        walked += std::hypot(crossing[k][0] - crossing[k - 1][0], crossing[k][1] - crossing[k - 1][1],
            crossing[k][2] - crossing[k - 1][2]);
    EXPECT_NEAR(walked, 30.0, 0.5); // snapping to the curved wall shortens the steps a little
    EXPECT_LT(crossing.back()[2], crossing.front()[2] - 20.0); // across the line: from top to bottom
    for (const HingeHole& hole : pattern.holes) {
        EXPECT_NEAR(std::hypot(hole.normal[0], hole.normal[1], hole.normal[2]), 1.0, 1e-9);
        EXPECT_GT(hole.normal[0], 0.5); // away from the centre on the right side
    }
}

TEST(HingePatternTest, UnusableInputGivesAnEmptyPattern)
{
    const auto band = testsupport::hingeBand();
    const HingePatternService service;
    const HingeTestPoint a = hingeBandPoint(-25.0), b = hingeBandPoint(25.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        vtkPolyData* mesh;
        HingeTestPoint p0, p1;
        int cutCount;
    };
    const auto plate = testsupport::MeshFactory::flatGrid(20, 20, 1.0);
    const Case cases[] = {{"null mesh", nullptr, a, b, 5}, {"no cut", band, a, b, 0},
        {"same ends", band, a, a, 5}, {"along the normal", plate, {10.0, 10.0, 0.0}, {10.0, 10.0, 10.0}, 1},
        {"not a number", band, {nan, 0.0, 0.0}, b, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HingePattern pattern
            = service.buildPattern(c.p0, c.p1, c.mesh, {c.cutCount, 30.0, 10.0, 2.5}, false);
        EXPECT_TRUE(pattern.slotLines.empty());
        EXPECT_TRUE(pattern.holes.empty());
    }
    EXPECT_EQ(service.cutMesh(a, b, nullptr, {}, {}, nullptr), nullptr);
}

TEST(HingePatternTest, WalksOnAClosedShellStopWithoutARim)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(60.0);
    sphere->SetThetaResolution(64);
    sphere->SetPhiResolution(64);
    sphere->Update();
    vtkPolyData* shell = sphere->GetOutput();
    const HingePatternService service;
    const HingePattern pattern
        = service.buildPattern({60.0, -10.0, 0.0}, {60.0, 10.0, 0.0}, shell, {1, 30.0, 10.0, 2.5}, true);
    ASSERT_EQ(pattern.slotLines.size(), 2u);
    for (const auto& slot : pattern.slotLines) {
        EXPECT_LE(slot.size(), 1000u / 1.5 + 2); // bounded by the travel limit, no overshoot point
        for (const HingeTestPoint& p : slot)
            ASSERT_LT(hingeDistanceToSurface(shell, p), 0.01);
    }
}

TEST(HingePatternTest, CutOpensSlotsAndHolesInACopy)
{
    const auto band = testsupport::hingeBand();
    const vtkIdType pointsBefore = band->GetNumberOfPoints();
    const HingePatternService service;
    const HingeParams params {3, 20.0, 10.0, 2.5};
    std::vector<int> progress;
    auto cut = service.cutMesh(
        hingeBandPoint(-25.0), hingeBandPoint(25.0), band, params, [&](int p) { progress.push_back(p); },
        nullptr);
    ASSERT_TRUE(cut);
    EXPECT_EQ(band->GetNumberOfPoints(), pointsBefore);
    EXPECT_LT(hingeSurfaceArea(cut),
        hingeSurfaceArea(band) - 50.0); // 5 slots of 1.5 mm and 6 holes of 2.5 mm radius are gone
    const HingePattern pattern
        = service.buildPattern(hingeBandPoint(-25.0), hingeBandPoint(25.0), band, params, false);
    for (const HingeHole& hole : pattern.holes)
        EXPECT_GT(hingeDistanceToSurface(cut, hole.center), 2.0); // the relief holes are open
    // The crossing slot's holes are closed loops of their own, apart from the two rims.
    EXPECT_GE(geom::findBoundaryLoops(cut, false, 3).size(), 3u);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    for (int p : progress)
        EXPECT_TRUE(p >= 0 && p <= 100);

    std::atomic<bool> cancel {true};
    EXPECT_EQ(
        service.cutMesh(hingeBandPoint(-25.0), hingeBandPoint(25.0), band, params, {}, &cancel), nullptr);
}

} // namespace
