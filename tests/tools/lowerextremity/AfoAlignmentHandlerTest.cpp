// The foot-plane alignment step: pick sequences, the plantar frame, Apply
// through the history (also a refused one), undo and redo.

#include "tools/lowerextremity/AfoAlignmentHandler.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/lowerextremity/AfoAlignEvents.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"
#include "viewport/BodyPreviewLayer.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include <cmath>

namespace {

using Point = AfoAlignmentHandler::Point;

// Looks messages up through Lang::tr by key, so the expectations hold whatever wording the loaded
// language gives.
std::string text(const char* key)
{
    return Lang::tr(key).toStdString();
}

Point mapPoint(vtkTransform* t, const Point& p)
{
    double out[3];
    t->TransformPoint(p.data(), out);
    return {out[0], out[1], out[2]};
}

// A 40 mm block standing for a foot: its sole is the face z = -20 of its own
// frame; the scan lies in the world turned and shifted by `pose`.
class AfoAlignmentHandlerTest : public ::testing::Test {
protected:
    // The pose must be filled before loadScan, which bakes it into the vertices. vtkTransform
    // premultiplies by default, so a point is first turned by 35 degrees and then shifted, which
    // puts the block's centre at (12, -30, 7).
    void SetUp() override
    {
        pose->Translate(12.0, -30.0, 7.0);
        pose->RotateWXYZ(35.0, 0.3, 1.0, 0.2);
        loadScan();
        handler.setWorkspace("AFO");
        handler.subscribeEvents();
        recorder.watch<AfoAlignPendingEvent>("pending")
            .watch<AfoAlignStateChangedEvent>("state")
            .watch<AfoAlignAppliedEvent>("applied")
            .watch<FootLandmarksSharedEvent>("landmarks");
    }
    void loadScan()
    {
        auto block = testsupport::MeshFactory::cube(40.0, 4);
        transformPolyDataInPlace(block, pose);
        scene.getMeshHandler()->setMesh("default", Mesh(block));
        // The preview gets its own deep copy. If it shared the scan's data, the checks that Apply
        // and undo also move the preview could not fail separately.
        preview.polyData = vtkSmartPointer<vtkPolyData>::New();
        preview.polyData->DeepCopy(block);
        preview.active = true;
    }
    // Looks the mesh up on each call, because loadScan replaces it between rounds. at() throws
    // when "default" has been removed, so callers check for the mesh first where it may be gone.
    vtkPolyData* scan() { return scene.getMeshHandler()->meshes.at("default")->polyData; }
    // Asks for slot 0 once and then sends three picks. The handler moves on to the next free slot
    // by itself, so the order of `sole` decides which landmark each point becomes; the heel is the
    // third.
    void pickAll()
    {
        bus.publish(AfoAlignPickPointRequestedEvent {0});
        for (const Point& p : sole)
            bus.publish(AfoAlignPointPickedEvent {mapPoint(pose, p), -1});
    }
    // Needs at least one recorded state event, since back() on an empty vector is undefined.
    AfoAlignStateChangedEvent lastState() { return recorder.all<AfoAlignStateChangedEvent>().back(); }

