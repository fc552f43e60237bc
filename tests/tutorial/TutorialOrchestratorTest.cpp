#include "tutorial/TutorialOrchestrator.h"

#include "core/EventBus.h"
#include "scene/FileManagerEvents.h"
#include "support/TestUtils.h"
#include "support/TutorialFlowFixtures.h"
#include "support/TutorialMemoryRepository.h"
#include "tools/crop/CropEvents.h"
#include "tutorial/TutorialEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <map>
#include <memory>

namespace {

using namespace ortivex::tutorial;
using Fields = TutorialOrchestrator::Fields;

using MemoryRepository = testsupport::TutorialMemoryRepository;

struct Shown {
    std::string stepId;
    TutorialOrchestrator::StepActivationInfo info;
};

struct OrchestratorRig {
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MemoryRepository repo;
    TutorialOrchestrator orchestrator {bus, &repo};
    std::vector<std::pair<std::string, Fields>> telemetry;
    std::vector<Shown> shown;
    std::vector<std::string> busEvents;

    OrchestratorRig()
    {
        orchestrator.telemetry
            = [this](const std::string& e, const Fields& f) { telemetry.emplace_back(e, f); };
        orchestrator.onStepActivated
            = [this](const TutorialStep& s, const TutorialOrchestrator::StepActivationInfo& i) {
                  shown.push_back({s.id, i});
              };
        bus->subscribe<TutorialStepCompletedEvent>(
            [this](TutorialStepCompletedEvent& e) { busEvents.push_back("completed " + e.stepId); });
        bus->subscribe<TutorialSessionFinishedEvent>(
            [this](TutorialSessionFinishedEvent& e) { busEvents.push_back("finished " + e.flowId); });
        bus->subscribe<TutorialSessionPausedEvent>(
            [this](TutorialSessionPausedEvent& e) { busEvents.push_back("paused " + e.flowId); });
    }
    /// Telemetry events of that name, in order.
    std::vector<Fields> sent(const std::string& name) const
    {
        std::vector<Fields> out;
        for (const auto& [e, f] : telemetry) {
            if (e == name)
                out.push_back(f);
        }
        return out;
    }
    std::pair<int, int> cursor() const
    {
        return {orchestrator.progress().currentChapterIndex, orchestrator.progress().currentStepIndex};
    }
    void drainQueuedKeys() { QCoreApplication::processEvents(); }
};

TEST(TutorialOrchestrator, StartResumesAPausedFlowAndRestartsAFinishedOne)
{
    struct Case {
        TutorialStatus stored;
        int chapter, step;
        std::pair<int, int> cursor;
        const char* resumed;
    };
    const Case cases[] = {
        {TutorialStatus::Paused, 1, 2, {1, 2}, "1"},
        {TutorialStatus::Completed, 1, 2, {0, 0}, "0"},
        {TutorialStatus::Skipped, 1, 1, {0, 0}, "0"},
        {TutorialStatus::Active, 5, 0, {0, 0}, "0"},
        {TutorialStatus::Active, 1, 1, {1, 1}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stored));
        OrchestratorRig rig;
        rig.repo.flows["f"] = testsupport::tutorialFlow("f.v1", {{"a", 2}, {"b", 3}, {"c", 1}});
        rig.repo.stored["f"] = testsupport::tutorialProgressAt("f", c.chapter, c.step, c.stored);
        rig.orchestrator.start("f");
        EXPECT_EQ(rig.cursor(), c.cursor);
        EXPECT_EQ(rig.orchestrator.progress().status, TutorialStatus::Active);
        ASSERT_EQ(rig.sent("tutorial_started").size(), 1u);
        EXPECT_EQ(rig.sent("tutorial_started")[0].at("resumed"), c.resumed);
        EXPECT_EQ(rig.sent("tutorial_started")[0].at("flow"), "f");
        EXPECT_EQ(rig.repo.stored["f"].status, TutorialStatus::Active);
        ASSERT_EQ(rig.shown.size(), 1u);
    }
}

