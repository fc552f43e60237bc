#include "app/ApplicationManager.h"

#include "app/AppRelocation.h"
#include "app/AppSessionController.h"
#include "app/CompareWorkspaceSetup.h"
#include "app/ControllerHub.h"
#include "app/CranialReportServicesSetup.h"
#include "app/CranialSinglePdfReport.h"
#include "app/FileOutcomeNotices.h"
#include "app/InfrastructureManager.h"
#include "app/PatientRegistrySetup.h"
#include "app/ProcessMemory.h"
#include "app/StartupDecisions.h"
#include "app/StartupTrace.h"
#include "app/ToolSystem.h"
#include "app/WorkspaceBackendBootstrap.h"
#include "compare/ModelCompareWorkspace.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "core/logging/LogManager.h"
#include "core/session/TrainingSession.h"
#include "domain/PatientId.h"
#include "domain/PatientsManagerImpl.h"
#include "domain/QmlPatientRegistry.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/AuthFlowGate.h"
#include "infrastructure/backend/AuthManager.h"
#include "infrastructure/backend/SupabaseConfig.h"
#include "infrastructure/backend/UserManager.h"
#include "infrastructure/diagnostics/DiagnosticsStartHook.h"
#include "infrastructure/hsd/HsdUiBackendConnector.h"
#include "ortivex/Version.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/QmlModules.h"
#include "scene/ShellEvents.h"
#include "shell/AppShellWindow.h"
#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "shell/UpdateManager.h"
#include "tools/alignment/AlignmentPersistenceService.h"
#include "tools/common/ToolJob.h"
#include "tutorial/TutorialBootstrap.h"
#include "tutorial/TutorialMediaStore.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/WheelFocusGuard.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QIcon>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>

#include <clocale>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// The 3D view of the next workspace is prepared this long after the welcome page shows.
constexpr int kViewportPreparationDelayMs = 400;

// A closed workspace frees its scans, shells and undo snapshots (often
// gigabytes), but glibc keeps freed heap pages for reuse: the clinic would see
// the program hold them on the welcome page. Trimming hands them back (one
// walk over the heap, under the card of the closing).
void returnFreedHeapToTheSystem()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

ApplicationManager::ApplicationManager(int argcIn, char** argv)
    : argc(argcIn)
{
    prepareProcessSettings();
    createApplication(argv);
    if (relocateIfNeeded())
        return;
    prepareApplication();
    setup();
    connectBridge();
    finishStartup();
    started = true;
}

void ApplicationManager::prepareProcess()
{
    application::keepLargeBuffersInTheirOwnMappings();
    infrastructure::diagnostics::runStartHook();
    // Before QApplication and the web engine: run as root, the engine would end the
    // program at the first report it prints unless its sandbox is off.
    if (application::startup::needsWebEngineSandboxOff(::geteuid() == 0,
            qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX"),
            qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"))) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        core::logging::LogManager::instance().log("webengine_sandbox_disabled",
            {{"reason", "running as root: report printing needs the web engine without its sandbox"}});
    }
    ortivex::qmlmodules::add(&registerShellQmlSingletons); // QML of every area may import the bridge
}

int ApplicationManager::exec()
{
    return started ? QApplication::exec() : 0;
}

ApplicationManager::~ApplicationManager()
{
    // The sign-in gate goes first: nothing may reach the shell through it
    // while the rest is torn down.
    authFlowGate.reset();
    fileNotices.reset();
    updateManager.reset();
    // The registry lives on with the process: it forgets the services that go
    // now and ends its requests still out, whose answers would otherwise run
    // into them (a renewal through the destroyed authentication client).
    QmlPatientRegistry::instance()->detachProgram();
    // The tutorial media store outlives this object with the application: it
    // no longer asks this object for the user's token.
    ortivex::tutorial::setSharedTutorialMediaSource({});
    patientsManager.reset();
    alignmentPersistence.reset();
    application::installCranialReportServices(nullptr); // the user manager goes with the infrastructure
    application::removeCranialSinglePdfReport();
    application::removeCompareWorkspace();
    infrastructure.reset();
    controllerHub.reset();
    workspaceBootstrap.reset();
    workspaceRuntime.release();
    shellWindow.reset();
    // The tools cancelled their background jobs as they went; give the
    // workers a moment to return before the libraries they use are torn down.
    ToolJobRunner::waitForWorkers(std::chrono::seconds(2));
    // After the workspaces: a worker still hands its result to this dispatcher.
    mainThreadDispatcher.reset();
    eventBus.reset();
    Lang::setLanguageSource({});
    // Qt Quick takes its animation timer off the thread's shared animation
    // clock through a queued call once the last animation of the pages just
    // destroyed is gone. Delivered here, while the application still exists;
    // lost with it, the clock would keep a timer that is deleted with the
    // application, and the next program of the process crashed in it.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
    }
    application.reset();
}

