/*
 * Drives the cranial shape assessment from small parts up to the whole: ear offsets from two
 * landmarks, the screening rules fed by those offsets, then a full assessment of generated meshes.
 * The screening cases take their numbers straight from a table, so limits can be hit exactly,
 * while the mesh cases allow tolerances because a triangulated ellipsoid only approximates its
 * radii. The last tests cover the point averaging helper on tiny point sets whose result can be
 * worked out by hand. No state is shared between tests.
 */
#include "tools/helmet/CranialShapeAssessment.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

namespace {

using testsupport::MeshFactory;

// Only y differs between the two ears, so the resulting offset equals the argument: 5.0 gives left
// y 5 minus right y 0. The x values mirror each other, which keeps the midline offset out of the
// picture.
EarLandmarkOffsets earsWithDy(double dy)
{
    EarLandmarks ears;
    ears.valid = true;
    ears.left = {-70.0, dy, 0.0};
    ears.right = {70.0, 0.0, 0.0};
    return earLandmarkOffsets(ears);
}

TEST(EarLandmarkOffsetsTest, ComputesOffsetsOnlyWhenValid)
{
    EarLandmarks ears;
    ears.left = {-68.0, 3.0, 1.5};
    ears.right = {70.0, 5.0, 0.5};
    // The coordinates are already set here, so zeros prove that the flag alone decides whether
    // anything is computed.
    EXPECT_FALSE(earLandmarkOffsets(ears).valid);
    EXPECT_EQ(earLandmarkOffsets(ears).dy, 0.0);
    EXPECT_EQ(earLandmarkOffsets(ears).midlineOffsetMm, 0.0);

    ears.valid = true;
    const auto o = earLandmarkOffsets(ears);
    EXPECT_TRUE(o.valid);
    // Differences are left minus right: y is 3 - 5 = -2 and z is 1.5 - 0.5 = 1. The midline value
    // matches the sum of the x coordinates, -68 + 70 = 2, and the front-back value is the size of
    // dy without its sign.
    EXPECT_DOUBLE_EQ(o.dy, -2.0);
    EXPECT_DOUBLE_EQ(o.dz, 1.0);
    EXPECT_DOUBLE_EQ(o.midlineOffsetMm, 2.0);
    EXPECT_DOUBLE_EQ(o.apOffsetMm, 2.0);
}

// One row of the screening table. There is no expected value for the overall suspicion, because
// the loop derives it from the two single hints.
struct ScreeningCase {
    const char* name;
    EarLandmarkOffsets ears;
    double cvai, ci, d1, d2;
    bool screened, sagittal, lambdoid, lambdoidRight;
    const char* text;
};

TEST(SynostosisScreeningTest, AppliesCephalicIndexAndEarRules)
{
    const EarLandmarkOffsets noEars;
    // The returned text is compared as a whole, so a changed word or punctuation mark in the
    // screening breaks these rows.
    const char* sagittal = "CI < 75: sagital sinostoz dışlanmalı";
    const char* right = "basık oksiput tarafında (sağ) kulak geride — lambdoid sinostoz dışlanmalı";
    const char* left = "basık oksiput tarafında (sol) kulak geride — lambdoid sinostoz dışlanmalı";
    // Rows sit in pairs on both sides of each limit. CI must be below 75 and CVAI at least 3.5,
    // while the ear offset must exceed 2.0. A longer first diagonal means a flat right side, and
    // the right ear counts as behind when dy is positive. With 135 against 130 and dy 2.1 the
    // right hint appears; with 130 against 135 the same dy gives none, since the left ear is then
    // ahead. A CI of 0 means not measured and leaves the screening undone.
    const ScreeningCase cases[] = {
        {"ci 74.9", noEars, 0.0, 74.9, 0, 0, true, true, false, false, sagittal},
        {"ci 75", noEars, 0.0, 75.0, 0, 0, true, false, false, false, ""},
        {"ci not measured", noEars, 0.0, 0.0, 0, 0, false, false, false, false, ""},
        {"cvai 3.49", earsWithDy(5.0), 3.49, 80.0, 135, 130, true, false, false, false, ""},
        {"cvai 3.5 right flat", earsWithDy(5.0), 3.5, 80.0, 135, 130, true, false, true, true, right},
        {"diagonals within 1 mm", earsWithDy(5.0), 5.0, 80.0, 130, 129.5, true, false, false, false, ""},
        {"right flat dy 2.0", earsWithDy(2.0), 5.0, 80.0, 135, 130, true, false, false, false, ""},
        {"right flat dy 2.1", earsWithDy(2.1), 5.0, 80.0, 135, 130, true, false, true, true, right},
        {"left flat left ear behind", earsWithDy(-2.1), 5.0, 80.0, 130, 135, true, false, true, false, left},
        {"left flat left ear ahead", earsWithDy(2.1), 5.0, 80.0, 130, 135, true, false, false, false, ""},
        {"no ears", noEars, 8.0, 80.0, 135, 130, true, false, false, false, ""},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, which would otherwise show only the shared check
        // below.
        SCOPED_TRACE(c.name);
        const auto s = synostosisScreeningHints(c.ears, c.cvai, c.ci, c.d1, c.d2);
        EXPECT_EQ(s.screened, c.screened);
        EXPECT_EQ(s.sagittal, c.sagittal);
        EXPECT_EQ(s.lambdoid, c.lambdoid);
        EXPECT_EQ(s.lambdoidRight, c.lambdoidRight);
        EXPECT_EQ(s.suspected, c.sagittal || c.lambdoid);
        EXPECT_EQ(s.text, c.text);
    }
}

TEST(SynostosisScreeningTest, BothHintsJoinSagittalFirst)
{
    // Both rules fire at once: 70 is below 75, and CVAI 7 with diagonals 140 and 130 and dy 3
    // meets the right-sided ear rule.
    const auto s = synostosisScreeningHints(earsWithDy(3.0), 7.0, 70.0, 140.0, 130.0);
    EXPECT_TRUE(s.suspected);
    EXPECT_EQ(s.text,
        "CI < 75: sagital sinostoz dışlanmalı; basık oksiput tarafında (sağ) kulak geride — lambdoid sinostoz "
        "dışlanmalı");
}

TEST(AssessCranialShapeTest, SymmetricHeadHasNoAsymmetryAndItsCephalicIndex)
{
    const auto head = MeshFactory::ellipsoidHead({.radiusX = 70.0, .radiusY = 90.0, .targetTriangles = 20000});
    EarLandmarks ears;
    ears.valid = true;
    ears.left = {-70.0, 1.0, 0.0};
    ears.right = {70.0, 0.0, 0.0};
    // NaN in the fourth argument stands for a base height that is not given; the next test passes
    // a real one.
    const auto a = assessCranialShape(head, &ears, 40.0, std::numeric_limits<double>::quiet_NaN(), 12.5);
    ASSERT_TRUE(a.valid);
    EXPECT_EQ(a.assessedAtSecs, 12.5);
    EXPECT_LT(a.cvaiPct, 1.0);
    EXPECT_EQ(a.cvaiClass, 0);
    // Width over length is 140 / 180, about 77.8 percent, which falls in class 1 and stays above
    // the sagittal limit of 75.
    EXPECT_NEAR(a.ciPct, 70.0 / 90.0 * 100.0, 2.0);
    EXPECT_EQ(a.ciClass, 1);
    EXPECT_GT(a.diagonal1Mm, 0.0);
    EXPECT_DOUBLE_EQ(a.longerDiagonalMm - a.shorterDiagonalMm, a.diagonalDifferenceMm);
    EXPECT_TRUE(a.ears.valid);
    EXPECT_DOUBLE_EQ(a.ears.dy, 1.0);
    EXPECT_TRUE(a.synostosis.screened);
    EXPECT_FALSE(a.synostosis.suspected);
}

TEST(AssessCranialShapeTest, NarrowHeadWithGivenBaseIsFlaggedSagittal)
{
    const auto head = MeshFactory::ellipsoidHead({.radiusX = 60.0, .radiusY = 90.0, .targetTriangles = 20000});
    const auto a = assessCranialShape(head, nullptr, 40.0, -70.0, 0.0);
    ASSERT_TRUE(a.valid);
    EXPECT_FALSE(a.maxSliceUsed);
    // The slice lies 40 above the given base: -70 + 40 = -30.
    EXPECT_NEAR(a.sliceZ, -30.0, 1e-6);
    // The index is about 120 / 180 = 66.7 percent. The sagittal hint needs no ears, so it appears
    // even though the landmarks were null.
    EXPECT_LT(a.ciPct, 75.0);
    EXPECT_EQ(a.ciClass, 0);
    EXPECT_FALSE(a.ears.valid);
    EXPECT_TRUE(a.synostosis.sagittal);
}

TEST(AssessCranialShapeTest, EmptyOrSectionlessHeadsGiveDefaults)
{
    const auto none = assessCranialShape(nullptr, nullptr, 40.0, 0.0, 3.0);
    EXPECT_FALSE(none.valid);
    // An unmeasured head still reports class 1, so the class means nothing unless the result is
    // valid. The assessment time is passed through regardless.
    EXPECT_EQ(none.ciClass, 1);
    EXPECT_EQ(none.assessedAtSecs, 3.0);

    // A flat grid has no closed section: no diagonals, anthropometry from the bounds.
    const auto grid = MeshFactory::flatGrid(20, 30, 5.0);
    const auto flat = assessCranialShape(grid, nullptr, 40.0, std::numeric_limits<double>::quiet_NaN(), 0.0);
    EXPECT_FALSE(flat.valid);
    EXPECT_EQ(flat.cvaiPct, 0.0);
    EXPECT_EQ(flat.cvaiClass, 0);
    // An invalid result is not necessarily all zero: the length is still filled in from the
    // bounds.
    EXPECT_GT(flat.lengthMm, 0.0);
}

// Builds a mesh of points without cells, which is enough because the averaging works on points
// alone.
vtkSmartPointer<vtkPolyData> pointsOnX(std::initializer_list<double> xs)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (double x : xs)
        points->InsertNextPoint(x, 0.0, 0.0);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    return mesh;
}

