#include "tutorial/TutorialBridge.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using namespace ortivex::tutorial;

TutorialStep gatedStep()
{
    TutorialStep step;
    step.id = "crop.0";
    step.condition.autoAdvanceOnCompletion = false;
    step.condition.completionEvents = {"crop.applied"};
    return step;
}

void show(TutorialBridge& bridge, const TutorialStep& step)
{
    bridge.setStep(step, "T", "B", "Go", QRectF(10, 10, 50, 20), {}, {}, 1, 4, {}, "Ch", 1, 2);
}

TEST(TutorialBridge, FreshBridgeOffersEveryButtonAndNoGesture)
{
    TutorialBridge bridge;
    EXPECT_TRUE(bridge.dialogVisible());
    EXPECT_TRUE(bridge.skippable());
    EXPECT_TRUE(bridge.showBackButton());
    EXPECT_TRUE(bridge.showCtaButton());
    EXPECT_TRUE(bridge.ctaEnabled());
    EXPECT_EQ(bridge.targetPadding(), 8);
    EXPECT_EQ(bridge.targetShape(), "RoundedRect");
    EXPECT_EQ(bridge.gestureDurationMs(), 700);
    EXPECT_EQ(bridge.animationKind(), "None");
    EXPECT_EQ(bridge.gestureKind(), "None");
}

TEST(TutorialBridge, GatedStepIgnoresContinueUntilItsActionIsDone)
{
    TutorialBridge bridge;
    QSignalSpy cta(&bridge, &TutorialBridge::ctaInvoked);
    QSignalSpy done(&bridge, &TutorialBridge::stepDoneChanged);
    show(bridge, gatedStep());
    ASSERT_TRUE(bridge.continueGated());
    EXPECT_FALSE(bridge.ctaEnabled());
    done.clear();

    bridge.ctaClicked();
    EXPECT_EQ(cta.count(), 0);

    bridge.markStepDone();
    bridge.markStepDone();
    EXPECT_EQ(done.count(), 1);
    bridge.ctaClicked();
    ASSERT_EQ(cta.count(), 1);
    EXPECT_EQ(cta.at(0).at(0).toString(), "crop.0");

    // The next step starts undone again.
    show(bridge, gatedStep());
    EXPECT_FALSE(bridge.stepDone());
}

TEST(TutorialBridge, AStepThatWaitsForTheProgramSaysHowItsButtonActs)
{
    const struct {
        bool autoAdvance;
        std::vector<std::string> keys;
        bool gated; ///< Continue is off until the action is done
        bool movesOnByItself; ///< the button skips the action the tour waits for
    } cases[] = {
        {false, {"crop.applied"}, true, false},
        {true, {"DefaultMeshLoaded"}, false, true},
        {true, {"TutorialCtaClicked"}, false, false},
        {false, {"TutorialCtaClicked:next"}, false, false},
        {true, {}, false, false},
    };
    for (const auto& c : cases) {
        TutorialBridge bridge;
        QSignalSpy cta(&bridge, &TutorialBridge::ctaInvoked);
        TutorialStep step = gatedStep();
        step.condition.autoAdvanceOnCompletion = c.autoAdvance;
        step.condition.completionEvents = c.keys;
        show(bridge, step);
        const std::string what = (c.keys.empty() ? std::string("no key") : c.keys.front())
            + (c.autoAdvance ? " (moves on by itself)" : "");
        EXPECT_EQ(bridge.continueGated(), c.gated) << what;
        EXPECT_EQ(bridge.ctaEnabled(), !c.gated) << what;
        EXPECT_EQ(bridge.advancesOnAction(), c.movesOnByItself) << what;
        bridge.ctaClicked();
        EXPECT_EQ(cta.count(), c.gated ? 0 : 1) << what;
    }
    // A hint has no action to wait for.
    TutorialBridge bridge;
    TutorialStep waiting = gatedStep();
    waiting.condition.autoAdvanceOnCompletion = true;
    show(bridge, waiting);
    bridge.showHint("T", "B", "Go", QRectF(1, 1, 5, 5), 8, "Circle");
    EXPECT_FALSE(bridge.advancesOnAction());
}

TEST(TutorialBridge, StepWritesItsFlagsAndSignalsOnce)
{
    TutorialBridge bridge;
    bridge.setExtraTargetRects({QRectF(1, 1, 5, 5)});
    QSignalSpy activated(&bridge, &TutorialBridge::stepActivated);
    QSignalSpy extras(&bridge, &TutorialBridge::extraTargetRectsChanged);
    TutorialStep step;
    step.id = "s";
    step.gesture.durationMs = 0;
    step.gesture.kind = GestureKind::Drag;
    step.animation.kind = AnimationKind::ConfettiCelebrate;
    step.target.shape = TargetShape::Circle;
    step.target.clickThrough = true;
    step.showBackButton = false;
    show(bridge, step);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(extras.count(), 1);
    EXPECT_TRUE(bridge.extraTargetRects().isEmpty());
    EXPECT_EQ(bridge.gestureDurationMs(), 700);
    EXPECT_EQ(bridge.gestureKind(), "Drag");
    EXPECT_EQ(bridge.animationKind(), "ConfettiCelebrate");
    EXPECT_EQ(bridge.targetShape(), "Circle");
    EXPECT_TRUE(bridge.clickThrough());
    EXPECT_FALSE(bridge.showBackButton());
    EXPECT_FALSE(bridge.active()); // the adapter switches it
}

