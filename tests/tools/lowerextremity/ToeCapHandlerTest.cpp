// The toe cap tool: prefill from shared landmarks, pick order, the cut
// plane, Apply through the history (also refused), undo and redo.

#include "tools/lowerextremity/ToeCapHandler.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "support/EventRecorder.h"
#include "support/QueuedDispatcher.h"
#include "support/SceneViewSpy.h"
#include "support/ToeCapFixtures.h"
#include "tools/lowerextremity/AfoAlignEvents.h"
#include "tools/lowerextremity/ToeCapEvents.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

namespace {

using TcPoint = ToeCapHandler::Point;

// Runs the handler against a real scene, event bus and command history, with test doubles for the
// view and the dispatcher. Member order matters: the handler's context holds pointers to the
// members declared above it, so they must be built before it and destroyed after it.
class ToeCapHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // foot() looks the mesh up under this same key with at(), which throws when the key is
        // absent.
        scene.getMeshHandler()->setMesh("default", Mesh(testsupport::footBlock()));
        handler.subscribeEvents();
        recorder.watch<ToeCapPointsStateEvent>("points")
            .watch<ToeCapPrefillStateEvent>("prefill")
            .watch<ToeCapBoxMetricsEvent>("metrics")
            .watch<ToeCapApplyFinishedEvent>("finished");
    }
    // Reads the pointer anew on each call, so checks after Apply, undo or redo see the mesh the
    // scene holds at that moment.
    vtkPolyData* foot() { return scene.getMeshHandler()->meshes.at("default")->polyData; }
    // Sends the current contents of sole, so a test can move a landmark first and then share it.
    void shareLandmarks(bool valid = true)
    {
        bus.publish(FootLandmarksSharedEvent {valid, sole[0], sole[1], sole[2], true});
    }
    // A pick takes two events: the first arms the role, the second delivers the point. With no
    // role armed, the point would be ignored.
    void pick(int role, const TcPoint& p)
    {
        bus.publish(ToeCapPickPointRequestedEvent {role});
        bus.publish(ToeCapPointPickedEvent {p, -1});
    }
    void pickAll()
    {
        for (int r = 0; r < 3; ++r)
            pick(r, sole[r]);
    }
    // This helper and the two below return the latest recorded event. back() needs at least one,
    // so the test must have triggered that event before.
    ToeCapPointsStateEvent points() { return recorder.all<ToeCapPointsStateEvent>().back(); }
    ToeCapPrefillStateEvent prefill() { return recorder.all<ToeCapPrefillStateEvent>().back(); }
    ToeCapApplyFinishedEvent finished() { return recorder.all<ToeCapApplyFinishedEvent>().back(); }

    // 1st and 5th metatarsal heads and heel on the sole of the foot block.
    std::array<TcPoint, 3> sole {TcPoint {-30, 190, 0}, TcPoint {30, 185, 0}, TcPoint {0, 10, 0}};
    EventBus bus;
    MeshModule scene;
    CommandManager commands;
    testsupport::SceneViewSpy view;
    testsupport::QueuedDispatcher dispatcher;
    ToeCapHandler handler {ToeCapToolContext {&commands, &bus, &scene, &view, &dispatcher}};
    testsupport::EventRecorder recorder {bus};
};

TEST_F(ToeCapHandlerTest, LandmarksOnTheScanPrefillAndThePreviewFollowsOneTurnLater)
{
    shareLandmarks();
    EXPECT_FALSE(handler.isSet(0)) << "inactive: only cached";
    bus.publish(ToeCapActivateRequestedEvent {});
    EXPECT_EQ(points().pointsSet, 3);
    EXPECT_EQ(prefill().prefilledCount, 3);
    EXPECT_TRUE(prefill().fromInsoles);
    // The points are set at once, but the box waits in the dispatcher's queue, so there is no
    // preview until runAll().
    EXPECT_FALSE(handler.boxPreview());
    dispatcher.runAll();
    EXPECT_TRUE(handler.boxPreview());
    EXPECT_TRUE(recorder.all<ToeCapBoxMetricsEvent>().back().valid);

    bus.publish(FootLandmarksSharedEvent {false, {}, {}, {}, true});
    EXPECT_EQ(points().pointsSet, 0) << "losing the landmarks clears the prefilled points";
    EXPECT_FALSE(handler.boxPreview());

    // Role 0 is checked below although its own landmark still lies on the sole: one landmark off
    // the scan rejects the whole set.
    sole[1] = {30, 185, 100}; // far above the block: another scan's landmark
    shareLandmarks();
    EXPECT_FALSE(handler.isSet(0));
}

