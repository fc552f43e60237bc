/*
 * Builds, connects and takes down the backend clients, the log sinks and the log uploader.
 * initialize creates the clients and the diagnostics sink first, records the launch and how the
 * previous session ended, then adds the telemetry and file sinks and the uploader that works on
 * the finished log files. Later objects hold raw pointers to earlier ones, so the destructor first
 * cuts the callbacks and then deletes users before what they use. attachWorkspace can be called
 * for each new workspace to renew the event subscriptions, and does nothing before initialize.
 */
#include "app/InfrastructureManager.h"

#include "core/io/AtomicFileWrite.h"
#include "core/logging/LogManager.h"
#include "infrastructure/backend/AuthManagerImpl.h"
#include "infrastructure/backend/HeadAlignmentHistoryManager.h"
#include "infrastructure/backend/HeadAlignmentHistorySyncService.h"
#include "infrastructure/backend/StorageManagerImpl.h"
#include "infrastructure/backend/SupabaseConfig.h"
#include "infrastructure/backend/UserManager.h"
#include "infrastructure/diagnostics/SystemInfoCollector.h"
#include "infrastructure/diagnostics/VtkErrorFunnel.h"
#include "infrastructure/logging/ClientDiagnosticsLogger.h"
#include "infrastructure/logging/EventLogAdapter.h"
#include "infrastructure/logging/FileLogger.h"
#include "infrastructure/logging/SealedLogUploader.h"
#include "infrastructure/logging/SupabaseLoggerImpl.h"
#include "ortivex/Version.h"
#include "scene/Lang.h"
#include "shell/AppShellWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimer>

namespace {

constexpr int kDroppedEntryCheckIntervalMs = 21600000; // 6 hours
constexpr int kUploadBeforeCloseTimeoutMs = 15000;

core::logging::LogManager& logManager()
{
    return core::logging::LogManager::instance();
}

// ORTIVEX_LOG_UPLOAD_INTERVAL_MS (1000 up to the one-minute default) makes
// the uploader scan, finish the active file and upload that often, so a
// session's finished files reach the backend within seconds (tests of the
// running program); any other value keeps the defaults.
void applyUploadIntervalOverride(infrastructure::logging::SealedLogUploader::Config& config)
{
    // `ok` turns false when the variable is unset or is not an integer, so both cases keep the
    // defaults.
    bool ok = false;
    const int interval = qEnvironmentVariableIntValue("ORTIVEX_LOG_UPLOAD_INTERVAL_MS", &ok);
    // The upper bound is the configured scan interval, so the override can only shorten it; it has
    // to be read before the assignments below replace it. A value of 5000 sets all four times to
    // five seconds, while 500 changes nothing.
    if (!ok || interval < 1000 || interval > config.scanIntervalMs)
        return;
    config.firstScanMs = interval;
    config.scanIntervalMs = interval;
    config.activeFileAgeMs = interval;
    config.activeFileAgeAfterRotationMs = interval;
}

} // namespace

InfrastructureManager::InfrastructureManager(EventBus* bus)
    : m_eventBus(bus)
{
}

InfrastructureManager::~InfrastructureManager()
{
    // Comes before the flush and while the sinks are still registered, so this last entry can go
    // out with the others.
    droppedEntryReporter().check(logManager().droppedCount(), "shutdown");
    logManager().flush();
    // The log manager was given raw pointers, so each sink is taken out before its object is
    // deleted further down.
    logManager().unregisterLogger(m_telemetryLogger.get());
    logManager().unregisterLogger(m_diagnosticsLogger.get());
    if (m_fileLogger) {
        logManager().unregisterLogger(m_fileLogger.get());
        // This callback and the window's close handler both hold a raw pointer to the uploader, so
        // both are emptied before it is deleted.
        m_fileLogger->setFileFinalizedCallback({});
    }
    if (m_shellWindow)
        m_shellWindow->setBeforeCloseHandler({});
    // Goes before the file logger and the user manager, because its rotate, current file and token
    // functions call into them.
    m_logUploader.reset();
    // Removing the marker is what makes this shutdown count as clean. A process that ends without
    // reaching this line leaves the file for the next start to find.
    QFile::remove(sessionMarkerPath());

    // From here on, users go before what they use: telemetry asks the user manager for ids and
    // tokens, and storage holds both the authentication and the user manager, so the user manager
    // goes last.
    m_eventLogAdapter.reset();
    m_fileLogger.reset();
    m_diagnosticsLogger.reset();
    m_telemetryLogger.reset();
    m_alignmentHistorySync.reset();
    m_alignmentHistoryManager.reset();
    m_storageManager.reset();
    m_authManager.reset();
    m_userManager.reset();
    m_shellWindow.clear();
}

