// The head alignment and head slicer binders with a real bus, the real panels
// and a controller that records what reaches it.

#include "infrastructure/connections/HeadAlignmentConnectionBinder.h"
#include "infrastructure/connections/HeadSlicerConnectionBinder.h"

#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/HeadSlicerUiEvents.h"
#include "core/ToolEvents.h"
#include "shell/QmlBridge.h"
#include "support/EventRecorder.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "tools/headanalysis/HeadSlicerEvents.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using infrastructure::connections::HeadAlignmentConnectionBinder;
using infrastructure::connections::HeadSlicerConnectionBinder;

/// Records each operation of the head clinical controller that is called.
class RecordingHeadController : public QObject {
public:
    // Calls are kept in order, so comparing the whole vector catches a missing, an extra, a
    // doubled and a misplaced call alike.
    std::vector<std::string> calls;
    void note(std::string call) { calls.push_back(std::move(call)); }

    // The class shares no base but QObject with any other controller. The binders take the
    // controller type as a template argument, so these plain member functions only need names and
    // parameters the binders can call.
    void reapplySlicesAfterAlignment() { note("reapply"); }
    void onHeadAlignmentRequested(bool on) { note(on ? "align on" : "align off"); }
    void onHeadMarkerRequested(int type) { note("marker " + std::to_string(type)); }
    void onCoordinateAxesToggled(bool on) { note(on ? "axes on" : "axes off"); }
    void onWidgetAxesToggled(bool on) { note(on ? "corner axes on" : "corner axes off"); }
    // The cast cuts off decimals: 3.0 is logged as "size 3", and 3.7 would read the same. Tests
    // therefore have to pass whole numbers to the size and height operations.
    void onMarkerSizeChanged(double size) { note("size " + std::to_string(int(size))); }
    void onTranslateModeToggled(bool on) { note(on ? "translate on" : "translate off"); }
    void onHeadRotationRingsToggled(bool on) { note(on ? "rings on" : "rings off"); }
    void onResetMarkersRequested() { note("reset markers"); }

    void onAddLayerRequested(double z) { note("add " + std::to_string(int(z))); }
    void autoPopulateSlicesIfEmpty() { note("auto"); }
    void onRemoveLayerRequested(double z) { note("remove " + std::to_string(int(z))); }
    // Both heights go into one entry, old before new, so layerZChanged(30.0, 50.0) reads "move
    // 30>50" and swapped arguments would show.
    void onLayerZChanged(double from, double to)
    {
        note("move " + std::to_string(int(from)) + ">" + std::to_string(int(to)));
    }
    void onShowPlanesToggled(bool on) { note(on ? "planes on" : "planes off"); }
    void onLegendToggled(bool on) { note(on ? "legend on" : "legend off"); }
    void onFocusSliceRequested(double z) { note("focus " + std::to_string(int(z))); }
    void onUnfocusSliceRequested() { note("unfocus"); }
    void onEditModeToggled(bool on) { note(on ? "edit on" : "edit off"); }
    void onOverlayVisibilityChanged(const QString& key, bool on)
    {
        note("overlay " + key.toStdString() + (on ? " on" : " off"));
    }
    void onHeadSlicesReset() { note("slices reset"); }
};

