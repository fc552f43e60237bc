// The hole tool on an open dome shell without a viewport: preview over the
// whole shell or inside drawn regions, the cut on its worker (queued through
// a hand-pumped dispatcher) under the mesh operation gate and the history
// lease, failures that change nothing, and the region editing.

#include "tools/hsd/HsdHoleHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/QtMainThreadDispatcher.h"
#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "scene/Lang.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "support/BadInputMeshes.h"
#include "support/EventRecorder.h"
#include "support/HeldWorker.h"
#include "support/HelmetShellFixtures.h"
#include "support/QueuedDispatcher.h"
#include "support/RecordingSceneView.h"
#include "support/TestUtils.h"
#include "tools/crop/CropSpline.h"
#include "tools/common/MeshOperationGate.h"
#include "tools/hsd/HsdHoleEvents.h"
#include "tools/region/RegionSelectMarkerCommands.h"
#include "viewport/CustomInteractorStyle.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

using HoleVec3 = std::array<double, 3>;
using testsupport::EventRecorder;

// holeDome() sets nothing but the top latitude, so this has to agree with the radius openDome()
// uses by default. If the two differ, the points from onHoleDome() lie off the shell and the tests
// click beside it.
constexpr double kHoleDomeRadius = 70.0; // the dome's radius, mm

/// An open hemispherical shell (equator to 80° latitude): two rims.
vtkSmartPointer<vtkPolyData> holeDome()
{
    testsupport::DomeParams p;
    p.latMaxDeg = 80.0;
    return testsupport::openDome(p);
}

/// The dome's point at latitude `latDeg` and azimuth `azDeg`.
HoleVec3 onHoleDome(double latDeg, double azDeg)
{
    const double lat = latDeg * M_PI / 180.0, az = azDeg * M_PI / 180.0;
    // Plain spherical coordinates with z up. For instance latitude 30, azimuth 0 gives (60.6, 0,
    // 35).
    return {kHoleDomeRadius * std::cos(lat) * std::cos(az), kHoleDomeRadius * std::cos(lat) * std::sin(az),
        kHoleDomeRadius * std::sin(lat)};
}

double holeDistance(const HoleVec3& a, const HoleVec3& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

/// Runs the worker on the calling thread, so everything it posts waits in
/// the queued dispatcher until the test pumps it.
std::future<void> runHoleWorkerInline(std::function<void()> job)
{
    // The job runs to its end before a future exists, so the future handed back is ready and
    // waiting on it cannot block. An exception from the job would leave through the launcher call
    // itself, not through the future.
    job();
    std::promise<void> done;
    done.set_value();
    return done.get_future();
}

/// A cut that removes the mesh's first triangle: fast and recognisable.
vtkSmartPointer<vtkPolyData> cutFirstCellOnly(vtkPolyData* work, const HoleParams&,
    const std::vector<HoleRegionInput>&, const std::function<void(int)>& progress, const std::atomic<bool>*)
{
    // The cut test expects exactly these two percentages, in this order, so a change here has to
    // be made there as well.
    progress(10);
    progress(40);
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The copy keeps the caller's mesh whole, since DeleteCell changes the poly data it is called
    // on.
    out->DeepCopy(work);
    // DeleteCell needs the cell table that BuildCells makes, and it only marks the cell. The count
    // falls by one only after RemoveDeletedCells has compacted the arrays, and the tests measure
    // that count.
    out->BuildCells();
    out->DeleteCell(0);
    out->RemoveDeletedCells();
    return out;
}

// Each test gets a fresh fixture with its own bus, gate and history. The tests built on a table of
// cases also call SetUp themselves once per case. That renews the mesh and the handler but keeps
// the command stack, the gate, the dispatcher and the recorded events, so those tests compare undo
// counts with a value taken beforehand and clear the events after each case.
class HsdHoleHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The mesh and the context are filled in before the handler is built, because the handler
        // is given the context's address. On a repeated call this also puts back a good dome after
        // a case that erased or spoiled it.
        module.getMeshHandler()->setMesh("default", Mesh(holeDome()));
        context.commands = &commands;
        context.bus = &bus;
        context.meshModule = &module;
        context.dispatcher = &dispatcher;
        context.gate = &gate;
        context.sceneView = &view;
        context.style = style;
        // On a repeated SetUp the new handler is constructed first, and only then does the
        // assignment destroy the old one. Hooks set on the old handler, such as a launcher or a
        // cut job, go with it, so a test has to set them again.
        handler = std::make_unique<HsdHoleHandler>(&context);
        // With this launcher a request's worker job is over when publish() returns, but its
        // results still sit in the dispatcher. A test can therefore look at the state in between
        // without any thread, and then pump.
        handler->setWorkerLauncherForTesting(&runHoleWorkerInline);
        handler->setCutJobForTesting(&cutFirstCellOnly);
        handler->subscribeToEvents();
        // The recorder belongs to the fixture and not to the handler, so its watches outlast a
        // renewed handler and are registered only once.
        if (watching_)
            return; // SetUp again inside a table of cases
        watching_ = true;
        events.watch<HsdHolePreviewReadyEvent>("preview")
            .watch<HsdHoleApplyStartedEvent>("started")
            .watch<HsdHoleApplyProgressEvent>("progress")
            .watch<HsdHoleApplyBlockedEvent>("blocked")
            .watch<HsdHoleApplyFinishedEvent>("finished")
            .watch<HsdHoleRegionListChangedEvent>("list")
            .watch<OverlayHintRequestedEvent>("hint")
            .watch<HistoryMutationRejectedEvent>("rejected");
    }

    /// Generate, and the layout's result taken over (its worker runs inline).
    void generate()
    {
        bus.publish(HsdHoleGenerateRequestedEvent {});
        dispatcher.runAll();
    }
    // Throws when no mesh is stored under "default", so a test that erases the mesh has to look
    // for it before calling this.
    vtkPolyData* surface() { return module.getMeshHandler()->meshes.at("default")->polyData; }
    std::vector<HoleVec3> centres() { return regionMarkerCentres(module.getMarkerHandler()); }
    /// A closed loop of four points around (latDeg, azDeg), `halfDeg` wide.
    void drawClosedLoop(double latDeg, double azDeg, double halfDeg = 12.0)
    {
        // The corners go round the patch in order, lower side first, so that consecutive points
        // are its sides. The insertion test relies on this order when it names a side by its two
        // indices.
        handler->addRegionPoint(onHoleDome(latDeg - halfDeg, azDeg - halfDeg));
        handler->addRegionPoint(onHoleDome(latDeg - halfDeg, azDeg + halfDeg));
        handler->addRegionPoint(onHoleDome(latDeg + halfDeg, azDeg + halfDeg));
        handler->addRegionPoint(onHoleDome(latDeg + halfDeg, azDeg - halfDeg));
        // Half a degree on the 70 mm dome is about 0.6 mm. The sides of the default loop at
        // latitude 35 are more than 26 mm long, so this click falls well inside the closing
        // distance and adds no fifth point.
        handler->addRegionPoint(onHoleDome(latDeg - halfDeg + 0.5, azDeg - halfDeg)); // on the first: closes
        // A fatal assertion inside a helper returns from the helper only. The calling test goes on
        // with an open loop and fails at its later checks.
        ASSERT_TRUE(handler->isLoopClosed());
    }
    // The last... helpers need at least one recorded event of their type, because back() on an
    // empty list is undefined. Where an event might be missing, assert its count first.
    HsdHoleApplyFinishedEvent lastFinished() const { return events.all<HsdHoleApplyFinishedEvent>().back(); }
    HsdHolePreviewReadyEvent lastPreview() const { return events.all<HsdHolePreviewReadyEvent>().back(); }
    HsdHoleRegionListChangedEvent lastList() const
    {
        return events.all<HsdHoleRegionListChangedEvent>().back();
    }
    std::string lastHint() const { return events.all<OverlayHintRequestedEvent>().back().text; }

    // The order of these members matters. They are destroyed from the bottom up, so the recorder
    // and the handler go while the bus, module, history, dispatcher and gate still exist. The
    // recorder's initialiser also needs the bus to be constructed already.
    EventBus bus;
    MeshModule module;
    CommandManager commands;
    testsupport::QueuedDispatcher dispatcher;
    MeshOperationGate gate;
    testsupport::RecordingSceneView view;
    vtkSmartPointer<CustomInteractorStyle> style = vtkSmartPointer<CustomInteractorStyle>::New();
    // Declared before the handler, which is given its address, so that it is still there when the
    // handler is destroyed.
    HsdHoleContext context;
    std::unique_ptr<HsdHoleHandler> handler;
    EventRecorder events {bus};
    bool watching_ = false;
};

