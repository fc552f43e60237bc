/*
 * Runs whole workspace windows and checks how they join the model, the toolbox, the event bus and
 * the dialogs. Tests act through method calls, emitted signals or key events, then read the result
 * from child widgets, bus subscribers or the scripted dialog provider, which answers questions
 * without a user. The bus and the tutorial factory are process-wide, so scope guards install and
 * remove them around a test. Where work is deferred, such as layout or the tutorial's start, the
 * event loop must run before the check.
 */
#include "workspaces/WorkspaceTemplate.h"

#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/OverlayHintRequestedEvent.h"
#include "scene/Lang.h"
#include "support/ScriptedDialogProvider.h"
#include "support/FakeCompareWorkspace.h"
#include "support/TestUtils.h"
#include "support/WidgetContrast.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "workspaces/RURWorkspace.h"
#include "workspaces/WorkspaceEvents.h"
#include "workspaces/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>

#include <set>

namespace {

// Makes the tutorial flow id settable. The window reads it after construction, so a test can set
// it until the first show; left unset, it means no tutorial.
class TestWorkspace : public WorkspaceTemplate {
public:
    QString flow;
    QString tutorialFlowId() const override { return flow; }
};

/// Installs `bus` as the process-wide bus for the test's duration.
struct ScopedBus {
    // Initialised before the constructor body runs, so SetInstance gets a ready bus. The guard
    // keeps its own reference, which tests use to publish and subscribe.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    ScopedBus() { EventBus::SetInstance(bus); }
    ~ScopedBus() { EventBus::SetInstance(nullptr); }
};

QWidget* viewportCardOf(WorkspaceTemplate& workspace)
{
    return workspace.viewportCardLayout()->parentWidget();
}

// A tour that records what the window asked of it.
class RecordingTutorial : public WorkspaceTutorial {
public:
    // The host as parent lets tests find the tour with findChild on the workspace and ties its
    // lifetime to the window.
    RecordingTutorial(QObject* host, QString flowId)
        : WorkspaceTutorial(host)
        , flowId(std::move(flowId))
    {
    }
    // Counts the calls, so a test can tell a tour that was merely created (0) from one that was
    // started (1).
    void startOrResume() override { ++starts; }
    QString flowId;
    int starts = 0;
};

// The factory is static state of WorkspaceTemplate. The destructor puts an empty function back, so
// that later tests do not get recording tours.
struct ScopedTutorialFactory {
    ScopedTutorialFactory()
    {
        WorkspaceTemplate::setTutorialFactory(
            [](WorkspaceTemplate* host, std::shared_ptr<EventBus>, const QString& flowId) {
                return new RecordingTutorial(host, flowId);
            });
    }
    ~ScopedTutorialFactory() { WorkspaceTemplate::setTutorialFactory({}); }
};
} // namespace

TEST(WorkspaceTemplate, StepNamesAndDescriptionsComeFromTheToolIds)
{
    TestWorkspace workspace;
    workspace.setSteps({"import", "zz_untranslated"});
    WorkspaceModel* model = workspace.workspaceModel();
    EXPECT_EQ(model->stepKeys(), (QStringList{"import", "zz_untranslated"}));
    // A name is the position counted from 1, a dot and the translation of "tool_" plus the id.
    // Without a translation the key itself shows, as in "2. tool_zz_untranslated", while a missing
    // description becomes an empty text and not its key.
    EXPECT_EQ(model->stepNames(), (QStringList{"1. " + Lang::tr("tool_import"), "2. tool_zz_untranslated"}));
    EXPECT_EQ(model->stepDescriptions(), (QStringList{Lang::tr("tooldesc_import"), QString()}));
    // Guards the comparison above, which two empty texts would also pass.
    EXPECT_FALSE(model->stepDescriptions().first().isEmpty());
    EXPECT_EQ(workspace.toolbox()->pageKeys(), model->stepKeys());
}