TEST(HeadAlignmentConnectionBinder, AlignmentsResliceAndThePanelFollowsTheMidlineCheckAndMarkerResets)
{
    // The bridge is a single shared instance, so the language is set before the workspace builds
    // its panel. Otherwise the warning text compared below would depend on the language in force
    // before this test.
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
    EventBus bus;
    WorkspaceTemplate workspace;
    RecordingHeadController controller;
    HeadAlignmentTool* panel = workspace.toolbox()->headAlignmentTool();
    ASSERT_NE(panel, nullptr);
    HeadAlignmentConnectionBinder::bindBusSubscriptions(&bus, &controller, &workspace);

    // Two different events must each cause one reapply. With equal log entries, a handler bound to
    // only one of them shows up as a vector that is too short.
    bus.publish(AlignmentOperationCompletedEvent {});
    bus.publish(HeadAlignmentHistoryReplayedEvent {});
    EXPECT_EQ(controller.calls, (std::vector<std::string> {"reapply", "reapply"}));

    // The flag in the event decides whether the warning shows, and the number only fills its text,
    // with two decimals: 20.0 becomes "20.00 mm".
    bus.publish(HeadAlignmentMidlineCheckEvent {20.0, true});
    EXPECT_TRUE(panel->midlineWarningShown());
    EXPECT_TRUE(panel->midlineWarningText().contains("20.00 mm"));
    // Within tolerance: hidden, and the deviation shown last is kept.
    bus.publish(HeadAlignmentMidlineCheckEvent {3.0, false});
    EXPECT_FALSE(panel->midlineWarningShown());
    EXPECT_TRUE(panel->midlineWarningText().contains("20.00 mm"));

    // The click chooses the marker and onMarkerPlaced() reports it as set. The size is asserted
    // before the reset, so the empty list afterwards can only come from the event.
    panel->landmarkButton(3)->click();
    panel->onMarkerPlaced();
    ASSERT_EQ(panel->placedMarkers().size(), 1);
    bus.publish(HeadMarkersResetEvent {});
    EXPECT_TRUE(panel->placedMarkers().isEmpty());
    // Locals are destroyed in reverse order, so the controller and the workspace go before the
    // bus. Clearing here leaves no handler on the bus that could still refer to them.
    bus.clearSubscriptions();
}

TEST(HeadAlignmentConnectionBinder, WithoutControllerOrWorkspaceTheEventsChangeNothing)
{
    EventBus bus;
    WorkspaceTemplate workspace;
    // A bare nullptr gives the compiler nothing to deduce the controller type from, so it is
    // spelled out.
    HeadAlignmentConnectionBinder::bindBusSubscriptions<RecordingHeadController>(&bus, nullptr, nullptr);
    bus.publish(AlignmentOperationCompletedEvent {});
    // The workspace exists but was not handed to the binder, so its panel has to stay as it was.
    // The publications must also get through without touching the null controller.
    bus.publish(HeadAlignmentMidlineCheckEvent {20.0, true});
    EXPECT_FALSE(workspace.toolbox()->headAlignmentTool()->midlineWarningShown());
    bus.clearSubscriptions();
}

TEST(HeadAlignmentConnectionBinder, PanelRequestsReachTheControllerAndThePdfRequestStagesThePhotosFirst)
{
    EventBus bus;
    // The recorder stores the watched events in order of arrival, and labels() returns their names
    // in that order. This is what makes "first" in the test name checkable.
    testsupport::EventRecorder recorder(bus);
    recorder.watch<CranialManualPhotosStagedEvent>("staged").watch<CranialSinglePdfExportRequestedEvent>(
        "pdf");
    WorkspaceTemplate workspace;
    RecordingHeadController controller;
    HeadAlignmentTool* panel = workspace.toolbox()->headAlignmentTool();
    HeadAlignmentConnectionBinder::bind(panel, &controller, &bus, nullptr, &workspace, &workspace);

    // The signals are emitted straight from the panel, without clicking its widgets. The calls are
    // expected right after, with no event loop run, so these connections have to deliver at once.
    Q_EMIT panel->HeadAlignmentRequested(true);
    Q_EMIT panel->HeadMarkerRequested(4);
    Q_EMIT panel->ShowCoordinateAxesRequested(true);
    Q_EMIT panel->ShowWidgetAxesRequested(false);
    Q_EMIT panel->markerSizeChanged(3.0);
    Q_EMIT panel->translateModeToggled(true);
    Q_EMIT panel->rotationRingsToggled(false);
    Q_EMIT panel->resetMarkersRequested();
    EXPECT_EQ(controller.calls,
        (std::vector<std::string> {"align on", "marker 4", "axes on", "corner axes off", "size 3",
            "translate on", "rings off", "reset markers"}));

    // One signal has to give two events. The staged photos must precede the request, so that
    // whoever handles the request already has them.
    Q_EMIT panel->exportSinglePdfRequested();
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"staged", "pdf"}));
    EXPECT_FALSE(recorder.all<CranialSinglePdfExportRequestedEvent>().at(0).includeComparison);
}

