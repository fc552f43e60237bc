/*
 * Connects the real flare, bridge and strap panels of a workspace to their binders and checks the
 * traffic in both directions. Outgoing, a test emits a panel signal and reads the events that
 * reach the buses; incoming, it publishes a tool event and reads the panel's widgets. The fixture
 * holds two buses and one shared text log, so the order of events can be compared even across
 * buses. Expectations directly follow each emit or publish with no event loop between them, so the
 * tests rely on delivery being synchronous. Every test must bind before it publishes, since a
 * panel hears nothing earlier.
 */
#include "infrastructure/connections/SplintBridgeConnectionBinder.h"
#include "infrastructure/connections/SplintFlareConnectionBinder.h"
#include "infrastructure/connections/SplintStrapConnectionBinder.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/Lang.h"
#include "support/ScriptedDialogProvider.h"
#include "tools/splint/SplintBridgeEvents.h"
#include "tools/splint/SplintFlareEvents.h"
#include "tools/splint/StrapSlotEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/SplintBridgeTool.h"
#include "ui/components/tools/SplintFlareTool.h"
#include "ui/components/tools/StrapSlotTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace infrastructure::connections;

namespace splint_edge_binders_test {

/// A bound bus that differs from the process-wide one, so a test sees which
/// bus each event went to. Tests of a round trip bind to the process-wide bus
/// (a null bus), as the program does.
class SplintEdgeBinderTest : public ::testing::Test {
protected:
    // The process-wide bus is replaced before the workspace is built, so anything that looks it up
    // during construction finds this test's bus and not one left by another test.
    void SetUp() override
    {
        EventBus::SetInstance(processBus);
        workspace = std::make_unique<WorkspaceTemplate>();
    }
    // Takes things down in the opposite order to SetUp: the workspace and its panels go while both
    // buses still exist, and only then is the process-wide instance cleared for the next test.
    void TearDown() override
    {
        workspace.reset();
        EventBus::SetInstance(nullptr);
    }
    // Appends one log entry for each event of type E: the prefix alone when no formatter is given,
    // otherwise prefix, a space and the formatted text, as in "split 5". Callers name E
    // explicitly, which is what lets a generic lambda convert to the std::function parameter. The
    // handler writes to the fixture's log through this, so it is tied to the fixture's lifetime.
    template <class E>
    void logOn(EventBus& bus, const std::string& prefix, std::function<std::string(const E&)> text = {})
    {
        bus.subscribe<E>([this, prefix, text](E& e) { log.push_back(prefix + (text ? " " + text(e) : "")); });
    }
    // Listens on both buses although a tool change is expected on at most one. A change sent to
    // the wrong bus then appears as an extra "process tool" entry and breaks the comparison with
    // the expected log.
    void logToolChanges()
    {
        const auto id = [](const ActiveToolChangedEvent& e) { return std::to_string(e.toolId); };
        logOn<ActiveToolChangedEvent>(bound, "bound tool", id);
        logOn<ActiveToolChangedEvent>(*processBus, "process tool", id);
    }
    SplintFlareTool* flare() const { return workspace->toolbox()->splintFlareTool(); }
    SplintBridgeTool* bridge() const { return workspace->toolbox()->splintBridgeTool(); }
    StrapSlotTool* strap() const { return workspace->toolbox()->strapSlotTool(); }

