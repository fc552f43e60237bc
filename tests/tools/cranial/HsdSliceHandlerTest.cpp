// The helmet design slice tool without a viewport: slice ranges, the
// background preparation through a queued dispatcher, clamped slice moves,
// the sections of every layer and the tilted cutting planes.

#include "tools/cranial/HsdSliceHandler.h"

#include "core/EventBus.h"
#include "scene/GizmoDragEvents.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/TransformedMesh.h"
#include "tools/cranial/CranialEvents.h"
#include "tools/cranial/CranialSymmetryHandler.h"
#include "tools/headanalysis/CranialIndices.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/hsd/HsdLayerEvents.h"
#include "viewport/HsdSliceEvents.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

// Shifts a mesh without turning it, the 0.0 being the angle.
vtkSmartPointer<vtkPolyData> moved(vtkPolyData* mesh, double dx, double dy, double dz)
{
    return testsupport::turnedAndMoved(mesh, 0.0, dx, dy, dz);
}

// Runs the tool without a viewport. Its background work waits in the queued dispatcher until a
// test runs it, so a test can stop between two stages of the preparation.
class HsdSliceHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        events.watch<HsdCranialPrepProgressEvent>("progress");
        events.watch<HsdSectionContourReadyEvent>("section");
        events.watch<HsdCranialClassificationReadyEvent>("classification");
        events.watch<HsdCranialCuttingStatesEvent>("states");
        events.watch<HsdCranialCuttingAngleReadyEvent>("angle");
        events.watch<HsdSliceStateEvent>("state");
    }
    // Waits for the workers, so that none is still running when the members they may use are
    // destroyed.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    void setMesh(const std::string& name, vtkSmartPointer<vtkPolyData> mesh)
    {
        module.getMeshHandler()->setMesh(name, Mesh(mesh));
    }
    /// Activates through the step event and runs the preparation to its end.
    void activateAndPrepare()
    {
        // Subscribes the fixture's handler. Tests that never come through here have a handler that
        // does not react to the bus.
        handler.subscribeToEvents();
        bus.publish(HsdCranialStepActiveChangedEvent{true});
        finishWork();
    }
    // Alternates between the dispatcher and the thread pool, because a queued task can start a
    // worker whose result is queued again. The closing runAll delivers the result of the last
    // worker.
    void finishWork()
    {
        for (int round = 0; round < 4; ++round) {
            dispatcher.runAll();
            QThreadPool::globalInstance()->waitForDone();
        }
        dispatcher.runAll();
    }
    /// Lets the 75 ms section refresh fire.
    static void waitForRefresh()
    {
        QElapsedTimer timer;
        timer.start();
        // Runs the full 150 ms, twice the refresh delay, and does not stop at the first event, so
        // all sections of a refresh are in when it returns.
        while (timer.elapsed() < 150)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Keeps the order in which the contours were published, and the tests compare that order too.
    std::vector<int> layersOf(const HsdSectionContourReadyEvent& e) const
    {
        std::vector<int> layers;
        for (const auto& c : e.contours)
            layers.push_back(c.layerId);
        return layers;
    }
    // Returns the newest event for one section, since a section is published again on every move
    // and refresh. In these tests 1 is the section of the y plane, 2 is the axial one and the
    // cutting planes start at 3. If nothing was published the result has id -1 and no contours.
    HsdSectionContourReadyEvent lastSection(int id) const
    {
        HsdSectionContourReadyEvent last{-1, {}};
        for (const auto& e : events.all<HsdSectionContourReadyEvent>())
            if (e.sectionId == id)
                last = e;
        return last;
    }

    EventBus bus;
    MeshModule module;
    testsupport::QueuedDispatcher dispatcher;
    // The null member is the viewport, so only events and handler state can be checked here.
    HsdSliceContext context{&bus, &module, nullptr, &dispatcher};
    HsdSliceHandler handler{&context};
    testsupport::EventRecorder events{bus};
};

