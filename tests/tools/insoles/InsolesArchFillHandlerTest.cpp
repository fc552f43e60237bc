/*
 * Runs the arch fill step through its events on a synthetic arched sole and reads the outcome from
 * the published states, the applied events and the mesh itself. Landmarks give the foot frame, the
 * active step turns that into suggested regions, and an amount then leads to a preview or an
 * applied command. The fixture records states and applied flags, so a test can tell a refusal from
 * a success by its text and by the absence of a command. Mesh signatures show whether the geometry
 * really changed or came back.
 */
#include "tools/insoles/InsolesArchFillHandler.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/ArchedSole.h"
#include "support/SceneViewSpy.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesArchFillEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <string>
#include <vector>

namespace {

using insoles::FootPoint;
using insoles::InsolesArchRegion;

class InsolesArchFillHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.getMeshHandler()->setMesh("default", Mesh(testsupport::archedSole(60)));
        handler.subscribeToEvents();
        bus.subscribe<InsolesArchFillStateEvent>(
            [this](InsolesArchFillStateEvent& e) { states.push_back(e); });
        bus.subscribe<InsolesArchFillAppliedEvent>(
            [this](InsolesArchFillAppliedEvent& e) { applied.push_back(e.removed); });
    }

    // Sets the three landmarks the suggestion needs and leaves the navicular out. The assertions
    // end just this helper on failure, not the calling test.
    void placeLandmarks()
    {
        ASSERT_TRUE(store.setLandmark(insoles::Heel, {2, 0, 0}));
        ASSERT_TRUE(store.setLandmark(insoles::FirstMetatarsalHead, {180, 30, 0}));
        ASSERT_TRUE(store.setLandmark(insoles::FifthMetatarsalHead, {170, -30, 0}));
    }
    // Sends an amount for region index 0. With percent set the number is a share of the arch
    // height, so 30 means 30 % and not 30 mm.
    void amount(double mm, bool percent = false)
    {
        bus.publish(InsolesArchFillParamsChangedEvent {0, mm, percent, 15.0});
    }
    vtkPolyData* mesh() const { return scene.getMeshHandler()->meshes.at("default")->polyData; }
    // VTK bounds run xmin, xmax, ymin, ymax, zmin, zmax, so index 5 is the highest z.
    double topOfMesh() const { return mesh()->GetBounds()[5]; }
    // Gives an empty text before the first state, so that a comparison fails cleanly where back()
    // on an empty vector would be undefined.
    std::string last() const { return states.empty() ? std::string() : states.back().previewStatus; }
    static std::string tr(const char* key) { return Lang::tr(key).toStdString(); }
    /// The preview reports a displacement (not one of its "no change" texts).
    bool previewShowsChange() const
    {
        // rfind with position 0 is a test for a leading "Preview". The two texts for no
        // displacement are excluded by name, since the prefix alone might not tell them apart from
        // a real change.
        return last().rfind("Preview", 0) == 0 && last() != tr("ins_arch_preview_none")
            && last() != tr("ins_arch_preview_none_derived");
    }

    // Mutable so that the const helpers below can reach the mesh through it.
    mutable MeshModule scene;
    testsupport::SceneViewSpy view;
    CommandManager commands;
    EventBus bus;
    insoles::FootLandmarkStore store {&scene, &bus};
    vtkNew<vtkRenderer> renderer;
    // The handler keeps pointers to the members above, so it has to be declared after them:
    // members are built in this order and destroyed in reverse.
    InsolesArchFillHandler handler {InsolesArchFillContext {
        &commands, &bus, &scene, &view, &store, nullptr, [this] { return renderer.Get(); }, {}}};
    std::vector<InsolesArchFillStateEvent> states;
    std::vector<bool> applied;
};

TEST_F(InsolesArchFillHandlerTest, EnteringTheStepSuggestsEmptyRegionsOnlyAndSuggestReplacesThem)
{
    bus.publish(InsolesArchFillStepActiveEvent {true});
    EXPECT_EQ(states.back().status, tr("ins_arch_suggest_needs")) << "no landmarks, no frame";
    EXPECT_TRUE(handler.region(InsolesArchRegion::Medial).controlPoints.empty());

    placeLandmarks(); // the landmark change refreshes the active step
    // A reference into the handler, not a copy, so the sizes read later follow every refresh.
    const auto& medial = handler.region(InsolesArchRegion::Medial);
    ASSERT_GT(medial.controlPoints.size(), 2u);
    EXPECT_TRUE(handler.region(InsolesArchRegion::Lateral).controlPoints.empty()) << "lateral is off";
    EXPECT_TRUE(states.back().medialReady);
    // Compared as a prefix because the status continues with a note about the missing navicular.
    EXPECT_EQ(states.back().status.rfind(tr("ins_arch_suggested"), 0), 0u);
    EXPECT_NE(states.back().status.find(tr("ins_arch_no_navicular")), std::string::npos);
    EXPECT_FALSE(handler.regionSplineSamples(InsolesArchRegion::Medial).empty());

    // A hand edit survives leaving and re-entering; Suggest replaces it.
    auto edited = medial.controlPoints;
    edited.pop_back();
    bus.publish(InsolesArchFillStepActiveEvent {false});
    // Writes a hand edit straight into the handler's region while the step is inactive. No event
    // announces it, so re-entering the step has to notice by itself that the region is not empty.
    const_cast<ArchRegionState&>(medial).controlPoints = edited;
    bus.publish(InsolesArchFillStepActiveEvent {true});
    EXPECT_EQ(medial.controlPoints.size(), edited.size());
    bus.publish(InsolesArchFillSuggestRequestedEvent {});
    // The edit dropped one point, so a fresh suggestion must have one more than the edited list.
    EXPECT_EQ(medial.controlPoints.size(), edited.size() + 1);

    // Index 1 is the lateral region. Enabling it while the step is active fills it at once,
    // without a Suggest request.
    bus.publish(InsolesArchFillRegionEnabledEvent {1, true});
    EXPECT_GT(handler.region(InsolesArchRegion::Lateral).controlPoints.size(), 2u);
    EXPECT_TRUE(states.back().lateralReady);
}