// ---- preview ----------------------------------------------------------------------------------

TEST_F(HsdHoleHandlerTest, PreviewCoversTheWholeShellOrReportsWhyNot)
{
    generate();
    ASSERT_TRUE(lastPreview().ok);
    // With the region mode off the status is plain "ready". With the mode on but nothing drawn,
    // the same whole-shell preview answers with "whole" further down, which lets the panel tell
    // the two apart.
    EXPECT_EQ(lastPreview().statusKey, "hsd_hole_status_preview_ready");
    EXPECT_GT(lastPreview().holeCount, 10);
    // One actor per hole, so the reported count and what is drawn cannot drift apart unnoticed.
    EXPECT_EQ(handler->previewActors().size(), static_cast<std::size_t>(lastPreview().holeCount));
    EXPECT_TRUE(view.hasProp(handler->previewActors().front()));

    bus.publish(HsdHoleRegionActivateRequestedEvent {});
    generate();
    EXPECT_TRUE(lastPreview().ok);
    EXPECT_EQ(lastPreview().statusKey, "hsd_hole_status_preview_whole");
    // Kept only to compare addresses: a refused Generate must leave this very actor in place, not
    // build an equal one.
    const vtkActor* shown = handler->previewActors().front();

    // An open loop in the region mode refuses and keeps the preview shown.
    handler->addRegionPoint(onHoleDome(30, 0));
    generate();
    EXPECT_FALSE(lastPreview().ok);
    EXPECT_EQ(lastPreview().statusKey, "hsd_hole_status_close_region");
    ASSERT_FALSE(handler->previewActors().empty());
    EXPECT_EQ(handler->previewActors().front(), shown);

    // With the region mode off the open loop is ignored.
    bus.publish(HsdHoleRegionDeactivateRequestedEvent {});
    generate();
    EXPECT_EQ(lastPreview().statusKey, "hsd_hole_status_preview_ready");
}

// The region and the second seat lie on opposite sides of the dome, so the seats' footprint cannot
// use up the room for holes inside the loop.
TEST_F(HsdHoleHandlerTest, HolesStayInsideTheRegionAndOffTheLockSeats)
{
    bus.publish(HsdHoleRegionActivateRequestedEvent {});
    drawClosedLoop(35, 0, 15);
    bus.publish(HsdHoleRegionFinishRequestedEvent {});
    ASSERT_EQ(handler->regions().size(), 1u);

    HsdLidSeatDefinedEvent seats;
    seats.defined = true;
    // Both seats have to contribute points, also the first, whose frame is left as constructed.
    // That makes 2 x 126 = 252 keep-out points.
    seats.seats.resize(2);
    seats.seats[1].seat.frame.origin = onHoleDome(10, 180);
    bus.publish(seats);
    generate();
    ASSERT_TRUE(lastPreview().ok);
    ASSERT_GT(lastPreview().holeCount, 0);
    EXPECT_EQ(handler->params().keepOutPoints.size(), 2u * 126u); // a 7 x 18 grid per seat
    for (const auto& actor : handler->previewActors()) {
        const double* c = actor->GetCenter();
        // The loop's farthest corner, at latitude 20 and 15 degrees to the side, is about 24 mm
        // from its middle in a straight line. The limit of 35 mm leaves room for the actor's own
        // extent and still rules out holes elsewhere on the dome.
        EXPECT_LT(holeDistance({c[0], c[1], c[2]}, onHoleDome(35, 0)), 35.0); // inside the 30°-wide loop
    }
}

TEST_F(HsdHoleHandlerTest, RegionThatCannotBeResolvedIsReportedAndRemovesThePreview)
{
    // A preview has to be on show first, otherwise its removal at the end would prove nothing.
    generate();
    ASSERT_FALSE(handler->previewActors().empty());
    bus.publish(HsdHoleRegionActivateRequestedEvent {});
    drawClosedLoop(35, 0);
    bus.publish(HsdHoleRegionFinishRequestedEvent {});
    // A scan point without a position: no cut band can follow the loop.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The mesh is swapped after the loop was finished on the good dome, so it is the next Generate
    // that meets the bad point and not the drawing.
    module.getMeshHandler()->setMesh(
        "default", Mesh(testsupport::badinput::withPointAt(holeDome(), 0, nan, nan, nan)));
    generate();
    EXPECT_FALSE(lastPreview().ok);
    EXPECT_EQ(lastPreview().statusKey, "hsd_hole_status_region_empty");
    // This differs from the open loop, where the old preview stays. There the shell is unchanged
    // and the preview still describes it, while here it was made for a shell that has been
    // replaced.
    EXPECT_TRUE(handler->previewActors().empty());
    EXPECT_EQ(handler->regions().size(), 1u);
}

