#include "tutorial/TutorialBootstrap.h"

#include "core/EventBus.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/Lang.h"
#include "support/ModalScript.h"
#include "support/TestUtils.h"
#include "support/TutorialFaqFixture.h"
#include "support/TutorialFlowFixtures.h"
#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialFaqController.h"
#include "tutorial/TutorialHelpMenu.h"
#include "tutorial/TutorialOrchestrator.h"
#include "tutorial/TutorialProgress.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

using namespace ortivex::tutorial;
using testsupport::tutorialFlow;
using testsupport::tutorialProgressAt;

const QString kOrg = QStringLiteral("Ortivex");
const QString kApp = QStringLiteral("Tutorial");
const std::string kFlow = "ue-flow";

void clearTutorialStore()
{
    QSettings store(kOrg, kApp);
    store.clear();
    store.sync();
}

/// Stores progress for `flowId` the way an earlier session left it.
void storeProgress(const TutorialProgress& progress)
{
    QSettingsTutorialRepository repository(kOrg, kApp);
    repository.saveProgress(progress);
    repository.flushPending();
}

/// A host window with a bootstrap over the two-chapter flow "ue-flow".
struct BootstrapFixture {
    explicit BootstrapFixture(std::shared_ptr<EventBus> eventBus = nullptr)
    {
        host.resize(800, 600);
        bootstrap
            = std::make_unique<TutorialBootstrap>(&host, std::move(eventBus), QString::fromStdString(kFlow));
        bootstrap->repository()->setFlowProvider([](const std::string& id) {
            return tutorialFlow(id, {{"intro", 2, false, ""}, {"tools", 3, false, ""}});
        });
        bootstrap->setResumePrompt([this](QWidget*) {
            ++prompts;
            return answer;
        });
    }
    QWidget host;
    std::unique_ptr<TutorialBootstrap> bootstrap;
    TutorialBootstrap::ResumeChoice answer = TutorialBootstrap::ResumeChoice::Cancel;
    int prompts = 0;
};

struct StartCase {
    const char* name;
    bool training;
    std::optional<TutorialProgress> stored;
    TutorialBootstrap::ResumeChoice answer;
    int prompts;
    bool started;
    int chapter; ///< where the tour stands afterwards (when started)
    int step;
};

TEST(TutorialBootstrap, StartOrResumeFollowsTheStoredProgress)
{
    using Choice = TutorialBootstrap::ResumeChoice;
    using Status = TutorialStatus;
    const StartCase cases[] = {
        {"new tour", false, std::nullopt, Choice::Cancel, 0, true, 0, 0},
        {"training restarts without asking", true, tutorialProgressAt(kFlow, 1, 1, Status::Paused),
            Choice::Cancel, 0, true, 0, 0},
        {"paused at 0/2, continue", false, tutorialProgressAt(kFlow, 0, 1, Status::Paused), Choice::Continue,
            1, true, 0, 1},
        {"paused at 1/0, start over", false, tutorialProgressAt(kFlow, 1, 0, Status::Active),
            Choice::StartOver, 1, true, 0, 0},
        {"paused, dialog cancelled", false, tutorialProgressAt(kFlow, 1, 2, Status::Paused), Choice::Cancel,
            1, false, 1, 2},
        {"paused at 0/0 starts over silently", false, tutorialProgressAt(kFlow, 0, 0, Status::Paused),
            Choice::Cancel, 0, true, 0, 0},
        {"completed", false, tutorialProgressAt(kFlow, 1, 2, Status::Completed), Choice::Continue, 0, false,
            1, 2},
        {"skipped", false, tutorialProgressAt(kFlow, 0, 1, Status::Skipped), Choice::Continue, 0, false, 0,
            1},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearTutorialStore();
        if (c.stored)
            storeProgress(*c.stored);
        BootstrapFixture fixture;
        fixture.answer = c.answer;
        fixture.bootstrap->trainingMode = c.training;
        fixture.bootstrap->startOrResume();

        EXPECT_EQ(fixture.prompts, c.prompts);
        const TutorialProgress& progress = fixture.bootstrap->orchestrator()->progress();
        EXPECT_EQ(progress.status == Status::Active, c.started);
        // What a later session finds: a cancelled, completed or skipped tour keeps its place.
        fixture.bootstrap->repository()->flushPending();
        const TutorialProgress after = QSettingsTutorialRepository(kOrg, kApp).loadProgress(kFlow);
        EXPECT_EQ(after.currentChapterIndex, c.chapter);
        EXPECT_EQ(after.currentStepIndex, c.step);
    }
}

