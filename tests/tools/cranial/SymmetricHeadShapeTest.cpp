// Symmetric head synthesis on shapes with a known answer: an ellipsoid head
// symmetric about x = 0, a sphere pulled to a cephalic index, and inputs too
// small to give rings.

#include "tools/cranial/SymmetricHeadShape.h"

#include "scene/GeometryInputChecks.h"
#include "support/BadInputMeshes.h"
#include "support/HeadDebris.h"
#include "support/MeshFactory.h"
#include "support/TransformedMesh.h"

#include <gtest/gtest.h>

#include <vtkImplicitPolyDataDistance.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using cranial::SymmetricShapeParams;
using testsupport::MeshFactory;

vtkSmartPointer<vtkPolyData> ellipsoid(double rx, double ry, double rz, double noise = 0.0)
{
    MeshFactory::EllipsoidParams p;
    p.radiusX = rx;
    p.radiusY = ry;
    p.radiusZ = rz;
    p.noiseMm = noise;
    p.targetTriangles = 30000;
    return MeshFactory::ellipsoidHead(p);
}

SymmetricShapeParams params(double cutHeight)
{
    SymmetricShapeParams p;
    p.cutHeight = cutHeight;
    return p;
}

/// Signed distances of the synthesised points to `surface` that lie between
/// heights zLow and zHigh.
std::vector<double> distancesBetween(vtkPolyData* shape, vtkPolyData* surface, double zLow, double zHigh)
{
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    distance->SetInput(surface);
    std::vector<double> out;
    for (vtkIdType i = 0; i < shape->GetNumberOfPoints(); ++i) {
        double p[3];
        shape->GetPoint(i, p);
        if (p[2] >= zLow && p[2] <= zHigh)
            out.push_back(distance->EvaluateFunction(p));
    }
    return out;
}

/// Width (x extent) over length (y extent) of the synthesised ring nearest z.
double ringWidthOverLength(vtkPolyData* shape, double z)
{
    double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30, bestDz = 1e30;
    for (vtkIdType i = 0; i < shape->GetNumberOfPoints(); ++i)
        bestDz = std::min(bestDz, std::abs(shape->GetPoint(i)[2] - z));
    for (vtkIdType i = 0; i < shape->GetNumberOfPoints(); ++i) {
        const double* p = shape->GetPoint(i);
        if (std::abs(std::abs(p[2] - z) - bestDz) > 1e-9)
            continue;
        xmin = std::min(xmin, p[0]);
        xmax = std::max(xmax, p[0]);
        ymin = std::min(ymin, p[1]);
        ymax = std::max(ymax, p[1]);
    }
    return (xmax - xmin) / (ymax - ymin);
}

TEST(SymmetricHeadShapeTest, SymmetricHeadGetsRingsThreeQuartersOfAMillimetreOutside)
{
    const auto head = ellipsoid(75.0, 90.0, 70.0);
    const auto shape = cranial::synthesizeSymmetricHeadShape(head, params(-30.0), 0.0);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetNumberOfPoints(), 40 * 120 + 2);
    // Near the equator the surface is vertical, so the ring's radial offset is
    // its distance to the surface.
    for (double d : distancesBetween(shape, head, -10.0, 10.0))
        EXPECT_NEAR(d, 0.75, 0.12);
}

TEST(SymmetricHeadShapeTest, TargetNeverLiesInsideAnAsymmetricHead)
{
    // A head shifted 6 mm off the plane and noisy: its mirror-symmetric shape
    // differs from it everywhere, yet the rings stay outside the outlines.
    auto head = ellipsoid(75.0, 90.0, 70.0, 1.0);
    head = testsupport::turnedAndMoved(head, 0.0, 6.0, 0.0, 0.0);
    auto p = params(-40.0);
    p.local = 0.5;
    const auto shape = cranial::synthesizeSymmetricHeadShape(head, p, 0.0);
    ASSERT_TRUE(shape);
    int inside = 0;
    const auto distances = distancesBetween(shape, head, -35.0, 40.0);
    for (double d : distances)
        inside += d < -0.5 ? 1 : 0;
    // local > 0 lets a quarter of each ring's samples decide the scale; the
    // smooth maximum with the scan radius still keeps every ring outside.
    EXPECT_EQ(inside, 0) << "of " << distances.size();
}

TEST(SymmetricHeadShapeTest, RatioPullsASphereToTheTargetCephalicIndex)
{
    const auto sphere = ellipsoid(80.0, 80.0, 80.0);
    auto p = params(-40.0);
    p.ratio = 1.0;
    p.targetCephalicIndex = 80.0;
    const auto shape = cranial::synthesizeSymmetricHeadShape(sphere, p, 0.0);
    ASSERT_TRUE(shape);
    // a2 = R0 x 0.2 / 1.8; the containment scale keeps the narrow side on the
    // outline (+0.75 mm) and widens the length by the same factor.
    EXPECT_NEAR(ringWidthOverLength(shape, 0.0), 0.8, 0.015);

    struct Clamp {
        double given;
        double same;
    };
    for (const Clamp c : {Clamp{130.0, 120.0}, Clamp{40.0, 50.0}}) {
        SCOPED_TRACE(c.given);
        p.targetCephalicIndex = c.given;
        const auto a = cranial::synthesizeSymmetricHeadShape(sphere, p, 0.0);
        p.targetCephalicIndex = c.same;
        const auto b = cranial::synthesizeSymmetricHeadShape(sphere, p, 0.0);
        ASSERT_TRUE(a && b);
        EXPECT_DOUBLE_EQ(ringWidthOverLength(a, 0.0), ringWidthOverLength(b, 0.0));
    }
}