TEST(AverageExtremePointsTest, AveragesTheFarthestAcceptedStoredPoints)
{
    const auto mesh = pointsOnX({1.0, 5.0, 3.0, 9.0, 7.0});
    Point3 c {-1.0, -1.0, -1.0};
    // The two largest x values are 9 and 7, so the mean is 8. The direction has length 2, which
    // must not scale the result.
    ASSERT_TRUE(averageExtremePoints(mesh, {2.0, 0.0, 0.0}, 2, {0.0, 0.0, 0.0}, {}, c));
    EXPECT_DOUBLE_EQ(c[0], 8.0);

    // The filter may move the scored point; the average uses stored positions.
    auto flipNine = [](Point3& p) {
        // The filter scores 9 as -9, which puts it last, and rejects 5 by returning false. Of the
        // scores 7, 3, 1 and -9 the best two remain 7 and 3.
        if (p[0] == 9.0)
            p[0] = -9.0;
        return p[0] != 5.0;
    };
    ASSERT_TRUE(averageExtremePoints(mesh, {1.0, 0.0, 0.0}, 2, {0.0, 0.0, 0.0}, flipNine, c));
    EXPECT_DOUBLE_EQ(c[0], 5.0); // 7 and 3

    // Asking for more points than exist uses all of them: (1 + 5 + 3 + 9 + 7) / 5 = 5.
    ASSERT_TRUE(averageExtremePoints(mesh, {1.0, 0.0, 0.0}, 50, {0.0, 0.0, 0.0}, {}, c));
    EXPECT_DOUBLE_EQ(c[0], 5.0);

    // A recognisable value shows that a failed call, with all points rejected or a count of zero,
    // leaves the output as it was.
    c = {4.0, 4.0, 4.0};
    EXPECT_FALSE(averageExtremePoints(mesh, {1.0, 0.0, 0.0}, 2, {0.0, 0.0, 0.0}, [](Point3&) { return false; }, c));
    EXPECT_FALSE(averageExtremePoints(mesh, {1.0, 0.0, 0.0}, 0, {0.0, 0.0, 0.0}, {}, c));
    EXPECT_EQ(c, (Point3 {4.0, 4.0, 4.0}));
}

TEST(AverageExtremePointsTest, TiesGoToTheHigherIndex)
{
    auto mesh = pointsOnX({1.0, 1.0, 1.0});
    // Point 2 keeps x = 1 and so ties with the others along the x axis; its y of 6 only reveals
    // which point was picked.
    mesh->GetPoints()->SetPoint(2, 1.0, 6.0, 0.0);
    Point3 c {};
    ASSERT_TRUE(averageExtremePoints(mesh, {1.0, 0.0, 0.0}, 1, {0.0, 0.0, 0.0}, {}, c));
    EXPECT_DOUBLE_EQ(c[1], 6.0);
}

} // namespace
