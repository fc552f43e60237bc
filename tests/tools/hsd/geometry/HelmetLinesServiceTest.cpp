/*
 * Checks the helmet trim line and the crown plane that HelmetLinesService derives from a synthetic
 * head. The tests share one head mesh, built on first use, and take landmarks and expected heights
 * from that same model, so the limits follow its parameters. One test walks the generated loop by
 * angle around the head, one passes unusable landmarks and meshes, and the last fits planes above
 * a hand-made ring.
 */
#include "tools/hsd/geometry/HelmetLinesService.h"

#include "support/SyntheticHead.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Point = std::array<double, 3>;

const testsupport::SyntheticHead& head()
{
    // Building 60000 triangles for every test would be wasteful, so the mesh is created once and
    // handed out as const. Tests must not alter it, as later ones read the same object.
    static const testsupport::SyntheticHead shared([] {
        testsupport::SyntheticHeadParams p;
        p.targetTriangles = 60000;
        return p;
    }());
    return shared;
}

TrimLandmarks earsAndFront(const testsupport::SyntheticHead& h)
{
    TrimLandmarks lm;
    lm.hasLeftEar = lm.hasRightEar = lm.hasFront = true;
    lm.leftEar = h.leftEar();
    lm.rightEar = h.rightEar();
    lm.front = h.orbitale();
    return lm;
}

double angleAround(const Point& p)
{
    // The arguments are x, then y, so 0 degrees points along +y, the front, and 90 along +x.
    // Negative results are wrapped: the point (-1, 0) gives -90 and becomes 270.
    const double deg = std::atan2(p[0], p[1]) * 180.0 / std::numbers::pi;
    return deg < 0 ? deg + 360.0 : deg;
}

TEST(HelmetLinesService, LineClearsTheEarsStaysAboveTheNeckAndDipsInTheSlots)
{
    const auto& h = head();
    const HelmetLinesResult line
        = HelmetLinesService::generateFromLandmarks(h.mesh(), earsAndFront(h), TrimParams {});
    ASSERT_TRUE(line.ok);
    ASSERT_GT(line.points.size(), 200u);
    // The loop is closed by repeating its first point, and the copy has to match exactly.
    EXPECT_EQ(line.points.front(), line.points.back());

    const double neckTop
        = h.params().centreHeightMm + h.params().halfHeightMm * std::cos(h.params().neckStartRad);
    double lowest = 1e9;
    for (const Point& p : line.points) {
        lowest = std::min(lowest, p[2]);
        const double a = angleAround(p);
        // Arch over each ear (ear level z = 0, rise 32 mm), relaxed a little.
        if (std::abs(a - 90.0) < 8.0 || std::abs(a - 270.0) < 8.0) {
            EXPECT_GT(p[2], 24.0) << "at " << a << " degrees";
        }
        // Front plateau: forehead rise 20 mm scaled by the head height.
        if (a < 20.0 || a > 340.0) {
            EXPECT_GT(p[2], 12.0);
            EXPECT_LT(p[2], 28.0);
        }
    }
    // The slots in front of the ears reach towards 28 mm below the ear level,
    // never into the neck.
    EXPECT_LT(lowest, -20.0);
    EXPECT_GT(lowest, neckTop);
}

TEST(HelmetLinesService, RefusesSwappedOrMissingEarsAndAnEmptyMesh)
{
    const auto& h = head();
    TrimLandmarks swapped = earsAndFront(h);
    std::swap(swapped.leftEar, swapped.rightEar);
    TrimLandmarks oneEar = earsAndFront(h);
    oneEar.hasRightEar = false;
    auto empty = vtkSmartPointer<vtkPolyData>::New();

    // The casts give all four pairs the same type, without which the braced list would not
    // compile. Each pair spoils either the landmarks or the mesh and keeps the other usable.
    for (const auto& [mesh, lm] : {std::pair {h.mesh(), swapped}, std::pair {h.mesh(), oneEar},
             std::pair {static_cast<vtkPolyData*>(empty), earsAndFront(h)},
             std::pair {static_cast<vtkPolyData*>(nullptr), earsAndFront(h)}}) {
        const HelmetLinesResult r = HelmetLinesService::generateFromLandmarks(mesh, lm, TrimParams {});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.points.empty());
    }
}

TEST(HelmetLinesService, CrownPlaneFractionIsClampedAndNormalPointsUpEitherWay)
{
    const auto& h = head();
    std::vector<Point> ring;
    for (int i = 0; i < 36; ++i) {
        // Steps of 10 degrees make 36 points without repeating the first. The ring lies at z = 0,
        // so the expected plane height is simply the fraction times the head's top.
        const double t = i * std::numbers::pi / 18.0;
        ring.push_back({60.0 * std::sin(t), 70.0 * std::cos(t), 0.0});
    }
    std::vector<Point> reversed(ring.rbegin(), ring.rend());
    const double top = h.params().centreHeightMm + h.params().halfHeightMm; // crown rim sits a little lower
    // Fractions are held between 0.4 and 0.9: 1.0 acts as 0.9, 0.1 acts as 0.4, and 0.65 passes
    // unchanged.
    for (const auto& [fraction, expected] :
        {std::pair {1.0, 0.9}, std::pair {0.65, 0.65}, std::pair {0.1, 0.4}}) {
        for (const auto* loop : {&ring, &reversed}) {
            const LoopPlane plane = HelmetLinesService::fitLoopPlane(h.mesh(), *loop, fraction);
            ASSERT_TRUE(plane.valid);
            // The reversed ring runs the other way round, which would flip a normal taken from the
            // point order alone.
            EXPECT_NEAR(plane.normal[2], 1.0, 1e-9);
            EXPECT_NEAR(plane.point[2], expected * top, 0.03 * top) << fraction;
        }
    }
    // Two points leave the tilt of a plane undetermined, so the fit has to refuse them.
    EXPECT_FALSE(HelmetLinesService::fitLoopPlane(h.mesh(), {ring[0], ring[1]}, 0.65).valid);
    // Nothing of the mesh rises above a plane over its top.
    std::vector<Point> high = ring;
    for (Point& p : high)
        p[2] = 200.0;
    EXPECT_FALSE(HelmetLinesService::fitLoopPlane(h.mesh(), high, 0.65).valid);
}

} // namespace