// The lower limit is 30 above the base but never above the top, and the first slice sits at half
// the height unless that is below the lower limit.
TEST_F(HsdSliceHandlerTest, AxialRangeStartsThirtyMillimetresAboveTheBase)
{
    struct Case {
        double height, lower, upper, initial;
    };
    // Height 50: the middle is 25, so the slice is lifted to 30. Height 200: the middle, 100, is
    // within the range and is kept. Height 20: the lower limit of 30 is cut to the top at 20, and
    // all three values become 20.
    for (const Case c : {Case{50.0, 30.0, 50.0, 30.0}, Case{200.0, 30.0, 200.0, 100.0}, Case{20.0, 20.0, 20.0, 20.0}}) {
        SCOPED_TRACE(c.height);
        EventBus localBus;
        MeshModule localModule;
        localModule.getMeshHandler()->setMesh("default", Mesh(MeshFactory::openCylinder(40.0, c.height, 32, 10)));
        // The range is set by activate() itself, so neither a dispatcher nor any finished
        // preparation is needed to read it.
        HsdSliceContext noWorker{&localBus, &localModule, nullptr, nullptr};
        HsdSliceHandler slicer(&noWorker);
        slicer.activate();
        ASSERT_TRUE(slicer.isActive());
        EXPECT_DOUBLE_EQ(slicer.zLowerLimit(), c.lower);
        EXPECT_DOUBLE_EQ(slicer.zUpperLimit(), c.upper);
        EXPECT_DOUBLE_EQ(slicer.sliceZ(), c.initial);
    }
    handler.activate(); // no "default" mesh: nothing happens
    EXPECT_FALSE(handler.isActive());
    EXPECT_EQ(events.count<HsdCranialPrepProgressEvent>(), 0u);
}

TEST_F(HsdSliceHandlerTest, PreparationReportsProgressSectionAndIndices)
{
    setMesh("default", MeshFactory::ellipsoidHead({.radiusX = 70, .radiusY = 90, .radiusZ = 80, .targetTriangles = 8000}));
    activateAndPrepare();
    ASSERT_TRUE(handler.isPrepDone());
    std::vector<int> percents;
    for (const auto& e : events.all<HsdCranialPrepProgressEvent>())
        percents.push_back(e.percent);
    // The whole sequence is compared, so a missing, repeated or reordered step fails as well.
    EXPECT_EQ(percents, (std::vector<int>{0, 5, 35, 60, 90, 100}));
    const auto last = events.all<HsdCranialPrepProgressEvent>().back();
    EXPECT_TRUE(last.finished && last.succeeded);
    EXPECT_EQ(last.messageKey, "hsd_lid_status_ready");
    ASSERT_EQ(events.count<HsdCranialClassificationReadyEvent>(), 1u);
    EXPECT_TRUE(events.all<HsdCranialClassificationReadyEvent>()[0].valid);
    // The index is width over length in percent: 2 × 70 = 140 over 2 × 90 = 180 gives about 77.8.
    // The tolerance of 2 allows for the ellipsoid being made of flat triangles.
    EXPECT_NEAR(handler.cachedIndices().cephalicIndex, 140.0 / 180.0 * 100.0, 2.0);
    const auto axial = lastSection(2);
    // The scene holds only the default mesh, so the axial section has a single contour, with layer
    // id 1.
    ASSERT_EQ(axial.contours.size(), 1u);
    EXPECT_EQ(axial.contours[0].layerId, 1);
    EXPECT_GT(axial.contours[0].points.size(), 20u);
    EXPECT_NE(handler.workingCopy(), nullptr);
}

