// The toe box: its measures from the toes and the shape parameters, the
// closed surface, and the inputs that give no box.

#include "tools/lowerextremity/geometry/ToeCapBox.h"
#include "support/ToeCapFixtures.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"

#include <gtest/gtest.h>

#include <vtkFeatureEdges.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTriangle.h>

namespace {

using testsupport::footBlock;
using toecap::Vec3;
// The references below bind to members of this object, so it must be defined before them. It lives
// as long as the program does, which keeps them valid in each test.
const testsupport::ToeCapPlane kBoxPlane;
const Vec3& kBoxOrigin = kBoxPlane.origin;
const Vec3& kBoxNormal = kBoxPlane.normal;
const Vec3& kBoxAcross = kBoxPlane.across;
const Vec3& kBoxCentroidOffset = kBoxPlane.centroidOffset;

/// Volume by the divergence theorem: positive when the triangles face outwards.
double signedVolume(vtkPolyData* mesh)
{
    double volume = 0.0;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        vtkIdType n;
        const vtkIdType* ids;
        mesh->GetCellPoints(c, n, ids);
        // The formula holds for triangles only, so other cells add nothing to the sum.
        if (n != 3)
            continue;
        double a[3], b[3], d[3];
        mesh->GetPoint(ids[0], a);
        mesh->GetPoint(ids[1], b);
        mesh->GetPoint(ids[2], d);
        // This is a . (b x d) / 6, the signed volume of the tetrahedron between the triangle and
        // the coordinate origin. Corners at (1,0,0), (0,1,0) and (0,0,1) give 1/6, and swapping
        // two of them gives -1/6. On a closed surface the parts outside the body cancel, so the
        // place of the origin does not matter.
        volume += (a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0])
                      + a[2] * (b[0] * d[1] - b[1] * d[0]))
            / 6.0;
    }
    return volume;
}

TEST(ToeCapBoxTest, ClosedOutwardBoxAroundTheToesWithItsMeasures)
{
    auto foot = footBlock();
    toecap::ToeCapBoxMetrics metrics;
    auto box
        = toecap::buildToeCapBox(foot, kBoxOrigin, kBoxAcross, kBoxNormal, {}, &kBoxCentroidOffset, &metrics);
    ASSERT_TRUE(box);
    // The volume check that follows has a meaning only for a closed surface, so this comes first.
    EXPECT_EQ(testsupport::openOrNonManifoldEdges(box), 0);
    EXPECT_GT(signedVolume(box), 0.0) << "triangles face outwards";
    double b[6];
    box->GetBounds(b);
    // The toes (y 190..240, x -45..45, z 0..60) plus the 3 mm clearance, within a voxel.
    EXPECT_LT(b[0], -45.0 - 2.0);
    EXPECT_GT(b[1], 45.0 + 2.0);
    EXPECT_GT(b[3], 240.0 + 2.0);
    EXPECT_LT(b[2], 190.0) << "the box reaches behind the cut plane for the join";
    EXPECT_LT(b[4], -2.0);
    EXPECT_GT(b[5], 60.0);
    EXPECT_TRUE(metrics.valid);
    // The toes are 90 wide, and 3 mm of clearance on either side makes 96.
    EXPECT_NEAR(metrics.widthMm, 96.0, 1e-9);
    // 50 mm of toes and the clearance, grown so that the rounded front corners clear the toes.
    EXPECT_GE(metrics.lengthMm, 53.0);
    EXPECT_LT(metrics.lengthMm, 60.0);
    EXPECT_TRUE(metrics.hasFirstMtp);
    EXPECT_NEAR(metrics.firstMtpDorsumMm, 63.0, 1e-9);

    // The same input is built twice. The metrics are left out this time, as they are optional.
    auto again = toecap::buildToeCapBox(foot, kBoxOrigin, kBoxAcross, kBoxNormal, {}, &kBoxCentroidOffset);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetNumberOfPoints(), box->GetNumberOfPoints()) << "no randomness";
}