TEST(HeadAlignmentConnectionBinder,
    WithoutControllerOnlyThePdfRequestIsWiredAndWithoutPhotoPageNothingIsStaged)
{
    EventBus bus;
    testsupport::EventRecorder recorder(bus);
    recorder.watch<CranialManualPhotosStagedEvent>("staged").watch<CranialSinglePdfExportRequestedEvent>(
        "pdf");
    HeadAlignmentTool panel;
    // No workspace, hence no photo capture page.
    HeadAlignmentConnectionBinder::bind<RecordingHeadController>(
        &panel, nullptr, &bus, nullptr, nullptr, nullptr);
    // These two signals have no controller to go to. The recorder would also show a staging event
    // caused by any of the three signals, so the single "pdf" entry rules that out too.
    Q_EMIT panel.HeadAlignmentRequested(true);
    Q_EMIT panel.resetMarkersRequested();
    Q_EMIT panel.exportSinglePdfRequested();
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"pdf"}));
}

/// A slicer service over an engine without a mesh: its table is empty, but
/// every publication is seen on the bus.
struct SlicerFixture {
    // The order of the members matters: the recorder is built from the bus, and since destruction
    // runs backwards, the bus outlives the recorder, the service, the panel and the controller.
    EventBus bus;
    testsupport::EventRecorder recorder {bus};
    HeadSlicerService service;
    HeadSlicerTool panel;
    RecordingHeadController controller;
    SlicerFixture() { recorder.watch<HeadSlicerSlicesReadyEvent>("table"); }
    // The binder gets a function that yields the service instead of the service itself. The lambda
    // holds this, so the fixture must stay at its address for as long as the binding is in use.
    HeadSlicerConnectionBinder::SlicerServiceFn serviceFn()
    {
        return [this] { return &service; };
    }
};

TEST(HeadSlicerConnectionBinder, PanelRequestsReachTheControllerAndRemovingOrMovingRepublishesTheTableLater)
{
    SlicerFixture f;
    HeadSlicerConnectionBinder::bind(&f.panel, &f.controller, &f.bus, f.serviceFn(), nullptr);
    Q_EMIT f.panel.addLayerRequested(40.0);
    Q_EMIT f.panel.autoSlicesRequested();
    Q_EMIT f.panel.showPlanesToggled(true);
    Q_EMIT f.panel.showCoordinateAxesToggled(false);
    Q_EMIT f.panel.legendToggled(false);
    Q_EMIT f.panel.focusSliceRequested(40.0);
    Q_EMIT f.panel.unfocusSliceRequested();
    Q_EMIT f.panel.headSlicerEditModeToggled(true);
    Q_EMIT f.panel.headSlicerOverlayVisibilityChanged(QStringLiteral("D1"), false);
    EXPECT_EQ(f.controller.calls,
        (std::vector<std::string> {"add 40", "auto", "planes on", "axes off", "legend off", "focus 40",
            "unfocus", "edit on", "overlay D1 off"}));
    // None of the nine requests publishes the table at once. A publication they had merely queued
    // would surface in the first round below, where exactly one is allowed.
    EXPECT_EQ(f.recorder.count<HeadSlicerSlicesReadyEvent>(), 0u);

    // Each name serves twice, as the log entry expected from the controller and as the label of a
    // failure.
    for (const auto& [name, emitIt] : std::vector<std::pair<std::string, std::function<void()>>> {
             {"remove 40", [&] { Q_EMIT f.panel.removeLayerRequested(40.0); }},
             {"move 30>50", [&] { Q_EMIT f.panel.layerZChanged(30.0, 50.0); }}}) {
        f.controller.calls.clear();
        // The count carries over between rounds: it is 0 before the removal and 1 before the move,
        // so each round is measured against its own start.
        const std::size_t before = f.recorder.count<HeadSlicerSlicesReadyEvent>();
        emitIt();
        // The controller changes the layers at once; the table follows in a later turn.
        EXPECT_EQ(f.controller.calls, std::vector<std::string> {name});
        EXPECT_EQ(f.recorder.count<HeadSlicerSlicesReadyEvent>(), before) << name;
        // The publication is queued, so it needs a turn of the event loop. Without this call the
        // count would stay at its old value.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.recorder.count<HeadSlicerSlicesReadyEvent>(), before + 1) << name;
    }
    f.bus.clearSubscriptions();
}

