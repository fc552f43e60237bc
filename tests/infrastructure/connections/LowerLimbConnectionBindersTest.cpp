#include "infrastructure/connections/AfoAlignConnectionBinder.h"
#include "infrastructure/connections/LegEdgeCurlConnectionBinder.h"
#include "infrastructure/connections/MoldConnectionBinder.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Lang.h"
#include "tools/lowerextremity/LegEdgeCurlStatusEvents.h"
#include "tools/lowerextremity/LegEdgeStepEvents.h"
#include "tools/mould/MoldEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/AfoAlignTool.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/LegEdgeCurlTool.h"
#include "ui/components/tools/MoldTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace infrastructure::connections;

namespace lowerlimb_binders_test {

/// A bound bus that differs from the process-wide one, so a test sees which
/// bus each event went to.
class LowerLimbBinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(processBus);
        workspace = std::make_unique<WorkspaceTemplate>();
    }
    void TearDown() override
    {
        workspace.reset();
        EventBus::SetInstance(nullptr);
    }
    template <class E>
    void logOn(EventBus& bus, const std::string& prefix, std::function<std::string(const E&)> text = {})
    {
        bus.subscribe<E>([this, prefix, text](E& e) { log.push_back(prefix + (text ? " " + text(e) : "")); });
    }
    MoldTool* mold() const { return workspace->toolbox()->moldTool(); }
    LegEdgeCurlTool* curl() const { return workspace->toolbox()->legEdgeCurlTool(); }

    EventBus bound;
    std::shared_ptr<EventBus> processBus = std::make_shared<EventBus>();
    std::unique_ptr<WorkspaceTemplate> workspace;
    std::vector<std::string> log;
};

std::string num(double v)
{
    return std::to_string(v);
}

} // namespace lowerlimb_binders_test

using lowerlimb_binders_test::LowerLimbBinderTest;
using lowerlimb_binders_test::num;

TEST_F(LowerLimbBinderTest, MouldActivationSwitchesToolOnTheBoundBusBeforeItsRequest)
{
    MoldConnectionBinder::bind(mold(), &bound, workspace.get(), nullptr);
    logOn<ActiveToolChangedEvent>(
        bound, "bound tool", [](const auto& e) { return std::to_string(e.toolId); });
    logOn<ActiveToolChangedEvent>(
        *processBus, "process tool", [](const auto& e) { return std::to_string(e.toolId); });
    logOn<MoldActivateRequestedEvent>(*processBus, "activate");
    logOn<MoldActivateRequestedEvent>(bound, "activate on bound bus");
    logOn<MoldParamsChangedEvent>(*processBus, "params", [](const auto& e) {
        return num(e.depthMm) + " " + num(e.bandMm) + " " + std::to_string(e.smoothingPasses);
    });
    logOn<MoldRegionSideToggledEvent>(
        *processBus, "side", [](const auto& e) { return std::to_string(e.otherSide); });
    logOn<MoldTrimLineTypeChangedEvent>(
        *processBus, "type", [](const auto& e) { return std::to_string(e.index); });
    logOn<MoldTrimLineParamsChangedEvent>(*processBus, "trim params", [](const auto& e) {
        std::string s = std::to_string(e.values.size());
        for (double v : e.values)
            s += " " + num(v);
        return s;
    });
    logOn<MoldTrimLinePickRefRequestedEvent>(*processBus, "pick");
    logOn<MoldTrimLineUndoRefRequestedEvent>(*processBus, "undo");
    logOn<MoldTrimLineRedoRefRequestedEvent>(*processBus, "redo");
    logOn<MoldTrimLineGenerateRequestedEvent>(*processBus, "generate");
    logOn<MoldApplyRequestedEvent>(*processBus, "apply");
    logOn<MoldConfirmRequestedEvent>(*processBus, "confirm");
    logOn<MoldBackToSplineRequestedEvent>(*processBus, "back");
    logOn<MoldClearRequestedEvent>(*processBus, "clear");

    Q_EMIT mold()->activateRequested();
    Q_EMIT mold()->paramsChanged(6.5, 9.0, 4);
    Q_EMIT mold()->regionSideToggled(true);
    Q_EMIT mold()->trimTypeChanged(1);
    Q_EMIT mold()->trimParamsChanged({});
    Q_EMIT mold()->trimParamsChanged({10.0, 2.5});
    Q_EMIT mold()->trimPickRefRequested();
    Q_EMIT mold()->trimUndoRefRequested();
    Q_EMIT mold()->trimRedoRefRequested();
    Q_EMIT mold()->trimGenerateRequested();
    Q_EMIT mold()->applyRequested();
    Q_EMIT mold()->confirmRequested();
    Q_EMIT mold()->backToSplineRequested();
    Q_EMIT mold()->clearRequested();
    EXPECT_EQ(log,
        (std::vector<std::string> {"bound tool 54", "activate", "params 6.500000 9.000000 4", "side 1",
            "type 1", "trim params 0", "trim params 2 10.000000 2.500000", "pick", "undo", "redo", "generate",
            "apply", "confirm", "back", "clear"}));

    // Requests follow the process-wide bus as it is when the panel asks.
    auto later = std::make_shared<EventBus>();
    EventBus::SetInstance(later);
    int applies = 0;
    later->subscribe<MoldApplyRequestedEvent>([&](auto&) { ++applies; });
    Q_EMIT mold()->applyRequested();
    EXPECT_EQ(applies, 1);
}

