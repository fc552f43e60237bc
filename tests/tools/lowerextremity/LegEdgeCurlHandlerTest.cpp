/*
 * Drives the leg edge curl tool through bus events and checks the points of the "default" mesh,
 * the published status and the undo history against each other. A typical test loads a tube with
 * one open rim, activates the step and then sends angle, split or apply events. Until Apply the
 * curl is a preview that leaving the step takes back; after Apply it is one command in the
 * history. Rims are found on activation, so a mesh has to be loaded before the step is entered.
 * The last test holds the background work back to decide itself when the rims arrive.
 */
#include "tools/lowerextremity/LegEdgeCurlHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "scene/ToolClickEvents.h"
#include "support/QueuedDispatcher.h"
#include "support/SceneViewSpy.h"
#include "tools/lowerextremity/LegEdgeCurlStatusEvents.h"
#include "tools/lowerextremity/LegEdgeStepEvents.h"

#include "LegEdgeFixtures.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace {

// Member order matters here: the handler is built from pointers to the bus, scene, view and
// command manager, so these are declared before it. They are then constructed first and destroyed
// after it.
class LegEdgeCurlHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bus becomes the global instance before the handler subscribes. The recorders below
        // are in place before a test can publish, so counters and status start with the first
        // event of the test body.
        EventBus::SetInstance(bus);
        curl.subscribeToEvents();
        bus->subscribe<LegEdgeStatusEvent>([this](LegEdgeStatusEvent& e) { status.push_back(e); });
        bus->subscribe<LegEdgeNoOpenEdgeEvent>([this](LegEdgeNoOpenEdgeEvent&) { ++noOpenEdge; });
        bus->subscribe<LegEdgeCurlApplyFinishedEvent>([this](LegEdgeCurlApplyFinishedEvent&) { ++finished; });
    }
    // The bus belongs to one test, so the global pointer to it is cleared before the next fixture
    // installs its own.
    void TearDown() override { EventBus::SetInstance(nullptr); }

    // Puts a mesh into the scene and takes the reference points. It publishes nothing: a test that
    // swaps the mesh while the step is active must announce the replacement itself. A second call
    // also replaces the reference points.
    void load(const legedgetest::TriMesh& m)
    {
        scene.getMeshHandler()->setMesh("default", Mesh(m.polyData()));
        view.addActor(mesh()->actor);
        // Read back from the scene mesh rather than from the fixture's arrays, so later
        // comparisons can demand bit-exact equality.
        base = pointsOf();
    }
    Mesh* mesh() { return scene.getMeshHandler()->meshes.at("default").get(); }
    // Flattens the points to x, y, z triples: point i starts at index 3 * i, so vertex 64 begins
    // at element 192. The result is a copy and keeps its values when the mesh is curled
    // afterwards.
    std::vector<double> pointsOf()
    {
        vtkPoints* p = mesh()->polyData->GetPoints();
        std::vector<double> out(std::size_t(p->GetNumberOfPoints()) * 3);
        for (vtkIdType i = 0; i < p->GetNumberOfPoints(); ++i)
            p->GetPoint(i, out.data() + 3 * i);
        return out;
    }
    // Distance from the z axis, the axis of the tube. Height is ignored, so an uncurled wall
    // vertex gives 40 at any z, more means flared outward and less means curled inward.
    double radiusOf(int id)
    {
        double p[3];
        mesh()->polyData->GetPoint(id, p);
        return std::hypot(p[0], p[1]);
    }
    void enter() { bus->publish(LegEdgeStepActiveChangedEvent {true}); }
    void leave() { bus->publish(LegEdgeStepActiveChangedEvent {false}); }
    // Valid only while a rim is known, that is after entering with an open mesh; the index is not
    // checked.
    int rimVertex() const { return curl.rims()[0].vertexIds[0]; }
    double perimeter() const { return curl.rims()[0].perimeter; }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    testsupport::SceneViewSpy view;
    CommandManager commands;
    std::vector<int> modes;
    // The empty fifth entry is the renderer getter, so the overlay has nothing to attach to. No
    // dispatcher or launcher is set either, and the tests rely on the rims being there as soon as
    // the step has been entered.
    LegEdgeCurlHandler curl {LegEdgeCurlContext {
        &scene, bus.get(), &view, &commands, {}, [this](int mode) { modes.push_back(mode); }}};
    std::vector<LegEdgeStatusEvent> status;
    int noOpenEdge = 0;
    int finished = 0;
    std::vector<double> base;
    // 40 rings over 200 mm put the vertex rings 5 mm apart. The open rim has 64 vertices at z =
    // 200, about 3.9 mm from each other, which makes it about 251.2 mm round. Vertex 0 lies on the
    // bottom ring at (40, 0, 0), far from the curled strip.
    legedgetest::TriMesh tube = legedgetest::legTube(40.0, 200.0, 64, 40);
};