    // Handed to the binders by address. It is a member rather than a local so that it is still
    // alive when TearDown destroys the workspace.
    EventBus bound;
    // The fixture keeps its own reference, so the bus stays valid after TearDown has cleared the
    // process-wide instance.
    std::shared_ptr<EventBus> processBus = std::make_shared<EventBus>();
    std::unique_ptr<WorkspaceTemplate> workspace;
    // One list for all subscriptions, because separate lists would lose the order between a tool
    // change on one bus and the request on the other.
    std::vector<std::string> log;
};

// Reduces the panel's rows to their ids in row order, so a single comparison covers missing,
// surplus and misplaced rows.
std::vector<int> segmentIds(const SplintFlareTool& panel)
{
    std::vector<int> ids;
    for (const splintFlare::FlareSegment& s : panel.segments())
        ids.push_back(s.segmentId);
    return ids;
}

// Looks the button up by its translated label, passing the key through the same Lang::tr as the
// comparison needs, so the tests depend on no particular language. Returns the first match, or
// null when no button carries the text; callers assert on that before using it. The panel keeps
// ownership.
template <class Panel> QPushButton* buttonWithText(Panel* panel, const char* key)
{
    for (QPushButton* button : panel->template findChildren<QPushButton*>())
        if (button->text() == Lang::tr(key))
            return button;
    return nullptr;
}

/// The panel's status line: the label the progress bar sits under.
QLabel* statusLine(QWidget* panel, const QString& text)
{
    // Only an exact match counts, so the lookup doubles as an assertion: null means that no label
    // in the panel shows this text at the moment.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// Searches the style sheet for the literal colour string. The same red written in another form
// would not be recognised, so this must change together with the panel's error colour.
bool isRed(const QLabel* label)
{
    return label->styleSheet().contains(QStringLiteral("#b91c1c"));
}

} // namespace splint_edge_binders_test

using splint_edge_binders_test::buttonWithText;
using splint_edge_binders_test::isRed;
using splint_edge_binders_test::segmentIds;
using splint_edge_binders_test::SplintEdgeBinderTest;
using splint_edge_binders_test::statusLine;

// Only activation brings a tool change. It goes to the bound bus and must come before the request,
// while the requests themselves are expected on the process-wide bus even though the binder was
// given another one.
TEST_F(SplintEdgeBinderTest, FlareRequestsFollowTheActivationsToolChangeOnTheProcessBus)
{
    SplintFlareConnectionBinder::bind(flare(), &bound, workspace.get(), nullptr);
    logToolChanges();
    logOn<SplintFlareActivateRequestedEvent>(*processBus, "activate");
    // Adding and editing share one event type and differ by mode: adding gives "pick 1 -1", with
    // -1 in place of a segment id, and editing segment 2 gives "pick 2 2".
    logOn<FlareSegmentPickRequestedEvent>(*processBus, "pick",
        [](const auto& e) { return std::to_string(e.mode) + " " + std::to_string(e.segmentId); });
    logOn<FlareSegmentArcFlippedEvent>(*processBus, "flip",
        [](const auto& e) { return std::to_string(e.segmentId) + " " + std::to_string(e.arcShortWay); });
    logOn<FlareSegmentSplitStartRequestedEvent>(
        *processBus, "split", [](const auto& e) { return std::to_string(e.segmentId); });
    logOn<FlareSegmentSplitCommitRequestedEvent>(*processBus, "commit");
    logOn<FlareSegmentSplitCancelRequestedEvent>(*processBus, "cancel");
    // std::to_string prints a double with six decimals, so 2.5 is logged as 2.500000, while the
    // integer pass counts appear as they are.
    logOn<ApplyFlareSegmentsRequestedEvent>(*processBus, "apply", [](const auto& e) {
        return std::to_string(e.segments.size()) + " " + std::to_string(e.params.falloffK) + " "
            + std::to_string(e.params.smoothingPasses) + " " + std::to_string(e.params.rimSmoothingPasses);
    });

    // The signals are emitted directly rather than through button clicks, so the binder is tested
    // apart from the panel's own rules on when a button may be used.
    Q_EMIT flare()->splintFlareActivateRequested();
    Q_EMIT flare()->addSegmentByPickingRequested();
    Q_EMIT flare()->editSegmentEndpointsRequested(2);
    Q_EMIT flare()->flipSegmentArcRequested(3, false);
    Q_EMIT flare()->splitSegmentRequested(5);
    Q_EMIT flare()->splitCommitRequested();
    Q_EMIT flare()->splitCancelRequested();
    // An empty list goes out as it is: whether to flare nothing is the tool's call.
    Q_EMIT flare()->applySegmentsRequested({}, 2.5, 3, 4);

    const std::vector<std::string> expected {"bound tool 37", "activate", "pick 1 -1", "pick 2 2", "flip 3 0",
        "split 5", "commit", "cancel", "apply 0 2.500000 3 4"};
    EXPECT_EQ(log, expected);
}

// Binds with a null bus, so requests and the tool's answers share the process-wide bus. That
// closes the loop needed here: the panel asks for a deletion, and the resulting event comes back
// to remove the row.
TEST_F(SplintEdgeBinderTest, FlareSegmentListFollowsTheToolAndDeleteReachesTheToolBeforeThePanel)
{
    // The tool subscribed when the tools registered, before any binder.
    std::vector<std::string> tool;
    // Records how many rows the panel has at the moment the event arrives. A count that still
    // includes the row being deleted proves that this handler ran before the panel changed.
    processBus->subscribe<FlareSegmentRemovedEvent>([&](FlareSegmentRemovedEvent& e) {
        tool.push_back("remove " + std::to_string(e.segmentId) + " with "
            + std::to_string(flare()->segments().size()) + " rows");
    });
    processBus->subscribe<SplintFlareSegmentsClearedEvent>([&](SplintFlareSegmentsClearedEvent&) {
        tool.push_back("clear with " + std::to_string(flare()->segments().size()) + " rows");
    });
    SplintFlareConnectionBinder::bind(flare(), nullptr, workspace.get(), nullptr);

    // Ids 3, 4 and 5 get ring indexes 13, 14 and 15, so a mix-up of id, ring index and row
    // position would show in the checks below.
    for (int id : {3, 4, 5})
        processBus->publish(FlareSegmentAddedEvent {id, id + 10, 120, 0.2, 0.4, 0.6, 18.0, 7.0});
    ASSERT_EQ(segmentIds(*flare()), (std::vector<int> {3, 4, 5}));
    // Row 1 holds segment 4, hence ring index 4 + 10 = 14. Rows are read by position, whereas the
    // events address segments by id.
    EXPECT_EQ(flare()->segments().at(1).ringIndex, 14);
    EXPECT_DOUBLE_EQ(flare()->segments().at(1).angleDeg, 18.0);
    EXPECT_DOUBLE_EQ(flare()->segments().at(1).offsetMm, 7.0);
    // The middle value selects the endpoint: 0 sets startIdx to 10 and 1 sets endIdx to 40, both
    // on segment 3 in row 0.
    processBus->publish(FlareSegmentEndpointSetEvent {3, 0, 10});
    processBus->publish(FlareSegmentEndpointSetEvent {3, 1, 40});
    EXPECT_EQ(flare()->segments().at(0).startIdx, 10);
    EXPECT_EQ(flare()->segments().at(0).endIdx, 40);

    // The panel removes no row itself: the row goes through the binder's own subscription.
    Q_EMIT flare()->deleteSegmentRequested(4);
    EXPECT_EQ(segmentIds(*flare()), (std::vector<int> {3, 5}));
    // The visible list is checked as well as the segment data, since the two could drift apart.
    EXPECT_EQ(flare()->findChild<QListWidget*>()->count(), 2);

    QPushButton* addEdge = buttonWithText(flare(), "splint_flare_add_edge_btn");
    ASSERT_NE(addEdge, nullptr);
    // While a split is in progress no new edge may be added; the button must come back when the
    // mode ends, or the user would be stuck.
    processBus->publish(FlareSplitModeChangedEvent {true, 3, 1});
    EXPECT_FALSE(addEdge->isEnabled());
    processBus->publish(FlareSplitModeChangedEvent {false, 3, 0});
    EXPECT_TRUE(addEdge->isEnabled());

    Q_EMIT flare()->clearAllSegmentsRequested();
    EXPECT_TRUE(flare()->segments().empty());
    // The deletion was seen with all 3 rows still present. It left 2, and the clear was likewise
    // seen before the panel emptied itself.
    const std::vector<std::string> expected {"remove 4 with 3 rows", "clear with 2 rows"};
    EXPECT_EQ(tool, expected);
}

// Runs a start, progress and completion sequence on the bound bus and checks the status text, bar
// and Apply button after each stage.
TEST_F(SplintEdgeBinderTest, FlareRunShowsProgressAndOnlyANonEmptyFailureAsAnError)
{
    SplintFlareConnectionBinder::bind(flare(), &bound, workspace.get(), nullptr);
    auto* bar = flare()->findChild<QProgressBar*>();
    QPushButton* apply = buttonWithText(flare(), "splint_flare_apply_btn");
    // Both pointers are dereferenced from here on, so a missing widget has to end the test at this
    // point.
    ASSERT_TRUE(bar && apply);

    // Starting locks Apply, which prevents a second run during the first, and puts the
    // zero-percent text in the status line.
    bound.publish(SplintFlareStartedEvent {});
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_NE(statusLine(flare(), Lang::tr("splint_flare_status_fmt").arg(0)), nullptr);
    bound.publish(SplintFlareProgressEvent {40, "Flaring rims"});
    EXPECT_EQ(bar->value(), 40);
    EXPECT_NE(statusLine(flare(), QStringLiteral("Flaring rims")), nullptr);

    // One completion and what the panel should show for it. The field shown is also the key by
    // which the status label is found.
    struct Case {
        bool success;
        std::string message;
        QString shown;
        int percent;
        bool red;
    };
    // A failure without a message keeps the neutral zero-percent text, uncoloured. A failure with
    // a message shows it in red at 0, and a success shows its message at 100.
    const std::vector<Case> cases {
        {false, "", Lang::tr("splint_flare_status_fmt").arg(0), 0, false},
        {false, "No open edge", QStringLiteral("No open edge"), 0, true},
        {true, "Flared", QStringLiteral("Flared"), 100, false},
    };
    // The order of the cases matters: the success follows the red failure, so a colour left over
    // from the previous run would fail the last case.
    for (const Case& c : cases) {
        bound.publish(SplintFlareStartedEvent {});
        bound.publish(SplintFlareCompletedEvent {c.success, c.message});
        QLabel* status = statusLine(flare(), c.shown);
        ASSERT_NE(status, nullptr) << c.message;
        EXPECT_EQ(bar->value(), c.percent) << c.message;
        EXPECT_EQ(isRed(status), c.red) << c.message;
        EXPECT_TRUE(apply->isEnabled()) << c.message;
    }
}

// The tool changes of both buses are logged only to prove their absence: the expected list holds
// no "tool" entry at all.
TEST_F(SplintEdgeBinderTest, BridgeRequestsCarryNoToolChangeAndItsStatesReachThePanel)
{
    SplintBridgeConnectionBinder::bind(bridge(), &bound, workspace.get(), nullptr);
    logToolChanges();
    logOn<BridgeSegmentPickRequestedEvent>(
        *processBus, "pick", [](const auto& e) { return std::to_string(e.mode); });
    logOn<SplintBridgePreviewRequestedEvent>(*processBus, "preview",
        [](const auto& e) { return std::to_string(e.resolutionN) + " " + std::to_string(e.leanStrength); });
    logOn<ApplySplintBridgeRequestedEvent>(*processBus, "apply",
        [](const auto& e) { return std::to_string(e.resolutionN) + " " + std::to_string(e.leanStrength); });
    logOn<SplintBridgeClearRequestedEvent>(*processBus, "clear");

    Q_EMIT bridge()->pickEdgesRequested();
    Q_EMIT bridge()->previewRequested(12, 0.4);
    // A resolution of 0 must pass through unchanged as "apply 0 0.750000"; the binder neither
    // replaces nor rejects it.
    Q_EMIT bridge()->applyRequested(0, 0.75);
    Q_EMIT bridge()->clearRequested();
    const std::vector<std::string> expected {"pick 1", "preview 12 0.400000", "apply 0 0.750000", "clear"};
    EXPECT_EQ(log, expected);

    // The first value names the side. After 0 only segment A is ready, and 1 then completes the
    // pair, which shows that the sides are tracked separately.
    bound.publish(BridgeSegmentSelectedEvent {0, false});
    EXPECT_TRUE(bridge()->segmentAReady());
    EXPECT_FALSE(bridge()->segmentBReady());
    bound.publish(BridgeSegmentSelectedEvent {1, true});
    EXPECT_TRUE(bridge()->segmentBReady());
    bound.publish(SplintBridgeCompletedEvent {false, "Bridge: the two edges touch"});
    EXPECT_NE(statusLine(bridge(), QStringLiteral("Bridge: the two edges touch")), nullptr);
}

// Activation, each pick and turning edit mode on are preceded by a switch to tool 41. Editing,
// removing, clearing, applying, changing the cut or add mode, choosing a slot and turning edit
// mode off send their request without one.
TEST_F(SplintEdgeBinderTest, StrapRequestsSwitchToTheStrapToolWhereThePickOrEditingNeedsIt)
{
    SplintStrapConnectionBinder::bind(strap(), &bound, workspace.get(), nullptr);
    logToolChanges();
    // A bool is promoted to int by std::to_string, so it is logged as 1 or 0.
    const auto bit = [](bool b) { return std::to_string(b); };
    logOn<StrapSlotActivateRequestedEvent>(*processBus, "activate");
    logOn<StrapSlotPickModeStartRequestedEvent>(*processBus, "pick");
    logOn<StrapSlotEditRequestedEvent>(*processBus, "edit", [](const auto& e) {
        return std::to_string(e.slotIndex) + " " + std::to_string(e.lengthMm) + " "
            + std::to_string(e.widthMm) + " " + std::to_string(e.extrusionMm) + " "
            + std::to_string(e.rotationDeg);
    });
    logOn<StrapSlotRemoveRequestedEvent>(
        *processBus, "remove", [](const auto& e) { return std::to_string(e.slotIndex); });
    logOn<StrapSlotClearAllRequestedEvent>(*processBus, "clear");
    logOn<ApplyStrapSlotsRequestedEvent>(
        *processBus, "apply", [bit](const auto& e) { return bit(e.addMode); });
    logOn<StrapSlotCutAddModeChangedEvent>(
        *processBus, "mode", [bit](const auto& e) { return bit(e.addMode); });
    logOn<StrapSlotEditModeChangedEvent>(
        *processBus, "edit mode", [bit](const auto& e) { return bit(e.enabled); });
    logOn<StrapSlotActiveSlotChangedEvent>(
        *processBus, "active", [](const auto& e) { return std::to_string(e.slotIndex); });

    Q_EMIT strap()->activateRequested();
    Q_EMIT strap()->pickSlotRequested();
    Q_EMIT strap()->pickSlotRequested(); // the tool is already active: switched again all the same
    Q_EMIT strap()->slotEditRequested(1, 30.0, 5.0, 2.0, 45.0);
    Q_EMIT strap()->slotRemoveRequested(2);
    Q_EMIT strap()->clearAllRequested();
    Q_EMIT strap()->applyRequested(true);
    Q_EMIT strap()->modeChanged(true);
    // Off comes before on so that the log shows the difference: "edit mode 0" stands alone, while
    // "edit mode 1" follows a "bound tool 41".
    Q_EMIT strap()->editModeToggled(false);
    Q_EMIT strap()->editModeToggled(true);
    Q_EMIT strap()->activeSlotChanged(3);

    const std::vector<std::string> expected {"bound tool 41", "activate", "bound tool 41", "pick",
        "bound tool 41", "pick", "edit 1 30.000000 5.000000 2.000000 45.000000", "remove 2", "clear",
        "apply 1", "mode 1", "edit mode 0", "bound tool 41", "edit mode 1", "active 3"};
    EXPECT_EQ(log, expected);
}

// With a null bus the panel hears its own requests again. Showing a state that arrived as an event
// must therefore not emit editModeToggled, or the panel would answer every event with another one.
TEST_F(SplintEdgeBinderTest, StrapEditModeTogglesFollowTheToolWithoutAnEcho)
{
    // The tool turns editing off again when a pick starts, with the same event.
    std::vector<bool> seenByTool;
    processBus->subscribe<StrapSlotEditModeChangedEvent>(
        [&](StrapSlotEditModeChangedEvent& e) { seenByTool.push_back(e.enabled); });
    // Publishes from within a delivery, so the bus and the panel must cope with an edit mode event
    // nested inside the pick request.
    processBus->subscribe<StrapSlotPickModeStartRequestedEvent>([&](StrapSlotPickModeStartRequestedEvent&) {
        processBus->publish(StrapSlotEditModeChangedEvent {false});
    });
    SplintStrapConnectionBinder::bind(strap(), nullptr, workspace.get(), nullptr);
    QPushButton* editMode = buttonWithText(strap(), "strap_slot_edit_mode_btn");
    ASSERT_NE(editMode, nullptr);
    // Attached before the click so that the user's own toggle is counted; a later echo would raise
    // the count above 1.
    QSignalSpy toggled(strap(), &StrapSlotTool::editModeToggled);

    editMode->click();
    EXPECT_TRUE(editMode->isChecked());
    // The request makes the handler above publish false, and the button must already be unchecked
    // when the emit returns.
    Q_EMIT strap()->pickSlotRequested();
    EXPECT_FALSE(editMode->isChecked());
    processBus->publish(StrapSlotEditModeChangedEvent {true});
    EXPECT_TRUE(editMode->isChecked());

    EXPECT_EQ(toggled.count(), 1); // the user's click only
    // True comes from the click, false from the nested publish at the pick, and the last true from
    // the direct publish. An echo would add entries.
    EXPECT_EQ(seenByTool, (std::vector<bool> {true, false, true}));
}

// Rows are addressed by slot index, so an update is valid only for an index the list already has.
TEST_F(SplintEdgeBinderTest, StrapRowsFollowTheToolAndAnUpdateBeyondTheListChangesNothing)
{
    SplintStrapConnectionBinder::bind(strap(), &bound, workspace.get(), nullptr);
    auto* list = strap()->findChild<QListWidget*>();
    auto* slider = strap()->findChild<QSlider*>();
    const QList<LengthSpinBox*> boxes = strap()->findChildren<LengthSpinBox*>();
    ASSERT_TRUE(list && slider && boxes.size() == 3);
    // Counts edits sent by the panel. Loading values into the boxes and the slider must not look
    // like user input, so it has to stay at 0 through all updates.
    QSignalSpy edits(strap(), &StrapSlotTool::slotEditRequested);

    bound.publish(StrapSlotAddedEvent {0, {1.0, 2.0, 3.0}, 25.0, 4.0});
    bound.publish(StrapSlotAddedEvent {1, {4.0, 5.0, 6.0}, 25.0, 4.0});
    ASSERT_EQ(list->count(), 2);
    // A newly added slot becomes the current row, which is why the update of slot 1 below is also
    // visible in the slider.
    EXPECT_EQ(list->currentRow(), 1);
    const QString firstRow = list->item(0)->text();

    bound.publish(StrapSlotUpdatedEvent {1, {4.0, 5.0, 6.0}, 32.0, 6.0, 3.0, 44.6});
    EXPECT_NE(list->item(1)->text(), firstRow);
    EXPECT_DOUBLE_EQ(list->item(1)->data(StrapSlotTool::kLengthRole).toDouble(), 32.0);
    // The slider holds whole degrees, so 44.6 is shown rounded as 45 and not cut to 44.
    EXPECT_EQ(slider->value(), 45);
    const QString updated = list->item(1)->text();

    // Index 5 lies beyond the two rows. Its values differ from the current ones throughout, so any
    // part of it that was applied, such as the rotation of 10, would show in the checks.
    bound.publish(StrapSlotUpdatedEvent {5, {0.0, 0.0, 0.0}, 80.0, 9.0, 5.0, 10.0});
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), firstRow);
    EXPECT_EQ(list->item(1)->text(), updated);
    EXPECT_EQ(slider->value(), 45);
    EXPECT_EQ(edits.count(), 0) << "showing the tool's values sent them back";

    bound.publish(StrapSlotListResetEvent {});
    EXPECT_EQ(list->count(), 0);
}

