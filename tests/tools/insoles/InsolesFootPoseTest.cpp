/*
 * Tests how a scan is aligned to the floor, turned about the heel axis and flipped, by sending
 * requests over the bus and reading the landmark store, the mesh and the published states.
 * Aligning comes first: the rearfoot angle and the flip are refused until the store says the foot
 * is aligned. Applied steps go through the command manager and move mesh points and landmarks,
 * while a preview sets a transform on the actor and leaves the points alone. Undo therefore has to
 * restore geometry, landmarks and recorded angle together.
 */
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/SyntheticFoot.h"
#include "tools/geom/Vec3Math.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesLandmarkEvents.h"
#include "tools/insoles/InsolesLandmarkHandler.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkTransform.h>

#include <cmath>
#include <vector>

namespace {

using insoles::FootPoint;
namespace v3 = geom::vec3;

std::string tr(const char* key)
{
    return Lang::tr(key).toStdString();
}

class InsolesFootPoseTest : public ::testing::Test {
protected:
    void SetUp() override { useScan(testsupport::SyntheticFoot::build(48, 60)); }

    // Loads the scan and connects handler and recorder. A second call would add a second recorder
    // and store every state twice, so a test that needs another mesh swaps the data with
    // replacePolyData.
    void useScan(vtkSmartPointer<vtkPolyData> scan)
    {
        scene.getMeshHandler()->setMesh("default", Mesh(scan));
        handler.subscribeEvents();
        bus.subscribe<InsolesAlignStateChangedEvent>(
            [this](InsolesAlignStateChangedEvent& e) { states.push_back(e); });
    }
    // The assertions are in a helper, so a failed landmark ends the helper and not the test that
    // called it.
    void placeRequired(const FootPoint& heel, const FootPoint& first, const FootPoint& fifth)
    {
        ASSERT_TRUE(store.setLandmark(insoles::Heel, heel));
        ASSERT_TRUE(store.setLandmark(insoles::FirstMetatarsalHead, first));
        ASSERT_TRUE(store.setLandmark(insoles::FifthMetatarsalHead, fifth));
    }
    void placeOnFoot() { placeRequired({20, 0, 0}, {180, 30, 8}, {180, -30, 8}); }
    // Reads the stored mesh point, which a transform on the actor does not affect.
    FootPoint scanPoint(vtkIdType id) const
    {
        FootPoint p {};
        scene.getMeshHandler()->meshes.at("default")->polyData->GetPoint(id, p.data());
        return p;
    }
    // Angle (degrees) between two positions of a point turned about the heel axis.
    double turnAboutHeelAxis(const FootPoint& a, const FootPoint& b) const
    {
        // The part along the heel axis is removed from both points, leaving their offsets at right
        // angles to it. atan2 of the cross product's length and the dot product stays accurate for
        // small angles, where acos would lose digits. The result lies between 0 and 180 degrees
        // and does not show the direction of the turn.
        const auto frame = *store.footFrame();
        const auto radial
            = [&](const FootPoint& p) { return v3::rejectFrom(v3::sub(p, frame.origin), frame.forward); };
        const auto ra = radial(a), rb = radial(b);
        return std::atan2(v3::norm(v3::cross(ra, rb)), v3::dot(ra, rb)) * 180.0 / M_PI;
    }

