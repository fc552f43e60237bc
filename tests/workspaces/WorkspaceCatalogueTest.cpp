/*
 * Exercises the factory that turns a workspace name and variant into a window, and the behaviour
 * of the windows it creates. Table-driven tests compare class, steps and answers per name; the
 * later ones move through the steps with the model's gotoStep or a click on the Next button and
 * then check recorded events, hints or widget visibility. Two pieces of process-wide state are
 * involved, the event bus instance and the helmet session. Small guard objects set them and reset
 * them at the end of a scope, so a test does not pass its state on to the next.
 */
#include "workspaces/WorkspaceCatalogue.h"

#include "core/AppSessionEvents.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "support/EventRecorder.h"
#include "support/ScriptedDialogProvider.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "tools/helmet/HelmetSession.h"
#include "ui/components/Toolbox.h"
#include "ui/components/cranial/CranialTimelineBarWidget.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/cranial/CrossSectionPanel.h"
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"
#include "workspaces/AFOWorkspace.h"
#include "workspaces/HSDWorkspace.h"
#include "workspaces/InsolesWorkspace.h"
#include "workspaces/LEWorkspace.h"
#include "workspaces/RURWorkspace.h"
#include "workspaces/ScoliosisWorkspace.h"
#include "workspaces/SplintWorkspace.h"
#include "workspaces/UESelectionWorkspace.h"
#include "workspaces/UEWorkspace.h"
#include "workspaces/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

/// Installs a bus as the process-wide bus for the test's duration.
struct ScopedBus {
    // The guard holds its own reference, so the bus and a recorder attached to it stay usable even
    // when a test clears the global instance early.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    ScopedBus() { EventBus::SetInstance(bus); }
    // Resets to no bus at all, not to the one installed before; two of these guards must not be
    // nested.
    ~ScopedBus() { EventBus::SetInstance(nullptr); }
};

/// Restores the helmet session after a test changed it.
HelmetSessionState helmetState(bool targetPresent, bool committed, std::uint64_t revision, std::uint64_t exported)
{
    // Fields not set here keep their defaults. The revision pair describes the export: 5 and 4
    // mean changes since the last export, 5 and 5 mean none.
    HelmetSessionState state;
    state.targetPresent = targetPresent;
    state.targetCommitted = committed;
    state.revision = revision;
    state.exportedRevision = exported;
    return state;
}

// Replaces the state of the one shared session and leaves a default state behind, not the previous
// one. Open a guard in its own block: an inner one would wipe the state of an outer one when it
// ends.
struct ScopedHelmetState {
    explicit ScopedHelmetState(const HelmetSessionState& state) { HelmetSession::instance().replaceState(state); }
    ~ScopedHelmetState() { HelmetSession::instance().replaceState({}); }
};

// The caller owns the window. An unknown name gives an empty pointer, so check the result before
// using it where the name may not exist.
std::unique_ptr<WorkspaceTemplate> make(const QString& name, const QString& variant = {})
{
    return std::unique_ptr<WorkspaceTemplate>(createWorkspace(name, nullptr, variant));
}

/// Presses the window's own Next button (the template's virtual slot runs).
void pressNext(WorkspaceTemplate& workspace)
{
    // The search covers nested children too, and stops after the first match so that one call
    // advances one step at most.
    for (QPushButton* button : workspace.findChildren<QPushButton*>()) {
        if (button->objectName() == QLatin1String("fullPageNextButton")) {
            button->click();
            return;
        }
    }
    // FAIL returns from this function only, which therefore has to return void; the calling test
    // goes on and its step checks fail as well.
    FAIL() << "no Next button";
}

} // namespace