TEST_F(LegEdgeCurlHandlerTest, ModelsWithoutAnOpenEdgeAreReported)
{
    enter();
    EXPECT_EQ(noOpenEdge, 1) << "no default mesh";
    leave();
    // The extra argument caps the top as well, which leaves the tube without any open rim.
    load(legedgetest::legTube(40.0, 200.0, 32, 10, true));
    enter();
    EXPECT_EQ(noOpenEdge, 2) << "watertight";
    EXPECT_TRUE(curl.isActive());
    EXPECT_FALSE(curl.overlay().attached());
    // Entering reports mode 32 and leaving reports 0. The second 32 shows that the step becomes
    // active even when no edge can be curled.
    EXPECT_EQ(modes, (std::vector<int> {32, 0, 32}));
    // There are no rims, so rim index 0 is already out of range. The handler has to check the
    // index before it looks up the segment.
    bus->publish(LegEdgeSegmentAngleChangedEvent {0, 0, 40.0});
    EXPECT_FALSE(status.back().hasCurlableEdge) << "out-of-range requests only republish the status";
}

TEST_F(LegEdgeCurlHandlerTest, AngleCurlsTheRimLiveAndUndoPendingCurlTakesItBack)
{
    load(tube);
    enter();
    ASSERT_EQ(curl.rims().size(), 1u);
    ASSERT_FALSE(status.empty());
    EXPECT_TRUE(status.back().hasCurlableEdge);
    EXPECT_FALSE(status.back().canApply);
    EXPECT_FALSE(curl.undoPendingCurl()) << "nothing pending yet";

    // The event names rim 0, segment 0 and the angle in degrees. Without starts the whole rim is
    // segment 0.
    bus->publish(LegEdgeSegmentAngleChangedEvent {0, 0, 60.0});
    EXPECT_GT(radiusOf(rimVertex()), 43.0) << "a positive angle flares the rim outward";
    // The strip bends over, so the rim loses height while it moves outward.
    EXPECT_LT(mesh()->polyData->GetPoint(rimVertex())[2], 200.0);
    EXPECT_DOUBLE_EQ(radiusOf(0), 40.0) << "vertices outside the strip stay";
    EXPECT_TRUE(status.back().canApply);
    EXPECT_NEAR(status.back().activeAngle, 60.0, 1e-12);
    EXPECT_GT(status.back().affectedPercent, 0.0);

    // Angles are limited to half a turn, so -400 is stored as -180. The new angle replaces the 60°
    // from before and is not added to it.
    bus->publish(LegEdgeSegmentAngleChangedEvent {0, 0, -400.0});
    EXPECT_DOUBLE_EQ(curl.rimStates()[0].segments.values[0].angle, -180.0);
    EXPECT_LT(radiusOf(rimVertex()), 40.0) << "a negative angle curls inward";

    // Taken just before the call, so the later comparison shows that dropping a preview neither
    // adds nor removes a command.
    const std::size_t commandsBefore = commands.undoStack().size();
    EXPECT_TRUE(curl.undoPendingCurl());
    EXPECT_EQ(curl.rimStates()[0].segments.values[0].angle, 0.0);
    // Exact equality on purpose: the points must return to the original values, not to values
    // curled back with rounding errors.
    EXPECT_EQ(pointsOf(), base);
    EXPECT_FALSE(status.back().canApply);
    EXPECT_EQ(commands.undoStack().size(), commandsBefore) << "the history is not touched";
    EXPECT_FALSE(curl.undoPendingCurl());
}