TEST(SymmetricHeadShapeTest, TooLittleInputGivesNoTarget)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        double cutHeight;
    };
    const Case cases[] = {
        {"null", nullptr, -1000.0},
        {"fewer than 100 points", MeshFactory::cube(50.0, 2), -1000.0},
        {"less than 5 mm above the cut", ellipsoid(75.0, 90.0, 70.0), 66.0},
        // Six points per slice: no slice gives a ring.
        {"slices of fewer than 8 points", MeshFactory::openCylinder(50.0, 100.0, 3, 40), -1000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(cranial::synthesizeSymmetricHeadShape(c.mesh, params(c.cutHeight), 0.0));
    }
}

TEST(SymmetricHeadShapeTest, AStrayVertexAMetreUpKeepsTheFullTarget)
{
    // The slices span the measured head: a scanner's stray vertex above it
    // would spread them over the air, leaving a few coarse rings; a debris
    // blob above it would be sliced as a spike on the crown.
    const auto head = ellipsoid(75.0, 90.0, 70.0, 0.3);
    const auto clean = cranial::synthesizeSymmetricHeadShape(head, params(-30.0), 0.0);
    ASSERT_TRUE(clean);
    const testsupport::badinput::NamedMesh scans[] = {testsupport::badinput::strayVertexOneMetreUp(head),
        {"3 mm debris blob 40 mm above", testsupport::withDebrisBlobAbove(head)}};
    for (const auto& scan : scans) {
        SCOPED_TRACE(scan.name);
        const auto shape = cranial::synthesizeSymmetricHeadShape(scan.mesh, params(-30.0), 0.0);
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->GetNumberOfPoints(), 40 * 120 + 2);
        double a[6], b[6];
        clean->GetBounds(a);
        shape->GetBounds(b);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(b[k], a[k], 1e-6) << "the same rings as on the clean head";
    }
}

TEST(SymmetricHeadShapeTest, HostileMeshesAndParametersGiveNoTargetOrAFiniteOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto head = ellipsoid(75.0, 90.0, 70.0);
    for (const auto& c : testsupport::badinput::hostileMeshes(head)) {
        SCOPED_TRACE(c.name);
        const auto before = testsupport::badinput::MeshSnapshot::of(c.mesh);
        vtkSmartPointer<vtkPolyData> shape;
        ASSERT_NO_THROW(
            shape = cranial::synthesizeAcrossPlane(c.mesh, params(-1000.0), {0, 0, 0}, {1, 0, 0}, 0.0));
        if (!geom::pointsUsable(c.mesh) && c.name.find("stray") == std::string::npos)
            EXPECT_FALSE(shape);
        if (shape)
            EXPECT_TRUE(geom::allPointsFinite(shape));
        EXPECT_TRUE(testsupport::badinput::MeshSnapshot::of(c.mesh) == before);
    }
    struct Case {
        const char* name;
        SymmetricShapeParams p;
        helmet::SymmetryVec3 origin, normal;
        double referenceX;
    };
    auto with = [](auto set) {
        SymmetricShapeParams p = params(-30.0);
        set(p);
        return p;
    };
    const Case cases[] = {
        {"NaN cut height", params(nan), {0, 0, 0}, {1, 0, 0}, 0.0},
        {"infinite cut height", params(-inf), {0, 0, 0}, {1, 0, 0}, 0.0},
        {"NaN symmetry share", with([&](SymmetricShapeParams& p) { p.sym = nan; }), {0, 0, 0}, {1, 0, 0},
            0.0},
        {"infinite ratio", with([&](SymmetricShapeParams& p) { p.ratio = inf; }), {0, 0, 0}, {1, 0, 0}, 0.0},
        {"NaN cephalic index", with([&](SymmetricShapeParams& p) { p.targetCephalicIndex = nan; }), {0, 0, 0},
            {1, 0, 0}, 0.0},
        {"NaN plane x", params(-30.0), {0, 0, 0}, {1, 0, 0}, nan},
        {"NaN origin, tilted plane", params(-30.0), {nan, 0, 0}, {1, 0.3, 0}, 0.0},
        {"NaN normal", params(-30.0), {0, 0, 0}, {nan, 0, 0}, 0.0},
        {"infinite normal", params(-30.0), {0, 0, 0}, {1, inf, 0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(cranial::synthesizeAcrossPlane(head, c.p, c.origin, c.normal, c.referenceX));
    }
}

TEST(SymmetricHeadShapeTest, PlaneNormalIsTurnedOntoXOnlyWhenTilted)
{
    const auto head = ellipsoid(75.0, 90.0, 70.0);
    const auto p = params(-30.0);
    const auto plain = cranial::synthesizeAcrossPlane(head, p, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 0.0);
    const auto reversed = cranial::synthesizeAcrossPlane(head, p, {0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}, 0.0);
    ASSERT_TRUE(plain && reversed);
    ASSERT_EQ(plain->GetNumberOfPoints(), reversed->GetNumberOfPoints());
    for (vtkIdType i = 0; i < plain->GetNumberOfPoints(); i += 97)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(plain->GetPoint(i)[c], reversed->GetPoint(i)[c], 1e-6);

    // A head turned 10 degrees about z with the matching plane: the target is
    // the plain one turned by the same angle.
    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->RotateZ(10.0);
    const double t = 10.0 * 3.14159265358979 / 180.0;
    const auto turned = cranial::synthesizeAcrossPlane(testsupport::transformedCopy(head, turn), p, {0.0, 0.0, 0.0},
                                                       {std::cos(t), std::sin(t), 0.0}, 0.0);
    ASSERT_TRUE(turned);
    double expected[3];
    turn->TransformPoint(plain->GetPoint(1234), expected);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(turned->GetPoint(1234)[c], expected[c], 0.3); // resampled slices of a faceted surface
}

} // namespace
