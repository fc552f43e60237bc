/*
 * Drives the ring, flange and volume panels through their binders and checks both directions:
 * panel signals that become bus events or controller calls, and bus events that change what the
 * volume panel shows. Most tests gather text entries in one log, so that the order between tool
 * switch, settings and request is part of the expectation. The volume tests share a fixture that
 * binds the panel of a real workspace's toolbox with fixed thickness limits. No window is shown,
 * so widget state is read with isHidden and isEnabled.
 */
#include "infrastructure/connections/RingConnectionBinder.h"
#include "infrastructure/connections/SocketShapingConnectionBinders.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/RingEvents.h"
#include "scene/SceneEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/flange/FlangeRequestEvents.h"
#include "tools/rings/RingRequestEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "tools/volume/VolumeRequestEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/FlangeTool.h"
#include "ui/components/tools/RingTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace infrastructure::connections;

namespace {

/// Stands for the mesh editing controller; writes into the same log as the bus.
class FakeRingController : public QObject {
public:
    // Holds the log by reference, so the log has to be declared before the controller and outlive
    // it.
    explicit FakeRingController(std::vector<std::string>& log) : log_(log) {}
    void onRingToolActivateRequested() { log_.push_back("controller activate"); }
    void onRingToolDeactivateRequested() { log_.push_back("controller deactivate"); }

private:
    std::vector<std::string>& log_;
};

TEST(RingBinder, ActivationReachesTheControllerFirstAndRequestsCarryTheirValues)
{
    EventBus bus;
    RingTool panel;
    std::vector<std::string> log;
    FakeRingController controller(log);
    // Bound before the subscriptions below, which works because events are published when a signal
    // fires, not at bind.
    RingConnectionBinder::bind(&panel, &controller, &bus, nullptr);
    bus.subscribe<RingToolActivateRequestedEvent>([&](auto&) { log.push_back("activate"); });
    bus.subscribe<RingDeleteRequestedEvent>([&](auto& e) { log.push_back("delete " + std::to_string(e.ring)); });
    bus.subscribe<RingSelectRequestedEvent>([&](auto& e) { log.push_back("select " + std::to_string(e.ringId)); });
    bus.subscribe<RingConstrictionValueChangedEvent>(
        [&](auto& e) { log.push_back("constriction " + std::to_string(e.percent)); });
    bus.subscribe<RingEntryTransitionDistanceChangedEvent>(
        [&](auto& e) { log.push_back("entry " + std::to_string(e.value)); });
    bus.subscribe<RingFalloffTypeChangedEvent>([&](auto& e) { log.push_back("falloff " + std::to_string(e.index)); });
    bus.subscribe<RingSingleAddRequestedEvent>([&](auto&) { log.push_back("add"); });
    bus.subscribe<ApplyConstrictionRequestedEvent>([&](auto&) { log.push_back("apply"); });

    Q_EMIT panel.ringActivateRequested();
    // Goes to the controller alone; the expected log has no bus entry for it.
    Q_EMIT panel.ringDeactivateRequested();
    Q_EMIT panel.ringSelectionChanged(4);
    // Sent right after ring 4 was selected, yet the event carries -1 and not 4: the receiver has
    // to resolve the selection itself.
    Q_EMIT panel.removeSelectedRingRequested();
    Q_EMIT panel.constrictionValueChanged(12.5);
    Q_EMIT panel.entryTransitionDistanceChanged(7);
    Q_EMIT panel.falloffTypeChanged(2);
    Q_EMIT panel.addSingleRingRequested();
    Q_EMIT panel.applyConstrictionRequested();
    EXPECT_EQ(log, (std::vector<std::string>{"controller activate", "activate", "controller deactivate", "select 4",
                                             "delete -1", "constriction 12.500000", "entry 7", "falloff 2", "add",
                                             "apply"}))
        << "removal always names the selected ring (-1)";
}

TEST(RingBinder, WithoutControllerActivationStillPublishes)
{
    EventBus bus;
    RingTool panel;
    // The fake's type is named because a null pointer cannot supply it.
    RingConnectionBinder::bind<FakeRingController>(&panel, nullptr, &bus, nullptr);
    int activations = 0;
    bus.subscribe<RingToolActivateRequestedEvent>([&](auto&) { ++activations; });
    Q_EMIT panel.ringActivateRequested();
    // Has no controller to reach here and must pass without effect; the count of 1 belongs to the
    // activation.
    Q_EMIT panel.ringDeactivateRequested();
    EXPECT_EQ(activations, 1);
}

TEST(FlangeBinder, EdgePickSwitchesToolFirstAndRegionsComeFromTheWorkspacePanel)
{
    EventBus bus;
    // Held by pointer so that the test can destroy the workspace halfway through.
    auto workspace = std::make_unique<WorkspaceTemplate>();
    // Belongs to the workspace's toolbox, so it must not be used after the workspace is reset
    // below.
    FlangeTool* panel = workspace->toolbox()->flangeTool();
    FlangeConnectionBinder::bind(panel, &bus, workspace.get(), nullptr);
    std::vector<std::string> log;
    bus.subscribe<ActiveToolChangedEvent>([&](auto& e) { log.push_back("tool " + std::to_string(e.toolId)); });
    bus.subscribe<SelectFlangeEdgesRequestedEvent>([&](auto&) { log.push_back("select edges"); });
    bus.subscribe<ApplyFlangeRequestedEvent>([&](auto&) { log.push_back("apply"); });
    std::vector<FlangeRegionChangedEvent> regions;
    // Copies the event, because its contents are examined after publishing has ended.
    bus.subscribe<FlangeRegionChangedEvent>([&](auto& e) { regions.push_back(e); });

    Q_EMIT panel->selectEdgesRequested();
    Q_EMIT panel->applyFlangeRequested();
    // The tool switch to id 11 comes before the edge request, so the tool is current when the
    // request arrives. Applying publishes no second switch.
    EXPECT_EQ(log, (std::vector<std::string>{"tool 11", "select edges", "apply"}));

    // The signal has no arguments, so the regions and parameters in the event have to be read from
    // the panel at that moment. The checks below compare them with what the panel reports.
    Q_EMIT panel->regionChanged();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].regions.size(), panel->regions().size());
    EXPECT_EQ(regions[0].parameters.extensionLengthMm, panel->flangeParameters().extensionLengthMm);

    // A panel outliving its workspace no longer finds itself there.
    FlangeTool orphan;
    FlangeConnectionBinder::bind(&orphan, &bus, workspace.get(), nullptr);
    // The binding still holds what it was given for a workspace that is now gone. The next signal
    // must publish nothing, so the count stays at the 1 from the first panel.
    workspace.reset();
    Q_EMIT orphan.regionChanged();
    EXPECT_EQ(regions.size(), 1u);
}