TEST_F(ToeCapHandlerTest, PickOrderAndOneHandPickedPointBlocksThePrefill)
{
    bus.publish(ToeCapPointPickedEvent {sole[0], -1});
    EXPECT_FALSE(handler.isSet(0)) << "nothing armed: another tool's pick";
    // Role 5 is outside 0 to 2; with no point set yet, the request arms role 0.
    bus.publish(ToeCapPickPointRequestedEvent {5});
    EXPECT_EQ(handler.pendingRole(), 0);
    // Filling role 0 arms role 1 by itself, without another request.
    bus.publish(ToeCapPointPickedEvent {sole[0], -1});
    EXPECT_EQ(handler.pendingRole(), 1);
    shareLandmarks();
    EXPECT_FALSE(handler.isSet(1)) << "one hand-picked point blocks the whole prefill";

    // Clearing removes the hand-picked point and with it the block, so the same landmarks now fill
    // all three roles.
    bus.publish(ToeCapClearRequestedEvent {});
    shareLandmarks();
    ASSERT_EQ(prefill().prefilledCount, 3);
    pick(0, sole[0]);
    EXPECT_FALSE(handler.isPrefilled(0));
    EXPECT_EQ(handler.pendingRole(), 1) << "the next role still holding only a prefilled point";
    pick(1, sole[1]);
    pick(2, sole[2]);
    // -1 means that no role is waiting for a pick.
    EXPECT_EQ(handler.pendingRole(), -1);
}

TEST_F(ToeCapHandlerTest, ApplyFailuresKeepThePoints)
{
    auto text = [](const char* key) { return Lang::tr(key).toStdString(); };
    bus.publish(ToeCapActivateRequestedEvent {});
    pick(0, sole[0]);
    pick(1, sole[1]);
    bus.publish(ToeCapApplyRequestedEvent {});
    EXPECT_EQ(finished().message, text("ort_toecap_need_points"));

    // The middle of the two heads is ((-30 + 30) / 2, (190 + 185) / 2) = (0, 187.5), so the three
    // points are collinear. All roles are set, yet Apply must still fail.
    pick(2, {0, 187.5, 0}); // the heel on the metatarsal line: no plane
    EXPECT_FALSE(handler.boxPreview());
    EXPECT_FALSE(recorder.all<ToeCapBoxMetricsEvent>().back().valid);
    bus.publish(ToeCapApplyRequestedEvent {});
    EXPECT_EQ(finished().message, text("ort_toecap_plane_failed"));

    pick(2, sole[2]);
    ASSERT_TRUE(handler.boxPreview());
    const vtkIdType before = foot()->GetNumberOfPoints();
    {
        // The inner braces limit the lease to this one Apply, which must be refused while the
        // lease is held.
        CommandManager::HistoryLease lease = commands.acquireHistoryLease();
        bus.publish(ToeCapApplyRequestedEvent {});
    }
    EXPECT_FALSE(finished().success);
    EXPECT_EQ(finished().message, text("history_locked_hint"));
    EXPECT_EQ(foot()->GetNumberOfPoints(), before);
    EXPECT_TRUE(handler.isSet(2) && handler.boxPreview()) << "points and preview stay for another try";
    // Three Apply requests were made, and each reports its end exactly once, refusals included.
    EXPECT_EQ(recorder.all<ToeCapApplyFinishedEvent>().size(), 3u);
}

TEST_F(ToeCapHandlerTest, ApplyCapsTheToesUndoablyAndClearsThePoints)
{
    bus.publish(ToeCapActivateRequestedEvent {});
    pickAll();
    bus.publish(ToeCapParamsChangedEvent {{}, 0.0, 15.0});
    // A deep copy, so that changes to the live mesh cannot alter the reference used after undo.
    vtkSmartPointer<vtkPolyData> original = vtkSmartPointer<vtkPolyData>::New();
    original->DeepCopy(foot());
    bus.publish(ToeCapApplyRequestedEvent {});
    ASSERT_TRUE(finished().success) << finished().message;
    EXPECT_EQ(points().pointsSet, 0);
    EXPECT_TRUE(view.shown.empty()) << "markers and previews are gone";
    EXPECT_FALSE(recorder.all<ToeCapBoxMetricsEvent>().back().valid);
    EXPECT_EQ(testsupport::openOrNonManifoldEdges(foot()), 0) << "a closed foot with its toe box";
    double b[6];
    foot()->GetBounds(b);
    // VTK orders bounds as xmin, xmax, ymin, ymax, zmin, zmax, so b[3] is the largest y. The plain
    // block ends at 240; a larger value means the box reaches past the toes.
    EXPECT_GT(b[3], 240.0);

    // Undo must bring back both the point count and the exact extent; redo must then extend the
    // foot again without a new Apply.
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(foot()->GetNumberOfPoints(), original->GetNumberOfPoints());
    foot()->GetBounds(b);
    EXPECT_DOUBLE_EQ(b[3], 240.0);
    ASSERT_TRUE(commands.redo());
    foot()->GetBounds(b);
    EXPECT_GT(b[3], 240.0);
}

} // namespace
