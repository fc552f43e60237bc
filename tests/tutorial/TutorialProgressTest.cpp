/*
 * Checks how a tutorial's position moves through a flow and how it is kept in QSettings. The first
 * tests step plain progress values through small fixture flows and need no storage. The repository
 * tests save through the repository and read back through a separate QSettings object, so they see
 * what was written and not what is still pending. They share one settings store, and each uses
 * flow names of its own to keep their keys apart.
 */
#include "tutorial/TutorialProgress.h"

#include "support/TestUtils.h"
#include "support/TutorialFlowFixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

using namespace ortivex::tutorial;

// The repository and the direct reads must use the same pair; otherwise the tests would look into
// a different store.
const QString kOrg = QStringLiteral("Ortivex");
const QString kApp = QStringLiteral("Tutorial");

// A missing key gives an invalid QVariant, which the tests use to tell "never written" from a
// stored zero or false.
QVariant stored(const QString& key)
{
    return QSettings(kOrg, kApp).value(key);
}

TEST(TutorialProgress, AdvanceNeverLeavesARequiredChapterForAnOptionalOne)
{
    // Chapters A(2), B(1), C(1, optional), D(1).
    const TutorialFlow flow
        = testsupport::tutorialFlow("test.v1", {{"c0", 2}, {"c1", 1}, {"c2", 1, true}, {"c3", 1}});
    TutorialProgress p;
    p.begin();
    EXPECT_TRUE(p.advance(flow));
    EXPECT_EQ(p.currentStepIndex, 1);
    EXPECT_TRUE(p.advance(flow));
    EXPECT_EQ(p.currentChapterIndex, 1);
    EXPECT_TRUE(p.advance(flow));
    // Chapter c1 is required and the next one is optional, so its last step ends the tour, even
    // though the required c3 comes later. advance() still returns true, and the position stays on
    // c1 and does not move past it.
    EXPECT_EQ(p.status, TutorialStatus::Completed);
    EXPECT_EQ(p.currentChapterIndex, 1);
    EXPECT_TRUE(p.completed.at("c1.0"));
    EXPECT_GT(p.lastUpdatedAt, 0);

    // Jumping into the optional chapter makes a completed tour active again. The refused jumps
    // below are each one past the end: chapter 4 of 0 to 3, and step 1 of a chapter whose only
    // step is 0.
    ASSERT_TRUE(p.jumpTo(flow, 2, 0));
    EXPECT_EQ(p.status, TutorialStatus::Active);
    EXPECT_TRUE(p.advance(flow));
    EXPECT_EQ(p.currentChapterIndex, 3) << "an optional chapter leads into whatever follows";
    EXPECT_FALSE(p.jumpTo(flow, 4, 0));
    EXPECT_FALSE(p.jumpTo(flow, 1, 1));

    // An index outside the flow, as a stored position could have after the flow got shorter, must
    // give false and an empty id, not an out-of-range access.
    p.currentChapterIndex = 7;
    EXPECT_FALSE(p.advance(flow));
    EXPECT_EQ(p.currentStepId(flow), "");
}

TEST(TutorialProgress, BackStepsIntoThePreviousChaptersLastStep)
{
    const TutorialFlow flow = testsupport::tutorialFlow("test.v1", {{"c0", 4}, {"c1", 2}});
    // Starts on the first step of c1. Going back lands on step 3, the last of the four in c0, and
    // leaves the paused status alone; at the very first step there is nowhere to go and back()
    // returns false.
    TutorialProgress p = testsupport::tutorialProgressAt("f", 1, 0, TutorialStatus::Paused);
    EXPECT_TRUE(p.back(flow));
    EXPECT_EQ(p.currentChapterIndex, 0);
    EXPECT_EQ(p.currentStepIndex, 3);
    EXPECT_EQ(p.status, TutorialStatus::Paused);
    p.currentStepIndex = 0;
    EXPECT_FALSE(p.back(flow));
}