// Generate and Apply have to refuse the same input with the same status key. Apply does so before
// it publishes a start, so a panel that reacts to the start event never shows a cut that was not
// begun.
TEST_F(HsdHoleHandlerTest, BadInputChangesNeitherMeshNorRegionsNorHistory)
{
    struct Case {
        const char* name;
        std::function<void()> stage;
        const char* key;
    };
    const std::vector<Case> cases {
        {"no mesh", [&] { module.getMeshHandler()->meshes.erase("default"); }, "hsd_hole_status_no_mesh"},
        {"open loop in the region mode",
            [&] {
                bus.publish(HsdHoleRegionActivateRequestedEvent {});
                handler->addRegionPoint(onHoleDome(30, 0));
                handler->addRegionPoint(onHoleDome(30, 20));
            },
            "hsd_hole_status_close_region"},
    };
    for (const Case& c : cases) {
        SetUp();
        c.stage();
        // The "no mesh" case has no surface to compare, and surface() would throw there. The null
        // pointer skips that one check later on.
        vtkPolyData* before = module.getMeshHandler()->meshes.count("default") ? surface() : nullptr;
        // Taken after the stage, because the loop points clicked there push undo commands of their
        // own.
        const std::size_t undo = commands.undoStack().size();
        generate();
        EXPECT_EQ(lastPreview().statusKey, c.key) << c.name;
        bus.publish(HsdHoleApplyRequestedEvent {});
        // The refusal is pumped as well, so the checks hold whether it is published at once or
        // through the dispatcher.
        dispatcher.runAll();
        EXPECT_FALSE(lastFinished().ok) << c.name;
        EXPECT_EQ(lastFinished().statusKey, c.key) << c.name;
        EXPECT_EQ(events.count<HsdHoleApplyStartedEvent>(), 0u) << c.name;
        EXPECT_EQ(commands.undoStack().size(), undo) << c.name;
        if (before) {
            EXPECT_EQ(surface(), before) << c.name;
        }
        EXPECT_FALSE(gate.isBusy()) << c.name;
        // The recorder is shared by the cases. Without this the next case would still see this
        // case's events, and its counts would be off.
        events.clear();
    }
}

// The held worker keeps a job until run() is called, which makes the moment between a request and
// its result visible. A result then needs two steps: run() for the job and runAll() for what it
// posted to the main thread.
TEST_F(HsdHoleHandlerTest, TheLayoutRunsOnAWorkerUnderTheBusySignAndApplyWaitsForIt)
{
    testsupport::HeldWorker worker;
    handler->setWorkerLauncherForTesting(worker.launcher());
    events.watch<BackgroundTaskStartedEvent>("busy").watch<BackgroundTaskFinishedEvent>("idle");
    HsdLidSeatDefinedEvent seats;
    seats.defined = true;
    seats.seats.resize(1);
    seats.seats[0].seat.frame.origin = onHoleDome(10, 180);
    bus.publish(seats);

    bus.publish(HsdHoleGenerateRequestedEvent {});
    EXPECT_TRUE(handler->isLayingOut());
    EXPECT_EQ(events.count<HsdHolePreviewReadyEvent>(), 0u) << "Generate answers before the layout";
    EXPECT_EQ(events.count<BackgroundTaskStartedEvent>(), 1u);
    // An Apply during the layout is remembered, neither refused nor run at once. It goes on when
    // the layout's result has been taken over.
    bus.publish(HsdHoleApplyRequestedEvent {});
    EXPECT_FALSE(handler->isCutting()) << "the cut waits for the lock seats' footprint the layout finds";
    worker.run(); // the layout
    // Pumping takes over the preview and then launches the waiting cut into the same held worker.
    // That is why the cut is already running below without another Apply, and why the next run()
    // executes the cut.
    dispatcher.runAll();
    ASSERT_EQ(events.count<HsdHolePreviewReadyEvent>(), 1u);
    EXPECT_TRUE(lastPreview().ok);
    EXPECT_EQ(handler->previewActors().size(), static_cast<std::size_t>(lastPreview().holeCount));
    // The count is one although the cut has already been launched, so the layout ends its own busy
    // sign and does not leave that to the cut.
    EXPECT_EQ(events.count<BackgroundTaskFinishedEvent>(), 1u);
    EXPECT_EQ(handler->params().keepOutPoints.size(), 126u);
    EXPECT_TRUE(handler->isCutting()) << "the waiting Apply went on";
    worker.run(); // the cut
    dispatcher.runAll();
    ASSERT_EQ(events.count<HsdHoleApplyFinishedEvent>(), 1u);
    EXPECT_TRUE(lastFinished().ok);

    // Cleared while laying out: the late layout is dropped and the sign ends.
    events.clear();
    bus.publish(HsdHoleGenerateRequestedEvent {});
    // Clear arrives before the held job has begun. The tool's state ends at once, and the job that
    // runs afterwards finds that its result is no longer wanted.
    bus.publish(HsdHoleClearRequestedEvent {});
    EXPECT_FALSE(handler->isLayingOut());
    worker.run();
    dispatcher.runAll();
    EXPECT_EQ(events.count<HsdHolePreviewReadyEvent>(), 0u);
    EXPECT_TRUE(handler->previewActors().empty());
    EXPECT_EQ(events.count<BackgroundTaskStartedEvent>(), 1u);
    // One start and one finish: dropping a layout must still end the busy sign, or the window
    // would look busy for good.
    EXPECT_EQ(events.count<BackgroundTaskFinishedEvent>(), 1u);
}