void InfrastructureManager::initialize(AppShellWindow* shellWindow)
{
    // Must stay first: it registers the diagnostics sink, so the launch and crash entries that
    // follow already have a sink, and createSinks and createUploader use the objects made here.
    createBackendServices(shellWindow);
    recordLaunch();
    infrastructure::diagnostics::installVtkErrorFunnel();
    recordSessionAndCrashes();
    startDroppedEntryWatch();
    createSinks(shellWindow);
    createUploader();

    m_shellWindow = shellWindow;
    if (m_shellWindow) {
        // Captured as a raw pointer, since the handler lives in the window; the destructor empties
        // the handler before the uploader goes.
        infrastructure::logging::SealedLogUploader* uploader = m_logUploader.get();
        m_shellWindow->setBeforeCloseHandler([uploader](std::function<void()> done) {
            uploader->uploadBeforeClose(std::move(done), kUploadBeforeCloseTimeoutMs);
        });
    }
    // These subscriptions wait until the services and sinks exist. The history sync is not
    // subscribed here, because it first needs the file manager that attachWorkspace brings.
    m_eventLogAdapter = std::make_unique<core::logging::EventLogAdapter>(m_eventBus);
    m_eventLogAdapter->initializeSubscriptions();
    m_storageManager->subscribeToEvents();
    m_alignmentHistoryManager->subscribeToEvents();
}

void InfrastructureManager::createBackendServices(AppShellWindow* shellWindow)
{
    // Created first because the storage, history and diagnostics objects below are given its
    // pointer.
    m_userManager = std::make_unique<UserManager>(m_eventBus);
    m_authManager = std::make_unique<AuthManagerImpl>(m_eventBus, shellWindow);
    m_storageManager
        = std::make_unique<StorageManagerImpl>(m_eventBus, m_authManager.get(), m_userManager.get(), shellWindow);
    m_alignmentHistoryManager
        = std::make_unique<HeadAlignmentHistoryManager>(m_eventBus, m_userManager.get(), shellWindow);
    m_alignmentHistorySync = std::make_unique<HeadAlignmentHistorySyncService>(m_eventBus, shellWindow);

    m_diagnosticsLogger = std::make_unique<ClientDiagnosticsLogger>(shellWindow);
    m_diagnosticsLogger->followSignedInUser(m_eventBus, m_userManager.get());
    logManager().registerLogger(m_diagnosticsLogger.get(), false);
}

void InfrastructureManager::recordLaunch()
{
    logManager().log("app_launch", {{"version", ORTIVEX_VERSION_STRING},
                                    {"os", QSysInfo::prettyProductName().toStdString()},
                                    {"arch", QSysInfo::currentCpuArchitecture().toStdString()}});
    logManager().log("gpu_info", infrastructure::diagnostics::SystemInfoCollector::collect());
}

void InfrastructureManager::recordSessionAndCrashes()
{
    QDir().mkpath(appDataDirectory());
    const QString marker = sessionMarkerPath();
    // The check must precede the write below, or this session's own marker would be taken for one
    // left behind. Only the file's existence matters; it is written empty.
    if (QFileInfo::exists(marker))
        logManager().log("unclean_shutdown", {});
    // Without the marker the next start cannot tell an unclean shutdown.
    if (!ortivex::io::writeFileAtomically(marker, QByteArray()))
        logManager().log("session_marker_not_written", {});

    // Dumps are looked for in the feedback folder beside the executable and only counted here,
    // neither read nor removed.
    const int crashDumps = countCrashDumps(QCoreApplication::applicationDirPath() + QStringLiteral("/feedback"));
    if (crashDumps > 0)
        logManager().log("crash_report_pending", {{"count", std::to_string(crashDumps)}});
}

void InfrastructureManager::startDroppedEntryWatch()
{
    // Belongs to the application, so it can outlive this object. That works because the callback
    // captures nothing and uses only the process-wide reporter and log manager.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kDroppedEntryCheckIntervalMs);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [] { droppedEntryReporter().check(logManager().droppedCount(), "periodic"); });
    timer->start();
}

void InfrastructureManager::createSinks(AppShellWindow* shellWindow)
{
    UserManager* users = m_userManager.get();
    m_telemetryLogger = std::make_unique<SupabaseLoggerImpl>(
        m_eventBus, users ? users->getCurrentUserId() : std::string(), shellWindow);
    // The providers ask the user manager at each call, so a sign-in after startup is picked up;
    // the id given to the constructor above is just the one known at this moment.
    m_telemetryLogger->setUserIdProvider([users] { return users ? users->getCurrentUserId() : std::string(); });
    m_telemetryLogger->setAuthTokenProvider(
        [users] { return users ? users->getCurrentUserAuthToken() : std::string(); });
    m_telemetryLogger->setSessionIdProvider(
        [users] { return users ? users->getCurrentSessionId() : std::string(); });
    logManager().registerLogger(m_telemetryLogger.get(), false);
    logManager().setLevel(core::logging::LogLevel::Debug);

    // The folder has to exist before the log file can be created in it; mkpath also succeeds when
    // it is already there.
    QDir().mkpath(appDataDirectory());
    m_fileLogger = std::make_unique<infrastructure::logging::FileLogger>(eventLogPath().toUtf8().toStdString());
    logManager().registerLogger(m_fileLogger.get(), true);
}