    vtkNew<vtkTransform> pose;
    // Landmarks in the block's own frame, all on the face z = -20. pickAll sends them through the
    // current pose, so they stay on the sole however the scan is turned.
    std::array<Point, 3> sole {Point {-10, 15, -20}, Point {10, 12, -20}, Point {0, -18, -20}};
    EventBus bus;
    MeshModule scene;
    CommandManager commands;
    testsupport::SceneViewSpy view;
    BodyPreviewLayer preview;
    vtkNew<vtkRenderer> renderer;
    // Takes the addresses of the members above, so it is declared after them: it is built once
    // they exist and destroyed before they go.
    AfoAlignmentHandler handler {AfoAlignToolContext {
        &bus, &scene, &commands, &view, &preview, [this]() -> vtkRenderer* { return renderer; }}};
    testsupport::EventRecorder recorder {bus};
};

TEST_F(AfoAlignmentHandlerTest, PicksFillTheRequestedSlotThenTheFirstFreeOnes)
{
    bus.publish(AfoAlignPointPickedEvent {{1, 2, 3}, -1});
    EXPECT_FALSE(handler.placed(0)) << "a pick while none is awaited belongs to another tool";

    bus.publish(AfoAlignPickPointRequestedEvent {1});
    // Slot 1 was asked for, so the pick with x = 0 lands there. The first free slot is then 0,
    // which takes x = 1, then slot 2 takes x = 2, and -1 reports that no pick is awaited.
    for (int i = 0; i < 3; ++i)
        bus.publish(AfoAlignPointPickedEvent {{double(i), 0, 0}, -1});
    std::vector<int> pending;
    for (const auto& e : recorder.all<AfoAlignPendingEvent>())
        pending.push_back(e.index);
    EXPECT_EQ(pending, (std::vector<int> {1, 0, 2, -1}));
    EXPECT_EQ(handler.point(1)[0], 0.0);
    EXPECT_EQ(handler.point(0)[0], 1.0);
    EXPECT_EQ(handler.point(2)[0], 2.0);
    // The three points lie on one line, yet Apply is offered: canApply does not look at the
    // geometry, and collinear picks are refused when Apply runs.
    EXPECT_TRUE(lastState().canApply);
    EXPECT_EQ(lastState().pickedCount, 3);

    vtkActor* first = handler.marker(0);
    bus.publish(AfoAlignPickPointRequestedEvent {-2}); // any other index waits for slot 0
    EXPECT_EQ(handler.pendingIndex(), 0);
    bus.publish(AfoAlignPointPickedEvent {{5, 5, 5}, -1});
    EXPECT_NE(handler.marker(0), first);
    EXPECT_EQ(view.shown.size(), 3u) << "one marker per slot, a re-pick replaces it";
    // An unpickable marker is skipped by VTK's pickers, so it cannot catch a later click meant for
    // the scan beneath it.
    EXPECT_FALSE(handler.marker(0)->GetPickable());

    bus.publish(AfoAlignClearRequestedEvent {});
    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(lastState().pickedCount, 0);
    EXPECT_EQ(lastState().message, text("ort_afo_align_cleared"));
}

TEST_F(AfoAlignmentHandlerTest, ApplyPutsTheSoleOnXyWithTheHeelBehindAndUndoRestores)
{
    for (bool upsideDown : {false, true}) {
        SCOPED_TRACE(upsideDown ? "scan upside down" : "scan upright");
        if (upsideDown) {
            // Premultiplied, so the half turn acts in the block's own frame before the earlier
            // tilt and shift. The sole then faces the other way, and the same result is expected
            // as for the upright scan.
            pose->RotateX(180.0);
            loadScan();
        }
        // A deep copy taken before Apply, because the scan's own data changes and could not serve
        // as the reference for undo.
        vtkSmartPointer<vtkPolyData> original = vtkSmartPointer<vtkPolyData>::New();
        original->DeepCopy(scan());
        pickAll();
        bus.publish(AfoAlignApplyRequestedEvent {});

        ASSERT_FALSE(recorder.all<FootLandmarksSharedEvent>().empty());
        const auto shared = recorder.all<FootLandmarksSharedEvent>().back();
        EXPECT_TRUE(shared.valid);
        EXPECT_FALSE(shared.fromInsoles);
        for (const Point* p : {&shared.firstMetatarsal, &shared.fifthMetatarsal, &shared.heel})
            EXPECT_NEAR((*p)[2], 0.0, 1e-9);
        // The y values add up to zero because the origin is the landmarks' centroid. In the
        // block's frame they are 15, 12 and -18 with mean 3, which become 12, 9 and -21 along the
        // line from heel to metatarsal midpoint.
        EXPECT_NEAR(shared.firstMetatarsal[1] + shared.fifthMetatarsal[1] + shared.heel[1], 0.0, 1e-9);
        EXPECT_LT(shared.heel[1], 0.0);
        EXPECT_GT(shared.firstMetatarsal[1] + shared.fifthMetatarsal[1], 0.0);
        double bounds[6];
        scan()->GetBounds(bounds);
        EXPECT_NEAR(bounds[4], 0.0, 1e-6) << "the block stands on the plantar plane, leg up";
        EXPECT_NEAR(bounds[5], 40.0, 1e-6);
        double previewBounds[6];
        preview.polyData->GetBounds(previewBounds);
        EXPECT_NEAR(previewBounds[4], 0.0, 1e-6) << "the body preview turns with the scan";
        EXPECT_TRUE(view.shown.empty()) << "markers go after Apply";
        EXPECT_EQ(lastState().message, text("ort_afo_align_done"));
        EXPECT_EQ(lastState().pickedCount, 0);
        double viewUp[3];
        renderer->GetActiveCamera()->GetViewUp(viewUp);
        EXPECT_NEAR(viewUp[2], 1.0, 1e-9);

        ASSERT_TRUE(commands.undo());
        ASSERT_EQ(scan()->GetNumberOfPoints(), original->GetNumberOfPoints());
        // Samples every 17th vertex and compares exactly. Turning the surface back with an inverse
        // matrix would leave rounding errors, so undo has to bring back stored coordinates.
        for (vtkIdType i = 0; i < original->GetNumberOfPoints(); i += 17) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(scan()->GetPoint(i)[k], original->GetPoint(i)[k]) << "the exact earlier surface";
        }
        preview.polyData->GetBounds(previewBounds);
        original->GetBounds(bounds);
        EXPECT_DOUBLE_EQ(previewBounds[4], bounds[4]);
        ASSERT_TRUE(commands.redo());
        scan()->GetBounds(bounds);
        EXPECT_NEAR(bounds[4], 0.0, 1e-6);
        commands.undo();
    }
    // Each of the two rounds runs one Apply and one redo, so a count of two also shows that redo
    // does not publish the applied event again.
    EXPECT_EQ(recorder.all<AfoAlignAppliedEvent>().size(), 2u);
}

