#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class AppShellWindow;
class AuthManager;
class AuthManagerImpl;
class ClientDiagnosticsLogger;
class CommandManager;
class EventBus;
class FileManager;
class HeadAlignmentHistoryManager;
class HeadAlignmentHistorySyncService;
class StorageManagerImpl;
class SupabaseLoggerImpl;
class UserManager;
namespace core::logging {
class EventLogAdapter;
}
namespace infrastructure::logging {
class FileLogger;
class SealedLogUploader;
}

/// The composition root of the backend side.
///
/// initialize creates, in a fixed order, the user manager, the
/// authentication, storage and alignment-history clients, the three log sinks
/// (diagnostics, telemetry, event-log file), the sealed-log uploader and the
/// event log adapter. It records the launch ("app_launch", "gpu_info"), an
/// unclean previous shutdown ("unclean_shutdown", from the session marker
/// AppData/session.lock), waiting crash dumps ("crash_report_pending") and
/// every 6 hours entries the log queue dropped ("log_queue_dropped").
///
/// The destructor reports the last dropped entries, flushes the log, removes
/// the sinks and the session marker (a clean shutdown) and deletes the
/// services in a fixed order.
///
/// Ownership: owns every service it creates; the services that take the shell
/// window as Qt parent must be deleted (with this object) before the window.
/// Threading: main thread.
class InfrastructureManager {
public:
    explicit InfrastructureManager(EventBus* bus);
    ~InfrastructureManager();
    InfrastructureManager(const InfrastructureManager&) = delete;
    InfrastructureManager& operator=(const InfrastructureManager&) = delete;

    /// Builds the services and records the launch; `shellWindow` may be null.
    void initialize(AppShellWindow* shellWindow);

    UserManager* userManager() const;
    /// The authentication client's interface, or null before initialize.
    AuthManager* authManager() const;

    /// Subscribes the services again after a workspace teardown cleared the
    /// workspace subscriptions; gives the history sync the workspace's services.
    void attachWorkspace(CommandManager* commandManager, FileManager* fileManager);

    /// AppData + "/session.lock".
    static QString sessionMarkerPath();
    /// AppData + "/ortivex_events.log".
    static QString eventLogPath();
    /// Number of files "crash_*.dmp" in `folder` (0 when it is missing).
    static int countCrashDumps(const QString& folder);

    /// Reports entries the log queue dropped since the last report: logs
    /// "log_queue_dropped" with "count" (the difference) and "scope" when the
    /// dropped count grew. One process-wide reported count is shared by the
    /// periodic check and the shutdown.
    class DroppedEntryReporter {
    public:
        void check(std::uint64_t droppedCount, const std::string& scope);
        std::uint64_t reported() const { return m_reported; }

    private:
        std::uint64_t m_reported = 0;
    };
    static DroppedEntryReporter& droppedEntryReporter();

private:
    void createBackendServices(AppShellWindow* shellWindow);
    void recordLaunch();
    void recordSessionAndCrashes();
    void startDroppedEntryWatch();
    void createSinks(AppShellWindow* shellWindow);
    void createUploader();

    EventBus* m_eventBus = nullptr;
    QPointer<AppShellWindow> m_shellWindow;
    std::unique_ptr<UserManager> m_userManager;
    std::unique_ptr<AuthManagerImpl> m_authManager;
    std::unique_ptr<StorageManagerImpl> m_storageManager;
    std::unique_ptr<HeadAlignmentHistoryManager> m_alignmentHistoryManager;
    std::unique_ptr<HeadAlignmentHistorySyncService> m_alignmentHistorySync;
    std::unique_ptr<SupabaseLoggerImpl> m_telemetryLogger;
    std::unique_ptr<ClientDiagnosticsLogger> m_diagnosticsLogger;
    std::unique_ptr<infrastructure::logging::SealedLogUploader> m_logUploader;
    std::unique_ptr<infrastructure::logging::FileLogger> m_fileLogger;
    std::unique_ptr<core::logging::EventLogAdapter> m_eventLogAdapter;
};