// Once lock seats are known, Apply cannot go straight to the cut. The seats' footprint comes out
// of the layout, and a cut with empty keep-out points could open vents where the locks sit.
TEST_F(HsdHoleHandlerTest, ApplyWithoutGenerateLaysTheLockSeatsOutFirstAndCutsNoVentOverThem)
{
    HsdLidSeatDefinedEvent seats;
    seats.defined = true;
    seats.seats.resize(1);
    seats.seats[0].seat.frame.origin = onHoleDome(10, 180);
    bus.publish(seats);

    // On the workers: the layout first, under the busy sign, then the cut
    // with the seat's footprint.
    testsupport::HeldWorker worker;
    handler->setWorkerLauncherForTesting(worker.launcher());
    std::size_t keepOutCut = 0;
    handler->setCutJobForTesting([&keepOutCut](vtkPolyData* work, const HoleParams& p,
                                     const std::vector<HoleRegionInput>& r, const std::function<void(int)>& progress,
                                     const std::atomic<bool>* cancel) {
        // Read from the parameters that reach the cut, not from the handler's own, so a footprint
        // lost on the way to the worker is noticed.
        keepOutCut = p.keepOutPoints.size();
        return cutFirstCellOnly(work, p, r, progress, cancel);
    });
    events.watch<BackgroundTaskStartedEvent>("busy").watch<BackgroundTaskFinishedEvent>("idle");
    bus.publish(HsdHoleApplyRequestedEvent {});
    EXPECT_TRUE(handler->isLayingOut());
    // Neither the worker nor the dispatcher has been pumped yet, so the handler has the layout
    // alone under way.
    EXPECT_FALSE(handler->isCutting()) << "the cut started without the lock seats' footprint";
    EXPECT_EQ(events.count<BackgroundTaskStartedEvent>(), 1u);
    worker.run();
    dispatcher.runAll();
    EXPECT_EQ(events.count<BackgroundTaskFinishedEvent>(), 1u);
    ASSERT_TRUE(handler->isCutting());
    worker.run();
    dispatcher.runAll();
    ASSERT_EQ(events.count<HsdHoleApplyFinishedEvent>(), 1u);
    EXPECT_TRUE(lastFinished().ok);
    EXPECT_EQ(keepOutCut, 126u); // a 7 x 18 grid over the seat

    // The shell changed since (the last cut): laid out again before the next.
    events.clear();
    // Set back to zero, or the 126 from the first cut would make the second check pass even if the
    // cut received nothing.
    keepOutCut = 0;
    bus.publish(HsdHoleApplyRequestedEvent {});
    EXPECT_TRUE(handler->isLayingOut());
    // Two rounds again: the first run and pump finish the layout and launch the cut, the second
    // finish the cut.
    worker.run();
    dispatcher.runAll();
    worker.run();
    dispatcher.runAll();
    EXPECT_EQ(keepOutCut, 126u);

    // The real cut on the dome: every point of the seat's footprint keeps its shell.
    SetUp();
    // SetUp has built a new handler that never heard of the seats, so they are published again. It
    // has also put back the inline launcher and the whole dome.
    bus.publish(seats);
    handler->setCutJobForTesting(&runHoleCutJob);
    events.clear();
    bus.publish(HsdHoleApplyRequestedEvent {});
    // One call is enough here. Taking over the layout launches the cut inline, and what the cut
    // posts is run by the same runAll().
    dispatcher.runAll();
    ASSERT_EQ(events.count<HsdHoleApplyFinishedEvent>(), 1u);
    ASSERT_TRUE(lastFinished().ok);
    vtkNew<vtkCellLocator> cut;
    cut->SetDataSet(surface());
    cut->BuildLocator();
    // Asserted before the loop, because with no footprint points the loop would count nothing and
    // the test would pass.
    ASSERT_EQ(handler->params().keepOutPoints.size(), 126u);
    int opened = 0;
    for (const HoleVec3& p : handler->params().keepOutPoints) {
        double closest[3];
        vtkIdType cell = -1;
        int subId = 0;
        double d2 = 0.0;
        cut->FindClosestPoint(p.data(), closest, cell, subId, d2);
        // FindClosestPoint gives the squared distance, hence the root. A point on the remaining
        // shell lies within the 0.05 mm tolerance, while one over a vent is as far away as the
        // vent's nearest edge.
        opened += std::sqrt(d2) > 0.05 ? 1 : 0; // a footprint point in a vent is off the shell
    }
    EXPECT_EQ(opened, 0) << "a vent was cut over the lock seat";
}

TEST_F(HsdHoleHandlerTest, TheLayoutsWorkerHoldsNoneOfTheLidToolsLockMeshes)
{
    // The lock meshes are the lid tool's preview, drawn on the main thread: a
    // reference held by the worker would be let go there, beside the drawing.
    testsupport::HeldWorker worker;
    handler->setWorkerLauncherForTesting(worker.launcher());
    vtkNew<vtkPolyData> lockMesh;
    HsdLidSeatDefinedEvent seats;
    seats.defined = true;
    // The list takes its own reference to the mesh, on top of the one held by the vtkNew above.
    seats.seats.push_back({LidLockSeat {}, lockMesh.Get()});
    seats.seats[0].seat.frame.origin = onHoleDome(10, 180);
    bus.publish(seats);
    // Drops the test's copy of the event. What is still counted is the vtkNew's reference plus
    // whatever the handler keeps, which is the baseline for the next step.
    seats = {};
    const int beforeTheLayout = lockMesh->GetReferenceCount();

    bus.publish(HsdHoleGenerateRequestedEvent {});
    ASSERT_TRUE(handler->isLayingOut());
    // The job has been handed over but not run, so anything it captured is still alive inside it.
    // An unchanged count therefore means that the job holds no reference to the lock mesh.
    EXPECT_EQ(lockMesh->GetReferenceCount(), beforeTheLayout);
    worker.run();
    dispatcher.runAll();
    ASSERT_EQ(events.count<HsdHolePreviewReadyEvent>(), 1u);
    EXPECT_EQ(handler->params().keepOutPoints.size(), 126u) << "the seat's footprint is still kept clear";
}

// ---- cut --------------------------------------------------------------------------------------

TEST_F(HsdHoleHandlerTest, CutReplacesTheSurfaceUndoablyAndClearsTheTool)
{
    bus.publish(HsdHoleRegionActivateRequestedEvent {});
    drawClosedLoop(35, 0);
    bus.publish(HsdHoleRegionFinishRequestedEvent {});
    generate();
    // Counted before the cut, because the surface is replaced and the old one is needed again only
    // to check the undo.
    const vtkIdType cells = surface()->GetNumberOfCells();

    bus.publish(HsdHoleApplyRequestedEvent {});
    // The inline worker has already finished here. The cut still counts as running until the main
    // thread takes its result over, so a second Apply cannot slip in between.
    EXPECT_TRUE(handler->isCutting());
    EXPECT_TRUE(commands.isHistoryLocked()); // the lease holds while the worker's result waits
    bus.publish(HsdHoleApplyRequestedEvent {}); // a second Apply while cutting does nothing
    dispatcher.runAll();
    EXPECT_EQ(events.count<HsdHoleApplyStartedEvent>(), 1u);
    ASSERT_EQ(events.count<HsdHoleApplyFinishedEvent>(), 1u);
    EXPECT_TRUE(lastFinished().ok);
    EXPECT_EQ(lastFinished().statusKey, "hsd_hole_status_applied");
    std::vector<int> percents;
    for (const auto& e : events.all<HsdHoleApplyProgressEvent>())
        percents.push_back(e.percent);
    // Progress goes through the dispatcher too and has to arrive complete and in the order the
    // worker reported it.
    EXPECT_EQ(percents, (std::vector<int> {10, 40}));

    EXPECT_EQ(surface()->GetNumberOfCells(), cells - 1);
    EXPECT_TRUE(handler->regions().empty());
    EXPECT_TRUE(handler->previewActors().empty());
    EXPECT_EQ(lastList().count, 0);
    // An index of -1 means that no stored region is being edited.
    EXPECT_EQ(lastList().editingIndex, -1);
    EXPECT_FALSE(gate.isBusy());
    // Drawing the loop pushed commands of its own. They refer to a loop that the cut has cleared,
    // so only the cut may remain and one undo brings back the old surface.
    ASSERT_EQ(commands.undoStack().size(), 1u); // the marker commands went with the loop
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(surface()->GetNumberOfCells(), cells);
}