TEST_F(LegEdgeCurlHandlerTest, ApplyIsOneUndoableStepAndUndoZeroesTheAngles)
{
    load(tube);
    enter();
    bus->publish(LegEdgeSegmentAngleChangedEvent {0, 0, 45.0});
    // The preview already shows the final shape. Apply must store exactly these points and not
    // curl the mesh a second time.
    const auto curled = pointsOf();
    bus->publish(LegEdgeApplyEvent {});
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_TRUE(curl.applied());
    EXPECT_EQ(pointsOf(), curled);
    EXPECT_NEAR(curl.rimStates()[0].segments.values[0].angle, 45.0, 1e-12)
        << "the Apply's own replacement keeps the angles";
    EXPECT_FALSE(status.back().canApply);
    // Once applied, only the history may take the curl back. Otherwise the mesh could change
    // behind a command that still stands on the undo stack.
    EXPECT_FALSE(curl.undoPendingCurl()) << "an applied curl belongs to the history";
    bus->publish(LegEdgeApplyEvent {});
    EXPECT_EQ(commands.undoStack().size(), 1u) << "a second Apply is ignored";

    // Undo restores the points and the tool state together. If the angle stayed at 45° over a flat
    // mesh, the status would describe a curl that is not there.
    commands.undo();
    EXPECT_EQ(pointsOf(), base);
    EXPECT_FALSE(curl.applied());
    EXPECT_EQ(curl.rimStates()[0].segments.values[0].angle, 0.0);
    EXPECT_FALSE(status.back().canApply);
    commands.redo();
    EXPECT_EQ(pointsOf(), curled);

    // The counterpart to leaving with a pending curl, which puts the base points back.
    leave();
    EXPECT_EQ(pointsOf(), curled) << "leaving after Apply keeps the curl";
}