TEST(WorkspaceTemplate, ToolbarLoadsHiddenAndFollowsTheWindowHeight)
{
    TestWorkspace workspace;
    auto* toolbar = workspace.findChild<QQuickWidget*>();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->status(), QQuickWidget::Ready);
    // The pairs fit 6.5 % of the window height, rounded and held between 40 and 60: 800 gives 52,
    // 700 gives 45.5 and so 46, 500 gives 32.5 and is raised to 40, 1200 gives 78 and is cut to
    // 60. 615 and 616 lie on either side of the lower bound, at 39.975 and 40.04.
    const std::pair<int, int> heights[] = {{500, 40}, {800, 52}, {1200, 60}, {615, 40}, {616, 40}, {700, 46}};
    for (const auto& [window, bar] : heights)
        EXPECT_EQ(WorkspaceTemplate::toolbarHeightForWindowHeight(window), bar) << window;
    workspace.resize(1400, 800);
    workspace.show();
    EXPECT_EQ(toolbar->maximumHeight(), 52);
    // Showing the window does not show the toolbar, though its height limit already follows the
    // resize.
    EXPECT_FALSE(toolbar->isVisible());
}

TEST(WorkspaceTemplate, EscapeClosesAnOpenDialogBeforeAskingToClose)
{
    testsupport::ScopedDialogProvider dialogs;
    TestWorkspace workspace;
    QSignalSpy welcome(workspace.workspaceModel(), &WorkspaceModel::welcomeRequested);
    // The dialog has no parent, so the window has to find it among the application's open windows
    // and not among its own children.
    QDialog dialog;
    dialog.show();

    workspace.handleEscape();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialogs->asked.empty());

    // With no dialog left open, Escape asks for confirmation. No keeps the workspace, so no
    // welcome request follows.
    workspace.handleEscape(); // default answer: No
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].caption, Lang::tr("confirm_close_workspace_title"));
    EXPECT_EQ(dialogs->asked[0].text, Lang::tr("confirm_close_workspace_message"));
    EXPECT_EQ(welcome.count(), 0);

    // The answer must be queued before the signal, because the question is asked and answered
    // while the emit runs.
    dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    Q_EMIT workspace.workspaceModel()->exitRequested(); // the toolbars' back arrow
    EXPECT_EQ(welcome.count(), 1);
}

TEST(WorkspaceTemplate, EscapeHandlerCanConsumeTheKey)
{
    testsupport::ScopedDialogProvider dialogs;
    TestWorkspace workspace;
    int calls = 0;
    // Returning true means the key was used up, so handleEscape stops before the confirmation
    // question.
    workspace.workspaceModel()->escapeHandler = [&] {
        ++calls;
        return true;
    };
    workspace.handleEscape();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST(WorkspaceTemplate, KeyboardShortcuts)
{
    ScopedBus bus;
    std::vector<bool> saves;
    bus.bus->subscribe<MeshQuickSaveRequestedEvent>([&](MeshQuickSaveRequestedEvent& e) { saves.push_back(e.saveAs); });
    TestWorkspace workspace;
    QSignalSpy undo(workspace.workspaceModel(), &WorkspaceModel::undoRequested);
    QSignalSpy redo(workspace.workspaceModel(), &WorkspaceModel::redoRequested);
    workspace.show();
    workspace.activateWindow();
    // Shortcuts fire only in an active window, so the key events below wait for activation. If it
    // fails, the test ends here and not with misleading counts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&workspace));

    QTest::keySequence(&workspace, QKeySequence::Undo);
    QTest::keyClick(&workspace, Qt::Key_Y, Qt::ControlModifier);
    QTest::keySequence(&workspace, QKeySequence::Save);
    QTest::keyClick(&workspace, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(redo.count(), 1);
    // Both save shortcuts publish the same event type and differ in saveAs: plain Save sends
    // false, Ctrl+Shift+S sends true.
    EXPECT_EQ(saves, (std::vector<bool>{false, true}));
}

TEST(WorkspaceTemplate, TutorialFlowResolution)
{
    const std::set<QString> resources{"rur-flow", "rur-first-case-flow", "hsd-flow"};
    // Replaces the resource lookup, so the cases depend on the set above and not on what is
    // compiled in.
    const auto exists = [&](const QString& id) { return resources.count(id) > 0; };
    struct Case {
        const char* base;
        bool training;
        const char* resolved;
    };
    // In training the ending "-flow" becomes "-first-case-flow" and that id is tried first:
    // "rur-flow" gives "rur-first-case-flow". "hsd-first-case-flow" is not in the set, so
    // "hsd-flow" itself is used. An id found in neither form resolves to an empty string, the sign
    // for no tutorial.
    const Case cases[] = {
        {"rur-flow", true, "rur-first-case-flow"},
        {"rur-flow", false, "rur-flow"},
        {"hsd-flow", true, "hsd-flow"}, // no first-case resource: the normal flow
        {"ue-flow", true, ""},          // no resource at all: no tutorial
        {"ue-flow", false, ""},
        {"rur-Flow", true, ""},         // the suffix test is case-sensitive
        {"", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorkspaceTemplate::resolveTutorialFlowId(c.base, c.training, exists), QString(c.resolved))
            << c.base << " training=" << c.training;
    }
    // Without a test of its own the lookup asks the compiled-in resources.
    EXPECT_EQ(WorkspaceTemplate::resolveTutorialFlowId("rur-flow", false), QString("rur-flow"));
    EXPECT_EQ(WorkspaceTemplate::resolveTutorialFlowId("rur-flow", true), QString("rur-first-case-flow"));
    EXPECT_EQ(WorkspaceTemplate::resolveTutorialFlowId("nosuch-flow", true), QString());
}

TEST(WorkspaceTemplate, HelpWithoutAFlowShowsComingSoon)
{
    ScopedBus bus;
    testsupport::ScopedDialogProvider dialogs;
    TestWorkspace workspace;
    workspace.show();
    Q_EMIT workspace.workspaceModel()->helpRequested();
    // Stops the test when no box was asked for, as the index below would be out of range.
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].icon, QMessageBox::Information);
    EXPECT_EQ(dialogs->asked[0].caption, Lang::tr("tut_coming_soon_title"));
    EXPECT_EQ(workspace.findChild<WorkspaceTutorial*>(), nullptr);
}