TEST(VolumeBinder, ThicknessOverrideTable)
{
    // The first pair goes into bind, the second is what the thickness box must show afterwards. A
    // negative input stands for "not given".
    struct Case {
        double defaultMm, minimumMm, value, minimum;
    };
    // In the second row a default of 2.0 lies under the minimum of 3.0, so the box is raised to
    // 3.0. In the third row the missing minimum becomes 0, and the default of 4.0 stays as it is.
    const Case cases[] = {
        {4.0, 3.0, 4.0, 3.0},   // helmet design
        {2.0, 3.0, 3.0, 3.0},   // never below the minimum
        {4.0, -1.0, 4.0, 0.0},  // no minimum: 0
        {-1.0, -1.0, 3.0, 0.0}, // no override: the panel's defaults
    };
    // A fresh bus and panel for each row keep one row's limits from leaking into the next.
    for (const Case& c : cases) {
        EventBus bus;
        VolumeTool panel;
        VolumeConnectionBinder::bind(&panel, &bus, nullptr, nullptr, c.defaultMm, c.minimumMm);
        EXPECT_DOUBLE_EQ(panel.thicknessBox()->value(), c.value) << c.defaultMm << " " << c.minimumMm;
        EXPECT_DOUBLE_EQ(panel.thicknessBox()->minimum(), c.minimum);
        // The gradient box is held to the same minimum when a default is passed; the row without
        // an override is left out of this check.
        if (c.defaultMm > 0.0)
            EXPECT_DOUBLE_EQ(panel.gradientMinBox()->minimum(), c.minimum);
        EXPECT_GE(panel.gradientMinBox()->value(), c.minimum);
    }
}