TEST(WorkspaceCatalogue, CreatesTheWorkspaceClassWithItsSteps)
{
    struct Row {
        QString name;
        QString variant;
        const char* className;
        int steps;
        QString first3;
        bool cnc;
    };
    // The variant is matched exactly: "CNC" in capitals gives Lower Extremity the same 11 steps as
    // "3d" or an empty variant, not the 8 of "cnc". Scoliosis accepts "cnc" without becoming a CNC
    // variant.
    const std::vector<Row> table{
        {"Selection", "", "UESelectionWorkspace", 3, "import,region_selection,export_vtp", false},
        {"AFO", "cnc", "AFOWorkspace", 9, "import,alignment,finger_rotation", true},
        {"AFO", "3d", "AFOWorkspace", 12, "import,alignment,sculpt", false},
        {"Head Socket Analyses", "", "RURWorkspace", 5, "import,head_align,head_slicer", false},
        {"Head Socket Design", "", "HSDWorkspace", 9, "import,head_align,hsd_cranial", false},
        {"Insoles", "", "InsolesWorkspace", 9, "import,insoles_align,insoles_measure", false},
        {"Lower Extremity", "cnc", "LEWorkspace", 8, "import,alignment,limb_lengthening", true},
        {"Lower Extremity", "3d", "LEWorkspace", 11, "import,alignment,limb_lengthening", false},
        {"Lower Extremity", "", "LEWorkspace", 11, "import,alignment,limb_lengthening", false},
        {"Lower Extremity", "CNC", "LEWorkspace", 11, "import,alignment,limb_lengthening", false},
        {"Scoliosis", "cnc", "ScoliosisWorkspace", 8, "import,spine_alignment,scoliosis_analysis", false},
        {"Splint", "", "SplintWorkspace", 12, "import,finger_rotation,crop", false},
        {"Upper Extremity", "", "UEWorkspace", 8, "import,alignment,crop", false},
    };
    for (const Row& row : table) {
        const auto workspace = make(row.name, row.variant);
        ASSERT_NE(workspace, nullptr) << row.name.toStdString();
        const std::string label = (row.name + "/" + row.variant).toStdString();
        EXPECT_STREQ(workspace->metaObject()->className(), row.className) << label;
        EXPECT_EQ(workspace->toolIds().size(), row.steps) << label;
        // Joins the first three ids, so a change in the order of the early steps is caught and not
        // just a change in their number.
        EXPECT_EQ(workspace->toolIds().mid(0, 3).join(','), row.first3) << label;
        EXPECT_EQ(workspace->isCncVariant(), row.cnc) << label;
        EXPECT_TRUE(workspace->supportsToolboxDocking()) << label;
    }
    // The temporary window lives until the end of the statement, so the cast is valid here, but
    // its result must not be kept.
    EXPECT_NE(qobject_cast<RURWorkspace*>(make("Head Socket Analyses").get()), nullptr);
    // The design window is no subclass of the analysis window, so a cast to RURWorkspace tells the
    // two apart.
    EXPECT_EQ(qobject_cast<RURWorkspace*>(make("Head Socket Design").get()), nullptr);
}

TEST(WorkspaceCatalogue, TheAfoNamesItsRotationStepAfterSegmentsNotFingers)
{
    const auto stepName = [](const QString& workspace, const QString& variant) {
        const auto made = make(workspace, variant);
        // The position in toolIds is also the index into stepNames: 2 for the AFO "cnc" variant, 1
        // for Splint. A missing step gives -1 and an empty name, on which the endsWith checks
        // fail.
        const int step = made->toolIds().indexOf("finger_rotation");
        return step < 0 ? QString() : made->workspaceModel()->stepNames().at(step);
    };
    // Only the end is compared, which leaves room for text in front of the translated title.
    EXPECT_TRUE(stepName("AFO", "cnc").endsWith(Lang::tr("tool_afo_segment_rotation")));
    EXPECT_TRUE(stepName("AFO", "3d").endsWith(Lang::tr("tool_afo_segment_rotation")));
    EXPECT_TRUE(stepName("Splint", "").endsWith(Lang::tr("tool_finger_rotation")));
}

TEST(WorkspaceCatalogue, DescriptorAnswers)
{
    EXPECT_TRUE(make("Head Socket Design")->isHelmetDesign());
    EXPECT_TRUE(make("Lower Extremity")->isLowerExtremity());
    EXPECT_TRUE(make("Insoles")->isInsoles());
    EXPECT_FALSE(make("AFO")->isLowerExtremity());
    EXPECT_EQ(make("Selection")->workspaceKey(), QString());
    EXPECT_EQ(make("Head Socket Analyses")->workspaceKey(), "RUR");
    EXPECT_TRUE(make("Selection")->tutorialFlowId().isEmpty()); // help shows the coming-soon box

    const auto hsd = make("Head Socket Design");
    // Here just step 2 is refused, and even an index past the last step, such as 99, is allowed.
    // Scoliosis below works the other way round: step 0 is allowed, and 1 and 99 are refused.
    EXPECT_FALSE(hsd->allowsDockedToolbox(2)); // hsd_cranial
    EXPECT_TRUE(hsd->allowsDockedToolbox(3));
    EXPECT_TRUE(hsd->allowsDockedToolbox(99));
    const auto scoliosis = make("Scoliosis");
    EXPECT_TRUE(scoliosis->allowsDockedToolbox(0));
    EXPECT_FALSE(scoliosis->allowsDockedToolbox(1));
    EXPECT_FALSE(scoliosis->allowsDockedToolbox(99));
}

