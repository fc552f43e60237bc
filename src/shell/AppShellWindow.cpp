/*
 * Main window of the application: a stack holds the QML shell page and at most one workspace page,
 * while the busy, too-small and closing overlays lie above it as direct children. Requests arrive
 * from QML through the QmlBridge singleton, and the window reports its page and dark mode back to
 * it. The constructor builds the frame, but the shell page stays empty until initializeShell has
 * registered what its QML needs. Opening a workspace creates it and hands it on by signal. Closing
 * runs in two stages: a handler does its work behind an overlay, then the quit is scheduled once.
 */
#include "shell/AppShellWindow.h"

#include "core/EventBus.h"
#include "core/session/TrainingSession.h"
#include "scene/Lang.h"
#include "scene/ShellEvents.h"
#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "ui/components/PanelStyles.h"
#include "ui/dialogs/DialogProvider.h"
#include "viewport/BusyOverlay.h"
#include "workspaces/WorkspaceCatalogue.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMetaMethod>
#include <QOpenGLWidget>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>


namespace {

const QString kShellGeometryKey = QStringLiteral("ui/appShellGeometry");
const QString kShellDarkModeKey = QStringLiteral("ui/darkMode");
const QString kShellTitle = QStringLiteral("Ortivex Labs");
const QString kQmlImportPath = QStringLiteral("qrc:/qml_ui");

void handServicesToBridge(
    QmlBridge* bridge, AuthManager* auth, domain::PatientsManager* patients, UserManager* users)
{
    bridge->setAuthManager(auth);
    bridge->setPatientsManager(patients);
    bridge->setUserManager(users);
}

void connectBridgeToShell(QmlBridge* bridge, AppShellWindow* shell)
{
    QObject::connect(bridge, &QmlBridge::darkModeChanged, shell, &AppShellWindow::setDarkMode);
    QObject::connect(bridge, &QmlBridge::widgetWorkspaceRequested, shell,
        qOverload<const QString&, const QString&, const QString&>(&AppShellWindow::onOpenWidgetWorkspace));
}

void requestSettingsOf(QmlBridge* bridge) { bridge->requestOpenSettings(); }

void setWorkspaceActiveOf(QmlBridge* bridge, bool active) { bridge->setWorkspaceActive(active); }

void navigateToWelcomeOf(QmlBridge* bridge) { Q_EMIT bridge->navigateToWelcomeRequested(); }

// Sign-in answers arrive from the backend's threads: hand them to the bridge on its own thread.
void postLoginOutcome(QmlBridge* bridge, bool succeeded, const QString& text)
{
    // The queued call holds its own copy of the text, so it may run after this function has
    // returned. The QPointer reads null once the bridge has been deleted, and the answer is then
    // dropped.
    QPointer<QmlBridge> target(bridge);
    QMetaObject::invokeMethod(
        bridge,
        [target, succeeded, text] {
            if (!target)
                return;
            if (succeeded)
                target->handleLoginSucceeded(text);
            else
                target->handleLoginFailed(text);
        },
        Qt::QueuedConnection);
}

// Creates a hidden QML overlay owned by the parent. The import path is added before the source is
// set, because setSource loads the QML and resolves its imports. A file that fails to load leaves
// rootObject() null, which callers check.
QQuickWidget* makeOverlay(QWidget* parent, const QString& source)
{
    auto* overlay = new QQuickWidget(parent);
    overlay->setResizeMode(QQuickWidget::SizeRootObjectToView);
    overlay->engine()->addImportPath(kQmlImportPath);
    overlay->setSource(QUrl(source));
    overlay->hide();
    return overlay;
}

// Pairs a workspace's internal name, matched exactly and with case, with the translation key of
// its title.
struct WorkspaceTitleKey {
    const char* name;
    const char* key;
};
constexpr WorkspaceTitleKey kWorkspaceTitleKeys[] = {
    {"Lower Extremity", "lower_extremity"},
    {"Upper Extremity", "upper_extremity"},
    {"Selection", "upper_extremity_sel"},
    {"Splint", "splint"},
    {"Insoles", "insoles"},
    {"Scoliosis", "scoliosis"},
    {"Head Socket Analyses", "head_socket"},
    {"Head Socket Design", "head_socket_design"},
};

} // namespace

