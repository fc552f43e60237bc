/*
 * Checks that each connection binder carries a panel's signals out as bus events, and carries
 * state events back into the panel held by the workspace's toolbox. Two buses run side by side:
 * the one passed to bind() and the process-wide one. A test binds first, attaches loggers, then
 * emits panel signals by hand and compares the shared log, so both the chosen bus and the order of
 * events are checked. The opposite direction publishes on the bound bus and reads widgets found by
 * object name, type, text or style. Several tests also bind without a panel, or destroy the
 * workspace and publish again.
 */
#include "infrastructure/connections/AfoAlignConnectionBinder.h"
#include "infrastructure/connections/AnchorExtensionConnectionBinder.h"
#include "infrastructure/connections/LegEdgeCurlConnectionBinder.h"
#include "infrastructure/connections/LimbLengtheningConnectionBinder.h"
#include "infrastructure/connections/MoldConnectionBinder.h"
#include "infrastructure/connections/ToeCapConnectionBinder.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "tools/lowerextremity/AfoAlignEvents.h"
#include "tools/lowerextremity/AnchorExtensionEvents.h"
#include "tools/lowerextremity/AnchorExtensionHandler.h"
#include "tools/lowerextremity/LegEdgeCurlStatusEvents.h"
#include "tools/lowerextremity/LegEdgeStepEvents.h"
#include "tools/lowerextremity/LimbLengtheningEvents.h"
#include "tools/lowerextremity/ToeCapEvents.h"
#include "tools/mould/MoldEvents.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/AfoAlignTool.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/AnchorExtensionTool.h"
#include "ui/components/tools/LegEdgeCurlTool.h"
#include "ui/components/tools/LimbLengtheningTool.h"
#include "ui/components/tools/MoldTool.h"
#include "ui/components/tools/ToeCapTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <vtkActor.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace infrastructure::connections;

namespace lowerlimb_binders_test {

/// A bound bus that differs from the process-wide one, so a test sees which
/// bus each event went to.
class LowerLimbBinderTest : public ::testing::Test {
protected:
    // The process-wide bus is installed before the workspace is built, so whatever asks for the
    // instance during construction already gets this one.
    void SetUp() override
    {
        EventBus::SetInstance(processBus);
        workspace = std::make_unique<WorkspaceTemplate>();
    }
    // Reverses SetUp: the workspace goes first, while a process-wide bus is still installed, and
    // only then is the instance cleared so that the next test starts without it.
    void TearDown() override
    {
        workspace.reset();
        EventBus::SetInstance(nullptr);
    }
    // Appends one line to the log for each event of type E that reaches the given bus. With a text
    // function the line is the prefix, a blank and the text; without one it is the prefix alone.
    // Loggers on both buses write to the same vector, which makes the order between the buses
    // visible.
    template <class E>
    void logOn(EventBus& bus, const std::string& prefix, std::function<std::string(const E&)> text = {})
    {
        bus.subscribe<E>([this, prefix, text](E& e) { log.push_back(prefix + (text ? " " + text(e) : "")); });
    }
    // The panels belong to the workspace, so these accessors must not be called once a test has
    // reset it.
    MoldTool* mold() const { return workspace->toolbox()->moldTool(); }
    LegEdgeCurlTool* curl() const { return workspace->toolbox()->legEdgeCurlTool(); }

