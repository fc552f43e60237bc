/*
 * Drives the trim-line handler through a real event bus and scene, and checks the events it sends
 * to the crop tool and the ready report that follows. Requests are published on the bus and a
 * recorder keeps the watched answers in order, so a test clears the recorder after its setup and
 * then counts or compares. The handler remembers whether it has handed a loop over, and that
 * decides what a second toggle or a change of kind does. The last test needs neither bus nor
 * scene: it sets the strategy's panel values directly.
 */
#include "tools/trimline/TrimLineHandler.h"

#include "core/WorkspaceBootstrapEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/TrimLineEvents.h"
#include "support/SyntheticHead.h"
#include "tools/MeshToolTestScene.h"
#include "tools/crop/CropEvents.h"
#include "tools/trimline/TrimLineStrategy.h"

#include <gtest/gtest.h>

namespace {

// Built once, on first use, and shared as const by the tests; whoever puts it into a scene takes a
// deep copy.
const testsupport::SyntheticHead& head()
{
    static const testsupport::SyntheticHead shared([] {
        testsupport::SyntheticHeadParams p;
        p.targetTriangles = 40000;
        return p;
    }());
    return shared;
}

vtkSmartPointer<vtkPolyData> headCopy()
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(head().mesh());
    return copy;
}

struct TrimLineHandlerTest : ::testing::Test {
    TrimLineHandlerTest()
    {
        // Subscribing comes before the kind selection below, or the handler would miss that event
        // and have no strategy.
        handler.subscribeToEvents();
        test.recorder.watch<TrimLineReadyEvent>("ready")
            .watch<CropInjectLoopRequestedEvent>("inject")
            .watch<CropCirclePlaceRequestedEvent>("circle")
            .watch<CropNewRequestedEvent>("new");
        test.bus->publish(TrimLineKindSelectedEvent {1});
    }

    // The third marker is placed in every case, so a failure can only come from the ears or the
    // scan.
    void placeEars(bool left, bool right)
    {
        HeadMarkerHandler* markers = test.scene.getHeadMarkerHandler();
        const auto l = head().leftEar();
        const auto r = head().rightEar();
        const auto f = head().orbitale();
        if (left)
            markers->placeMarker(3, l[0], l[1], l[2]);
        if (right)
            markers->placeMarker(4, r[0], r[1], r[2]);
        markers->placeMarker(5, f[0], f[1], f[2]);
    }

    // Needs a ready event recorded since the last clear: back() on an empty list is undefined.
    TrimLineReadyEvent lastReady() const { return test.recorder.all<TrimLineReadyEvent>().back(); }

    // Declared before the handler, whose initializer takes its bus and scene; members are also
    // destroyed in reverse, so the handler goes first.
    testsupport::MeshToolTestScene test;
    TrimLineHandler handler {TrimLineToolContext {test.bus.get(), &test.scene, nullptr}};
};

TEST_F(TrimLineHandlerTest, FailuresReportTheStrategyKeyAndSendNothingToTheCropTool)
{
    struct Case {
        bool scan, left, right;
        const char* key;
    };
    for (const Case& c : {Case {false, true, true, "hsd_lines_status_no_mesh"},
             Case {true, true, false, "hsd_lines_status_need_ears"},
             Case {true, false, false, "hsd_lines_status_need_ears"}}) {
        // One fixture serves all three cases, so the previous case's scan and markers must go
        // first.
        test.scene.getMeshHandler()->meshes.clear();
        test.scene.getHeadMarkerHandler()->markers.clear();
        if (c.scan)
            test.setScan(headCopy());
        placeEars(c.left, c.right);
        test.recorder.clear();
        test.bus->publish(TrimLineGenerateRequestedEvent {});
        ASSERT_EQ(test.recorder.count<TrimLineReadyEvent>(), 1u) << c.key;
        EXPECT_FALSE(lastReady().success);
        EXPECT_EQ(lastReady().statusKey, c.key);
        EXPECT_EQ(lastReady().linesState, 0);
        EXPECT_EQ(test.recorder.count<CropInjectLoopRequestedEvent>(), 0u);
        EXPECT_EQ(test.recorder.count<CropCirclePlaceRequestedEvent>(), 0u);
        EXPECT_FALSE(handler.loopHandedOver());
    }
}

