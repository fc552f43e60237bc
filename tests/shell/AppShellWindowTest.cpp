/*
 * Exercises the shell window through its public interface: its placement and how that is saved,
 * launching workspaces, swapping the single page, dark mode, the two-stage close and the busy
 * sign. Callbacks that record stand in for work beyond the window, so a test triggers an action
 * and then compares what was published, selected, opened or quit. Settings and the training flag
 * outlive a test, so values set directly are removed or reset. Several checks hold only after
 * pending events have been processed.
 */
#include "shell/AppShellWindow.h"

#include "core/EventBus.h"
#include "core/session/TrainingSession.h"
#include "scene/ShellEvents.h"
#include "shell/QmlBridge.h"
#include "support/TestUtils.h"
#include "viewport/BusyOverlay.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

// One row of the clamping table: rect is fitted into available and must come out as expected; what
// names the row in a failure message.
struct ClampCase {
    const char* what;
    QRect rect;
    QRect available;
    QRect expected;
};

} // namespace

TEST(AppShellWindowGeometry, ClampsToTheAvailableArea)
{
    const QRect screen(0, 25, 1920, 1080);
    // The minimum size is 1024 x 600. The screen spans x from 0 to 1920 and y from 25 to 1105, so
    // the second row moves to 1920 - 1200 = 720 and 1105 - 700 = 405.
    const ClampCase cases[] = {
        {"too small: grown to the minimum in place", QRect(100, 100, 800, 500), screen,
            QRect(100, 100, 1024, 600)},
        {"beyond the right and bottom edges: moved back", QRect(1500, 900, 1200, 700), screen,
            QRect(720, 405, 1200, 700)},
        {"before the left and top edges: moved in", QRect(-300, -40, 1100, 650), screen,
            QRect(0, 25, 1100, 650)},
        {"larger than the screen: shrunk to it", QRect(-10, 0, 2500, 1400), screen, screen},
        {"screen below the minimum: the screen wins", QRect(50, 50, 800, 500), QRect(0, 0, 900, 550),
            QRect(0, 0, 900, 550)},
        {"inside already: unchanged", QRect(200, 200, 1300, 800), screen, QRect(200, 200, 1300, 800)},
    };
    for (const ClampCase& c : cases)
        EXPECT_EQ(AppShellWindow::clampRect(c.rect, c.available), c.expected) << c.what;
}

TEST(AppShellWindowGeometry, DefaultIsEightyTwoPercentCentred)
{
    // 82 % of 1920 x 1080 is 1574.4 x 885.6, cut to 1574 x 885. The corner equals QRect::center()
    // minus half the size: the centre is (959, 564) because QRect counts its last pixel as inside,
    // so 959 - 787 = 172 and 564 - 442 = 122.
    EXPECT_EQ(AppShellWindow::defaultRect(QRect(0, 25, 1920, 1080)), QRect(172, 122, 1574, 885));
    // A small screen: the minimum size, kept inside.
    EXPECT_EQ(AppShellWindow::defaultRect(QRect(0, 0, 1100, 700)), QRect(37, 49, 1024, 600));
}