    EventBus bound;
    // The fixture keeps its own reference, so this bus stays alive even after a test installs a
    // different instance.
    std::shared_ptr<EventBus> processBus = std::make_shared<EventBus>();
    std::unique_ptr<WorkspaceTemplate> workspace;
    std::vector<std::string> log;
};

// std::to_string prints a double with six decimals, so 6.5 becomes "6.500000". The expected log
// lines are written in that form.
std::string num(double v)
{
    return std::to_string(v);
}

/// Stands for the editing controller: counts its two alignment slots.
class FakeAlignController : public QObject {
public:
    // The class declares no Q_OBJECT, so these two are ordinary member functions. They can be
    // reached through a member pointer or a direct call, but not by a slot name given as a string.
    void onAlignToolActivateRequested() { ++activations; }
    void onApplyAlignRequested() { ++applies; }
    int activations = 0;
    int applies = 0;
};

// Searches the panel's children at all depths and returns the first label whose whole text is
// equal, or null if there is none. Only the text is compared, so a hidden label matches too.
QLabel* visibleTextLabel(QWidget* panel, const QString& text)
{
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

} // namespace lowerlimb_binders_test

using lowerlimb_binders_test::FakeAlignController;
using lowerlimb_binders_test::LowerLimbBinderTest;
using lowerlimb_binders_test::num;
using lowerlimb_binders_test::visibleTextLabel;

// The tool switch belongs on the bound bus and the mould's own requests on the process-wide one.
// The loggers "process tool" and "activate on bound bus" listen on the opposite bus and have no
// line in the expected log, so an event sent to the wrong bus fails the comparison.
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
    // Writes the number of values first, so an empty list still leaves a trace: {} gives "trim
    // params 0", and {10.0, 2.5} gives "trim params 2 10.000000 2.500000".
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
    // The whole vector is compared, so a missing, repeated or reordered event fails. The first
    // signal accounts for two lines, the tool switch and then the activation; each later signal
    // accounts for one. The bool true prints as "side 1".
    EXPECT_EQ(log,
        (std::vector<std::string> {"bound tool 54", "activate", "params 6.500000 9.000000 4", "side 1",
            "type 1", "trim params 0", "trim params 2 10.000000 2.500000", "pick", "undo", "redo", "generate",
            "apply", "confirm", "back", "clear"}));

    // Requests follow the process-wide bus as it is when the panel asks.
    auto later = std::make_shared<EventBus>();
    // The panel was bound while processBus was installed. A binder that remembered that bus would
    // publish there, and the count below would stay at 0.
    EventBus::SetInstance(later);
    int applies = 0;
    later->subscribe<MoldApplyRequestedEvent>([&](auto&) { ++applies; });
    Q_EMIT mold()->applyRequested();
    EXPECT_EQ(applies, 1);
}

// No panel is handed to bind(), so the states can reach the widgets only by way of the workspace.
TEST_F(LowerLimbBinderTest, MouldStatesReachTheWorkspacePanelAlsoWhenBoundWithoutOne)
{
    MoldConnectionBinder::bind(nullptr, &bound, workspace.get(), nullptr);
    MoldTool* panel = mold();
    auto* generate = panel->findChild<QPushButton*>(QStringLiteral("tutorial.mold.generateButton"));
    auto* pick = panel->findChild<QPushButton*>(QStringLiteral("tutorial.mold.pickLandmarksButton"));
    auto* apply = panel->findChild<QPushButton*>(QStringLiteral("tutorial.mold.applyButton"));
    auto* progress = panel->findChild<QProgressBar*>();
    // The buttons are found by object name, and a renamed one comes back as null. Stopping here
    // keeps the lines below from dereferencing it.
    ASSERT_TRUE(generate && pick && apply && progress);

    bound.publish(MoldTrimLineReadyEvent {true, "ready", 5, 3, true});
    EXPECT_TRUE(generate->isEnabled());
    // The first flag stays true in both events while the button goes from enabled to disabled, so
    // the button cannot be following that flag alone. What changes is the count, from 5 to 1
    // against 3, and the last flag.
    bound.publish(MoldTrimLineReadyEvent {true, "pick more", 1, 3, false});
    EXPECT_FALSE(generate->isEnabled());

    // Only 2 is the leg kind; every other value selects the AFO texts.
    for (const auto& [kind, key] :
        std::vector<std::pair<int, const char*>> {{2, "leg_lines_pick_ref"}, {1, "ort_mold_pick_landmarks"},
            {0, "ort_mold_pick_landmarks"}, {7, "ort_mold_pick_landmarks"}}) {
        // Kind 2 comes first, so kind 1 proves that the text also switches back. For 0 and 7 the
        // text has to stay as it is.
        bound.publish(MoldTrimLineKindEvent {kind});
        EXPECT_EQ(pick->text(), Lang::tr(key)) << "kind " << kind;
    }

    bound.publish(MoldLoopStateChangedEvent {true});
    EXPECT_TRUE(apply->isEnabled());
    bound.publish(MoldLoopStateChangedEvent {false});
    EXPECT_FALSE(apply->isEnabled());

    bound.publish(MoldApplyStartedEvent {});
    // A QProgressBar whose minimum and maximum are both 0 draws a moving busy indicator instead of
    // a percentage.
    EXPECT_EQ(progress->maximum(), 0) << "busy shows an indeterminate bar";
    // isHidden() reports the widget's own hide state. The workspace is never shown in this test,
    // so isVisible() would be false for the button in either case and would prove nothing.
    EXPECT_TRUE(apply->isHidden()) << "only the computing row shows while busy";
    bound.publish(MoldApplyFinishedEvent {true, ""});
    EXPECT_FALSE(apply->isHidden());
    bound.publish(MoldPreviewControlsVisibleEvent {true});
    EXPECT_TRUE(apply->isHidden()) << "the preview leaves only confirm and back";

    // A workspace that is gone is not reached, and nothing fails.
    workspace.reset();
    // No assertion follows because publishing is itself the check: a handler that still used a
    // plain pointer to the workspace would touch freed memory here.
    bound.publish(MoldTrimLineReadyEvent {true, "late", 3, 3, true});
    bound.publish(MoldApplyStartedEvent {});
}

