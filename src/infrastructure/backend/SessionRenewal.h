#pragma once

#include <QByteArray>
#include <QNetworkReply>

#include <functional>
#include <string>

class AuthManager;
class QObject;
class UserManager;

/// Whether a failed reply means the session expired: network error 204
/// (authentication required) or status 401; for status 400 and 403, a body
/// naming an expired, invalid or malformed JWT (ASCII case ignored).
bool isJwtExpiredReply(QNetworkReply::NetworkError error, int httpStatus, const QByteArray& body);

namespace backendsession {

/// How long a renewal waits for its new access token, milliseconds.
struct RenewalWait {
    int waitMs = 25000; ///< at most this long (the refresh grant ends within its own time-out first)
    int pollMs = 100; ///< how often the held token is looked at
};

/// Renews the access token of the signed-in user after the server refused
/// `refusedToken` as expired, for every backend client alike: when `users`
/// already holds another token (a renewal came meanwhile) `done(true)` at
/// once; else `auth` sends its refresh grant (never the password), and
/// `done` gets true as soon as `users` holds a token other than
/// `refusedToken`, false when the refresh ended without one (an outage, a
/// refusal), after the wait, or with nobody to ask. A failed renewal never
/// signs out by itself: only the authentication client's own rule (the
/// server refusing the grant) does. `done` runs on the main thread, never
/// within this call, and not at all once `context` is gone or the
/// application closes.
void renewSession(AuthManager* auth, UserManager* users, const std::string& refusedToken, QObject* context,
    RenewalWait wait, std::function<void(bool renewed)> done);

} // namespace backendsession
