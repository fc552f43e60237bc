#pragma once

#include "infrastructure/backend/AuthManager.h"
#include "infrastructure/backend/BackendRequest.h"
#include "infrastructure/backend/SecureTokenStore.h"
#include "infrastructure/backend/SupabaseConfig.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

/// What the authentication client reaches outside itself; tests replace it.
struct AuthClientSeams {
    std::optional<SupabaseConfig> config; ///< unset: SupabaseConfig::instance()
    std::shared_ptr<KeychainAccess> keychain; ///< null: the system keychain
    std::function<qint64()> clock; ///< seconds since the epoch; empty: the system clock
    /// Transfer time-out of the refresh that restores a session at start,
    /// milliseconds. The sign-in page waits for it behind its notice, so a
    /// stalled server must not hold it for ever.
    int restoreTimeoutMs = 30000;
    /// Transfer time-out of the password grant, milliseconds: a stalled
    /// server ends the sign-in with a message after it.
    int signInTimeoutMs = 30000;
};

/// The authentication client of the clinic backend.
///
/// Sign-in: the password grant under /auth/v1/token, then the user's active
/// clinic memberships (ops_uyelikler with ops_tenants), which bind the
/// session to the oldest usable clinic, sign the user in restricted when
/// there is none, or refuse with a translated reason when every clinic is
/// awaiting approval or rejected. The access token is kept in memory only;
/// the refresh token also in the keychain (SecureTokenStore), together with
/// the setting "auth/sessionAppVersion", so that the next start of the same
/// version restores the session. While a session holds a refresh token a
/// 30 s tick renews the access token before it expires (at most 300 s
/// early, never sooner than 30 s ahead), backing off 15 s to 300 s after
/// transient failures.
///
/// Requests go through the system proxy first; a restore, logout or
/// membership request refused with an authentication or proxy
/// authentication error is sent once more without a proxy (a background
/// refresh only on a proxy authentication error), never a third time. A
/// password is never kept after its grant is sent, so a sign-in refused by a
/// proxy is not repeated: the next sign-in goes around the proxy.
/// Replies of sign-ins, restores and membership queries that arrive after a
/// logout are dropped (a dropped restore still ends with
/// SessionRestoreFinishedEvent). No request, token or password is logged.
///
/// An outage never ends a session: a restore or background refresh that
/// meets no answer, a cut or stranger's answer or a server failure keeps the
/// stored session and tries again with back-off. Only the token endpoint's
/// refusal of the grant (invalid_grant, an unknown or used refresh token)
/// forgets the session: at a restore the stored token, during a session the
/// session itself (SessionEndedEvent).
///
/// Without a configured backend (empty URL or key) a sign-in fails at once
/// with "sys_auth_no_clinic_server" and a restore finds no session.
/// Threading: main thread; everything is asynchronous, nothing blocks.
class AuthManagerImpl : public QObject, public AuthManager {
    Q_OBJECT
public:
    AuthManagerImpl(EventBus* eventBus, QObject* parent, AuthClientSeams seams = {});
    ~AuthManagerImpl() override;

    void login(const std::string& email, const std::string& password) override;
    void logout() override;
    void restoreSession() override;
    /// Sends one background refresh when the tokens are at least 60 s old and
    /// none is outstanding.
    void refreshIfStale() override;
    /// Sends one background refresh now unless one is outstanding.
    void refreshNow() override;
    /// Whether the background refresh is under way.
    bool renewalPending() const override { return m_refreshInFlight; }

    /// The refresh timer's tick (every 30 s while a session holds a refresh
    /// token): sends the background refresh once it is due.
    void onRefreshTimer();

    /// Lifetime in seconds of the access token of a token reply: its
    /// "expires_in" when positive, else exp - iat of the token's claims, else 3600.
    static qint64 tokenLifetime(const QJsonObject& reply);
    /// A numeric claim of a JWT-shaped token's payload, truncated; 0 when the
    /// token has no payload part or the claim is missing. The signature is
    /// not checked.
    static qint64 jwtClaim(const QString& token, const QString& claim);
    /// When a token of `lifetime` seconds received at `now` is renewed:
    /// now + lifetime - min(lifetime / 4, 300), at least now + 30.
    static qint64 refreshTimeFor(qint64 now, qint64 lifetime);