// Unlike the mould, this panel sends its requests on the bound bus and leaves the active tool
// alone. The "tool" logger is attached only to catch a switch, and the expected log has no line
// for one.
TEST_F(LowerLimbBinderTest, EdgeCurlRequestsGoToTheBoundBusWithoutAToolSwitch)
{
    LegEdgeCurlConnectionBinder::bind(curl(), &bound, nullptr, workspace.get());
    // One generic lambda serves the four segment events, since each has a loop and an index. The
    // loggers capture it by reference, so these events may be published only while the test body
    // is running.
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
    // Only the apply event is counted on the process-wide bus; it stands as the sample that
    // requests are not sent to both buses.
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
    // Loop comes before index in each segment line: segmentAngleChanged(1, 2, -30.0) has to arrive
    // as "angle 1 2 -30.000000", so swapped arguments would show.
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
    // Builds three segments in loop 0. The last flag is true for index 0 alone, in agreement with
    // activeLoop and activeIndex above.
    for (int index = 0; index < 3; ++index)
        status.segments.push_back({0, index, 10.0, 8.0, 50.0, index == 0});
    bound.publish(LegEdgeBoundaryCountEvent {1});
    bound.publish(status);
    // Counts the frames directly under the scroll area's content widget, one for each segment row.
    // The search must not go deeper: QLabel is itself a QFrame, so labels inside a row would be
    // counted as rows.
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
    // Looks through all labels of the panel, because the warning label is not addressed by an
    // object name. One match is enough.
    for (QLabel* label : curl()->findChildren<QLabel*>())
        warned = warned || label->text() == Lang::tr("leg_edge_curl_no_open_edge");
    EXPECT_TRUE(warned);

    workspace.reset();
    // The same status that built rows before is published again with the workspace destroyed; the
    // test passes if the handler does nothing with it.
    bound.publish(status);
}

// The foot alignment panel and the general one replace each other, so for each name one of the two
// must be hidden and the other not.
TEST_F(LowerLimbBinderTest, OnlyTheAfoAndInsoleWorkspacesShowTheFootAlignmentPanel)
{
    Toolbox* toolbox = workspace->toolbox();
    AfoAlignConnectionBinder::bindPanelSwitch(toolbox->afoAlignTool(), &bound, workspace.get());
    // The names are compared exactly: "AFO " with a trailing blank, "afo" in lower case and an
    // empty name all select the general panel. Allowed and refused names alternate at first, so
    // the panels have to switch in both directions.
    for (const auto& [name, afo] : std::vector<std::pair<std::string, bool>> {{"AFO", true},
             {"Lower Extremity", false}, {"Insoles", true}, {"AFO ", false}, {"afo", false}, {"", false}}) {
        bound.publish(WorkspaceSelectedEvent {name});
        EXPECT_EQ(toolbox->afoAlignTool()->isHidden(), !afo) << '"' << name << '"';
        EXPECT_EQ(toolbox->alignTool()->isHidden(), afo) << '"' << name << '"';
    }

    // Without the panel nothing is subscribed.
    EventBus other;
    // This relies on the loop above ending with a refused name, which leaves the foot alignment
    // panel hidden. If the null binding had subscribed to this bus, publishing "AFO" would bring
    // the panel back and the last check would fail.
    AfoAlignConnectionBinder::bindPanelSwitch(nullptr, &other, workspace.get());
    other.publish(WorkspaceSelectedEvent {"AFO"});
    EXPECT_TRUE(toolbox->afoAlignTool()->isHidden());
}