TEST(TutorialOrchestrator, ARequiredChapterNeverAdvancesIntoAnOptionalOne)
{
    OrchestratorRig rig;
    rig.repo.flows["f"] = testsupport::tutorialFlow("f.v1", {{"a", 1}, {"b", 2}, {"c", 1, true}, {"d", 1}});
    rig.orchestrator.start("f");
    rig.orchestrator.advance("cta");
    rig.orchestrator.advance("cta");
    rig.orchestrator.advance("cta");
    EXPECT_EQ(rig.orchestrator.progress().status, TutorialStatus::Completed);
    EXPECT_EQ(rig.cursor(), (std::pair {1, 1}));
    const Fields done = rig.sent("tutorial_step_done").back();
    EXPECT_EQ(done.at("step"), "b.1") << "the step that was left";
    EXPECT_EQ(done.at("via"), "cta");
    const auto finished = rig.sent("tutorial_finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].at("step"), "");
    EXPECT_EQ(rig.busEvents,
        (std::vector<std::string> {"completed a.0", "completed b.0", "completed b.1", "finished f"}));
    EXPECT_TRUE(rig.repo.stored["f"].completed.at("b.1"));

    ASSERT_TRUE(rig.orchestrator.jumpToChapter(2));
    EXPECT_EQ(rig.orchestrator.progress().status, TutorialStatus::Active);
    rig.orchestrator.advance("cta");
    EXPECT_EQ(rig.cursor(), (std::pair {3, 0})) << "an optional chapter leads into whatever follows";
}

TEST(TutorialOrchestrator, CountsOptionalChaptersOnlyWhileInOne)
{
    OrchestratorRig rig;
    rig.repo.flows["f"] = testsupport::tutorialFlow("f.v1", {{"a", 2}, {"b", 3, true}, {"c", 4}});
    rig.orchestrator.start("f");
    ASSERT_TRUE(rig.orchestrator.jumpToChapter(2));
    const auto& third = rig.shown.back().info;
    EXPECT_EQ(third.position, 3);
    EXPECT_EQ(third.total, 6);
    EXPECT_EQ(third.stepInChapter, 1);
    EXPECT_EQ(third.stepsInChapter, 4);
    EXPECT_EQ(third.chapterTitleKey, "title.c");

    ASSERT_TRUE(rig.orchestrator.jumpToChapter(1));
    EXPECT_EQ(rig.shown.back().info.position, 3);
    EXPECT_EQ(rig.shown.back().info.total, 9);
    EXPECT_EQ(rig.sent("tutorial_chapter_jump").back().at("chapter"), "1");
    EXPECT_EQ(rig.sent("tutorial_step_shown").back().at("pos"), "3/9");
    EXPECT_FALSE(rig.orchestrator.jumpToChapter(3));
}

TEST(TutorialOrchestrator, BackMovesToThePreviousChaptersLastStepAndNeverBeforeTheFirst)
{
    OrchestratorRig rig;
    rig.repo.flows["f"] = testsupport::tutorialFlow("f.v1", {{"a", 4}, {"b", 2}});
    rig.orchestrator.start("f");
    EXPECT_FALSE(rig.orchestrator.back());
    EXPECT_EQ(rig.sent("tutorial_step_back").size(), 1u);
    EXPECT_EQ(rig.cursor(), (std::pair {0, 0}));

    ASSERT_TRUE(rig.orchestrator.jumpToChapter(1));
    EXPECT_TRUE(rig.orchestrator.back());
    EXPECT_EQ(rig.cursor(), (std::pair {0, 3}));
    EXPECT_EQ(rig.shown.back().stepId, "a.3");
}

TEST(TutorialOrchestrator, AStepWaitingForTheUsersActionIgnoresTheButtonUntilTheActionArrives)
{
    OrchestratorRig rig;
    TutorialFlow flow = testsupport::tutorialFlow("f.v1", {{"a", 2}});
    flow.chapters[0].steps[0].condition.autoAdvanceOnCompletion = false;
    flow.chapters[0].steps[0].condition.completionEvents
        = {"CropApplyFinished:success", "TutorialCtaClicked:a.0"};
    rig.repo.flows["f"] = flow;
    int actionsDone = 0;
    rig.orchestrator.onStepActionDone = [&](const TutorialStep&) { ++actionsDone; };
    rig.orchestrator.start("f");

    EXPECT_TRUE(rig.orchestrator.isAwaitingAction());
    rig.orchestrator.advance("cta");
    EXPECT_EQ(rig.cursor(), (std::pair {0, 0}));

    rig.bus->publish(CropApplyFinishedEvent {.success = true, .regionCount = 1, .message = {}});
    EXPECT_EQ(actionsDone, 0) << "keys are handled in a later turn of the event loop";
    rig.drainQueuedKeys();
    rig.bus->publish(CropApplyFinishedEvent {.success = true, .regionCount = 1, .message = {}});
    rig.drainQueuedKeys();
    EXPECT_EQ(actionsDone, 1);
    ASSERT_EQ(rig.sent("tutorial_step_event").size(), 1u);
    EXPECT_EQ(rig.sent("tutorial_step_event")[0].at("event"), "CropApplyFinished:success");
    EXPECT_FALSE(rig.orchestrator.isAwaitingAction());
    EXPECT_EQ(rig.cursor(), (std::pair {0, 0}));

    rig.orchestrator.advance("cta");
    EXPECT_EQ(rig.cursor(), (std::pair {0, 1}));
    EXPECT_EQ(rig.sent("tutorial_step_done").back().at("via"), "cta");
}

TEST(TutorialOrchestrator, AnExpectedKeyAdvancesAnAutoAdvancingStep)
{
    OrchestratorRig rig;
    TutorialFlow flow = testsupport::tutorialFlow("f.v1", {{"a", 2}});
    flow.chapters[0].steps[0].condition.completionEvents = {"FileLoaded"};
    rig.repo.flows["f"] = flow;
    rig.orchestrator.start("f");
    rig.bus->publish(CropApplyFinishedEvent {.success = true, .regionCount = 1, .message = {}});
    rig.drainQueuedKeys();
    EXPECT_EQ(rig.cursor(), (std::pair {0, 0}));
    rig.bus->publish(DefaultMeshLoadedEvent {});
    rig.drainQueuedKeys();
    EXPECT_EQ(rig.cursor(), (std::pair {0, 1}));
    EXPECT_EQ(rig.sent("tutorial_step_done").back().at("via"), "FileLoaded");

    rig.orchestrator.pause();
    EXPECT_EQ(rig.orchestrator.progress().status, TutorialStatus::Paused);
    EXPECT_EQ(rig.busEvents.back(), "paused f");
    rig.bus->publish(DefaultMeshLoadedEvent {});
    rig.drainQueuedKeys();
    EXPECT_EQ(rig.cursor(), (std::pair {0, 1})) << "a paused tour is disarmed";

    rig.orchestrator.skip();
    EXPECT_EQ(rig.repo.stored["f"].status, TutorialStatus::Skipped);
    EXPECT_EQ(rig.busEvents.back(), "finished f");
}

TEST(TutorialOrchestrator, KeysReportedForOneStepNeverMoveTheNextOn)
{
    // Two reports reach the queue while the first step is shown (one event's
    // several keys, or two events in one turn): the first moves the tour on,
    // the second belongs to a step no longer shown and is dropped.
    OrchestratorRig rig;
    TutorialFlow flow = testsupport::tutorialFlow("f.v1", {{"a", 3}});
    flow.chapters[0].steps[0].condition.completionEvents = {"FileLoaded"};
    rig.repo.flows["f"] = flow;
    rig.orchestrator.start("f");
    rig.bus->publish(DefaultMeshLoadedEvent {});
    rig.bus->publish(DefaultMeshLoadedEvent {});
    rig.drainQueuedKeys();
    EXPECT_EQ(rig.cursor(), (std::pair {0, 1}));
    EXPECT_EQ(rig.sent("tutorial_step_done").size(), 1u);
}

/// A workspace on "import" that can switch to any of its steps.
class SwitchingWorkspace : public ITutorialWorkspaceController {
public:
    std::string current = "import";
    std::string currentWorkspaceKey() const override { return "UE"; }
    bool gotoWorkflowStep(const std::string& key) override
    {
        current = key;
        return true;
    }
    std::string currentWorkflowStepKey() const override { return current; }
    bool hasWorkflowStep(const std::string&) const override { return true; }
    std::string prerequisiteFor(const std::string&) const override { return {}; }
    std::string workflowStepTitle(const std::string& key) const override { return key; }
};

TEST(TutorialOrchestrator, TheButtonFirstNavigatesAndAMissingTargetIsStillShown)
{
    OrchestratorRig rig;
    SwitchingWorkspace workspace;
    StepActivator activator;
    activator.controller = &workspace;
    activator.pollIntervalMs = 1;
    activator.targetVisible = [](const std::string& s) { return s == "tutorial.crop.apply"; };
    TutorialFlow flow
        = testsupport::tutorialFlow("f.v1", {{"a", 1, false, "import"}, {"b", 2, false, "crop"}});
    flow.chapters[0].steps[0].target.selector = "tutorial.never";
    flow.chapters[1].steps[0].target.selector = "tutorial.crop.apply";
    flow.chapters[1].steps[1].target.selector = "tutorial.crop.apply";
    rig.repo.flows["f"] = flow;
    rig.orchestrator.setActivator(&activator);
    rig.orchestrator.start("f");

    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !rig.shown.empty(); }, 3000));
    EXPECT_TRUE(rig.shown[0].info.targetMissing);
    ASSERT_EQ(rig.sent("tutorial_target_missing").size(), 1u);
    EXPECT_EQ(rig.sent("tutorial_target_missing")[0].at("selector"), "tutorial.never");

    // The user wanders off to another page of the right workspace.
    rig.orchestrator.advance("cta");
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return rig.shown.size() == 2; }, 3000));
    EXPECT_FALSE(rig.shown[1].info.targetMissing);
    EXPECT_EQ(rig.shown[1].info.navigation.reason, "switch");
    workspace.current = "import";
    EXPECT_TRUE(rig.orchestrator.currentStepNeedsSwitch());

    rig.orchestrator.advance("cta");
    EXPECT_EQ(rig.cursor(), (std::pair {1, 0})) << "the button brought the user back and did not advance";
    EXPECT_EQ(workspace.current, "crop");
    EXPECT_EQ(rig.sent("tutorial_auto_nav").back().at("via"), "cta");
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return rig.shown.size() == 3; }, 3000));
    rig.orchestrator.advance("cta");
    EXPECT_EQ(rig.cursor(), (std::pair {1, 1}));
}