// A name without an entry comes back unchanged, so a new workspace still gets a title, though an
// untranslated one.
QString AppShellWindow::workspaceDisplayName(const QString& name)
{
    for (const WorkspaceTitleKey& entry : kWorkspaceTitleKeys) {
        if (name == QLatin1String(entry.name))
            return Lang::tr(entry.key);
    }
    return name;
}

void AppShellWindow::setWorkspaceTitle(const QString& workspaceName)
{
    // The internal name is kept, not the translated one, so that a language change can build the
    // title again.
    m_workspaceName = workspaceName;
    // The platform adds the application's display name ("… — Ortivex Labs"): the title is the workspace
    // alone.
    setWindowTitle(workspaceDisplayName(workspaceName));
}

// Works out which patient and variant a launch uses, without touching any state. A variant
// "training-left" gives training mode with the variant "left"; plain "training" has 8 characters,
// so mid(9) leaves an empty variant. Training replaces the given patient with the fixed id
// "training".
AppShellWindow::LaunchPlan AppShellWindow::planLaunch(const QString& patientId, const QString& variant)
{
    LaunchPlan plan;
    plan.training = variant == QLatin1String("training") || variant.startsWith(QLatin1String("training-"));
    plan.variant = plan.training ? variant.mid(9) : variant;
    if (plan.training) {
        plan.patientId = QStringLiteral("training");
        plan.publishedPatientId = plan.patientId;
        return plan;
    }
    plan.patientId = patientId;
    // The id "dev" in any case opens a workspace without a real patient: the plan keeps the id,
    // but publishes an empty one and selects nobody.
    const bool developer = patientId.compare(QLatin1String("dev"), Qt::CaseInsensitive) == 0;
    plan.publishedPatientId = developer ? QString() : patientId;
    plan.selectsPatient = !developer;
    return plan;
}

// Size is settled before position. The minimum is applied first and the available size last, so a
// screen smaller than the minimum wins and the rectangle can fit between both edges. With 1920
// pixels available from 0 and minimums no larger than the window, one 1000 wide at x=1800 would
// end at 2799; it is moved to end at 1919 and starts at 920.
QRect AppShellWindow::clampRect(const QRect& rect, const QRect& available)
{
    QRect result = rect;
    result.setWidth(std::min(std::max(rect.width(), kMinimumWidth), available.width()));
    result.setHeight(std::min(std::max(rect.height(), kMinimumHeight), available.height()));
    if (result.right() > available.right())
        result.moveRight(available.right());
    if (result.left() < available.left())
        result.moveLeft(available.left());
    if (result.bottom() > available.bottom())
        result.moveBottom(available.bottom());
    if (result.top() < available.top())
        result.moveTop(available.top());
    return result;
}

// Takes 82 percent of the available area, centred, but not less than the minimum size. For 1920
// pixels from 0 the width is 1574 and x is 959 - 787 = 172, as long as the minimum is not larger.
QRect AppShellWindow::defaultRect(const QRect& available)
{
    const int width = std::max(kMinimumWidth, static_cast<int>(0.82 * available.width()));
    const int height = std::max(kMinimumHeight, static_cast<int>(0.82 * available.height()));
    const int x = (available.left() + available.right()) / 2 - width / 2;
    const int y = (available.top() + available.bottom()) / 2 - height / 2;
    return clampRect(QRect(x, y, width, height), available);
}