TEST(AppShellWindowGeometry, RejectedSavedGeometryFallsBackToTheCentredDefault)
{
    // The bytes must be stored before the window is built, since its constructor is where they are
    // read. The expected size is raised to the minimum because Qt does not let a widget go below
    // it.
    QSettings().setValue("ui/appShellGeometry", QByteArray("not a geometry"));
    AppShellWindow shell;
    const QRect expected = AppShellWindow::defaultRect(QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(shell.geometry().size(), expected.size().expandedTo(shell.minimumSize()));
    QSettings().remove("ui/appShellGeometry");
}

TEST(AppShellWindowGeometry, SavesOncePerPause)
{
    QSettings().remove("ui/appShellGeometry");
    AppShellWindow shell;
    shell.show();
    shell.move(40, 60);
    shell.resize(1100, 700);
    // Delivers the move and the resize without waiting, so the key must still be absent; the save
    // comes only when events are processed past the pause.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QSettings().contains("ui/appShellGeometry")); // still within the 250 ms pause
    ASSERT_TRUE(
        testsupport::processEventsUntil([] { return QSettings().contains("ui/appShellGeometry"); }, 3000));
    const QByteArray saved = QSettings().value("ui/appShellGeometry").toByteArray();
    ASSERT_FALSE(saved.isEmpty());
    QWidget probe;
    EXPECT_TRUE(probe.restoreGeometry(saved));
    EXPECT_EQ(probe.size(), QSize(1100, 700));
    QSettings().remove("ui/appShellGeometry");
}

TEST(AppShellWindow, TooSmallOverlayCoversTheWindowBelowTheUsableSize)
{
    AppShellWindow shell;
    shell.setMinimumSize(0, 0); // as on a screen that cannot honour the minimum
    shell.resize(1024, 700);
    shell.show();
    QQuickWidget* overlay = shell.tooSmallOverlay();
    ASSERT_TRUE(overlay && overlay->rootObject()) << "the overlay QML loads";
    auto* stack = shell.findChild<QStackedWidget*>();
    struct SizeCase {
        QSize size;
        bool covered;
    };
    // The rows bracket both limits: 940 wide is covered and 950 is not, 590 high is covered and
    // 600 is not. One dimension alone is enough, and the page stack is hidden while the overlay
    // shows.
    for (const SizeCase& c : {SizeCase {{940, 700}, true}, SizeCase {{950, 600}, false},
             SizeCase {{1200, 590}, true}, SizeCase {{1200, 800}, false}}) {
        shell.resize(c.size);
        QCoreApplication::processEvents();
        EXPECT_EQ(overlay->isVisible(), c.covered) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(stack->isVisible(), !c.covered);
    }
    shell.resize(900, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->rootObject()->property("currentWidth").toInt(), 900);
    EXPECT_EQ(overlay->size(), QSize(900, 500));
    EXPECT_FALSE(overlay->rootObject()->property("titleText").toString().isEmpty());
}

TEST(AppShellWindowLaunch, TrainingVariantsAndDeveloperIds)
{
    // Expected plan for a patient id and a requested variant: the variant left once the training
    // marker is removed, whether it is a training launch, the id put in the patient event, and
    // whether the patient gets selected.
    struct Case {
        const char* patient;
        const char* variant;
        const char* effectiveVariant;
        bool training;
        const char* published;
        bool selects;
    };
    // Training needs exactly "training" or the prefix "training-", which is cut off:
    // "training-cnc" leaves "cnc". It publishes the id "training" in place of p-17. The developer
    // id matches in upper and lower case, publishes an empty id and selects nobody, whereas an
    // empty patient id also publishes empty but does select.
    const Case cases[] = {
        {"p-17", "training-cnc", "cnc", true, "training", false},
        {"p-17", "training", "", true, "training", false},
        {"p-17", "Training", "Training", false, "p-17", true}, // letter case matters
        {"p-17", "trainingcnc", "trainingcnc", false, "p-17", true},
        {"DEV", "3d", "3d", false, "", false},
        {"dev", "", "", false, "", false},
        {"", "", "", false, "", true},
    };
    for (const Case& c : cases) {
        const AppShellWindow::LaunchPlan plan = AppShellWindow::planLaunch(c.patient, c.variant);
        EXPECT_EQ(plan.variant, c.effectiveVariant) << c.patient << " " << c.variant;
        EXPECT_EQ(plan.training, c.training) << c.variant;
        EXPECT_EQ(plan.publishedPatientId, c.published) << c.patient;
        EXPECT_EQ(plan.selectsPatient, c.selects) << c.patient;
    }
}

namespace {

/// A shell window over a bus, recording patient events, patient selections
/// and the workspaces handed to the bootstrap (deleted at once).
struct LaunchFixture {
    // Declared before the shell so that it is destroyed after it; the shell is given its address.
    EventBus bus;
    AppShellWindow shell;
    std::vector<std::string> publishedPatients;
    QStringList selected;
    std::vector<std::pair<QString, int>> opened; // name and step count

    LaunchFixture()
    {
        bus.subscribe<CurrentPatientChangedEvent>(
            [this](CurrentPatientChangedEvent& e) { publishedPatients.push_back(e.patientId); },
            EventBus::SubscriptionLifetime::Session);
        shell.initializeShell(nullptr, nullptr, nullptr, nullptr, &bus);
        shell.setPatientSelector([this](const QString& id) { selected << id; });
        // The receiver of this signal takes over the workspace, hence the delete; the step count
        // has to be read first.
        QObject::connect(&shell, &AppShellWindow::setupBackendRequested, &shell,
            [this](WorkspaceTemplate* workspace, const QString& name) {
                opened.emplace_back(name, workspace->workspaceModel()->stepCount());
                delete workspace;
            });
    }
    // The training flag is process-wide; left on, it would carry over into later tests.
    ~LaunchFixture() { core::session::TrainingSession::setActive(false); }
};

} // namespace

TEST(AppShellWindowLaunch, OpensWorkspacesWithPatientEventsAndTrainingCases)
{
    LaunchFixture f;
    f.shell.onOpenWidgetWorkspace("Lower Extremity", "p-17", "training-cnc");
    EXPECT_TRUE(core::session::TrainingSession::isActive());
    f.shell.onOpenWidgetWorkspace("Lower Extremity", "DEV", "3d");
    EXPECT_FALSE(core::session::TrainingSession::isActive());
    f.shell.onOpenWidgetWorkspace("Splint", "p-18", "");
    f.shell.onOpenWidgetWorkspace("No Such Workspace", "p-19", ""); // creates and emits nothing

    ASSERT_EQ(f.opened.size(), 3u);
    EXPECT_EQ(f.opened[0], (std::pair<QString, int> {"Lower Extremity", 8})); // CNC
    EXPECT_EQ(f.opened[1], (std::pair<QString, int> {"Lower Extremity", 11})); // 3D print
    EXPECT_EQ(f.opened[2].first, "Splint");
    // The unknown workspace leaves a trace in the selections but not here: p-19 reaches the
    // selector, yet no patient event follows because no workspace opens.
    EXPECT_EQ(f.publishedPatients, (std::vector<std::string> {"training", "", "p-18"}));
    EXPECT_EQ(f.selected, (QStringList {"p-18", "p-19"})); // never "DEV", never the training case
}

TEST(AppShellWindowLaunch, CompareModelsShowsTheComparisonPageOnly)
{
    LaunchFixture f;
    f.shell.onOpenWidgetWorkspace("Compare Models", "p-20", ""); // no comparison window available: nothing
    EXPECT_TRUE(f.shell.isShowingWelcome());

    QPointer<QWidget> page;
    std::string askedFor;
    // Until a factory is set, the request leaves the welcome page up. The factory is handed the
    // bus from initializeShell() and the requested patient id.
    f.shell.setComparePageFactory([&](EventBus* bus, const std::string& patient) {
        EXPECT_EQ(bus, &f.bus);
        askedFor = patient;
        page = new QWidget;
        return page.data();
    });
    f.shell.onOpenWidgetWorkspace("Compare Models", "p-20", "");
    EXPECT_EQ(askedFor, "p-20");
    EXPECT_EQ(f.shell.currentWorkspaceWidget(), page.data());
    // The platform appends the application's display name: the title is the page's alone.
    EXPECT_EQ(f.shell.windowTitle(), "Compare Models");
    EXPECT_TRUE(f.opened.empty());
    EXPECT_TRUE(f.publishedPatients.empty());

    f.shell.showWelcome();
    EXPECT_TRUE(f.shell.isShowingWelcome());
    EXPECT_EQ(f.shell.windowTitle(), "Ortivex Labs");
}

TEST(AppShellWindow, ShowsOneWorkspaceAtATime)
{
    AppShellWindow shell;
    // The shell deletes pages it replaces or releases, so guarded pointers are used: they turn
    // null when that happens.
    QPointer<QWidget> first = new QWidget;
    QPointer<QWidget> second = new QWidget;
    shell.showWorkspacePage(nullptr);
    EXPECT_TRUE(shell.isShowingWelcome());
    shell.showWorkspacePage(first);
    shell.showWorkspacePage(first); // the same one again stays
    EXPECT_FALSE(shell.isShowingWelcome());
    shell.showWorkspacePage(second);
    // The replaced page is deleted later through the event queue, and no event loop runs here, so
    // the pending deletion is flushed by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(shell.currentWorkspaceWidget(), second.data());

    // A closed workspace's page goes; another page than the one held is left alone.
    QPointer<QWidget> stranger = new QWidget;
    shell.releaseWorkspacePage(stranger);
    shell.releaseWorkspacePage(second);
    EXPECT_TRUE(shell.isShowingWelcome());
    EXPECT_EQ(shell.currentWorkspaceWidget(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(stranger.isNull());
    delete stranger.data();
}

TEST(AppShellWindow, DarkModeFromSettingsAndShortcut)
{
    QSettings().setValue("ui/darkMode", true);
    AppShellWindow shell;
    QSignalSpy changed(&shell, &AppShellWindow::shellDarkModeChanged);
    shell.applySavedAppearance();
    EXPECT_TRUE(shell.isDarkModeEnabled());
    shell.setDarkMode(true);
    // One change from applying the saved setting, none from setting the same value again; the two
    // toggles below add one each, which gives 3.
    EXPECT_EQ(changed.count(), 1);

    QAction* toggle = nullptr;
    for (QAction* action : shell.actions()) {
        if (action->shortcut() == QKeySequence("Ctrl+D"))
            toggle = action;
    }
    ASSERT_TRUE(toggle);
    toggle->trigger();
    toggle->trigger();
    EXPECT_TRUE(shell.isDarkModeEnabled()); // twice returns to the first look
    EXPECT_EQ(changed.count(), 3);
    QSettings().remove("ui/darkMode");
}

namespace {

// A shell whose close handler keeps its completion in done instead of calling it, so a test
// decides when the logs count as sent. The quit scheduler only counts, which keeps the test
// process running.
struct CloseFixture {
    AppShellWindow shell;
    std::function<void()> done;
    int handlerCalls = 0;
    int quits = 0;

    CloseFixture()
    {
        shell.setQuitScheduler([this] { ++quits; });
        shell.setBeforeCloseHandler([this](std::function<void()> completion) {
            ++handlerCalls;
            done = std::move(completion);
        });
        shell.show();
    }
    bool requestClose()
    {
        // Sending the event directly gives access to its accepted flag and, unlike close(), does
        // not hide the window when it is accepted.
        QCloseEvent event;
        QCoreApplication::sendEvent(&shell, &event);
        return event.isAccepted();
    }
};

} // namespace

TEST(AppShellWindowClosing, FirstCloseSendsLogsBehindTheOverlay)
{
    CloseFixture f;
    EXPECT_FALSE(f.requestClose());
    EXPECT_EQ(f.handlerCalls, 1);
    ASSERT_TRUE(f.shell.closingOverlay());
    EXPECT_TRUE(f.shell.closingOverlay()->isVisible());
    EXPECT_FALSE(f.shell.findChild<QStackedWidget*>()->isVisible());
    QQuickItem* root = f.shell.closingOverlay()->rootObject();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->property("titleText").toString(), "Closing…");

    f.done(); // the logs were sent
    EXPECT_EQ(f.quits, 1);
    f.done(); // a late second completion changes nothing
    EXPECT_EQ(f.quits, 1);
    EXPECT_TRUE(f.requestClose()); // the quit closes the window
}

TEST(AppShellWindowClosing, SecondCloseOrCloseNowQuitsWithoutWaiting)
{
    {
        CloseFixture f;
        f.requestClose();
        // Still refused, as the window leaves through the scheduled quit; a completion arriving
        // afterwards must not schedule another.
        EXPECT_FALSE(f.requestClose()); // the second request quits
        EXPECT_EQ(f.quits, 1);
        f.done();
        EXPECT_EQ(f.quits, 1);
    }
    {
        CloseFixture f;
        f.requestClose();
        // Invoked by name because QQuickItem itself has no such member; repeating it must not quit
        // twice.
        QMetaObject::invokeMethod(f.shell.closingOverlay()->rootObject(), "closeNowRequested");
        EXPECT_EQ(f.quits, 1);
        QMetaObject::invokeMethod(f.shell.closingOverlay()->rootObject(), "closeNowRequested");
        EXPECT_EQ(f.quits, 1);
        EXPECT_EQ(f.handlerCalls, 1);
    }
    {
        AppShellWindow shell; // no handler: closes at once
        QCloseEvent event;
        QCoreApplication::sendEvent(&shell, &event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_FALSE(shell.closingOverlay());
    }
}

TEST(QmlBridgeStartup, ScaleAndSessionRestoreState)
{
    QmlBridge* bridge = QmlBridge::instance();
    QSignalSpy applied(bridge, &QmlBridge::uiScaleAppliedChanged);
    QSignalSpy restore(bridge, &QmlBridge::sessionRestorePendingChanged);
    bridge->setUiScaleApplied(110);
    bridge->setUiScaleApplied(110);
    EXPECT_EQ(bridge->uiScaleApplied(), 110);
    EXPECT_EQ(applied.count(), 1);
    bridge->setUiScaleApplied(100);

    bridge->clearSessionRestorePending();
    bridge->clearSessionRestorePending();
    EXPECT_FALSE(bridge->sessionRestorePending());
    // At most one, not exactly one: the bridge is a shared instance, and its pending state may
    // have been cleared before this test.
    EXPECT_LE(restore.count(), 1);

    QSignalSpy scale(bridge, &QmlBridge::uiScaleChanged);
    bridge->setUiScale(200); // kept within 90..130
    EXPECT_EQ(bridge->uiScale(), 130);
    EXPECT_EQ(QSettings().value("ui/scale").toInt(), 130);
    EXPECT_EQ(scale.count(), 1);
    bridge->setUiScale(100);
}

// The card of work done ahead of the user (the next workspace's view) lets
// the user's first click through to the page and goes with it; work that
// holds the main thread on top of it blocks input again.
TEST(AppShellWindow, BackgroundBusySignLetsTheFirstClickThroughAndGoesWithIt)
{
    AppShellWindow shell;
    shell.setMinimumSize(0, 0);
    shell.resize(1200, 800);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    const QPoint middle = shell.rect().center();
    // childAt() skips widgets that are transparent to the mouse, so this tells whether a click in
    // the middle would land on the sign, not whether the sign can be seen. Call it only once the
    // sign exists, since it dereferences busySign().
    const auto covered = [&] {
        QWidget* hit = shell.childAt(middle);
        return hit && (hit == shell.busySign() || shell.busySign()->isAncestorOf(hit));
    };

    shell.showBackgroundBusySign();
    ASSERT_NE(shell.busySign(), nullptr);
    EXPECT_TRUE(shell.busySign()->isVisible());
    EXPECT_FALSE(covered()) << "clicks reach the page under the card";
    shell.showBusySign(); // blocking work comes on top
    EXPECT_TRUE(covered());
    shell.hideBusySign();
    EXPECT_FALSE(covered());

    // Sent to the native window rather than to a chosen widget, so Qt finds the target itself as
    // with a real click.
    QTest::mouseClick(shell.windowHandle(), Qt::LeftButton, {}, middle);
    EXPECT_FALSE(shell.busySignShown()) << "the user's click takes the card away";
    EXPECT_FALSE(shell.busySign()->isVisible());
    shell.hideBackgroundBusySign(); // the work ends later: nothing more to take away
    EXPECT_FALSE(shell.busySignShown());

    // Without a click the card stays until the work ends.
    shell.showBackgroundBusySign();
    EXPECT_TRUE(shell.busySignShown());
    shell.hideBackgroundBusySign();
    EXPECT_FALSE(shell.busySignShown());
    EXPECT_FALSE(shell.busySign()->isVisible());
}