TEST(TutorialProgress, RequiresUserActionOnlyForOwnActionKeysWithoutAutoAdvance)
{
    struct Case {
        bool autoAdvance;
        std::vector<std::string> keys;
        bool expected;
    };
    // One key that is not a TutorialCtaClicked one is enough, even beside one that is, and an
    // empty string counts as such a key. An empty list does not, and auto-advance rules it out
    // whatever the keys are.
    const Case cases[] = {
        {false, {"AlignApplyFinished", "TutorialCtaClicked:ue.align"}, true},
        {false, {"TutorialCtaClicked:ue.align"}, false},
        {false, {}, false},
        {false, {""}, true},
        {true, {"AlignApplyFinished"}, false},
    };
    for (const Case& c : cases) {
        StepCondition condition;
        condition.autoAdvanceOnCompletion = c.autoAdvance;
        condition.completionEvents = c.keys;
        EXPECT_EQ(requiresUserAction(condition), c.expected) << ::testing::PrintToString(c.keys);
    }
}

TEST(TutorialRepository, DebouncesABurstOfSavesIntoOneWriteOfTheLast)
{
    QSettingsTutorialRepository repo(kOrg, kApp);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    repo.saveProgress(testsupport::tutorialProgressAt("rur-flow", 0, 1, TutorialStatus::Active));
    QTest::qWait(100);
    // Past this point the first save may already have been written by its own timer, and the test
    // would measure two separate writes. Skipping keeps a slow machine from reporting a false
    // failure.
    if (sinceFirst.elapsed() >= 237)
        GTEST_SKIP() << "the event loop stalled past the quiet time; the burst was not one";
    TutorialProgress second = testsupport::tutorialProgressAt("rur-flow", 0, 2, TutorialStatus::Active);
    second.completed = {{"a", true}, {"b", false}};
    // Microseconds since the epoch. The store keeps whole seconds as ISO text, so the last 999'999
    // microseconds are gone when the value is loaded again below.
    second.lastUpdatedAt = 1'700'000'000'999'999;
    repo.saveProgress(second);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    // The wait ends as soon as the flow's status appears. A write timed from the first save would
    // come about 100 ms too soon after the second and miss the bound below.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [] { return stored("global/tutorial/rur-flow/status").isValid(); }, 2000));
    // A coarse timer may fire up to 5 % early; a write before the second save's quiet time would be far
    // earlier.
    EXPECT_GE(sinceSecond.elapsed(), 237) << "written before the quiet time after the last save";

    EXPECT_EQ(stored("global/tutorial/rur-flow/currentStepIndex").toInt(), 2);
    EXPECT_EQ(stored("global/tutorial/rur-flow/status").toString(), "Active");
    EXPECT_EQ(stored("global/tutorial/rur-flow/lastUpdatedAt").toString(),
        QDateTime::fromSecsSinceEpoch(1'700'000'000).toString(Qt::ISODate));
    EXPECT_TRUE(stored("global/tutorial/rur-flow/completed/a").toBool());
    // Only steps marked true are written, so a false entry comes back as absent and the loaded map
    // holds just "a".
    EXPECT_FALSE(stored("global/tutorial/rur-flow/completed/b").isValid());

    const TutorialProgress loaded = repo.loadProgress("rur-flow");
    EXPECT_EQ(loaded.lastUpdatedAt, 1'700'000'000'000'000);
    EXPECT_EQ(loaded.completed, (std::unordered_map<std::string, bool> {{"a", true}}));
    EXPECT_EQ(loaded.status, TutorialStatus::Active);
}

TEST(TutorialRepository, NoPendingSaveIsLost)
{
    {
        // The inner scope ends the repository's life before the last check. No event loop runs
        // inside it, so the timer cannot fire and each write seen here was forced by a call or by
        // the destructor.
        QSettingsTutorialRepository repo(kOrg, kApp);
        repo.saveProgress(testsupport::tutorialProgressAt("a-flow", 1, 0, TutorialStatus::Paused));
        // A load of the pending flow reads what was saved.
        EXPECT_EQ(repo.loadProgress("a-flow").status, TutorialStatus::Paused);

        repo.saveProgress(testsupport::tutorialProgressAt("a-flow", 2, 0, TutorialStatus::Active));
        repo.saveProgress(testsupport::tutorialProgressAt("b-flow", 0, 3, TutorialStatus::Active));
        EXPECT_EQ(stored("global/tutorial/a-flow/currentChapterIndex").toInt(), 2)
            << "a save of another flow writes the pending one first";

        repo.resetProgress("a-flow");
        EXPECT_EQ(stored("global/tutorial/b-flow/currentStepIndex").toInt(), 3)
            << "a reset of another flow writes the pending one first";
        EXPECT_FALSE(stored("global/tutorial/a-flow/status").isValid());

        repo.saveProgress(testsupport::tutorialProgressAt("b-flow", 0, 4, TutorialStatus::Skipped));
    }
    EXPECT_EQ(stored("global/tutorial/b-flow/status").toString(), "Skipped")
        << "destruction writes the pending save";
}

TEST(TutorialRepository, ResetDropsTheFlowsPendingSaveAndItsGroup)
{
    QSettingsTutorialRepository repo(kOrg, kApp);
    TutorialProgress p = testsupport::tutorialProgressAt("le-flow", 0, 1, TutorialStatus::Active);
    p.completed = {{"le.one", true}, {"le.two", true}};
    repo.saveProgress(p);
    repo.flushPending();
    repo.saveProgress(testsupport::tutorialProgressAt("le-flow", 0, 2, TutorialStatus::Active));
    repo.resetProgress("le-flow");
    // Gives a save that survived the reset time to be written; checking at once would pass even if
    // it were still waiting.
    QTest::qWait(300);
    EXPECT_FALSE(stored("global/tutorial/le-flow/currentStepIndex").isValid());

    TutorialProgress again = testsupport::tutorialProgressAt("le-flow", 0, 0, TutorialStatus::Active);
    again.completed = {{"le.three", true}};
    repo.saveProgress(again);
    repo.flushPending();
    QSettings settings(kOrg, kApp);
    settings.beginGroup("global/tutorial/le-flow");
    // The five are status, currentChapterIndex, currentStepIndex, lastUpdatedAt and
    // completed/le.three. Had the reset left le.one and le.two behind, there would be seven.
    EXPECT_EQ(settings.allKeys().size(), 5) << settings.allKeys().join(",").toStdString();
    EXPECT_EQ(settings.value("completed/le.three").toBool(), true);
}

TEST(TutorialRepository, UnreadableValuesLoadAsDefaults)
{
    {
        QSettings settings(kOrg, kApp);
        // Status names are matched with their case, so the lower-case word is not taken for
        // Completed. The other two values do not parse as a number or a date and load as 0.
        settings.setValue("global/tutorial/x-flow/status", "completed");
        settings.setValue("global/tutorial/x-flow/currentChapterIndex", "two");
        settings.setValue("global/tutorial/x-flow/lastUpdatedAt", "yesterday");
    }
    QSettingsTutorialRepository repo(kOrg, kApp);
    const TutorialProgress p = repo.loadProgress("x-flow");
    EXPECT_EQ(p.flowId, "x-flow");
    EXPECT_EQ(p.status, TutorialStatus::NotStarted);
    EXPECT_EQ(p.currentChapterIndex, 0);
    EXPECT_EQ(p.lastUpdatedAt, 0);

    repo.setUserId("u7");
    // With a user id set, the group moves from the global prefix to one under that user, so
    // progress is kept per user.
    EXPECT_EQ(repo.groupKey("x-flow"), "users/u7/tutorial/x-flow");
    repo.setFlowProvider([](const std::string& name) {
        return testsupport::tutorialFlow("test.v1", {{"c0", 1}});
    });
    EXPECT_EQ(repo.loadFlow("anything").chapters.size(), 1u);
}

} // namespace
