/*
 * Checks the three steps of RegionPushBridge, region, line and preview, by the events it puts on a
 * real EventBus and by its Qt signals. The recorder turns events into labels, so a test can
 * compare the whole order in one line. Confirming the region and then the line leads to step 3,
 * where parameter changes send previews and a commit is accepted. Commit and clear both end in
 * step 1.
 */
#include "ui/components/tools/RegionPushBridge.h"

#include "core/EventBus.h"
#include "core/RegionPushEvents.h"
#include "core/ToolType.h"
#include "core/ViewportEvents.h"
#include "support/EventRecorder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bus is declared first because recorder and bridge are built on it; members are destroyed in
// reverse order, so it also outlives them.
struct RegionPushBridgeFixture {
    EventBus bus;
    testsupport::EventRecorder recorder {bus};
    RegionPushBridge bridge {&bus};
    QSignalSpy stepSpy {&bridge, &RegionPushBridge::stepChanged};
    QSignalSpy paramsSpy {&bridge, &RegionPushBridge::paramsChanged};

    RegionPushBridgeFixture()
    {
        recorder.watch<SetActiveToolEvent>("tool")
            .watch<RegionPushSetModeEvent>("mode")
            .watch<RegionPushConfirmRegionEvent>("region")
            .watch<RegionPushConfirmLineEvent>("line")
            .watch<RegionPushApplyEvent>("preview")
            .watch<RegionPushCommitEvent>("commit")
            .watch<RegionPushClearEvent>("clear");
    }
    // Expects to start in step 1. It empties the recorder and the step spy but not paramsSpy,
    // which a test has to clear itself.
    void toStepThree()
    {
        bridge.confirmRegion();
        bridge.confirmLine();
        recorder.clear();
        stepSpy.clear();
    }
};

TEST(RegionPushBridge, StepsMoveThroughRegionLineAndPreview)
{
    RegionPushBridgeFixture f;
    f.bridge.activate();
    f.bridge.confirmRegion();
    f.bridge.confirmLine();
    // The labels come in pairs: activate() gives tool and mode, confirmRegion() gives region and
    // mode, confirmLine() gives line and preview. Mode 0 is sent for the region and mode 1 for the
    // line.
    EXPECT_EQ(f.recorder.labels(),
        (std::vector<std::string> {"tool", "mode", "region", "mode", "line", "preview"}));
    EXPECT_EQ(f.recorder.all<SetActiveToolEvent>()[0].toolId, toolId(ToolType::RegionPush));
    const auto modes = f.recorder.all<RegionPushSetModeEvent>();
    EXPECT_EQ(modes[0].mode, 0);
    EXPECT_EQ(modes[1].mode, 1);
    EXPECT_EQ(f.bridge.step(), 3);
    EXPECT_EQ(f.stepSpy.count(), 2);
    const auto preview = f.recorder.all<RegionPushApplyEvent>()[0];
    EXPECT_DOUBLE_EQ(preview.depth, 3.0);
    EXPECT_DOUBLE_EQ(preview.profile, 1.0);

    f.recorder.clear();
    f.bridge.activate(); // back on the step in step 3: the line is edited
    f.bridge.deactivate();
    EXPECT_EQ(f.recorder.all<RegionPushSetModeEvent>()[0].mode, 1);
    EXPECT_EQ(f.recorder.all<SetActiveToolEvent>()[1].toolId, toolId(ToolType::HsdSlice));
}

TEST(RegionPushBridge, ParametersPreviewOnlyInStepThree)
{
    RegionPushBridgeFixture f;
    f.bridge.setDepth(2.5);
    EXPECT_EQ(f.paramsSpy.count(), 1);
    EXPECT_TRUE(f.recorder.labels().empty()) << "no preview before the line";
    f.toStepThree();
    f.paramsSpy.clear();
    f.bridge.setDepth(2.5);
    EXPECT_EQ(f.paramsSpy.count(), 0) << "an unchanged value does nothing";
    f.bridge.setProfile(2.0);
    const auto previews = f.recorder.all<RegionPushApplyEvent>();
    // Only the profile changed in step 3, yet the preview carries both values, including the depth
    // of 2.5 set back in step 1.
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_DOUBLE_EQ(previews[0].depth, 2.5);
    EXPECT_DOUBLE_EQ(previews[0].profile, 2.0);
}

TEST(RegionPushBridge, CommitNeedsThePreviewAndClearAlwaysStartsOver)
{
    RegionPushBridgeFixture f;
    f.bridge.confirmRegion();
    f.recorder.clear();
    // In step 2 a commit sends nothing and leaves the step alone.
    f.bridge.commit();
    EXPECT_TRUE(f.recorder.labels().empty());
    EXPECT_EQ(f.bridge.step(), 2);
    f.bridge.confirmLine();
    f.recorder.clear();
    f.bridge.commit();
    EXPECT_EQ(f.recorder.labels(), std::vector<std::string> {"commit"});
    EXPECT_EQ(f.bridge.step(), 1);

    f.stepSpy.clear();
    f.bridge.clear();
    // The recorder was not emptied after the commit, so its label is still in front. Clear sends
    // its event even when the step does not change.
    EXPECT_EQ(f.recorder.labels(), (std::vector<std::string> {"commit", "clear"}));
    EXPECT_EQ(f.stepSpy.count(), 0) << "already in step 1";

    RegionPushBridge unwired(nullptr);
    unwired.confirmRegion();
    EXPECT_EQ(unwired.step(), 1) << "without a bus nothing moves";
}

} // namespace
