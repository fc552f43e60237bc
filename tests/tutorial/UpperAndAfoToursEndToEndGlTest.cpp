// The shipped upper extremity, splint and AFO tours over their real
// workspaces: with a scan loaded, every chapter's workflow step is opened and
// the target of each of its steps must be on screen, by its selector or one
// of its fallbacks. Targets that appear only after an earlier action of the
// same chapter are listed and skipped.
#include "support/ProgramHarness.h"

#include "tutorial/StepActivator.h"
#include "tutorial/TutorialFlowLoader.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace ortivex::tutorial;
using testsupport::ProgramHarness;

namespace {

struct TourCase {
    const char* workspace;
    const char* variant;
    const char* flow;
};

/// Steps whose target shows only once an earlier step of the chapter was done
/// (the confirmation of a cut or a mould, the band cut's apply).
const std::set<std::string> kShownLater {
    "ue.crop.confirm",
    "ue.crop.band_apply",
    "ue.fc.confirm_crop",
    "splint.crop.confirm",
    "splint.palmar_cut.confirm",
    "afo3d.crop.confirm",
    "afo3d.fc.crop_confirm",
    "afocnc.crop.confirm",
    "afocnc.mold.action",
};

bool anyResolvable(const SelectorResolver& resolver, const StepTarget& target)
{
    if (resolver.isResolvable(QString::fromStdString(target.selector)))
        return true;
    for (const std::string& fallback : target.fallbackSelectors) {
        if (resolver.isResolvable(QString::fromStdString(fallback)))
            return true;
    }
    return false;
}

} // namespace

TEST(UpperAndAfoToursEndToEnd, EveryStepTargetIsOnItsWorkflowStep)
{
    ProgramHarness program;
    ASSERT_TRUE(program.started());
    for (const TourCase& c :
        {TourCase {"Upper Extremity", "", "ue-flow"}, TourCase {"Upper Extremity", "", "ue-first-case-flow"},
            TourCase {"Splint", "", "splint-flow"}, TourCase {"AFO", "", "afo-3d-flow"},
            TourCase {"AFO", "", "afo-3d-first-case-flow"}, TourCase {"AFO", "cnc", "afo-cnc-flow"}}) {
        SCOPED_TRACE(c.flow);
        TutorialFlowLoader loader;
        const TutorialFlow flow = loader.loadFlow(c.flow);
        ASSERT_FALSE(flow.chapters.empty()) << loader.lastError().toStdString();

        WorkspaceTemplate* workspace
            = program.openWorkspace(QString::fromLatin1(c.workspace), QString::fromLatin1(c.variant));
        ASSERT_NE(workspace, nullptr);
        workspace->window()->resize(1600, 1000);
        ASSERT_TRUE(
            program.openScanFromImportPage(ProgramHarness::writeLegScan(QStringLiteral("tours-leg.ply"))));
        WorkspaceModel* model = workspace->workspaceModel();
        const SelectorResolver resolver(workspace);

        for (const TutorialChapter& chapter : flow.chapters) {
            if (!chapter.workflowStepKey.empty()) {
                const int index = static_cast<int>(
                    model->stepKeys().indexOf(QString::fromStdString(chapter.workflowStepKey)));
                ASSERT_GE(index, 0) << chapter.id << ": no step " << chapter.workflowStepKey;
                model->gotoStep(index);
                ASSERT_TRUE(program.waitUntil([&] { return model->currentStep() == index; }, 5000))
                    << chapter.id << " could not open " << chapter.workflowStepKey;
            }
            for (const TutorialStep& step : chapter.steps) {
                if (step.target.selector.empty() || kShownLater.count(step.id))
                    continue;
                EXPECT_TRUE(program.waitUntil([&] { return anyResolvable(resolver, step.target); }, 3000))
                    << step.id << ": \"" << step.target.selector << "\" is not on screen";
            }
        }
        ASSERT_TRUE(program.closeWorkspace());
    }
}