TEST_F(TrimLineHandlerTest, HandsA26PointLoopAndACrownCircleToTheCropToolThenWithdrawsOnToggle)
{
    test.scene.getMeshHandler()->setMesh("helmetTarget", Mesh(headCopy()));
    placeEars(true, true);
    test.recorder.clear();

    test.bus->publish(TrimLineToggleRequestedEvent {});
    // The ready report comes last: whoever reacts to it finds both crop requests already sent.
    EXPECT_EQ(test.recorder.labels(), (std::vector<std::string> {"inject", "circle", "ready"}));
    const auto inject = test.recorder.all<CropInjectLoopRequestedEvent>();
    ASSERT_EQ(inject.size(), 1u);
    ASSERT_EQ(inject[0].points.size(), 26u);
    // The loop is implicitly closed; its first point is not repeated at the end.
    EXPECT_NE(inject[0].points.front(), inject[0].points.back());
    for (const auto& p : inject[0].points)
        EXPECT_GT(p[2], -32.0); // above the neck
    const auto circle = test.recorder.all<CropCirclePlaceRequestedEvent>();
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_GT(circle[0].point[2], 40.0);
    EXPECT_GT(circle[0].normal[2], 0.9);
    EXPECT_TRUE(lastReady().success);
    EXPECT_EQ(lastReady().statusKey, "hsd_lines_status_ready_target");
    EXPECT_EQ(lastReady().linesState, 1);

    test.recorder.clear();
    // The same event now withdraws the lines, because the loop was handed over.
    test.bus->publish(TrimLineToggleRequestedEvent {});
    EXPECT_EQ(test.recorder.labels(), (std::vector<std::string> {"new", "ready"}));
    EXPECT_EQ(lastReady().statusKey, "hsd_lines_status_off");
    EXPECT_EQ(lastReady().linesState, 2);
    EXPECT_FALSE(handler.loopHandedOver());
}

TEST_F(TrimLineHandlerTest, KindWithoutStrategyIgnoresRequestsAndNewKindDropsAHandedOverLoop)
{
    test.setScan(headCopy());
    placeEars(true, true);
    test.bus->publish(TrimLineGenerateRequestedEvent {});
    ASSERT_TRUE(handler.loopHandedOver());

    test.recorder.clear();
    test.bus->publish(TrimLineKindSelectedEvent {0}); // no strategy
    EXPECT_EQ(test.recorder.count<CropNewRequestedEvent>(), 1u);
    EXPECT_FALSE(handler.loopHandedOver());
    // Without a strategy a request is dropped silently, without even a failed ready report.
    test.bus->publish(TrimLineGenerateRequestedEvent {});
    test.bus->publish(TrimLinePickRefRequestedEvent {0});
    EXPECT_EQ(test.recorder.count<TrimLineReadyEvent>(), 0u);
}

TEST(HelmetTrimLineStrategy, PanelValuesAreClampedAndAShortListKeepsTheRest)
{
    HelmetTrimLineStrategy strategy(nullptr);
    // Out-of-range values land on the nearest limit (100 becomes 60, 5 becomes 18, -40 becomes
    // -20), and the count 12.9 is cut to 12, not rounded to 13.
    strategy.setParameters({100, 5, 3, 80, 55, -40, 12.9, 0.5, 0, 8});
    const TrimParams& p = strategy.params();
    EXPECT_EQ(p.earArchRiseMm, 60);
    EXPECT_EQ(p.earArchHalfWidthDeg, 18);
    EXPECT_EQ(p.earArchFlankDeg, 3);
    EXPECT_EQ(p.foreheadRiseMm, 45);
    EXPECT_EQ(p.frontPlateauHalfDeg, 55);
    EXPECT_EQ(p.napeRiseMm, -20);
    EXPECT_EQ(p.relaxIterations, 12);
    EXPECT_EQ(p.relaxBlend, 0.5);
    EXPECT_EQ(p.earSlotDepthMm, 0);
    EXPECT_EQ(p.earSlotWidth, 8);

    // Only the first value is given: the nape rise stays at the -20 of the previous call instead
    // of returning to its default.
    strategy.setParameters({30});
    EXPECT_EQ(strategy.params().earArchRiseMm, 30);
    EXPECT_EQ(strategy.params().napeRiseMm, -20);
    EXPECT_EQ(strategy.params().angleStepDeg, 1.5);
    EXPECT_TRUE(strategy.params().relax);
}

} // namespace
