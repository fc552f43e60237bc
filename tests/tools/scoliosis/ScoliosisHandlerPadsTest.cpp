/*
 * Checks how a pad is placed by clicking on the scan and how designs are stored as user templates.
 * A placement request arms one pad in the handler, and the next picked point is used up by it: it
 * either becomes one undoable edit or is dropped, and in both cases the pad is disarmed. Template
 * requests are answered during publish with a new list, a status or both. All of it runs on this
 * thread, without held jobs, on state staged through Access.
 */
#include "ScoliosisHandlerFixture.h"
#include "ScoliosisStagedStates.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/Lang.h"
#include "tools/scoliosis/geometry/DesignFiles.h"

#include <QFile>

namespace scoliosis_test {
namespace {

using scoliosis::ScoliosisPadSelectedEvent;
using scoliosis::ScoliosisStepStatusEvent;

class ScoliosisHandlerPadsTest : public ScoliosisHandlerFixture {
protected:
    void SetUp() override
    {
        ScoliosisHandlerFixture::SetUp();
        events.watch<ScoliosisStepStatusEvent>("status")
            .watch<ScoliosisPadSelectedEvent>("pad")
            .watch<scoliosis::ScoliosisTemplateListEvent>("templates");
    }
    // Page -1 stands for no status at all and matches none of the pages expected here.
    ScoliosisStepStatusEvent lastStatus() const
    {
        const auto all = events.all<ScoliosisStepStatusEvent>();
        return all.empty() ? ScoliosisStepStatusEvent {-1, false, {}} : all.back();
    }
    void requestPad(int index) { bus->publish(scoliosis::ScoliosisPadPlaceRequestedEvent {index}); }
};

TEST_F(ScoliosisHandlerPadsTest, APlacementRequestArmsTheNextClickOnlyWithAUsableRectifiedTorso)
{
    stageRectifiedDesign(*handler);
    // The staged design has a single pad, so 0 is the only valid index; 1 is just past the end and
    // -1 just before the start.
    requestPad(1); // out of range: ignored
    requestPad(-1);
    EXPECT_TRUE(events.labels().empty());
    EXPECT_EQ(Access::activePad(*handler), -1);

    // A rectified torso that carries an error counts as unusable: the request is refused with a
    // status and nothing is armed.
    Access::rectified(*handler).error = "scs_trim_empty";
    requestPad(0);
    EXPECT_EQ(lastStatus().page, 4);
    EXPECT_FALSE(lastStatus().ok);
    EXPECT_EQ(lastStatus().message, translated("scs_design_first"));
    EXPECT_EQ(Access::activePad(*handler), -1);

    Access::rectified(*handler).error.clear();
    // Puts a landmark pick in progress, so that the request below has something to disarm.
    Access::activeLandmark(*handler) = 3;
    requestPad(0);
    EXPECT_TRUE(handler->isActive());
    EXPECT_EQ(Access::activePad(*handler), 0);
    EXPECT_EQ(Access::activeLandmark(*handler), -1); // arming one disarms the other
    EXPECT_TRUE(lastStatus().ok);
    EXPECT_EQ(lastStatus().message, translated("scs_pad_place_prompt"));
}

TEST_F(ScoliosisHandlerPadsTest, AClickThatFindsNoPadOrARefusedEditReportsNoSuccess)
{
    stageRectifiedDesign(*handler);
    const scoliosis::BraceDesign before = Access::design(*handler);

    // The design lost the pad between the request and the click: the click is consumed.
    requestPad(0);
    // Removed directly and not through a command, so the handler still has pad 0 armed when the
    // click arrives.
    Access::design(*handler).pads.clear();
    events.clear();
    click({-140.0, 0.0, 260.0});
    EXPECT_EQ(Access::activePad(*handler), -1);
    EXPECT_TRUE(events.labels().empty());

    // The edit is refused (no analysis): no pad selection and no success text.
    Access::design(*handler) = before;
    // The request is accepted without an analysis; the refusal comes only when the click tries to
    // edit the design, and the pad is disarmed all the same.
    requestPad(0);
    events.clear();
    click({-140.0, 0.0, 260.0});
    EXPECT_EQ(Access::activePad(*handler), -1);
    EXPECT_EQ(events.count<ScoliosisPadSelectedEvent>(), 0u);
    // The refusal may publish a status of its own, so only the success text is ruled out.
    for (const auto& status : events.all<ScoliosisStepStatusEvent>())
        EXPECT_NE(status.message, translated("scs_pad_placed"));
    EXPECT_TRUE(Access::design(*handler) == before);
}

TEST_F(ScoliosisHandlerPadsTest, AClickMovesThePadUnderItAsOneFinishedEdit)
{
    stageRectifiedDesign(*handler);
    stageAnalysis(*handler);
    // A copy, not a reference, because the click below changes this pad in place.
    const scoliosis::BracePad before = Access::design(*handler).pads[0];
    requestPad(0);
    events.clear();

    // Straight behind the patient's left side, at exactly -180 degrees, 10 mm
    // above the pad's height of the last mould job (250 mm).
    click({-140.0, -0.0, 260.0});
    const scoliosis::BracePad& placed = Access::design(*handler).pads[0];
    // atan2(-0.0, -140.0) gives -180 degrees, the same direction as 180; the stored angle has to
    // be the positive one.
    EXPECT_DOUBLE_EQ(placed.angle, 180.0);
    // The click's height becomes a change of the offset: 260 - 250 = 10 mm is added, while anchor
    // and level stay as they were.
    EXPECT_DOUBLE_EQ(placed.offsetZ, before.offsetZ + 10.0);
    EXPECT_EQ(placed.anchor, before.anchor);
    EXPECT_EQ(placed.level, before.level);
    EXPECT_EQ(commands.undoStack().size(), 1u);
    ASSERT_EQ(events.count<ScoliosisPadSelectedEvent>(), 1u);
    EXPECT_EQ(events.all<ScoliosisPadSelectedEvent>()[0].padIndex, 0);
    EXPECT_EQ(lastStatus().page, 4);
    EXPECT_EQ(lastStatus().message, translated("scs_pad_placed"));

    // One click per request: the next one goes to the landmark picking, which
    // has nothing armed.
    const scoliosis::BraceDesign afterFirst = Access::design(*handler);
    click({140.0, 0.0, 300.0});
    EXPECT_TRUE(Access::design(*handler) == afterFirst);
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

// Templates are kept in one common orientation, so a design for a left-convex curve is mirrored
// when saved and mirrored back when adapted to such a curve.
TEST_F(ScoliosisHandlerPadsTest, TemplatesAreStoredForRightConvexCurvesUnderTheirSanitisedName)
{
    bus->publish(scoliosis::ScoliosisTemplateSaveRequestedEvent {"clinic A"});
    EXPECT_EQ(lastStatus().page, 3);
    EXPECT_EQ(lastStatus().message, translated("scs_template_needs_design"));
    // Also shows that the template store is empty at the start, which the exact name lists below
    // rely on.
    EXPECT_TRUE(scoliosis::listUserTemplates().isEmpty());

    stageRectifiedDesign(*handler);
    stageAnalysis(*handler);
    // Set after staging, so it overrides whatever side the staged analysis gave the curve.
    Access::curves(*handler).mainThoracic.convexRight = false; // a left-convex main curve
    const scoliosis::BraceDesign design = Access::design(*handler);
    events.clear();
    bus->publish(scoliosis::ScoliosisTemplateSaveRequestedEvent {"  clinic/A  "});
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"templates", "status"}));
    // Outer blanks are trimmed and the slash becomes an underscore, so the name shown, the status
    // and the load all use clinic_A.
    EXPECT_EQ(
        events.all<scoliosis::ScoliosisTemplateListEvent>()[0].names, std::vector<std::string> {"clinic_A"});
    EXPECT_TRUE(lastStatus().ok);
    EXPECT_EQ(
        lastStatus().message, Lang::tr("scs_template_saved").arg(QStringLiteral("clinic_A")).toStdString());
    scoliosis::BraceDesign stored;
    ASSERT_TRUE(scoliosis::loadUserTemplate(QStringLiteral("clinic_A"), &stored, nullptr));
    ASSERT_EQ(stored.pads.size(), 1u);
    // The mirror is 180 minus the angle, wrapped: 120 would be stored as 60, and -150 as 330,
    // which is the direction -30. Applied twice it gives the first angle again.
    EXPECT_NEAR(stored.pads[0].angle, scoliosis::wrapAngleDeg(180.0 - design.pads[0].angle), 1e-9);
    // Loaded for a patient with a left-convex curve again, the pad is back on its side.
    EXPECT_NEAR(scoliosis::adaptDesignToCurves(stored, Access::curves(*handler)).pads[0].angle,
        design.pads[0].angle, 1e-9);