TEST_F(AfoAlignmentHandlerTest, FailuresReportTheirTextAndChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* key;
    };
    // The lambdas capture by reference and run inside the loop after the reset, so they act on the
    // fixture as it is at that moment.
    const std::vector<Case> cases {
        {"no strategy",
            [&] {
                pickAll();
                handler.setWorkspace("Lower Extremity");
            },
            "ort_afo_align_no_strategy"},
        {"too few picks",
            [&] {
                bus.publish(AfoAlignPickPointRequestedEvent {0});
                bus.publish(AfoAlignPointPickedEvent {{0, 0, 0}, -1});
            },
            "ort_afo_align_pick_all_first"},
        {"no mesh",
            [&] {
                pickAll();
                scene.getMeshHandler()->meshes.clear();
            },
            "ort_afo_align_no_mesh"},
        {"collinear",
            [&] {
                // All three share y = 15 and z = -20. After the pose they are collinear only up to
                // rounding, so an exact comparison with zero would not be enough to refuse them.
                sole = {Point {-10, 15, -20}, Point {10, 15, -20}, Point {0, 15, -20}};
                pickAll();
            },
            "ort_afo_align_collinear"},
        {"history busy", [&] { pickAll(); }, "history_locked_hint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what an earlier case may have changed: the workspace, the landmarks, the mesh and
        // the picks. Without it the "too few picks" case, for one, would start with three filled
        // slots.
        handler.setWorkspace("AFO");
        sole = {Point {-10, 15, -20}, Point {10, 12, -20}, Point {0, -18, -20}};
        loadScan();
        bus.publish(AfoAlignClearRequestedEvent {});
        c.setup();
        const auto markersBefore = view.shown.size();
        // The "no mesh" case has emptied the map, where scan() would throw, so a dummy value
        // stands in and the comparison below is skipped.
        const double x0 = scene.getMeshHandler()->meshes.count("default") ? scan()->GetPoint(0)[0] : 0.0;
        // Declared outside the `if` so that the lease lasts through the Apply request and is
        // released at the end of this round.
        CommandManager::HistoryLease lease;
        if (std::string(c.key) == "history_locked_hint")
            lease = commands.acquireHistoryLease();
        double cameraBefore[3];
        renderer->GetActiveCamera()->GetPosition(cameraBefore);

        bus.publish(AfoAlignApplyRequestedEvent {});

        EXPECT_EQ(lastState().message, text(c.key));
        EXPECT_EQ(view.shown.size(), markersBefore) << "markers and picks stay for another try";
        if (scene.getMeshHandler()->meshes.count("default"))
            EXPECT_EQ(scan()->GetPoint(0)[0], x0);
        double cameraAfter[3];
        renderer->GetActiveCamera()->GetPosition(cameraAfter);
        EXPECT_EQ(cameraAfter[1], cameraBefore[1]);
    }
    // Checked once after the loop, so it covers all five refusals together.
    EXPECT_TRUE(recorder.all<AfoAlignAppliedEvent>().empty());
    EXPECT_TRUE(recorder.all<FootLandmarksSharedEvent>().empty());
}