// Runs three applications on one slot: a failure without text, a failure with text, then a
// success. The slot must survive both failures so the user can try again.
TEST_F(SplintEdgeBinderTest, StrapApplyEmptiesTheListOnlyOnSuccess)
{
    SplintStrapConnectionBinder::bind(strap(), &bound, workspace.get(), nullptr);
    auto* list = strap()->findChild<QListWidget*>();
    auto* bar = strap()->findChild<QProgressBar*>();
    QPushButton* apply = buttonWithText(strap(), "strap_slot_apply_btn");
    ASSERT_TRUE(list && bar && apply);
    bound.publish(StrapSlotAddedEvent {0, {0.0, 0.0, 0.0}, 25.0, 4.0});

    bound.publish(StrapSlotApplyStartedEvent {});
    EXPECT_FALSE(apply->isEnabled());
    bound.publish(StrapSlotApplyProgressEvent {60, "Cutting slots"});
    EXPECT_EQ(bar->value(), 60);

    // An empty text leaves the neutral zero-percent status in place, and Apply is released even
    // though the run failed.
    bound.publish(StrapSlotApplyFinishedEvent {false, 0, ""});
    QLabel* status = statusLine(strap(), Lang::tr("strap_slot_status_fmt").arg(0));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(isRed(status)) << "an empty failure text showed as an error";
    EXPECT_EQ(list->count(), 1);
    EXPECT_TRUE(apply->isEnabled());

    bound.publish(StrapSlotApplyStartedEvent {});
    bound.publish(StrapSlotApplyFinishedEvent {false, 0, "Slot outside the shell"});
    // The label is looked up again by its new text, which also proves that the message is shown
    // word for word.
    status = statusLine(strap(), QStringLiteral("Slot outside the shell"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(isRed(status));
    EXPECT_EQ(list->count(), 1);

    bound.publish(StrapSlotApplyStartedEvent {});
    bound.publish(StrapSlotApplyFinishedEvent {true, 1, "1 slot applied"});
    // Success fills the bar and empties the list, since the slots are now part of the result and a
    // second run must not repeat them.
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(list->count(), 0);
}

// The alert has to be finished within publish itself, so each count is checked immediately after
// its event.
TEST_F(SplintEdgeBinderTest, AddSlotsWaitingForTheWallAreExplainedInsideTheDelivery)
{
    // Must exist before the first event is published, because it records each alert in asked for
    // the checks below.
    testsupport::ScopedDialogProvider dialogs;
    SplintStrapConnectionBinder::bind(strap(), &bound, workspace.get(), nullptr);

    bound.publish(StrapSlotAddRequiresVolumeEvent {false});
    ASSERT_EQ(dialogs->asked.size(), 1u) << "the alert had not closed when the delivery returned";
    bound.publish(StrapSlotAddRequiresVolumeEvent {true});
    ASSERT_EQ(dialogs->asked.size(), 2u);
    // The event's flag selects the wording: false gives the "requires volume" caption and text,
    // true the "deferred" caption with a warning icon.
    EXPECT_EQ(dialogs->asked[0].caption, Lang::tr("strap_slot_add_requires_volume_title"));
    EXPECT_EQ(dialogs->asked[0].text, Lang::tr("strap_slot_add_requires_volume_msg"));
    EXPECT_EQ(dialogs->asked[1].caption, Lang::tr("strap_slot_add_deferred_title"));
    EXPECT_EQ(dialogs->asked[1].icon, QMessageBox::Warning);
}

// A null panel must make bind do nothing. The workspace's real panels still exist, so they can
// show that the events published afterwards reached no one.
TEST_F(SplintEdgeBinderTest, WithoutAPanelNothingIsSubscribed)
{
    SplintFlareConnectionBinder::bind(nullptr, &bound, workspace.get(), nullptr);
    SplintBridgeConnectionBinder::bind(nullptr, &bound, workspace.get(), nullptr);
    SplintStrapConnectionBinder::bind(nullptr, &bound, workspace.get(), nullptr);

    bound.publish(FlareSegmentAddedEvent {1, 0, 50, 0.0, 0.0, 0.0, 15.0, 8.0});
    bound.publish(BridgeSegmentSelectedEvent {0, false});
    bound.publish(StrapSlotAddedEvent {0, {0.0, 0.0, 0.0}, 25.0, 4.0});
    EXPECT_TRUE(flare()->segments().empty());
    EXPECT_FALSE(bridge()->segmentAReady());
    EXPECT_EQ(strap()->findChild<QListWidget*>()->count(), 0);
}