TEST(TutorialBootstrap, TheResumeQuestionIsAnsweredByItsNamedButtons)
{
    struct Case {
        const char* name;
        std::function<void(QDialog&)> answer;
        bool started;
        int step; ///< where the tour stands afterwards
    };
    const auto press = [](const char* button) {
        return [button](QDialog& box) {
            EXPECT_EQ(box.objectName(), "tutorialResumeQuestion");
            auto* b = box.findChild<QAbstractButton*>(button);
            ASSERT_NE(b, nullptr) << button;
            b->click();
        };
    };
    const Case cases[] = {
        {"continue", press("tutorialResumeContinue"), true, 1},
        {"start over", press("tutorialResumeRestart"), true, 0},
        {"cancel", press("tutorialResumeCancel"), false, 1},
        {"escape", [](QDialog& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTutorialStore();
        storeProgress(tutorialProgressAt(kFlow, 0, 1, TutorialStatus::Paused));
        BootstrapFixture fixture;
        fixture.bootstrap->setResumePrompt({}); // the program's own question
        testsupport::ModalScript script({c.answer});
        fixture.bootstrap->startOrResume();
        EXPECT_EQ(script.stepsRun, 1);
        const TutorialProgress& progress = fixture.bootstrap->orchestrator()->progress();
        EXPECT_EQ(progress.status == TutorialStatus::Active, c.started);
        fixture.bootstrap->repository()->flushPending();
        EXPECT_EQ(QSettingsTutorialRepository(kOrg, kApp).loadProgress(kFlow).currentStepIndex, c.step);
    }
}

TEST(TutorialBootstrap, ResetGuidedToursErasesEveryUsersToursAndDropsPendingSaves)
{
    clearTutorialStore();
    {
        QSettings store(kOrg, kApp);
        store.setValue("global/tutorial/ue-flow/status", 2);
        store.setValue("users/anna/tutorial/ue-flow/status", 4);
        store.setValue("users/anna/tutorial/rur-flow/status", 1);
        store.setValue("users/anna/language", "it");
        store.setValue("users/ben/other", 7);
        store.sync();
    }
    BootstrapFixture open;
    open.bootstrap->repository()->saveProgress(
        tutorialProgressAt(kFlow, 1, 1, TutorialStatus::Paused)); // unwritten

    EXPECT_EQ(TutorialBootstrap::resetGuidedTours(), 3);
    QTest::qWait(400); // past the repository's write delay
    open.bootstrap.reset();

    QSettings store(kOrg, kApp);
    EXPECT_FALSE(store.contains("global/tutorial/ue-flow/status"));
    EXPECT_FALSE(store.contains("users/anna/tutorial/rur-flow/status"));
    EXPECT_EQ(store.value("users/anna/language").toString(), "it");
    EXPECT_EQ(store.value("users/ben/other").toInt(), 7);
}

TEST(TutorialBootstrap, ReducedMotionIsForcedByTheEnvironmentOrMirrorsTheInterface)
{
    struct Case {
        const char* env;
        bool forced;
    };
    for (const Case& c : {Case {"YES", true}, Case {"True", true}, Case {"1", true}, Case {"on", false},
             Case {"0", false}, Case {nullptr, false}}) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        if (c.env)
            qputenv("ORTIVEX_REDUCE_MOTION", c.env);
        else
            qunsetenv("ORTIVEX_REDUCE_MOTION");
        TutorialBridge settings; // any object with a notifying "reduceMotion" property
        TutorialBootstrap::setInterfaceSettings(&settings);
        BootstrapFixture fixture;
        TutorialBridge* bridge = fixture.bootstrap->bridge();
        EXPECT_EQ(bridge->reduceMotion(), c.forced);

        settings.setReduceMotion(true);
        EXPECT_TRUE(bridge->reduceMotion());
        settings.setReduceMotion(false);
        EXPECT_EQ(bridge->reduceMotion(), c.forced);
        bridge->setReduceMotion(true); // from the overlay back to the interface, only when following it
        EXPECT_EQ(settings.reduceMotion(), !c.forced);
        TutorialBootstrap::setInterfaceSettings(nullptr);
    }
    qunsetenv("ORTIVEX_REDUCE_MOTION");
}

TEST(TutorialBootstrap, HelpButtonHintOnlyAfterTheWelcomeStepWithTheButtonOnScreen)
{
    clearTutorialStore();
    BootstrapFixture fixture;
    TutorialBridge* bridge = fixture.bootstrap->bridge();
    EXPECT_EQ(fixture.bootstrap->helpMenuPosition(), QPoint(60, 60)); // no help button yet

    Q_EMIT bridge->skipInvoked(QStringLiteral("ue.welcome.intro"));
    EXPECT_TRUE(bridge->title().isEmpty()); // no button: no hint

    auto* button = new QPushButton(QStringLiteral("?"), &fixture.host);
    button->setObjectName(QStringLiteral("tutorial.workspace.helpButton"));
    button->setGeometry(20, 10, 30, 30);
    fixture.host.show();
    EXPECT_EQ(fixture.bootstrap->helpMenuPosition(), QPoint(20, 44));

    Q_EMIT bridge->skipInvoked(QStringLiteral("ue.tools.1"));
    EXPECT_TRUE(bridge->title().isEmpty());

    Q_EMIT bridge->closeInvoked(QStringLiteral("ue.welcome.intro"));
    EXPECT_FALSE(bridge->title().isEmpty());
    EXPECT_EQ(bridge->targetShape(), "Circle");
    EXPECT_EQ(bridge->targetPadding(), 6);
    EXPECT_EQ(bridge->targetRect(), QRectF(20, 10, 30, 30));
    bridge->setActive(true);
    Q_EMIT bridge->hintAcknowledged();
    EXPECT_FALSE(bridge->active());
    bridge->setActive(true);
    Q_EMIT bridge->hintAcknowledged(); // the acknowledgement was connected for one hint only
    EXPECT_TRUE(bridge->active());
}

TEST(TutorialBootstrap, BusEventsEndTheOverlayAndTrackTheWorkflowStep)
{
    clearTutorialStore();
    auto bus = std::make_shared<EventBus>();
    BootstrapFixture fixture(bus);
    TutorialBridge* bridge = fixture.bootstrap->bridge();
    bridge->setActive(true);
    bus->publish(TutorialSessionPausedEvent {kFlow});
    EXPECT_FALSE(bridge->active());
    bridge->setActive(true);
    bus->publish(TutorialSessionFinishedEvent {kFlow});
    EXPECT_FALSE(bridge->active());

    fixture.bootstrap.reset(); // unsubscribes: later events reach nothing
    bus->publish(TutorialSessionPausedEvent {kFlow});
}

TEST(TutorialHelpMenu, ItemsShowChaptersTicksBoldCurrentAndTheThemeSheet)
{
    clearTutorialStore();
    TutorialFlow flow
        = tutorialFlow(kFlow, {{"intro", 2, false, ""}, {"cut", 1, false, ""}, {"empty", 0, false, ""}});
    flow.chapters[1].titleKey = "Cut & trim";
    TutorialProgress progress = tutorialProgressAt(kFlow, 0, 1, TutorialStatus::Paused);
    progress.completed = {{"intro.0", true}, {"intro.1", true}};
    storeProgress(progress);

    BootstrapFixture fixture;
    // The workspace's shipped questions are not this test's: a FAQ without entries.
    fixture.bootstrap->installFaqController(new TutorialFaqController("test-faq", nullptr, {}, {}));
    fixture.bootstrap->repository()->setFlowProvider([flow](const std::string&) { return flow; });
    fixture.bootstrap->orchestrator()->ensureFlowLoaded(kFlow);
    fixture.bootstrap->orchestrator()->start(kFlow);

    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QSettings().setValue("ui/darkMode", dark);
        QMenu* menu = fixture.bootstrap->helpMenu()->buildMenu(&fixture.host);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->styleSheet(),
            QString::fromLatin1(
                dark ? TutorialHelpMenu::darkStyleSheet() : TutorialHelpMenu::lightStyleSheet()));
        const QList<QAction*> items = menu->actions();
        // restart, separator, heading, three chapters, separator, close: no questions without a FAQ
        ASSERT_EQ(items.size(), 8);
        EXPECT_EQ(std::count_if(items.begin(), items.end(), [](QAction* a) { return a->isSeparator(); }), 2);
        EXPECT_FALSE(items[2]->isEnabled());
        EXPECT_TRUE(items[3]->isChecked()); // finished, and current
        EXPECT_TRUE(items[3]->font().bold());
        EXPECT_EQ(items[4]->text(), "Cut && trim");
        EXPECT_FALSE(items[4]->isChecked());
        EXPECT_FALSE(items[4]->font().bold());
        EXPECT_FALSE(items[5]->isChecked()); // a chapter without steps is never ticked
        EXPECT_EQ(items[7]->objectName(), "tutorialMenuClose");
        delete menu;
    }
    QSettings().remove("ui/darkMode");

    QMenu* menu = fixture.bootstrap->helpMenu()->buildMenu(&fixture.host);
    ASSERT_NE(menu, nullptr);
    fixture.bootstrap->bridge()->setActive(true);
    menu->actions()[7]->trigger(); // close the tour
    EXPECT_FALSE(fixture.bootstrap->bridge()->active());
    EXPECT_EQ(fixture.bootstrap->orchestrator()->progress().status, TutorialStatus::Paused);
    menu->actions()[0]->trigger(); // restart
    EXPECT_TRUE(fixture.bootstrap->bridge()->active());
    EXPECT_EQ(fixture.bootstrap->orchestrator()->progress().currentChapterIndex, 0);
    EXPECT_EQ(fixture.bootstrap->orchestrator()->progress().currentStepIndex, 0);
    delete menu;
}