TEST(FootPlaneAlignmentStrategyTest, FramesAndDegenerateLandmarks)
{
    FootPlaneAlignmentStrategy strategy;
    EXPECT_EQ(strategy.align({{0, 0, 0}, {1, 0, 0}}, {0, 0, 1}).message, text("ort_afo_align_need_3_points"));
    // The heel 1e-10 mm off the metatarsal midpoint while the heads are far apart:
    // the plane is still defined, the forward direction is not.
    const auto ambiguous = strategy.align({{-1e3, 0, 0}, {1e3, 0, 0}, {0, 1e-10, 0}}, {0, 0, 1});
    // The cross product of the edges is about 2000 * 1e-10 = 2e-7 long, while the step from the
    // heel to the metatarsal midpoint is just 1e-10, so the two checks give different answers
    // here.
    EXPECT_FALSE(ambiguous.ok);
    EXPECT_EQ(ambiguous.message, text("ort_afo_align_forward_ambiguous"));
    EXPECT_EQ(ambiguous.matrix[0], 1.0);

    const auto ok = strategy.align({{10, 0, 5}, {-10, 0, 5}, {0, -30, 5}}, {0, 0, 50});
    ASSERT_TRUE(ok.ok);
    // Rows are orthonormal and right-handed: a rigid map.
    const double det = ok.matrix[0] * (ok.matrix[5] * ok.matrix[10] - ok.matrix[6] * ok.matrix[9])
        - ok.matrix[1] * (ok.matrix[4] * ok.matrix[10] - ok.matrix[6] * ok.matrix[8])
        + ok.matrix[2] * (ok.matrix[4] * ok.matrix[9] - ok.matrix[5] * ok.matrix[8]);
    // A mirrored frame would give -1 and turn a left foot into a right one.
    EXPECT_NEAR(det, 1.0, 1e-12);
    // Entry 11 is the z translation of the row-major matrix: 5 * 1 - 5 = 0.
    EXPECT_NEAR(ok.matrix[11], 5.0 * -1.0, 1e-12) << "the sole at z = 5 goes to z = 0";

    EXPECT_TRUE(createAfoAlignmentStrategy("Insoles"));
    // The workspace name has to match exactly; the trailing space is enough to get no strategy.
    EXPECT_FALSE(createAfoAlignmentStrategy("AFO "));
}

// All three slots are filled, yet Apply stays off because this workspace has no strategy. The
// required count still reads 3.
TEST_F(AfoAlignmentHandlerTest, OtherWorkspaceReportsThreeRequiredAndNoApply)
{
    handler.setWorkspace("Upper Extremity");
    pickAll();
    EXPECT_EQ(lastState().requiredCount, 3);
    EXPECT_FALSE(lastState().canApply);
}

} // namespace