// After the target is confirmed the default mesh is the target: the head's
// figures ("Current head", and the head figures of the next target) stay
// those of the head the target was made from; without a confirmed target
// they are the default mesh's.
TEST_F(HsdSliceHandlerTest, AConfirmedTargetKeepsTheHeadsOwnIndices)
{
    const auto head
        = MeshFactory::ellipsoidHead({.radiusX = 70, .radiusY = 90, .radiusZ = 80, .targetTriangles = 8000});
    const auto target
        = MeshFactory::ellipsoidHead({.radiusX = 80, .radiusY = 92, .radiusZ = 80, .targetTriangles = 8000});
    // Both indices are computed directly from the meshes, to be compared with what the handler
    // publishes. By their radii they are about 140 / 180 = 77.8 and 160 / 184 = 87.0 percent.
    const double headCi = computeCranialIndices(head).cephalicIndex;
    const double targetCi = computeCranialIndices(target).cephalicIndex;
    // If the two were close together, the last check could not show which mesh the handler had
    // measured.
    ASSERT_GT(targetCi, headCi + 5.0) << "the fixture";
    setMesh("default", target);
    activateAndPrepare();
    ASSERT_EQ(events.count<HsdCranialClassificationReadyEvent>(), 1u);
    EXPECT_NEAR(events.all<HsdCranialClassificationReadyEvent>()[0].cephalicIndex, targetCi, 1e-9)
        << "no confirmed target: the default mesh is the head";

    // Confirm: the target becomes the default mesh, the head stays in the baseline slot.
    setHelmetBaselineHead(head);
    // The session and the baseline head are shared by the whole process, so this test has to put
    // both back itself.
    HelmetSession::instance().setTargetCommitted(true);
    vtkNew<vtkPolyData> committed;
    // A deep copy gives the scene a new mesh object with the same shape, so the default mesh
    // really is replaced.
    committed->DeepCopy(target);
    setMesh("default", committed.Get());
    bus.publish(DefaultMeshSurfaceReplacedEvent {});
    // Runs the new preparation while the target still counts as committed. That flag and the
    // baseline head are read along the way, so they must not be reset earlier.
    finishWork();
    // Reset before the assertions, because a failing ASSERT leaves the test at once and the shared
    // state would then reach the tests that follow.
    HelmetSession::instance().setTargetCommitted(false);
    clearHelmetBaselineHead();
    ASSERT_EQ(events.count<HsdCranialClassificationReadyEvent>(), 2u);
    EXPECT_NEAR(events.all<HsdCranialClassificationReadyEvent>()[1].cephalicIndex, headCi, 1e-9)
        << "the head's own CI after the confirmation";
}

TEST_F(HsdSliceHandlerTest, FailuresAndStaleResultsEndTheirOwnWay)
{
    // A mesh without points makes the preparation fail, which still has to end in a final progress
    // event so that a progress display can close.
    setMesh("default", vtkSmartPointer<vtkPolyData>::New());
    activateAndPrepare();
    auto last = events.all<HsdCranialPrepProgressEvent>().back();
    EXPECT_EQ(last.percent, 100);
    EXPECT_TRUE(last.finished);
    EXPECT_FALSE(last.succeeded);
    EXPECT_EQ(last.messageKey, "hel_slice_mesh_empty");
    // Done means that the preparation has ended, not that it succeeded.
    EXPECT_TRUE(handler.isPrepDone());

    // Deactivating while the worker runs: no further progress, no apply.
    bus.publish(HsdCranialStepActiveChangedEvent{false});
    setMesh("default", MeshFactory::ellipsoidHead({.targetTriangles = 20000}));
    bus.publish(HsdCranialStepActiveChangedEvent{true});
    dispatcher.runAll(); // starts the worker
    bus.publish(HsdCranialStepActiveChangedEvent{false});
    // Drops the progress published up to the deactivation, so the counts below hold only what
    // comes after it.
    events.clear();
    // Lets the abandoned worker finish and its result reach the main thread, where it has to be
    // thrown away because the step is no longer active.
    finishWork();
    EXPECT_EQ(events.count<HsdCranialPrepProgressEvent>(), 0u);
    EXPECT_EQ(events.count<HsdCranialClassificationReadyEvent>(), 0u);
}

