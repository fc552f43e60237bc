// The cranial and scoliosis tours against the program they guide: in the
// program started as main() starts it, each workspace is opened on a scan and
// every one of its steps visited; on each step the spotlight of every tour step
// bound to it must find its element (the selector or one of its fallbacks) as
// the tour's own resolver finds it. Elements that only appear after an action
// the tour itself asks for (a dialog, the patch buttons of hole filling, the
// second scan's panel) are listed per workspace and left out.
//
// Screenshots of every step land in "<workspace>-tour-screens" beside the
// test binary.
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ScoliosisE2ETorso.h"

#include "tutorial/StepActivator.h"
#include "tutorial/TutorialFlow.h"
#include "tutorial/TutorialFlowLoader.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace ortivex::tutorial;
using testsupport::ProgramFlow;
using testsupport::ProgramHarness;

struct TourWorkspace {
    QString name; ///< as the shell lists it
    std::vector<std::string> flows;
    std::set<std::string> appearLater; ///< selectors shown only after an action of the tour
};

/// Every step of `flows` bound to `stepKey`, with its selector list.
std::vector<std::pair<std::string, std::vector<std::string>>> stepsOn(
    const std::vector<TutorialFlow>& flows, const std::string& stepKey, bool firstStep)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const TutorialFlow& flow : flows) {
        for (const TutorialChapter& chapter : flow.chapters) {
            // Chapters bound to no step run wherever the user is; they are checked on the first.
            const bool here
                = chapter.workflowStepKey == stepKey || (chapter.workflowStepKey.empty() && firstStep);
            if (!here)
                continue;
            for (const TutorialStep& step : chapter.steps) {
                if (step.target.selector.empty())
                    continue;
                std::vector<std::string> selectors {step.target.selector};
                selectors.insert(selectors.end(), step.target.fallbackSelectors.begin(),
                    step.target.fallbackSelectors.end());
                out.emplace_back(step.id, std::move(selectors));
            }
        }
    }
    return out;
}

/// Opens the workspace on the scan at `scanPath`, visits each of its steps and
/// reports the tour steps whose element cannot be found there.
void expectEveryTargetOnItsStep(const TourWorkspace& ws, const QString& scanPath, const QString& screens)
{
    std::vector<TutorialFlow> flows;
    for (const std::string& name : ws.flows) {
        TutorialFlowLoader loader;
        flows.push_back(loader.loadFlow(name));
        ASSERT_FALSE(flows.back().chapters.empty()) << name << ": " << loader.lastError().toStdString();
    }
    ProgramHarness program;
    ProgramFlow flow(program, screens);
    ASSERT_TRUE(program.started());
    WorkspaceTemplate* workspace = program.openWorkspace(ws.name);
    ASSERT_NE(workspace, nullptr);
    workspace->window()->resize(1600, 1000);
    ASSERT_TRUE(program.openScanFromImportPage(scanPath));

    const SelectorResolver resolver(workspace);
    const QStringList keys = workspace->toolIds();
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        ASSERT_TRUE(flow.goToStep(key)) << "could not reach " << key.toStdString();
        flow.step(key.toStdString());
        program.settle(400); // the page and its panels laid out
        flow.screenshot();
        for (const auto& [stepId, selectors] : stepsOn(flows, key.toStdString(), i == 0)) {
            bool found = false;
            bool later = false;
            for (const std::string& selector : selectors) {
                found = found || resolver.isResolvable(QString::fromStdString(selector));
                later = later || ws.appearLater.count(selector) > 0;
            }
            if (!later)
                EXPECT_TRUE(found) << stepId << " on " << key.toStdString() << ": none of "
                                   << selectors.front() << (selectors.size() > 1 ? " and its fallbacks" : "")
                                   << " is shown";
        }
    }
}

} // namespace

TEST(ShippedTourTargets, CranialAnalysisStepsShowWhatTheirToursPointAt)
{
    const TourWorkspace ws {QStringLiteral("Head Socket Analyses"), {"rur-flow", "rur-first-case-flow"},
        {
            "tutorial.import.fillHolesPreviewControls", // while a patch is shown
            "tutorial.import.fillHolesApplyButton",
            "tutorial.import.fillHolesAcceptAllButton",
            "tutorial.cranialCapture.manualPhotoAddBtn", // on the manual tab the step before opens
            "tutorial.cranialCapture.dialogSaveBtn", // in the save dialog
            "tutorial.cranialReport.patientFormCard", // in the report's patient dialog
            "meshEmptyLocal", // the second scan's panel, once added
            "meshPanel1",
        }};
    expectEveryTargetOnItsStep(ws, ProgramHarness::writeHeadScan(), QStringLiteral("rur-tour-screens"));
}

TEST(ShippedTourTargets, HelmetDesignStepsShowWhatTheirToursPointAt)
{
    const TourWorkspace ws {QStringLiteral("Head Socket Design"), {"hsd-flow", "hsd-first-case-flow"}, {}};
    expectEveryTargetOnItsStep(ws, ProgramHarness::writeHeadScan(), QStringLiteral("hsd-tour-screens"));
}

TEST(ShippedTourTargets, ScoliosisStepsShowWhatTheirToursPointAt)
{
    const TourWorkspace ws {QStringLiteral("Scoliosis"), {"scoliosis-flow", "scoliosis-first-case-flow"}, {}};
    const testsupport::ScoliosisE2ETorso torso;
    expectEveryTargetOnItsStep(ws, ProgramHarness::writeScan(torso.scan(), "tour-torso.ply"),
        QStringLiteral("scoliosis-tour-screens"));
}
