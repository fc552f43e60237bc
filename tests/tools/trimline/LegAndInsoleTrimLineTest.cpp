/*
 * Tests how trim lines are made for legs and insoles. The leg tests go through the handler: a kind
 * is selected, a slot is requested and a point picked, and a generate request then sends the loop
 * to the crop tool and reports a status. The insole and factory tests call the strategies
 * directly, with a fake source of foot landmarks.
 */
#include "tools/trimline/TrimLineHandler.h"

#include "core/WorkspaceBootstrapEvents.h"
#include "scene/ToolClickEvents.h"
#include "scene/TrimLineEvents.h"
#include "support/MeshFactory.h"
#include "tools/MeshToolTestScene.h"
#include "tools/crop/CropEvents.h"
#include "tools/insoles/FootFrameSource.h"
#include "tools/trimline/TrimLineStrategy.h"

#include "FootBoxFixture.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using trimlinetest::footBox;

/// Foot landmarks of the box: heel-to-toe +y, up +z, across -x (first head on +across).
struct FakeFootFrames : insoles::IFootFrameSource {
    // Returns a filled frame even when it is marked invalid, so the code under test has to look at
    // the flag and not only at whether there is a frame.
    std::optional<insoles::FootFrame> footFrame() const override
    {
        insoles::FootFrame f;
        f.origin = {0, 0, 0};
        f.forward = {0, 1, 0};
        f.up = {0, 0, 1};
        f.medial = {-1, 0, 0};
        f.valid = valid;
        return f;
    }
    // A head that was not set gives an empty optional, which is how the estimated case is
    // produced.
    std::optional<std::array<double, 3>> position(int index) const override
    {
        auto it = heads.find(index);
        return it == heads.end() ? std::nullopt : std::optional {it->second};
    }
    bool valid = true;
    std::map<int, std::array<double, 3>> heads;
};

// The handler subscribes before kind 2, the leg, is published; in the other order it would miss
// the selection.
struct LegTrimLineHandlerTest : ::testing::Test {
    LegTrimLineHandlerTest()
    {
        handler.subscribeToEvents();
        test.recorder.watch<TrimLineReadyEvent>("ready")
            .watch<TrimLineRefStateEvent>("refs")
            .watch<CropInjectLoopRequestedEvent>("inject")
            .watch<CropCirclePlaceRequestedEvent>("circle");
        test.bus->publish(TrimLineKindSelectedEvent {2});
    }

    // The request names the slot and the point event carries only a position, so the two must be
    // published in this order.
    void pick(int slot, const std::array<double, 3>& p)
    {
        test.bus->publish(TrimLinePickRefRequestedEvent {slot});
        test.bus->publish(TrimLinePointPickedEvent {p});
    }

    testsupport::MeshToolTestScene test;
    // Declared after the scene because it is built from the scene's bus and must be destroyed
    // before it.
    TrimLineHandler handler {TrimLineToolContext {test.bus.get(), &test.scene, nullptr}};
};

TEST_F(LegTrimLineHandlerTest, GeneratesA12PointLineFromOneReferenceAndKeepsItsOwnStatus)
{
    test.setScan(testsupport::MeshFactory::openCylinder(50.0, 300.0, 64, 60));
    // With no reference picked, the request is answered with a failure status and no loop reaches
    // the crop tool.
    test.bus->publish(TrimLineGenerateRequestedEvent {});
    EXPECT_FALSE(test.recorder.all<TrimLineReadyEvent>().back().success);
    EXPECT_EQ(test.recorder.all<TrimLineReadyEvent>().back().statusKey, "leg_lines_status_need_ref");
    EXPECT_EQ(test.recorder.count<CropInjectLoopRequestedEvent>(), 0u);

    // This point lies on the cylinder, whose radius is 50. One reference is all the leg needs, so
    // the state becomes ready at once.
    pick(0, {50, 0, 100});
    const TrimLineRefStateEvent refs = test.recorder.all<TrimLineRefStateEvent>().back();
    EXPECT_EQ(std::tuple(refs.picked, refs.required, refs.ready), std::tuple(1, 1, true));
    EXPECT_EQ(test.recorder.all<TrimLineReadyEvent>().back().statusKey, "leg_lines_status_ref_set");

    // Drops the events of the failed try and the pick, so the labels below show only this request:
    // first the loop, then the status.
    test.recorder.clear();
    test.bus->publish(TrimLineGenerateRequestedEvent {});
    EXPECT_EQ(test.recorder.labels(), (std::vector<std::string> {"inject", "ready"}));
    ASSERT_EQ(test.recorder.all<CropInjectLoopRequestedEvent>().back().points.size(), 12u);
    const TrimLineReadyEvent ready = test.recorder.all<TrimLineReadyEvent>().back();
    EXPECT_TRUE(ready.success);
    EXPECT_EQ(ready.statusKey, "leg_lines_status_ready");
    EXPECT_EQ(ready.linesState, 1);
}