TEST(TutorialHelpMenu, NoMenuWithoutChaptersOrAnchor)
{
    clearTutorialStore();
    BootstrapFixture fixture;
    fixture.bootstrap->repository()->setFlowProvider(
        [](const std::string& id) { return tutorialFlow(id, {}); });
    fixture.bootstrap->orchestrator()->ensureFlowLoaded(kFlow);
    EXPECT_EQ(fixture.bootstrap->helpMenu()->buildMenu(&fixture.host), nullptr);
    EXPECT_EQ(fixture.bootstrap->helpMenu()->buildMenu(nullptr), nullptr);
}

/// The bootstrap's fixture with the test FAQ installed as the workspace's questions.
struct FaqBootstrapFixture : BootstrapFixture {
    explicit FaqBootstrapFixture(std::shared_ptr<EventBus> eventBus)
        : BootstrapFixture(std::move(eventBus))
    {
        faq = new TutorialFaqController(
            testsupport::TutorialFaqFixture::kKey, nullptr, faqDocument.translate(), {});
        faq->setDocumentPathResolver(faqDocument.pathResolver());
        bootstrap->installFaqController(faq);
    }
    QStringList menuItemNames()
    {
        QStringList names;
        if (QMenu* menu = bootstrap->helpMenu()->buildMenu(&host)) {
            for (QAction* action : menu->actions())
                names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
            delete menu;
        }
        return names;
    }
    testsupport::TutorialFaqFixture faqDocument;
    TutorialFaqController* faq = nullptr;
};

