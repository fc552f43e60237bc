// Symmetry-plane detection on synthetic heads whose mid-sagittal plane is
// known: an ellipsoid symmetric about x = 0, the same turned about z, and the
// fallbacks for meshes that cannot give a trustworthy plane.

#include "tools/helmet/geometry/SymmetryPlane.h"

#include "support/MeshFactory.h"
#include "support/TransformedMesh.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>
#include <numbers>

namespace {

using helmet::SymmetryLandmarks;
using helmet::SymmetryPlaneOptions;
using helmet::SymmetryVec3;
using testsupport::MeshFactory;

vtkSmartPointer<vtkPolyData> transformed(vtkPolyData* mesh, double turnZDeg, double dx)
{
    return testsupport::turnedAndMoved(mesh, turnZDeg, dx, 0.0, 0.0);
}

double angleDeg(const SymmetryVec3& a, const SymmetryVec3& b)
{
    const double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

vtkSmartPointer<vtkPolyData> head()
{
    MeshFactory::EllipsoidParams p;
    p.targetTriangles = 20000;
    return MeshFactory::ellipsoidHead(p);
}

TEST(SymmetryPlaneTest, SymmetricHeadWithoutLandmarksKeepsTheCentrePlaneAtReducedQuality)
{
    const auto mesh = transformed(head(), 0.0, 12.0);
    const auto r = helmet::detectSymmetryPlane(mesh, {}, nullptr, nullptr, SymmetryPlaneOptions{});
    ASSERT_TRUE(r.valid);
    EXPECT_FALSE(r.fallback);
    EXPECT_EQ(r.landmarkCount, 0);
    EXPECT_LT(angleDeg(r.normal, {1.0, 0.0, 0.0}), 0.5);
    EXPECT_NEAR(r.origin[0], 12.0, 0.5);
    EXPECT_LT(r.score, 1.0); // a mirrored vertex lands within a facet of the surface
    EXPECT_GT(r.quality, 0.0);
    EXPECT_LE(r.quality, 0.6); // no landmark fit caps the quality
}

TEST(SymmetryPlaneTest, RefinementFindsAHeadTurnedWithinTheAngleLimit)
{
    const auto mesh = transformed(head(), 4.0, 0.0);
    const auto r = helmet::detectSymmetryPlane(mesh, {}, nullptr, nullptr, SymmetryPlaneOptions{});
    ASSERT_TRUE(r.valid);
    EXPECT_FALSE(r.fallback);
    const double t = 4.0 * std::numbers::pi / 180.0;
    EXPECT_LT(angleDeg(r.normal, {std::cos(t), std::sin(t), 0.0}), 1.0);
    EXPECT_LT(r.score, r.initialScore);
    EXPECT_TRUE(r.warnings.empty());
}

TEST(SymmetryPlaneTest, TwoMidlinePointsAndALateralPairGiveAFullQualityLandmarkPlane)
{
    const auto mesh = head();
    SymmetryLandmarks landmarks;
    // Midline points listed so that the fitted normal could point to -x: the
    // returned normal still has x >= 0.
    landmarks.midlinePoints = {{0.0, 90.0, 0.0}, {0.0, 0.0, 70.0}};
    landmarks.hasLateralPair = true;
    landmarks.lateralA = {75.0, 0.0, 0.0};
    landmarks.lateralB = {-75.0, 0.0, 0.0};
    const auto r = helmet::detectSymmetryPlane(mesh, landmarks, nullptr, nullptr, SymmetryPlaneOptions{});
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.landmarkCount, 3);
    EXPECT_GE(r.normal[0], 0.0);
    EXPECT_LT(angleDeg(r.normal, {1.0, 0.0, 0.0}), 0.5);
    EXPECT_GT(r.quality, 0.6);
}

TEST(SymmetryPlaneTest, UntrustworthyInputFallsBackToTheCentreXPlane)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        SymmetryPlaneOptions options;
        bool valid;
        double quality;
        const char* warningStart;
    };
    SymmetryPlaneOptions tinyScore;
    tinyScore.maxScoreMm = 1e-6; // any real score exceeds it, as a 9 mm score exceeds 8
    SymmetryPlaneOptions manyPoints;
    manyPoints.minPoints = 1000000;
    const auto turned = transformed(head(), 4.0, 7.0);
    const Case cases[] = {
        {"null mesh", nullptr, {}, false, 0.0, "Bos mesh"},
        {"no points", vtkSmartPointer<vtkPolyData>::New(), {}, false, 0.0, "Bos mesh"},
        {"fewer than minPoints", turned, manyPoints, true, 0.2, "Mesh < minPoints"},
        {"score above the limit", turned, tinyScore, true, 0.0, "Rafine sonrasi skor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = helmet::detectSymmetryPlane(c.mesh, {}, nullptr, nullptr, c.options);
        EXPECT_EQ(r.valid, c.valid);
        EXPECT_DOUBLE_EQ(r.quality, c.quality);
        EXPECT_EQ(r.normal, (SymmetryVec3{1.0, 0.0, 0.0}));
        ASSERT_FALSE(r.warnings.empty());
        EXPECT_EQ(r.warnings.back().rfind(c.warningStart, 0), 0u) << r.warnings.back();
        if (c.valid) {
            EXPECT_TRUE(r.fallback);
            EXPECT_NEAR(r.origin[0], 7.0, 1e-6); // the box centre of the turned head
        }
    }
    // The refined score is kept beside the fallback plane.
    const auto r = helmet::detectSymmetryPlane(turned, {}, nullptr, nullptr, tinyScore);
    EXPECT_GT(r.score, tinyScore.maxScoreMm);
}