TEST(TutorialBridge, GeometryWithinTheFuzzyToleranceIsNoChange)
{
    TutorialBridge bridge;
    bridge.setTargetRect(QRectF(100, 200, 300, 40));
    bridge.setHelpRect(QRectF(5, 5, 20, 20));
    bridge.setAvoidRects({QRectF(0, 0, 10, 10)});
    QSignalSpy target(&bridge, &TutorialBridge::targetRectChanged);
    QSignalSpy help(&bridge, &TutorialBridge::helpRectChanged);
    QSignalSpy avoid(&bridge, &TutorialBridge::avoidRectsChanged);
    QSignalSpy card(&bridge, &TutorialBridge::cardRectChanged);

    bridge.setTargetRect(QRectF(100 + 1e-11, 200, 300, 40));
    bridge.setHelpRect(QRectF(5, 5, 20, 20 + 1e-13));
    bridge.setAvoidRects({QRectF(0, 0, 10, 10)});
    EXPECT_EQ(target.count() + help.count() + avoid.count(), 0);

    bridge.setTargetRect(QRectF(101, 200, 300, 40));
    bridge.setAvoidRects({QRectF(0, 0, 10, 10), QRectF(1, 1, 1, 1)});
    bridge.setCardRect(QRectF(1, 2, 3, 4));
    bridge.setCardRect(QRectF(1, 2, 3, 4));
    EXPECT_EQ(target.count(), 1);
    EXPECT_EQ(avoid.count(), 1);
    EXPECT_EQ(card.count(), 1);
}

TEST(TutorialBridge, FuzzyComparisonNearZeroIsAbsolute)
{
    EXPECT_TRUE(tutorialFuzzyEqual(0.0, 1e-12));
    EXPECT_FALSE(tutorialFuzzyEqual(0.0, 1e-11));
    EXPECT_TRUE(tutorialFuzzyEqual(1e6, 1e6 + 1e-7));
    EXPECT_FALSE(tutorialFuzzyEqual(1e6, 1e6 + 1e-5));
}

TEST(TutorialBridge, HintIsAcknowledgedOnceByEachClosingButton)
{
    using Press = void (TutorialBridge::*)();
    for (Press press :
        {&TutorialBridge::ctaClicked, &TutorialBridge::skipClicked, &TutorialBridge::closeClicked}) {
        TutorialBridge bridge;
        show(bridge, TutorialStep {});
        QSignalSpy acknowledged(&bridge, &TutorialBridge::hintAcknowledged);
        QSignalSpy cta(&bridge, &TutorialBridge::ctaInvoked);
        QSignalSpy skip(&bridge, &TutorialBridge::skipInvoked);
        QSignalSpy close(&bridge, &TutorialBridge::closeInvoked);
        bridge.showHint("Help", "Body", "OK", QRectF(100, 100, 40, 20), 6, {});
        EXPECT_EQ(bridge.stepId(), "__hint");
        EXPECT_TRUE(bridge.active());
        (bridge.*press)();
        (bridge.*press)();
        EXPECT_EQ(acknowledged.count(), 1);
        EXPECT_EQ(cta.count() + skip.count() + close.count(), 1); // the second press is a step press
    }
}

TEST(TutorialBridge, HintGeometryAndButtons)
{
    TutorialBridge bridge;
    bridge.setNavState("Go to Crop", "note");
    bridge.setTargetMissing(true);
    QSignalSpy back(&bridge, &TutorialBridge::backInvoked);
    QSignalSpy navigate(&bridge, &TutorialBridge::navigateInvoked);

    bridge.showHint("Help", "Body", "OK", QRectF(100, 100, 40, 20), 6, {});
    EXPECT_EQ(bridge.targetShape(), "Circle");
    EXPECT_EQ(bridge.gestureToPoint(), QPointF(120, 110));
    EXPECT_EQ(bridge.gestureFromPoint(), QPointF(20, 180));
    EXPECT_FALSE(bridge.targetMissing());
    EXPECT_TRUE(bridge.navActionText().isEmpty());
    bridge.backClicked();
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.at(0).at(0).toString(), "__hint");

    bridge.showHint("Help", "Body", "OK", QRectF(100, 100, 0, 20), 6, "Rect");
    EXPECT_EQ(bridge.targetShape(), "Rect");
    EXPECT_EQ(bridge.gestureToPoint(), QPointF());
    EXPECT_EQ(bridge.gestureFromPoint(), QPointF());

    bridge.skipClicked(); // leaves hint mode
    bridge.navigateClicked(); // no navigation text
    EXPECT_EQ(navigate.count(), 0);
    bridge.setNavState("Go to Crop", {});
    bridge.navigateClicked();
    EXPECT_EQ(navigate.count(), 1);
}

} // namespace
