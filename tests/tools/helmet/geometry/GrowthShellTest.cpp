/*
 * Runs the growth shell on synthetic ellipsoid heads and checks how far and where the surface is
 * pushed out. The shell keeps the head's point order, so input and output can be compared vertex
 * by vertex through their ids. A symmetric head covers the case without correction and a head
 * widened at one front corner the case with it, while two tests call the detail helpers directly.
 * The last test runs one prepared head through several targets and expects exactly the points of a
 * run from scratch.
 */
#include "tools/helmet/geometry/GrowthShell.h"
#include "tools/helmet/geometry/GrowthShellDetail.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

// Fields not set here keep their defaults, among them the target CVAI and the shell offset; a test
// that needs other values changes the returned copy.
GrowthShellOptions quickOptions()
{
    GrowthShellOptions o;
    o.coarseSampling = true;
    o.angularSamples = 64;
    o.sliceSpacingMm = 4.0;
    o.smoothTarget = false;
    return o;
}

vtkSmartPointer<vtkPolyData> lopsided()
{
    auto mesh = MeshFactory::ellipsoidHead({.targetTriangles = 20000});
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // The change fades out at both borders of this quadrant, so the surface does not tear: at
        // y = 0 the factor is 1, and at x = 0 there is nothing to scale. A point at x = 40, y = 45
        // moves to 40 × 1.125 = 45.
        if (p[0] > 0.0 && p[1] > 0.0) // a fuller right front
            points->SetPoint(i, p[0] * (1.0 + 0.25 * p[1] / 90.0), p[1], p[2]);
    }
    return mesh;
}

// Largest movement between points of equal id, as the sum of the three axis differences, which is
// never less than the straight distance. Height is judged on `a`; 1e9 lets every vertex through.
// `b` needs at least as many points as `a`, and the result is 0 when no vertex qualifies.
double maxMove(vtkPolyData* a, vtkPolyData* b, double belowZ)
{
    double worst = 0.0;
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        const double* p = a->GetPoint(i);
        if (p[2] > belowZ)
            continue;
        // The returned pointer is a buffer that the next GetPoint on the same mesh overwrites; p
        // and q can be held together because they are read from two meshes at the same id.
        const double* q = b->GetPoint(i);
        worst = std::max(worst, std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]));
    }
    return worst;
}

TEST(GrowthShellTest, SymmetricHeadIsItsOwnTarget)
{
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 20000});
    const GrowthShellResult r = computeGrowthShell(head, quickOptions());
    ASSERT_TRUE(r.ok) << (r.warnings.empty() ? "" : r.warnings.front());
    EXPECT_EQ(r.alpha, 0.0); // CVAI below the target of 3.5
    EXPECT_LT(r.maxLiftMm, 1.0); // nothing grows past the allowance start
    ASSERT_EQ(r.mesh->GetNumberOfPoints(), head->GetNumberOfPoints());
    EXPECT_LT(maxMove(head, r.mesh, 1e9), 0.8);
    EXPECT_NEAR(r.confidence, 0.60, 1e-9);
    EXPECT_TRUE(r.profile.valid);
}

TEST(GrowthShellTest, FullSymmetrisationGrowsTheFlatSideWithAllowance)
{
    auto head = lopsided();
    GrowthShellOptions o = quickOptions();
    // With a negative target the expected alpha is 1, full symmetrisation, whatever CVAI the head
    // has.
    o.targetCvaiPct = -1.0;
    const GrowthShellResult r = computeGrowthShell(head, o);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.alpha, 1.0);
    EXPECT_NEAR(r.confidence, 1.0, 1e-9);
    EXPECT_GT(r.maxLiftMm, o.shellOffsetMm); // growth plus the full allowance
    EXPECT_LE(r.maxLiftMm, o.maxGrowthMm + o.shellOffsetMm + 1e-9);
    // Vertices below the transition keep their place (z ≤ blendStartZ − 25 here).
    EXPECT_EQ(maxMove(head, r.mesh, -26.0), 0.0);
    // Relief: NaN below blendStartZ (0), finite above, a peak from the flat side's growth.
    ASSERT_EQ(r.reliefPerPoint.size(), static_cast<std::size_t>(head->GetNumberOfPoints()));
    // The equality works in both directions: a point at exactly z = 0 must already carry a finite
    // relief.
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i)
        ASSERT_EQ(std::isnan(r.reliefPerPoint[static_cast<std::size_t>(i)]), head->GetPoint(i)[2] < 0.0) << i;
    EXPECT_GT(r.reliefPeakMm, 1.0);
}

