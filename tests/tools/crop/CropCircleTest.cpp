#include "tools/crop/CropHandler.h"

#include "core/WorkspaceBootstrapEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropTestScene.h"
#include "viewport/InteractorStyleEvents.h"
#include "scene/ToolClickEvents.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>

#include <cmath>

using croptest::Point;

namespace {

/// A cube centred at the origin whose diagonal is 200 mm (edge 115.47 mm),
/// seen from +z, in a helmet design workspace (circle crop offered).
constexpr double kEdge = 200.0 / 1.7320508075688772;

class CropCircleTest : public testing::Test, protected croptest::CropHandlerScene {
protected:
    CropCircleTest()
    {
        module.getMeshHandler()->meshes.erase("default");
        setScan(testsupport::MeshFactory::cube(kEdge, 8));
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(0, 0, 500);
        camera->SetViewUp(0, 1, 0);
        renderer->ResetCameraClippingRange();
        recorder.watch<CropLoopClosedEvent>("closed");
        bus->publish(WorkspaceSelectedEvent{"Head Socket Design"});
    }
    double meanRadius()
    {
        double r = 0;
        for (const Point& p : handler->circleLoop())
            r += std::hypot(p[0], p[1]) / handler->circleLoop().size();
        return r;
    }
};

} // namespace

TEST_F(CropCircleTest, PlacementIsHonouredOnlyWhereTheStrategyOffersIt)
{
    bus->publish(WorkspaceSelectedEvent{"Insoles"});
    bus->publish(CropCirclePlaceRequestedEvent{{0, 0, 10}, {0, 0, 1}});
    EXPECT_FALSE(handler->inCircleMode());
    bus->publish(WorkspaceSelectedEvent{"Head Socket Design"});
    bus->publish(CropCirclePlaceRequestedEvent{{0, 0, 10}, {0, 0, 1}});
    ASSERT_TRUE(handler->inCircleMode());
    EXPECT_NEAR(handler->circleCentre()[2], 10, 1e-9);
    EXPECT_GT(handler->circleLoop().size(), 8u);
    EXPECT_NE(handler->circleActor(), nullptr);
    EXPECT_TRUE(recorder.all<CropLoopClosedEvent>().back().closed);
}

TEST_F(CropCircleTest, OffsetsAreClampedToTheHalfRangeAndAZeroNormalMeansZ)
{
    const double half = 0.45 * kEdge;
    bus->publish(CropCirclePlaceRequestedEvent{{0, 0, 0}, {0, 0, 0}}); // zero normal
    ASSERT_TRUE(handler->inCircleMode());
    bus->publish(CropCircleHeightOffsetEvent{500});
    EXPECT_NEAR(handler->circleOffset(), half, 1e-9);
    EXPECT_NEAR(handler->circleCentre()[2], half, 1e-9);

    bus->publish(CropCircleHeightOffsetEvent{0});
    bus->publish(CropCirclePlaceRequestedEvent{{0, 0, 0}, {0, 0, 1}});
    bus->publish(CropCircleSlideEvent{1.0}); // 1.5 % of the 200 mm diagonal
    EXPECT_NEAR(handler->circleOffset(), 3.0, 1e-9);
    bus->publish(CropCircleSlideEvent{-100.0});
    EXPECT_NEAR(handler->circleOffset(), -half, 1e-9);
}

TEST_F(CropCircleTest, DraggedPointsStayBetweenAThirdAndTwiceTheMeanRadius)
{
    bus->publish(CropCirclePlaceRequestedEvent{{0, 0, 0}, {0, 0, 1}});
    const Point first = handler->circleLoop().front();
    const double r0 = meanRadius();
    const auto grab = display(first);
    bus->publish(CropCircleDragBeginEvent{static_cast<int>(grab[0]), static_cast<int>(grab[1])});

    // Far outside: clamped to twice the mean radius (then snapped onto the cube).
    const Point far{first[0] * 10, first[1] * 10, 0};
    const auto d = display(far);
    bus->publish(CropCircleDragMoveEvent{static_cast<int>(d[0]), static_cast<int>(d[1])});
    for (const Point& p : handler->circleLoop())
        EXPECT_LE(std::hypot(p[0], p[1]), 2.0 * r0 + 1e-6);
    // Near the centre: pushed out to 0.35 of it; the next move starts again from the start loop.
    const auto centre = display({first[0] * 0.01, first[1] * 0.01, 0});
    bus->publish(CropCircleDragMoveEvent{static_cast<int>(centre[0]), static_cast<int>(centre[1])});
    double nearest = 1e9;
    for (const Point& p : handler->circleLoop())
        nearest = std::min(nearest, std::hypot(p[0], p[1]));
    EXPECT_GT(nearest, 0.3 * r0);
    bus->publish(CropCircleDragEndEvent{});

    // Switching automatic placement off while a spline loop is closed leaves it closed.
    bus->publish(CropInjectLoopRequestedEvent{{{-40, -40, kEdge / 2}, {40, -40, kEdge / 2}, {40, 40, kEdge / 2}}});
    bus->publish(CropCircleAutoEnabledEvent{false});
    EXPECT_FALSE(handler->inCircleMode());
    EXPECT_TRUE(recorder.all<CropLoopClosedEvent>().back().closed);
}

TEST_F(CropCircleTest, ApplyCutsAlongTheCircleAndConfirmClearsIt)
{
    recorder.watch<CropApplyFinishedEvent>("finished");
    bus->publish(CropCirclePlaceRequestedEvent{{0, 0, 20}, {0, 0, 1}});
    ASSERT_TRUE(handler->inCircleMode());
    bus->publish(CropApplyRequestedEvent{});
    settle();
    const auto finished = recorder.all<CropApplyFinishedEvent>().back();
    ASSERT_TRUE(finished.success) << finished.message;
    EXPECT_EQ(finished.regionCount, 2); // the cube above and below the plane
    bus->publish(CropConfirmRequestedEvent{});
    EXPECT_FALSE(handler->inCircleMode());
    EXPECT_FALSE(recorder.all<CropLoopClosedEvent>().back().closed);
    double b[6];
    scan()->polyData->GetBounds(b);
    // One side of z = 20 is left (1e-6: the cut points lie on the plane).
    EXPECT_TRUE(b[4] > 20 - 1e-6 || b[5] < 20 + 1e-6) << b[4] << " " << b[5];
}
