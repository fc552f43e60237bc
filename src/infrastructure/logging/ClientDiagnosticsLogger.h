#pragma once

#include "core/logging/ILogger.h"
#include "infrastructure/backend/SupabaseConfig.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class EventBus;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class UserManager;

/// Sink of the plain diagnostics rows: every info, warn and error event
/// becomes one row of the backend table `client_logs` naming the device, the
/// launch, the version, the platform and, when someone is signed in, the user.
///
/// Rows wait in memory (at most 500, the oldest dropped first) and go out in
/// batches of at most 100, with the signed-in user's access token as bearer
/// (the backend files them under that user's clinic and takes none from the
/// anonymous key): 8 s after the first queued row, at once from 50 rows on.
/// While nobody is signed in the rows wait; a sign-in sends them.
/// A network or server failure puts the batch back (the newest rows give way)
/// and retries after 30 s; a client error (4xx) drops the batch, and the
/// third in a row disables the logger for the rest of the run. Rows are never
/// persisted. Without a configured backend nothing is queued or sent.
///
/// The device id: the machine's unique id in hexadecimal, else the setting
/// `diag/deviceId`, made once as a new random UUID.
///
/// Threading: log runs on the log manager's worker and touches only the queue
/// and the kept user id (under a mutex) and constant fields; sending and replies on the thread the
/// object lives in (the main thread).
class ClientDiagnosticsLogger : public QObject, public core::logging::ILogger {
    Q_OBJECT
public:
    struct Options {
        /// The backend; unset: SupabaseConfig::instance().
        std::optional<SupabaseConfig> backend;
        /// The machine's unique id; unset: QSysInfo::machineUniqueId().
        std::function<QByteArray()> machineId;
        /// The signed-in user's access token, read on the logger's thread
        /// when a batch goes (empty: nobody signed in, the rows wait); unset:
        /// the user manager of followSignedInUser.
        std::function<QByteArray()> accessToken;
    };

    static constexpr int kMaxQueuedRows = 500;
    static constexpr int kBatchRows = 100;
    static constexpr int kSendNowRows = 50;
    static constexpr int kFlushDelayMs = 8000;
    static constexpr int kRetryDelayMs = 30000;
    static constexpr int kTransferTimeoutMs = 20000;

    /// `network`: used for the batches; null: an own one, child of the logger.
    explicit ClientDiagnosticsLogger(
        QObject* parent, QNetworkAccessManager* network = nullptr, Options options = {});
    /// Unregisters from the log manager; rows still queued are discarded.
    ~ClientDiagnosticsLogger() override;

    void log(const std::string& event, const std::map<std::string, std::string>& fields) override;
    bool isThreadSafe() const override { return true; }

    /// Follows the signed-in user of `users` (main thread only) through the
    /// sign-in and sign-out events on `bus`: the id is read on the thread
    /// that publishes them and kept for log, the access token is read from
    /// `users` when a batch goes, and a sign-in sends the waiting rows. Call once, before the logger is
    /// registered; the bus must outlive the logger, `users` must be subscribed
    /// before it.
    void followSignedInUser(EventBus* bus, const UserManager* users);
    /// The user id later rows carry (empty: none); any thread.
    void setSignedInUserId(const std::string& userId);

    QString deviceId() const { return m_deviceId; }
    QString launchId() const { return m_launchId; }
    /// Rows waiting to be sent (not counting a batch in flight).
    int queuedRows() const;
    bool isDisabled() const { return m_disabled.load(); }
    /// Whether a batch is in flight (main thread).
    bool isSending() const { return m_inFlight; }

    /// `text` cut to `limit` UTF-16 units plus an ellipsis when longer.
    static QString truncateText(const QString& text, int limit);

private:
    void scheduleSend(bool sendNow);
    void sendBatch();
    void onReplyFinished(QNetworkReply* reply);
    void startTimer(int ms);

    QString m_endpoint;
    QByteArray m_apiKey;
    std::function<QByteArray()> m_accessToken;
    QString m_deviceId;
    QString m_launchId;
    QString m_platform;
    QString m_appVersion;
    EventBus* m_bus = nullptr;
    std::vector<std::uint64_t> m_subscriptionIds;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_flushTimer = nullptr;
    mutable std::mutex m_mutex;
    std::deque<QJsonObject> m_queue;
    std::string m_userId; // guarded by m_mutex
    QList<QJsonObject> m_sentBatch;
    bool m_inFlight = false;
    int m_clientErrors = 0;
    std::atomic<bool> m_disabled {false};
};