AppShellWindow::AppShellWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // Each move or resize restarts this single-shot timer, so a drag writes the settings once,
    // after it has come to rest. It is created before the geometry is restored because the move
    // and resize handlers use it without a null check.
    m_geometrySaveTimer = new QTimer(this);
    m_geometrySaveTimer->setSingleShot(true);
    m_geometrySaveTimer->setInterval(kGeometrySaveDelayMs);
    connect(m_geometrySaveTimer, &QTimer::timeout, this, &AppShellWindow::saveGeometryToSettings);

    setWindowTitle(kShellTitle);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    restoreSavedGeometry();
    // Set directly here, since setDarkMode returns early when the mode does not change and would
    // leave the initial style unset.
    setStyleSheet(mainWindowStyle(m_darkMode));

    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);
    // The QML shell is loaded by initializeShell, once its singletons exist.
    m_shellPage = new QQuickWidget(m_stack);
    m_shellPage->setObjectName(QStringLiteral("shellPage"));
    m_shellPage->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_stack->addWidget(m_shellPage);
    // Connected after the shell page was added: the first page of a stack becomes current at once,
    // and that change is not reported to the bridge.
    connect(m_stack, &QStackedWidget::currentChanged, this,
        [this] { setWorkspaceActiveOf(QmlBridge::instance(), !isShowingWelcome()); });
    // Workspaces draw through OpenGL widgets (the 3D view, the QML toolbar and
    // chrome). A window without such a child is drawn without OpenGL, and Qt
    // recreates it when the first one arrives: the first opened workspace then
    // shows a black window until its first complete frame. This hidden child
    // makes the window OpenGL-composed from the start (not on the platforms
    // without OpenGL, where it would keep the window from showing).
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        auto* composition = new QOpenGLWidget(m_stack);
        composition->setObjectName(QStringLiteral("openGlComposition"));
        composition->hide();
    }

    // On the welcome page the workspace name is empty, and the title then stays as it is.
    connect(QmlBridge::instance(), &QmlBridge::languageChanged, this, [this] {
        if (!m_workspaceName.isEmpty())
            setWorkspaceTitle(m_workspaceName);
    });
    createShortcuts();
    createTooSmallOverlay();
    updateTooSmallOverlay();
}

AppShellWindow::~AppShellWindow()
{
    m_geometrySaveTimer->stop();
}

// The handler receives a callback and has to call it when its work is done; the quit waits for
// that call, unless the user closes again or asks to close now. Without a handler the window
// closes at once.
void AppShellWindow::setBeforeCloseHandler(BeforeCloseHandler handler)
{
    m_beforeClose = std::move(handler);
}

void AppShellWindow::createShortcuts()
{
    const auto addAction = [this](const QList<QKeySequence>& keys, auto&& slot) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        // The shortcut works in whichever window of the application has the focus, not just in
        // this one.
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, this, slot);
        // The qualified name is needed because the lambda has the same name as the member
        // function. An action has to belong to a widget before its shortcut can fire.
        QWidget::addAction(action);
    };
    // The shortcut turns what the window shows, whatever the bridge last held.
    addAction({QKeySequence(QStringLiteral("Ctrl+D"))}, [this] { setBridgeDarkMode(!m_darkMode); });
    addAction({QKeySequence(QKeySequence::Preferences), QKeySequence(QStringLiteral("Ctrl+,"))},
        [] { requestSettingsOf(QmlBridge::instance()); });
    addAction({QKeySequence(QStringLiteral("Ctrl+Q"))}, [this] {
        const auto answer = ortivex::ui::DialogProvider::instance().question(this, Lang::tr("confirm_title"),
            Lang::tr("app_uygulamadan_cikmak_istiyor_musunuz"), QMessageBox::Yes | QMessageBox::No,
            QMessageBox::No);
        // Queued, so that this slot has returned before the quit begins.
        if (answer == QMessageBox::Yes)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    addAction({QKeySequence(Qt::Key_F11)}, [this] { showMaximized(); });
}

bool AppShellWindow::bridgeDarkMode() const
{
    return QmlBridge::instance()->darkMode();
}

void AppShellWindow::setBridgeDarkMode(bool enabled)
{
    // The bridge keeps the preference; this window follows at once, also when
    // the bridge's change signal is not connected to it (before initializeShell).
    QmlBridge::instance()->setDarkMode(enabled);
    // When the bridge's signal is connected, it has already delivered the value and this call
    // returns without doing anything.
    setDarkMode(enabled);
}

// ---- geometry ------------------------------------------------------------

void AppShellWindow::restoreSavedGeometry()
{
    const QByteArray saved = QSettings().value(kShellGeometryKey).toByteArray();
    if (!saved.isEmpty() && restoreGeometry(saved)) {
        // The saved rectangle may come from a larger screen or one that is no longer attached, so
        // it is fitted to the present one.
        setGeometry(clampToAvailableGeometry(geometry(), screen()));
        return;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        resize(1280, 800);
        return;
    }
    const QRect centred = defaultRect(primary->availableGeometry());
    setGeometry(clampToAvailableGeometry(centred, primary));
}

// The screen is the one given, else the one under the rectangle's centre, else the primary one.
// With no screen at all the rectangle is returned unchanged.
QRect AppShellWindow::clampToAvailableGeometry(const QRect& rect, QScreen* screen) const
{
    if (!screen)
        screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return rect;
    return clampRect(rect, screen->availableGeometry());
}

void AppShellWindow::saveGeometryToSettings()
{
    // A minimised window keeps the last saved geometry, so that the next start does not restore
    // the minimised state.
    if (isMinimized())
        return;
    QSettings().setValue(kShellGeometryKey, saveGeometry());
}

void AppShellWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (!isMinimized())
        m_geometrySaveTimer->start();
}

void AppShellWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!isMinimized())
        m_geometrySaveTimer->start();
    updateTooSmallOverlay();
    // The overlays are in no layout, so their size has to follow the window by hand.
    if (m_closingOverlay && m_closingOverlay->isVisible())
        m_closingOverlay->setGeometry(rect());
    if (m_busySign && m_busySign->isVisible())
        m_busySign->setGeometry(rect());
}

// ---- busy sign ---------------------------------------------------------------

void AppShellWindow::showBusySign(const QString& label)
{
    if (m_busySignHolds++ == 0) {
        if (!m_busySign) {
            m_busySign = new BusyOverlay(this);
            m_busySign->setObjectName(QStringLiteral("shellBusyOverlay"));
        }
        m_busySign->beginBlockingTask(label);
    }
    updateBusySignInput(); // blocking work on top of background work blocks input again
}

void AppShellWindow::drawBusySignNow()
{
    // Paints at once instead of through the event loop, which does not run while work blocks the
    // main thread.
    if (m_busySign && m_busySignHolds > 0)
        m_busySign->repaint();
}

// Each call releases one hold of showBusySign; a call without a hold is ignored, so the count
// cannot become negative.
void AppShellWindow::hideBusySign()
{
    if (m_busySignHolds == 0)
        return;
    if (--m_busySignHolds > 0) {
        updateBusySignInput();
        return;
    }
    m_busySign->endBlockingTask();
    updateBusySignInput();
}

// Background tasks have their own count but together take a single hold on the card. They differ
// from blocking work in that input reaches the page and the first click or key dismisses the card.
void AppShellWindow::showBackgroundBusySign()
{
    if (m_backgroundBusyHolds++ > 0)
        return;
    m_backgroundBusyDismissed = false;
    showBusySign();
    // The user's first click or key while only this work shows the card.
    qApp->installEventFilter(this);
    updateBusySignInput();
}

// After a dismissal the shared hold is already released. Releasing it again would take away the
// hold of some blocking work, so that step is skipped. The event filter stays until the last
// background task ends.
void AppShellWindow::hideBackgroundBusySign()
{
    if (m_backgroundBusyHolds == 0 || --m_backgroundBusyHolds > 0)
        return;
    qApp->removeEventFilter(this);
    const bool shown = !m_backgroundBusyDismissed;
    m_backgroundBusyDismissed = false;
    if (shown)
        hideBusySign();
    updateBusySignInput();
}

void AppShellWindow::updateBusySignInput()
{
    if (!m_busySign)
        return;
    // Input passes through when the background hold is the sole one. Background work alone gives 1
    // and 1, so clicks pass; a workspace launch on top gives 2 and 1, so they are blocked until
    // the launch releases its hold.
    const int background = m_backgroundBusyHolds > 0 && !m_backgroundBusyDismissed ? 1 : 0;
    m_busySign->setAttribute(
        Qt::WA_TransparentForMouseEvents, m_busySignHolds > 0 && m_busySignHolds == background);
}