TEST_F(LowerLimbBinderTest, MouldStatesReachTheWorkspacePanelAlsoWhenBoundWithoutOne)
{
    MoldConnectionBinder::bind(nullptr, &bound, workspace.get(), nullptr);
    MoldTool* panel = mold();
    auto* generate = panel->findChild<QPushButton*>(QStringLiteral("tutorial.mold.generateButton"));
    auto* pick = panel->findChild<QPushButton*>(QStringLiteral("tutorial.mold.pickLandmarksButton"));
    auto* apply = panel->findChild<QPushButton*>(QStringLiteral("tutorial.mold.applyButton"));
    auto* progress = panel->findChild<QProgressBar*>();
    ASSERT_TRUE(generate && pick && apply && progress);

    bound.publish(MoldTrimLineReadyEvent {true, "ready", 5, 3, true});
    EXPECT_TRUE(generate->isEnabled());
    bound.publish(MoldTrimLineReadyEvent {true, "pick more", 1, 3, false});
    EXPECT_FALSE(generate->isEnabled());

    // Only 2 is the leg kind; every other value selects the AFO texts.
    for (const auto& [kind, key] :
        std::vector<std::pair<int, const char*>> {{2, "leg_lines_pick_ref"}, {1, "ort_mold_pick_landmarks"},
            {0, "ort_mold_pick_landmarks"}, {7, "ort_mold_pick_landmarks"}}) {
        bound.publish(MoldTrimLineKindEvent {kind});
        EXPECT_EQ(pick->text(), Lang::tr(key)) << "kind " << kind;
    }

    bound.publish(MoldLoopStateChangedEvent {true});
    EXPECT_TRUE(apply->isEnabled());
    bound.publish(MoldLoopStateChangedEvent {false});
    EXPECT_FALSE(apply->isEnabled());

    bound.publish(MoldApplyStartedEvent {});
    EXPECT_EQ(progress->maximum(), 0) << "busy shows an indeterminate bar";
    EXPECT_TRUE(apply->isHidden()) << "only the computing row shows while busy";
    bound.publish(MoldApplyFinishedEvent {true, ""});
    EXPECT_FALSE(apply->isHidden());
    bound.publish(MoldPreviewControlsVisibleEvent {true});
    EXPECT_TRUE(apply->isHidden()) << "the preview leaves only confirm and back";

    // A workspace that is gone is not reached, and nothing fails.
    workspace.reset();
    bound.publish(MoldTrimLineReadyEvent {true, "late", 3, 3, true});
    bound.publish(MoldApplyStartedEvent {});
}

