#include "tools/cut/SectionLoop.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "tools/cut/CutTestShapes.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

using geom::Point3;
using testsupport::MeshFactory;

/// Points at `radius` around the z axis at height z from angle a0 to a1 (degrees), 1 mm apart.
std::vector<Point3> arc(double radius, double a0, double a1, double z = 0.0)
{
    std::vector<Point3> points;
    const int steps = static_cast<int>(radius * (a1 - a0) * M_PI / 180.0);
    for (int i = 0; i <= steps; ++i) {
        const double a = (a0 + (a1 - a0) * i / steps) * M_PI / 180.0;
        points.push_back({radius * std::cos(a), radius * std::sin(a), z});
    }
    return points;
}

TEST(SectionLoopTest, CylinderSectionIsOneLoopAtOneMillimetreSpacing)
{
    auto tube = MeshFactory::openCylinder(50.0, 300.0, 128, 30);
    for (const Point3 normal : {Point3 {0, 0, 1}, Point3 {0, 0, 0}}) { // a zero normal counts as +z
        const auto loop = geom::sectionLoopAtPlane(tube, {0, 0, 155}, normal);
        EXPECT_NEAR(static_cast<double>(loop.size()), 314.0, 4.0);
        for (const Point3& p : loop) {
            EXPECT_NEAR(p[2], 155.0, 1e-6);
            EXPECT_NEAR(std::hypot(p[0], p[1]), 50.0, 0.1); // chords of a 128-gon
        }
        EXPECT_GT(std::hypot(loop.front()[0] - loop.back()[0], loop.front()[1] - loop.back()[1]), 0.5);
    }
    EXPECT_TRUE(geom::sectionLoopAtPlane(tube, {0, 0, 400}, {0, 0, 1}).empty()); // misses the mesh
    EXPECT_TRUE(geom::sectionLoopAtPlane(nullptr, {0, 0, 0}, {0, 0, 1}).empty());
}

TEST(SectionLoopTest, DenseEllipticSectionIsTheWholeLoop)
{
    // 6,000 points around: more than any polyline limit of the segment joining.
    const auto tube = MeshFactory::ellipticTube(75.0, 65.0, 20.0, 6000, 2);
    const auto loop = geom::sectionLoopAtPlane(tube, {0, 0, 5}, {0, 0, 1});
    ASSERT_GT(loop.size(), 2u);
    double length = std::hypot(loop.front()[0] - loop.back()[0], loop.front()[1] - loop.back()[1]);
    for (std::size_t i = 1; i < loop.size(); ++i)
        length += std::hypot(loop[i][0] - loop[i - 1][0], loop[i][1] - loop[i - 1][1]);
    const double closedForm = testsupport::ellipsePerimeter(75.0, 65.0);
    EXPECT_NEAR(length, closedForm, 0.001 * closedForm);
}

TEST(SectionLoopTest, TheLargerOfTwoClosedContoursWins)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(cuttest::translated(MeshFactory::openCylinder(20.0, 100.0, 64, 10), -100));
    append->AddInputData(cuttest::translated(MeshFactory::openCylinder(40.0, 100.0, 64, 10), 100));
    append->Update();
    const auto loop = geom::sectionLoopAtPlane(append->GetOutput(), {0, 0, 50}, {0, 0, 1});
    ASSERT_FALSE(loop.empty());
    for (const Point3& p : loop)
        EXPECT_NEAR(std::hypot(p[0] - 100.0, p[1]), 40.0, 0.1);
}

TEST(SectionLoopTest, ArcsOfOneCircleAreBridged)
{
    // Two arcs of radius 30 with gaps from 80 to 100 and from 260 to 280 degrees.
    const auto loop = geom::joinArcsOnFittedCircle({arc(30, 100, 260), arc(30, -80, 80)}, {0, 0, 0}, {0, 0, 1});
    const std::size_t arcPoints = arc(30, 100, 260).size() + arc(30, -80, 80).size();
    // Each 20 degree gap (10.5 mm) gets m = 5 steps, so 4 bridging points.
    ASSERT_EQ(loop.size(), arcPoints + 8);
    double longest = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Point3& a = loop[i];
        const Point3& b = loop[(i + 1) % loop.size()];
        EXPECT_NEAR(std::hypot(a[0], a[1]), 30.0, 1e-6);
        longest = std::max(longest, std::hypot(a[0] - b[0], a[1] - b[1]));
        // Counter-clockwise about +z: the angle always grows.
        EXPECT_GT(a[0] * b[1] - a[1] * b[0], 0.0);
    }
    EXPECT_LT(longest, 2.2); // bridged about 2 mm apart
}

TEST(SectionLoopTest, JoinRulesForGapsOutliersAndTooFewPoints)
{
    // A gap of 0.01 rad is not bridged: only the arcs' own points.
    const auto narrow = geom::joinArcsOnFittedCircle(
        {arc(30, 0, 179.7), arc(30, 180.3, 359.427)}, {0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(narrow.size(), arc(30, 0, 179.7).size() + arc(30, 180.3, 359.427).size());
    // A piece far off the circle is left out.
    std::vector<Point3> stray {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const auto withStray
        = geom::joinArcsOnFittedCircle({arc(30, 0, 150), arc(30, 180, 330), stray}, {0, 0, 0}, {0, 0, 1});
    for (const Point3& p : withStray)
        EXPECT_GT(std::hypot(p[0], p[1]), 20.0);
    // Fewer than 6 points in all.
    EXPECT_TRUE(geom::joinArcsOnFittedCircle({{{30, 0, 0}, {0, 30, 0}, {-30, 0, 0}}, {{0, -30, 0}, {21, -21, 0}}},
        {0, 0, 0}, {0, 0, 1})
                    .empty());
}

} // namespace
