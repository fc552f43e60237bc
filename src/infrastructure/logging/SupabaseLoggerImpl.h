#pragma once

#include "core/logging/ILogger.h"
#include "infrastructure/backend/SupabaseConfig.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

class EventBus;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

/// The telemetry sink's contract: every entry handed to log goes to
/// sendEvent. Holds the bus the outcomes are published on (not owned, may be
/// null) and the user id given at construction.
class SupabaseLogger : public core::logging::ILogger {
public:
    SupabaseLogger(EventBus* bus, std::string defaultUserId);
    ~SupabaseLogger() override = default;

    void log(const std::string& event, const std::map<std::string, std::string>& fields) override;

    EventBus* getEventBus() const { return m_eventBus; }

protected:
    virtual void sendEvent(const std::string& event, const std::map<std::string, std::string>& fields) = 0;
    const std::string& defaultUserId() const { return m_defaultUserId; }

private:
    EventBus* m_eventBus = nullptr;
    std::string m_defaultUserId;
};

/// Telemetry rows for the backend's events table ("user_events"): every
/// entry above the debug level, while a user is signed in (a user id and a
/// session id), becomes one row {user_id, session_id, event_type,
/// client_event_id, timestamp, data} sent with the user's access token (the
/// anonymous key without one). A time-out, a temporary network failure or a
/// 5xx answer is retried at once, at most twice, as the same row (user,
/// session, timestamp and client event id fixed when first sent); every
/// row's outcome is published as LogDispatchSucceededEvent or
/// LogDispatchFailedEvent. Nothing is queued or persisted; without a
/// configured backend nothing is sent.
///
/// Threading: the log manager calls post from its worker; post queues the
/// entry to the thread the object lives in (the main thread), where log,
/// the providers, the requests and the publications run.
class SupabaseLoggerImpl : public QObject, public SupabaseLogger {
    Q_OBJECT
public:
    struct PendingEvent {
        std::string eventType;
        std::map<std::string, std::string> fields;
        int attempt = 0;
        std::string clientEventId;
        // Fixed when the entry is first sent; every attempt carries them.
        std::string userId;
        std::string sessionId;
        QString timestamp;
    };

    static constexpr int kMaxRetries = 2;

    /// `network`: used for every request and handled whole by the logger (no
    /// one else may use it); null: an own one. `backend` unset:
    /// SupabaseConfig::instance().
    SupabaseLoggerImpl(EventBus* bus, const std::string& userId, QObject* parent,
        QNetworkAccessManager* network = nullptr, std::optional<SupabaseConfig> backend = std::nullopt);
    /// Unregisters from the log manager first; replies still out are lost.
    ~SupabaseLoggerImpl() override;

    void log(const std::string& event, const std::map<std::string, std::string>& fields) override;
    bool isThreadSafe() const override { return false; }
    void post(std::function<void()> task) override;

    void setUserIdProvider(std::function<std::string()> provider);
    void setAuthTokenProvider(std::function<std::string()> provider);
    void setSessionIdProvider(std::function<std::string()> provider);

protected:
    void sendEvent(const std::string& event, const std::map<std::string, std::string>& fields) override;

private:
    void postEvent(PendingEvent pending);
    static QByteArray buildPayload(const PendingEvent& pending);
    QNetworkRequest buildRequest() const;
    void onReplyFinished(QNetworkReply* reply);
    void publishSuccess(const std::string& event, int attempt);
    void publishFailure(const std::string& event, int httpStatus, const std::string& error, int attempt);

    QNetworkAccessManager* m_network = nullptr;
    QByteArray m_baseUrl;
    QByteArray m_apiKey;
    QByteArray m_eventsTable;
    std::function<std::string()> m_authTokenProvider;
    std::function<std::string()> m_userIdProvider;
    std::function<std::string()> m_sessionIdProvider;
    QHash<QNetworkReply*, PendingEvent> m_pendingRequests;
};
