#include "infrastructure/backend/SessionRenewal.h"

#include "infrastructure/backend/AuthManager.h"
#include "infrastructure/backend/UserManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

bool isJwtExpiredReply(QNetworkReply::NetworkError error, int httpStatus, const QByteArray& body)
{
    if (error == QNetworkReply::AuthenticationRequiredError || httpStatus == 401)
        return true;
    if (httpStatus != 400 && httpStatus != 403)
        return false;
    const QByteArray lower = body.toLower();
    for (const char* text : {"claim timestamp check failed", "jwt expired", "jwtexpired", "invalidjwt",
             "invalid jwt", "jwt malformed", "signature verification failed"})
        if (lower.contains(text))
            return true;
    return false;
}

namespace backendsession {

void renewSession(AuthManager* auth, UserManager* users, const std::string& refusedToken, QObject* context,
    RenewalWait wait, std::function<void(bool renewed)> done)
{
    const auto heldToken = [users] { return users ? users->getCurrentUserAuthToken() : std::string(); };
    const std::string held = heldToken();
    const bool renewedMeanwhile = !held.empty() && held != refusedToken;
    if (!renewedMeanwhile && auth)
        auth->refreshNow();
    QPointer<QObject> guard(context);
    auto* timer = new QTimer(context);
    timer->setInterval(renewedMeanwhile ? 0 : std::max(wait.pollMs, 1));
    QDeadlineTimer deadline(std::max(wait.waitMs, 0));
    const bool askable = auth && users;
    QObject::connect(timer, &QTimer::timeout, context,
        [timer, guard, auth, heldToken, refusedToken, deadline, askable, done = std::move(done)] {
            const std::string token = heldToken();
            const bool renewed = !token.empty() && token != refusedToken;
            // The refresh's own outcome ends the wait: a token, or a refresh
            // that is no longer under way without one.
            if (!renewed && askable && auth->renewalPending() && !deadline.hasExpired())
                return;
            timer->stop();
            timer->deleteLater();
            if (guard && !QCoreApplication::closingDown() && done)
                done(renewed);
        });
    timer->start();
}

} // namespace backendsession