// Two binders share the bound bus here. Only the picks switch the tool; align, clear, apply and
// parameter changes must not add a "tool" line.
TEST_F(LowerLimbBinderTest, FootPicksSwitchToTheirToolBeforeTheRequest)
{
    Toolbox* toolbox = workspace->toolbox();
    FakeAlignController controller;
    AfoAlignConnectionBinder::bind(toolbox->afoAlignTool(), &bound, workspace.get(), &controller, nullptr);
    ToeCapConnectionBinder::bind(toolbox->toeCapTool(), &bound, workspace.get(), nullptr);
    logOn<ActiveToolChangedEvent>(bound, "tool", [](const auto& e) { return std::to_string(e.toolId); });
    logOn<ActiveToolChangedEvent>(*processBus, "tool on process bus");
    logOn<AfoAlignPickPointRequestedEvent>(
        *processBus, "afo pick", [](const auto& e) { return std::to_string(e.index); });
    logOn<AfoAlignApplyRequestedEvent>(*processBus, "afo align");
    logOn<AfoAlignClearRequestedEvent>(*processBus, "afo clear");
    logOn<ToeCapPickPointRequestedEvent>(
        *processBus, "toe pick", [](const auto& e) { return std::to_string(e.role); });
    logOn<ToeCapParamsChangedEvent>(
        *processBus, "toe params", [](const auto& e) { return num(e.cutOffsetMm) + " " + num(e.bandMm); });
    logOn<ToeCapApplyRequestedEvent>(*processBus, "toe apply");
    logOn<ToeCapClearRequestedEvent>(*processBus, "toe clear");

    AfoAlignTool* afo = toolbox->afoAlignTool();
    Q_EMIT afo->pickFirstMetatarsalRequested();
    Q_EMIT afo->pickFifthMetatarsalRequested();
    Q_EMIT afo->pickHeelRequested();
    Q_EMIT afo->alignRequested();
    Q_EMIT afo->clearRequested();
    ToeCapTool* toe = toolbox->toeCapTool();
    Q_EMIT toe->pickHeelRequested();
    Q_EMIT toe->pickFirstMetatarsalRequested();
    // The default shape parameters are passed along but not logged. The line shows only 2.5
    // arriving as the cut offset and 12.0 as the band.
    Q_EMIT toe->paramsChanged(toecap::ToeCapShapeParams {}, 2.5, 12.0);
    Q_EMIT toe->applyRequested();
    Q_EMIT toe->clearRequested();
    // Each pick leaves two lines, with the tool change on the bound bus ahead of the request on
    // the process-wide one. The numbers follow the point and not the order of clicking: heel is 2
    // and first metatarsal is 0 in both tools, and fifth metatarsal is 1 in the alignment tool.
    EXPECT_EQ(log,
        (std::vector<std::string> {"tool 59", "afo pick 0", "tool 59", "afo pick 1", "tool 59", "afo pick 2",
            "afo align", "afo clear", "tool 53", "toe pick 2", "tool 53", "toe pick 0",
            "toe params 2.500000 12.000000", "toe apply", "toe clear"}));

    // The fine-tune buttons go straight to the controller, and only when there is one.
    Q_EMIT afo->gizmoActivateRequested();
    Q_EMIT afo->gizmoApplyRequested();
    EXPECT_EQ(controller.activations, 1);
    EXPECT_EQ(controller.applies, 1);
    // A second panel is bound without a controller. Its fine-tune signal must have no effect,
    // neither a call on the earlier controller nor a log line, while its picks still work as
    // usual.
    AfoAlignTool loose;
    AfoAlignConnectionBinder::bind(&loose, &bound, workspace.get(), nullptr, nullptr);
    log.clear();
    Q_EMIT loose.gizmoActivateRequested();
    Q_EMIT loose.pickHeelRequested();
    EXPECT_EQ(controller.activations, 1);
    EXPECT_EQ(log, (std::vector<std::string> {"tool 59", "afo pick 2"}));
}