TEST_F(LowerLimbBinderTest, EdgeCurlRequestsGoToTheBoundBusWithoutAToolSwitch)
{
    LegEdgeCurlConnectionBinder::bind(curl(), &bound, nullptr, workspace.get());
    const auto loopIndex
        = [](const auto& e) { return std::to_string(e.loop) + " " + std::to_string(e.index); };
    logOn<ActiveToolChangedEvent>(bound, "tool");
    logOn<LegEdgeSegmentAngleChangedEvent>(
        bound, "angle", [&](const auto& e) { return loopIndex(e) + " " + num(e.deg); });
    logOn<LegEdgeSegmentBandChangedEvent>(
        bound, "band", [&](const auto& e) { return loopIndex(e) + " " + num(e.mm); });
    logOn<LegEdgeSegmentActivatedEvent>(bound, "activated", [&](const auto& e) { return loopIndex(e); });
    logOn<LegEdgeSegmentRemovedEvent>(bound, "removed", [&](const auto& e) { return loopIndex(e); });
    logOn<LegEdgeSplitBeginEvent>(bound, "split");
    logOn<LegEdgeSplitCommitEvent>(bound, "commit");
    logOn<LegEdgeSplitCancelEvent>(bound, "cancel");
    logOn<LegEdgeTaperChangedEvent>(bound, "taper", [](const auto& e) { return num(e.mm); });
    logOn<LegEdgeArcFocusChangedEvent>(bound, "focus", [](const auto& e) { return num(e.focus); });
    logOn<LegEdgeArcPeakChangedEvent>(bound, "peak", [](const auto& e) { return num(e.peak); });
    logOn<LegEdgeApplyEvent>(bound, "apply");
    logOn<LegEdgeClearEvent>(bound, "clear");
    int onProcessBus = 0;
    processBus->subscribe<LegEdgeApplyEvent>([&](auto&) { ++onProcessBus; });

    LegEdgeCurlTool* panel = curl();
    Q_EMIT panel->segmentAngleChanged(1, 2, -30.0);
    Q_EMIT panel->segmentBandChanged(0, 1, 12.0);
    Q_EMIT panel->segmentActivated(1, 0);
    Q_EMIT panel->segmentRemoved(0, 3);
    Q_EMIT panel->splitModeRequested();
    Q_EMIT panel->splitCommitRequested();
    Q_EMIT panel->splitCancelRequested();
    Q_EMIT panel->taperChanged(15.0);
    Q_EMIT panel->arcFocusChanged(0.25);
    Q_EMIT panel->arcPeakChanged(0.75);
    Q_EMIT panel->applyRequested();
    Q_EMIT panel->clearRequested();
    EXPECT_EQ(log,
        (std::vector<std::string> {"angle 1 2 -30.000000", "band 0 1 12.000000", "activated 1 0",
            "removed 0 3", "split", "commit", "cancel", "taper 15.000000", "focus 0.250000", "peak 0.750000",
            "apply", "clear"}));
    EXPECT_EQ(onProcessBus, 0);
}

TEST_F(LowerLimbBinderTest, EdgeCurlStatusReachesTheWorkspacePanelAlsoWhenBoundWithoutOne)
{
    LegEdgeCurlConnectionBinder::bind(nullptr, &bound, nullptr, workspace.get());
    LegEdgeStatusEvent status;
    status.hasCurlableEdge = true;
    status.canApply = true;
    status.loopCount = 1;
    status.activeLoop = 0;
    status.activeIndex = 0;
    for (int index = 0; index < 3; ++index)
        status.segments.push_back({0, index, 10.0, 8.0, 50.0, index == 0});
    bound.publish(LegEdgeBoundaryCountEvent {1});
    bound.publish(status);
    const auto rows = [this] {
        return curl()
            ->findChild<QScrollArea*>(QStringLiteral("legEdgeSegmentsScroll"))
            ->widget()
            ->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)
            .size();
    };
    EXPECT_EQ(rows(), 3);

    bound.publish(LegEdgeNoOpenEdgeEvent {});
    bool warned = false;
    for (QLabel* label : curl()->findChildren<QLabel*>())
        warned = warned || label->text() == Lang::tr("leg_edge_curl_no_open_edge");
    EXPECT_TRUE(warned);

    workspace.reset();
    bound.publish(status);
}

TEST_F(LowerLimbBinderTest, OnlyTheAfoAndInsoleWorkspacesShowTheFootAlignmentPanel)
{
    Toolbox* toolbox = workspace->toolbox();
    AfoAlignConnectionBinder::bindPanelSwitch(toolbox->afoAlignTool(), &bound, workspace.get());
    for (const auto& [name, afo] : std::vector<std::pair<std::string, bool>> {{"AFO", true},
             {"Lower Extremity", false}, {"Insoles", true}, {"AFO ", false}, {"afo", false}, {"", false}}) {
        bound.publish(WorkspaceSelectedEvent {name});
        EXPECT_EQ(toolbox->afoAlignTool()->isHidden(), !afo) << '"' << name << '"';
        EXPECT_EQ(toolbox->alignTool()->isHidden(), afo) << '"' << name << '"';
    }

    // Without the panel nothing is subscribed.
    EventBus other;
    AfoAlignConnectionBinder::bindPanelSwitch(nullptr, &other, workspace.get());
    other.publish(WorkspaceSelectedEvent {"AFO"});
    EXPECT_TRUE(toolbox->afoAlignTool()->isHidden());
}
