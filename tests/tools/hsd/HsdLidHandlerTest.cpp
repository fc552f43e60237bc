// The lid step: the preview plan on a cropped band, previews coalesced and
// re-planned on a changed mesh, and the seam cut with the gate, the history
// lease and the checks at its finish.

#include "tools/hsd/HsdLidHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/EventRecorder.h"
#include "support/HeldWorker.h"
#include "support/HingeFixtures.h"
#include "support/MeshMeasures.h"
#include "support/QueuedDispatcher.h"
#include "support/RecordingSceneView.h"
#include "support/TestUtils.h"
#include "tools/common/MeshOperationGate.h"
#include "tools/hsd/HsdHingeEvents.h"
#include "tools/hsd/geometry/LidSeamGeometry.h"
#include "tools/region/LoopMarkerEditing.h"
#include "tools/volume/VolumeEvents.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <cmath>
#include <future>
#include <mutex>
#include <new>
#include <numbers>
#include <system_error>

namespace {

using testsupport::EventRecorder;
using LidPlan = HsdLidHandler::PreviewPlan;

// The values are positional. The first is the distance the seam keeps from a cut hinge and the
// last is the cut width that the lock seats report. Tests of the handler also use verticalMm as a
// tag to tell one request from another in the list of computed plans.
HsdLidAutoPreviewRequestedEvent lidRequest(double verticalMm = 0.0, double angleDeg = 0.0)
{
    return {10.0, angleDeg, 0.0, verticalMm, 0.8};
}

/// A plan as the handler makes it, on its own copy of `mesh`.
LidPlan lidPlan(vtkPolyData* mesh, const HsdLidAutoPreviewRequestedEvent& request = lidRequest())
{
    // The deep copy matters because computePlan lets go of meshCopy when it is done, and one band
    // serves several plans. The hinge fields keep their defaults until a test sets them.
    LidPlan plan;
    plan.request = request;
    plan.meshCopy = vtkSmartPointer<vtkPolyData>::New();
    plan.meshCopy->DeepCopy(mesh);
    return plan;
}

/// `mesh` without the triangles whose centroid passes `drop`.
vtkSmartPointer<vtkPolyData> lidBandWithoutCells(
    vtkPolyData* mesh, const std::function<bool(const std::array<double, 3>&)>& drop)
{
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(c, count, ids);
        if (!drop(testsupport::cellCentre(mesh, c)))
            cells->InsertNextCell(count, ids);
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared with the input, not copied. Points that belonged to dropped triangles
    // stay in the list, so point ids remain valid, but moving a point here would move it in `mesh`
    // too.
    out->SetPoints(mesh->GetPoints());
    out->SetPolys(cells);
    return out;
}

TEST(HsdLidPlanTest, LocksAreMirroredOntoTheSeamPlaneAndTheSeamCrossesTheBand)
{
    const vtkSmartPointer<vtkPolyData> band = testsupport::hingeBand();
    for (double angle : {0.0, 12.0}) {
        SCOPED_TRACE(angle);
        LidPlan plan = lidPlan(band, lidRequest(0.0, angle));
        HsdLidHandler::computePlan(plan);
        ASSERT_TRUE(plan.ok) << plan.statusKey;
        EXPECT_FALSE(plan.meshCopy); // the plan's copy is gone with the worker
        EXPECT_TRUE(plan.rightPlacement.ok);
        EXPECT_TRUE(plan.leftPlacement.ok);
        EXPECT_FALSE(plan.alreadyCut);
        // The right lock sits on the +x side and the left one on the -x side, which is also how
        // the seam lines are told apart below.
        EXPECT_GT(plan.rightAnchor[0], 40.0);
        EXPECT_LT(plan.leftAnchor[0], -40.0);
        const double a = angle * std::numbers::pi / 180.0;
        // The tilt turns the normal from the y axis towards z: at 0° its y and z parts are 1 and
        // 0, at 12° about 0.978 and 0.208.
        EXPECT_NEAR(plan.seamNormal[1], std::cos(a), 1e-12);
        EXPECT_NEAR(plan.seamNormal[2], std::sin(a), 1e-12);
        // The left anchor lies on the right lock's seam plane.
        double offPlane = 0.0;
        // The dot product of the anchors' difference with the unit normal is the left anchor's
        // distance from the plane through the right one.
        for (int k = 0; k < 3; ++k)
            offPlane += (plan.leftAnchor[k] - plan.rightAnchor[k]) * plan.seamNormal[k];
        EXPECT_NEAR(offPlane, 0.0, 1e-9);
        // Both sides of the band are crossed, rim to rim.
        ASSERT_GE(plan.seamPolylines.size(), 2u);
        bool right = false, left = false;
        // The sign of x at a line's first point decides its side. Two lines on the same side would
        // pass the size check above, so both flags are needed.
        for (const auto& line : plan.seamPolylines) {
            right = right || line.front()[0] > 0.0;
            left = left || line.front()[0] < 0.0;
        }
        EXPECT_TRUE(right && left);
        EXPECT_GE(plan.minimumSeamLengthMm, 10.0);
        EXPECT_LE(plan.minimumSeamLengthMm, 25.0);
    }
    EXPECT_GT(band->GetNumberOfPoints(), 0); // the input is read only
}

/// Everything a lid plan places, bit for bit.
bool samePlan(const LidPlan& a, const LidPlan& b)
{
    const auto sameFrame = [](const LidLockFrame& f, const LidLockFrame& g) {
        return f.origin == g.origin && f.normal == g.normal && f.across == g.across && f.along == g.along;
    };
    const auto samePlacement = [](const LidLockPlacement& p, const LidLockPlacement& q) {
        return p.ok == q.ok && p.plateHeight == q.plateHeight && p.keeperAngleDeg == q.keeperAngleDeg
            && p.fillUnderPlate == q.fillUnderPlate;
    };
    return a.ok == b.ok && a.rightAnchor == b.rightAnchor && a.leftAnchor == b.leftAnchor
        && sameFrame(a.rightFrame, b.rightFrame) && sameFrame(a.leftFrame, b.leftFrame)
        && samePlacement(a.rightPlacement, b.rightPlacement) && samePlacement(a.leftPlacement, b.leftPlacement)
        && a.seamPolylines == b.seamPolylines && a.minimumSeamLengthMm == b.minimumSeamLengthMm;
}

TEST(HsdLidPlanTest, SamePlanWhateverTheThreadsAndTheirScheduling)
{
    // The locks sit where the surface's normal is taken from the faces
    // nearest their anchors; at a vertex or an edge several faces are equally
    // near, and which of them a locator answers with must not depend on how
    // its parallel build was scheduled: the vents keep clear of the locks, so
    // a lock a hair elsewhere is another helmet. The band is as fine and as
    // rough as a scan (a scanner's noise of 0.15 mm): the locator's bins hold
    // enough cells for its sort to be split among threads, and the nearest
    // face is often a tie.
    testsupport::HingeBandParams fine;
    fine.segments = 480;
    fine.rings = 120;
    const vtkSmartPointer<vtkPolyData> band = testsupport::hingeBand(fine);
    for (vtkIdType i = 0; i < band->GetNumberOfPoints(); ++i) {
        double p[3];
        band->GetPoint(i, p);
        const double noise = 0.15 * std::sin(12.9898 * static_cast<double>(i) + 78.233); // fixed, not random
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Moves the point along the ray from the origin by `noise`, as each coordinate grows by
        // its share c / r. A point at radius 80 with noise 0.15 ends at 80.15. The noise depends
        // on the index alone, so the surface is the same in each run of the test.
        for (double& c : p)
            c += noise * c / r;
        band->GetPoints()->SetPoint(i, p);
    }
    // The reference plan is computed before any limit on the threads is set; the ten plans below
    // are compared with this one.
    LidPlan first = lidPlan(band);
    HsdLidHandler::computePlan(first);
    ASSERT_TRUE(first.ok) << first.statusKey;
    for (const int threads : {1, 2, 4, 8, 16}) {
        // The limit holds for as long as this object lives, so it must stay in scope around both
        // runs. It is lifted before the next count is tried.
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        // Two runs for each count, since the scheduling can differ between runs with the same
        // number of threads.
        for (int run = 0; run < 2; ++run) {
            LidPlan plan = lidPlan(band);
            HsdLidHandler::computePlan(plan);
            EXPECT_TRUE(samePlan(plan, first)) << threads << " threads, run " << run;
        }
    }
}

TEST(HsdLidPlanTest, SeamStopsShortOfAHingeCutIntoTheMesh)
{
    const vtkSmartPointer<vtkPolyData> band = testsupport::hingeBand();
    LidPlan first = lidPlan(band);
    HsdLidHandler::computePlan(first);
    ASSERT_TRUE(first.ok) << first.statusKey;
    // A hinge across the right lock's seam, and a mesh where its slots are
    // open: a strip 11 to 14 mm from it, above the lock.
    const std::array<double, 3> r = first.rightAnchor;
    // The hinge is a 12 mm segment through the lock's anchor along z, so a seam that is not
    // stopped runs right through it.
    const std::array<double, 3> p0 {r[0], r[1], r[2] - 6.0}, p1 {r[0], r[1], r[2] + 6.0};
    const vtkSmartPointer<vtkPolyData> hinged
        = lidBandWithoutCells(band, [&](const std::array<double, 3>& c) {
              // Straight above the anchor the segment ends at 6 mm, so the removed strip lies 17
              // to 20 mm over the anchor. The height condition of 9 mm keeps the surface under the
              // lock whole, or the lock itself would no longer fit.
              const double d = loopedit::distanceToSegment(c, p0, p1);
              return d > 11.0 && d < 14.0 && c[2] > r[2] + 9.0;
          });
    struct Case {
        const char* name;
        vtkPolyData* mesh;
        bool hingeApplied;
        bool stopped;
    };
    // The middle case separates the two conditions: the hinge is flagged as applied but the mesh
    // has no open slots, and the seam must run on as if there were no hinge.
    const Case cases[] = {{"no hinge", band, false, false},
        {"hinge not cut into the mesh", band, true, false}, {"hinge cut", hinged, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LidPlan plan = lidPlan(c.mesh);
        plan.hingeApplied = c.hingeApplied;
        // The segment is set in all three cases, so the results differ by the flag and the mesh
        // alone.
        plan.hingeP0 = p0;
        plan.hingeP1 = p1;
        HsdLidHandler::computePlan(plan);
        ASSERT_TRUE(plan.ok) << plan.statusKey;
        double nearest = 1e9;
        // Measures the lines' points, not the stretches between them. The stopped seam must keep
        // the 10 mm that lidRequest passes first; an unstopped one comes within 1 mm of the hinge.
        for (const auto& line : plan.seamPolylines)
            for (const auto& p : line)
                nearest = std::min(nearest, loopedit::distanceToSegment(p, p0, p1));
        if (c.stopped)
            EXPECT_GE(nearest, 10.0);
        else
            EXPECT_LT(nearest, 1.0);
    }
}

TEST(HsdLidPlanTest, FailedPlanReportsTheFirstFailingStep)
{
    testsupport::HingeBandParams uncropped;
    uncropped.closedTop = true;
    const vtkSmartPointer<vtkPolyData> band = testsupport::hingeBand();
    // A hole in the left side of the band where the left lock goes.
    const vtkSmartPointer<vtkPolyData> noLeft = lidBandWithoutCells(band, [](const std::array<double, 3>& c) {
        return c[0] < -30.0 && std::fabs(c[1]) < 12.0 && c[2] > 30.0 && c[2] < 52.0;
    });
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        HsdLidAutoPreviewRequestedEvent request;
        bool hingeOverTheBand;
        const char* key;
    };
    // The rows follow the order of the steps: band, right lock, left lock, seam. Each row passes
    // the steps before the one it is meant to fail, so its key shows where the plan stopped.
    const Case cases[] = {
        {"not cropped to a band", testsupport::hingeBand(uncropped), lidRequest(), false,
            "hsd_hinge_status_auto_need_band"},
        {"right lock over the bottom edge", band, lidRequest(-25.0), false, "hsd_lid_status_lock_off_edge"},
        {"left lock over a hole", noLeft, lidRequest(), false, "hsd_lid_status_lock_off_edge"},
        {"hinge zone over the whole band", band, {200.0, 0.0, 0.0, 0.0, 0.8}, true,
            "hsd_lid_status_seam_no_band"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LidPlan plan = lidPlan(c.mesh, c.request);
        if (c.hingeOverTheBand) {
            // A hinge along the bottom rim counts as cut (its open edges are near).
            plan.hingeApplied = true;
            plan.hingeP0 = {72.0, -20.0, 18.0};
            plan.hingeP1 = {72.0, 20.0, 18.0};
        }
        HsdLidHandler::computePlan(plan);
        EXPECT_FALSE(plan.ok);
        EXPECT_EQ(plan.statusKey, c.key);
        EXPECT_TRUE(plan.seamPolylines.empty());
        if (std::string(c.name) == "left lock over a hole")
            EXPECT_TRUE(plan.rightPlacement.ok); // the right lock fits; the left one fails
    }
}

// Runs the handler against real collaborators, with a recording view and a dispatcher that queues.
// What a worker posts back waits until the test drains the queue, so a test can act between the
// end of the computation and its finish on the main thread.
class HsdLidHandlerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        EventBus::SetInstance(bus); // the cut command announces the new surface there
        setMesh(testsupport::hingeBand());
        // Watching starts before the handler exists, so anything it publishes while it is being
        // activated is recorded too.
        events.watch<HsdLidPreviewStartedEvent>("started")
            .watch<HsdLidSeamReadyEvent>("ready")
            .watch<HsdLidSeamCutStartedEvent>("cut started")
            .watch<HsdLidSeamCutProgressEvent>("progress")
            .watch<HsdLidSeamCutBlockedEvent>("blocked")
            .watch<HsdLidSeamCutFinishedEvent>("finished")
            .watch<HsdLidSeatDefinedEvent>("seat")
            .watch<HistoryMutationRejectedEvent>("rejected");
        makeHandler();
    }
    /// A new handler whose plans are counted.
    void makeHandler()
    {
        // The old handler goes first. Assigning alone would build the new one while the old one
        // still held its subscriptions to the same bus.
        handler.reset();
        handler = std::make_unique<HsdLidHandler>(&context);
        // Replaces the plan step with one that notes the request and then computes as usual. It is
        // called from the worker, hence the mutex. The inner block ends the lock before the long
        // computation, and noting first means that plans which fail are counted as well.
        handler->setPlanComputerForTesting([this](LidPlan& plan) {
            {
                std::lock_guard<std::mutex> lock(plannedMutex);
                planned.push_back(plan.request.verticalMm);
                plannedPoints.push_back(plan.pointCount);
            }
            HsdLidHandler::computePlan(plan);
        });
        handler->activate();
    }
    void TearDown() override
    {
        // The handler goes while the members it points to, and those its plan hook writes to,
        // still exist. The global instance is cleared afterwards so that no later test meets this
        // bus.
        handler.reset();
        EventBus::SetInstance(nullptr);
    }