TEST_F(LowerLimbBinderTest, AfoAlignmentStatesReachTheWorkspacePanel)
{
    AfoAlignTool* panel = workspace->toolbox()->afoAlignTool();
    AfoAlignConnectionBinder::bind(panel, &bound, workspace.get(), nullptr, nullptr);
    auto* first = panel->findChild<QPushButton*>(QStringLiteral("tutorial.afoAlign.pickM1Button"));
    auto* fifth = panel->findChild<QPushButton*>(QStringLiteral("tutorial.afoAlign.pickM5Button"));
    auto* heel = panel->findChild<QPushButton*>(QStringLiteral("tutorial.afoAlign.pickHeelButton"));
    auto* align = panel->findChild<QPushButton*>(QStringLiteral("tutorial.afoAlign.alignButton"));
    ASSERT_TRUE(first && fifth && heel && align);
    // Gives one digit for each button in the order first, fifth, heel, so "010" means that only
    // the fifth metatarsal button is checked.
    const auto checked = [&] {
        return std::to_string(first->isChecked()) + std::to_string(fifth->isChecked())
            + std::to_string(heel->isChecked());
    };
    // At most one button may be checked. Index 3 comes right after 0 has checked a button, so it
    // proves that an index outside 0 to 2 clears the selection; -1 must then leave it cleared.
    for (const auto& [index, expected] : std::vector<std::pair<int, std::string>> {
             {1, "010"}, {2, "001"}, {0, "100"}, {3, "000"}, {-1, "000"}}) {
        bound.publish(AfoAlignPendingEvent {index});
        EXPECT_EQ(checked(), expected) << "pending " << index;
    }
    // The loop ended with nothing checked. The heel is made pending again so that "000" after the
    // marker event shows a real change.
    bound.publish(AfoAlignPendingEvent {2});
    bound.publish(AfoAlignMarkerPlacedEvent {2});
    EXPECT_EQ(checked(), "000");

    // Each arg() call fills the lowest numbered placeholder left in the translated text, so the
    // two calls insert the two counts of 3.
    const QString sentence = Lang::tr("ort_afo_align_points_picked").arg(3).arg(3);
    bound.publish(AfoAlignStateChangedEvent {3, 3, true, ""});
    EXPECT_TRUE(align->isEnabled());
    EXPECT_NE(visibleTextLabel(panel, sentence), nullptr) << "the points sentence alone, no trailing blanks";
    // The counts stay at 3 and 3 while the flag turns false, so the align button follows the flag
    // and not the counts. A reason is joined to the sentence by two blanks; the empty reason
    // before it must add none.
    bound.publish(AfoAlignStateChangedEvent {3, 3, false, "Points too close"});
    EXPECT_FALSE(align->isEnabled());
    EXPECT_NE(visibleTextLabel(panel, sentence + "  Points too close"), nullptr);

    // Bound without a panel nothing is subscribed; a gone workspace is not reached.
    EventBus other;
    // The align button is still disabled from the previous event. A subscription made despite the
    // null panel would enable it through the next publish.
    AfoAlignConnectionBinder::bind(nullptr, &other, workspace.get(), nullptr, nullptr);
    other.publish(AfoAlignStateChangedEvent {3, 3, true, ""});
    EXPECT_FALSE(align->isEnabled());
    workspace.reset();
    bound.publish(AfoAlignPendingEvent {1});
}

TEST_F(LowerLimbBinderTest, ToeCapToolFollowsOnlyCrossingsOfItsStep)
{
    // Places toe_cap at index 2. The numbers in the cases below refer to this list, where 4 is one
    // past the end and -1 lies before the start.
    workspace->setSteps({"import", "afo_align", "toe_cap", "export"});
    ToeCapConnectionBinder::bind(workspace->toolbox()->toeCapTool(), &bound, workspace.get(), nullptr);
    logOn<ToeCapActivateRequestedEvent>(bound, "on");
    logOn<ToeCapDeactivateRequestedEvent>(bound, "off");
    logOn<ToeCapActivateRequestedEvent>(*processBus, "on (process bus)");
    // Events are due only when the step is entered or left. {2, 2} gives a single "on"; {2, 3, 1}
    // gives "off" at 3 and nothing more at 1; {2, -1, -1} treats -1 as being elsewhere and reports
    // it once; {2, 3, 2} switches on again on return.
    const std::vector<std::pair<std::vector<int>, std::vector<std::string>>> cases {
        {{0, 1, 3}, {}},
        {{2, 2}, {"on"}},
        {{2, 3, 1}, {"on", "off"}},
        {{2, -1, -1}, {"on", "off"}},
        {{2, 4}, {"on", "off"}},
        {{2, 3, 2}, {"on", "off", "on"}},
    };
    for (const auto& [steps, expected] : cases) {
        log.clear();
        for (int step : steps)
            Q_EMIT workspace->stepChanged(step);
        EXPECT_EQ(log, expected) << "from step " << steps.front();
        // Leaves the toe cap step so that the next case starts from outside it. Any "off" this
        // causes comes after the comparison and is wiped by the clear at the top of the loop.
        Q_EMIT workspace->stepChanged(0);
    }
}