void ApplicationManager::prepareProcessSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("OrtivexLabs"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("ortivexlabs.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Ortivex"));

    const bool wayland = application::startup::isWaylandSession(qEnvironmentVariable("QT_QPA_PLATFORM"),
                                                                qEnvironmentVariable("WAYLAND_DISPLAY"),
                                                                qEnvironmentVariable("XDG_SESSION_TYPE"));
    QSurfaceFormat::setDefaultFormat(application::startup::defaultSurfaceFormat(wayland));

    const bool forceSoftware = QSettings().value(QStringLiteral("ui/forceSoftwareSceneGraph"), false).toBool();
    if (application::startup::useSoftwareSceneGraph(qEnvironmentVariable("ORTIVEX_SCENEGRAPH_BACKEND"),
                                                     forceSoftware)) {
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    } else {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    }
    const QString renderLoop = application::startup::renderLoopToSet(qEnvironmentVariable("QSG_RENDER_LOOP"));
    if (!renderLoop.isEmpty())
        qputenv("QSG_RENDER_LOOP", renderLoop.toUtf8());
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQuickStyle::setFallbackStyle(QStringLiteral("Fusion"));

    eventBus = std::make_shared<EventBus>();
    EventBus::SetInstance(eventBus);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    const QString presetScale = qEnvironmentVariable("QT_SCALE_FACTOR");
    const QVariant storedScale
        = presetScale.isEmpty() ? QSettings().value(QStringLiteral("ui/scale"), 100) : QVariant();
    const auto scale = application::startup::decideInterfaceScale(presetScale, storedScale);
    uiScalePercent = scale.appliedPercent;
    if (!scale.scaleFactorToSet.isEmpty())
        qputenv("QT_SCALE_FACTOR", scale.scaleFactorToSet.toUtf8());
}

void ApplicationManager::createApplication(char** argv)
{
    application = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(ORTIVEX_VERSION_STRING));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/src/resources/logo.png")));
    QApplication::setApplicationDisplayName(QStringLiteral("Ortivex Labs"));
    application->setStyleSheet(spinBoxStyle(false));
    // Values change by the wheel only in the control that has the focus; elsewhere the panel scrolls.
    WheelFocusGuard::install();
    // Texts follow the bridge's language from now on; the bridge exists before any worker translates.
    QmlBridge* bridge = QmlBridge::instance();
    Lang::setLanguageSource([bridge] { return bridge->language(); });
}

bool ApplicationManager::relocateIfNeeded()
{
    namespace relocation = application::relocation;
    const QString bundle
        = application::startup::bundlePathFromApplicationDir(QCoreApplication::applicationDirPath());
    if (!relocation::shouldRelocateToApplications(bundle))
        return false;
    relocation::relocateBundle(bundle);
    return true;
}

void ApplicationManager::prepareApplication()
{
    std::setlocale(LC_NUMERIC, "C");
    Lang::installStandardTextTranslator(application.get());
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/src/resources/fonts/Inter.ttf")) >= 0) {
        QFont font = QApplication::font();
        font.setFamily(QStringLiteral("Inter"));
        QApplication::setFont(font);
    }
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