TEST(WorkspaceTemplate, TutorialStartsOnceOnFirstShowWhenABusExists)
{
    testsupport::ScopedDialogProvider dialogs;
    ScopedTutorialFactory factory;
    TestWorkspace workspace;
    workspace.flow = "rur-flow";
    // Removes a bus that may still be installed, since the first show must find none.
    EventBus::SetInstance(nullptr);
    workspace.show(); // no bus yet: tried again on the next show
    EXPECT_EQ(workspace.findChild<WorkspaceTutorial*>(), nullptr);
    workspace.hide();

    ScopedBus bus;
    workspace.show();
    auto* tutorial = workspace.findChild<RecordingTutorial*>();
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(tutorial->flowId, "rur-flow");
    EXPECT_FALSE(tutorial->trainingMode);
    EXPECT_EQ(tutorial->starts, 0); // deferred by one event-loop turn
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return tutorial->starts == 1; }, 2000));
    workspace.hide();
    workspace.show();
    // A start is deferred, so the loop has to run before the count can prove that the second show
    // started nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(workspace.findChildren<WorkspaceTutorial*>().size(), 1);
    EXPECT_EQ(tutorial->starts, 1);

    Q_EMIT workspace.helpButtonClicked(); // the tour owns the help button: no coming-soon box
    EXPECT_TRUE(dialogs->asked.empty());
}

// The signal tells the owner about changes it did not make. A call to setDarkMode on the window is
// the owner's own and stays silent, which keeps a theme switch from being echoed back to its
// source.
TEST(WorkspaceTemplate, DarkModeEchoOnlyForChangesFromTheModel)
{
    TestWorkspace workspace;
    QSignalSpy toggled(&workspace, &WorkspaceTemplate::darkModeToggled);
    workspace.setDarkMode(false); // unchanged: styles applied again, no echo
    workspace.setDarkMode(true);
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_TRUE(workspace.darkMode());
    EXPECT_TRUE(workspace.toolbox()->darkMode());

    workspace.workspaceModel()->setDarkMode(false); // a change from QML
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled[0][0].toBool());
    EXPECT_FALSE(workspace.darkMode());
}