TEST(GrowthShellTest, AllowanceRampsWithTheGrowthOfARay)
{
    struct Case {
        double growth;
        double expected;
    };
    // With a ramp from 1 to 4 mm and an allowance of 10 mm, growth 2.5 is halfway, (2.5 − 1) / (4
    // − 1) = 0.5, and gains 5 mm. From 4 mm on the full 10 mm is added, up to 1 mm nothing, and a
    // target inside the head is brought back to the head's radius.
    const Case cases[] = {{0.0, 0.0}, {0.9, 0.9}, {1.0, 1.0}, {2.5, 2.5 + 5.0}, {4.0, 14.0}, {7.0, 17.0}, {-2.0, 0.0}};
    RadialField head;
    head.radii.assign(std::size(cases), 50.0);
    RadialField target = head;
    for (std::size_t k = 0; k < std::size(cases); ++k)
        target.radii[k] += cases[k].growth;
    // The target radii are changed in place; the return value is the largest final lift, here 7 +
    // 10 = 17.
    const double maxLift = growthshell::addGrowthAllowance(head, target, 1.0, 4.0, 10.0);
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_NEAR(target.radii[k] - 50.0, cases[k].expected, 1e-12) << cases[k].growth;
    EXPECT_DOUBLE_EQ(maxLift, 17.0);
}

TEST(GrowthShellTest, EmptyHeadOnlyWarns)
{
    const GrowthShellResult r = computeGrowthShell(nullptr, quickOptions());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.warnings, (std::vector<std::string> {"Tarama mesh yok."}));
    auto flat = MeshFactory::flatGrid(10, 10, 1.0);
    const GrowthShellResult f = computeGrowthShell(flat, quickOptions());
    EXPECT_FALSE(f.ok);
    // Compares the last warning alone, so earlier ones may precede it.
    EXPECT_EQ(f.warnings.back(), "RadialField yetersiz — growth shell uretilemedi.");
}

/// A 3 mm dome on the top of `head`, within 15 mm of the axis; its point ids.
std::vector<vtkIdType> raiseDome(vtkPolyData* head)
{
    std::vector<vtkIdType> bump;
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double r = std::hypot(p[0], p[1]);
        // The z test keeps out the underside of the closed head, which the axis also crosses.
        if (p[2] > 0.0 && r < 15.0) {
            // A parabola that meets the old surface without a step: 3 mm on the axis, 2.25 mm at r
            // = 7.5, 0 at r = 15.
            points->SetPoint(i, p[0], p[1], p[2] + 3.0 * (1.0 - (r / 15.0) * (r / 15.0)));
            bump.push_back(i);
        }
    }
    return bump;
}

TEST(GrowthShellTest, BumpIsFlattenedAndItsReliefKept)
{
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 20000});
    const std::vector<vtkIdType> bump = raiseDome(head);
    const auto flat = growthshell::flattenBumpRegions(head, {bump}, 6.0, 13.0);
    ASSERT_TRUE(flat.flattened);
    ASSERT_TRUE(flat.softened);
    double lowered = 0.0, relief = 0.0;
    for (vtkIdType id : bump) {
        lowered = std::max(lowered, head->GetPoint(id)[2] - flat.flattened->GetPoint(id)[2]);
        relief = std::max(relief, flat.relief[static_cast<std::size_t>(id)]);
    }
    EXPECT_GT(lowered, 1.5);
    EXPECT_GT(relief, 0.5);

    // Three entries but just two distinct vertices: such a set is ignored and no flattened mesh
    // comes back.
    const auto ignored = growthshell::flattenBumpRegions(head, {{bump[0], bump[1], bump[1]}}, 6.0, 13.0);
    EXPECT_FALSE(ignored.flattened);
}

// One prepared head serves run after run with other inputs (as the target's
// steering runs it): each run gives what a shell made afresh gives, bump
// relief and allowance included, and the head is left as it was.
TEST(GrowthShellTest, APreparedHeadGivesEveryRunWhatAFreshShellGives)
{
    auto head = lopsided();
    GrowthShellOptions options = quickOptions();
    // The dome must be raised before the copy below is taken, otherwise the final check would
    // report the dome as a change made by the runs.
    options.bumpVertexSets = {raiseDome(head)};
    options.shellOffsetMm = 6.0;
    auto before = vtkSmartPointer<vtkPolyData>::New();
    before->DeepCopy(head);
    // Prepared before the loop sets its targets; the bump sets and the offset stay the same for
    // all three runs.
    const GrowthShellHead prepared(head, options);
    for (const auto& [cvai, ci] : {std::pair {2.0, 0.0}, std::pair {1.0, 88.0}, std::pair {0.0, 78.0}}) {
        SCOPED_TRACE(testing::Message() << "CVAI " << cvai << " CI " << ci);
        options.targetCvaiPct = cvai;
        options.targetCiPct = ci;
        const GrowthShellResult reused = computeGrowthShell(prepared, options);
        const GrowthShellResult fresh = computeGrowthShell(head, options);
        ASSERT_TRUE(reused.ok);
        ASSERT_TRUE(fresh.ok);
        ASSERT_EQ(reused.mesh->GetNumberOfPoints(), fresh.mesh->GetNumberOfPoints());
        EXPECT_EQ(maxMove(reused.mesh, fresh.mesh, 1e9), 0.0);
        EXPECT_EQ(reused.reliefPerPoint.size(), fresh.reliefPerPoint.size());
        EXPECT_EQ(reused.targetCvaiPct, fresh.targetCvaiPct);
        EXPECT_EQ(reused.targetCiPct, fresh.targetCiPct);
        EXPECT_GT(reused.maxLiftMm, 0.4); // every run grows the head
    }
    EXPECT_EQ(maxMove(head, before, 1e9), 0.0);
}

} // namespace