void ApplicationManager::setup()
{
    shellWindow = std::make_unique<AppShellWindow>();
    if (application::StartupTrace::enabled())
        new application::StartupTrace(shellWindow.get()); // owned by the window
    infrastructure.reset();
    infrastructure = std::make_unique<InfrastructureManager>(eventBus.get());
    infrastructure->initialize(shellWindow.get());
    application::installCranialReportServices(infrastructure->userManager());
    application::installCranialSinglePdfReport();
    application::installCompareWorkspace();
    shellWindow->setComparePageFactory([shell = shellWindow.get()](EventBus* bus, const std::string& patientId) {
        auto* compare = new ModelCompareWorkspace(bus, patientId);
        compare->setDarkMode(QmlBridge::instance()->darkMode());
        QObject::connect(compare, &ModelCompareWorkspace::backRequested, shell, &AppShellWindow::showWelcome);
        return static_cast<QWidget*>(compare);
    });
    patientsManager = domain::createPatientsManager(
        eventBus.get(), infrastructure->userManager(), shellWindow.get(), infrastructure->authManager());
    application::installPatientRegistry(*shellWindow, QmlPatientRegistry::instance(), patientsManager.get(),
        infrastructure->userManager(), infrastructure->authManager());
    toolSystem = new ToolSystem(eventBus.get());
    controllerHub = std::make_unique<application::ControllerHub>(eventBus.get());
    alignmentPersistence = std::make_unique<AlignmentPersistenceService>();
    fileNotices = std::make_unique<application::FileOutcomeNotices>(eventBus.get());
    setupEventConnections();
    connectShellAndHub();
    shellWindow->initializeShell(infrastructure->authManager(), patientsManager.get(), infrastructure->userManager(),
                                 controllerHub.get(), eventBus.get());
}

void ApplicationManager::setupEventConnections()
{
    if (!eventBus)
        return;
    authFlowGate.reset();
    application::ControllerHub* hub = controllerHub.get();
    authFlowGate = std::make_unique<AuthFlowGate>(
        eventBus.get(), infrastructure ? infrastructure->userManager() : nullptr,
        [hub](const std::string& email) {
            if (hub)
                Q_EMIT hub->loginSucceeded(QString::fromStdString(email));
        },
        [hub](const std::string& message) {
            if (hub)
                Q_EMIT hub->loginFailed(QString::fromStdString(message));
        });

    // Reached from any thread: only queued calls to the main thread.
    const auto session = EventBus::SubscriptionLifetime::Session;
    eventBus->subscribe<SessionRestoreFinishedEvent>(
        [](SessionRestoreFinishedEvent&) {
            QMetaObject::invokeMethod(QmlBridge::instance(), &QmlBridge::clearSessionRestorePending,
                                      Qt::QueuedConnection);
        },
        session);
    // The server ended the session: sign out as the user would, then say why
    // on the sign-in page.
    eventBus->subscribe<SessionEndedEvent>(
        [hub = QPointer<application::ControllerHub>(hub)](SessionEndedEvent& e) {
            const QString message = QString::fromStdString(e.message);
            QMetaObject::invokeMethod(
                QmlBridge::instance(),
                [hub, message] {
                    QmlBridge::instance()->logout();
                    if (hub)
                        Q_EMIT hub->loginFailed(message);
                },
                Qt::QueuedConnection);
        },
        session);
    // Signing out from inside a workspace closes it as its close button does:
    // the next user starts on a welcome page without the last patient's scans.
    QPointer<AppShellWindow> shell(shellWindow.get());
    eventBus->subscribe<LogoutRequestedEvent>(
        [this, shell](LogoutRequestedEvent&) {
            if (shell)
                QMetaObject::invokeMethod(
                    shell, [this] { leaveWorkspaceForWelcome(); }, Qt::QueuedConnection);
        },
        session);
}