TEST_F(LowerLimbBinderTest, ToeCapStatesReachTheWorkspacePanel)
{
    ToeCapTool* panel = workspace->toolbox()->toeCapTool();
    ToeCapConnectionBinder::bind(panel, &bound, workspace.get(), nullptr);
    auto* apply = panel->findChild<QPushButton*>(QStringLiteral("tutorial.toeCap.applyButton"));
    auto* heel = panel->findChild<QPushButton*>(QStringLiteral("tutorial.toeCap.pickHeelButton"));
    auto* prefill = panel->findChild<QLabel*>(QStringLiteral("tutorial.toeCap.prefillLabel"));
    ASSERT_TRUE(apply && heel && prefill);

    // The button needs a requirement above zero that is met: 4 of 3 is enough, 2 of 3 is not, and
    // 3 of 0 stays disabled even though 3 is larger than 0.
    for (const auto& [set, required, ready] :
        std::vector<std::tuple<int, int, bool>> {{3, 3, true}, {2, 3, false}, {3, 0, false}, {4, 3, true}}) {
        bound.publish(ToeCapPointsStateEvent {set, required});
        EXPECT_EQ(apply->isEnabled(), ready) << set << " of " << required;
    }
    // The heel button has to become checked here, so that the marker event for 2 below has
    // something to uncheck.
    bound.publish(ToeCapPrefillStateEvent {2, true, 2});
    EXPECT_TRUE(heel->isChecked());
    EXPECT_EQ(prefill->text(), Lang::tr("ort_toecap_prefilled_insoles"));
    EXPECT_FALSE(prefill->isHidden());
    bound.publish(ToeCapMarkerPlacedEvent {2});
    EXPECT_FALSE(heel->isChecked());
    bound.publish(ToeCapPrefillStateEvent {0, false, -1});
    EXPECT_TRUE(prefill->isHidden());

    // The failure message is expected word for word, without translation or added text.
    bound.publish(ToeCapApplyFinishedEvent {false, "The cap does not reach the foot"});
    EXPECT_NE(visibleTextLabel(panel, "The cap does not reach the foot"), nullptr);
}

