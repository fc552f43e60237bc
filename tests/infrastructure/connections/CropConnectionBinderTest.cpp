/*
 * Checks the wiring between the crop page and the bus in both directions: signals emitted on the
 * page must come out as events in a fixed order, and published events must show in its progress
 * bar, labels and buttons. The crop fixture installs a process-wide bus and binds the page of a
 * fresh workspace, while the trim line fixture wires a standalone page to a local bus. Both groups
 * also cover null arguments and events that arrive after the page is destroyed.
 */
#include "infrastructure/connections/CropConnectionBinder.h"

#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "infrastructure/trimline/TrimLineUiConnector.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/Lang.h"
#include "scene/TrimLineEvents.h"
#include "shell/QmlBridge.h"
#include "support/EventRecorder.h"
#include "tools/crop/CropEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/CropTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

#include <memory>

using infrastructure::connections::CropConnectionBinder;
using infrastructure::trimline::TrimLineUiConnector;

using testsupport::EventRecorder;

namespace {

class CropBinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Status texts are compared literally below, so the language is pinned before the page is
        // created.
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        // Installed before the workspace is built, so code that looks up the process-wide bus gets
        // the same one that bind receives.
        EventBus::SetInstance(bus);
        workspace = std::make_unique<WorkspaceTemplate>();
        panel = workspace->toolbox()->cropTool();
        CropConnectionBinder::bind(panel, bus.get(), workspace.get(), workspace.get());
    }
    void TearDown() override
    {
        // The workspace is torn down while the bus is still installed. If a test has already reset
        // it, this does nothing.
        workspace.reset();
        EventBus::SetInstance(nullptr);
    }

    // Widgets are found by object name, so these names must stay in step with those the crop page
    // sets.
    QProgressBar* bar() { return panel->findChild<QProgressBar*>(QStringLiteral("cropProgressBar")); }
    QString status() { return panel->findChild<QLabel*>(QStringLiteral("cropProgressLabel"))->text(); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<WorkspaceTemplate> workspace;
    // Not owned: the page lives and dies with the workspace, so this pointer is invalid once that
    // is reset.
    CropTool* panel = nullptr;
};

TEST_F(CropBinderTest, PairedRequestsPublishTheToolSwitchInTheirOrder)
{
    struct Case {
        std::function<void(CropTool&)> press;
        std::vector<std::string> expected;
    };
    // Activation selects the tool before its own event, whereas cancel and new publish their own
    // event first and select the tool last. Apply switches no tool at all.
    const Case cases[] = {
        {[](CropTool& p) { Q_EMIT p.bandCutActivateRequested(); }, {"tool", "bandActivate"}},
        {[](CropTool& p) { Q_EMIT p.bandCutCancelRequested(); }, {"bandCancel", "tool"}},
        {[](CropTool& p) { Q_EMIT p.newCropRequested(); }, {"new", "tool"}},
        {[](CropTool& p) { Q_EMIT p.applyCropRequested(); }, {"apply"}},
    };
    for (const Case& c : cases) {
        EventRecorder recorder(*bus);
        recorder.watch<SetActiveToolEvent>("tool")
            .watch<CropBandCutActivateRequestedEvent>("bandActivate")
            .watch<CropBandCutCancelRequestedEvent>("bandCancel")
            .watch<CropNewRequestedEvent>("new")
            .watch<CropApplyRequestedEvent>("apply");
        c.press(*panel);
        EXPECT_EQ(recorder.labels(), c.expected);
        // For apply the loop has nothing to visit; a missing tool switch in the other rows is
        // caught by the label comparison above.
        for (const auto& tool : recorder.all<SetActiveToolEvent>())
            EXPECT_EQ(tool.toolId, 4);
    }
}

TEST_F(CropBinderTest, ValuesTravelWithTheirRequests)
{
    std::vector<double> widths;
    std::vector<double> offsets;
    bus->subscribe<CropBandCutWidthChangedEvent>([&](auto& e) { widths.push_back(e.width); });
    bus->subscribe<CropCircleHeightOffsetEvent>([&](auto& e) { offsets.push_back(e.offset); });
    Q_EMIT panel->bandCutWidthChanged(3.5);
    // A negative offset checks that the sign is carried through.
    Q_EMIT panel->circleHeightOffsetChanged(-1.25);
    EXPECT_EQ(widths, std::vector<double>{3.5});
    EXPECT_EQ(offsets, std::vector<double>{-1.25});
}