TEST_F(HsdHoleHandlerTest, ApplyWaitsForTheGateAndTheHistory)
{
    // Only the address of this variable matters: it tells the gate who holds it, and the same
    // address has to be used for the release.
    int otherTool = 0;
    ASSERT_TRUE(gate.tryAcquire(&otherTool, "hsd_op_hinge", {}, {}));
    // No lock seats were announced in this test, so Apply needs no layout first and the gate is
    // the only thing in its way.
    bus.publish(HsdHoleApplyRequestedEvent {});
    ASSERT_EQ(events.count<HsdHoleApplyBlockedEvent>(), 1u);
    EXPECT_EQ(events.all<HsdHoleApplyBlockedEvent>()[0].runningOperation, "hsd_op_hinge");
    EXPECT_EQ(events.count<HsdHoleApplyStartedEvent>(), 0u);
    gate.release(&otherTool); // the queued Apply runs by itself
    // Checked before any pumping: release() starts the waiting Apply within the call, and the gate
    // passes directly to the hole tool.
    EXPECT_EQ(events.count<HsdHoleApplyStartedEvent>(), 1u);
    EXPECT_EQ(gate.operationName(), "hsd_op_hole");
    dispatcher.runAll();
    EXPECT_TRUE(lastFinished().ok);

    // Another holder of the history: the Apply is refused and the gate freed.
    CommandManager::HistoryLease other = commands.acquireHistoryLease();
    // The lease above lives until the end of the test. The gate is free this time, so Apply gets
    // past it and fails only at the history.
    const vtkPolyData* before = surface();
    bus.publish(HsdHoleApplyRequestedEvent {});
    ASSERT_EQ(events.count<HistoryMutationRejectedEvent>(), 1u);
    EXPECT_EQ(events.all<HistoryMutationRejectedEvent>()[0].operation, "hsd_hole");
    // The refusal names the operation and leaves the command type empty.
    EXPECT_TRUE(events.all<HistoryMutationRejectedEvent>()[0].commandType.empty());
    EXPECT_FALSE(lastFinished().ok);
    EXPECT_EQ(lastFinished().statusKey, "hsd_hole_status_cut_failed");
    // Still the one start from the first cut. A refused Apply publishes its finish without a
    // start, so listeners cannot count on the two coming in pairs.
    EXPECT_EQ(events.count<HsdHoleApplyStartedEvent>(), 1u);
    // The gate is taken before the lease is asked for, so a refusal has to hand it back, or the
    // other mesh tools would stay blocked.
    EXPECT_FALSE(gate.isBusy());
    EXPECT_EQ(surface(), before);
}

// Whatever goes wrong, the outcome has to be the same: one failed finish, the old number of cells,
// the regions and preview still there, and the gate, the history and the handler free for another
// try.
TEST_F(HsdHoleHandlerTest, FailedWorkersEndTheCutAndFreeTheTools)
{
    struct Case {
        const char* name;
        std::function<void(HsdHoleHandler&)> stage;
    };
    const std::vector<Case> cases {
        {"cut throws",
            [](HsdHoleHandler& h) {
                h.setCutJobForTesting([](vtkPolyData*, const HoleParams&, const std::vector<HoleRegionInput>&,
                                          const std::function<void(int)>&,
                                          const std::atomic<bool>*) -> vtkSmartPointer<vtkPolyData> {
                    // Thrown inside the job, so the job has to catch it and turn it into a failed
                    // finish. The inline launcher would otherwise let it escape into publish().
                    throw std::bad_alloc();
                });
            }},
        {"no thread",
            [](HsdHoleHandler& h) {
                h.setWorkerLauncherForTesting([](std::function<void()>) -> std::future<void> {
                    // The same kind of exception std::thread throws when the system cannot start
                    // one. It arises while launching, after the gate and the lease have been
                    // taken, so both have to be given back on this path.
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                });
            }},
        {"no holes fit",
            [](HsdHoleHandler& h) {
                h.setCutJobForTesting([](vtkPolyData*, const HoleParams&, const std::vector<HoleRegionInput>&,
                                          const std::function<void(int)>&, const std::atomic<bool>*) {
                    // A null mesh without an exception is how a cut says that it has no result.
                    return vtkSmartPointer<vtkPolyData>();
                });
            }},
        {"surface replaced meanwhile",
            [this](HsdHoleHandler&) {
                // Posted before Apply, so it stands in the queue ahead of the cut's result. When
                // that result is taken over, the surface it was made from is no longer the current
                // one, and it must not overwrite the new mesh.
                dispatcher.post([this] { module.getMeshHandler()->setMesh("default", Mesh(holeDome())); });
            }},
    };
    for (const Case& c : cases) {
        SetUp();
        bus.publish(HsdHoleRegionActivateRequestedEvent {});
        drawClosedLoop(35, 0);
        bus.publish(HsdHoleRegionFinishRequestedEvent {});
        generate();
        const std::size_t undo = commands.undoStack().size();
        // The stage comes after generate(), so the layout still runs on the working launcher and
        // only the cut meets the failure.
        c.stage(*handler);
        vtkPolyData* before = surface();
        // Counted now, because the last case replaces the mesh and the pointer must not be used
        // after that.
        const vtkIdType cells = before->GetNumberOfCells();
        bus.publish(HsdHoleApplyRequestedEvent {});
        dispatcher.runAll();
        ASSERT_EQ(events.count<HsdHoleApplyFinishedEvent>(), 1u) << c.name;
        EXPECT_FALSE(lastFinished().ok) << c.name;
        EXPECT_EQ(lastFinished().statusKey, "hsd_hole_status_cut_failed") << c.name;
        EXPECT_TRUE(lastFinished().reason.empty()) << c.name << ": a failure without a reason shows the status alone";
        // Compares cell counts and not addresses, since the last case puts in another mesh. It is
        // the same dome, so its count equals the old one, while a cut that got through would show
        // one cell fewer.
        EXPECT_EQ(surface()->GetNumberOfCells(), cells) << c.name;
        EXPECT_EQ(commands.undoStack().size(), undo) << c.name;
        EXPECT_EQ(handler->regions().size(), 1u) << c.name; // regions and preview stay for another Apply
        EXPECT_FALSE(handler->previewActors().empty()) << c.name;
        EXPECT_FALSE(gate.isBusy()) << c.name;
        EXPECT_FALSE(commands.isHistoryLocked()) << c.name;
        EXPECT_FALSE(handler->isCutting()) << c.name;
        events.clear();
    }
}