TEST_F(LowerLimbBinderTest, SocketToolRequestsGoToTheBoundBusWithoutAToolSwitch)
{
    Toolbox* toolbox = workspace->toolbox();
    AnchorExtensionConnectionBinder::bind(toolbox->anchorExtensionTool(), &bound, nullptr, workspace.get());
    LimbLengtheningConnectionBinder::bind(toolbox->limbLengtheningTool(), &bound, nullptr, workspace.get());
    logOn<ActiveToolChangedEvent>(bound, "tool");
    logOn<AnchorExtensionActivateRequestedEvent>(bound, "anchor on");
    logOn<TranslateAnchorExtensionRequestedEvent>(
        bound, "anchor move", [](const auto& e) { return std::to_string(e.enabled); });
    logOn<ApplyAnchorExtensionRequestedEvent>(bound, "anchor apply");
    logOn<AnchorExtensionXSizeChangedEvent>(bound, "x", [](const auto& e) { return num(e.value); });
    logOn<AnchorExtensionYSizeChangedEvent>(bound, "y", [](const auto& e) { return num(e.value); });
    logOn<AnchorExtensionOffsetZChangedEvent>(bound, "z", [](const auto& e) { return num(e.value); });
    logOn<LimbLengtheningCutHeightChangedEvent>(
        bound, "cut", [](const auto& e) { return num(e.heightFromBaseMm); });
    logOn<LimbLengtheningAmountChangedEvent>(bound, "gap", [](const auto& e) { return num(e.gapMm); });
    logOn<ApplyLimbLengtheningRequestedEvent>(bound, "ll apply");
    logOn<ResetLimbLengtheningRequestedEvent>(bound, "ll reset");
    int onProcessBus = 0;
    // Both apply requests share one counter on the process-wide bus, and it has to stay at 0.
    processBus->subscribe<ApplyLimbLengtheningRequestedEvent>([&](auto&) { ++onProcessBus; });
    processBus->subscribe<ApplyAnchorExtensionRequestedEvent>([&](auto&) { ++onProcessBus; });

    AnchorExtensionTool* anchor = toolbox->anchorExtensionTool();
    Q_EMIT anchor->anchorExtensionActivateRequested();
    Q_EMIT anchor->translateAnchorExtensionRequested(true);
    Q_EMIT anchor->xSizeChanged(40.0);
    Q_EMIT anchor->ySizeChanged(30.0);
    Q_EMIT anchor->offsetZChanged(-5.0);
    Q_EMIT anchor->applyAnchorExtensionRequested();
    LimbLengtheningTool* lengthening = toolbox->limbLengtheningTool();
    Q_EMIT lengthening->cutHeightChanged(120.0);
    Q_EMIT lengthening->lengtheningChanged(15.0);
    Q_EMIT lengthening->applyRequested();
    Q_EMIT lengthening->resetRequested();
    // Activation alone accounts for the first three lines: both sizes, 20 each, are sent before
    // "anchor on", so a listener knows them by the time it handles the request. The z offset is
    // not sent along; its line comes from the later signal.
    EXPECT_EQ(log,
        (std::vector<std::string> {"x 20.000000", "y 20.000000", "anchor on", "anchor move 1", "x 40.000000",
            "y 30.000000", "z -5.000000", "anchor apply", "cut 120.000000", "gap 15.000000", "ll apply",
            "ll reset"}));
    EXPECT_EQ(onProcessBus, 0);

    // The built size reaches the size boxes without being echoed as a request.
    log.clear();
    // Writing a value into a spin box normally emits its change signal. Here that would come back
    // as "x" and "y" requests, so the log has to stay empty while the boxes are updated.
    bound.publish(AnchorExtensionInitialSizeEvent {44.0, 36.0});
    EXPECT_TRUE(log.empty());
    bool sized = false;
    // Looks for the first of the two sizes in any spin box of the panel. Whole numbers such as 44
    // are exact as doubles, so plain equality works.
    for (QDoubleSpinBox* box : anchor->findChildren<QDoubleSpinBox*>())
        sized = sized || box->value() == 44.0;
    EXPECT_TRUE(sized);
}

// Runs the chain with the real handler in place of a logger: button click, panel signal, binder,
// bus, handler, built block.
TEST_F(LowerLimbBinderTest, EnablingTheAnchorPlacesTheBlockAtTheSizesShown)
{
    // A limb 300 mm long on its open distal end; no adapter model, so the block is a box.
    MeshModule scene;
    scene.getMeshHandler()->setMesh(
        "default", Mesh(testsupport::MeshFactory::openCylinder(40.0, 300.0, 48, 60)));
    CommandManager commands;
    QTemporaryDir noAdapter;
    // The handler is given plain pointers to the bus, the scene and the command manager. It is
    // declared after them so that it is destroyed before them.
    AnchorExtensionHandler handler(AnchorExtensionToolContext {
        &bound, &scene, &commands, nullptr, {}, {}, {}, noAdapter.path().toStdString()});
    // The handler must be listening before the click, because the sizes and the activation are
    // published at that moment.
    handler.subscribeToEvents();
    AnchorExtensionTool* panel = workspace->toolbox()->anchorExtensionTool();
    AnchorExtensionConnectionBinder::bind(panel, &bound, nullptr, workspace.get());

    QPushButton* enable = nullptr;
    // The button is identified by its translated caption, so the test works in whichever language
    // is loaded.
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->text() == Lang::tr("dlg_anchor_activate"))
            enable = button;
    ASSERT_NE(enable, nullptr);
    enable->click();
    // Must stop on failure, since the preview's block is read below. The check directly after the
    // click also requires the placement to happen within the click itself.
    ASSERT_TRUE(handler.placed);
    EXPECT_DOUBLE_EQ(panel->xSizeMm(), 20.0) << "the shown size is the size built";
    EXPECT_DOUBLE_EQ(panel->ySizeMm(), 20.0);
    double b[6];
    // VTK fills the bounds as xmin, xmax, ymin, ymax, zmin, zmax. The first two differences are
    // thus the block's width in x and y, which must match the 20 mm shown in the panel.
    handler.preview().blockActor()->GetBounds(b);
    EXPECT_NEAR(b[1] - b[0], 20.0, 1e-6);
    EXPECT_NEAR(b[3] - b[2], 20.0, 1e-6);
}

