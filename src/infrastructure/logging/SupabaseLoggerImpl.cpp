/*
 * Turns log entries into one-row JSON posts and announces on the event bus how they ended. An
 * entry passes the level filter in log, is stamped with user, session, id and time in sendEvent,
 * and goes out through postEvent, which files it under its reply pointer. The network manager's
 * finished signal leads to onReplyFinished, which takes the entry back out and either publishes
 * the outcome or passes it to postEvent again. The pending hash is the state shared by sending and
 * finishing.
 */
#include "infrastructure/logging/SupabaseLoggerImpl.h"

#include "core/EventBus.h"
#include "core/logging/LogManager.h"
#include "infrastructure/backend/BackendRequest.h"
#include "infrastructure/logging/LogDispatchEvents.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUuid>

namespace {

const char* const kEventTypeProperty = "ortivex_event_type";

// The status is 0 when no HTTP answer arrived, so then the error code alone decides. A 503 is
// worth another attempt, a 401 is final.
bool isTransient(QNetworkReply::NetworkError error, int status)
{
    return error == QNetworkReply::TimeoutError || error == QNetworkReply::TemporaryNetworkFailureError
        || error == QNetworkReply::NetworkSessionFailedError || (status >= 500 && status <= 599);
}

} // namespace

SupabaseLogger::SupabaseLogger(EventBus* bus, std::string defaultUserId)
    : m_eventBus(bus)
    , m_defaultUserId(std::move(defaultUserId))
{
}

void SupabaseLogger::log(const std::string& event, const std::map<std::string, std::string>& fields)
{
    sendEvent(event, fields);
}

SupabaseLoggerImpl::SupabaseLoggerImpl(EventBus* bus, const std::string& userId, QObject* parent,
    QNetworkAccessManager* network, std::optional<SupabaseConfig> backend)
    : QObject(parent)
    , SupabaseLogger(bus, userId)
    , m_network(network)
{
    const SupabaseConfig config = backend ? *backend : SupabaseConfig::instance();
    m_baseUrl = config.baseUrl().toUtf8();
    m_apiKey = config.anonKey();
    m_eventsTable = config.eventsTable().toUtf8();
    if (!m_network)
        m_network = new backendrequest::BackendNetwork(this);
    connect(m_network, &QNetworkAccessManager::finished, this, &SupabaseLoggerImpl::onReplyFinished);
}

SupabaseLoggerImpl::~SupabaseLoggerImpl()
{
    core::logging::LogManager::instance().unregisterLogger(this);
}