TEST(WorkspaceCatalogue, UnknownNamesGiveNoWindow)
{
    // A valid tool container kind is not enough for a window: Compare Models has none. The
    // lowercase name shows that the match is case-sensitive.
    for (const QString& name : {QStringLiteral("Compare Models"), QStringLiteral("selection"), QString()})
        EXPECT_EQ(make(name), nullptr) << name.toStdString();
}

TEST(WorkspaceCatalogue, TrainingCases)
{
    EXPECT_EQ(trainingSampleId("Head Socket Design"), "rur.sample.head");
    EXPECT_EQ(trainingSampleKind("Head Socket Analyses"), "head_scan");
    // The id and the kind are answered separately: Splint has a sample id but an empty kind.
    EXPECT_EQ(trainingSampleId("Splint"), "splint.sample.hand");
    EXPECT_EQ(trainingSampleKind("Splint"), QString());
    EXPECT_EQ(trainingSampleId("Selection"), QString());
    EXPECT_FALSE(trainingCaseAvailable("AFO"));       // switched off in the table
    EXPECT_FALSE(trainingCaseAvailable("Selection")); // no row
    // Rows whose first-case tutorial is not among the resources are not available.
    EXPECT_FALSE(trainingCaseAvailable("Splint"));
}

TEST(RURWorkspace, NextAsksForTheBackgroundSaveOfTheStepLeft)
{
    // Comes first so that the bus is installed before the window is created, and removed after
    // window and recorder are gone.
    ScopedBus scoped;
    testsupport::EventRecorder recorder(*scoped.bus);
    recorder.watch<HeadAlignmentPersistRequestedEvent>("persist").watch<CranialAutoSaveRequestedEvent>("autosave");
    const auto workspace = make("Head Socket Analyses");
    WorkspaceModel* model = workspace->workspaceModel();

    // The step index goes from 0 to 4 over four presses. Leaving step 1 asks for "persist",
    // leaving step 2 for "autosave", and steps 0 and 3 add nothing.
    pressNext(*workspace); // import
    EXPECT_TRUE(recorder.labels().empty());
    pressNext(*workspace); // head_align
    EXPECT_EQ(recorder.labels(), std::vector<std::string>{"persist"});
    EXPECT_EQ(model->currentStep(), 2);
    pressNext(*workspace); // head_slicer
    pressNext(*workspace); // cranial_capture without unsaved photos: only moves on
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"persist", "autosave"}));
    EXPECT_EQ(model->currentStep(), 4);

    // Recorder and guard still refer to the old bus, which stays alive through the guard; only the
    // global lookup now finds none.
    EventBus::SetInstance(nullptr); // without a bus the step still changes
    model->gotoStep(1);
    pressNext(*workspace);
    EXPECT_EQ(model->currentStep(), 2);
}

TEST(RURWorkspace, LeavingTheCaptureStepSavesWhatIsNotSavedYet)
{
    ScopedBus scoped;
    testsupport::EventRecorder recorder(*scoped.bus);
    recorder.watch<CranialManualPhotosStagedEvent>("staged").watch<CranialAutoSaveRequestedEvent>("autosave");
    const auto workspace = make("Head Socket Analyses");
    WorkspaceModel* model = workspace->workspaceModel();
    // Belongs to the workspace's toolbox, so it is valid only as long as the window exists.
    CranialPhotoCaptureTool* capture = workspace->toolbox()->cranialPhotoCaptureTool();
    ASSERT_NE(capture, nullptr);

    // Deletes the folder and the picture at the end of the test, so it has to outlive the request
    // that reads the file.
    QTemporaryDir dir;
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    ASSERT_TRUE(photo.save(dir.filePath("ear.png")));
    testsupport::ScopedDialogProvider dialogs;
    // The answers are queued before the request, which takes the file and the name from them
    // instead of opening real dialogs.
    dialogs->fileAnswers = {dir.filePath("ear.png")};
    dialogs->textAnswers = {QStringLiteral("Ear")};
    capture->requestManualPhotoAdd();
    // Without an unsaved photo the step would be left silently, and the event checks below would
    // fail for the wrong reason.
    ASSERT_TRUE(capture->hasUnsavedImages());

    model->gotoStep(3); // cranial_capture
    pressNext(*workspace);
    // The order matters: the photos are handed over as staged before the save is requested, so a
    // save handled at once can include them.
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"staged", "autosave"}));
    const auto staged = recorder.all<CranialManualPhotosStagedEvent>();
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(staged[0].manualPhotos.keys(), QStringList {"manual_1"});
    // Leaving the step clears the unsaved mark; this is why the second pass below adds no events.
    EXPECT_FALSE(capture->hasUnsavedImages());
    EXPECT_EQ(model->currentStep(), 4);

    model->gotoStep(3); // nothing new since: only moves on
    pressNext(*workspace);
    // The recorder keeps its earlier entries, so 2 means that the second pass published neither
    // event.
    EXPECT_EQ(recorder.labels().size(), 2u);
    EXPECT_EQ(model->currentStep(), 4);
}