class VolumeBinderTest : public ::testing::Test {
protected:
    // With 4.0 as default and 3.0 as minimum the panel starts at 4.0, which is the "thickness
    // 4.000000" expected on apply.
    void SetUp() override { VolumeConnectionBinder::bind(panel, &bus, &workspace, nullptr, 4.0, 3.0); }
    // Member order matters: the panel pointer is read from the workspace and so must follow it.
    // The bus comes first and is therefore destroyed last, after the workspace and its panel.
    EventBus bus;
    WorkspaceTemplate workspace;
    VolumeTool* panel = workspace.toolbox()->volumeTool();
};

TEST_F(VolumeBinderTest, ApplySendsTheCompleteSettingsBeforeTheRequest)
{
    std::vector<std::string> log;
    bus.subscribe<VolumeWallThicknessChangedEvent>(
        [&](auto& e) { log.push_back("thickness " + std::to_string(e.thickness)); });
    bus.subscribe<VolumeGradientModeEvent>([&](auto& e) {
        log.push_back("gradient " + std::to_string(e.enabled) + " " + std::to_string(e.minThickness) + " "
                      + std::to_string(e.maxThickness) + " " + std::to_string(e.falloff));
    });
    bus.subscribe<VolumeFinishChainModeEvent>([&](auto& e) { log.push_back("finish " + std::to_string(e.enabled)); });
    bus.subscribe<VolumeApplyRequestedEvent>([&](auto&) { log.push_back("apply"); });
    panel->gradientCheck()->setChecked(true);
    // Drops whatever ticking the box has published, so the log below holds just what applying
    // sends.
    log.clear();
    // Built from the boxes themselves, so the test does not depend on the gradient defaults. The
    // leading 1 is the enabled flag, a bool that std::to_string prints as a number.
    const std::string gradient = "gradient 1 " + std::to_string(panel->gradientMinBox()->value()) + " "
                                 + std::to_string(panel->gradientMaxBox()->value()) + " "
                                 + std::to_string(panel->gradientTransitionBox()->value());
    Q_EMIT panel->applyVolumeRequested();
    Q_EMIT panel->applyVolumeRequested(); // nothing changed: the same four again
    // Thickness, gradient and finish mode are sent before the request, so the receiver has the
    // full settings when it starts. The finish mode is sent even though it is off.
    const std::vector<std::string> once{"thickness 4.000000", gradient, "finish 0", "apply"};
    std::vector<std::string> twice = once;
    // Two clicks must give eight entries. Sending just changed values would leave the second run
    // with "apply" alone.
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(log, twice);
}

TEST_F(VolumeBinderTest, ApplyProgressAndResultReachThePanel)
{
    bus.publish(VolumeApplyStartedEvent{});
    EXPECT_FALSE(panel->thicknessBox()->isEnabled()) << "busy";
    bus.publish(VolumeApplyProgressEvent{40, "Thickening"});
    // The last progress was 40, so the 100 checked below has to come from the successful finish
    // itself.
    bus.publish(VolumeApplyFinishedEvent{true, ""});
    EXPECT_TRUE(panel->thicknessBox()->isEnabled());
    EXPECT_EQ(panel->progressBar()->value(), 100);

    bus.publish(VolumeApplyStartedEvent{});
    // A failure must also release the controls, or the user could not try again. Its message goes
    // to the status line unchanged.
    bus.publish(VolumeApplyFinishedEvent{false, "Boolean union failed"});
    EXPECT_TRUE(panel->thicknessBox()->isEnabled());
    EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("Boolean union failed"));
    EXPECT_TRUE(panel->statusLabel()->styleSheet().contains(QStringLiteral("#b91c1c"))) << "shown as an error";
}