// The filter is installed on the application and therefore sees events of other windows too; those
// do not dismiss the card. Nor does input while blocking work also holds it, since the count is
// then above 1.
bool AppShellWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool input
        = type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::TouchBegin;
    if (input && m_backgroundBusyHolds > 0 && !m_backgroundBusyDismissed && m_busySignHolds == 1) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        const auto* window = qobject_cast<QWindow*>(watched);
        // Input can reach the filter addressed to the native window or to a widget, so both are
        // compared with this window.
        if ((widget && widget->window() == this) || (window && window == windowHandle())) {
            // The click is the user's: it goes on to the page, without the card.
            m_backgroundBusyDismissed = true;
            // The flag is set before this call, so that hideBackgroundBusySign later knows the
            // shared hold is gone.
            hideBusySign();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- too-small overlay -----------------------------------------------------

void AppShellWindow::createTooSmallOverlay()
{
    if (m_tooSmallOverlay)
        return;
    m_tooSmallOverlay = makeOverlay(this, QStringLiteral("qrc:/qml_ui/shell/WindowTooSmallOverlay.qml"));
    m_tooSmallOverlay->setObjectName(QStringLiteral("windowTooSmallOverlay"));
}

void AppShellWindow::updateTooSmallOverlay()
{
    // Once closing has begun, a resize must not bring the page stack back over the closing
    // overlay.
    if (!m_tooSmallOverlay || m_closeRequested)
        return;
    QQuickItem* root = m_tooSmallOverlay->rootObject();
    if (!root)
        return;
    // The limits are defined in the QML file and read on each update, so they may change while the
    // window is open.
    const int minWidth = root->property("minUsableWidth").toInt();
    const int minHeight = root->property("minUsableHeight").toInt();
    const bool tooSmall = width() < minWidth || height() < minHeight;
    root->setProperty("titleText", Lang::tr("toosmall_window_size_too_small"));
    root->setProperty("neededText", Lang::tr("toosmall_needed_for_current_config"));
    root->setProperty("widthLabel", Lang::tr("toosmall_width"));
    root->setProperty("heightLabel", Lang::tr("toosmall_height"));
    root->setProperty("currentWidth", width());
    root->setProperty("currentHeight", height());
    m_tooSmallOverlay->setGeometry(0, 0, width(), height());
    if (tooSmall) {
        // The pages are hidden as well as covered, and come back when the window is large enough
        // again. Just one limit has to be missed, in width or in height.
        m_stack->hide();
        m_tooSmallOverlay->show();
        m_tooSmallOverlay->raise();
    } else {
        if (!m_stack->isVisible())
            m_stack->show();
        m_tooSmallOverlay->hide();
    }
}

// ---- shell page and intro -----------------------------------------------------

void AppShellWindow::initializeShell(AuthManager* auth, domain::PatientsManager* patients, UserManager* users,
    application::ControllerHub* hub, EventBus* bus)
{
    m_hub = hub;
    m_bus = bus;
    QmlBridge* bridge = QmlBridge::instance();
    handServicesToBridge(bridge, auth, patients, users);
    connectBridgeToShell(bridge, this);
    // The singletons and the context properties below have to exist before setSource, because the
    // QML looks them up while it loads.
    registerShellQmlSingletons();
    registerPatientRegistrySingleton(m_patientRegistry);

    // A page that already has a source is not loaded a second time.
    if (m_shellPage->source().isEmpty()) {
        m_shellPage->engine()->addImportPath(kQmlImportPath);
        m_shellPage->rootContext()->setContextProperty(
            QStringLiteral("translationsData"), bridge->translations());
        m_shellPage->rootContext()->setContextProperty(QStringLiteral("_langBridge"), bridge);
        m_shellPage->setSource(QUrl(QStringLiteral("qrc:/qml_ui/shell/AppShell.qml")));
    }
    m_stack->setCurrentWidget(m_shellPage);

    // The argument "-ni" skips the intro and shows the main window directly.
    if (QCoreApplication::arguments().contains(QStringLiteral("-ni")))
        showMainWindow();
    else
        startIntro();
}

void AppShellWindow::startIntro()
{
    m_introEngine = new QQmlApplicationEngine(this);
    m_introEngine->addImportPath(kQmlImportPath);
    m_introEngine->rootContext()->setContextProperty(
        QStringLiteral("translationsData"), QmlBridge::instance()->translations());
    m_introEngine->rootContext()->setContextProperty(QStringLiteral("_langBridge"), QmlBridge::instance());
    m_introEngine->load(QUrl(QStringLiteral("qrc:/qml_ui/windows/IntroWindowModern.qml")));
    const QList<QObject*> roots = m_introEngine->rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    // If the intro does not load, or its root is not a window, the main window appears at once;
    // otherwise its signal would never come and nothing would be shown.
    if (!window) {
        showMainWindow();
        return;
    }
    m_introWindow = window;
    // The signal is declared in QML and has no C++ member to point to, so it is connected by name.
    connect(window, SIGNAL(introFinished()), this, SLOT(onIntroFinished()));
}

void AppShellWindow::showMainWindow()
{
    // The intro disappears at once, but its engine is deleted later: this may run inside a signal
    // sent by an object that the engine owns.
    if (m_introWindow)
        m_introWindow->hide();
    if (m_introEngine) {
        m_introEngine->deleteLater();
        m_introEngine = nullptr;
    }
    showMaximized();
    raise();
    activateWindow();
}

void AppShellWindow::onIntroFinished()
{
    showMainWindow();
}

void AppShellWindow::applySavedAppearance()
{
    setDarkMode(QSettings().value(kShellDarkModeKey, false).toBool());
    restoreSavedGeometry();
}

void AppShellWindow::setDarkMode(bool enabled)
{
    // Stops repeated calls from setting the style sheet and sending the signal again; the bridge
    // and the shortcut can both deliver the same change.
    if (enabled == m_darkMode)
        return;
    m_darkMode = enabled;
    setStyleSheet(mainWindowStyle(enabled));
    Q_EMIT shellDarkModeChanged(enabled);
}

void AppShellWindow::onLoginSuccess(const QString& username)
{
    postLoginOutcome(QmlBridge::instance(), true, username);
}

void AppShellWindow::onLoginFailed(const QString& reason)
{
    postLoginOutcome(QmlBridge::instance(), false, reason);
}

// ---- pages -------------------------------------------------------------------

bool AppShellWindow::isShowingWelcome() const
{
    return m_stack->currentWidget() == m_shellPage;
}

// Switches the page but does not delete the workspace; that happens in releaseWorkspacePage or
// when another page replaces it.
void AppShellWindow::showWelcome()
{
    m_stack->setCurrentWidget(m_shellPage);
    m_workspaceName.clear();
    setWindowTitle(kShellTitle);
    navigateToWelcomeOf(QmlBridge::instance());
}

void AppShellWindow::showWorkspacePage(QWidget* page)
{
    if (!m_stack || !page)
        return;
    // The stack gives up a removed widget without deleting it, so the old page is deleted here,
    // and later, in case one of its own signals led to this call.
    if (m_workspacePage && m_workspacePage != page) {
        m_stack->removeWidget(m_workspacePage);
        m_workspacePage->deleteLater();
    }
    m_workspacePage = page;
    if (m_stack->indexOf(page) < 0)
        m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
}

// Acts on the current workspace page alone. A late call for a page that has already been replaced
// is ignored, so it cannot remove its successor.
void AppShellWindow::releaseWorkspacePage(QWidget* page)
{
    if (!m_stack || !page || page != m_workspacePage)
        return;
    // The shell page is chosen before the removal, so the stack does not pick a successor by
    // itself.
    if (m_stack->currentWidget() == page)
        m_stack->setCurrentWidget(m_shellPage);
    m_stack->removeWidget(page);
    m_workspacePage = nullptr;
    page->deleteLater();
}

// Opens a workspace requested from QML. The busy hold taken here is released on each way out, also
// when nothing could be created. The comparison page is shown directly; other workspaces are
// passed on through setupBackendRequested.
void AppShellWindow::onOpenWidgetWorkspace(
    const QString& workspaceName, const QString& patientId, const QString& variant)
{
    const LaunchPlan plan = planLaunch(patientId, variant);
    // Building the workspace's widgets holds the main thread.
    showBusySign(Lang::tr("sys_workspace_preparing"));
    // The mode is set before the patient is selected and the workspace is built, so code that runs
    // in those steps already finds it.
    core::session::TrainingSession::setActive(plan.training);
    if (plan.selectsPatient && m_selectPatient)
        m_selectPatient(plan.patientId);

    if (workspaceName == QLatin1String("Compare Models")) {
        QWidget* compare = m_compareFactory ? m_compareFactory(m_bus, plan.patientId.toStdString()) : nullptr;
        hideBusySign();
        if (!compare)
            return;
        const bool dark = bridgeDarkMode();
        setDarkMode(dark);
        // The page is known here just as a QWidget, so its slot is looked up by signature and
        // called by name if it exists.
        if (compare->metaObject()->indexOfSlot("setDarkMode(bool)") >= 0)
            QMetaObject::invokeMethod(compare, "setDarkMode", Q_ARG(bool, dark));
        showWorkspacePage(compare);
        // With the name cleared, a language change does not put an earlier workspace's name back
        // in the title.
        m_workspaceName.clear();
        setWindowTitle(Lang::tr("dlg_shell_compare_window_title"));
        return;
    }

    WorkspaceTemplate* workspace = createWorkspace(workspaceName, nullptr, plan.variant);
    if (!workspace) {
        hideBusySign();
        return;
    }
    // The event carries the published id, which is empty for the developer id and "training" in
    // training mode.
    if (m_bus)
        m_bus->publish(CurrentPatientChangedEvent {plan.publishedPatientId.toStdString()});
    // A directly connected receiver runs before the next line, so a hold it takes overlaps this
    // one and the card does not flicker.
    Q_EMIT setupBackendRequested(workspace, workspaceName);
    hideBusySign(); // the workspace bootstrap holds the card on from here
}

// ---- closing -----------------------------------------------------------------

void AppShellWindow::closeEvent(QCloseEvent* event)
{
    // The close is accepted at once when the quit is already scheduled, when there is nothing to
    // wait for, or when the session manager is ending the session.
    if (m_quitScheduled || !m_beforeClose || qApp->isSavingSession()) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // A second attempt to close while the handler is still working quits without waiting for it.
    if (m_closeRequested) {
        m_quitScheduled = true;
        scheduleQuit();
        return;
    }
    m_closeRequested = true;
    showClosingOverlay();
    // The callback may come after the window is gone, hence the guarded pointer. It may also come
    // after the user chose to close now, and then the flag keeps the quit from being scheduled
    // twice.
    QPointer<AppShellWindow> self(this);
    m_beforeClose([self] {
        if (!self || self->m_quitScheduled)
            return;
        self->m_quitScheduled = true;
        self->scheduleQuit();
    });
}

void AppShellWindow::closeNowRequested()
{
    if (m_quitScheduled)
        return;
    m_quitScheduled = true;
    scheduleQuit();
}

void AppShellWindow::scheduleQuit()
{
    // A scheduler that has been set replaces everything below, the forced exit included.
    if (m_quitScheduler) {
        m_quitScheduler();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    // The quit asks the windows to close first. The callers have set m_quitScheduled by now, so
    // closeEvent accepts this time instead of starting over.
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    // Leaves the event loop even when a window refuses the quit.
    QTimer::singleShot(kForcedExitDelayMs, Qt::CoarseTimer, app, [] { QCoreApplication::exit(0); });
}

void AppShellWindow::showClosingOverlay()
{
    // The overlay is created on first use. If its QML does not load, it has no texts and no
    // button, but the callback and a second close still lead to the quit.
    if (!m_closingOverlay) {
        m_closingOverlay = makeOverlay(this, QStringLiteral("qrc:/qml_ui/shell/ClosingOverlay.qml"));
        m_closingOverlay->setObjectName(QStringLiteral("closingOverlay"));
        if (QQuickItem* root = m_closingOverlay->rootObject()) {
            root->setProperty("titleText", Lang::tr("app_closing_title"));
            root->setProperty("detailText", Lang::tr("app_closing_sending_logs"));
            root->setProperty("closeNowText", Lang::tr("app_closing_close_now"));
            connect(root, SIGNAL(closeNowRequested()), this, SLOT(closeNowRequested()));
        }
    }
    // The pages and the too-small notice are hidden, leaving the closing overlay as the view until
    // the application ends.
    m_stack->hide();
    if (m_tooSmallOverlay)
        m_tooSmallOverlay->hide();
    m_closingOverlay->setGeometry(rect());
    m_closingOverlay->show();
    m_closingOverlay->raise();
}