    void setMesh(vtkSmartPointer<vtkPolyData> surface)
    {
        module.getMeshHandler()->setMesh("default", Mesh(surface));
    }
    // Looks the layer up afresh on each call, so it gives the new polydata after a cut or an undo.
    // It needs "default" to exist and must not be called after a test erased it.
    vtkPolyData* surface() { return scene::defaultMesh(&module)->polyData; }
    /// Runs the workers and what they post until nothing is left.
    void settle()
    {
        // One pass is not enough, because a finish run from the queue can start another worker.
        // With two plans, the first pass finishes the first and starts the second, the next pass
        // finishes that, and a pass that runs nothing ends the loop.
        do
            handler->waitForWorkersForTesting();
        while (dispatcher.runAll() > 0);
    }
    void preview(const HsdLidAutoPreviewRequestedEvent& request = lidRequest())
    {
        bus->publish(HsdLidAutoPreviewRequestedEvent(request));
        settle();
    }
    /// A shown preview, with the events cleared.
    void previewShown()
    {
        // A failing ASSERT leaves this helper, not the calling test. The events are cleared so
        // that a test counts only what follows the preview.
        preview();
        ASSERT_TRUE(handler->previewReady());
        ASSERT_EQ(handler->lockCount(), 2u);
        events.clear();
    }
    void applyCut()
    {
        bus->publish(HsdLidAutoApplyRequestedEvent {});
        settle();
    }
    std::vector<std::string> readyKeys() const
    {
        std::vector<std::string> keys;
        for (const auto& e : events.all<HsdLidSeamReadyEvent>())
            keys.push_back(e.statusKey);
        return keys;
    }
    // Needs at least one recorded finish, as back() on an empty list is undefined. Tests that are
    // not sure assert the count first; the same holds for lastSeat.
    HsdLidSeamCutFinishedEvent lastFinished() const
    {
        return events.all<HsdLidSeamCutFinishedEvent>().back();
    }
    HsdLidSeatDefinedEvent lastSeat() const { return events.all<HsdLidSeatDefinedEvent>().back(); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    CommandManager commands;
    testsupport::RecordingSceneView view;
    testsupport::QueuedDispatcher dispatcher;
    MeshOperationGate gate;
    // Holds plain addresses of the members above, which therefore come first. The handler in turn
    // gets the address of this context.
    HsdLidContext context {bus.get(), &module, &commands, &view, &dispatcher, &gate};
    EventRecorder events {*bus};
    std::unique_ptr<HsdLidHandler> handler;
    std::mutex plannedMutex;
    std::vector<double> planned; ///< verticalMm of every plan computed
    std::vector<vtkIdType> plannedPoints; ///< the point count each plan was made for
};

TEST_F(HsdLidHandlerTest, PreviewShowsTheSeamAndTwoGreyLocks)
{
    preview();
    EXPECT_EQ(readyKeys(), std::vector<std::string> {"hsd_lid_status_auto_ready"});
    EXPECT_TRUE(events.all<HsdLidSeamReadyEvent>()[0].ok);
    ASSERT_EQ(handler->lockCount(), 2u);
    EXPECT_TRUE(handler->lockSeat(0)->rightSide);
    EXPECT_FALSE(handler->lockSeat(1)->rightSide);
    EXPECT_DOUBLE_EQ(handler->lockSeat(0)->cutWidthMm, 0.8);
    EXPECT_DOUBLE_EQ(handler->lockActor(0)->GetProperty()->GetOpacity(), 0.85);
    EXPECT_FALSE(handler->seamPolylines().empty());
    // A polyline may be drawn with more than one actor, so this is a lower bound. The next line
    // pins the total: the seam's actors, the two locks and nothing else.
    EXPECT_GE(handler->seamActorCount(), handler->seamPolylines().size());
    EXPECT_EQ(view.props.size(), handler->seamActorCount() + 2);
    // A preview defines no seat: only the cut does.
    for (const auto& seat : events.all<HsdLidSeatDefinedEvent>())
        EXPECT_FALSE(seat.defined);

    bus->publish(HsdLidClearRequestedEvent {});
    EXPECT_FALSE(handler->previewReady());
    EXPECT_TRUE(view.props.empty());
    EXPECT_FALSE(lastSeat().defined);
}

TEST_F(HsdLidHandlerTest, RequestsDuringAPreviewComputeOnceMoreForTheNewest)
{
    // The first request starts at once; 1.0 and 2.0 are each replaced while they wait, and 3.0 is
    // left. That makes two plans and two starts but a single ready event, as the outdated result
    // of 0.0 is not announced.
    for (double v : {0.0, 1.0, 2.0, 3.0})
        bus->publish(HsdLidAutoPreviewRequestedEvent(lidRequest(v)));
    EXPECT_TRUE(handler->previewRunning());
    settle();
    EXPECT_EQ(planned, (std::vector<double> {0.0, 3.0}));
    EXPECT_EQ(events.count<HsdLidPreviewStartedEvent>(), 2u);
    EXPECT_EQ(readyKeys(), std::vector<std::string> {"hsd_lid_status_auto_ready"});

    // A clear drops the plan still running.
    planned.clear();
    events.clear();
    bus->publish(HsdLidAutoPreviewRequestedEvent(lidRequest()));
    bus->publish(HsdLidAutoPreviewRequestedEvent(lidRequest(1.0)));
    // Clear drops both the running plan and the request waiting behind it. The worker for 0.0
    // still computes, but 1.0 is never planned and nothing is announced.
    bus->publish(HsdLidClearRequestedEvent {});
    settle();
    EXPECT_EQ(planned, std::vector<double> {0.0});
    EXPECT_TRUE(readyKeys().empty());
    EXPECT_FALSE(handler->previewReady());
}

TEST_F(HsdLidHandlerTest, PreviewOfAChangedMeshIsPlannedAgain)
{
    struct Case {
        const char* name;
        std::function<void(HsdLidHandlerTest&)> change;
        std::vector<std::string> keys;
        std::size_t plans;
    };
    testsupport::HingeBandParams finer;
    // Another number of segments gives another number of points, which lets the checks below tell
    // the two meshes apart.
    finer.segments = 150;
    const Case cases[] = {
        {"mesh replaced", [finer](HsdLidHandlerTest& t) { t.setMesh(testsupport::hingeBand(finer)); },
            {"hsd_lid_status_auto_ready"}, 2},
        {"mesh removed", [](HsdLidHandlerTest& t) { t.module.getMeshHandler()->meshes.erase("default"); },
            {"hsd_lid_status_no_mesh"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMesh(testsupport::hingeBand());
        planned.clear();
        plannedPoints.clear();
        events.clear();
        bus->publish(HsdLidAutoPreviewRequestedEvent(lidRequest()));
        // Waits for the worker without draining the queue. The plan is computed but its finish has
        // not run, and the mesh changes in exactly that gap.
        handler->waitForWorkersForTesting();
        c.change(*this);
        settle();
        EXPECT_EQ(readyKeys(), c.keys);
        ASSERT_EQ(planned.size(), c.plans);
        // The second plan must have been made for the new mesh, not repeated on the old copy.
        if (c.plans == 2) {
            EXPECT_EQ(plannedPoints[1], surface()->GetNumberOfPoints());
            EXPECT_NE(plannedPoints[0], plannedPoints[1]);
        }
    }
}

TEST_F(HsdLidHandlerTest, PlanReadsTheSurfaceAsItWasWhenRequested)
{
    // The worker starts only after the surface was rewritten in place (same
    // polydata, same counts, as a mirror of the layer does).
    std::function<void()> job;
    // Keeps the job instead of running it and returns a future that is already fulfilled, so
    // waiting for the worker returns at once. The test decides when the job runs.
    handler->setWorkerLauncherForTesting([&job](std::function<void()> j) {
        job = std::move(j);
        std::promise<void> done;
        done.set_value();
        return done.get_future();
    });
    double seenX = 0.0;
    handler->setPlanComputerForTesting([&seenX](LidPlan& plan) {
        // Read before computePlan, which releases the copy.
        seenX = plan.meshCopy->GetPoint(0)[0];
        HsdLidHandler::computePlan(plan);
    });
    const double x0 = surface()->GetPoint(0)[0];
    // The check below rests on x0 and -x0 being different, so a first point near x = 0 would prove
    // nothing.
    ASSERT_GT(std::fabs(x0), 1.0);
    bus->publish(HsdLidAutoPreviewRequestedEvent(lidRequest()));
    vtkPoints* points = surface()->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, -p[0], p[1], p[2]);
    }
    surface()->Modified();
    ASSERT_TRUE(job);
    job();
    dispatcher.runAll();
    EXPECT_DOUBLE_EQ(seenX, x0);
    // The plan is taken although the surface was modified: an in-place edit with the same polydata
    // and counts does not start the preview over. A second plan would only have been stored in
    // `job` and no ready event would have come.
    EXPECT_EQ(readyKeys(), std::vector<std::string> {"hsd_lid_status_auto_ready"});
}

TEST_F(HsdLidHandlerTest, ApplyWithoutAShownPreviewIsRefused)
{
    struct Case {
        const char* name;
        std::function<void(HsdLidHandlerTest&)> stage;
        const char* key;
    };
    const Case cases[] = {
        {"no preview yet", [](HsdLidHandlerTest&) {}, "hsd_lid_status_auto_no_preview"},
        {"preview running",
            [](HsdLidHandlerTest& t) { t.bus->publish(HsdLidAutoPreviewRequestedEvent(lidRequest())); },
            "hsd_lid_status_auto_no_preview"},
        {"preview failed", [](HsdLidHandlerTest& t) { t.preview(lidRequest(-25.0)); },
            "hsd_lid_status_auto_no_preview"},
        {"preview cleared",
            [](HsdLidHandlerTest& t) {
                t.preview();
                t.bus->publish(HsdLidClearRequestedEvent {});
            },
            "hsd_lid_status_auto_no_preview"},
        {"no mesh", [](HsdLidHandlerTest& t) { t.module.getMeshHandler()->meshes.erase("default"); },
            "hsd_lid_status_no_mesh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMesh(testsupport::hingeBand());
        handler->activate();
        c.stage(*this);
        events.clear();
        // The refusal comes inside publish, so the finish is checked without settling. For the
        // running preview this order matters: after settling, the preview would be shown and Apply
        // would be allowed.
        bus->publish(HsdLidAutoApplyRequestedEvent {});
        ASSERT_EQ(events.count<HsdLidSeamCutFinishedEvent>(), 1u);
        EXPECT_FALSE(lastFinished().ok);
        EXPECT_EQ(lastFinished().statusKey, c.key);
        EXPECT_EQ(events.count<HsdLidSeamCutStartedEvent>(), 0u);
        EXPECT_FALSE(gate.isBusy());
        EXPECT_TRUE(commands.undoStack().empty());
        // Lets a preview still running come to its end and then clears it, so that the next case
        // does not inherit a shown preview.
        settle();
        bus->publish(HsdLidClearRequestedEvent {});
    }
}

TEST_F(HsdLidHandlerTest, CutIsOneUndoableStepThatDefinesTheSeatAndItsUndoClearsTheLid)
{
    previewShown();
    // Holding a reference keeps the old surface alive once it is replaced. Its address cannot be
    // reused by the new one, and its point count is there to compare after the undo.
    const vtkSmartPointer<vtkPolyData> uncut = surface();
    // A copy, because the handler drops its preview seam when the cut is installed, and the seat
    // event is compared with it afterwards.
    const auto seam = handler->seamPolylines();
    bus->publish(HsdLidAutoApplyRequestedEvent {});
    // Checked before settling, while the finish has not run yet: the gate and the history are held
    // from the moment Apply is accepted.
    EXPECT_EQ(events.count<HsdLidSeamCutStartedEvent>(), 1u);
    EXPECT_EQ(gate.operationName(), "hsd_op_lid");
    EXPECT_TRUE(commands.isHistoryLocked()); // the lease
    settle();

    ASSERT_EQ(events.count<HsdLidSeamCutFinishedEvent>(), 1u);
    EXPECT_TRUE(lastFinished().ok);
    EXPECT_EQ(lastFinished().statusKey, "hsd_lid_status_auto_done");
    std::vector<int> percents;
    for (const auto& e : events.all<HsdLidSeamCutProgressEvent>())
        percents.push_back(e.percent);
    // One progress event more than there are polylines, from 10 to 90 percent: a seam of two lines
    // gives three events.
    ASSERT_EQ(percents.size(), seam.size() + 1);
    EXPECT_EQ(percents.front(), 10);
    EXPECT_EQ(percents.back(), 90);

    EXPECT_NE(surface(), uncut.Get());
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(commands.undoStack().back()->typeId(), "ApplyPatternCommand");
    // Looks for the cut in the mesh itself, at the right lock. The seat can still be read here
    // because the locks stay as ghosts after the cut.
    EXPECT_TRUE(isSeamCutPresent(
        surface(), handler->lockSeat(0)->anchor, handler->lockSeat(0)->seamNormal, 1.4, 10.0));
    EXPECT_FALSE(gate.isBusy());
    EXPECT_FALSE(commands.isHistoryLocked());

    const HsdLidSeatDefinedEvent seat = lastSeat();
    EXPECT_TRUE(seat.defined);
    ASSERT_EQ(seat.seats.size(), 2u);
    EXPECT_TRUE(seat.seats[0].seat.rightSide);
    EXPECT_FALSE(seat.seats[1].seat.rightSide);
    EXPECT_TRUE(seat.seats[0].lockMesh);
    EXPECT_EQ(seat.seamPolylines, seam);
    EXPECT_TRUE(handler->isApplied());
    EXPECT_FALSE(handler->previewReady());
    EXPECT_EQ(handler->seamActorCount(), 0u);
    EXPECT_EQ(view.props.size(), 2u); // the ghosts
    EXPECT_DOUBLE_EQ(handler->lockActor(0)->GetProperty()->GetOpacity(), 0.35);

    // The volume step builds the locks in: the ghosts hide.
    bus->publish(VolumeApplyFinishedEvent {true, ""});
    EXPECT_FALSE(handler->lockActor(0)->GetVisibility());

    events.clear();
    // The undo goes through the command history, not the handler, which must notice it and
    // withdraw the seat. Later steps would otherwise build locks for a seam that is gone.
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(surface()->GetNumberOfPoints(), uncut->GetNumberOfPoints());
    ASSERT_EQ(events.count<HsdLidSeatDefinedEvent>(), 1u);
    EXPECT_FALSE(lastSeat().defined);
    EXPECT_TRUE(lastSeat().seats.empty());
    EXPECT_EQ(handler->lockCount(), 0u);
    EXPECT_TRUE(view.props.empty());
    EXPECT_FALSE(handler->isApplied());
    // Redo brings the cut back but not the preview.
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(handler->lockCount(), 0u);
}

TEST_F(HsdLidHandlerTest, FailedReplanAfterTheCutKeepsTheGhostLocks)
{
    previewShown();
    applyCut();
    ASSERT_TRUE(lastFinished().ok);
    // Kept to compare identity: the ghosts must be the same actors, not new ones built in the same
    // place.
    vtkActor* rightLock = handler->lockActor(0);
    // The band is split now: the automatic line finds no band any more, at
    // any position.
    for (double v : {0.0, -25.0}) {
        // A lock moved by -25 runs over the bottom edge on an uncut band and gets a key of its
        // own. After the cut both positions report that the applied lid is kept.
        SCOPED_TRACE(v);
        events.clear();
        preview(lidRequest(v));
        EXPECT_EQ(readyKeys(), std::vector<std::string> {"hsd_lid_status_keep_applied"});
        EXPECT_FALSE(events.all<HsdLidSeamReadyEvent>()[0].ok);
        EXPECT_EQ(handler->lockActor(0), rightLock);
        EXPECT_EQ(handler->lockCount(), 2u);
        EXPECT_TRUE(handler->isApplied());
        EXPECT_EQ(events.count<HsdLidSeatDefinedEvent>(), 0u); // the seat stands
    }
    // Apply then has nothing to apply.
    events.clear();
    applyCut();
    EXPECT_EQ(lastFinished().statusKey, "hsd_lid_status_auto_no_preview");
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

TEST_F(HsdLidHandlerTest, SeamFoundInTheMeshIsNotCutAgain)
{
    // A plan that finds the seam already cut has locks but no seam to cut.
    handler->setPlanComputerForTesting([](LidPlan& plan) {
        HsdLidHandler::computePlan(plan);
        plan.alreadyCut = true;
        plan.seamPolylines.clear();
    });
    previewShown();
    vtkPolyData* before = surface();
    EXPECT_TRUE(handler->alreadyCut());
    EXPECT_EQ(handler->seamActorCount(), 0u);
    applyCut();
    // Apply ends well without a start: no worker, no command in the history and no hold on the
    // gate. The seat is still defined and the locks turn to ghosts, just as after a real cut.
    EXPECT_EQ(events.count<HsdLidSeamCutStartedEvent>(), 0u);
    ASSERT_EQ(events.count<HsdLidSeamCutFinishedEvent>(), 1u);
    EXPECT_TRUE(lastFinished().ok);
    EXPECT_EQ(lastFinished().statusKey, "hsd_lid_status_auto_done");
    EXPECT_EQ(surface(), before);
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_FALSE(gate.isBusy());
    ASSERT_EQ(events.count<HsdLidSeatDefinedEvent>(), 1u);
    EXPECT_TRUE(lastSeat().defined);
    EXPECT_EQ(lastSeat().seats.size(), 2u);
    EXPECT_TRUE(handler->isApplied());
    EXPECT_DOUBLE_EQ(handler->lockActor(1)->GetProperty()->GetOpacity(), 0.35);
}

TEST_F(HsdLidHandlerTest, CutThatIsNotInstalledKeepsPreviewAndLocks)
{
    struct Case {
        const char* name;
        std::function<void(HsdLidHandlerTest&)> stage;
    };
    const std::vector<Case> cases {
        {"history refuses the command",
            [](HsdLidHandlerTest& t) {
                // Returning false stands for a history that does not take the command.
                t.handler->setCommandRunnerForTesting([](std::unique_ptr<ICommand>) { return false; });
            }},
        {"history answers true but nothing changed",
            [](HsdLidHandlerTest& t) {
                // The answer true alone does not count as success. The surface is still the old
                // one, so the cut must be reported as failed.
                t.handler->setCommandRunnerForTesting([](std::unique_ptr<ICommand>) { return true; });
            }},
        {"cut throws",
            [](HsdLidHandlerTest& t) {
                // The exception is thrown inside the worker's job and must arrive as a failed
                // finish, with the gate and the history given back.
                t.handler->setSeamCutterForTesting(
                    [](vtkPolyData*, const std::vector<std::array<double, 3>>&, const std::atomic<bool>*,
                        double) -> vtkSmartPointer<vtkPolyData> { throw std::bad_alloc(); });
            }},
        {"nothing cut",
            [](HsdLidHandlerTest& t) {
                // A null surface is the cutter's way to say that it cut nothing.
                t.handler->setSeamCutterForTesting(
                    [](vtkPolyData*, const std::vector<std::array<double, 3>>&, const std::atomic<bool>*,
                        double) { return vtkSmartPointer<vtkPolyData>(); });
            }},
        {"no thread",
            [](HsdLidHandlerTest& t) {
                // Throws what std::thread throws when the system has no thread to give, so the
                // failure comes from the start itself and no job ever runs.
                t.handler->setWorkerLauncherForTesting([](std::function<void()>) -> std::future<void> {
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                });
            }},
        {"surface edited meanwhile",
            [](HsdLidHandlerTest& t) { t.dispatcher.post([&t] { t.surface()->Modified(); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handler drops the hooks the previous case installed.
        makeHandler();
        setMesh(testsupport::hingeBand());
        previewShown();
        // Staged after the preview, since a launcher that throws would stop the preview as well.
        // The case with the edited surface only queues its edit here; it runs while applyCut
        // settles, after the cut has started.
        c.stage(*this);
        vtkPolyData* before = surface();
        applyCut();
        ASSERT_EQ(events.count<HsdLidSeamCutFinishedEvent>(), 1u);
        EXPECT_FALSE(lastFinished().ok);
        EXPECT_EQ(lastFinished().statusKey, "hsd_lid_seam_status_failed");
        EXPECT_EQ(surface(), before);
        EXPECT_TRUE(commands.undoStack().empty());
        // Preview, locks and seam stay as they were, and the gate and the history are free, so the
        // user can press Apply again without planning anew.
        EXPECT_TRUE(handler->previewReady()); // another Apply may follow
        EXPECT_EQ(handler->lockCount(), 2u);
        EXPECT_GT(handler->seamActorCount(), 0u);
        EXPECT_FALSE(handler->isApplied());
        EXPECT_EQ(events.count<HsdLidSeatDefinedEvent>(), 0u);
        EXPECT_FALSE(gate.isBusy());
        EXPECT_FALSE(commands.isHistoryLocked());
        EXPECT_FALSE(handler->isCutting());
    }
}

TEST_F(HsdLidHandlerTest, TheCutsCopyIsHeldByItsWorkerAloneWhileItIsCut)
{
    // A holder left on the main thread would let go of the copy there while
    // the worker cuts it, and VTK's reference walk would run over a mesh the
    // worker is changing. The worker runs inside the start here, so every
    // holder the handler keeps is still alive while the cutter looks.
    previewShown();
    handler->setWorkerLauncherForTesting([](std::function<void()> job) {
        job();
        std::promise<void> done;
        done.set_value();
        return done.get_future();
    });
    std::vector<int> holders;
    handler->setSeamCutterForTesting(
        [&holders](vtkPolyData* mesh, const std::vector<std::array<double, 3>>& line,
            const std::atomic<bool>*, double width) {
            holders.push_back(mesh->GetReferenceCount());
            return cutSeamPolyline(mesh, line, {}, nullptr, width);
        });
    applyCut();
    // Only the first polyline is checked, since that is when the cutter is given the job's own
    // copy.
    ASSERT_FALSE(holders.empty());
    // The job's copy and the cut's current surface: both the worker's own.
    EXPECT_EQ(holders.front(), 2);
    EXPECT_TRUE(lastFinished().ok);
}

TEST_F(HsdLidHandlerTest, ApplyWaitsForTheGateAndIsRefusedWhileTheHistoryIsHeld)
{
    previewShown();
    int other = 0;
    // The address of `other` serves as the owner's token, and the same address is needed to
    // release the gate.
    ASSERT_TRUE(gate.tryAcquire(&other, "hsd_op_hinge", nullptr, nullptr));
    // With the gate taken, Apply is not refused but waits, and the blocked event names the
    // operation it waits for.
    bus->publish(HsdLidAutoApplyRequestedEvent {});
    ASSERT_EQ(events.count<HsdLidSeamCutBlockedEvent>(), 1u);
    EXPECT_EQ(events.all<HsdLidSeamCutBlockedEvent>()[0].runningOperation, "hsd_op_hinge");
    EXPECT_EQ(events.count<HsdLidSeamCutStartedEvent>(), 0u);

    // The history is held elsewhere when the gate frees: refused, gate given back.
    CommandManager::HistoryLease held = commands.acquireHistoryLease();
    ASSERT_TRUE(held);
    // Releasing the gate runs the waiting Apply before the call returns. It gets the gate, fails
    // to get the history lease and must give the gate back. No command has been made at that
    // point, so the rejection carries an empty command type.
    gate.release(&other);
    ASSERT_EQ(events.count<HistoryMutationRejectedEvent>(), 1u);
    EXPECT_EQ(events.all<HistoryMutationRejectedEvent>()[0].operation, "hsd_lid");
    EXPECT_EQ(events.all<HistoryMutationRejectedEvent>()[0].commandType, "");
    ASSERT_EQ(events.count<HsdLidSeamCutFinishedEvent>(), 1u);
    EXPECT_FALSE(lastFinished().ok);
    EXPECT_FALSE(gate.isBusy());
    EXPECT_TRUE(handler->previewReady());

    // A queued Apply is withdrawn by Clear.
    held.release();
    ASSERT_TRUE(gate.tryAcquire(&other, "hsd_op_hinge", nullptr, nullptr));
    bus->publish(HsdLidAutoApplyRequestedEvent {});
    bus->publish(HsdLidClearRequestedEvent {});
    events.clear();
    gate.release(&other);
    EXPECT_EQ(events.count<HsdLidSeamCutStartedEvent>(), 0u);
    EXPECT_FALSE(gate.isBusy());
}

TEST_F(HsdLidHandlerTest, WorkerFailuresEndThePreviewWithAKey)
{
    // The exception leaves the plan step on the worker and has to be turned into a failed result
    // there; otherwise no ready event would come and the preview would count as running for good.
    handler->setPlanComputerForTesting([](LidPlan&) { throw std::bad_alloc(); });
    preview();
    EXPECT_EQ(readyKeys(), std::vector<std::string> {"hsd_lid_status_auto_failed"});
    EXPECT_FALSE(handler->previewRunning());

    events.clear();
    handler->setWorkerLauncherForTesting([](std::function<void()>) -> std::future<void> {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    bus->publish(HsdLidAutoPreviewRequestedEvent(lidRequest()));
    // No settling here: the start itself failed, so the ready event is published before publish
    // returns.
    EXPECT_EQ(readyKeys(), std::vector<std::string> {"hsd_lid_status_auto_failed"});
    EXPECT_FALSE(handler->previewRunning()); // the next request is not queued forever
}

TEST_F(HsdLidHandlerTest, HandlerDestroyedDuringTheCutPublishesAndInstallsNothing)
{
    previewShown();
    vtkPolyData* before = surface();
    bus->publish(HsdLidAutoApplyRequestedEvent {});
    // The worker is not waited for by the test. Whatever the cut has posted or still posts is run
    // below, when its handler is gone, and must do nothing.
    handler.reset();
    // Cleared after the destruction, so the check concerns what the queue publishes later.
    events.clear();
    dispatcher.runAll();
    EXPECT_TRUE(events.labels().empty());
    EXPECT_EQ(surface(), before);
    EXPECT_FALSE(gate.isBusy());
    EXPECT_FALSE(commands.isHistoryLocked());
}

TEST_F(HsdLidHandlerTest, ClosingTheToolMidCutFreesEverythingAtOnceAndDropsTheLateCut)
{
    previewShown();
    // Keeps the job until run() is called, which fixes the order: the handler is destroyed first
    // and the job begins afterwards.
    testsupport::HeldWorker worker;
    handler->setWorkerLauncherForTesting(worker.launcher());
    int polylinesCut = 0;
    handler->setSeamCutterForTesting([&polylinesCut](vtkPolyData* mesh,
                                         const std::vector<std::array<double, 3>>& line, const std::atomic<bool>*,
                                         double width) {
        ++polylinesCut;
        return cutSeamPolyline(mesh, line, {}, nullptr, width);
    });
    vtkPolyData* before = surface();
    bus->publish(HsdLidAutoApplyRequestedEvent {});
    ASSERT_TRUE(worker.holding());
    ASSERT_TRUE(gate.isBusy());

    // The job has not run, so the gate and the lease must be given back by the destruction itself
    // and not by the cut's finish.
    handler.reset(); // the worker has not even begun
    EXPECT_FALSE(gate.isBusy());
    EXPECT_FALSE(commands.isHistoryLocked());
    events.clear();
    // The job now runs without its handler. It must see the cancellation before its first
    // polyline, so the counter stays at 0.
    worker.run();
    dispatcher.runAll();
    EXPECT_EQ(polylinesCut, 0) << "a cancelled cut starts no polyline";
    EXPECT_TRUE(events.labels().empty());
    EXPECT_EQ(surface(), before);
    EXPECT_TRUE(commands.undoStack().empty());
}

// The same two steps with the tool built by the workspace's container and with the Qt dispatcher.
// No hook is set, so the handler uses its own worker launcher, plan and cutter.
TEST(HsdLidEndToEndTest, HeadDesignWorkspacePreviewsAndCutsTheLidInTheBackground)
{
    EventBus bus;
    MeshModule module;
    CommandManager commands;
    QtMainThreadDispatcher dispatcher;
    GlobalContext context;
    context.eventBus = &bus;
    context.meshModule = &module;
    context.commandManager = &commands;
    context.mainThreadDispatcher = &dispatcher;
    module.getMeshHandler()->setMesh("default", Mesh(testsupport::hingeBand()));
    ToolContainer container(&bus, &context, workspaceKindFromName("Head Socket Design"));
    ASSERT_NE(container.getTool<HsdLidHandler>(toolId(ToolType::HsdLid)), nullptr);
    // Must come before the first publish, as the tool hears requests only once its events are
    // registered.
    container.registerAllEvents();
    EventRecorder events(bus);
    events.watch<HsdLidSeamReadyEvent>("ready").watch<HsdLidSeamCutFinishedEvent>("finished");

    bus.publish(HsdLidAutoPreviewRequestedEvent(lidRequest()));
    // The result comes back through Qt's event loop, so the test has to process events while it
    // waits; blocking this thread would keep the finish from being delivered.
    ASSERT_TRUE(
        testsupport::processEventsUntil([&] { return events.count<HsdLidSeamReadyEvent>() == 1; }, 60000));
    EXPECT_TRUE(events.all<HsdLidSeamReadyEvent>()[0].ok);
    // Published only after the ready event, because Apply without a shown preview is refused.
    bus.publish(HsdLidAutoApplyRequestedEvent {});
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return events.count<HsdLidSeamCutFinishedEvent>() == 1; }, 60000));
    EXPECT_TRUE(events.all<HsdLidSeamCutFinishedEvent>()[0].ok);
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

} // namespace