    mutable MeshModule scene;
    EventBus bus;
    CommandManager commands;
    insoles::FootLandmarkStore store {&scene, &bus};
    InsolesLandmarkHandler handler {InsolesLandmarkContext {&scene, &bus, &store, {}, &commands, nullptr}};
    std::vector<InsolesAlignStateChangedEvent> states;
};

TEST_F(InsolesFootPoseTest, AlignPutsTheLandmarksOnTheFloorAndUndoBringsThemBack)
{
    placeOnFoot();
    const FootPoint heelBefore = *store.position(insoles::Heel);
    // Walking along +x with z up, the first metatarsal at y = 30 is on the left, as in a right
    // foot. Side 1 disagrees with that, so the status must carry the side warning.
    store.setFootSide(1); // the landmarks show a right foot
    bus.publish(InsolesAlignRequestedEvent {});

    EXPECT_EQ(states.back().status, tr("ins_lm_aligned") + " " + tr("ins_lm_side_warning"));
    EXPECT_TRUE(states.back().aligned);
    FootPoint centroid {0, 0, 0};
    // Relies on the three required landmarks having indexes 0 to 2; no others are placed, so
    // another index would have no position to read. Their heights were 0, 8 and 8 before, and
    // aligning lays the plane through them on z = 0.
    for (int i = 0; i < 3; ++i) {
        const FootPoint p = *store.position(i);
        EXPECT_NEAR(p[2], 0.0, 1e-9) << "landmark " << i;
        centroid = v3::add(centroid, v3::scale(p, 1.0 / 3.0));
    }
    // The centre of the three landmarks becomes the origin, which fixes the position as well as
    // the tilt.
    EXPECT_NEAR(v3::norm(centroid), 0.0, 1e-9);
    // More than 0.99 keeps the up direction within about 8 degrees of vertical.
    EXPECT_GT(store.footFrame()->up[2], 0.99) << "the leg stands up";
    EXPECT_GT(v3::sub(*store.position(insoles::FirstMetatarsalHead), *store.position(insoles::Heel))[1], 0.0)
        << "the forefoot faces +y";

    // One undo takes back the pose flag together with the landmark positions.
    commands.undo();
    EXPECT_FALSE(store.isAligned());
    EXPECT_NEAR(v3::distance(*store.position(insoles::Heel), heelBefore), 0.0, 1e-9);
}

TEST_F(InsolesFootPoseTest, AFlatScanWarnsThatUpAndDownAreAmbiguousAfterTheSideWarning)
{
    // On a plate nothing tells the sole from the top: the landmark order
    // makes these read as a left foot while the right one is selected.
    scene.getMeshHandler()->meshes.at("default")->replacePolyData(
        testsupport::MeshFactory::flatGrid(20, 20, 10.0));
    placeRequired({100, 20, 0}, {70, 170, 0}, {130, 170, 0});
    bus.publish(InsolesAlignRequestedEvent {});
    // The whole text is compared, so the order of the two warnings matters too.
    EXPECT_EQ(states.back().status,
        tr("ins_lm_aligned") + " " + tr("ins_lm_side_warning") + " " + tr("ins_lm_dorsal_ambiguous"));
}

TEST_F(InsolesFootPoseTest, RearfootTurnsByTheDifferenceAndRecordsTheAngle)
{
    placeOnFoot();
    bus.publish(InsolesAlignRequestedEvent {});
    const vtkIdType probe = 5; // a point of the foot tube away from the heel axis
    const FootPoint aligned = scanPoint(probe);

    bus.publish(InsolesRearfootAngleRequestedEvent {5.0});
    const FootPoint at5 = scanPoint(probe);
    EXPECT_NEAR(turnAboutHeelAxis(aligned, at5), 5.0, 1e-6);
    bus.publish(InsolesRearfootAngleRequestedEvent {8.0});
    // The requested angle counts from the aligned pose, not from the current one. Going from 5 to
    // 8 degrees turns the mesh by the remaining 3; a turn by the full 8 would add up to 13.
    EXPECT_NEAR(turnAboutHeelAxis(at5, scanPoint(probe)), 3.0, 1e-6);
    EXPECT_EQ(store.rearfootAngle(), 8.0);
    // One entry for the alignment and one for each of the two angles.
    EXPECT_EQ(commands.undoStack().size(), 3u);

    // Differs from the applied angle by 0.0004 degrees, which counts as the same angle and must
    // not fill the history with empty steps.
    bus.publish(InsolesRearfootAngleRequestedEvent {8.0004});
    EXPECT_EQ(commands.undoStack().size(), 3u) << "the applied angle again does nothing";

    commands.undo();
    EXPECT_EQ(store.rearfootAngle(), 5.0);
    EXPECT_NEAR(v3::distance(scanPoint(probe), at5), 0.0, 1e-9);

    bus.publish(InsolesFlipRequestedEvent {});
    // The flip starts a new pose, so the angle recorded for the old one no longer applies.
    EXPECT_EQ(store.rearfootAngle(), 0.0);
    EXPECT_EQ(states.back().status, tr("ins_lm_flipped"));
    // Index 4 of the bounds is the lowest z.
    EXPECT_LT(scene.getMeshHandler()->meshes.at("default")->polyData->GetBounds()[4], -200.0)
        << "after the flip the leg points down";
}

TEST_F(InsolesFootPoseTest, RefusalsPublishOneStateAndChangeNothing)
{
    const struct {
        const char* name;
        std::function<void()> request;
        const char* key;
    } cases[] = {
        {"align without landmarks", [&] { bus.publish(InsolesAlignRequestedEvent {}); },
            "ins_lm_need_required"},
        {"rearfoot before align", [&] { bus.publish(InsolesRearfootAngleRequestedEvent {4.0}); },
            "ins_lm_align_first"},
        {"flip before align", [&] { bus.publish(InsolesFlipRequestedEvent {}); }, "ins_lm_align_first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting the states shows that a refusal publishes exactly one. Checking the last text
        // alone would miss a duplicate.
        const std::size_t before = states.size();
        c.request();
        ASSERT_EQ(states.size(), before + 1);
        EXPECT_EQ(states.back().status, tr(c.key));
    }
    EXPECT_TRUE(commands.undoStack().empty());

    // A locked history refuses the step: the state says so and nothing claims "aligned".
    placeOnFoot();
    const FootPoint heel = *store.position(insoles::Heel);
    {
        // The lease lives until the end of this block, so the history is free again for the lines
        // after it.
        auto lease = commands.acquireHistoryLease();
        const std::size_t before = states.size();
        bus.publish(InsolesAlignRequestedEvent {});
        ASSERT_EQ(states.size(), before + 1);
        EXPECT_EQ(states.back().status, tr("ins_shell_busy"));
    }
    EXPECT_FALSE(store.isAligned());
    EXPECT_NEAR(v3::distance(*store.position(insoles::Heel), heel), 0.0, 1e-12);
    // Changing the pose state makes the handler publish again, and that state must not repeat the
    // busy text.
    store.setPoseState(false, 0.0);
    EXPECT_TRUE(states.back().status.empty()) << "no stale success text rides on a later state";
}

TEST_F(InsolesFootPoseTest, PreviewOnlyTransformsTheActorsAndYieldsToAnotherTool)
{
    placeOnFoot();
    bus.publish(InsolesAlignRequestedEvent {});
    const FootPoint aligned = scanPoint(5);
    vtkActor* actor = scene.getMeshHandler()->meshes.at("default")->actor;

    bus.publish(InsolesRearfootPreviewEvent {6.0});
    ASSERT_NE(handler.previewTransform(), nullptr);
    // The actor has to show the very transform the handler reports, not a copy of it.
    EXPECT_EQ(actor->GetUserTransform(), handler.previewTransform());
    EXPECT_NEAR(v3::distance(scanPoint(5), aligned), 0.0, 1e-12) << "the mesh itself stays";
    // The alignment is the one entry; a preview leaves nothing to undo.
    EXPECT_EQ(commands.undoStack().size(), 1u);
    // An angle of zero ends the preview and clears the actor's transform, rather than leaving an
    // identity transform in place.
    bus.publish(InsolesRearfootPreviewEvent {0.0});
    EXPECT_EQ(handler.previewTransform(), nullptr);
    EXPECT_EQ(actor->GetUserTransform(), nullptr);

    // A transform that the handler did not set marks the actor as in use by someone else. The
    // preview must then neither replace it nor keep one of its own.
    vtkNew<vtkTransform> otherTool;
    actor->SetUserTransform(otherTool);
    bus.publish(InsolesRearfootPreviewEvent {6.0});
    EXPECT_EQ(handler.previewTransform(), nullptr);
    EXPECT_EQ(actor->GetUserTransform(), otherTool.Get());
}

} // namespace