    events.clear();
    {
        // The name is already taken, so this save would replace a good file; the load below shows
        // that it survives the failure.
        const ortivex::io::testing::ScopedDiskFull full(10);
        bus->publish(scoliosis::ScoliosisTemplateSaveRequestedEvent {"clinic_A"});
    }
    EXPECT_EQ(events.labels(), std::vector<std::string> {"status"}); // the list is not republished
    EXPECT_FALSE(lastStatus().ok);
    EXPECT_EQ(lastStatus().message,
        Lang::tr("scs_template_save_failed").arg(QStringLiteral("No space left on device")).toStdString());
    ASSERT_TRUE(
        scoliosis::loadUserTemplate(QStringLiteral("clinic_A"), &stored, nullptr)); // the old file stays

    events.clear();
    bus->publish(scoliosis::ScoliosisTemplateDeleteRequestedEvent {"clinic_A"});
    // Deleting a name that does not exist is no error and is answered just like a real deletion.
    bus->publish(scoliosis::ScoliosisTemplateDeleteRequestedEvent {"never saved"});
    EXPECT_TRUE(scoliosis::listUserTemplates().isEmpty());
    // Both republish the list, neither says anything.
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"templates", "templates"}));
    EXPECT_TRUE(events.all<scoliosis::ScoliosisTemplateListEvent>()[1].names.empty());
}

} // namespace
} // namespace scoliosis_test