TEST_F(CropBinderTest, ApplyRoadQueuedThenProgressClampedThenFinished)
{
    bus->publish(CropApplyBlockedEvent{"zz_unknown_operation"});
    // A queued apply already counts as in progress and shows a full bar, which the start event
    // must then bring back to 0.
    EXPECT_TRUE(panel->applyInProgress());
    EXPECT_EQ(status(), QStringLiteral("zz_unknown_operation in progress — queued"));
    EXPECT_EQ(bar()->value(), 100);

    bus->publish(CropApplyStartedEvent{});
    EXPECT_EQ(bar()->value(), 0);
    // Percentages outside 0 to 100 are clamped for both bar and text: 150 gives 100 and -5 gives
    // 0. The empty message is what selects the generated "Cropping... n%" text.
    bus->publish(CropApplyProgressEvent{150, {}});
    EXPECT_EQ(bar()->value(), 100);
    EXPECT_EQ(status(), QStringLiteral("Cropping... 100%"));
    bus->publish(CropApplyProgressEvent{-5, {}});
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(status(), QStringLiteral("Cropping... 0%"));
    // A message replaces the percentage text and the 60 is not applied, so the bar keeps the 0
    // left by the -5 event.
    bus->publish(CropApplyProgressEvent{60, "Splitting regions"});
    EXPECT_EQ(bar()->value(), 0) << "a progress text leaves the bar where it was";
    EXPECT_EQ(status(), QStringLiteral("Splitting regions"));

    bus->publish(CropApplyFinishedEvent{true, 2, "Done"});
    EXPECT_FALSE(panel->applyInProgress());
    EXPECT_EQ(status(), QStringLiteral("Done"));
    bus->publish(CropApplyFinishedEvent{true, 2, {}});
    EXPECT_EQ(status(), QStringLiteral("Done")) << "an empty message keeps the status line";
}

TEST_F(CropBinderTest, SelectionStatusCountsRegionsFromOne)
{
    bus->publish(CropSelectionControlsVisibleEvent{true});
    EXPECT_TRUE(panel->selectionVisible());
    bus->publish(CropSelectionStatusEvent{0, 3});
    const QString hint = panel->findChild<QLabel*>(QStringLiteral("cropSelectionHint"))->text();
    // The event's index counts from zero, so 0 with a total of 3 is shown as 1 and 3. Only the
    // start is compared, because more hint text may follow the line break.
    EXPECT_TRUE(hint.startsWith(Lang::tr("crop_selected_region_fmt").arg(1).arg(3) + QLatin1Char('\n')))
        << hint.toStdString();
}

TEST_F(CropBinderTest, ConsumedLineKeepsApplyDisabled)
{
    QPushButton* apply = panel->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.applyButton"));
    // The consumed state outranks the other two: a closed loop and a ready open line arrive and
    // Apply stays disabled. They are still remembered, since lifting the consumed state alone
    // enables the button at the end.
    bus->publish(CropLineConsumedEvent{true});
    bus->publish(CropLoopClosedEvent{true});
    bus->publish(CropOpenLineReadyEvent{true});
    EXPECT_FALSE(apply->isEnabled());
    bus->publish(CropLineConsumedEvent{false});
    EXPECT_TRUE(apply->isEnabled());
}

TEST_F(CropBinderTest, EventsAfterTheWorkspaceIsGoneDoNothing)
{
    workspace.reset();
    panel = nullptr;
    bus->publish(CropApplyStartedEvent{}); // reaches no freed panel
    bus->publish(CropBandCutActiveEvent{true});
    // No page is left to inspect, so reaching this point without a crash is the result.
    SUCCEED();
}

TEST(CropBinder, NoPanelOrNoBusWiresNothing)
{
    // Cleared so that a fallback to the process-wide bus would find none either.
    EventBus::SetInstance(nullptr);
    WorkspaceTemplate workspace;
    CropConnectionBinder::bind(nullptr, nullptr, &workspace, nullptr);
    CropConnectionBinder::bind(workspace.toolbox()->cropTool(), nullptr, &workspace, nullptr);
    Q_EMIT workspace.toolbox()->cropTool()->applyCropRequested(); // no bus: lost without error
    EXPECT_FALSE(workspace.toolbox()->cropTool()->applyInProgress());
}

