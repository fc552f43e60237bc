/*
 * Checks the wiring between tool panels and the event bus in both directions: signals emitted on
 * the import panel must come out as events, and published events must change the widgets. The
 * fixture binds one workspace to one bus before each test, so a test body only emits or publishes
 * and then reads the recorder or the buttons. The last test adds a second binder for the crop
 * panel, whose update arrives through the Qt event loop.
 */
#include "infrastructure/connections/DensifyRemeshConnectionBinder.h"

#include "core/EventBus.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/Lang.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"
#include "tools/remesh/RemeshToolEvents.h"
#include "tools/smoothing/SmoothingToolEvents.h"
#include "ui/components/SmoothingComponent.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/CropTool.h"
#include "ui/components/tools/ImportTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace infrastructure::connections;

using testsupport::EventRecorder;

namespace {

// The bus is declared before the workspace, so it is built first and destroyed last; widgets bound
// to it never outlive it.
class DensifyBinderTest : public ::testing::Test {
protected:
    void SetUp() override { DensifyRemeshConnectionBinder::bind(panel(), &bus, &workspace, &workspace); }
    ImportTool* panel() { return workspace.toolbox()->importTool(); }
    EventBus bus;
    WorkspaceTemplate workspace;
};

TEST_F(DensifyBinderTest, RequestsCarryTheFixedDensifyModeAndTheSmoothingValues)
{
    EventRecorder recorder(bus);
    recorder.watch<DensifyRequestedEvent>("densify")
        .watch<SmoothingRequestedEvent>("smooth")
        .watch<UniformRemeshRequestedEvent>("remesh");
    // The signal carries just the vertex count. The level 0 and edge length 1.2 checked below have
    // to come from the binding.
    Q_EMIT panel()->densifyRequested(250000);
    Q_EMIT panel()->smoothingComponent()->applySmoothing(0, 0.0f, 3);
    Q_EMIT panel()->uniformRemeshComponent()->applyUniformRemesh();
    ASSERT_EQ(recorder.labels(), (std::vector<std::string>{"densify", "smooth", "remesh"}));
    const auto densify = recorder.all<DensifyRequestedEvent>().at(0);
    EXPECT_EQ(densify.level, 0);
    EXPECT_DOUBLE_EQ(densify.targetEdgeLength, 1.2);
    EXPECT_EQ(densify.targetVertexCount, 250000);
    EXPECT_EQ(recorder.all<SmoothingRequestedEvent>().at(0).level, 3);
}

TEST_F(DensifyBinderTest, SmoothingRecommendationFollowsTheAnalysis)
{
    MeshSmoothingAnalysisCompletedEvent rough;
    rough.report.recommendSmoothing = true;
    bus.publish(rough);
    // A lambda, so the tooltips are read afresh after each event.
    const auto tooltips = [this] {
        QStringList all;
        for (QPushButton* b : panel()->smoothingComponent()->findChildren<QPushButton*>())
            all << b->toolTip();
        return all;
    };
    EXPECT_TRUE(tooltips().contains(Lang::tr("smoothing_recommended_tooltip"))) << "set inside the delivery";
    bus.publish(MeshSmoothingAnalysisCompletedEvent{});
    EXPECT_FALSE(tooltips().contains(Lang::tr("smoothing_recommended_tooltip")));
}

TEST_F(DensifyBinderTest, HelmetSmoothingBusyReachesTheCropPanelOneTurnLater)
{
    HelmetSmoothConnectionBinder::bind(&bus, &workspace);
    CropTool* crop = workspace.toolbox()->cropTool();
    bus.publish(HelmetSmoothBusyEvent{true, false});
    QPushButton* smooth = nullptr;
    for (QPushButton* b : crop->findChildren<QPushButton*>())
        if (b->text() == Lang::tr("dlg_crop_helmet_smooth"))
            smooth = b;
    ASSERT_NE(smooth, nullptr);
    // Read before any event is processed: a synchronous update would already have disabled the
    // button and made this false.
    const bool enabledBefore = smooth->isEnabled();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !smooth->isEnabled(); }));
    EXPECT_TRUE(enabledBefore);
}

} // namespace