TEST_F(LegEdgeCurlHandlerTest, RefusedApplyKeepsTheCurlPending)
{
    load(tube);
    enter();
    bus->publish(LegEdgeSegmentAngleChangedEvent {0, 0, 30.0});
    {
        // While the lease is held the history takes no command. The inner scope ends it before the
        // second Apply, which then has to succeed with the same pending curl.
        CommandManager::HistoryLease lease = commands.acquireHistoryLease();
        bus->publish(LegEdgeApplyEvent {});
    }
    // A refused Apply sends no finished event, so a listener cannot mistake the refusal for a
    // completed curl.
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_FALSE(curl.applied());
    EXPECT_TRUE(curl.previewPending());
    EXPECT_TRUE(status.back().canApply) << "Apply stays available";
    bus->publish(LegEdgeApplyEvent {});
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

TEST_F(LegEdgeCurlHandlerTest, LeavingRevertsExactlyAndReenteringRestoresStarts)
{
    load(tube);
    enter();
    EXPECT_TRUE(curl.overlay().attached() == false) << "no renderer in this test";
    // Starts are positions along the rim in millimetres, here about 62.8 and 188.4. The return
    // value is the index of the start, and two starts divide the closed rim into two segments.
    EXPECT_EQ(curl.insertStart(0, 0.25 * perimeter()), 0);
    EXPECT_EQ(curl.insertStart(0, 0.75 * perimeter()), 1);
    bus->publish(LegEdgeSegmentAngleChangedEvent {0, 1, 50.0});
    ASSERT_NE(pointsOf(), base);
    int replaced = 0;
    // Subscribed only now, so replacements announced before this point do not count. The lambda
    // refers to a local variable, which must live as long as such events are published; the one
    // near the end of the test still reaches it.
    bus->subscribe<DefaultMeshSurfaceReplacedEvent>([&](DefaultMeshSurfaceReplacedEvent&) { ++replaced; });
    leave();
    // The curl was never applied, so leaving takes it back exactly and announces one surface
    // replacement for it.
    EXPECT_EQ(pointsOf(), base);
    EXPECT_EQ(replaced, 1);
    EXPECT_FALSE(curl.isActive());

    enter();
    // A reference into the handler's state. It must not be used after the mesh swap below, because
    // the rims and their segments are then built again.
    const auto& seg = curl.rimStates()[0].segments;
    ASSERT_EQ(seg.starts.size(), 2u);
    EXPECT_NEAR(seg.starts[0], 0.25 * perimeter(), 1e-9);
    EXPECT_NEAR(seg.starts[1], 0.75 * perimeter(), 1e-9);
    // Leaving keeps the division of the rim but not the curl, so the segment that had 50° returns
    // with 0°.
    EXPECT_EQ(seg.values[1].angle, 0.0);

    // A crop changes the vertex count: the rims are found again, starts dropped.
    load(legedgetest::legTube(40.0, 180.0, 48, 30));
    // Loading alone tells the handler nothing; this event makes it look for the rims again. The
    // new tube has 48 vertices per ring, so old rim positions would no longer fit.
    bus->publish(DefaultMeshSurfaceReplacedEvent {});
    ASSERT_EQ(curl.rims().size(), 1u);
    EXPECT_EQ(curl.rims()[0].vertexIds.size(), 48u);
    EXPECT_TRUE(curl.rimStates()[0].segments.starts.empty());
}

TEST_F(LegEdgeCurlHandlerTest, SplitsMovesAndRemovesStarts)
{
    load(tube);
    enter();
    const double l = perimeter();
    bus->publish(LegEdgeSplitBeginEvent {});
    EXPECT_TRUE(status.back().splitMode);
    bus->publish(LegEdgeSplitPointEvent {0, 10.0});
    EXPECT_FALSE(status.back().canCommitSplit) << "a closed edge needs two points";
    // A commit is carried out although the status said it could not be: the single point becomes a
    // start, and its one segment runs from there once around back to itself.
    bus->publish(LegEdgeSplitCommitEvent {});
    ASSERT_EQ(status.back().segments.size(), 1u);
    EXPECT_NEAR(status.back().segments[0].length, l, 1e-9) << "one point: one segment once around";
    EXPECT_EQ(curl.rimStates()[0].segments.starts.size(), 1u);

    bus->publish(LegEdgeSplitBeginEvent {});
    bus->publish(LegEdgeSplitPointEvent {0, 10.5}); // within the start tolerance: ignored
    bus->publish(LegEdgeSplitPointEvent {0, 10.0 + l / 2.0});
    bus->publish(LegEdgeSplitPointEvent {0, 11.0 + l / 2.0}); // near the pending point: ignored
    EXPECT_EQ(status.back().pendingSplitCount, 1);
    // One pending point is enough this time, because the start at 10 mm already supplies the other
    // end.
    EXPECT_TRUE(status.back().canCommitSplit);
    bus->publish(LegEdgeSplitCommitEvent {});
    ASSERT_EQ(status.back().segments.size(), 2u);
    EXPECT_NEAR(status.back().segments[0].length + status.back().segments[1].length, l, 1e-9);
    // 10.2 is 0.2 mm from the start at 10.0. The caller gets the index of that start and no second
    // one is made, which would leave a sliver of a segment.
    EXPECT_EQ(curl.insertStart(0, 10.2), 0) << "an existing start within the tolerance is returned";

    legedge::VertexTriangles adj;
    ASSERT_TRUE(legedge::buildVertexTriangles(tube.view(), adj));
    // The smallest distance kept between two starts. No edge of this tube is shorter than about
    // 3.9 mm, so three mean edge lengths exceed 11 mm and the 1 mm floor does not come into play.
    const double gap = std::max(3.0 * adj.meanEdgeLength, 1.0);
    // The target 5.0 is closer than the gap to the start at 10.0, so the start stops at 10 - gap.
    // That is negative here; adding the perimeter before fmod wraps it to a position near the end
    // of the rim.
    EXPECT_NEAR(curl.moveStart(0, 1, 5.0), std::fmod(10.0 - gap + l, l), 1e-9)
        << "a start dragged past its neighbour stops the minimum gap before it";
    // This place is about half the rim away from the other start, so the request is met unchanged.
    EXPECT_NEAR(curl.moveStart(0, 1, 10.0 + l / 2.0), 10.0 + l / 2.0, 1e-9);

    bus->publish(LegEdgeSegmentAngleChangedEvent {0, 1, 20.0});
    curl.removeStart(0, 1); // merged segment keeps the values of the longer piece
    ASSERT_EQ(curl.rimStates()[0].segments.starts.size(), 1u);
    curl.removeStart(0, 0);
    // Without starts one set of values remains, as the whole rim then counts as a single segment.
    // Reading values[0] therefore stays valid on a known rim.
    EXPECT_TRUE(curl.rimStates()[0].segments.starts.empty());
    EXPECT_EQ(curl.rimStates()[0].segments.values.size(), 1u);
}

TEST_F(LegEdgeCurlHandlerTest, NudgeSnapsToTheStepGrid)
{
    load(tube);
    enter();
    // Fine steps use a grid of 0.1° and coarse steps one of 1°. From 12.34 the first press goes to
    // the next grid value, 12.4 or 13.0, rather than to 12.44 or 13.34; from there each press is a
    // full step.
    for (const bool fine : {true, false}) {
        bus->publish(LegEdgeSegmentAngleChangedEvent {0, 0, 12.34});
        for (const double expected :
            fine ? std::vector<double> {12.4, 12.5} : std::vector<double> {13.0, 14.0}) {
            bus->publish(LegEdgeNudgeAngleEvent {+1, fine});
            EXPECT_NEAR(curl.rimStates()[0].segments.values[0].angle, expected, 1e-9) << fine;
        }
    }
    // The loop ended with the coarse pass at 14.0, so one fine step down gives 13.9. Reversing the
    // order of the passes would change this number.
    bus->publish(LegEdgeNudgeAngleEvent {-1, true});
    EXPECT_NEAR(curl.rimStates()[0].segments.values[0].angle, 13.9, 1e-9);
    // Direction 0 must not snap either: a coarse snap would have turned 13.9 into a whole degree.
    bus->publish(LegEdgeNudgeAngleEvent {0, false});
    EXPECT_NEAR(curl.rimStates()[0].segments.values[0].angle, 13.9, 1e-9);
}

TEST_F(LegEdgeCurlHandlerTest, StepBackBacksOutInOrder)
{
    load(tube);
    EXPECT_FALSE(curl.stepBack()) << "inactive";
    enter();
    // False tells the caller that the tool had nothing to undo, so the key press can be used
    // elsewhere.
    EXPECT_FALSE(curl.stepBack()) << "a plain whole-rim segment at 0°";
    curl.insertStart(0, 5.0);
    curl.insertStart(0, 5.0 + perimeter() / 2.0);
    bus->publish(LegEdgeSegmentAngleChangedEvent {0, 0, 30.0});
    // Three things are now open at once: two starts, a pending curl and split mode. Each call
    // below may close just one of them.
    bus->publish(LegEdgeSplitBeginEvent {});

    EXPECT_TRUE(curl.stepBack());
    EXPECT_FALSE(curl.splitMode()) << "first the split";
    EXPECT_TRUE(curl.stepBack());
    EXPECT_EQ(curl.rimStates()[0].segments.values[0].angle, 0.0) << "then the pending curl";
    // Dropping the curl must leave the starts alone; they are the next layer.
    EXPECT_EQ(curl.rimStates()[0].segments.starts.size(), 2u);
    EXPECT_TRUE(curl.stepBack());
    EXPECT_TRUE(curl.rimStates()[0].segments.starts.empty()) << "then the starts";
    EXPECT_FALSE(curl.stepBack());
}

TEST_F(LegEdgeCurlHandlerTest, BandChangeBecomesTheDefaultAndShapingRebuildsOnlySegments)
{
    load(tube);
    enter();
    bus->publish(LegEdgeSegmentBandChangedEvent {0, 0, 20.0});
    EXPECT_GT(curl.mergedWeights().maxBand, 19.9);
    curl.insertStart(0, 0.0);
    curl.insertStart(0, perimeter() / 2.0);
    // Clearing builds fresh segment values. They take the band of 20 set earlier, not the initial
    // one.
    bus->publish(LegEdgeClearEvent {});
    EXPECT_DOUBLE_EQ(curl.rimStates()[0].segments.values[0].band, 20.0) << "new segments take the last band";

    const std::size_t published = status.size();
    bus->publish(LegEdgeArcPeakChangedEvent {0.2});
    // Exactly one status per change, so a listener does not refresh twice for one slider move.
    EXPECT_EQ(status.size(), published + 1);
    EXPECT_DOUBLE_EQ(status.back().peakPosition, 0.2);
    // 3.0 is above the upper limit, so the status shows 1.0.
    bus->publish(LegEdgeArcFocusChangedEvent {3.0});
    EXPECT_DOUBLE_EQ(status.back().falloff, 1.0);
}

TEST_F(LegEdgeCurlHandlerTest, ShadingNormalsTurnWithTheCurl)
{
    auto pd = tube.polyData();
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetNumberOfComponents(3);
    normals->SetName("Normals");
    for (vtkIdType i = 0; i < pd->GetNumberOfPoints(); ++i) {
        double p[3];
        pd->GetPoint(i, p);
        const double r = std::hypot(p[0], p[1]);
        // Wall vertices get the radial direction. The centre of the bottom cap has radius 0, where
        // the division would fail, so it gets the downward normal instead.
        normals->InsertNextTuple3(
            r > 1e-9 ? p[0] / r : 0.0, r > 1e-9 ? p[1] / r : 0.0, r > 1e-9 ? 0.0 : -1.0);
    }
    pd->GetPointData()->SetNormals(normals);
    // The mesh is set directly because load() takes a fixture mesh, which carries no normals. The
    // reference points stay empty in this test.
    scene.getMeshHandler()->setMesh("default", Mesh(pd));
    enter();
    bus->publish(LegEdgeSegmentAngleChangedEvent {0, 0, 90.0});
    double n[3];
    mesh()->polyData->GetPointData()->GetNormals()->GetTuple(rimVertex(), n);
    // At 0° the normal points radially out. Turning the rim outward by 90° turns it towards -z, so
    // n[2] goes from 0 towards -1.
    EXPECT_LT(n[2], -0.5) << "the outer face of a 90° flare turns down";
    // The normals are stored as floats, hence the wider tolerance. Turning them must not change
    // their length.
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-5);
    mesh()->polyData->GetPointData()->GetNormals()->GetTuple(0, n);
    EXPECT_NEAR(n[0], 1.0, 1e-6) << "normals away from the strip are untouched";
}

} // namespace