TEST(WorkspaceTemplate, FullPageStepShowsTheFloatingNavigationCard)
{
    TestWorkspace workspace;
    workspace.setSteps({"import", "head_compare"});
    auto* page = new QWidget;
    workspace.addFullPageTool("head_compare", page);
    workspace.resize(1400, 900);
    workspace.show();
    auto* card = workspace.findChild<QFrame*>("fullPageNavCard");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(card->isVisible());

    // The full page replaces both the viewport card and the side column, so the floating card has
    // to supply Back and Next.
    workspace.workspaceModel()->gotoStep(1);
    QWidget* host = card->parentWidget();
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(card->isVisible());
    EXPECT_FALSE(viewportCardOf(workspace)->isVisible());
    EXPECT_FALSE(workspace.sideColumn()->isVisible());
    QApplication::processEvents(); // let the host take its size
    EXPECT_EQ(card->x(), 12);
    // The card is centred vertically but stays at least 12 from the top. A host 800 high with a
    // card of 200 puts it at 300; a host of 100 would give -50 and so 12.
    EXPECT_EQ(card->y(), std::max(12, (host->height() - card->height()) / 2));
    // Step 1 is the last of two, so only Back has a target.
    EXPECT_TRUE(card->findChild<QPushButton*>("fullPagePrevButton")->isEnabled());
    EXPECT_FALSE(card->findChild<QPushButton*>("fullPageNextButton")->isEnabled());

    workspace.workspaceModel()->gotoStep(0);
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(viewportCardOf(workspace)->isVisible());
    EXPECT_TRUE(workspace.sideColumn()->isVisible());
}

TEST(WorkspaceTemplate, TheFloatingNavigationCardIsNoWhiteBlockInTheDarkTheme)
{
    TestWorkspace workspace;
    workspace.setSteps({"import", "head_compare"});
    workspace.addFullPageTool("head_compare", new QWidget);
    workspace.resize(1400, 900);
    workspace.show();
    workspace.workspaceModel()->gotoStep(1);
    auto* card = workspace.findChild<QFrame*>("fullPageNavCard");
    ASSERT_NE(card, nullptr);
    // Dark comes twice, so that the change from light back to dark is tested as well as the first
    // switch.
    for (bool dark : {true, false, true}) {
        workspace.setDarkMode(dark);
        QApplication::processEvents();
        // The whole window is grabbed, and the helper measures the near-white share in the card's
        // part of the picture. The wide gap between 0.05 and 0.5 leaves room for text and borders.
        const QImage grab = workspace.grab().toImage();
        const double white = testsupport::nearWhiteShare(grab, &workspace, card);
        if (dark)
            EXPECT_LT(white, 0.05) << "the Back and Next card stays white in the dark theme";
        else
            EXPECT_GT(white, 0.5) << "the light card is light again";
    }
}

TEST(WorkspaceTemplate, NavigationCardMovesIntoTheFullPageSlot)
{
    TestWorkspace workspace;
    workspace.setSteps({"import", "head_compare"});
    auto* page = new QWidget;
    // Places the slot two levels below the page, so the search for it has to go deeper than direct
    // children.
    auto* slotHolder = new QWidget(page);
    auto* slot = new QWidget(slotHolder);
    // The object name is what marks the slot. A page that has one gets the card inside it; a page
    // without one leaves the card floating at the left.
    slot->setObjectName("fullPageNavSlot");
    new QHBoxLayout(slot);
    workspace.addFullPageTool("head_compare", page);
    workspace.show();
    workspace.workspaceModel()->gotoStep(1);
    auto* card = workspace.findChild<QFrame*>("fullPageNavCard");
    EXPECT_EQ(card->parentWidget(), slot);
    EXPECT_TRUE(card->isVisible());
}