void InfrastructureManager::createUploader()
{
    const SupabaseConfig& backend = SupabaseConfig::instance();
    // Captured unchecked by the functions below, so createSinks must have run before.
    infrastructure::logging::FileLogger* fileLogger = m_fileLogger.get();
    infrastructure::logging::SealedLogUploader::Config config;
    config.logFolder = appDataDirectory();
    // Derived from the log path, so the two names stay in step: ortivex_events.log gives the
    // prefix "ortivex_events".
    config.filePrefix = QFileInfo(eventLogPath()).completeBaseName();
    config.deviceId = m_diagnosticsLogger ? m_diagnosticsLogger->deviceId() : QString();
    if (!backend.baseUrl().isEmpty())
        config.uploadUrl = backend.baseUrl() + QStringLiteral("/storage/v1/object/client-logs");
    config.apiKey = backend.anonKey();
    const UserManager* users = m_userManager.get();
    // Fetched at each call and not stored, because the token changes with the signed-in user. With
    // nobody to ask, it is an empty byte array.
    config.accessToken = [users] {
        return users ? QByteArray::fromStdString(users->getCurrentUserAuthToken()) : QByteArray();
    };
    config.rotate = [fileLogger](qint64 ms) { return fileLogger->rotateIfOlderThan(ms); };
    config.currentFile = [fileLogger] { return QString::fromStdString(fileLogger->currentFilePath()); };
    // Has to follow the defaults it compares with and precede the move of `config` into the
    // uploader.
    applyUploadIntervalOverride(config);
    m_logUploader = std::make_unique<infrastructure::logging::SealedLogUploader>(std::move(config));

    infrastructure::logging::SealedLogUploader* uploader = m_logUploader.get();
    // A finished log file asks for a scan at once instead of waiting for the next interval.
    m_fileLogger->setFileFinalizedCallback([uploader] { uploader->requestScan(); });
    m_logUploader->start();
}

void InfrastructureManager::attachWorkspace(CommandManager* commandManager, FileManager* fileManager)
{
    if (m_storageManager)
        m_storageManager->subscribeToEvents();
    if (m_alignmentHistoryManager)
        m_alignmentHistoryManager->subscribeToEvents();
    if (m_alignmentHistorySync) {
        // The services are handed over before subscribing, so an event that arrives right after
        // finds them set.
        m_alignmentHistorySync->setFileManager(commandManager, fileManager);
        m_alignmentHistorySync->subscribeToEvents();
    }
    if (m_eventLogAdapter)
        m_eventLogAdapter->initializeSubscriptions();
}

UserManager* InfrastructureManager::userManager() const
{
    return m_userManager.get();
}

AuthManager* InfrastructureManager::authManager() const
{
    return m_authManager.get();
}

QString InfrastructureManager::sessionMarkerPath()
{
    return appDataDirectory() + QStringLiteral("/session.lock");
}

QString InfrastructureManager::eventLogPath()
{
    return appDataDirectory() + QStringLiteral("/ortivex_events.log");
}

int InfrastructureManager::countCrashDumps(const QString& folder)
{
    // Hidden files count too. A missing folder gives an empty list and so 0.
    return static_cast<int>(
        QDir(folder).entryList({QStringLiteral("crash_*.dmp")}, QDir::Files | QDir::Hidden).size());
}

void InfrastructureManager::DroppedEntryReporter::check(std::uint64_t droppedCount, const std::string& scope)
{
    // Compares running totals: 5 and then 8 dropped entries log counts of 5 and 3, and a third
    // check at 8 logs nothing. The test also keeps the unsigned subtraction from wrapping.
    if (droppedCount <= m_reported)
        return;
    logManager().log("log_queue_dropped", {{"count", std::to_string(droppedCount - m_reported)}, {"scope", scope}});
    m_reported = droppedCount;
}

InfrastructureManager::DroppedEntryReporter& InfrastructureManager::droppedEntryReporter()
{
    // One instance for the whole process, so entries already reported by the timer are not
    // reported again at shutdown.
    static DroppedEntryReporter reporter;
    return reporter;
}