// Built without the fixture because the context needs a launcher and a dispatcher. Work runs only
// when runHeld is called, so the test can place events between launch and result.
TEST(LegEdgeCurlHandlerEntry, TheScanIsReadOnAWorkerUnderTheBusySignAndALateReadIsDropped)
{
    auto bus = std::make_shared<EventBus>();
    EventBus::SetInstance(bus);
    MeshModule scene;
    testsupport::SceneViewSpy view;
    CommandManager commands;
    testsupport::QueuedDispatcher dispatcher;
    std::vector<std::function<void()>> held; // the workers' work, run when the test says
    LegEdgeCurlContext context {&scene, bus.get(), &view, &commands, {}, [](int) {}};
    context.dispatcher = &dispatcher;
    context.launch = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
    LegEdgeCurlHandler curl {std::move(context)};
    curl.subscribeToEvents();
    int busy = 0, idle = 0, counted = 0;
    bus->subscribe<BackgroundTaskStartedEvent>([&busy](auto&) { ++busy; });
    bus->subscribe<BackgroundTaskFinishedEvent>([&idle](auto&) { ++idle; });
    bus->subscribe<LegEdgeBoundaryCountEvent>([&counted](auto&) { ++counted; });
    scene.getMeshHandler()->setMesh("default", Mesh(legedgetest::legTube(40.0, 200.0, 64, 40).polyData()));
    // Runs the held work, then delivers the results through the dispatcher. The exchange empties
    // the list first, so work launched meanwhile goes into a fresh list and does not disturb the
    // loop; it waits for the next call.
    const auto runHeld = [&held, &dispatcher] {
        for (auto& work : std::exchange(held, {}))
            work();
        dispatcher.runAll();
    };

    // Entering answers at once: the rims come with the worker's result.
    bus->publish(LegEdgeStepActiveChangedEvent {true});
    EXPECT_TRUE(curl.preparing());
    EXPECT_TRUE(curl.rims().empty());
    EXPECT_EQ(busy, 1);
    bus->publish(LegEdgeSegmentAngleChangedEvent {0, 0, 40.0}); // a request before the rims: nothing moves
    runHeld();
    EXPECT_FALSE(curl.preparing());
    ASSERT_EQ(curl.rims().size(), 1u);
    EXPECT_EQ(curl.rims()[0].vertexIds.size(), 64u);
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(idle, 1);
    // The angle sent before the rims were known is not kept for later, so nothing is curled when
    // they arrive.
    EXPECT_FALSE(curl.previewPending());

    // Left before the read came back: the late result is dropped, the sign ends once.
    bus->publish(LegEdgeStepActiveChangedEvent {false});
    bus->publish(LegEdgeStepActiveChangedEvent {true});
    bus->publish(LegEdgeStepActiveChangedEvent {false});
    // The second entry launched a second read. Its busy sign ends on leaving, before the held work
    // has run at all, so the two counts match already here.
    EXPECT_EQ(busy, 2);
    EXPECT_EQ(idle, 2);
    runHeld();
    EXPECT_TRUE(curl.rimStates().empty()) << "nothing read was taken over";
    EXPECT_EQ(counted, 1);

    // The scan replaced while it is read: the new one is read instead.
    bus->publish(LegEdgeStepActiveChangedEvent {true});
    scene.getMeshHandler()->setMesh("default", Mesh(legedgetest::legTube(40.0, 180.0, 48, 30).polyData()));
    // Sent while the first read is still held. The single runHeld below must end with the
    // 48-vertex rim, and the edge count may be published only once, not also for the old tube.
    bus->publish(DefaultMeshSurfaceReplacedEvent {});
    runHeld();
    ASSERT_EQ(curl.rims().size(), 1u);
    EXPECT_EQ(curl.rims()[0].vertexIds.size(), 48u);
    EXPECT_EQ(counted, 2);
    // Only the pairing is checked, not how many signs the replaced read caused.
    EXPECT_EQ(busy, idle);
    EventBus::SetInstance(nullptr);
}