TEST_F(HsdSliceHandlerTest, SliceMovesAreClampedAndCarryHeadAndTargetOnly)
{
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 8000});
    setMesh("default", moved(head, 0.0, 0.0, 70.0)); // z from 0 to 140
    // The four meshes stand for the groups that the layer filter tells apart: head 1 and target
    // 90, helmet layer 3, and layer 85 above the limit of 79.
    setMesh("helmetTarget", moved(MeshFactory::ellipsoidHead({.radiusX = 80, .radiusY = 95, .radiusZ = 75, .targetTriangles = 4000}), 0.0, 0.0, 70.0));
    setMesh("hsd_layer_3", moved(head, 0.0, 0.0, 70.0));
    setMesh("hsd_layer_85", moved(head, 0.0, 0.0, 70.0));
    activateAndPrepare();
    // Removes the sections of the preparation, so the lookups below see only those caused by the
    // moves.
    events.clear();

    // The head's base is at 0, so the lower limit is 30 and -50 is raised to it.
    bus.publish(HsdSliceZChangedEvent{-50.0});
    EXPECT_DOUBLE_EQ(handler.sliceZ(), 30.0);
    // A move publishes its section at once, with the head and the target only. Layer 3 has to wait
    // for the delayed refresh.
    EXPECT_EQ(layersOf(lastSection(2)), (std::vector<int>{1, 90}));
    const auto published = events.count<HsdSectionContourReadyEvent>();
    // A change this small counts as none and publishes nothing, so repeated equal values cost no
    // new sections.
    bus.publish(HsdSliceZChangedEvent{30.0 + 1e-10}); // no real change
    EXPECT_EQ(events.count<HsdSectionContourReadyEvent>(), published);

    bus.publish(HsdSlicePlaneMovedEvent{0, 500.0});
    // 500 is cut to 75, although the target reaches 80 in x, so the range does not follow the
    // target.
    EXPECT_DOUBLE_EQ(handler.sliceX(), 75.0);
    bus.publish(HsdSlicePlaneMovedEvent{1, 10.0});
    EXPECT_DOUBLE_EQ(handler.sliceY(), 10.0);
    EXPECT_EQ(layersOf(lastSection(1)), (std::vector<int>{1, 90}));
    bus.publish(HsdSlicePlaneMovedEvent{7, 10.0}); // no such axis
    // The unknown axis 7 carried the same value, 10, and the last state still shows the y plane
    // where the valid move put it.
    EXPECT_EQ(events.all<HsdSliceStateEvent>().back().yPlane, 10.0);

    // The refresh takes every helmet layer up to 79 and the target.
    waitForRefresh();
    EXPECT_EQ(layersOf(lastSection(2)), (std::vector<int>{1, 3, 90}));
    // Cutting planes take every layer.
    bus.publish(HsdCranialAddCuttingPlaneEvent{});
    EXPECT_EQ(layersOf(lastSection(3)), (std::vector<int>{1, 3, 85, 90}));
}

