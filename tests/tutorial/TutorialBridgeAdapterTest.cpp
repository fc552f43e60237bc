#include "tutorial/TutorialBridgeAdapter.h"

#include "support/FakeTutorialMediaStore.h"
#include "support/TestUtils.h"
#include "support/TutorialFlowFixtures.h"
#include "support/TutorialMemoryRepository.h"
#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialMediaStore.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <map>

namespace {

using namespace ortivex::tutorial;
using Info = TutorialOrchestrator::StepActivationInfo;

using FakeMediaStore = testsupport::FakeTutorialMediaStore;

/// A host window with a target button and a help button, an orchestrator
/// over an in-memory flow, a bridge and the adapter between them.
struct AdapterRig {
    QWidget host;
    QWidget* target = new QWidget(&host);
    QWidget* help = new QWidget(&host);
    SelectorResolver resolver {&host};
    testsupport::TutorialMemoryRepository repo;
    TutorialOrchestrator orchestrator {nullptr, &repo};
    TutorialBridge bridge;
    std::map<std::string, QString> texts
        = {{"tut_nav_go_to", "Go to %1"}, {"tut_nav_blocked_generic", "Finish the previous step first."},
            {"tut_target_missing_nav", "The button below takes you there."},
            {"reason.scan", "Load a scan first."}, {"title.key", "Press {ui:btn}"}, {"btn", "Crop\u2026"}};
    TutorialBridgeAdapter adapter {&orchestrator, &bridge, &resolver, [this](const std::string& key) {
                                       auto it = texts.find(key);
                                       return it == texts.end() ? QString::fromStdString(key) : it->second;
                                   }};

