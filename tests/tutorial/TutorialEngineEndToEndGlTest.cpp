// The tutorial engine over a real workspace window: a small test flow runs in
// the Upper Extremity workspace of the program started as main() starts it.
// The activator brings the user to each chapter's workflow step and waits for
// the step's target widget; a real scan load completes the first step; the
// tour goes forward, back, jumps to a chapter, pauses, resumes from its stored
// progress and is skipped; the workspace's FAQ answers a search.
#include "support/ProgramHarness.h"

#include "core/EventBus.h"
#include "core/WorkspaceStepEvents.h"
#include "tutorial/FaqSearchIndex.h"
#include "tutorial/StepActivator.h"
#include "tutorial/TutorialEvents.h"
#include "tutorial/TutorialFlowLoader.h"
#include "tutorial/TutorialOrchestrator.h"
#include "tutorial/TutorialProgress.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

using namespace ortivex::tutorial;
using testsupport::ProgramHarness;

namespace {

/// The tutorial's view of a workspace window, as the tutorial interface gives it.
class WorkspaceWindowController : public ITutorialWorkspaceController {
public:
    explicit WorkspaceWindowController(WorkspaceTemplate* workspace)
        : workspace_(workspace)
    {
    }
    std::string currentWorkspaceKey() const override
    {
        return workspace_ ? workspace_->workspaceKey().toStdString() : std::string();
    }
    bool gotoWorkflowStep(const std::string& key) override
    {
        const int index = indexOf(key);
        if (index < 0)
            return false;
        workspace_->workspaceModel()->gotoStep(index);
        return workspace_->workspaceModel()->currentStep() == index;
    }
    std::string currentWorkflowStepKey() const override
    {
        return workspace_ ? workspace_->workspaceModel()->currentStepKey().toStdString() : std::string();
    }
    bool hasWorkflowStep(const std::string& key) const override { return indexOf(key) >= 0; }
    std::string prerequisiteFor(const std::string& key) const override
    {
        return workspace_ ? workspace_->stepPrerequisite(QString::fromStdString(key)).toStdString()
                          : std::string();
    }
    std::string workflowStepTitle(const std::string& key) const override { return key; }

private:
    int indexOf(const std::string& key) const
    {
        if (!workspace_)
            return -1;
        const WorkspaceModel* model = workspace_->workspaceModel();
        const int index = static_cast<int>(model->stepKeys().indexOf(QString::fromStdString(key)));
        return index < model->stepCount() ? index : -1;
    }
    QPointer<WorkspaceTemplate> workspace_;
};

const char* const kFlow = R"({
  "flowId": "ue.e2e.v1",
  "defaults": {"target": {"paddingPx": 6}, "condition": {"completionEvents": ["NeverPublished"]}},
  "chapters": [
    {"id": "load", "workspaceKey": "UE", "workflowStepKey": "import", "steps": [
      {"id": "load.open", "target": {"selector": "tutorial.import.openFileButton"},
       "condition": {"completionEvents": ["FileLoaded"]}}]},
    {"id": "crop", "workspaceKey": "UE", "workflowStepKey": "crop", "steps": [
      {"id": "crop.page", "target": {"selector": ["", "tutorial.crop.nothing", "tutorial.workspace.toolbox.cropPage"]}},
      {"id": "crop.missing", "target": {"selector": "tutorial.nowhere"}}]},
    {"id": "sculpt", "workspaceKey": "UE", "workflowStepKey": "sculpt", "steps": [
      {"id": "sculpt.intro", "target": {"selector": "tutorial.workspace.toolbox.sculptPage"}}, {"id": "sculpt.done"}]}
  ]})";

const char* const kFaq = R"({"workspaceKey": "UE", "entries": [
  {"id": "ue.faq.crop", "questionKey": "q.crop", "answerKey": "a.crop", "tags": ["crop"],
   "tutorial": {"flowId": "ue-e2e-flow", "chapterId": "crop"}},
  {"id": "ue.faq.export", "questionKey": "q.export", "answerKey": "a.export", "tags": ["export"]}]})";

struct Shown {
    std::string stepId;
    bool targetMissing = false;
    AutoNavOutcome navigation;
};

} // namespace

