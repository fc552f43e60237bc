/*
 * Signs users in against the backend, restores a stored session at start-up and keeps the access
 * token fresh until sign-out. Each request goes out through one of two network managers, with or
 * without the proxy, and its reply carries its context as properties to handleLoginReply, which
 * picks the handler by kind. A token answer leads to a membership query, and that query's outcome
 * decides whether establishSession or failSignIn ends the attempt. Two counters tell late replies
 * from current ones: one moves with each new or ended session, the other only when a session is
 * cleared. Background renewals run beside this path, with their own reply handler and back-off.
 */
#include "infrastructure/backend/AuthManagerImpl.h"

#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/BackendRequest.h"
#include "infrastructure/backend/User.h"
#include "ortivex/Version.h"
#include "scene/Lang.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// What a reply answers (property "ortivex_request_kind").
enum RequestKind : int {
    // Zero is also what a missing property reads as, so a reply nobody marked would be handled as
    // a sign-in. Every request sent here therefore sets its kind.
    kSignIn = 0,
    kRestoreRefresh = 1,
    kLogout = 2,
    kMemberships = 3,
    kBackgroundRefresh = 4,
};

// Names of the dynamic properties that carry a request's context on its reply, so that handlers
// and repeats need not rely on members that may have changed meanwhile.
const char* const kKindProperty = "ortivex_request_kind";
const char* const kNoProxyProperty = "ortivex_no_proxy_attempt";
const char* const kRefreshTokenProperty = "ortivex_refresh_token";
const char* const kAccessTokenProperty = "ortivex_access_token";
const char* const kUserIdProperty = "ortivex_user_id";
const char* const kUserEmailProperty = "ortivex_user_email";
const char* const kWasRefreshProperty = "ortivex_was_refresh";
const char* const kSessionGenerationProperty = "ortivex_session_generation";
const char* const kLogoutGenerationProperty = "ortivex_logout_generation";

const QString kPasswordGrantPath = QStringLiteral("/auth/v1/token?grant_type=password");
const QString kRefreshGrantPath = QStringLiteral("/auth/v1/token?grant_type=refresh_token");
// Records which application version stored the refresh token. It is written along with the token
// at sign-in, removed by clearSession and compared by restoreSession.
const QString kSessionVersionKey = QStringLiteral("auth/sessionAppVersion");
const QString kAppVersion = QStringLiteral(ORTIVEX_VERSION_STRING);

// The tick only checks whether a renewal is due; the due time itself is m_refreshAt. A renewal can
// thus start up to 30 seconds after it.
constexpr int kRefreshTickMs = 30000;
constexpr int kMembershipTimeoutMs = 30000;
constexpr int kBackgroundRefreshTimeoutMs = 20000;
constexpr int kFirstRestoreRetryMs = 5000;
constexpr int kOfflineHintMs = 8000;
constexpr int kLastRestoreRetryMs = 300000;
// Seconds, used when neither the answer nor the token itself tells how long the token lives.
constexpr qint64 kDefaultLifetime = 3600;
constexpr qint64 kStaleAfterSeconds = 60;

// One row of the membership answer, flattened. The name and the state stay empty when the row
// brings no clinic object.
struct ClinicMembership {
    QString tenantId;
    QString clinicName;
    QString approvalState;
    QStringList roles;
};

// The two approval states that keep a clinic from being chosen at sign-in. They are compared with
// the text the server sends, so they must not be translated.
const QString kAwaitingApproval = QStringLiteral("beklemede");
const QString kRejected = QStringLiteral("reddedildi");