// The list grows to the slot index plus one: slot 3 gives four entries, with slots 0 to 2 at zero.
// The picked count is the length of the list, so it reports 4 after a single pick.
TEST_F(LegTrimLineHandlerTest, PickingSlotThreeFirstGrowsTheListWithZeroPoints)
{
    pick(3, {1, 2, 3});
    ASSERT_EQ(handler.references().size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(handler.references()[i], (std::array<double, 3> {0, 0, 0}));
    EXPECT_EQ(handler.references()[3], (std::array<double, 3> {1, 2, 3}));
    EXPECT_EQ(test.recorder.all<TrimLineRefStateEvent>().back().picked, 4);
}

TEST(InsoleTrimLineStrategy, OutlineFollowsTheFootprintWithAndWithoutLandmarks)
{
    const auto foot = footBox();
    FakeFootFrames withHeads;
    withHeads.heads = {{1, {-40, 170, 0}}, {2, {40, 155, 0}}};
    FakeFootFrames withoutHeads;
    FakeFootFrames invalid;
    invalid.valid = false;
    struct Case {
        const insoles::IFootFrameSource* frames;
        int lengthMode;
        const char* key;
        double maxToeY; ///< the outline ends before this
    };
    // The key tells how much was known: no source or an invalid frame gives no landmarks, a valid
    // frame without heads gives an estimate, and two heads give the plain ready key. Length mode 2
    // may run to the toe end at 240. Mode 0 stops earlier: before 0.68 x 240 = 163.2 without
    // heads, and before the first head at 170 with them.
    for (const Case& c : {Case {nullptr, 2, "insole_outline_status_ready_no_landmarks", 241.0},
             Case {&invalid, 0, "insole_outline_status_ready_no_landmarks", 0.68 * 240.0},
             Case {&withoutHeads, 0, "insole_outline_status_ready_estimated", 0.68 * 240.0},
             Case {&withHeads, 0, "insole_outline_status_ready", 170.0}}) {
        InsoleTrimLineStrategy strategy(c.frames);
        // Only the first value is given; the others keep their defaults, among them the 24 control
        // points expected below.
        strategy.setParameters({static_cast<double>(c.lengthMode)});
        const TrimLineResult r = strategy.generate(foot, {});
        ASSERT_TRUE(r.ok) << c.key;
        EXPECT_EQ(r.statusKey, c.key);
        EXPECT_TRUE(r.keepOwnStatus);
        EXPECT_EQ(r.points.size(), 24u) << c.key;
        for (const auto& p : r.points) {
            EXPECT_NEAR(p[2], 0.0, 1e-6) << c.key; // dropped onto the sole from above
            EXPECT_LT(p[1], c.maxToeY) << c.key;
            EXPECT_LT(std::abs(p[0]), 45.0) << c.key; // inside the allowance of -2 mm
        }
    }
    InsoleTrimLineStrategy strategy(nullptr);
    // Null and a mesh without points are reported with the same key.
    EXPECT_EQ(strategy.generate(nullptr, {}).statusKey, "insole_outline_status_no_mesh");
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_EQ(strategy.generate(empty, {}).statusKey, "insole_outline_status_no_mesh");
}

// Kinds 1 to 3 have a strategy; the numbers on either side, 0 and 4, give null.
TEST(TrimLineStrategies, FactoryAndPanelValues)
{
    EXPECT_NE(dynamic_cast<HelmetTrimLineStrategy*>(createTrimLineStrategy(1, nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<LegTrimLineStrategy*>(createTrimLineStrategy(2, nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<InsoleTrimLineStrategy*>(createTrimLineStrategy(3, nullptr).get()), nullptr);
    EXPECT_EQ(createTrimLineStrategy(0, nullptr), nullptr);
    EXPECT_EQ(createTrimLineStrategy(4, nullptr), nullptr);

    LegTrimLineStrategy leg;
    // Values are read by position. The smoothing count is cut to a whole number, 3.9 becoming 3,
    // and a seventh value of 99 still leaves 12 control points.
    leg.setParameters({20, 1, 40, -30, 10, 3.9, 99});
    EXPECT_EQ(leg.params().offsetPercent, 20);
    EXPECT_EQ(leg.params().backDip, 10);
    EXPECT_EQ(leg.params().smoothingIterations, 3);
    EXPECT_EQ(leg.params().controlPointCount, 12);
    // A shorter list sets only its leading values: the offset becomes 30 while the side height
    // still reads 40.
    leg.setParameters({30});
    EXPECT_EQ(leg.params().offsetPercent, 30);
    EXPECT_EQ(leg.params().sideHeight, 40);

    struct Case {
        std::vector<double> values;
        int lengthMode, controlPoints;
        double footprintHeight;
    };
    // Here numbers are rounded, not cut: 1.6 gives mode 2 and 23.5 gives 24 points. Limits apply
    // as well: -3 becomes mode 0, 4 and 200 points become 8 and 96, and a height of 0 becomes 1.
    // The last case leaves out the height and gets the default of 30.
    for (const Case& c : {Case {{1.6, 0, 0, 0, 4, 0}, 2, 8, 1.0}, Case {{-3, 0, 0, 0, 200, 12}, 0, 96, 12.0},
             Case {{0.4, 0, 0, 0, 23.5}, 0, 24, 30.0}}) {
        // A new strategy for each case, so that the missing height in the last one meets the
        // default and not the 12 set before it.
        InsoleTrimLineStrategy insole(nullptr);
        insole.setParameters(c.values);
        EXPECT_EQ(insole.params().lengthMode, c.lengthMode);
        EXPECT_EQ(insole.params().controlPoints, c.controlPoints);
        EXPECT_EQ(insole.params().footprintHeight, c.footprintHeight);
    }
}

} // namespace