TEST_F(LowerLimbBinderTest, AnchorStatusChoosesTextAndKindAlsoWhenBoundWithoutAPanel)
{
    AnchorExtensionConnectionBinder::bind(nullptr, &bound, nullptr, workspace.get());
    AnchorExtensionTool* panel = workspace->toolbox()->anchorExtensionTool();
    // The status label is recognised by its style sheet, which must equal one of these two. The
    // same strings then tell which kind was chosen.
    const QString warning = calloutLabelStyle(false, QStringLiteral("warning"));
    const QString info = calloutLabelStyle(false, QStringLiteral("info"));
    // One status event and its expected outcome: state and key are published, while shown and
    // warning describe the label afterwards.
    struct Case {
        const char* state;
        const char* key;
        QString shown;
        bool warning;
    };
    // "applied" shows its own text as info even when a key is given. "placed" does so only without
    // a key; with one it shows the key's text as a warning. "blocked" is a warning in both cases
    // and takes its text from the key.
    for (const Case& c : std::vector<Case> {
             {"placed", "", Lang::tr("anchor_status_placed"), false},
             {"placed", "anchor_status_applied", Lang::tr("anchor_status_applied"), true},
             {"applied", "anchor_status_placed", Lang::tr("anchor_status_applied"), false},
             {"blocked", "anchor_status_placed", Lang::tr("anchor_status_placed"), true},
             {"blocked", "", Lang::tr(""), true},
         }) {
        bound.publish(AnchorExtensionStatusEvent {c.state, c.key});
        QLabel* status = nullptr;
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->styleSheet() == warning || label->styleSheet() == info)
                status = label;
        ASSERT_NE(status, nullptr) << c.state << " / " << c.key;
        EXPECT_EQ(status->text(), c.shown) << c.state << " / " << c.key;
        EXPECT_EQ(status->styleSheet(), c.warning ? warning : info) << c.state << " / " << c.key;
        // The label is expected to be hidden exactly when its text is empty, so that no empty
        // coloured box remains.
        EXPECT_EQ(status->isHidden(), c.shown.isEmpty()) << c.state << " / " << c.key;
    }
}

TEST_F(LowerLimbBinderTest, LengtheningRangeAndResultReachTheWorkspacePanel)
{
    LimbLengtheningConnectionBinder::bind(nullptr, &bound, nullptr, workspace.get());
    LimbLengtheningTool* panel = workspace->toolbox()->limbLengtheningTool();
    auto* slider = panel->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    // The slider counts in tenths of a millimetre. A limit of 0.1 mm gives a maximum of 1, the
    // smallest range that can still be moved; below, 400.0 gives 4000 and the position 150.0 gives
    // 1500.
    bound.publish(LimbLengtheningRangeEvent {0.1, 0.05, 0.0});
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 1);
    bound.publish(LimbLengtheningRangeEvent {400.0, 150.0, 20.0});
    EXPECT_EQ(slider->maximum(), 4000);
    EXPECT_EQ(slider->value(), 1500);

    // On failure the third field is a translation key and not finished text. An anchor key is used
    // merely because its translation is easy to look up.
    bound.publish(LimbLengtheningApplyFinishedEvent {false, 0.0, "anchor_status_placed"});
    EXPECT_NE(visibleTextLabel(panel, Lang::tr("anchor_status_placed")), nullptr);
    bound.publish(LimbLengtheningApplyFinishedEvent {true, 12.5, ""});
    // On success the text comes from the amount, with 12.5 formatted by the shared millimetre
    // helper and inserted into the translated sentence.
    EXPECT_NE(
        visibleTextLabel(panel, Lang::tr("ll_status_applied").arg(ortivex::measure::mmValue(12.5))), nullptr);
}