TEST_F(HsdHoleHandlerTest, ACutThatRefusesItsShellSaysWhyInTheUsersLanguage)
{
    struct LanguageReset {
        // The language source is global to the program. Resetting it in a destructor also covers
        // the way out through a failed ASSERT, so later tests do not run in Italian.
        ~LanguageReset() { Lang::setLanguageSource({}); }
    } reset;
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> shell;
        const char* language;
        const char* reason;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto unusable = testsupport::badinput::withPointAt(holeDome(), 0, nan, nan, nan);
    // The layout's own reason, with its count, reaches the panel through the cut.
    const auto stray = testsupport::badinput::withStrayVertex(holeDome(), 0.0, 0.0, 1000.0);
    // Two shells in two languages. The first reason comes from the cut and the second from the
    // layout inside it, and both have to reach the finish event already translated.
    const Case cases[] = {
        {"a point that is not a number", unusable, "en",
            "Hole cut: the shell has a coordinate that is not a number or is infinite — no holes were cut"},
        {"a point that is not a number", unusable, "it",
            "Taglio dei fori: il guscio ha una coordinata che non è un numero o è infinita — nessun foro tagliato"},
        {"stray vertex", stray, "en",
            "Hole layout: the shell has points very far from its body (1, left by the scanner); clean them up "
            "first — no holes were placed"},
        {"stray vertex", stray, "it",
            "Disposizione dei fori: il guscio ha punti molto lontani dal corpo (1, residui dello scanner); "
            "rimuoverli prima — nessun foro disposto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + c.language);
        SetUp();
        // The lambda copies the pointer to the language code and not the loop's case, so it stays
        // valid as long as the source is set.
        Lang::setLanguageSource([language = c.language] { return QString::fromLatin1(language); });
        handler->setCutJobForTesting(&runHoleCut);
        // Must follow SetUp(), which puts the good dome back under the same name.
        module.getMeshHandler()->setMesh("default", Mesh(c.shell));
        const vtkIdType cells = surface()->GetNumberOfCells();
        bus.publish(HsdHoleApplyRequestedEvent {});
        dispatcher.runAll();
        ASSERT_EQ(events.count<HsdHoleApplyFinishedEvent>(), 1u);
        EXPECT_FALSE(lastFinished().ok);
        EXPECT_EQ(lastFinished().statusKey, "hsd_hole_status_cut_failed");
        // The status is the same for all cut failures, and only the reason tells them apart. It is
        // compared word for word, including the count of one stray point.
        EXPECT_EQ(lastFinished().reason, c.reason);
        EXPECT_EQ(surface()->GetNumberOfCells(), cells);
        EXPECT_TRUE(commands.undoStack().empty());
        events.clear();
    }
}

TEST_F(HsdHoleHandlerTest, HandlerDestroyedMidCutPublishesNothingAndFreesEverything)
{
    // A fresh handler, so the fixture's inline launcher and cut job are not set on it and the cut
    // really runs beside the main thread.
    handler = std::make_unique<HsdHoleHandler>(&context); // with the default worker thread
    handler->subscribeToEvents();
    // Atomic because the worker writes it while the main thread polls it. The job touches it once
    // at its start, and the test waits for that before it goes on.
    std::atomic<bool> entered {false};
    handler->setCutJobForTesting(
        [&entered](vtkPolyData* work, const HoleParams&, const std::vector<HoleRegionInput>&,
            const std::function<void(int)>& progress, const std::atomic<bool>* cancel) {
            entered = true;
            progress(10);
            // The job still reads this flag after the handler is destroyed, so the flag has to be
            // kept alive by something other than the handler.
            while (!cancel->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return vtkSmartPointer<vtkPolyData>(work); // a cut that ignores its cancel
        });
    bus.publish(HsdHoleRegionActivateRequestedEvent {});
    handler->addRegionPoint(onHoleDome(30, 0));
    // Two points leave the loop open. Switching the region mode off below lets Apply ignore that
    // loop, while its two commands stay on the undo stack.
    handler->addRegionPoint(onHoleDome(30, 20));
    bus.publish(HsdHoleRegionDeactivateRequestedEvent {});
    ASSERT_EQ(commands.undoStack().size(), 2u); // two loop points
    vtkPolyData* before = surface();
    bus.publish(HsdHoleApplyRequestedEvent {});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return entered.load(); }));

    handler.reset(); // cancels without waiting for the worker
    // Cleared after the handler is gone, so the check below covers only what the worker still has
    // queued or posts late.
    events.clear();
    dispatcher.runAll();
    EXPECT_TRUE(events.labels().empty());
    EXPECT_EQ(surface(), before);
    EXPECT_FALSE(gate.isBusy());
    EXPECT_FALSE(commands.isHistoryLocked());
    // The loop points' commands pointed at the destroyed handler's spline.
    EXPECT_TRUE(commands.undoStack().empty());
    // undo() answers false on an empty stack. Reaching one of the old loop commands instead would
    // touch the destroyed spline.
    EXPECT_FALSE(commands.undo());
}

// Here the worker is held back, so the cut has been launched but has not begun when the tool
// closes. The gate and the history must come free in the destructor and not when the worker ends.
TEST_F(HsdHoleHandlerTest, ClosingTheToolMidCutFreesEverythingAtOnceAndDropsTheLateCut)
{
    // Generated before the worker is exchanged, so that the layout still runs inline and the held
    // worker gets nothing but the cut.
    generate();
    testsupport::HeldWorker worker;
    handler->setWorkerLauncherForTesting(worker.launcher());
    bool cancelSeen = false;
    handler->setCutJobForTesting([&cancelSeen](vtkPolyData* work, const HoleParams& p,
                                     const std::vector<HoleRegionInput>& r, const std::function<void(int)>& progress,
                                     const std::atomic<bool>* cancel) {
        // Starts out false and is set only when the job runs, which happens after the handler's
        // destruction. It proves that the cancel reaches a job that had not even started.
        cancelSeen = cancel && cancel->load();
        return cutFirstCellOnly(work, p, r, progress, cancel); // a cut that ignores its cancel
    });
    vtkPolyData* before = surface();
    const vtkIdType cells = before->GetNumberOfCells();
    bus.publish(HsdHoleApplyRequestedEvent {});
    ASSERT_TRUE(worker.holding());
    ASSERT_TRUE(commands.isHistoryLocked());
    int otherTool = 0;
    bool otherStarted = false;
    // The gate is taken, so this returns false, but the callback is kept in the queue and runs
    // when the gate is released.
    EXPECT_FALSE(gate.tryAcquire(&otherTool, "hsd_op_hinge", [&otherStarted] { otherStarted = true; }, {}));

    handler.reset(); // the worker has not even begun
    EXPECT_TRUE(otherStarted) << "the tool waiting at the gate goes next";
    EXPECT_FALSE(commands.isHistoryLocked());
    events.clear();
    // The handler no longer exists at this point, so the job has to own all it uses: the mesh, the
    // parameters, the regions and the cancel flag.
    worker.run(); // the cut ends late
    dispatcher.runAll();
    EXPECT_TRUE(cancelSeen);
    EXPECT_TRUE(events.labels().empty());
    // The job did return a cut mesh, so an unchanged surface shows that the result was dropped
    // when it reached the main thread.
    EXPECT_EQ(surface(), before);
    EXPECT_EQ(surface()->GetNumberOfCells(), cells);
    EXPECT_TRUE(commands.undoStack().empty());
}