class TrimLineConnectorTest : public ::testing::Test {
protected:
    void SetUp() override { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }
    // Members are destroyed in reverse order, so the context and the page go before the bus they
    // are wired to.
    EventBus bus;
    CropTool panel;
    QObject context;
};

TEST_F(TrimLineConnectorTest, BothClearSignalsPublishTheSameRequest)
{
    TrimLineUiConnector::wire(&panel, TrimLineKind::Leg, bus, &context);
    EXPECT_EQ(panel.trimLineKind(), TrimLineKind::Leg);
    EventRecorder recorder(bus);
    recorder.watch<TrimLineClearRequestedEvent>("clear")
        .watch<TrimLinePickRefRequestedEvent>("pick")
        .watch<TrimLineParamsChangedEvent>("params")
        .watch<HelmetSmoothRequestedEvent>("smooth");
    Q_EMIT panel.trimLineClearRequested();
    Q_EMIT panel.trimLineAutoClearRequested();
    Q_EMIT panel.trimLinePickRefRequested(2);
    Q_EMIT panel.trimLineParamsChanged({});
    Q_EMIT panel.helmetSmoothRequested();
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"clear", "clear", "pick", "params", "smooth"}));
    EXPECT_EQ(recorder.all<TrimLinePickRefRequestedEvent>().at(0).slot, 2);
    EXPECT_TRUE(recorder.all<TrimLineParamsChangedEvent>().at(0).values.empty());
}

TEST_F(TrimLineConnectorTest, ReadyEventSetsStatusAndLinesState)
{
    TrimLineUiConnector::wire(&panel, TrimLineKind::Helmet, bus, &context);
    // The last field drives linesShown: 1 turns it on, 0 leaves it alone and 2 turns it off.
    // Sending 0 while the lines are on exposes a 0 that is wrongly treated as off.
    bus.publish(TrimLineReadyEvent{true, "", 1});
    EXPECT_TRUE(panel.linesShown()) << "an empty status key still applies the lines state";
    bus.publish(TrimLineReadyEvent{true, "zz_status", 0});
    EXPECT_TRUE(panel.linesShown()) << "state 0 changes only the status";
    bus.publish(TrimLineReadyEvent{true, "zz_status", 2});
    EXPECT_FALSE(panel.linesShown());
}

TEST_F(TrimLineConnectorTest, NothingForKindNoneOrNoContextAndNothingAfterThePanelIsGone)
{
    // Either a kind of None or a null context must leave the page untouched: the second call asks
    // for Leg, yet the kind stays None and the toggle signal publishes nothing.
    TrimLineUiConnector::wire(&panel, TrimLineKind::None, bus, &context);
    TrimLineUiConnector::wire(&panel, TrimLineKind::Leg, bus, nullptr);
    EXPECT_EQ(panel.trimLineKind(), TrimLineKind::None);
    EventRecorder recorder(bus);
    recorder.watch<TrimLineToggleRequestedEvent>("toggle");
    Q_EMIT panel.trimLineToggleRequested();
    EXPECT_TRUE(recorder.labels().empty());

    auto owned = std::make_unique<CropTool>();
    // An out-of-range kind differs from None: the page shows None in both cases, but only None
    // itself skips the wiring.
    TrimLineUiConnector::wire(owned.get(), static_cast<TrimLineKind>(7), bus, &context);
    EXPECT_EQ(owned->trimLineKind(), TrimLineKind::None) << "an unknown kind shows no section";
    Q_EMIT owned->trimLineToggleRequested();
    EXPECT_EQ(recorder.labels(), std::vector<std::string>{"toggle"}) << "but its signals are wired";
    // Bus and context outlive the page here, so the handlers for the next two events cannot rely
    // on either and must notice that the page itself is gone.
    owned.reset();
    bus.publish(TrimLineRefStateEvent{1, 1, true});
    bus.publish(TrimLineReadyEvent{true, "zz", 1});
}

} // namespace