// Yields an empty object for anything that is not a JSON object, so that callers can look up
// fields without checking first.
QJsonObject jsonObject(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

/// Whether the token endpoint refused the grant itself (a wrong password, a
/// used, revoked or unknown refresh token), as opposed to a failure on the
/// way: only such an answer may end a session.
bool isRefusedGrant(const QNetworkReply* reply, const QByteArray& body)
{
    // Reads as 0 when no HTTP answer arrived, so a connection failure is never taken for a
    // refusal.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 400 && status != 401)
        return false;
    const QJsonObject answer = jsonObject(body);
    // The code may stand in either field. A 400 with "invalid_grant" in "error" is a refusal; a
    // 400 with an HTML page parses to an empty object, matches nothing and counts as a passing
    // failure.
    for (const char* field : {"error", "error_code"}) {
        const QString code = answer.value(QLatin1String(field)).toString();
        if (code == QLatin1String("invalid_grant") || code.startsWith(QLatin1String("refresh_token_"))
            || code == QLatin1String("session_not_found") || code == QLatin1String("invalid_credentials"))
            return true;
    }
    return false;
}

// Keeps the order of the rows, which the query sorts by creation time; handleMembershipsReply
// relies on it to pick the oldest usable clinic. Rows without a tenant id are skipped, so the
// result can be empty although rows came.
std::vector<ClinicMembership> collectMemberships(const QJsonArray& rows)
{
    std::vector<ClinicMembership> memberships;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString tenantId = row.value(QStringLiteral("tenant_id")).toString();
        if (tenantId.isEmpty())
            continue;
        const QJsonValue embedded = row.value(QStringLiteral("ops_tenants"));
        QJsonObject tenant = embedded.toObject();
        // The embedded clinic may come as an object or as an array holding one. Both {"ad": "A"}
        // and [{"ad": "A"}] give the name A.
        if (embedded.isArray() && embedded.toArray().at(0).isObject())
            tenant = embedded.toArray().at(0).toObject();
        ClinicMembership membership {tenantId, tenant.value(QStringLiteral("ad")).toString(),
            tenant.value(QStringLiteral("abonelik")).toString(), {}};
        for (const QJsonValue& role : row.value(QStringLiteral("roller")).toArray()) {
            if (!role.toString().isEmpty())
                membership.roles.append(role.toString());
        }
        memberships.push_back(std::move(membership));
    }
    return memberships;
}

} // namespace

AuthManagerImpl::AuthManagerImpl(EventBus* eventBus, QObject* parent, AuthClientSeams seams)
    : QObject(parent)
    , AuthManager(eventBus)
    , m_tokenStore(this, std::move(seams.keychain))
    , m_clock(std::move(seams.clock))
    , m_restoreTimeoutMs(seams.restoreTimeoutMs)
    , m_signInTimeoutMs(seams.signInTimeoutMs)
{
    // Only the interval is set here; establishSession starts the timer once there is a session
    // with a refresh token.
    m_refreshTimer.setInterval(kRefreshTickMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &AuthManagerImpl::onRefreshTimer);
    m_restoreRetry.setSingleShot(true);
    connect(&m_restoreRetry, &QTimer::timeout, this, &AuthManagerImpl::onRestoreRetry);
    // The second manager exists because the proxy is a setting of the manager, not of a request:
    // choosing the route means choosing the manager.
    m_noProxyNetwork.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    const SupabaseConfig& config = seams.config ? *seams.config : SupabaseConfig::instance();
    m_baseUrl = config.baseUrl();
    m_apiKey = QString::fromUtf8(config.anonKey());
    // Both managers report to the same handler, which tells the replies apart by their properties
    // alone.
    connect(&m_network, &QNetworkAccessManager::finished, this, &AuthManagerImpl::handleLoginReply);
    connect(&m_noProxyNetwork, &QNetworkAccessManager::finished, this, &AuthManagerImpl::handleLoginReply);
    // Earlier builds kept password hashes of accounts on this computer there;
    // sign-in now goes to the clinic backend, so they must not linger.
    QSettings().remove(QStringLiteral("auth/localAccounts"));
}

AuthManagerImpl::~AuthManagerImpl()
{
    // Replies aborted while the managers go are not answered any more.
    disconnect(&m_network, nullptr, this, nullptr);
    disconnect(&m_noProxyNetwork, nullptr, this, nullptr);
}