TEST(HSDWorkspace, LeavingTheCranialStepForwardHintsAtTheTarget)
{
    ScopedBus scoped;
    testsupport::EventRecorder recorder(*scoped.bus);
    recorder.watch<OverlayHintRequestedEvent>("hint");
    const auto workspace = make("Head Socket Design");
    WorkspaceModel* model = workspace->workspaceModel();
    // Reads the recorder anew on each call. The list is cumulative, so the sizes 1, 2 and 2 below
    // count all hints since the start of the test.
    auto hints = [&] { return recorder.all<OverlayHintRequestedEvent>(); };

    model->gotoStep(2);
    model->gotoStep(1); // back from hsd_cranial: nothing
    EXPECT_TRUE(hints().empty());

    model->gotoStep(2);
    // Relies on the session having no target, the state each ScopedHelmetState leaves behind.
    model->gotoStep(3); // forward without a target
    ASSERT_EQ(hints().size(), 1u);
    EXPECT_EQ(hints()[0].durationMs, 8000);
    // The hint names the button to press by inserting its translated label, so hint and button
    // keep the same wording.
    EXPECT_EQ(QString::fromStdString(hints()[0].text),
              Lang::tr("hsd_leave_no_target_hint").arg(Lang::tr("hsd_apply_target")));

    {
        ScopedHelmetState state(helmetState(true, false, 0, 0));
        model->gotoStep(2);
        // Skipping a step counts as leaving forward too: 2 to 4 gives a hint just as 2 to 3 did.
        // The return from 3 to 2 before it gives none.
        model->gotoStep(4);
        ASSERT_EQ(hints().size(), 2u);
        EXPECT_EQ(QString::fromStdString(hints()[1].text),
                  Lang::tr("hsd_leave_uncommitted_hint").arg(Lang::tr("hsd_commit_target")));
    }
    {
        ScopedHelmetState state(helmetState(true, true, 0, 0));
        model->gotoStep(2);
        model->gotoStep(5);
        EXPECT_EQ(hints().size(), 2u); // committed: no hint
    }
}

TEST(HSDWorkspace, EmptyUndoOnTheCranialStepExplainsThePreviewIsNoUndoStep)
{
    const auto workspace = make("Head Socket Design");
    WorkspaceModel* model = workspace->workspaceModel();
    const QString generic = Lang::tr("undo_nothing_on_page");
    const QString preview
        = Lang::tr("hsd_undo_preview_hint").arg(Lang::tr("hsd_apply_target"), Lang::tr("hsd_commit_target"));
    // Makes sure that real translations are compared. With a missing text the key itself could
    // come back, and a match between keys would prove little.
    ASSERT_NE(generic, "undo_nothing_on_page");
    ASSERT_FALSE(preview.contains("%1"));

    struct Row {
        int step;
        bool target;
        bool committed;
        QString expected;
    };
    // The preview text needs three things at once: step 2, a target present, and that target not
    // committed. Each other row breaks at least one of them.
    const std::vector<Row> table {
        {2, false, false, generic}, // nothing applied yet
        {2, true, false, preview}, // a preview waits for Confirm
        {2, true, true, generic}, // the commit was undone already
        {3, true, false, generic}, // another step
    };
    for (const Row& row : table) {
        // Created inside the loop, so each row starts from its own session state and the default
        // is back before the next one.
        ScopedHelmetState state(helmetState(row.target, row.committed, 0, 0));
        model->gotoStep(row.step);
        EXPECT_EQ(workspace->emptyUndoHint(), row.expected) << row.step << row.target << row.committed;
    }
}