TEST(TutorialOrchestrator, JumpsToTheChapterAnFaqEntryNamesInAnotherFlow)
{
    OrchestratorRig rig;
    rig.repo.flows["f"] = testsupport::tutorialFlow("f.v1", {{"a", 1}});
    rig.repo.flows["ue-flow"] = testsupport::tutorialFlow("ue.v1", {{"intro", 1}, {"crop", 2}, {"empty", 0}});
    rig.orchestrator.start("f");
    EXPECT_FALSE(rig.orchestrator.jumpToFaqChapter("ue-flow", "nowhere"));
    EXPECT_FALSE(rig.orchestrator.jumpToFaqChapter("ue-flow", "empty"));
    EXPECT_EQ(rig.orchestrator.progress().flowId, "f") << "a failed jump changes nothing";

    ASSERT_TRUE(rig.orchestrator.jumpToFaqChapter("ue-flow", "crop"));
    EXPECT_EQ(rig.orchestrator.progress().flowId, "ue-flow");
    EXPECT_EQ(rig.cursor(), (std::pair {1, 0}));
    EXPECT_EQ(rig.shown.back().stepId, "crop.0");
    const Fields jump = rig.sent("tutorial_chapter_jump").back();
    EXPECT_EQ(jump.at("via"), "faq");
    EXPECT_EQ(jump.at("chapter"), "1");
    EXPECT_EQ(rig.sent("tutorial_started").size(), 1u);

    TutorialOrchestrator alone(nullptr, nullptr);
    alone.start("f");
    EXPECT_TRUE(alone.flow().chapters.empty());
    EXPECT_FALSE(alone.jumpToFaqChapter("ue-flow", "crop"));
    alone.advance("cta");
    EXPECT_FALSE(alone.back());
}

} // namespace
