/*
 * Turns log events into JSON rows, queues them in memory and posts them in batches to the
 * backend's client_logs table under the signed-in user's token. Logging only appends to the queue
 * under a mutex, then posts a call to the object's own thread, where the timer, the network and
 * the in-flight flag are used. One batch is in flight at a time; its reply decides whether the
 * rows are done, dropped or put back. Repeated client errors switch the logger off for the rest of
 * its life.
 */
#include "infrastructure/logging/ClientDiagnosticsLogger.h"

#include "core/EventBus.h"
#include "core/logging/LogManager.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/BackendRequest.h"
#include "infrastructure/backend/UserManager.h"
#include "ortivex/Version.h"
#include "scene/ShellEvents.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace {

// Both limits count QString units before the ellipsis, so a shortened name is 65 units long, not
// 64.
constexpr int kNameLimit = 64;
constexpr int kValueLimit = 512;

// Prefers the machine's own id in hex. Otherwise it creates a random id once and stores it in the
// settings, so later launches report the same device.
QString deviceIdFrom(const QByteArray& machineId)
{
    if (!machineId.isEmpty())
        return QString::fromLatin1(machineId.toHex());
    QSettings settings;
    const QString key = QStringLiteral("diag/deviceId");
    QString id = settings.value(key).toString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(key, id);
    }
    return id;
}

} // namespace

ClientDiagnosticsLogger::ClientDiagnosticsLogger(
    QObject* parent, QNetworkAccessManager* network, Options options)
    : QObject(parent)
    , m_network(network)
{
    const SupabaseConfig backend = options.backend ? *options.backend : SupabaseConfig::instance();
    // Without a base URL the endpoint stays empty, and log() then drops everything before building
    // a row.
    if (!backend.baseUrl().isEmpty())
        m_endpoint = backend.baseUrl() + QStringLiteral("/rest/v1/client_logs");
    m_apiKey = backend.anonKey();
    m_accessToken = std::move(options.accessToken);
    m_deviceId = deviceIdFrom(options.machineId ? options.machineId() : QSysInfo::machineUniqueId());
    m_launchId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_platform = QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::currentCpuArchitecture()
        + QStringLiteral(")");
    m_appVersion = QStringLiteral(ORTIVEX_VERSION_STRING);
    if (!m_network)
        m_network = new backendrequest::BackendNetwork(this);
    m_flushTimer = new QTimer(this);
    m_flushTimer->setObjectName(QStringLiteral("diagnosticsFlushTimer"));
    // Single shot: nothing is sent periodically, so each path that leaves rows waiting has to arm
    // the timer again or rely on a later log or login.
    m_flushTimer->setSingleShot(true);
    connect(m_flushTimer, &QTimer::timeout, this, &ClientDiagnosticsLogger::sendBatch);
}

ClientDiagnosticsLogger::~ClientDiagnosticsLogger()
{
    // Unregistered first, so that the manager stops handing events to an object being destroyed.
    // If no bus was ever followed, the id list is empty and the null m_bus is not touched.
    core::logging::LogManager::instance().unregisterLogger(this);
    for (const std::uint64_t id : m_subscriptionIds)
        m_bus->unsubscribe(id);
}

void ClientDiagnosticsLogger::followSignedInUser(EventBus* bus, const UserManager* users)
{
    // Only the first successful call counts; the users pointer is kept by the handlers and must
    // outlive them.
    if (!bus || !users || m_bus)
        return;
    m_bus = bus;
    const auto session = EventBus::SubscriptionLifetime::Session;
    if (!m_accessToken)
        m_accessToken = [users] { return QByteArray::fromStdString(users->getCurrentUserAuthToken()); };
    m_subscriptionIds.push_back(bus->subscribe<UserLoggedInEvent>(
        [this, users](UserLoggedInEvent&) {
            setSignedInUserId(users->getCurrentUserId());
            // Rows logged before login stay queued without a running timer once a send finds no
            // token, so login has to arm it again.
            QMetaObject::invokeMethod(
                this, [this] { scheduleSend(false); }, Qt::QueuedConnection);
        },
        session));
    m_subscriptionIds.push_back(bus->subscribe<LogoutRequestedEvent>(
        [this, users](LogoutRequestedEvent&) { setSignedInUserId(users->getCurrentUserId()); }, session));
    // Covers a user who was already signed in before the subscriptions existed.
    setSignedInUserId(users->getCurrentUserId());
}

void ClientDiagnosticsLogger::setSignedInUserId(const std::string& userId)
{
    std::lock_guard lock(m_mutex);
    m_userId = userId;
}

QString ClientDiagnosticsLogger::truncateText(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(limit) + QChar(0x2026);
}

int ClientDiagnosticsLogger::queuedRows() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_queue.size());
}