TEST(HeadSlicerConnectionBinder, SlicesResetEmptiesThePanelResetsTheControllerAndRepublishesTheTable)
{
    SlicerFixture f;
    HeadSlicerConnectionBinder::bind(&f.panel, &f.controller, &f.bus, f.serviceFn(), nullptr);
    // The row is put straight into the panel, so that the reset has something to empty.
    f.panel.addSliceRow(40.0);
    f.bus.publish(HeadSlicesResetEvent {});
    EXPECT_TRUE(f.panel.sliceHeights().isEmpty());
    EXPECT_EQ(f.controller.calls, std::vector<std::string> {"slices reset"});
    // No event loop runs here: after a reset the table is published within publish(), unlike after
    // a removal or a move.
    EXPECT_EQ(f.recorder.count<HeadSlicerSlicesReadyEvent>(), 1u);
    f.bus.clearSubscriptions();
}

TEST(HeadSlicerConnectionBinder, TheHeadAlignmentStateShowsOrHidesThePanelsWarning)
{
    SlicerFixture f;
    HeadSlicerConnectionBinder::bind(&f.panel, &f.controller, &f.bus, f.serviceFn(), nullptr);
    // The warning starts out shown, before any alignment state is known. isHidden() is asked
    // because the panel itself is never shown, and isVisible() would be false for its children in
    // either case.
    EXPECT_FALSE(f.panel.alignmentWarning->isHidden());
    f.bus.publish(HeadAlignmentStateChangedEvent {true});
    EXPECT_TRUE(f.panel.alignmentWarning->isHidden());
    f.bus.publish(HeadAlignmentStateChangedEvent {false});
    EXPECT_FALSE(f.panel.alignmentWarning->isHidden());
    f.bus.clearSubscriptions();
}

TEST(HeadSlicerConnectionBinder, WithoutBusOnlyThePanelIsWiredAndWithoutControllerNothing)
{
    SlicerFixture f;
    // The bus still exists in the fixture but is not given to the binder, so the reset published
    // below must not reach the panel and its row stays.
    HeadSlicerConnectionBinder::bind(&f.panel, &f.controller, nullptr, f.serviceFn(), nullptr);
    f.panel.addSliceRow(40.0);
    f.bus.publish(HeadSlicesResetEvent {});
    EXPECT_EQ(f.panel.sliceHeights().size(), 1);
    Q_EMIT f.panel.addLayerRequested(20.0);
    Q_EMIT f.panel.removeLayerRequested(20.0);
    // The loop is run so that a table publication queued by the removal would be counted. Without
    // a bus there must be none, although the controller still gets both calls.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controller.calls, (std::vector<std::string> {"add 20", "remove 20"}));
    EXPECT_EQ(f.recorder.count<HeadSlicerSlicesReadyEvent>(), 0u);

    HeadSlicerTool other;
    // Here the bus is present and the controller missing, and then not even the reset subscription
    // is made: the row added to the panel survives the event.
    HeadSlicerConnectionBinder::bind<RecordingHeadController>(
        &other, nullptr, &f.bus, f.serviceFn(), nullptr);
    other.addSliceRow(40.0);
    f.bus.publish(HeadSlicesResetEvent {});
    EXPECT_EQ(other.sliceHeights().size(), 1);
    f.bus.clearSubscriptions();
}

} // namespace