// ---- region editing ---------------------------------------------------------------------------

TEST_F(HsdHoleHandlerTest, ClickNearTheFirstPointClosesOnlyFromThreePoints)
{
    bus.publish(HsdHoleRegionActivateRequestedEvent {});
    EXPECT_TRUE(handler->regionMode());
    handler->addRegionPoint(onHoleDome(30, 0));
    handler->addRegionPoint(onHoleDome(30, 20)); // 24 mm from the first
    // Measured as a straight line, about 21.1 mm here, and read back from the markers so that the
    // test uses the spacing the markers really have.
    const double spacing = holeDistance(centres()[0], centres()[1]);
    // A distance becomes a latitude step through the arc: distance / 70 x 180 / pi. Here 0.55 x
    // 21.1 = 11.6 mm is about 9.5 degrees, so the click lands near latitude 39.5. It is within 0.6
    // x the spacing, so only the missing third point keeps the loop open.
    const HoleVec3 near
        = onHoleDome(30 + 0.55 * spacing / kHoleDomeRadius * 180.0 / M_PI, 0); // 0.55 x spacing
    handler->addRegionPoint(near); // two points: becomes the third
    ASSERT_EQ(centres().size(), 3u);
    EXPECT_FALSE(handler->isLoopClosed());

    // The third point is now the nearest at about 11.6 mm, so the closing range has shrunk to
    // about 6.9 mm. This click is 0.65 x 21.1 = 13.7 mm away on the other side of the first point.
    const HoleVec3 outside = onHoleDome(30 - 0.65 * spacing / kHoleDomeRadius * 180.0 / M_PI, 0);
    handler->addRegionPoint(outside); // beyond 0.6 x the nearest spacing: a fourth point
    ASSERT_EQ(centres().size(), 4u);
    // Only distances from the first point count, as that is where the loop closes. The smallest is
    // still the 11.6 mm to the third point, so the next click at half of it, 5.8 mm, is inside the
    // range.
    const double nearest = std::min({holeDistance(centres()[0], centres()[1]),
        holeDistance(centres()[0], centres()[2]), holeDistance(centres()[0], centres()[3])});
    const HoleVec3 closing = onHoleDome(30 - 0.5 * nearest / kHoleDomeRadius * 180.0 / M_PI, 0);
    handler->addRegionPoint(closing); // within 0.6 x: closes
    EXPECT_TRUE(handler->isLoopClosed());
    // The closing click adds no point: it joins the last point to the first.
    EXPECT_EQ(centres().size(), 4u);
    EXPECT_EQ(lastHint(), Lang::tr("hel_hole_hint_closed").toStdString());

    ASSERT_TRUE(commands.undo()); // each step is undoable: the closing first
    EXPECT_FALSE(handler->isLoopClosed());
    // The closing and the fourth point are separate commands, so the second undo removes the
    // point.
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(centres().size(), 3u);
}