void ClientDiagnosticsLogger::log(const std::string& event, const std::map<std::string, std::string>& fields)
{
    if (m_disabled.load() || m_endpoint.isEmpty())
        return;
    const core::logging::LogLevel level = core::logging::LogManager::severityOf(event, fields);
    if (level == core::logging::LogLevel::Debug)
        return;

    QJsonObject row {{QStringLiteral("device_id"), m_deviceId}, {QStringLiteral("launch_id"), m_launchId},
        {QStringLiteral("app_version"), m_appVersion}, {QStringLiteral("platform"), m_platform},
        {QStringLiteral("severity"), QString::fromStdString(core::logging::LogManager::levelName(level))},
        {QStringLiteral("event_type"), truncateText(QString::fromStdString(event), kNameLimit)},
        {QStringLiteral("client_ts"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    // Copied under the lock because the id can change while another thread logs; the string work
    // then runs unlocked.
    std::string userId;
    {
        std::lock_guard lock(m_mutex);
        userId = m_userId;
    }
    if (!userId.empty())
        row.insert(QStringLiteral("user_id"), truncateText(QString::fromStdString(userId), kNameLimit));
    QJsonObject data;
    for (const auto& [name, value] : fields) {
        // The level already has its own severity column, so it is not repeated in the data.
        if (name == "severity" || name == "level")
            continue;
        data.insert(truncateText(QString::fromStdString(name), kNameLimit),
            truncateText(QString::fromStdString(value), kValueLimit));
    }
    if (!data.isEmpty())
        row.insert(QStringLiteral("data"), data);

    std::size_t queued = 0;
    {
        std::lock_guard lock(m_mutex);
        // A full queue loses its oldest rows to make room for the new one.
        while (m_queue.size() >= static_cast<std::size_t>(kMaxQueuedRows))
            m_queue.pop_front();
        m_queue.push_back(std::move(row));
        queued = m_queue.size();
    }
    const bool sendNow = queued >= static_cast<std::size_t>(kSendNowRows);
    // Queued because log() may run on another thread, while the timer and network belong to this
    // object's thread.
    QMetaObject::invokeMethod(
        this, [this, sendNow] { scheduleSend(sendNow); }, Qt::QueuedConnection);
}

void ClientDiagnosticsLogger::startTimer(int ms)
{
    // A running timer is left alone, so a steady stream of rows cannot keep pushing the send back.
    if (!m_flushTimer->isActive())
        m_flushTimer->start(ms);
}

void ClientDiagnosticsLogger::scheduleSend(bool sendNow)
{
    if (sendNow && !m_inFlight) {
        sendBatch();
        return;
    }
    // While a batch is in flight nothing is armed; onReplyFinished decides what follows.
    if (!m_disabled.load() && !m_inFlight)
        startTimer(kFlushDelayMs);
}

void ClientDiagnosticsLogger::sendBatch()
{
    if (m_disabled.load() || m_inFlight)
        return;
    // Rows are the signed-in user's clinic's: without a user they wait.
    const QByteArray token = m_accessToken ? m_accessToken() : QByteArray();
    if (token.isEmpty())
        return;
    QJsonArray batch;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            return;
        // Rows are moved to m_sentBatch as well as to the JSON, so a failed post can put them
        // back.
        m_sentBatch.clear();
        while (!m_queue.empty() && m_sentBatch.size() < kBatchRows) {
            m_sentBatch.append(m_queue.front());
            batch.append(m_queue.front());
            m_queue.pop_front();
        }
    }
    QNetworkRequest request
        = backendrequest::jsonRequest(QUrl(m_endpoint), m_apiKey, token, kTransferTimeoutMs);
    request.setRawHeader("Prefer", "return=minimal");
    m_inFlight = true;
    QNetworkReply* reply = m_network->post(request, QJsonDocument(batch).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

void ClientDiagnosticsLogger::onReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    m_inFlight = false;
    // Without an HTTP response the attribute is empty and the status is 0, which leads to the
    // retry below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError) {
        m_clientErrors = 0;
        m_sentBatch.clear();
        if (queuedRows() > 0 && !m_disabled.load())
            startTimer(kFlushDelayMs);
        return;
    }
    if (status >= 400 && status <= 499) {
        m_sentBatch.clear();
        // The test uses the count before the increment: the first and second client errors see 0
        // and 1, the third sees 2 and disables logging. Only a success resets the count.
        if (m_clientErrors++ >= 2)
            m_disabled.store(true);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Walks backwards to keep the order: batch a, b before queue c pushes b, then a, giving a,
        // b, c.
        for (auto it = m_sentBatch.crbegin(); it != m_sentBatch.crend(); ++it)
            m_queue.push_front(*it);
        // Trims from the back, so here the newest rows give way, unlike in log().
        while (m_queue.size() > static_cast<std::size_t>(kMaxQueuedRows))
            m_queue.pop_back();
    }
    m_sentBatch.clear();
    startTimer(kRetryDelayMs);
}