TEST_F(InsolesArchFillHandlerTest, NothingToApplyIsRefusedWithoutACommand)
{
    placeLandmarks();
    bus.publish(InsolesArchFillStepActiveEvent {true});
    amount(0.0);
    bus.publish(InsolesArchFillApplyRequestedEvent {});
    EXPECT_EQ(last(), tr("ins_arch_no_change"));

    bus.publish(InsolesArchFillClearRequestedEvent {});
    // The amount is valid again, so the refusal that follows can come just from the cleared
    // region.
    amount(3.0);
    bus.publish(InsolesArchFillApplyRequestedEvent {});
    EXPECT_EQ(last(), tr("ins_arch_no_region"));
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_TRUE(applied.empty());
}

TEST_F(InsolesArchFillHandlerTest, ApplyReplacesTheCorrectionAndZeroRemovesItExactly)
{
    placeLandmarks();
    bus.publish(InsolesArchFillStepActiveEvent {true});
    const double originalTop = topOfMesh();
    // Signature of the untouched mesh, against which both the correction and its removal are
    // measured.
    const auto originalSignature = insoles::meshSignature(mesh());

    amount(3.0);
    bus.publish(InsolesArchFillPreviewToggledEvent {true});
    EXPECT_TRUE(handler.previewShown());
    EXPECT_FALSE(scene.getMeshHandler()->meshes.at("default")->actor->GetVisibility())
        << "the preview stands in";
    EXPECT_TRUE(previewShowsChange()) << last();

    bus.publish(InsolesArchFillApplyRequestedEvent {});
    // The recorded flag is the event's removed value: false for a fill, true when a correction is
    // taken away.
    ASSERT_EQ(applied, std::vector<bool> {false});
    EXPECT_EQ(last().rfind(tr("ins_arch_applied"), 0), 0u);
    EXPECT_FALSE(handler.previewShown());
    EXPECT_TRUE(scene.getMeshHandler()->meshes.at("default")->actor->GetVisibility());
    EXPECT_NE(insoles::meshSignature(mesh()), originalSignature);
    EXPECT_LT(topOfMesh(), originalTop) << "a fill lowers the insole's arch";
    EXPECT_FALSE(mesh()->GetPointData()->HasArray("ArchFill"));
    const auto correctedSignature = insoles::meshSignature(mesh());

    // Zero on a corrected mesh: the preview says so, the apply restores the base.
    amount(0.0);
    bus.publish(InsolesArchFillPreviewToggledEvent {true});
    EXPECT_EQ(last(), tr("ins_arch_preview_none_derived"));
    bus.publish(InsolesArchFillApplyRequestedEvent {});
    EXPECT_EQ(applied, (std::vector<bool> {false, true}));
    EXPECT_EQ(last(), tr("ins_arch_removed"));
    // Removing the fill must give the original signature again, not just a similar height.
    EXPECT_EQ(insoles::meshSignature(mesh()), originalSignature);

    // Undo brings the correction back and the base stays the original.
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(insoles::meshSignature(mesh()), correctedSignature);
    // The amount is still zero. The text for a corrected mesh shows that the handler again knows
    // this mesh as one derived from a base.
    bus.publish(InsolesArchFillPreviewToggledEvent {true});
    EXPECT_EQ(last(), tr("ins_arch_preview_none_derived"));
}

TEST_F(InsolesArchFillHandlerTest, ALockedHistoryRefusesTheApplyAndClaimsNoSuccess)
{
    placeLandmarks();
    bus.publish(InsolesArchFillStepActiveEvent {true});
    amount(3.0);
    const auto before = insoles::meshSignature(mesh());
    // While the lease is held the manager takes no new command. The apply has to report that as
    // busy, publish no applied event and leave the mesh alone.
    auto lease = commands.acquireHistoryLease();
    ASSERT_TRUE(lease);
    bus.publish(InsolesArchFillApplyRequestedEvent {});
    EXPECT_EQ(last(), tr("ins_shell_busy"));
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(insoles::meshSignature(mesh()), before);
    lease.release();

    // The same request with the same amount now goes through, which shows that the lease alone had
    // blocked it.
    bus.publish(InsolesArchFillApplyRequestedEvent {});
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(InsolesArchFillHandlerTest, PercentWithoutNavicularUsesTheRegionsOwnApex)
{
    placeLandmarks();
    bus.publish(InsolesArchFillStepActiveEvent {true});
    // A percentage needs a height to refer to. With no navicular it is the apex of the region
    // itself: for an apex of 10 mm, 30 % would be a 3 mm fill. A missing height taken as zero
    // would show no change here.
    amount(30.0, true);
    bus.publish(InsolesArchFillPreviewToggledEvent {true});
    EXPECT_TRUE(previewShowsChange()) << "30 % of the dome's own height is a real fill: " << last();
}

} // namespace