TEST(HSDWorkspace, CranialStepShowsTheCrossSectionPanelInsteadOfTheToolbox)
{
    const auto workspace = make("Head Socket Design");
    auto* hsd = qobject_cast<HSDWorkspace*>(workspace.get());
    ASSERT_NE(hsd, nullptr);
    ASSERT_NE(hsd->crossSectionPanel, nullptr);
    EXPECT_EQ(hsd->timelineBar->objectName(), "CranialTimelineBar");
    // The window is never shown here, so isVisible would be false throughout; isHidden reports
    // whether the widget itself was hidden.
    EXPECT_TRUE(hsd->timelineBar->isHidden()) << "an empty timeline takes no room above the view";
    // A single default item is enough to bring the bar up, and an empty list hides it again.
    hsd->timelineBar->setItems({CranialTimelineBarWidget::Item {}});
    EXPECT_FALSE(hsd->timelineBar->isHidden());
    hsd->timelineBar->setItems({});
    EXPECT_TRUE(hsd->timelineBar->isHidden());
    EXPECT_TRUE(hsd->crossSectionPanel->isHidden());

    hsd->workspaceModel()->gotoStep(2);
    EXPECT_FALSE(hsd->crossSectionPanel->isHidden());
    EXPECT_TRUE(hsd->toolbox()->isHidden());
    // The side column may grow to 720 while it holds the cross-section panel and has to shrink to
    // 550 on the next step, or the wide limit would stay with the toolbox.
    EXPECT_EQ(hsd->sideColumn()->maximumWidth(), 720);
    hsd->workspaceModel()->gotoStep(3);
    EXPECT_TRUE(hsd->crossSectionPanel->isHidden());
    EXPECT_EQ(hsd->sideColumn()->maximumWidth(), 550);

    hsd->workspaceModel()->setDarkMode(true);
    EXPECT_TRUE(hsd->crossSectionPanel->darkMode());
    // The bar's painted background, in a corner no card covers.
    const auto barLightness = [hsd] {
        // A fixed size makes the sampled pixel predictable, and grab renders the bar without the
        // window being on screen. Lightness runs from 0 to 255, so 128 separates dark from light.
        hsd->timelineBar->resize(600, 80);
        return hsd->timelineBar->grab().toImage().pixelColor(1, 1).lightness();
    };
    EXPECT_LT(barLightness(), 128) << "the timeline bar stays light in the dark theme";
    // Switching back shows that the bar is repainted in both directions, not just darkened once.
    hsd->workspaceModel()->setDarkMode(false);
    EXPECT_GT(barLightness(), 128);
}

TEST(HSDWorkspace, CloseAsksAboutUnexportedChanges)
{
    const auto workspace = make("Head Socket Design");
    const QString general = Lang::tr("confirm_close_workspace_message");
    // With the default session there is nothing to export, so the general question is expected.
    EXPECT_EQ(workspace->closeConfirmationMessage(), general);
    {
        // Revision 5 is ahead of the exported 4, so closing would lose work and the message says
        // so. In the next block both are 5 and the general question returns.
        ScopedHelmetState changed(helmetState(true, true, 5, 4));
        EXPECT_EQ(workspace->closeConfirmationMessage(), Lang::tr("confirm_close_hsd_unexported"));
    }
    {
        ScopedHelmetState exported(helmetState(true, true, 5, 5));
        EXPECT_EQ(workspace->closeConfirmationMessage(), general);
    }
}

TEST(ScoliosisWorkspace, ToolboxOnlyOnTheImportStepAndTheClinicalPanelFollows)
{
    const auto workspace = make("Scoliosis", "cnc");
    auto* scoliosis = qobject_cast<ScoliosisWorkspace*>(workspace.get());
    ASSERT_NE(scoliosis, nullptr);
    // The variant is stored as passed, although isCncVariant is false for this workspace.
    EXPECT_EQ(scoliosis->variant, "cnc");
    EXPECT_FALSE(scoliosis->toolbox()->isHidden());
    EXPECT_EQ(scoliosis->sideColumn()->maximumWidth(), 560);

    // Covers the remaining seven of the eight steps. The clinical panel must follow with the same
    // index, without an offset for the import step.
    for (int step = 1; step < 8; ++step) {
        scoliosis->workspaceModel()->gotoStep(step);
        EXPECT_TRUE(scoliosis->toolbox()->isHidden()) << step;
        EXPECT_EQ(scoliosis->clinicalPanel->currentStep(), step);
    }
    // Checked once on the last step: the limit has grown from 560 with the toolbox to 640 with the
    // clinical panel.
    EXPECT_EQ(scoliosis->sideColumn()->maximumWidth(), 640);
    // Going back must undo the hiding, since the import step needs the toolbox again.
    scoliosis->workspaceModel()->gotoStep(0);
    EXPECT_FALSE(scoliosis->toolbox()->isHidden());
}