TEST_F(HsdHoleHandlerTest, ClosedLoopTakesANewPointIntoItsNearestSide)
{
    bus.publish(HsdHoleRegionActivateRequestedEvent {});
    drawClosedLoop(35, 0);
    // A copy from before the insertions, so c[0] to c[3] keep naming the original corners while
    // the live list grows.
    const std::vector<HoleVec3> c = centres();
    ASSERT_EQ(c.size(), 4u);
    // The middle of the straight side, not a point on the dome: for the side from c[3] to c[0] it
    // lies about 1.5 mm below the surface. Its distance to its own side is zero, which leaves no
    // doubt about the nearest one.
    const auto middle = [](const HoleVec3& a, const HoleVec3& b) {
        return HoleVec3 {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
    };
    // The side from the last point back to the first has no later neighbour in the list, so its
    // new point goes to the end. Inserting it at the front would make it the loop's first point.
    handler->addRegionPoint(middle(c[3], c[0])); // the closing side: appended
    EXPECT_LT(
        holeDistance(centres().back(), middle(c[3], c[0])), 1e-3); // marker geometry is single precision
    // The first insertion was at the end, so c[0] and c[1] are still neighbours at indices 0 and
    // 1, and the new point has to take index 1.
    handler->addRegionPoint(middle(c[0], c[1])); // the first side: right after the first point
    EXPECT_LT(holeDistance(centres()[1], middle(c[0], c[1])), 1e-3);
    EXPECT_EQ(centres().size(), 6u);
    EXPECT_TRUE(handler->isLoopClosed());
}

TEST_F(HsdHoleHandlerTest, RegionListFollowsFinishEditAndDelete)
{
    bus.publish(HsdHoleRegionActivateRequestedEvent {});
    // Each loop is 16 degrees wide and the centres are 120 degrees apart, so the regions cannot
    // touch. Finish takes the live loop into the list and clears it for the next one.
    for (double azimuth : {0.0, 120.0, 240.0}) {
        drawClosedLoop(35, azimuth, 8.0);
        bus.publish(HsdHoleRegionFinishRequestedEvent {});
    }
    ASSERT_EQ(handler->regions().size(), 3u);
    EXPECT_EQ(lastList().count, 3);
    EXPECT_TRUE(centres().empty());
    EXPECT_TRUE(view.hasProp(handler->regions()[2].outline));
    EXPECT_EQ(lastHint(), Lang::tr("hel_hole_hint_added").toStdString());

    // Indices count from 0, so this is the last of the three regions.
    bus.publish(HsdHoleRegionEditRequestedEvent {2});
    EXPECT_EQ(lastList().editingIndex, 2);
    EXPECT_TRUE(handler->isLoopClosed());
    EXPECT_EQ(centres().size(), 4u); // the region's loop rebuilt from its points
    // The stored outline is hidden while the region's live loop is on show, or the two would lie
    // on top of each other.
    EXPECT_FALSE(view.hasProp(handler->regions()[2].outline));
    EXPECT_EQ(
        handler->collectRegions().size(), 3u); // two stored plus the live loop in place of the edited one
    // Loading a region for editing leaves nothing to redo, so a redo cannot bring back steps of an
    // earlier loop into this one.
    EXPECT_TRUE(commands.redoStack().empty());

    bus.publish(HsdHoleRegionDeleteRequestedEvent {0}); // before the edited one: its index drops
    // The edited region moved from place 2 to place 1 when place 0 was removed. With the old
    // index, Finish would write outside the list, which now has two entries.
    EXPECT_EQ(handler->editingIndex(), 1);
    EXPECT_EQ(lastList().editingIndex, 1);
    bus.publish(HsdHoleRegionFinishRequestedEvent {});
    EXPECT_EQ(handler->regions().size(), 2u); // replaced in place
    EXPECT_EQ(lastHint(), Lang::tr("hel_hole_hint_updated").toStdString());

    bus.publish(HsdHoleRegionEditRequestedEvent {0});
    bus.publish(HsdHoleRegionDeleteRequestedEvent {0}); // the edited region: its loop goes too
    EXPECT_EQ(handler->editingIndex(), -1);
    EXPECT_FALSE(handler->isLoopClosed());
    EXPECT_TRUE(centres().empty());
    bus.publish(HsdHoleRegionDeleteRequestedEvent {5}); // outside the list: ignored
    // Two regions were left, the edited one was deleted, and the index outside the list changed
    // nothing, so one remains.
    EXPECT_EQ(handler->regions().size(), 1u);

    bus.publish(HsdHoleRegionFinishRequestedEvent {}); // nothing drawn
    EXPECT_EQ(lastHint(), Lang::tr("hel_region_hint_close_first").toStdString());
    bus.publish(HsdHoleRegionDeactivateRequestedEvent {}); // leaving the mode keeps the regions
    EXPECT_EQ(handler->regions().size(), 1u);
    // With the mode off, Edit only shows the hint that asks for the mode.
    bus.publish(HsdHoleRegionEditRequestedEvent {0});
    EXPECT_EQ(lastHint(), Lang::tr("hel_hole_hint_enable_mode").toStdString());
    bus.publish(HsdHoleRegionActivateRequestedEvent {}); // turning it on discards them
    EXPECT_TRUE(handler->regions().empty());
    EXPECT_EQ(lastList().count, 0);
}

TEST_F(HsdHoleHandlerTest, GrabbedMarkerIsHighlightedUntilItsRelease)
{
    bus.publish(HsdHoleRegionActivateRequestedEvent {});
    handler->addRegionPoint(onHoleDome(30, 0));
    handler->addRegionPoint(onHoleDome(30, 20));
    // The markers are kept in order of their id, so this is the highest one. It follows that id +
    // 1 in the drag-end event below belongs to no marker.
    const int id = module.getMarkerHandler()->markers.rbegin()->first;
    // Borrowed from the marker's actor. It must not be used after the tool change at the end,
    // which removes the markers.
    vtkProperty* look = module.getMarkerHandler()->markers.at(id)->mesh->actor->GetProperty();
    // Colour and opacity are set to values of the test's own, so the checks after the release show
    // that the marker's former look came back and not some default.
    look->SetColor(0.1, 0.2, 0.3);
    look->SetOpacity(0.5);
    handler->grabRegionMarker(id);
    // The interactor style holds the grabbed id as well, and both have to be set and cleared
    // together.
    EXPECT_EQ(style->grabbedHoleRegionMarker, id);
    EXPECT_DOUBLE_EQ(look->GetOpacity(), 1.0);
    bus.publish(HsdHoleRegionMarkerDragEndEvent {id + 1}); // another marker: nothing
    EXPECT_EQ(handler->grabbedMarker(), id);
    bus.publish(HsdHoleRegionMarkerDragEndEvent {id});
    EXPECT_EQ(handler->grabbedMarker(), -1);
    EXPECT_DOUBLE_EQ(look->GetOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(look->GetColor()[2], 0.3);

    // Grabbed once more, so that the tool change meets a drag that has not ended. Without a
    // drag-end event the style would otherwise keep an id whose marker is gone.
    handler->grabRegionMarker(id);
    bus.publish(ActiveToolChangedEvent {toolId(ToolType::Crop)}); // another tool ends the mode
    EXPECT_FALSE(handler->regionMode());
    EXPECT_TRUE(centres().empty());
    EXPECT_EQ(style->grabbedHoleRegionMarker, -1);
}

// ---- end to end -------------------------------------------------------------------------------

TEST(HsdHoleEndToEndTest, WorkspacesWithTheHoleStepCutHolesInTheBackground)
{
    // Only checks that the container creates the tool for these workspaces. The context has no
    // command manager or dispatcher here, so construction must manage without them.
    for (const char* name : {"AFO", "Splint"}) {
        EventBus bus;
        MeshModule module;
        GlobalContext context;
        context.eventBus = &bus;
        context.meshModule = &module;
        ToolContainer container(&bus, &context, workspaceKindFromName(name));
        EXPECT_NE(container.getTool<HsdHoleHandler>(toolId(ToolType::HsdHole)), nullptr) << name;
    }

    EventBus bus;
    MeshModule module;
    CommandManager commands;
    // The real dispatcher delivers through Qt's event loop, so from here on results arrive only
    // while processEventsUntil() turns it.
    QtMainThreadDispatcher dispatcher;
    GlobalContext context;
    context.eventBus = &bus;
    context.meshModule = &module;
    context.commandManager = &commands;
    context.mainThreadDispatcher = &dispatcher;
    module.getMeshHandler()->setMesh("default", Mesh(holeDome()));
    const vtkIdType cells = module.getMeshHandler()->meshes.at("default")->polyData->GetNumberOfCells();
    // Declared after the bus, module, history and dispatcher it uses, so it is destroyed before
    // them together with its tools.
    ToolContainer container(&bus, &context, workspaceKindFromName("Head Socket Design"));
    ASSERT_NE(container.getTool<HsdHoleHandler>(toolId(ToolType::HsdHole)), nullptr);
    // Subscribes the tools to the bus. Without it the requests below would be published to nobody
    // and the waits would run out.
    container.registerAllEvents();
    EventRecorder events(bus);
    events.watch<HsdHolePreviewReadyEvent>("preview").watch<HsdHoleApplyFinishedEvent>("finished");

    bus.publish(HsdHoleGenerateRequestedEvent {}); // laid out on a worker
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return events.count<HsdHolePreviewReadyEvent>() == 1; }, 120000));
    // Asserted before Apply, so that a failed layout shows up as such and not as a failed cut.
    ASSERT_TRUE(events.all<HsdHolePreviewReadyEvent>().at(0).ok);
    bus.publish(HsdHoleApplyRequestedEvent {});
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return events.count<HsdHoleApplyFinishedEvent>() == 1; }, 120000));
    ASSERT_TRUE(events.all<HsdHoleApplyFinishedEvent>()[0].ok);
    vtkPolyData* cut = module.getMeshHandler()->meshes.at("default")->polyData;
    EXPECT_GT(cut->GetNumberOfCells(), 0);
    // Only a difference is asked for, not fewer cells: cutting along hole edges can split
    // triangles and so raise the count.
    EXPECT_NE(cut->GetNumberOfCells(), cells);
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(module.getMeshHandler()->meshes.at("default")->polyData->GetNumberOfCells(), cells);
}

} // namespace