    /// Epoch seconds at which the next background refresh is due.
    qint64 refreshDueAt() const { return m_refreshAt; }
    bool isRefreshScheduled() const { return m_refreshTimer.isActive(); }
    bool holdsRefreshToken() const { return !m_refreshToken.isEmpty(); }
    bool holdsAccessToken() const { return !m_accessToken.isEmpty(); }

private Q_SLOTS:
    void handleLoginReply(QNetworkReply* reply);

private:
    qint64 now() const;
    void publishLoginFailed(const QString& message);
    void publishRestoreFinished();
    /// POSTs a JSON body with the backend's headers ("apikey", the bearer)
    /// through the chosen manager; a time-out of 0 sets none.
    QNetworkReply* postJson(const QString& path, const QString& bearer, const QByteArray& body, bool noProxy,
        int transferTimeoutMs = 0);
    QNetworkAccessManager& manager(bool noProxy) { return noProxy ? m_noProxyNetwork : m_network; }
    void tag(QNetworkReply* reply, int kind, bool noProxy) const;

    void sendPasswordGrant(const QString& email, const QString& password, bool noProxy);
    bool repeatWithoutProxy(QNetworkReply* reply, int kind);
    void dropLateReply(QNetworkReply* reply, int kind);
    void handleReplyError(QNetworkReply* reply, int kind, const QByteArray& body);
    bool handleTokenReply(const QByteArray& body, bool wasRefresh, bool noProxy);
    void queryMemberships(const QString& accessToken, const QString& userId, const QString& email,
        bool wasRefresh, bool noProxy);
    void handleMembershipsReply(QNetworkReply* reply, const QByteArray& body);
    void establishSession(const QString& userId, const QString& email, const QString& accessToken,
        const QString& tenantId, const QString& clinicName, const QStringList& roles,
        const QString& restrictionReason);
    void failSignIn(const QString& message, bool wasRefresh);

    void sendBackgroundRefresh(bool noProxy);
    void handleBackgroundRefreshReply(QNetworkReply* reply, const QByteArray& body);
    void backOff(qint64 now);
    void sendRefreshGrant(const QString& refreshToken, bool noProxy);
    /// A restore that met an outage: keeps the stored session and asks again
    /// after 5 s, doubling up to 300 s; the first time ends the restore (the
    /// sign-in page shows) and says that the server is retried.
    void restoreLater(const QString& refreshToken);
    void onRestoreRetry();
    void clearSession();
    void sendLogout(const QString& accessToken, bool noProxy);

    QTimer m_refreshTimer;
    QTimer m_restoreRetry;
    QString m_restoreToken; ///< the stored refresh token while a restore waits for the server
    int m_restoreFailures = 0;
    QString m_refreshToken;
    QString m_userId;
    qint64 m_expiresIn = 0;
    qint64 m_refreshAt = 0;
    qint64 m_obtainedAt = 0;
    int m_refreshFailures = 0;
    bool m_refreshInFlight = false;
    bool m_preferNoProxy = false;
    quint64 m_sessionGeneration = 0;
    /// Advanced by every logout; sign-in, restore and membership replies of
    /// an older value are dropped.
    quint64 m_logoutGeneration = 0;
    backendrequest::BackendNetwork m_network;
    backendrequest::BackendNetwork m_noProxyNetwork;
    SecureTokenStore m_tokenStore;
    QString m_accessToken;
    /// Address and key both set (as SupabaseConfig::isConfigured says of them).
    bool configured() const { return !m_baseUrl.isEmpty() && !m_apiKey.isEmpty(); }
    QString m_baseUrl;
    QString m_apiKey;
    std::function<qint64()> m_clock;
    int m_restoreTimeoutMs = 30000;
    int m_signInTimeoutMs = 30000;
};