void ApplicationManager::connectShellAndHub()
{
    AppShellWindow* shell = shellWindow.get();
    application::ControllerHub* hub = controllerHub.get();
    QObject::connect(hub, &application::ControllerHub::navigateToWelcomeRequested, shell,
        [this] { leaveWorkspaceForWelcome(); });
    QObject::connect(shell, &AppShellWindow::setupBackendRequested, shell,
                     [this](WorkspaceTemplate* workspace, const QString& workspaceName) {
                         if (workspaceBootstrap)
                             workspaceBootstrap->start(workspace, workspaceName);
                         if (core::session::TrainingSession::isActive())
                             startTrainingCase(workspaceName);
                     });
    QObject::connect(shell, &AppShellWindow::shellDarkModeChanged, shell, [hub](bool enabled) {
        if (hub && hub->sessionController())
            hub->sessionController()->onShellDarkModeChanged(enabled);
    });
    QObject::connect(hub, &application::ControllerHub::workspaceDarkModeChanged, shell,
                     &AppShellWindow::setBridgeDarkMode);
    QObject::connect(hub, &application::ControllerHub::loginSucceeded, shell, &AppShellWindow::onLoginSuccess);
    QObject::connect(hub, &application::ControllerHub::loginFailed, shell, &AppShellWindow::onLoginFailed);
}

void ApplicationManager::leaveWorkspaceForWelcome()
{
    AppShellWindow* shell = shellWindow.get();
    if (!shell)
        return;
    QPointer<WorkspaceTemplate> closing(workspaceRuntime.workspace);
    // Switching to the welcome page and the teardown on the next turn hold
    // the main thread: the card is up before either (closeWorkspace holds it
    // on until the page is deleted).
    if (closing)
        shell->showBusySign();
    shell->showWelcome();
    // The first paint does not reach the screen while the window still
    // composes the workspace's GL view: drawn again once the page is gone.
    if (closing)
        shell->drawBusySignNow();
    // The request may come from inside the workspace's own signals: its
    // objects go on the next turn of the event loop, before the view for the
    // next workspace is prepared.
    if (closing)
        QTimer::singleShot(0, shell, [this, shell, closing] {
            if (workspaceBootstrap && closing)
                workspaceBootstrap->closeWorkspace(closing, [] { returnFreedHeapToTheSystem(); });
            shell->hideBusySign(); // the bootstrap holds the card on until the page is deleted
        });
    scheduleViewportPreparation();
}

application::TrainingCaseHost ApplicationManager::trainingCaseHost()
{
    application::TrainingCaseHost host;
    host.store = [] { return ortivex::tutorial::sharedTutorialMediaStore(); };
    host.backendReady = [this] {
        return workspaceRuntime.workspace && workspaceRuntime.viewport && workspaceRuntime.fileManager
               && workspaceRuntime.toolContainer;
    };
    host.loadSample = [this](const std::string& path, const std::string& role) {
        if (workspaceRuntime.fileManager)
            workspaceRuntime.fileManager->loadMesh(path, "training", role);
    };
    host.compareTool = [this]() -> HeadCompareStepTool* {
        return workspaceRuntime.workspace ? workspaceRuntime.workspace->findChild<HeadCompareStepTool*>() : nullptr;
    };
    host.window = shellWindow.get();
    return host;
}

void ApplicationManager::startTrainingCase(const QString& workspaceName)
{
    application::startTrainingCase(trainingCaseHost(), workspaceName);
}

void ApplicationManager::prepareTrainingCompareSample()
{
    application::prepareTrainingCompareSample(trainingCaseHost());
}

void ApplicationManager::createWorkspaceBootstrap()
{
    application::WorkspaceBootstrapDependencies dependencies;
    dependencies.eventBus = eventBus;
    dependencies.shellWindow = shellWindow.get();
    dependencies.controllerHub = controllerHub.get();
    dependencies.infrastructure = infrastructure.get();
    dependencies.alignmentPersistence = alignmentPersistence.get();
    dependencies.patientsManager = patientsManager.get();
    dependencies.updateManager = updateManager.get();
    dependencies.toolSystem = toolSystem;
    dependencies.mainThreadDispatcherSlot = &mainThreadDispatcher;
    workspaceBootstrap
        = std::make_unique<application::WorkspaceBackendBootstrap>(&workspaceRuntime, std::move(dependencies));
}