// Seconds since the epoch, from the injected clock when there is one. The renewal times are all
// kept in this unit.
qint64 AuthManagerImpl::now() const
{
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

void AuthManagerImpl::publishLoginFailed(const QString& message)
{
    if (EventBus* bus = getEventBus())
        bus->publish(LoginFailedEvent {message.toStdString()});
}

void AuthManagerImpl::publishRestoreFinished()
{
    if (EventBus* bus = getEventBus())
        bus->publish(SessionRestoreFinishedEvent {false});
}

// The bearer is the API key for the token grants and the user's own access token for the logout.
// The path is appended to the base URL as it stands, so it must begin with a slash.
QNetworkReply* AuthManagerImpl::postJson(
    const QString& path, const QString& bearer, const QByteArray& body, bool noProxy, int transferTimeoutMs)
{
    const QNetworkRequest request = backendrequest::jsonRequest(
        QUrl(m_baseUrl + path), m_apiKey.toUtf8(), bearer.toUtf8(), transferTimeoutMs);
    return manager(noProxy).post(request, body);
}

// Stamps the reply with the logout count at sending, which handleLoginReply later compares with
// the current one. Background renewals are not stamped here: they follow the session count
// instead.
void AuthManagerImpl::tag(QNetworkReply* reply, int kind, bool noProxy) const
{
    reply->setProperty(kKindProperty, kind);
    reply->setProperty(kNoProxyProperty, noProxy);
    reply->setProperty(kLogoutGenerationProperty, QVariant::fromValue(m_logoutGeneration));
}

// ---- sign-in ----------------------------------------------------------------

void AuthManagerImpl::login(const std::string& email, const std::string& password)
{
    if (!configured()) {
        publishLoginFailed(Lang::tr("sys_auth_no_clinic_server"));
        return;
    }
    // A sign-in by hand replaces a stored session that waits for the server.
    m_restoreRetry.stop();
    // An empty token also turns a retry that still fires into a no-op, as onRestoreRetry checks
    // it.
    m_restoreToken.clear();
    sendPasswordGrant(QString::fromStdString(email), QString::fromStdString(password), m_preferNoProxy);
}

void AuthManagerImpl::sendPasswordGrant(const QString& email, const QString& password, bool noProxy)
{
    // The password lives only in the request body: once it is sent, nothing
    // of the client holds it, and it is never sent a second time.
    const QJsonObject body {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    QNetworkReply* reply = postJson(kPasswordGrantPath, m_apiKey,
        QJsonDocument(body).toJson(QJsonDocument::Indented), noProxy, m_signInTimeoutMs);
    tag(reply, kSignIn, noProxy);
}

// Single entry for the replies of both managers. The order of the checks matters: background
// renewals first, then replies outdated by a sign-out, then errors, and only then the answers by
// kind.
void AuthManagerImpl::handleLoginReply(QNetworkReply* reply)
{
    if (!reply)
        return;
    // Deletes the reply on every path out of here. It has to be deleteLater, because the reply's
    // manager is still emitting its finished signal.
    const auto release = qScopeGuard([reply] { reply->deleteLater(); });
    if (QCoreApplication::closingDown())
        return;
    const int kind = reply->property(kKindProperty).toInt();
    // An aborted reply (too large, timed out) is closed: nothing to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    // Must come before the logout check: these replies carry no logout count, so the check would
    // read 0 and drop them after any sign-out. Their own handler compares the session count.
    if (kind == kBackgroundRefresh) {
        handleBackgroundRefreshReply(reply, body);
        return;
    }
    // Example: a sign-in sent at count 2 is dropped when a logout has raised the count to 3 before
    // the answer comes. Logout replies are exempt, since they belong to a session already ended.
    if (kind != kLogout && reply->property(kLogoutGenerationProperty).toULongLong() != m_logoutGeneration) {
        dropLateReply(reply, kind);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // When a repeat was sent, its reply will bring the outcome, so reporting this error as
        // well would announce the attempt twice.
        if (!repeatWithoutProxy(reply, kind))
            handleReplyError(reply, kind, body);
        return;
    }
    const bool noProxy = reply->property(kNoProxyProperty).toBool();
    switch (kind) {
    case kSignIn:
        // Not JSON at all: the answer was cut short on the way.
        if (!handleTokenReply(body, false, noProxy))
            publishLoginFailed(Lang::tr(
                QJsonDocument::fromJson(body).isNull() ? "sys_net_answer_cut" : "sys_auth_unreadable_answer"));
        break;
    case kRestoreRefresh:
        // An answer that is not a session (a captive portal's page) is no
        // refusal: the stored session is kept and asked for again.
        if (!handleTokenReply(body, true, noProxy)) {
            restoreLater(reply->property(kRefreshTokenProperty).toString());
        } else {
            m_restoreToken.clear();
            m_restoreFailures = 0;
        }
        break;
    case kMemberships:
        handleMembershipsReply(reply, body);
        break;
    default:
        break;
    }
}

// For a sign-in nothing is published, as the user has already left it.
void AuthManagerImpl::dropLateReply(QNetworkReply* reply, int kind)
{
    // The user signed out while this was under way: nothing of it may start a
    // session. A restore still has to say that it ended.
    const bool restoring
        = kind == kRestoreRefresh || (kind == kMemberships && reply->property(kWasRefreshProperty).toBool());
    if (restoring)
        publishRestoreFinished();
}

// Returns true only when a repeat was sent. The repeat is marked as sent without the proxy, so its
// own failure stops at the first check and each request is repeated at most once.
bool AuthManagerImpl::repeatWithoutProxy(QNetworkReply* reply, int kind)
{
    const QNetworkReply::NetworkError error = reply->error();
    // A plain 401 from the server counts here too, not only a 407 from the proxy. A restore
    // answered with 401 is therefore asked once more without the proxy before it is treated as
    // refused.
    if (reply->property(kNoProxyProperty).toBool()
        || (error != QNetworkReply::AuthenticationRequiredError
            && error != QNetworkReply::ProxyAuthenticationRequiredError))
        return false;
    const auto text = [reply](const char* name) { return reply->property(name).toString(); };
    switch (kind) {
    case kSignIn:
        // The password is not kept for a repeat: the next sign-in goes
        // around the proxy that refused this one.
        if (error == QNetworkReply::ProxyAuthenticationRequiredError)
            m_preferNoProxy = true;
        return false;
    case kRestoreRefresh:
        if (text(kRefreshTokenProperty).isEmpty())
            return false;
        sendRefreshGrant(text(kRefreshTokenProperty), true);
        return true;
    case kLogout:
        if (text(kAccessTokenProperty).isEmpty())
            return false;
        sendLogout(text(kAccessTokenProperty), true);
        return true;
    case kMemberships:
        if (text(kAccessTokenProperty).isEmpty())
            return false;
        // Everything the query needs is read back from the failed reply, so the repeat concerns
        // the same user and token.
        queryMemberships(text(kAccessTokenProperty), text(kUserIdProperty), text(kUserEmailProperty),
            reply->property(kWasRefreshProperty).toBool(), true);
        return true;
    default:
        return false;
    }
}

// Runs only for errors that were not repeated. A failed logout needs no handling, because the
// local session was cleared before the request went out.
void AuthManagerImpl::handleReplyError(QNetworkReply* reply, int kind, const QByteArray& body)
{
    switch (kind) {
    case kSignIn:
        if (isRefusedGrant(reply, body))
            publishLoginFailed(Lang::tr("sys_auth_wrong_credentials"));
        else if (reply->error() == QNetworkReply::ProxyAuthenticationRequiredError)
            publishLoginFailed(Lang::tr("sys_auth_proxy_refused"));
        else
            publishLoginFailed(backendrequest::failureText(reply));
        break;
    case kRestoreRefresh:
        if (isRefusedGrant(reply, body)) {
            // The server no longer knows the stored session: the next start
            // begins signed out.
            m_restoreRetry.stop();
            m_restoreToken.clear();
            m_tokenStore.clearRefreshToken(nullptr);
            publishRestoreFinished();
        } else {
            // An outage never ends a session: it is kept and asked for again.
            restoreLater(reply->property(kRefreshTokenProperty).toString());
        }
        break;
    case kMemberships:
        // A failed membership query does not undo the sign-in: the tokens are valid, so the
        // session starts without a clinic, without roles and without a restriction text.
        establishSession(reply->property(kUserIdProperty).toString(),
            reply->property(kUserEmailProperty).toString(), reply->property(kAccessTokenProperty).toString(),
            QString(), QString(), {}, QString());
        break;
    default:
        break;
    }
}

// Takes over the tokens and asks for the memberships. All checks come before the first assignment,
// so a false result leaves the members, the token store and the settings untouched.
bool AuthManagerImpl::handleTokenReply(const QByteArray& body, bool wasRefresh, bool noProxy)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    const QJsonObject reply = document.object();
    const QString accessToken = reply.value(QStringLiteral("access_token")).toString();
    const QString refreshToken = reply.value(QStringLiteral("refresh_token")).toString();
    const QJsonObject user = reply.value(QStringLiteral("user")).toObject();
    const QString id = user.value(QStringLiteral("id")).toString();
    const QString email = user.value(QStringLiteral("email")).toString();
    if (id.isEmpty() || email.isEmpty() || accessToken.isEmpty())
        return false;

    // No one has been told of a session yet, but the tokens must be in place now: establishSession
    // plans the renewal from them, and failSignIn needs the access token to end the session on the
    // server.
    m_accessToken = accessToken;
    m_refreshToken = refreshToken;
    m_expiresIn = tokenLifetime(reply);
    // The route that just worked is used first from now on, for sign-ins, restore retries and
    // renewals.
    m_preferNoProxy = noProxy;
    // Without a refresh token nothing is stored, and establishSession will not start the renewal
    // timer.
    if (!refreshToken.isEmpty()) {
        m_tokenStore.saveRefreshToken(refreshToken, nullptr);
        QSettings settings;
        settings.setValue(kSessionVersionKey, kAppVersion);
        settings.sync();
    }
    queryMemberships(accessToken, id, email, wasRefresh, noProxy);
    return true;
}

// Asks for the active memberships of this user, oldest first, with the name and state of each
// clinic embedded. It is sent with the user's access token, not the API key.
void AuthManagerImpl::queryMemberships(
    const QString& accessToken, const QString& userId, const QString& email, bool wasRefresh, bool noProxy)
{
    QNetworkRequest request = backendrequest::jsonRequest(
        backendrequest::urlWithQuery(m_baseUrl + QStringLiteral("/rest/v1/ops_uyelikler"),
            {{QStringLiteral("select"),
                 QStringLiteral("tenant_id,roller,created_at,ops_tenants(ad,abonelik)")},
                {QStringLiteral("user_id"), QStringLiteral("eq.") + userId},
                {QStringLiteral("aktif"), QStringLiteral("is.true")},
                {QStringLiteral("order"), QStringLiteral("created_at.asc")}}),
        m_apiKey.toUtf8(), accessToken.toUtf8(), kMembershipTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = manager(noProxy).get(request);
    if (!reply) {
        establishSession(userId, email, accessToken, QString(), QString(), {}, QString());
        return;
    }
    tag(reply, kMemberships, noProxy);
    // Carries all that establishSession needs, and all that a repeat without the proxy needs.
    reply->setProperty(kAccessTokenProperty, accessToken);
    reply->setProperty(kUserIdProperty, userId);
    reply->setProperty(kUserEmailProperty, email);
    reply->setProperty(kWasRefreshProperty, wasRefresh);
}

// Chooses between three outcomes: a session bound to a clinic, a session without one, or a failed
// sign-in when each clinic awaits approval or was rejected.
void AuthManagerImpl::handleMembershipsReply(QNetworkReply* reply, const QByteArray& body)
{
    const QString userId = reply->property(kUserIdProperty).toString();
    const QString email = reply->property(kUserEmailProperty).toString();
    const QString accessToken = reply->property(kAccessTokenProperty).toString();
    const bool wasRefresh = reply->property(kWasRefreshProperty).toBool();
    // Starts a session without clinic and roles. The text is empty when the answer could not be
    // used, and gives the reason when the server clearly said that there is no membership.
    const auto unbound = [&](const QString& restriction) {
        establishSession(userId, email, accessToken, QString(), QString(), {}, restriction);
    };

    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray()) {
        unbound(QString());
        return;
    }
    if (document.array().isEmpty()) {
        unbound(Lang::tr("sys_auth_no_clinic_membership_restricted"));
        return;
    }
    const std::vector<ClinicMembership> memberships = collectMemberships(document.array());
    if (memberships.empty()) {
        unbound(QString());
        return;
    }
    // The first match wins, which is the oldest usable one. With states "reddedildi", "beklemede"
    // and "aktif" in that order, the third clinic is taken.
    const auto usable = std::find_if(memberships.begin(), memberships.end(), [](const ClinicMembership& m) {
        return m.approvalState != kAwaitingApproval && m.approvalState != kRejected;
    });
    if (usable != memberships.end()) {
        establishSession(
            userId, email, accessToken, usable->tenantId, usable->clinicName, usable->roles, QString());
        return;
    }
    // One clinic still awaiting approval is enough for the milder text; the denial is shown only
    // when all were rejected.
    const bool anyAwaiting = std::any_of(memberships.begin(), memberships.end(),
        [](const ClinicMembership& m) { return m.approvalState == kAwaitingApproval; });
    QString reason
        = Lang::tr(anyAwaiting ? "sys_auth_clinic_pending_approval" : "sys_auth_access_denied_contact_admin");
    // The count is added only when there are several, so a user with three blocked clinics reads
    // the number 3 and one with a single clinic reads the plain reason.
    if (memberships.size() >= 2)
        reason
            += Lang::tr("sys_auth_none_of_clinics_active").arg(static_cast<qulonglong>(memberships.size()));
    failSignIn(reason, wasRefresh);
}

// The one place where a session begins. It relies on handleTokenReply having stored the refresh
// token and lifetime, and publishes last, so that the members are complete before anyone learns of
// the user.
void AuthManagerImpl::establishSession(const QString& userId, const QString& email,
    const QString& accessToken, const QString& tenantId, const QString& clinicName, const QStringList& roles,
    const QString& restrictionReason)
{
    std::vector<std::string> roleList;
    for (const QString& role : roles)
        roleList.push_back(role.toStdString());
    auto user = std::make_shared<User>(userId.toStdString(), email.toStdString(), accessToken.toStdString(),
        tenantId.toStdString(), clinicName.toStdString(), roleList, restrictionReason.toStdString());
    m_userId = userId;
    // Makes the reply of a renewal started for an earlier session count as outdated. Such a reply
    // returns before it resets the in-flight flag, which is why the flag is reset here.
    ++m_sessionGeneration;
    m_refreshInFlight = false;
    m_refreshFailures = 0;
    m_obtainedAt = now();
    m_refreshAt = refreshTimeFor(m_obtainedAt, m_expiresIn > 0 ? m_expiresIn : kDefaultLifetime);
    if (m_refreshToken.isEmpty())
        m_refreshTimer.stop();
    else
        m_refreshTimer.start();
    if (EventBus* bus = getEventBus())
        bus->publish(UserLoggedInEvent {std::move(user)});
}

// The session is cleared first, which also removes the tokens handleTokenReply stored and signs
// out on the server. A restore then announces both its end and the reason.
void AuthManagerImpl::failSignIn(const QString& message, bool wasRefresh)
{
    clearSession();
    if (wasRefresh)
        publishRestoreFinished();
    publishLoginFailed(message);
}

// ---- token lifetime and background refresh ------------------------------------

qint64 AuthManagerImpl::tokenLifetime(const QJsonObject& reply)
{
    // The answer's own lifetime comes first. Without it the token's claims serve: iat 1000 and exp
    // 2800 give 1800 seconds. Missing or reversed claims give the default.
    const qint64 expiresIn = static_cast<qint64>(reply.value(QStringLiteral("expires_in")).toDouble());
    if (expiresIn > 0)
        return expiresIn;
    const QString token = reply.value(QStringLiteral("access_token")).toString();
    const qint64 exp = jwtClaim(token, QStringLiteral("exp"));
    const qint64 iat = jwtClaim(token, QStringLiteral("iat"));
    return exp > 0 && iat > 0 && exp > iat ? exp - iat : kDefaultLifetime;
}

// Reads a numeric claim from the middle part of a "header.payload.signature" token. It returns 0
// for too few parts, broken Base64, a payload that is not JSON or a missing claim; the caller
// takes 0 as unknown.
qint64 AuthManagerImpl::jwtClaim(const QString& token, const QString& claim)
{
    const QStringList parts = token.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return 0;
    const QByteArray::FromBase64Result payload = QByteArray::fromBase64Encoding(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        return 0;
    return static_cast<qint64>(QJsonDocument::fromJson(*payload).object().value(claim).toDouble());
}

// Renews a quarter of the lifetime early, but at most 300 seconds, and never sooner than 30
// seconds from now. A lifetime of 3600 gives now + 3300, 400 gives now + 300, and 20 would give
// now + 15, raised to now + 30.
qint64 AuthManagerImpl::refreshTimeFor(qint64 now, qint64 lifetime)
{
    return std::max(now + lifetime - std::min<qint64>(lifetime / 4, 300), now + 30);
}

void AuthManagerImpl::onRefreshTimer()
{
    // The user id is set only by establishSession, so no renewal starts while the first membership
    // query is still running.
    if (!m_refreshInFlight && !m_refreshToken.isEmpty() && !m_userId.isEmpty() && now() >= m_refreshAt)
        sendBackgroundRefresh(m_preferNoProxy);
}

// Ignores both the planned time and any back-off; only a renewal already under way holds it back.
void AuthManagerImpl::refreshNow()
{
    if (!m_refreshInFlight && !m_refreshToken.isEmpty() && !m_userId.isEmpty())
        sendBackgroundRefresh(m_preferNoProxy);
}

void AuthManagerImpl::refreshIfStale()
{
    // Measured from when the tokens were obtained, so several clients noticing the same expiry do
    // not each cause a renewal: at 59 seconds nothing is sent, at 60 it is.
    if (!m_refreshInFlight && !m_refreshToken.isEmpty() && !m_userId.isEmpty()
        && now() - m_obtainedAt >= kStaleAfterSeconds)
        sendBackgroundRefresh(m_preferNoProxy);
}

void AuthManagerImpl::sendBackgroundRefresh(bool noProxy)
{
    const QJsonObject body {{QStringLiteral("refresh_token"), m_refreshToken}};
    QNetworkReply* reply = postJson(kRefreshGrantPath, m_apiKey,
        QJsonDocument(body).toJson(QJsonDocument::Compact), noProxy, kBackgroundRefreshTimeoutMs);
    if (!reply)
        return;
    // Set only once there is a reply, because only a reply resets it. It keeps a second renewal
    // from using the same refresh token.
    m_refreshInFlight = true;
    reply->setProperty(kKindProperty, static_cast<int>(kBackgroundRefresh));
    reply->setProperty(kNoProxyProperty, noProxy);
    reply->setProperty(kSessionGenerationProperty, QVariant::fromValue(m_sessionGeneration));
}

void AuthManagerImpl::handleBackgroundRefreshReply(QNetworkReply* reply, const QByteArray& body)
{
    // Returns without touching the in-flight flag, which by now belongs to another session or was
    // already reset.
    if (reply->property(kSessionGenerationProperty).toULongLong() != m_sessionGeneration)
        return;
    // Must be reset before the branches below, since the repeat without the proxy sets it again.
    m_refreshInFlight = false;
    const qint64 current = now();
    const bool noProxy = reply->property(kNoProxyProperty).toBool();
    if (reply->error() != QNetworkReply::NoError) {
        if (reply->error() == QNetworkReply::ProxyAuthenticationRequiredError && !noProxy) {
            sendBackgroundRefresh(true);
        } else if (isRefusedGrant(reply, body)) {
            // The server ended the session: sign out here too, and say so.
            clearSession();
            if (EventBus* bus = getEventBus())
                bus->publish(SessionEndedEvent {Lang::tr("sys_auth_session_ended").toStdString()});
        } else {
            // No answer, a server failure or a stranger's answer: the session
            // stays and the refresh is tried again later. The first of a run
            // says so over the viewport.
            if (m_refreshFailures == 0 && backendrequest::isTransient(reply)) {
                if (EventBus* bus = getEventBus())
                    bus->publish(OverlayHintRequestedEvent {
                        Lang::tr("sys_auth_offline_session_kept").toStdString(), kOfflineHintMs});
            }
            backOff(current);
        }
        return;
    }
    const QJsonObject answer = jsonObject(body);
    const QString accessToken = answer.value(QStringLiteral("access_token")).toString();
    const QString refreshToken = answer.value(QStringLiteral("refresh_token")).toString();
    const QString replyUser
        = answer.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
    // An answer naming another user must not replace this user's tokens. One that names no user is
    // accepted, as it answers this session's own refresh token.
    if (accessToken.isEmpty() || (!replyUser.isEmpty() && replyUser != m_userId)) {
        backOff(current);
        return;
    }
    m_accessToken = accessToken;
    // An answer without a new refresh token leaves the current one in use, in memory and in the
    // store.
    if (!refreshToken.isEmpty()) {
        m_refreshToken = refreshToken;
        m_tokenStore.saveRefreshToken(refreshToken, nullptr);
    }
    m_preferNoProxy = noProxy;
    m_refreshFailures = 0;
    m_obtainedAt = current;
    m_refreshAt = refreshTimeFor(current, tokenLifetime(answer));
    if (EventBus* bus = getEventBus())
        bus->publish(AuthTokenRefreshedEvent {m_userId.toStdString(), accessToken.toStdString()});
}

// Waits 15, 30, 60, 120 and 240 seconds after successive failures, then 300 each time. The shift
// is limited to 9 so that a long outage cannot overflow it.
void AuthManagerImpl::backOff(qint64 now)
{
    const int shift = std::clamp(m_refreshFailures, 0, 9);
    ++m_refreshFailures;
    m_refreshAt = now + std::min<qint64>(qint64(15) << shift, 300);
}

// ---- restore and logout --------------------------------------------------------

void AuthManagerImpl::restoreSession()
{
    if (!configured()) {
        // Without a server there is nothing to restore against; a stored
        // session stays for the start that has one again.
        publishRestoreFinished();
        return;
    }
    if (QSettings().value(kSessionVersionKey).toString() != kAppVersion) {
        // A keychain entry left by another version is never used.
        m_tokenStore.clearRefreshToken([this](bool) { publishRestoreFinished(); });
        return;
    }
    // Loading from the store is asynchronous. The count taken now shows in the callback whether
    // the user signed out meanwhile, in which case the loaded token is not used.
    const quint64 generation = m_logoutGeneration;
    m_tokenStore.loadRefreshToken([this, generation](bool ok, const QString& token) {
        if (ok && !token.isEmpty() && generation == m_logoutGeneration)
            sendRefreshGrant(token, false);
        else
            publishRestoreFinished();
    });
}

// Keeps the token and retries on a growing delay. Only the first failure is announced, so the
// sign-in page does not get the same message at every retry.
void AuthManagerImpl::restoreLater(const QString& refreshToken)
{
    if (refreshToken.isEmpty()) {
        publishRestoreFinished();
        return;
    }
    // Has to be read before the assignment below, which makes the token non-empty.
    const bool first = m_restoreToken.isEmpty();
    m_restoreToken = refreshToken;
    // Gives 5, 10, 20, 40, 80 and 160 seconds, then 300, since 5000 << 6 is 320000 and the cap
    // applies.
    const int delay = std::min(kFirstRestoreRetryMs << std::clamp(m_restoreFailures, 0, 6), kLastRestoreRetryMs);
    ++m_restoreFailures;
    m_restoreRetry.start(delay);
    if (first) {
        // The sign-in page is shown meanwhile, with the reason.
        publishRestoreFinished();
        publishLoginFailed(Lang::tr("sys_auth_offline_retrying"));
    }
}

void AuthManagerImpl::onRestoreRetry()
{
    // Does nothing once someone is signed in, so a stored session cannot replace a newer one.
    if (!m_restoreToken.isEmpty() && m_userId.isEmpty())
        sendRefreshGrant(m_restoreToken, m_preferNoProxy);
}

void AuthManagerImpl::sendRefreshGrant(const QString& refreshToken, bool noProxy)
{
    const QJsonObject body {{QStringLiteral("refresh_token"), refreshToken}};
    QNetworkReply* reply = postJson(kRefreshGrantPath, m_apiKey,
        QJsonDocument(body).toJson(QJsonDocument::Indented), noProxy, m_restoreTimeoutMs);
    tag(reply, kRestoreRefresh, noProxy);
    // Kept on the reply for the repeat without the proxy and for restoreLater, as the token is not
    // yet a member during the first attempt.
    reply->setProperty(kRefreshTokenProperty, refreshToken);
}

void AuthManagerImpl::logout()
{
    clearSession();
}

// Ends the session locally before the server is told, so signing out works offline too. It serves
// logout, a refused renewal and a failed sign-in, and publishes nothing; the callers do that.
void AuthManagerImpl::clearSession()
{
    // Taken out before everything is cleared, because the logout request at the end still needs
    // it.
    const QString accessToken = std::exchange(m_accessToken, QString());
    m_restoreRetry.stop();
    m_restoreToken.clear();
    m_restoreFailures = 0;
    // Both counts move: the first outdates a running renewal, the second any sign-in, restore or
    // membership query still under way.
    ++m_sessionGeneration;
    ++m_logoutGeneration;
    m_refreshTimer.stop();
    m_refreshInFlight = false;
    m_refreshAt = 0;
    m_refreshFailures = 0;
    m_refreshToken.clear();
    m_userId.clear();
    QSettings settings;
    settings.remove(kSessionVersionKey);
    settings.sync();
    m_tokenStore.clearRefreshToken(nullptr);
    // Sent last, so the reply is stamped with the new logout count. Without an access token there
    // is no session to end on the server.
    if (!accessToken.isEmpty() && !m_baseUrl.isEmpty())
        sendLogout(accessToken, false);
}

void AuthManagerImpl::sendLogout(const QString& accessToken, bool noProxy)
{
    QNetworkReply* reply
        = postJson(QStringLiteral("/auth/v1/logout"), accessToken, QByteArrayLiteral("{}"), noProxy);
    tag(reply, kLogout, noProxy);
    // Lets repeatWithoutProxy send the logout again; the member holding the token is already empty
    // by then.
    reply->setProperty(kAccessTokenProperty, accessToken);
}