TEST_F(HsdSliceHandlerTest, CuttingPlanesGetTheirAnglesColoursAndRenumber)
{
    setMesh("default", MeshFactory::ellipsoidHead({.targetTriangles = 6000}));
    activateAndPrepare();
    // Seven planes, so that index 6 exists and the repeat of the colours can be checked against
    // planes that are really there.
    for (int i = 0; i < 7; ++i)
        bus.publish(HsdCranialAddCuttingPlaneEvent{});
    const auto angles = events.all<HsdCranialCuttingAngleReadyEvent>();
    ASSERT_EQ(angles.size(), 7u);
    struct Expected {
        double tilt, azimuth;
    };
    // The first plane stands upright, and the next two are tilted by 30 degrees and look in
    // different directions.
    const Expected expected[] = {{90.0, 0.0}, {30.0, 145.0}, {30.0, 200.0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(angles[i].index, i);
        EXPECT_DOUBLE_EQ(angles[i].tiltDeg, expected[i].tilt);
        EXPECT_DOUBLE_EQ(angles[i].azimuthDeg, expected[i].azimuth);
    }
    // The colours start over, with index 6 taking that of index 0, while neighbours such as 0 and
    // 1 differ.
    EXPECT_EQ(HsdSliceHandler::cuttingPlaneColour(6), HsdSliceHandler::cuttingPlaneColour(0));
    EXPECT_NE(HsdSliceHandler::cuttingPlaneColour(1), HsdSliceHandler::cuttingPlaneColour(0));
    // A tilt of 90 degrees lays the normal flat, and azimuth 0 points it along x, giving (1, 0,
    // 0).
    const auto vertical = HsdSliceHandler::cuttingPlaneNormal(90.0, 0.0);
    EXPECT_NEAR(vertical[0], 1.0, 1e-12);
    EXPECT_NEAR(vertical[2], 0.0, 1e-12);

    // Removes from the end, because each removal renumbers the planes behind it. Going 6, 5, 4, 3
    // leaves 0, 1 and 2 with their indices unchanged.
    for (int i = 6; i >= 3; --i)
        bus.publish(HsdCranialRemoveCuttingPlaneEvent{i});
    double secondNormal[3];
    // Kept from before the removal of plane 0, to prove below that the former plane 1 is the one
    // that moved to index 0.
    handler.cuttingPlanes()[1].plane->GetNormal(secondNormal);
    bus.publish(HsdCranialRemoveCuttingPlaneEvent{0});
    bus.publish(HsdCranialRemoveCuttingPlaneEvent{5}); // out of range: ignored
    // A negative index is ignored like one that is too large, so neither call changes the two
    // planes left.
    bus.publish(HsdCranialSetCuttingAngleEvent{-1, 10.0, 10.0});
    const auto states = events.all<HsdCranialCuttingStatesEvent>().back();
    ASSERT_EQ(states.handles.size(), 2u);
    EXPECT_EQ(states.handles[0].id, 0);
    EXPECT_EQ(states.handles[1].id, 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(states.handles[0].normal[c], secondNormal[c]);

    events.clear();
    bus.publish(HsdLayersChangedEvent{});
    waitForRefresh();
    std::vector<int> sections;
    for (const auto& e : events.all<HsdSectionContourReadyEvent>())
        sections.push_back(e.sectionId);
    // A layer change refreshes the axial section first and then one section per cutting plane, so
    // two planes give 3 and 4. The sections of the x and y planes are not part of it.
    EXPECT_EQ(sections, (std::vector<int>{2, 3, 4}));

    // Dragging moves the origin along the given offset.
    double before[3];
    handler.cuttingPlanes()[1].plane->GetOrigin(before);
    // The offset is added to the origin of plane 1, so z grows by exactly 5.
    bus.publish(HsdCranialDragCuttingPlaneEvent{1, {0.0, 0.0, 5.0}});
    double after[3];
    handler.cuttingPlanes()[1].plane->GetOrigin(after);
    EXPECT_DOUBLE_EQ(after[2], before[2] + 5.0);
}

// The head is moved off the middle on purpose. A mirror about x = 0 instead of the head's own
// centre would give other points and be noticed.
TEST_F(HsdSliceHandlerTest, SymmetrySnapshotAndItsMirrorJoinTheAxialRefresh)
{
    auto head = moved(MeshFactory::ellipsoidHead({.targetTriangles = 6000}), 10.0, 0.0, 0.0);
    setMesh("default", head);
    activateAndPrepare();
    bus.publish(HsdSymmetryToggleRequestedEvent{true});
    bus.publish(HsdSymmetryRecaptureRequestedEvent{});
    waitForRefresh();
    const auto axial = lastSection(2);
    // The snapshot comes first with id 0, then the live head with 1 and the mirror with -2. The
    // indices 0 and 2 used below rely on this order.
    ASSERT_EQ(layersOf(axial), (std::vector<int>{0, 1, -2}));
    const auto& snapshot = axial.contours[0].points;
    const auto& mirror = axial.contours[2].points;
    // The mirror is made point by point in the same order, which is what allows the two lists to
    // be compared index by index.
    ASSERT_EQ(snapshot.size(), mirror.size());
    for (std::size_t i = 0; i < snapshot.size(); i += 7) {
        // With the centre at 10, a snapshot point at x = 30 has its mirror at 20 - 30 = -10. The
        // second coordinate is untouched and therefore compared exactly.
        EXPECT_NEAR(mirror[i].first, 2.0 * 10.0 - snapshot[i].first, 1e-9); // about x = centreX = 10
        EXPECT_EQ(mirror[i].second, snapshot[i].second);
    }
}

// The fixture's own handler is not subscribed in this test, so the step event reaches only the
// tools that the container created.
TEST_F(HsdSliceHandlerTest, HeadWorkspaceContainerCreatesAndSubscribesBothTools)
{
    setMesh("default", MeshFactory::ellipsoidHead({.targetTriangles = 4000}));
    GlobalContext global;
    global.eventBus = &bus;
    global.meshModule = &module;
    // The container's tool gets the fixture's dispatcher, so finishWork() can drive its
    // preparation too.
    global.mainThreadDispatcher = &dispatcher;
    ToolContainer container(&bus, &global, workspaceKindFromName("Head Socket Design"));
    auto* slice = container.getTool<HsdSliceHandler>(toolId(ToolType::HsdSlice));
    ASSERT_NE(slice, nullptr);
    ASSERT_NE(container.cranialSymmetry(), nullptr);
    // The tools exist before this call but react to the bus only after it, so it has to come
    // before the step event.
    container.registerAllEvents();
    bus.publish(HsdCranialStepActiveChangedEvent{true});
    EXPECT_TRUE(slice->isActive());
    EXPECT_TRUE(container.cranialSymmetry()->isStepActive());
    finishWork();
    EXPECT_TRUE(slice->isPrepDone());

    // A container of another workspace kind on the same bus and context has neither tool, so their
    // creation depends on the kind alone.
    ToolContainer splint(&bus, &global, workspaceKindFromName("Splint"));
    EXPECT_EQ(splint.getTool<ITool>(toolId(ToolType::HsdSlice)), nullptr);
    EXPECT_EQ(splint.cranialSymmetry(), nullptr);
}

} // namespace