    AdapterRig()
    {
        host.resize(800, 600);
        target->setObjectName("tutorial.target");
        target->setGeometry(100, 50, 40, 20);
        help->setObjectName("tutorial.workspace.helpButton");
        help->setGeometry(700, 10, 20, 20);
        host.show();
        testsupport::processEventsUntil([&] { return host.isVisible(); });
    }
    static TutorialStep step(const std::string& selector)
    {
        TutorialStep s;
        s.id = "crop.0";
        s.titleKey = "title.key";
        s.target.selector = selector;
        return s;
    }
    static Info navigation(int kind, bool reached, std::string reason = {})
    {
        Info info;
        info.position = 2;
        info.total = 5;
        info.navigation.kind = kind;
        info.navigation.ok = reached;
        info.navigation.to = "crop";
        info.navigation.toTitle = "Crop";
        info.navigation.prerequisite = std::move(reason);
        return info;
    }
};

TEST(TutorialBridgeAdapter, ShownStepReachesTheBridgeWithTextsAndGeometry)
{
    AdapterRig rig;
    TutorialStep step = AdapterRig::step("tutorial.target");
    step.target.alsoClickThrough = {"tutorial.workspace.helpButton"};
    rig.adapter.onStepActivated(step, AdapterRig::navigation(0, false));

    EXPECT_TRUE(rig.bridge.active());
    EXPECT_EQ(rig.bridge.title(), "Press <b>Crop</b>");
    EXPECT_EQ(rig.bridge.stepCurrent(), 2);
    EXPECT_EQ(rig.bridge.targetRect(), QRectF(100, 50, 40, 20));
    EXPECT_EQ(rig.bridge.gestureToPoint(), QPointF(120, 60));
    EXPECT_EQ(rig.bridge.gestureFromPoint(), QPointF(20, 130));
    EXPECT_EQ(rig.bridge.helpRect(), QRectF(700, 10, 20, 20));
    EXPECT_FALSE(rig.bridge.targetMissing());
    EXPECT_TRUE(rig.bridge.extraTargetRects().isEmpty()) << "the target is not click-through";

    step.target.clickThrough = true;
    rig.adapter.onStepActivated(step, AdapterRig::navigation(0, false));
    EXPECT_EQ(rig.bridge.extraTargetRects().size(), 1);

    rig.target->move(300, 50);
    rig.adapter.recomputeStepGeometry();
    EXPECT_EQ(rig.bridge.targetRect(), QRectF(300, 50, 40, 20));
}

TEST(TutorialBridgeAdapter, StepWithoutTargetIsNeverMissing)
{
    AdapterRig rig;
    rig.adapter.onStepActivated(AdapterRig::step(""), AdapterRig::navigation(3, false));
    rig.adapter.recomputeStepGeometry();
    EXPECT_FALSE(rig.bridge.targetMissing());
    EXPECT_TRUE(rig.bridge.navActionText().isEmpty());
}

TEST(TutorialBridgeAdapter, AbsentTargetOffersTheWayToItsWorkflowStep)
{
    struct Case {
        int decision;
        std::string reason;
        bool goToTranslated;
        QString action;
        QString note;
    };
    const Case cases[] = {
        {3, "reason.scan", true, "Go to Crop", "Load a scan first."},
        {3, "reason.untranslated", true, "Go to Crop", "Finish the previous step first."},
        {3, "", false, "Crop \u2192", "Finish the previous step first."},
        {4, "", true, "", ""}, // not reachable: no button
    };
    for (const Case& c : cases) {
        AdapterRig rig;
        if (!c.goToTranslated)
            rig.texts.erase("tut_nav_go_to");
        rig.adapter.onStepActivated(
            AdapterRig::step("tutorial.absent"), AdapterRig::navigation(c.decision, false, c.reason));
        EXPECT_TRUE(rig.bridge.targetMissing()) << c.reason;
        EXPECT_EQ(rig.bridge.navActionText(), c.action) << c.reason;
        EXPECT_EQ(rig.bridge.navNote(), c.note) << c.reason;
    }
}

TEST(TutorialBridgeAdapter, AfterASwitchTheTargetIsAwaitedTwoSecondsAndNavigatingRestartsTheWait)
{
    AdapterRig rig;
    rig.adapter.onStepActivated(AdapterRig::step("tutorial.absent"), AdapterRig::navigation(2, true));
    EXPECT_FALSE(rig.bridge.targetMissing());
    rig.adapter.recomputeStepGeometry();
    EXPECT_EQ(rig.adapter.geometryIntervalMs(), 100);
    EXPECT_FALSE(rig.bridge.targetMissing());

    QTest::qWait(2100);
    rig.adapter.recomputeStepGeometry();
    EXPECT_TRUE(rig.bridge.targetMissing());

    // Switched but the flow still needs the step: the button comes back after the wait.
    rig.bridge.setNavState("Go to Crop", "note");
    rig.bridge.navigateClicked();
    EXPECT_TRUE(rig.bridge.navActionText().isEmpty());
    EXPECT_FALSE(rig.bridge.targetMissing());
    EXPECT_TRUE(rig.adapter.isWaitingForTarget());

    rig.target->setObjectName("tutorial.absent");
    rig.adapter.recomputeStepGeometry();
    EXPECT_FALSE(rig.adapter.isWaitingForTarget());
    EXPECT_EQ(rig.adapter.geometryIntervalMs(), 250);
}

TEST(TutorialBridgeAdapter, GatedStepCompletedBeforeItIsShownStartsDone)
{
    AdapterRig rig;
    TutorialFlow flow = testsupport::tutorialFlow("f", {{"c", 2}});
    for (TutorialStep& s : flow.chapters[0].steps) {
        s.condition.autoAdvanceOnCompletion = false;
        s.condition.completionEvents = {"crop.applied"};
    }
    rig.repo.flows["f"] = flow;
    rig.orchestrator.start("f");
    ASSERT_EQ(rig.bridge.stepId(), "c.0");
    EXPECT_FALSE(rig.bridge.ctaEnabled());

    rig.orchestrator.handleCompletionKey("crop.applied");
    EXPECT_TRUE(rig.bridge.stepDone()) << "the step-done callback reaches the bridge";

    // Shown again (navigation) after its action happened: enabled at once.
    rig.adapter.onStepActivated(flow.chapters[0].steps[0], AdapterRig::navigation(0, false));
    EXPECT_TRUE(rig.bridge.ctaEnabled());

    rig.bridge.ctaClicked();
    EXPECT_EQ(rig.bridge.stepId(), "c.1");
    rig.bridge.closeClicked();
    EXPECT_FALSE(rig.bridge.active());
    EXPECT_EQ(rig.orchestrator.progress().status, TutorialStatus::Paused);
}

TEST(TutorialBridgeAdapter, MediaFollowsTheStoreAndPrefetchRunsOncePerStore)
{
    AdapterRig rig;
    FakeMediaStore store;
    rig.adapter.setMediaStore(&store);
    TutorialFlow flow = testsupport::tutorialFlow("f", {{"c", 2}});
    flow.chapters[0].steps[0].media = "crop.clip";
    flow.chapters[0].steps[0].miniDemoId = "demos/CropSplineDemo.qml";
    flow.chapters[0].steps[1].media = "other.clip";
    rig.repo.flows["f"] = flow;
    rig.orchestrator.start("f");

    EXPECT_TRUE(rig.bridge.media().isEmpty());
    EXPECT_EQ(store.fetched, std::vector<std::string>({"crop.clip"}));
    EXPECT_EQ(rig.bridge.miniDemoSource(), "qrc:/qml_ui/OrtivexTutorial/demos/CropSplineDemo.qml");
    ASSERT_EQ(store.prefetched.size(), 1u);
    EXPECT_EQ(store.prefetched[0], std::vector<std::string>({"crop.clip", "other.clip"}));

    store.announce("other.clip");
    EXPECT_TRUE(rig.bridge.media().isEmpty()) << "another medium";
    store.announce("crop.clip");
    EXPECT_EQ(rig.bridge.media().value("kind").toString(), "clip");
    EXPECT_EQ(rig.bridge.media().value("frameWidth").toInt(), 160);
    EXPECT_EQ(rig.bridge.media().value("source").toString(), "file:///media/crop.jpg");

    // Present media replace the demonstration; no second prefetch.
    rig.adapter.onStepActivated(flow.chapters[0].steps[0], AdapterRig::navigation(0, false));
    EXPECT_TRUE(rig.bridge.miniDemoSource().isEmpty());
    EXPECT_EQ(store.prefetched.size(), 1u);

    rig.adapter.setMediaStore(nullptr);
    EXPECT_TRUE(store.listeners.empty());
}

} // namespace