TEST(ToeCapBoxTest, ShapeParametersAndTheirLimits)
{
    auto foot = footBlock();
    // A value of -1 marks a measure that the row does not check. Parameters not named in a row
    // keep their defaults, so each row tries one limit.
    const struct {
        const char* name;
        toecap::ToeCapShapeParams params;
        double expectedWidth, expectedMouth, minLength;
    } cases[] = {
        {"width 4 becomes 10", {.widthMm = 4.0}, 10.0, -1, -1},
        {"width 50 as asked", {.widthMm = 50.0}, 50.0, -1, -1},
        {"mouth 3 becomes 6", {.mouthHeightMm = 3.0}, -1, 6.0, -1},
        {"mouth 40 as asked", {.mouthHeightMm = 40.0}, -1, 40.0, -1},
        {"length 1 grows to the shortest side", {.lengthMm = 1.0}, -1, -1, 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toecap::ToeCapBoxMetrics m;
        ASSERT_TRUE(toecap::buildToeCapBox(
            foot, kBoxOrigin, kBoxAcross, kBoxNormal, c.params, &kBoxCentroidOffset, &m));
        if (c.expectedWidth > 0)
            EXPECT_NEAR(m.widthMm, c.expectedWidth, 1e-9);
        if (c.expectedMouth > 0)
            EXPECT_NEAR(m.mouthHeightMm, c.expectedMouth, 1e-9);
        if (c.minLength > 0)
            EXPECT_GE(m.lengthMm, c.minLength - 1e-9);
    }
    toecap::ToeCapBoxMetrics rising;
    // The roof is asked to rise from 20 to 80, which is steeper than its limit unless the box is
    // long enough. The tip then follows from the length: a box 55 long would end at 55 + 20 + 2 =
    // 77 and not at 80.
    ASSERT_TRUE(toecap::buildToeCapBox(foot, kBoxOrigin, kBoxAcross, kBoxNormal,
        {.mouthHeightMm = 20.0, .tipHeightMm = 80.0}, &kBoxCentroidOffset, &rising));
    EXPECT_LT(rising.frontSlopeDeg, 0.0) << "a tip above the mouth makes the roof rise";
    // Slope limited to 1; the ramp adds the 2 mm between clearance and MTP allowance.
    EXPECT_NEAR(rising.tipHeightMm, rising.lengthMm + 20.0 + 2.0, 1e-6);
}

TEST(ToeCapBoxTest, NoBoxForDegenerateInputs)
{
    auto foot = footBlock();
    toecap::ToeCapBoxMetrics m;
    // Set to true beforehand, so that the false below can only come from the call itself and not
    // from the default.
    m.valid = true;
    // The normal is passed as the across direction too. Two parallel directions span no frame for
    // the box.
    EXPECT_FALSE(
        toecap::buildToeCapBox(foot, kBoxOrigin, kBoxNormal, kBoxNormal, {}, &kBoxCentroidOffset, &m));
    EXPECT_FALSE(m.valid) << "metrics are cleared";
    // The toes end at y 240, so a plane at 300 has nothing in front of it to build a box around.
    const Vec3 beyondToes {0.0, 300.0, 10.0};
    EXPECT_FALSE(
        toecap::buildToeCapBox(foot, beyondToes, kBoxAcross, kBoxNormal, {}, &kBoxCentroidOffset, &m));
    EXPECT_FALSE(toecap::buildToeCapBox(nullptr, kBoxOrigin, kBoxAcross, kBoxNormal, {}));
}

TEST(ToeCapBoxTest, OutlineShrinksByItsRadiusAndPlanDistanceIsSigned)
{
    toecap::ToeBoxShape shape;
    // The outline runs from 0 to 20 in x with its front at 30. Its corners are pulled in by the
    // radius of 2, so the first lies at x = 2 and the front at 30 - 2 = 28.
    ASSERT_TRUE(toecap::makeToeOutline(shape, 0.0, 20.0, 0.0, 30.0, 2.0));
    EXPECT_DOUBLE_EQ(shape.cornerRadius, 2.0);
    ASSERT_EQ(shape.outline.size(), 4u);
    EXPECT_NEAR(shape.outline[0][0], 2.0, 1e-12);
    EXPECT_NEAR(shape.outline[0][1], -4.0 + 2.0, 1e-12); // back at backY - 1 - radius
    EXPECT_NEAR(shape.outline[2][1], 28.0, 1e-12);
    // Inside is negative: (10, 10) lies 10 from both sides, which are nearer than the front. At x
    // = 25 the point is 5 beyond the side at 20, so the sign turns positive.
    EXPECT_NEAR(toecap::toePlanDistance(shape, 10.0, 10.0).second, -10.0, 1e-12);
    EXPECT_NEAR(toecap::toePlanDistance(shape, 25.0, 10.0).second, 5.0, 1e-12);
    EXPECT_NEAR(toecap::toePlanDistance(shape, 10.0, -20.0).first, 14.0, 1e-12) << "cut off behind cutY";
    // A radius too large for the outline halves until it fits.
    ASSERT_TRUE(toecap::makeToeOutline(shape, 0.0, 4.0, 0.0, 30.0, 16.0));
    EXPECT_LT(shape.cornerRadius, 2.0);
}

} // namespace