TEST(TutorialHelpMenu, OffersTheStepsQuestionsOnlyWhereTheFaqHasSome)
{
    clearTutorialStore();
    auto bus = std::make_shared<EventBus>();
    FaqBootstrapFixture fixture(bus);
    fixture.bootstrap->orchestrator()->ensureFlowLoaded(kFlow);
    const QStringList head = {"tutorialMenuRestart", "-", "tutorialMenuChapterHeading",
        "tutorialMenuChapter_intro", "tutorialMenuChapter_tools", "-"};

    // No step entered yet: an empty tag never offers the step's questions.
    EXPECT_EQ(fixture.menuItemNames(), head + QStringList({"tutorialMenuFaqAll", "-", "tutorialMenuClose"}));
    bus->publish(WorkflowStepEnteredEvent {"UE", "measure"});
    EXPECT_EQ(fixture.menuItemNames(), head + QStringList({"tutorialMenuFaqAll", "-", "tutorialMenuClose"}));
    bus->publish(WorkflowStepEnteredEvent {"UE", "crop"});
    EXPECT_EQ(fixture.menuItemNames(),
        head + QStringList({"tutorialMenuFaqStep", "tutorialMenuFaqAll", "-", "tutorialMenuClose"}));

    Lang::setLanguageSource([] { return QStringLiteral("en"); });
    QMenu* menu = fixture.bootstrap->helpMenu()->buildMenu(&fixture.host);
    Lang::setLanguageSource({});
    ASSERT_NE(menu, nullptr);
    QAction* all = menu->findChild<QAction*>("tutorialMenuFaqAll");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text(), "Questions && Answers") << "the ampersand shown, not a shortcut marker";
    menu->findChild<QAction*>("tutorialMenuFaqStep")->trigger();
    ASSERT_NE(fixture.faq->panelDialog(), nullptr);
    EXPECT_TRUE(fixture.faq->panelDialog()->isVisible());
    EXPECT_EQ(fixture.faq->activeTag(), "crop");
    delete menu;

    // A FAQ without entries brings no questions at all.
    fixture.bootstrap->installFaqController(
        new TutorialFaqController("test-faq", nullptr, fixture.faqDocument.translate(), {}));
    EXPECT_EQ(fixture.menuItemNames(), head + QStringList({"tutorialMenuClose"}));
}

