// The anchor extension's contour, loft rings and connection shell.

#include "tools/lowerextremity/geometry/AnchorExtensionGeometry.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

// Samples the arc from fromDeg up to, but not including, toDeg. A full circle thus does not repeat
// its first point, and 10 points over 0 to 90 degrees end at 81.
std::vector<AnchorPoint> circle(
    int count, double radius, double z, double fromDeg = 0.0, double toDeg = 360.0)
{
    std::vector<AnchorPoint> points;
    for (int i = 0; i < count; ++i) {
        const double a = (fromDeg + (toDeg - fromDeg) * i / count) * M_PI / 180.0;
        points.push_back({radius * std::cos(a), radius * std::sin(a), z});
    }
    return points;
}

TEST(AnchorExtensionGeometryTest, ContourFromTheRimOrThePlaneSection)
{
    auto limb = MeshFactory::openCylinder(20.0, 100.0, 32, 20); // open rims at z = 0 and 100
    const AnchorContourFinder finder;
    // The cut is 5 mm from the rim at z = 0, so the finder returns the rim itself, at exactly z =
    // 0 and not at the cut height.
    const auto nearRim = finder.findCutContour(limb, 5.0, 0.0);
    ASSERT_FALSE(nearRim.empty());
    for (const auto& p : nearRim)
        EXPECT_DOUBLE_EQ(p[2], 0.0) << "the rim within 8 mm of the cut";
    // Both rims are 50 mm away here, so the contour comes from slicing the wall at z = 50.
    const auto section = finder.findCutContour(limb, 50.0, 45.0);
    ASSERT_GT(section.size(), 2u);
    EXPECT_NEAR(section[0][2], 50.0, 1e-9);
    EXPECT_TRUE(finder.findCutContour(limb, 500.0, 495.0).empty()) << "a plane missing the model";
    EXPECT_TRUE(finder.findCutContour(nullptr, 0.0, 0.0).empty());
}

TEST(AnchorExtensionGeometryTest, RingSampleCountsAndTheBlockOutline)
{
    const AnchorRingBuilder builder;
    // The first two radii are written as perimeter / 2π, giving contours about 30 and 1200 mm
    // long. The count does not follow the points alone: 40 points give 120 samples, but 10 give 96
    // and 100 give 512.
    struct {
        double radius;
        int points;
        std::size_t samples;
    } cases[] = {{30.0 / (2 * M_PI), 40, 120}, {1200.0 / (2 * M_PI), 100, 512}, {10.0, 10, 96}};
    for (const auto& c : cases) {
        const auto rings = builder.buildLoftRings(circle(c.points, c.radius, 20.0), 0.0, 0.0, 5.0, 5.0, 3.0);
        EXPECT_EQ(rings.limbRing.size(), c.samples) << c.points;
        EXPECT_EQ(rings.blockRing.size(), c.samples);
    }
    const auto rings = builder.buildLoftRings(circle(32, 10.0, 20.0), 0.0, 0.0, 5.0, 5.0, 3.0);
    ASSERT_EQ(rings.blockRing.size(), 96u);
    // 96 samples lie 3.75 degrees apart, so index 0 points along +x and index 12 at 45 degrees. On
    // a block with half sizes of 5 these are the side's middle (5, 0) and the corner (5, 5).
    EXPECT_NEAR(rings.blockRing[0][0], 5.0, 1e-12);
    EXPECT_NEAR(rings.blockRing[0][1], 0.0, 1e-12);
    EXPECT_NEAR(rings.blockRing[12][0], 5.0, 1e-9) << "45 degrees: the corner";
    EXPECT_NEAR(rings.blockRing[12][1], 5.0, 1e-9);
    EXPECT_DOUBLE_EQ(rings.blockRing[12][2], 3.0);

    const auto quadrant = builder.buildLoftRings(circle(10, 10.0, 20.0, 0.0, 90.0), 0.0, 0.0, 5.0, 5.0, 3.0);
    EXPECT_EQ(quadrant.limbRing.size(), 96u) << "the full circle from one quadrant";
    // The last two points merge into one, leaving two distinct points, too few for a ring.
    EXPECT_TRUE(
        builder.buildLoftRings({{0, 0, 0}, {1, 0, 0}, {1, 0.0001, 0}}, 0, 0, 1, 1, 0).limbRing.empty())
        << "duplicates closer than 0.001 mm count once";
}

TEST(AnchorExtensionGeometryTest, ShellRunsFromTheContourToTheBlockOutline)
{
    auto limb = MeshFactory::openCylinder(20.0, 300.0, 48, 60); // its rims far from the cuts below
    const AnchorRingBuilder builder;
    const AnchorShellBuilder shells;
    // A wider gap gets more layers: 8 for 5 mm and 20 for 100 mm. The cuts lie at z = 35 and z =
    // 130, beyond the 8 mm within which a rim would be taken instead.
    for (const auto& [gap, layers] : {std::pair {5.0, 8}, std::pair {100.0, 20}}) {
        SCOPED_TRACE(gap);
        const double blockTop = 30.0;
        const double cut = blockTop + gap;
        auto rings = builder.buildLoftRings(
            AnchorContourFinder().findCutContour(limb, cut, blockTop), 0, 0, 8, 8, blockTop);
        ASSERT_FALSE(rings.limbRing.empty());
        auto shell = shells.buildConnectionShell(limb, rings, 0.0, 0.0, 8.0, 8.0);
        ASSERT_TRUE(shell);
        const auto n = static_cast<vtkIdType>(rings.limbRing.size());
        // Layers + 1 rings of n points bound the layers, and each of the n quads in a layer is
        // split into two triangles. Eight layers thus give 9n points and 16n triangles.
        EXPECT_EQ(shell->GetNumberOfPoints(), (layers + 1) * n);
        EXPECT_EQ(shell->GetNumberOfCells(), 2 * layers * n);
        // Points are stored ring by ring, so point j of layer k has index k * n + j and the first
        // n indices are the contour. Every seventh one is sampled.
        for (vtkIdType j = 0; j < n; j += 7) {
            const double* p = shell->GetPoint(j);
            EXPECT_NEAR(p[0], rings.limbRing[j][0], 1e-12) << "layer 0 lies on the model contour";
            EXPECT_NEAR(p[2], cut, 1e-9);
        }
        const double* top = shell->GetPoint(layers * n);
        EXPECT_NEAR(top[2], blockTop, 1e-9) << "the last layer reaches the block top";
    }
    // Empty rings, as a failed contour leaves them, give a null shell.
    EXPECT_FALSE(shells.buildConnectionShell(limb, {}, 0, 0, 1, 1));
}

} // namespace