void ApplicationManager::scheduleViewportPreparation()
{
    QmlBridge* bridge = QmlBridge::instance();
    if (bridge && bridge->backendConfigured() && !bridge->isAuthenticated()) {
        if (!preparationAfterSignIn)
            preparationAfterSignIn = QObject::connect(
                bridge, &QmlBridge::isAuthenticatedChanged, shellWindow.get(), [this](bool signedIn) {
                    if (!signedIn)
                        return;
                    QObject::disconnect(preparationAfterSignIn);
                    preparationAfterSignIn = {};
                    scheduleViewportPreparation();
                });
        return;
    }
    // Once the welcome page has been drawn and the start-up work has settled.
    QTimer::singleShot(kViewportPreparationDelayMs, shellWindow.get(), [this] {
        if (workspaceBootstrap)
            workspaceBootstrap->prepareWorkspaceAhead();
    });
}

void ApplicationManager::connectBridge()
{
    QmlBridge* bridge = QmlBridge::instance();
    if (!bridge)
        return;
    bridge->setUiScaleApplied(uiScalePercent);
    namespace patientid = ortivex::patientid;
    bridge->setPatientIdRules({[](const QString& language, const QString& value) {
                                   return patientid::isValid(patientid::kindForLanguage(language), value);
                               },
                               [](const QString& language, const QString& value) {
                                   return patientid::normalize(patientid::kindForLanguage(language), value);
                               }});
    const QFont baseFont = QApplication::font();
    const int startupScale = uiScalePercent;
    QObject::connect(bridge, &QmlBridge::uiScaleChanged, application.get(), [baseFont, startupScale](int percent) {
        QApplication::setFont(application::startup::rescaledApplicationFont(baseFont, startupScale, percent));
    });
    QObject::connect(bridge, &QmlBridge::measurementUnitChanged, ortivex::measure::UnitNotifier::instance(),
                     [] { ortivex::measure::notifyUnitChanged(); });
    // Every workspace window with a flow runs its guided tour over the tutorial
    // overlay; the tours mirror the shell's reduced motion.
    ortivex::tutorial::TutorialBootstrap::setInterfaceSettings(bridge);
    WorkspaceTemplate::setTutorialFactory(
        [](WorkspaceTemplate* host, std::shared_ptr<EventBus> bus, const QString& flowId) -> WorkspaceTutorial* {
            return new ortivex::tutorial::TutorialBootstrap(host, std::move(bus), flowId, host);
        });
    bridge->setGuidedTourReset([] { return ortivex::tutorial::TutorialBootstrap::resetGuidedTours(); });
    // Tutorial media come from the backend's bucket with the signed-in user's token.
    const SupabaseConfig& backend = SupabaseConfig::instance();
    ortivex::tutorial::setSharedTutorialMediaSource(
        {backend.baseUrl(), QString::fromUtf8(backend.anonKey()),
         [this] {
             UserManager* users = infrastructure ? infrastructure->userManager() : nullptr;
             return users ? QString::fromStdString(users->getCurrentUserAuthToken()) : QString();
         },
         [](const std::string& event, const std::map<std::string, std::string>& fields) {
             core::logging::LogManager::instance().log(event, fields);
         }});
    // Approvals and confirmations carry the name the shell shows as signed in.
    infrastructure::hsd::setCurrentUserNameSource([] {
        return QmlBridge::instance()->property("currentUser").toString().toStdString();
    });
}

void ApplicationManager::finishStartup()
{
    shellWindow->applySavedAppearance();
    updateManager = std::make_unique<UpdateManager>(shellWindow.get());
    createWorkspaceBootstrap();
    scheduleViewportPreparation();
    updateManager->enforceRegistryConsistency();
    updateManager->registerScheduledTask();
    updateManager->installClickToRunShortcuts();
    updateManager->checkOnLaunch();
    QmlBridge* bridge = QmlBridge::instance();
    if (bridge)
        bridge->startVersionGateCheck();
    if (infrastructure && infrastructure->authManager())
        infrastructure->authManager()->restoreSession();
    else if (bridge)
        bridge->clearSessionRestorePending();
}