void SupabaseLoggerImpl::post(std::function<void()> task)
{
    // The queued connection defers the task even for a caller already in this thread. It runs once
    // that thread's event loop gets to it.
    if (task)
        QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void SupabaseLoggerImpl::log(const std::string& event, const std::map<std::string, std::string>& fields)
{
    // Debug entries are dropped here because sendEvent does not look at the level.
    if (core::logging::LogManager::severityOf(event, fields) == core::logging::LogLevel::Debug)
        return;
    sendEvent(event, fields);
}

void SupabaseLoggerImpl::setUserIdProvider(std::function<std::string()> provider)
{
    m_userIdProvider = std::move(provider);
}

void SupabaseLoggerImpl::setAuthTokenProvider(std::function<std::string()> provider)
{
    m_authTokenProvider = std::move(provider);
}

void SupabaseLoggerImpl::setSessionIdProvider(std::function<std::string()> provider)
{
    m_sessionIdProvider = std::move(provider);
}

void SupabaseLoggerImpl::sendEvent(const std::string& event, const std::map<std::string, std::string>& fields)
{
    // A provider replaces the default id entirely: when it answers with an empty string nothing is
    // sent, and the default is not used instead.
    const std::string userId = m_userIdProvider ? m_userIdProvider() : defaultUserId();
    if (userId.empty())
        return;
    // There is no default session, so nothing is sent until a session provider is set.
    const std::string sessionId = m_sessionIdProvider ? m_sessionIdProvider() : std::string();
    if (sessionId.empty() || !m_network || m_baseUrl.isEmpty())
        return;
    postEvent(
        PendingEvent {event, fields, 0, QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(),
            userId, sessionId, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
}

void SupabaseLoggerImpl::postEvent(PendingEvent pending)
{
    QNetworkReply* reply = m_network->post(buildRequest(), buildPayload(pending));
    if (!reply) {
        publishFailure(pending.eventType, 0, "Unable to allocate network reply", pending.attempt);
        return;
    }
    // Lets onReplyFinished name the event of a reply that has no entry in the hash. It has to be
    // set before the next line moves the entry away.
    reply->setProperty(kEventTypeProperty, QString::fromStdString(pending.eventType));
    m_pendingRequests.insert(reply, std::move(pending));
}

QByteArray SupabaseLoggerImpl::buildPayload(const PendingEvent& pending)
{
    QJsonObject data;
    // Field values stay JSON strings: a value of 42 is sent as "42".
    for (const auto& [name, value] : pending.fields)
        data.insert(QString::fromStdString(name), QString::fromStdString(value));
    const QJsonObject row {{QStringLiteral("user_id"), QString::fromStdString(pending.userId)},
        {QStringLiteral("session_id"), QString::fromStdString(pending.sessionId)},
        {QStringLiteral("event_type"), QString::fromStdString(pending.eventType)},
        {QStringLiteral("client_event_id"), QString::fromStdString(pending.clientEventId)},
        {QStringLiteral("timestamp"), pending.timestamp}, {QStringLiteral("data"), data}};
    return QJsonDocument(QJsonArray {row}).toJson(QJsonDocument::Compact);
}

QNetworkRequest SupabaseLoggerImpl::buildRequest() const
{
    // Asked anew for every attempt, so a retry can carry a newer token than the first post did.
    const std::string token = m_authTokenProvider ? m_authTokenProvider() : std::string();
    QNetworkRequest request
        = backendrequest::jsonRequest(QUrl(QString::fromUtf8(m_baseUrl + "/rest/v1/" + m_eventsTable)),
            m_apiKey, token.empty() ? m_apiKey : QByteArray::fromStdString(token));
    // Asks the REST service to answer without echoing the inserted row.
    request.setRawHeader("Prefer", "return=minimal");
    return request;
}

void SupabaseLoggerImpl::onReplyFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    PendingEvent pending;
    if (const auto it = m_pendingRequests.find(reply); it != m_pendingRequests.end()) {
        pending = std::move(it.value());
        // Erased before any retry, so the hash holds no key for a reply that is about to be
        // deleted.
        m_pendingRequests.erase(it);
    } else {
        pending.eventType = reply->property(kEventTypeProperty).toString().toStdString();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError) {
        publishSuccess(pending.eventType, pending.attempt);
    } else if (!pending.eventType.empty() && pending.attempt < kMaxRetries
        && isTransient(reply->error(), status)) {
        // Attempts count from 0: after failures at 0 and 1 the entry is posted again, and a
        // failure at 2 is published. That makes at most three posts per entry.
        ++pending.attempt;
        postEvent(std::move(pending));
    } else {
        publishFailure(pending.eventType, status, backendrequest::failureText(reply).toStdString(), pending.attempt);
    }
    // Deletion is deferred because the reply is still in use by the signal that led here. A retry
    // has a reply of its own.
    reply->deleteLater();
}

void SupabaseLoggerImpl::publishSuccess(const std::string& event, int attempt)
{
    if (EventBus* bus = getEventBus())
        bus->publish(LogDispatchSucceededEvent {event, attempt});
}

void SupabaseLoggerImpl::publishFailure(
    const std::string& event, int httpStatus, const std::string& error, int attempt)
{
    if (EventBus* bus = getEventBus())
        bus->publish(LogDispatchFailedEvent {event, attempt, httpStatus, error});
}