TEST(TutorialEngineEndToEnd, TestFlowRunsThroughTheUpperExtremityWorkspace)
{
    ProgramHarness program;
    ASSERT_TRUE(program.started());
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("Upper Extremity"));
    ASSERT_NE(workspace, nullptr);
    workspace->window()->resize(1600, 1000);
    std::shared_ptr<EventBus> bus = EventBus::GetInstance();
    ASSERT_EQ(bus.get(), program.bus());

    TutorialFlowLoader loader;
    const TutorialFlow testFlow = loader.parseFlow(kFlow, "ue-e2e-flow");
    ASSERT_TRUE(loader.lastError().isEmpty()) << loader.lastError().toStdString();
    QSettingsTutorialRepository repository(QStringLiteral("Ortivex"), QStringLiteral("Tutorial"));
    repository.setFlowProvider([&](const std::string&) { return testFlow; });

    WorkspaceWindowController controller(workspace);
    SelectorResolver resolver(workspace);
    StepActivator activator;
    activator.controller = &controller;
    activator.targetVisible
        = [&](const std::string& s) { return resolver.isResolvable(QString::fromStdString(s)); };
    const auto entered = bus->subscribe<WorkflowStepEnteredEvent>(
        [&](WorkflowStepEnteredEvent& e) { activator.lastKnownStep = e.stepId; });

    std::vector<Shown> shown;
    std::vector<std::string> telemetry;
    std::vector<std::string> finished;
    const auto finishedId = bus->subscribe<TutorialSessionFinishedEvent>(
        [&](TutorialSessionFinishedEvent& e) { finished.push_back(e.flowId); });
    auto makeOrchestrator = [&] {
        auto o = std::make_unique<TutorialOrchestrator>(bus, &repository);
        o->setActivator(&activator);
        o->onStepActivated
            = [&](const TutorialStep& step, const TutorialOrchestrator::StepActivationInfo& info) {
                  shown.push_back({step.id, info.targetMissing, info.navigation});
              };
        o->telemetry = [&](const std::string& event, const TutorialOrchestrator::Fields& fields) {
            telemetry.push_back(event + (fields.count("resumed") ? ":" + fields.at("resumed") : ""));
        };
        return o;
    };
    auto lastShown = [&] { return shown.empty() ? std::string() : shown.back().stepId; };
    auto waitShown
        = [&](std::size_t count) { return program.waitUntil([&] { return shown.size() >= count; }, 5000); };
    auto onStep = [&] { return controller.currentWorkflowStepKey(); };

    auto orchestrator = makeOrchestrator();
    orchestrator->start("ue-e2e-flow");
    ASSERT_TRUE(waitShown(1));
    EXPECT_EQ(lastShown(), "load.open");
    EXPECT_FALSE(shown.back().targetMissing) << "the import page's open button is on screen";

    // A real scan load completes the first step; the next chapter switches to the crop page.
    ASSERT_TRUE(
        program.openScanFromImportPage(ProgramHarness::writeLegScan(QStringLiteral("tutorial-e2e-leg.ply"))));
    ASSERT_TRUE(waitShown(2)) << "the scan load did not complete the step";
    EXPECT_EQ(lastShown(), "crop.page");
    EXPECT_EQ(onStep(), "crop");
    EXPECT_EQ(shown.back().navigation.reason, "switch");
    EXPECT_TRUE(shown.back().navigation.ok);
    EXPECT_FALSE(shown.back().targetMissing) << "the crop page is found by its fallback selector";

    orchestrator->advance("cta");
    ASSERT_TRUE(waitShown(3));
    EXPECT_EQ(lastShown(), "crop.missing");
    EXPECT_TRUE(shown.back().targetMissing) << "given up on after the polling time";

    ASSERT_TRUE(orchestrator->back());
    ASSERT_TRUE(waitShown(4));
    EXPECT_EQ(lastShown(), "crop.page");

    ASSERT_TRUE(orchestrator->jumpToChapter(2));
    ASSERT_TRUE(waitShown(5));
    EXPECT_EQ(lastShown(), "sculpt.intro");
    EXPECT_EQ(onStep(), "sculpt") << shown.back().navigation.reason;
    EXPECT_FALSE(shown.back().targetMissing);

    orchestrator->pause();
    orchestrator.reset();
    repository.flushPending();

    // The user walks away to the import page; the resumed tour brings them back.
    ASSERT_TRUE(controller.gotoWorkflowStep("import"));
    orchestrator = makeOrchestrator();
    orchestrator->start("ue-e2e-flow");
    ASSERT_TRUE(waitShown(6));
    EXPECT_EQ(lastShown(), "sculpt.intro");
    EXPECT_EQ(onStep(), "sculpt");
    EXPECT_NE(std::find(telemetry.begin(), telemetry.end(), "tutorial_started:1"), telemetry.end())
        << "the paused tour was not resumed";

    orchestrator->skip();
    EXPECT_EQ(finished, std::vector<std::string> {"ue-e2e-flow"});
    orchestrator.reset();
    EXPECT_EQ(repository.loadProgress("ue-e2e-flow").status, TutorialStatus::Skipped);

    const TutorialFaq faq = loader.parseFaq(kFaq);
    ASSERT_EQ(faq.workspaceKey, "UE");
    const FaqSearchIndex index(faq.entries, [](const std::string& key) {
        return key == "q.crop" ? QStringLiteral("How do I **cut** the forearm?")
                               : QStringLiteral("Export the shell.");
    });
    const std::vector<int> hits = index.search(QStringLiteral("CUT"), QString());
    ASSERT_EQ(hits, std::vector<int> {0});
    EXPECT_EQ(faq.entries[0].tutorialChapterId, "crop");

    bus->unsubscribe(entered);
    bus->unsubscribe(finishedId);
}