// What the user should know of a shell that was built stays in the status
// line, in amber, until the next run or the next surface; a success without
// one leaves the line hidden, whatever an earlier run said there.
TEST_F(VolumeBinderTest, ANoticeBesideASuccessStaysInTheStatusLineUntilTheSurfaceChanges)
{
    const std::string notice = "Volume: the wall was built, but it is not yet a printable solid.";
    bus.publish(VolumeApplyStartedEvent {});
    // Carries both a message and a notice; the line must show the notice and not "Volume: 100%".
    bus.publish(VolumeApplyFinishedEvent {true, "Volume: 100%", 3.0, notice});
    EXPECT_TRUE(panel->thicknessBox()->isEnabled());
    // Read with isHidden, because isVisible is false for every widget of a window that was not
    // shown. Asserted before the text, which means little on a hidden label.
    ASSERT_FALSE(panel->statusLabel()->isHidden());
    EXPECT_EQ(panel->statusLabel()->text(), QString::fromStdString(notice));
    EXPECT_TRUE(panel->statusLabel()->styleSheet().contains(QStringLiteral("#b45309"))) << "shown as a warning";
    EXPECT_TRUE(panel->statusLabel()->wordWrap());

    // The start of a run takes the warning colour away again, so an old notice does not colour the
    // new busy text.
    bus.publish(VolumeApplyStartedEvent {});
    EXPECT_FALSE(panel->statusLabel()->styleSheet().contains(QStringLiteral("#b45309"))) << "a new run";
    // Finishes without a notice, so the line is hidden and the earlier text does not come back.
    bus.publish(VolumeApplyFinishedEvent {true, "Volume: 100%", 3.0});
    EXPECT_TRUE(panel->statusLabel()->isHidden());

    bus.publish(VolumeApplyStartedEvent {});
    bus.publish(VolumeApplyFinishedEvent {true, "Volume: 100%", 3.0, notice});
    // The notice speaks of the shell that was built; once another surface takes its place it no
    // longer applies.
    bus.publish(DefaultMeshSurfaceReplacedEvent {}); // undo
    EXPECT_TRUE(panel->statusLabel()->isHidden());
}

TEST_F(VolumeBinderTest, AFailureIsClearedWhenAScanArrives)
{
    // A new scan, or the surface that undo or redo puts back.
    for (const bool undo : {false, true}) {
        bus.publish(VolumeApplyStartedEvent {});
        bus.publish(VolumeApplyFinishedEvent {false, "Volume: failed (no mesh)"});
        // Makes sure the failure is showing first; otherwise the check for a hidden line after the
        // event would prove nothing.
        ASSERT_FALSE(panel->statusLabel()->isHidden());
        if (undo)
            bus.publish(DefaultMeshSurfaceReplacedEvent {});
        else
            bus.publish(DefaultMeshLoadedEvent {});
        EXPECT_TRUE(panel->statusLabel()->isHidden()) << undo;
        // The text is emptied as well as hidden, so showing the label later cannot bring the old
        // failure back.
        EXPECT_TRUE(panel->statusLabel()->text().isEmpty()) << undo;
    }

    bus.publish(VolumeApplyStartedEvent {}); // a run going on keeps its busy text
    // The same event that clears a finished failure must leave a running job alone, so the binding
    // has to tell the two states apart.
    bus.publish(DefaultMeshLoadedEvent {});
    EXPECT_FALSE(panel->statusLabel()->isHidden());
    EXPECT_EQ(panel->statusLabel()->text(), Lang::tr("volume_status_busy"));
}

TEST_F(VolumeBinderTest, CancelIsOfferedWhileBusyAndAsksTheToolToStop)
{
    int cancels = 0;
    bus.subscribe<VolumeCancelRequestedEvent>([&](auto&) { ++cancels; });
    EXPECT_TRUE(panel->cancelButton()->isHidden());
    bus.publish(VolumeApplyStartedEvent {});
    EXPECT_FALSE(panel->cancelButton()->isHidden());
    // Needed for the next step: click() does nothing on a disabled button.
    EXPECT_TRUE(panel->cancelButton()->isEnabled());
    panel->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    // A cancelled run ends as a failed finish, and that is what takes the button away again. The
    // click alone just publishes the request.
    bus.publish(VolumeApplyFinishedEvent {false, "Volume: cancelled"});
    EXPECT_TRUE(panel->cancelButton()->isHidden());
}

} // namespace