TEST(WorkspaceTemplate, HeadComparisonShowsItsPageFullSizeWithTheNavigationInItsTitleRow)
{
    // Has to be in place before ensureCompareWorkspace below, so that the tool gets the fake
    // comparison workspace.
    testsupport::ScopedFakeCompareFactory factory;
    RURWorkspace workspace;
    HeadCompareStepTool* compare = workspace.toolbox()->headCompareStepTool();
    ASSERT_NE(compare, nullptr);
    EXPECT_TRUE(compare->property("toolPageCompact").toBool());
    compare->ensureCompareWorkspace(nullptr, ""); // as its binder does
    workspace.resize(1400, 900);
    workspace.show();
    WorkspaceModel* model = workspace.workspaceModel();
    model->gotoStep(4); // "head_compare"
    // The step must show the compare tool itself and not a placeholder page for an unavailable
    // step.
    EXPECT_EQ(workspace.findChild<QWidget*>("unavailableStepPage:head_compare"), nullptr);
    EXPECT_TRUE(compare->isVisible());
    // The condition is never true, so this runs the event loop for the full 100 ms and lets the
    // layout give the page its final width.
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(compare->width(), compare->parentWidget()->width()); // the whole page, not the side column
    EXPECT_GT(compare->width(), 1000);
    auto* card = workspace.findChild<QFrame*>("fullPageNavCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->parentWidget(), compare->findChild<QWidget*>("fullPageNavSlot"));
    EXPECT_TRUE(card->isVisible());

    auto* back = workspace.findChild<QPushButton*>("fullPagePrevButton");
    ASSERT_NE(back, nullptr);
    // Moving the card into the title row must not cut its buttons from the model: Back leads from
    // step 4 to 3 and hides the page.
    back->click();
    EXPECT_EQ(model->currentStep(), 3);
    EXPECT_FALSE(compare->isVisible());
}

// Visiting "Head Alignment" aligns nothing: the step shows as done only while
// the head alignment tool says the head is aligned, and again not once that
// alignment is undone. A window that outlives its bus is left alone.
TEST(WorkspaceTemplate, HeadAlignmentIsDoneOnlyWhileTheHeadIsAligned)
{
    ScopedBus scoped;
    // Held by pointer so that the window can be destroyed while the bus lives on.
    auto workspace = std::make_unique<TestWorkspace>();
    workspace->setSteps({"import", "head_align", "head_slicer"});
    WorkspaceModel* model = workspace->workspaceModel();
    // Entering step 1 and passing it meets the other conditions for done, so the alignment state
    // alone decides the checks below.
    model->gotoStep(1);
    model->gotoStep(2);
    EXPECT_TRUE(model->isStepDone(0));
    EXPECT_FALSE(model->isStepDone(1)) << "visited, but nothing was aligned";
    EXPECT_EQ(model->unfinishedSteps(), (QVariantList {1}));
    // The window's handler runs before publish returns: the next line expects the new state
    // without running the event loop.
    scoped.bus->publish(HeadAlignmentStateChangedEvent {true});
    EXPECT_TRUE(model->isStepDone(1));
    EXPECT_TRUE(model->unfinishedSteps().isEmpty());
    scoped.bus->publish(HeadAlignmentStateChangedEvent {false});
    EXPECT_FALSE(model->isStepDone(1));
    workspace.reset();
    scoped.bus->publish(HeadAlignmentStateChangedEvent {true}); // its subscription went with it
}

// Next on the import page without a scan moves on and says that the next
// steps need one; with a scan, or from another page, it says nothing.
TEST(WorkspaceTemplate, NextWithoutAScanSaysTheNextStepsNeedOne)
{
    ScopedBus scoped;
    std::vector<std::string> hints;
    scoped.bus->subscribe<OverlayHintRequestedEvent>(
        [&](OverlayHintRequestedEvent& e) { hints.push_back(e.text); });
    TestWorkspace workspace;
    workspace.setSteps({"import", "head_align", "head_slicer"});
    WorkspaceModel* model = workspace.workspaceModel();

    model->setStepUnfinished(QStringLiteral("import"), true); // no scan
    // The hint belongs to the window's own Next, which requestNext goes through; a plain nextStep
    // would just move the step.
    model->requestNext();
    EXPECT_EQ(model->currentStep(), 1) << "Next still moves on";
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints.front(), Lang::tr("import_next_without_scan").toStdString());
    // Moves from 1 to 2. The import mark is still set, so the silence comes from the page and not
    // from the mark.
    model->requestNext(); // from another page: nothing more to say
    EXPECT_EQ(hints.size(), 1u);

    // Back on the import page, the first case is repeated with only the mark changed. A count that
    // stays at 1 therefore shows that the open scan silences the hint.
    model->gotoStep(0);
    model->setStepUnfinished(QStringLiteral("import"), false); // a scan is open
    model->requestNext();
    EXPECT_EQ(model->currentStep(), 1);
    EXPECT_EQ(hints.size(), 1u);
}