TEST(SymmetryPlaneTest, FourEvaluationsStillCompareTheBestStartVertex)
{
    SymmetryPlaneOptions options;
    options.maxEvaluations = 4;
    const auto mesh = transformed(head(), 3.0, 0.0);
    const auto r = helmet::detectSymmetryPlane(mesh, {}, nullptr, nullptr, options);
    ASSERT_TRUE(r.valid);
    // The (3 deg, 0, 0) start vertex is the turned head's plane.
    const double t = 3.0 * std::numbers::pi / 180.0;
    EXPECT_LT(angleDeg(r.normal, {std::cos(t), std::sin(t), 0.0}), 0.05);
}

TEST(SymmetryPlaneTest, PlaneFitAndParametersFollowTheirDefinitions)
{
    SymmetryVec3 centroid{9.0, 9.0, 9.0};
    SymmetryVec3 normal{9.0, 9.0, 9.0};
    EXPECT_FALSE(helmet::fitPlanePca({{0, 0, 0}, {1, 0, 0}}, false, {1, 0, 0}, centroid, normal));
    EXPECT_EQ(centroid, (SymmetryVec3{9.0, 9.0, 9.0})); // untouched on failure

    ASSERT_TRUE(helmet::fitPlanePca({{0, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 2, 2}}, false, {1, 0, 0}, centroid, normal));
    EXPECT_NEAR(std::abs(normal[0]), 1.0, 1e-12);
    EXPECT_NEAR(centroid[1], 1.0, 1e-12);

    helmet::SymmetryRefineContext context;
    context.startOrigin = {1.0, 2.0, 3.0};
    context.maxAngleRad = 6.0 * std::numbers::pi / 180.0;
    context.maxOffset = 10.0;
    SymmetryVec3 origin;
    helmet::planeFromParameters(context, {1.0, 0.0, 50.0}, origin, normal);
    // Both parameters are clamped: 6 degrees about z, 10 mm along the start normal.
    EXPECT_NEAR(angleDeg(normal, {std::cos(context.maxAngleRad), std::sin(context.maxAngleRad), 0.0}), 0.0, 1e-6);
    EXPECT_EQ(origin, (SymmetryVec3{11.0, 2.0, 3.0}));
}

TEST(SymmetryPlaneTest, ReflectingTwiceGivesThePointBack)
{
    const SymmetryVec3 p{3.0, -4.0, 5.0};
    const SymmetryVec3 o{1.0, 1.0, 1.0};
    const SymmetryVec3 n{2.0, 1.0, 0.5}; // not unit: normalised inside
    const auto once = helmet::reflectPointAcrossPlane(p, o, n);
    const auto twice = helmet::reflectPointAcrossPlane(once, o, n);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(twice[c], p[c], 1e-12);
    EXPECT_NE(once, p);
    EXPECT_EQ(helmet::reflectPointAcrossPlane(p, o, {0.0, 0.0, 0.0}), p); // zero normal: unchanged
    EXPECT_EQ(helmet::reflectPointAcrossPlane({4.0, 2.0, 7.0}, {1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}),
              (SymmetryVec3{-2.0, 2.0, 7.0}));
}

} // namespace
