#pragma once

#include "core/net/AnswerLimit.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

/// Requests to the clinic backend, built and sent one way for every client.
///
/// The rules every request of the program to the backend keeps:
/// - credentials go only to a secure origin: https, or http to a loopback
///   host (127.0.0.0/8, ::1, "localhost"); a request for any other address
///   is never sent and fails with the insecure-address sentence;
/// - redirects are followed only to the same scheme, host and port; any
///   other is refused (nothing is sent there);
/// - every request has a transfer time-out (kDefaultTransferTimeoutMs
///   unless the caller sets another);
/// - every answer has a size limit (kJsonAnswerLimit unless the request
///   names another with kAnswerLimitAttribute); a larger answer is aborted;
/// - failures are told in the program's own sentences (failureText), never
///   with the network library's text, an address or a token.
/// BackendNetwork applies all of them to whatever it sends; the request
/// builders below set the header and policy parts for any manager.
namespace backendrequest {

/// One query item: key and raw value (not yet encoded).
using QueryItem = QPair<QString, QString>;

/// Transfer time-out of a request that sets none: no byte moved for this long.
constexpr int kDefaultTransferTimeoutMs = 30000;
/// Largest JSON answer taken (bytes).
constexpr qint64 kJsonAnswerLimit = 16LL * 1024 * 1024;
/// Request attribute (qint64): the largest answer taken for this request.
constexpr QNetworkRequest::Attribute kAnswerLimitAttribute
    = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 142);

/// What went wrong with a finished reply.
enum class Failure {
    None,
    InsecureAddress, ///< not https and not loopback: never sent
    RedirectRefused, ///< redirected to another origin: not followed
    AnswerTooLarge, ///< the answer passed its size limit and was aborted
    TimedOut, ///< no progress for the transfer time-out
    Unreachable, ///< refused, host not found, network down
    Cut, ///< the connection closed before the answer was complete
    Unauthorized, ///< 401 or authentication required
    Refused, ///< any other 4xx
    ServerError, ///< 5xx
    Other,
};

/// Whether credentials may be sent to `url`: https, or http to a loopback host.
bool isSecureOrigin(const QUrl& url);

/// A request for `url` with the "apikey" header and "Authorization: Bearer
/// <bearer>" only (no content type); same-origin redirects only; a transfer
/// time-out of 0 ms takes kDefaultTransferTimeoutMs. For an address that is
/// not a secure origin: an empty request without credentials, which fails
/// with Failure::InsecureAddress.
QNetworkRequest authorizedRequest(
    const QUrl& url, const QByteArray& apiKey, const QByteArray& bearer, int transferTimeoutMs = 0);

/// authorizedRequest with the JSON content type. Neither the key nor the
/// token is logged.
QNetworkRequest jsonRequest(
    const QUrl& url, const QByteArray& apiKey, const QByteArray& bearer, int transferTimeoutMs = 0);

/// `baseAndPath` followed by "?key=value&..." in the order given. Keys are
/// fixed texts of the caller; each value is percent-encoded as a URL
/// component, so that "+", "&", "=", "#" and "%" typed by a user reach the
/// server as themselves ("+" as "%2B": a form-decoding server would read a
/// bare "+" as a space). No items: no "?".
QUrl urlWithQuery(const QString& baseAndPath, const QList<QueryItem>& items);

/// The answer limit every request takes (see core/net/AnswerLimit.h);
/// failureOf says AnswerTooLarge for a reply it aborted.
using answerlimit::kReadAheadBytes;
using answerlimit::limitAnswer;

/// What went wrong with a finished reply (None when nothing did).
Failure failureOf(const QNetworkReply* reply);
/// Whether trying again later may succeed: no answer, a cut answer, a
/// time-out, 5xx, 408 or 429.
bool isTransient(const QNetworkReply* reply);
/// The user's sentence for a finished reply's failure in the current
/// language, with " (HTTP n)" when the server answered with a status. Empty
/// when nothing failed.
QString failureText(const QNetworkReply* reply);

/// The network access manager of every backend client: it sends each
/// request under the rules above (secure origin, same-origin redirects,
/// transfer time-out, answer size limit), whatever the request says.
class BackendNetwork : public QNetworkAccessManager {
public:
    explicit BackendNetwork(QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(
        Operation op, const QNetworkRequest& request, QIODevice* outgoingData = nullptr) override;
};

} // namespace backendrequest