TEST(TutorialBootstrap, ShowMeStartsTheLinkedChapterOrPointsAtTheTarget)
{
    clearTutorialStore();
    FaqBootstrapFixture fixture(nullptr);
    TutorialBridge* bridge = fixture.bootstrap->bridge();

    fixture.bootstrap->showFaqTarget("no-such-entry");
    EXPECT_FALSE(bridge->active());

    // A chapter the flow lacks falls back to the target, which is not on screen yet: nothing.
    fixture.bootstrap->showFaqTarget("rough-edges");
    EXPECT_FALSE(bridge->active());
    EXPECT_TRUE(bridge->title().isEmpty());

    // A linked chapter: the tour jumps there.
    Q_EMIT fixture.faq->showMeRequested("crop-how");
    EXPECT_TRUE(bridge->active());
    EXPECT_EQ(fixture.bootstrap->orchestrator()->progress().currentChapterIndex, 1);
    bridge->setActive(false);

    auto* target = new QWidget(&fixture.host);
    target->setObjectName("faqTarget");
    target->setGeometry(200, 150, 80, 40);
    fixture.host.show();
    fixture.bootstrap->showFaqTarget("rough-edges");
    EXPECT_TRUE(bridge->active());
    EXPECT_EQ(bridge->title(), "Why are the edges rough?");
    EXPECT_EQ(bridge->targetShape(), "RoundedRect");
    EXPECT_EQ(bridge->targetPadding(), 6);
    EXPECT_EQ(bridge->targetRect(), QRectF(200, 150, 80, 40));
    Q_EMIT bridge->hintAcknowledged();
    EXPECT_FALSE(bridge->active());

    // Neither a chapter nor a target: nothing to show.
    fixture.bootstrap->showFaqTarget("undo");
    EXPECT_FALSE(bridge->active());
}

} // namespace
