/*
 * Checks how a Ring sweeps its loop of points into a tube, and how a copy builds a tube of its own
 * instead of sharing the source's. Sizes are read from the bounds of the tube, where loop radius
 * plus tube radius reveals which loop was swept. The copy tests use different radii for the cut
 * loop and the current loop to tell the two apart.
 */
#include "scene/Attachment.h"
#include "scene/Mesh.h"
#include "scene/Ring.h"

#include <gtest/gtest.h>

#include <vtkProperty.h>

#include <cmath>

namespace {

// A 32-sided tube around a sampled loop reaches its nominal outer radius only
// within a few hundredths of a millimetre.
constexpr double kTubeTol = 0.05;

std::vector<Ring::Point> circle(int n, double radius, double z = 0.0)
{
    std::vector<Ring::Point> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        pts.push_back({radius * std::cos(a), radius * std::sin(a), z});
    }
    return pts;
}

class TestAttachment : public Attachment {
public:
    TestAttachment() : Attachment("RingLabel_1") {}
    void update() override {}
    vtkProp* getProp() const override { return nullptr; }
};

TEST(RingTest, BuildTubeNeedsThreePointsAndSweepsAClosedLoop)
{
    // Fewer than three points enclose no loop, so the result is null and callers have to check it.
    EXPECT_EQ(Ring::buildTube({}, 1.0), nullptr);
    EXPECT_EQ(Ring::buildTube(circle(2, 50.0), 1.0), nullptr);

    auto tube = Ring::buildTube(circle(40, 50.0, 10.0), 1.5);
    ASSERT_TRUE(tube);
    ASSERT_TRUE(tube->actor);
    // The mapper draws the very polyData held by the visual, so measuring that object measures
    // what is shown.
    EXPECT_EQ(tube->mapper->GetInput(), tube->polyData.Get());
    // 41 loop points (the first repeated to close the loop) × 32 sides.
    EXPECT_EQ(tube->polyData->GetNumberOfPoints(), 41 * 32);
    // VTK orders bounds as min and max of x, then y, then z. The loop lies at z = 10, so the tube
    // spans 10 ± 1.5.
    double b[6];
    tube->polyData->GetBounds(b);
    EXPECT_NEAR(b[1], 51.5, kTubeTol); // ring radius + tube radius
    EXPECT_NEAR(b[4], 8.5, kTubeTol);
    EXPECT_NEAR(b[5], 11.5, kTubeTol);
    vtkProperty* p = tube->actor->GetProperty();
    EXPECT_DOUBLE_EQ(p->GetColor()[2], 1.0);
    EXPECT_DOUBLE_EQ(p->GetOpacity(), 0.8);
    EXPECT_DOUBLE_EQ(p->GetSpecular(), 0.3);
    EXPECT_DOUBLE_EQ(p->GetSpecularPower(), 10.0);
}

TEST(RingTest, CopyHasItsOwnVisualAndTheSameValues)
{
    Ring source(circle(20, 40.0), 1.0, 251.0);
    // Assigning points leaves cutPoints and the existing visual at radius 40.
    source.points = circle(20, 30.0);
    source.constrictionPercent = 12.5;
    source.constrictionApplied = true;
    ASSERT_TRUE(source.visual);
    source.visual->attachments.push_back(std::make_shared<TestAttachment>());

    const Ring copy(source);
    ASSERT_TRUE(copy.visual);
    EXPECT_NE(copy.visual, source.visual);
    EXPECT_NE(copy.visual->actor, source.visual->actor);
    // Attachments stay with the source; the copy starts without any.
    EXPECT_TRUE(copy.visual->attachments.empty());
    EXPECT_EQ(copy.points, source.points);
    EXPECT_EQ(copy.cutPoints, source.cutPoints);
    EXPECT_DOUBLE_EQ(copy.constrictionPercent, 12.5);
    EXPECT_TRUE(copy.constrictionApplied);
    EXPECT_DOUBLE_EQ(copy.tubeRadius, 1.0);
    EXPECT_DOUBLE_EQ(copy.initialPerimeter, 251.0);
    // The copy's visual follows the current loop (radius 30), not the cut one.
    double b[6];
    copy.visual->polyData->GetBounds(b);
    // Loop radius 30 plus tube radius 1; a tube swept from the cut loop would reach 41.
    EXPECT_NEAR(b[1], 31.0, kTubeTol);
}

TEST(RingTest, CopyFallsBackToTheCutLoopAndSkipsTooShortLoops)
{
    Ring source(circle(20, 40.0), 1.0, 251.0);
    // Without current points the copy sweeps cutPoints, hence 40 + 1 = 41.
    source.points.clear();
    const Ring fromCut(source);
    ASSERT_TRUE(fromCut.visual);
    double b[6];
    fromCut.visual->polyData->GetBounds(b);
    EXPECT_NEAR(b[1], 41.0, kTubeTol);

    const Ring tooShort(circle(2, 40.0), 1.0, 0.0);
    // A ring may exist without a visual, and copying one must cope with the null pointer.
    EXPECT_EQ(tooShort.visual, nullptr);
    const Ring tooShortCopy(tooShort);
    EXPECT_EQ(tooShortCopy.visual, nullptr);
}

} // namespace
