/*
 * Drives the handler's brace design by bus events and checks its state, its status lines and the
 * undo stack. The handler keeps a live design, which previews change at once, and a committed one,
 * which is the starting point of the next history entry. An edit needs a finished analysis, so the
 * tests call alignAndAnalyse() first, except the one about refusals. Running mould and shell jobs
 * are imitated by setting the handler's flags, and the figures of the last test are written
 * straight into its state.
 */
#include "ScoliosisAnalysedCase.h"

#include "core/CommandManager.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/DesignFiles.h"

#include <functional>

namespace scoliosis_test {
namespace {

using scoliosis::BraceDesign;
using scoliosis::ScoliosisDesignChangedEvent;
using scoliosis::ScoliosisStepStatusEvent;

// The page number carried by the design step's status lines, by which statusOf() picks them out;
// alignment reports on page 1 and analysis on page 2.
constexpr int kDesignPage = 3;

class ScoliosisDesignTest : public ScoliosisAnalysedCase {
protected:
    // With commit false the edit is a preview: applied, but kept out of the history. With commit
    // true it is recorded as one step from the last committed design.
    void edit(const BraceDesign& design, bool commit)
    {
        bus->publish(scoliosis::ScoliosisDesignEditEvent {design, commit});
    }
    // A plain id names a built-in template, and the prefix "user:" a stored clinic template.
    void autoDesign(const std::string& templateId)
    {
        bus->publish(scoliosis::ScoliosisAutoDesignRequestedEvent {templateId});
    }
    // A reference into the handler, so its content changes with the next edit, undo or redo. Tests
    // that compare with an earlier state copy it first.
    const BraceDesign& design() { return Access::design(*handler); }
    // Empty when the page has no line since the events were last cleared.
    std::string lastDesignStatus() const
    {
        const auto page = statusOf(kDesignPage);
        return page.empty() ? std::string() : page.back().message;
    }
};

TEST_F(ScoliosisDesignTest, UndoOfTheFirstDesignReturnsToNoDesign)
{
    alignAndAnalyse();
    enterStep("scoliosis_design", "Insoles");
    EXPECT_FALSE(design().valid) << "another workspace's step";

    // Entering the step in its own workspace generates the first design and records it.
    enterStep("scoliosis_design");
    ASSERT_TRUE(design().valid);
    const BraceDesign first = design();
    EXPECT_EQ(first, Access::committedDesign(*handler));
    EXPECT_TRUE(Access::announceDesign(*handler));
    EXPECT_EQ(commands.undoStack().size(), 2u) << "the alignment and the first design";

    // The old side of this entry is the invalid design from before the step, so undo must bring
    // that back in both the live and the committed copy.
    ASSERT_TRUE(commands.undo());
    EXPECT_FALSE(design().valid);
    EXPECT_FALSE(Access::committedDesign(*handler).valid);
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(design(), first);
    EXPECT_EQ(Access::committedDesign(*handler), first);
}

TEST_F(ScoliosisDesignTest, PreviewsAndTheirCommitMakeOneHistoryEntry)
{
    alignAndAnalyse();
    autoDesign("rigo_cheneau");
    const BraceDesign first = design();
    const std::size_t entries = commands.undoStack().size();

    BraceDesign previewed = first;
    previewed.correction.thoracicShift = 14.0;
    edit(previewed, false);
    previewed.correction.thoracicShift = 18.0;
    edit(previewed, false);
    EXPECT_EQ(design().correction.thoracicShift, 18.0) << "previews apply";
    EXPECT_EQ(Access::committedDesign(*handler), first) << "but are not recorded";
    EXPECT_EQ(commands.undoStack().size(), entries);

    // The finished edit equals the last preview: it records the whole step.
    edit(previewed, true);
    // The commit is measured against the committed design. Measured against the live one, which
    // the preview has already set to 18, it would look unchanged and the step would be lost.
    ASSERT_EQ(commands.undoStack().size(), entries + 1);
    EXPECT_EQ(Access::committedDesign(*handler), design());
    edit(previewed, true);
    EXPECT_EQ(commands.undoStack().size(), entries + 1) << "nothing left to record";

    // One undo passes over both previews: the shift goes from 18 to its first value without
    // stopping at 14.
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(design(), first);
    EXPECT_EQ(Access::committedDesign(*handler), first);
}

TEST_F(ScoliosisDesignTest, EveryAppliedChangeAsksForAMouldRun)
{
    alignAndAnalyse();
    autoDesign("rigo_cheneau");
    const BraceDesign first = design();
    // A run is under way, so each request is seen as the rerun it marks.
    Access::mouldRunning(*handler) = true;
    // Clears the mark before each change, so a mark found afterwards comes from that change alone.
    const auto asksForRun = [&](const char* what, const std::function<void()>& change) {
        Access::mouldRerun(*handler) = false;
        change();
        EXPECT_TRUE(Access::mouldRerun(*handler)) << what;
    };
    BraceDesign edited = first;
    edited.trim.xiphoid = 25.0;
    asksForRun("preview", [&] { edit(edited, false); });
    asksForRun("undo", [&] {
        edit(edited, true);
        // The commit just before may set the mark itself, so it is cleared again and only the undo
        // is measured.
        Access::mouldRerun(*handler) = false;
        commands.undo();
    });
    asksForRun("redo", [&] { commands.redo(); });
    asksForRun("new analysis of a designed case",
        [&] { bus->publish(scoliosis::ScoliosisClinicalDataChangedEvent {scoliosis::ClinicalData {}}); });

    Access::mouldRerun(*handler) = false;
    // The edit equals the live design, so there is nothing to apply and no run to ask for.
    edit(design(), false);
    EXPECT_FALSE(Access::mouldRerun(*handler)) << "an edit that changes nothing";
}

TEST_F(ScoliosisDesignTest, EditsAreRefusedBeforeTheAnalysisAndDuringAShellBuild)
{
    // Aligned but not analysed: the edit and a plain design request are refused.
    loadTorso();
    placeTriplet();
    bus->publish(scoliosis::ScoliosisAlignRequestedEvent {});
    ASSERT_TRUE(Access::landmarksEstimated(*handler));
    // Built outside the handler, because the handler has no design yet that could be edited.
    BraceDesign edited = scoliosis::generateTemplateDesign("boston", {}, {});
    events.clear();
    edit(edited, true);
    EXPECT_EQ(lastDesignStatus(), trText("scs_complete_align_analysis_first"));
    EXPECT_FALSE(design().valid);
    EXPECT_EQ(events.count<ScoliosisDesignChangedEvent>(), 0u);

    // The automatic design runs the analysis itself first.
    autoDesign("boston");
    ASSERT_TRUE(design().valid);
    EXPECT_EQ(design().templateId, "boston");

    // While a shell builds: refused, the panel shown the design as it is.
    const BraceDesign kept = design();
    const std::size_t entries = commands.undoStack().size();
    Access::shellRunning(*handler) = true;
    events.clear();
    edited = kept;
    edited.shell.wall = 5.0;
    edit(edited, true);
    EXPECT_EQ(lastDesignStatus(), trText("scs_shell_already_running"));
    // The event is sent although nothing changed: a panel already showing the refused wall of 5.0
    // needs the kept design to go back to.
    ASSERT_EQ(events.count<ScoliosisDesignChangedEvent>(), 1u);
    EXPECT_EQ(events.all<ScoliosisDesignChangedEvent>().back().design, kept);
    autoDesign("night");
    // One line for the refused edit and one for the refused automatic design, counted since the
    // clear above.
    EXPECT_EQ(statusOf(kDesignPage).size(), 2u);
    EXPECT_EQ(lastDesignStatus(), trText("scs_shell_already_running"));
    EXPECT_EQ(design(), kept);
    EXPECT_EQ(commands.undoStack().size(), entries);
    EXPECT_FALSE(statusOf(kDesignPage).back().ok);
}

TEST_F(ScoliosisDesignTest, RegenerationKeepsTheManufacturingChoicesAndClinicTemplatesDoNot)
{
    // Templates go to the test binary's private data folder (emptied after each test).
    alignAndAnalyse();
    autoDesign("rigo_cheneau");
    BraceDesign chosen = design();
    chosen.perforation.pattern = scoliosis::PerforationPattern::VerticalSlots;
    chosen.emboss.enabled = true;
    chosen.emboss.text = "Ada 2026";
    chosen.appearance.rgb = {200, 40, 90};
    chosen.shell.material = scoliosis::ShellMaterial::PETG;
    chosen.shell.method = scoliosis::ShellMethod::FFF;
    // Changed along with the manufacturing choices, to show that a correction is not carried over
    // to the next template.
    chosen.correction.thoracicShift = 3.0;
    edit(chosen, true);

    autoDesign("boston");
    EXPECT_EQ(design().templateId, "boston");
    EXPECT_EQ(design().perforation.pattern, scoliosis::PerforationPattern::VerticalSlots);
    EXPECT_EQ(design().emboss.text, "Ada 2026");
    EXPECT_EQ(design().appearance.rgb, chosen.appearance.rgb);
    EXPECT_EQ(design().shell.material, scoliosis::ShellMaterial::PETG);
    EXPECT_EQ(design().shell.method, scoliosis::ShellMethod::FFF);
    EXPECT_NE(design().correction.thoracicShift, 3.0) << "the template's own correction";

    // A clinic template is taken as stored (mirrored to the curves), with its "user:" id.
    BraceDesign stored = scoliosis::generateTemplateDesign("gentle", {}, {});
    stored.emboss.text = "Clinic";
    QString error;
    ASSERT_TRUE(scoliosis::saveUserTemplate(QStringLiteral("Clinic soft"), stored, &error))
        << error.toStdString();
    autoDesign("user:Clinic soft");
    ASSERT_EQ(design().templateId, "user:Clinic soft");
    EXPECT_TRUE(design().valid);
    EXPECT_EQ(design().emboss.text, "Clinic");
    // The pattern comes from the stored template, not from the slots chosen above, which a
    // built-in template would have kept.
    EXPECT_EQ(design().perforation.pattern, stored.perforation.pattern);
    // The expected design is worked out from the stored one and the handler's own curves, then
    // given the id and the valid flag, so that the whole design can be compared at once.
    BraceDesign mirrored = scoliosis::adaptDesignToCurves(stored, Access::curves(*handler));
    mirrored.templateId = "user:Clinic soft";
    mirrored.valid = true;
    EXPECT_EQ(design(), mirrored);

    // A name without a template: the design stays, the name is shown.
    const BraceDesign kept = design();
    // The status text names the template without its "user:" prefix.
    autoDesign("user:Nobody's");
    EXPECT_EQ(design(), kept);
    EXPECT_EQ(lastDesignStatus(), Lang::tr("scs_template_load_failed").arg("Nobody's").toStdString());
    EXPECT_FALSE(statusOf(kDesignPage).back().ok);
}

TEST_F(ScoliosisDesignTest, DesignChangedCarriesTheDerivedFigures)
{
    alignAndAnalyse();
    autoDesign("rigo_cheneau");
    // Known figures are put in place of a mould run's results, so each field of the event can be
    // checked against its source.
    Access::padHeights(*handler) = {120.0, 40.0};
    Access::strapLevels(*handler) = {20.0, 180.0};
    Access::rectified(*handler).torso = Access::torso(*handler);
    Access::rectified(*handler).maxPressureMm = 9.5;
    Access::rectified(*handler).maxReliefMm = 14.0;
    Access::featureLayout(*handler).holeCount = 12;
    Access::featureLayout(*handler).strapSlotCount = 6;
    Access::featureLayout(*handler).openAreaMm2 = 2500.0;
    Access::rectifiedArea(*handler) = 100000.0;
    // The shell of an earlier design is the working mesh.
    Access::shellMesh(*handler) = workingMesh()->polyData;
    // The shell counts as stale because the design it was built from differs from the live one.
    Access::shellDesign(*handler) = scoliosis::generateTemplateDesign("night", {}, {});
    events.clear();
    Access::publishDesignChanged(*handler);
    ASSERT_EQ(events.count<ScoliosisDesignChangedEvent>(), 1u);
    const ScoliosisDesignChangedEvent e = events.all<ScoliosisDesignChangedEvent>().back();
    EXPECT_EQ(e.design, design());
    EXPECT_EQ(e.padHeights, (std::vector<double> {120.0, 40.0}));
    EXPECT_EQ(e.strapLevels, (std::vector<double> {20.0, 180.0}));
    EXPECT_EQ(e.deepestPressureMm, 9.5);
    EXPECT_EQ(e.widestReliefMm, 14.0);
    EXPECT_EQ(e.holeCount, 12);
    EXPECT_EQ(e.strapSlotCount, 6);
    // Open area over rectified area: 2500 / 100000 = 0.025.
    EXPECT_DOUBLE_EQ(e.openAreaRatio, 0.025);
    EXPECT_TRUE(e.designReady);
    EXPECT_TRUE(e.shellStale);

    // Without an area, an error key and a shell built from this design.
    Access::rectifiedArea(*handler) = 0.0;
    // The rectified torso is still set, so it is the error key alone that makes the design not
    // ready.
    Access::rectified(*handler).error = "scs_trim_empty";
    Access::shellDesign(*handler) = design();
    events.clear();
    Access::publishDesignChanged(*handler);
    const ScoliosisDesignChangedEvent after = events.all<ScoliosisDesignChangedEvent>().back();
    EXPECT_EQ(after.openAreaRatio, 0.0);
    EXPECT_FALSE(after.designReady);
    EXPECT_FALSE(after.shellStale);
}

} // namespace
} // namespace scoliosis_test
