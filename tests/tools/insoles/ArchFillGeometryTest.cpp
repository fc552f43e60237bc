/*
 * Checks the arch fill on a synthetic sole with a dome around (100, 20). A loop of surface points
 * becomes a point mask, loops with amounts become one displacement per point, and applying that
 * result gives a moved copy with an "ArchFill" array. The remaining tests cover the mesh signature
 * and carrying points between the sole and its filled copy, which relies on both having the same
 * triangles.
 */
#include "tools/insoles/ArchFillGeometry.h"
#include "support/ArchedSole.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <cmath>

namespace {

using insoles::FootPoint;

const insoles::FootFrame kFillFrame = testsupport::archedSoleFrame();

// A loop of world points on the dome around (cx, cy).
std::vector<FootPoint> loopAround(double cx, double cy, double rx, double ry, bool reversed = false)
{
    // The 48 points are 7.5 degrees apart and the first is not repeated at the end, so the loop
    // closes implicitly. For example k = 12 gives (cx, cy + ry), or (cx, cy - ry) when reversed.
    std::vector<FootPoint> loop;
    for (int k = 0; k < 48; ++k) {
        const double a = 2.0 * M_PI * (reversed ? -k : k) / 48.0;
        const double x = cx + rx * std::cos(a), y = cy + ry * std::sin(a);
        loop.push_back({x, y, testsupport::archDomeHeight(x, y)});
    }
    return loop;
}

// Tests x and y only; height is ignored. `scale` stretches both half axes: with centre (100, 20)
// and half axes 40 and 15, the point (136, 20) is outside at 0.85 (36 / 34) but inside at 1.15 (36
// / 46).
bool inEllipse(const double p[3], double cx, double cy, double rx, double ry, double scale)
{
    const double u = (p[0] - cx) / (rx * scale), v = (p[1] - cy) / (ry * scale);
    return u * u + v * v < 1.0;
}

TEST(ArchFillGeometryTest, LoopMaskIsTheEnclosedSideWhicheverWayTheLoopRuns)
{
    const auto sole = testsupport::archedSole();
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        const auto mask = insoles::maskInsideSurfaceLoop(sole, loopAround(100, 20, 40, 15, reversed));
        ASSERT_EQ(mask.size(), static_cast<std::size_t>(sole->GetNumberOfPoints()));
        // Counts both kinds of error: points well inside that are unmarked and points well outside
        // that are marked. Along x, points 34 to 46 from the centre are not judged.
        int wrong = 0;
        for (vtkIdType i = 0; i < sole->GetNumberOfPoints(); ++i) {
            double p[3];
            sole->GetPoint(i, p);
            // Points a grid step away from the loop are decided; those on it may go either way.
            if (inEllipse(p, 100, 20, 40, 15, 0.85))
                wrong += mask[static_cast<std::size_t>(i)] ? 0 : 1;
            else if (!inEllipse(p, 100, 20, 40, 15, 1.15))
                wrong += mask[static_cast<std::size_t>(i)] ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0);
    }
    const auto noLoop = insoles::maskInsideSurfaceLoop(sole, {{0, 0, 0}, {10, 0, 0}});
    EXPECT_EQ(std::count(noLoop.begin(), noLoop.end(), 1), 0) << "two points are no loop";
}

TEST(ArchFillGeometryTest, FillStaysInsideBelowTheApexAndAboveThePlantarPlane)
{
    const auto sole = testsupport::archedSole();
    // The second number of each spec is the amount. A skipped spec still takes its place in the
    // result, so region i always belongs to spec i.
    const std::vector<insoles::ArchFillRegionSpec> specs {
        {loopAround(100, 20, 40, 15), 4.0, 6.0},
        {{{0, 0, 0}, {5, 5, 0}}, 3.0, 6.0}, // too few points: skipped
        {loopAround(100, -20, 30, 10), 0.0, 6.0}, // no amount: skipped
    };
    const auto result = insoles::computeArchFill(sole, kFillFrame, specs);
    ASSERT_EQ(result.regions.size(), 3u);
    EXPECT_NEAR(result.regions[0].apexHeight, 10.0, 0.5); // the dome's top, up to the grid sampling
    EXPECT_DOUBLE_EQ(result.regions[0].effectiveAmount, 4.0);
    EXPECT_FALSE(result.regions[0].clamped);
    EXPECT_GT(result.regions[0].pointCount, 50);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(result.regions[i].apexHeight, 0.0);
        EXPECT_EQ(result.regions[i].pointCount, 0);
    }
    EXPECT_GT(result.maxAbsDisplacement, 1.0);
    EXPECT_LE(result.maxAbsDisplacement, 4.0 + 1e-9);

    const auto filled = insoles::applyArchFillToPolyData(sole, result);
    ASSERT_NE(filled, nullptr);
    auto* fill = vtkFloatArray::SafeDownCast(filled->GetPointData()->GetArray("ArchFill"));
    ASSERT_NE(fill, nullptr);
    // Point ids are the same in the sole, the filled copy and the displacement list, so one index
    // serves all three.
    for (vtkIdType i = 0; i < sole->GetNumberOfPoints(); ++i) {
        double before[3], after[3];
        sole->GetPoint(i, before);
        filled->GetPoint(i, after);
        const double d = result.displacement[static_cast<std::size_t>(i)];
        // The array holds floats and the displacement is a double, hence the looser tolerance.
        EXPECT_NEAR(fill->GetValue(i), d, 1e-5);
        if (d == 0.0)
            continue;
        EXPECT_GT(before[2], 0.0) << "a point on the plantar plane moved";
        EXPECT_TRUE(inEllipse(before, 100, 20, 40, 15, 1.1)) << "a point outside the region moved";
        // A point at height 2.0, for instance, may not end below 0.1.
        EXPECT_GE(after[2], 0.05 * before[2] - 1e-9) << "a point sank below 5 % of its height";
        EXPECT_LT(after[2], before[2]) << "a fill moves the arch surface down";
    }
}

TEST(ArchFillGeometryTest, FillsAreLimitedByTheApexButPressesAreNot)
{
    const auto sole = testsupport::archedSole();
    // The dome is about 10 high, so the requested 20 is cut to 0.9 of that, about 9.
    const auto fill = insoles::computeArchFill(sole, kFillFrame, {{loopAround(100, 20, 40, 15), 20.0, 4.0}});
    EXPECT_TRUE(fill.regions[0].clamped);
    EXPECT_NEAR(fill.regions[0].effectiveAmount, 0.9 * fill.regions[0].apexHeight, 1e-9);

    // A negative amount is a press: the same size passes through whole, with its sign.
    const auto press
        = insoles::computeArchFill(sole, kFillFrame, {{loopAround(100, 20, 40, 15), -20.0, 4.0}});
    EXPECT_FALSE(press.regions[0].clamped);
    EXPECT_DOUBLE_EQ(press.regions[0].effectiveAmount, -20.0);
}

TEST(ArchFillGeometryTest, FlatRegionFallsBackToTheDefaultApex)
{
    const auto sole = testsupport::archedSole();
    // Around the heel the sole is flat: no arch to measure.
    const auto result = insoles::computeArchFill(sole, kFillFrame, {{loopAround(20, -10, 12, 12), 3.0, 4.0}});
    // The expected fallback height is 15, whose 0.9 limit of 13.5 leaves the amount of 3
    // unclamped.
    EXPECT_DOUBLE_EQ(result.regions[0].apexHeight, 15.0);
    EXPECT_FALSE(result.regions[0].clamped);
}

TEST(ArchFillGeometryTest, MismatchedResultGivesAPlainCopy)
{
    const auto sole = testsupport::archedSole();
    // Three entries cannot match the sole's points, so nothing may be applied, not even in part.
    insoles::ArchFillResult wrongSize;
    wrongSize.displacement.assign(3, 1.0);
    wrongSize.direction.assign(3, FootPoint {0, 0, -1});
    const auto copy = insoles::applyArchFillToPolyData(sole, wrongSize);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPointData()->GetArray("ArchFill"), nullptr);
    EXPECT_EQ(insoles::meshSignature(copy), insoles::meshSignature(sole));
    EXPECT_EQ(insoles::applyArchFillToPolyData(nullptr, wrongSize), nullptr);
}

TEST(ArchFillGeometryTest, SignatureSeesCoordinatesAndCountsNotArrays)
{
    const auto sole = testsupport::archedSole();
    // Taken before the sole is changed in place below, first by an added array and then by a moved
    // point.
    const std::uint64_t original = insoles::meshSignature(sole);
    EXPECT_EQ(insoles::meshSignature(nullptr), 0x14650fb0739d0383ULL);

    vtkNew<vtkFloatArray> extra;
    extra->SetName("ArchFill");
    extra->SetNumberOfTuples(sole->GetNumberOfPoints());
    // Carries the name a filled mesh uses, so attaching fill values alone must not make a mesh
    // look changed.
    extra->Fill(1.0);
    sole->GetPointData()->AddArray(extra);
    EXPECT_EQ(insoles::meshSignature(sole), original);

    double p[3];
    sole->GetPoint(7, p);
    p[2] += 0.01;
    sole->GetPoints()->SetPoint(7, p);
    EXPECT_NE(insoles::meshSignature(sole), original);
}

TEST(ArchFillGeometryTest, PointsTransferBetweenTheBaseAndTheFilledMesh)
{
    const auto sole = testsupport::archedSole();
    const auto result = insoles::computeArchFill(sole, kFillFrame, {{loopAround(100, 20, 40, 15), 4.0, 6.0}});
    const auto filled = insoles::applyArchFillToPolyData(sole, result);
    // Each locator is built on the mesh the points currently lie on; the mesh passed next to it is
    // the one they move to.
    vtkNew<vtkStaticCellLocator> onBase;
    onBase->SetDataSet(sole);
    onBase->BuildLocator();
    vtkNew<vtkStaticCellLocator> onFilled;
    onFilled->SetDataSet(filled);
    onFilled->BuildLocator();

    double apex[3];
    // Index 3080, entry 50 of row 30 in rows of 101 points; it must follow any change to the
    // sole's grid.
    sole->GetPoint(30 * 101 + 50, apex); // the dome's top, which the fill moves
    const FootPoint start {apex[0], apex[1], apex[2]};
    const auto there = insoles::transferPointsBarycentric(onBase, filled, {start});
    // Shows that the point really moved down with the fill; without this the round trip would also
    // pass if both transfers did nothing.
    EXPECT_LT(there[0][2], start[2] - 1.0);
    const auto back = insoles::transferPointsBarycentric(onFilled, sole, there);
    ASSERT_EQ(back.size(), 1u);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(back[0][k], start[k], 1e-6);

    // The cube's triangles do not correspond to the sole's, so the point comes back exactly as it
    // was.
    const auto unchanged
        = insoles::transferPointsBarycentric(onBase, testsupport::MeshFactory::cube(), {start});
    EXPECT_EQ(unchanged[0], start);
}

} // namespace
