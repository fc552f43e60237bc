/*
 * Builds the backend's requests, applies the address, redirect, time-out and answer-size rules
 * when they are sent, and turns a finished reply into one kind of failure. The builders and
 * BackendNetwork::createRequest both check the address with isSecureOrigin, so a request put
 * together by hand meets the same test. A refusal leaves a mark on the request or the reply, which
 * failureOf reads before it looks at the network error. isTransient and failureText both start
 * from failureOf, so retrying and the user's sentence rest on the same classification.
 */
#include "infrastructure/backend/BackendRequest.h"

#include "scene/Lang.h"

#include <QHostAddress>
#include <QPointer>

namespace backendrequest {

namespace {

// Marks a request that was not sent because its address is not a secure origin.
constexpr QNetworkRequest::Attribute kInsecureAttribute
    = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 143);
// The same mark as a dynamic property of the reply, set by createRequest when it turns an address
// down.
const char* const kInsecureProperty = "ortivex_insecure_address";

QNetworkRequest refusedRequest()
{
    // The empty URL carries nothing of the caller's address, and it fails isSecureOrigin again
    // should a BackendNetwork be asked to send it.
    QNetworkRequest request {QUrl()};
    request.setAttribute(kInsecureAttribute, true);
    return request;
}

int statusOf(const QNetworkReply* reply)
{
    // Without an HTTP answer the attribute is missing and converts to 0, so 0 means that no status
    // arrived.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}


} // namespace

bool isSecureOrigin(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QNetworkRequest authorizedRequest(
    const QUrl& url, const QByteArray& apiKey, const QByteArray& bearer, int transferTimeoutMs)
{
    if (!isSecureOrigin(url))
        return refusedRequest();
    QNetworkRequest request(url);
    request.setRawHeader("apikey", apiKey);
    request.setRawHeader("Authorization", "Bearer " + bearer);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Qt reads a transfer time-out of 0 as none at all, so 0 and negative values must be replaced
    // before they reach the request.
    request.setTransferTimeout(transferTimeoutMs > 0 ? transferTimeoutMs : kDefaultTransferTimeoutMs);
    return request;
}

QNetworkRequest jsonRequest(
    const QUrl& url, const QByteArray& apiKey, const QByteArray& bearer, int transferTimeoutMs)
{
    QNetworkRequest request = authorizedRequest(url, apiKey, bearer, transferTimeoutMs);
    // A refused request has an empty URL and is handed on unchanged.
    if (!request.url().isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

QUrl urlWithQuery(const QString& baseAndPath, const QList<QueryItem>& items)
{
    // Built by hand: QUrlQuery leaves "+" as it stands.
    QByteArray encoded = baseAndPath.toUtf8();
    char separator = '?';
    for (const QueryItem& item : items) {
        // Keys are encoded as well: the pair "data->>mesh_uuid" and "eq.a+b" becomes
        // "data-%3E%3Emesh_uuid=eq.a%2Bb".
        encoded
            += separator + QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
        separator = '&';
    }
    // The items are already percent-encoded, so the text is parsed as encoded; encoding it again
    // would turn each "%" into "%25". The base and path are not encoded here: a space in them
    // makes the strict parse yield an invalid URL, which isSecureOrigin then refuses.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}


Failure failureOf(const QNetworkReply* reply)
{
    if (!reply)
        return Failure::Other;
    // Either mark is enough, so a refused request sent through a plain QNetworkAccessManager is
    // recognised too.
    if (reply->property(kInsecureProperty).toBool() || reply->request().attribute(kInsecureAttribute).toBool())
        return Failure::InsecureAddress;
    // Must come before the error switch: an aborted reply reports OperationCanceledError and would
    // otherwise be told as a time-out.
    if (answerlimit::wasTooLarge(reply))
        return Failure::AnswerTooLarge;
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return Failure::None;
    const int status = statusOf(reply);
    switch (error) {
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return Failure::RedirectRefused;
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // Nothing of the program cancels a backend request without dropping
        // its answer: a cancel that reaches a handler is the transfer time-out.
        return Failure::TimedOut;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return Failure::Unreachable;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return Failure::Cut;
    default:
        break;
    }
    // The remaining errors are sorted by status, narrowest test first: 401 is Unauthorized, 503
    // ServerError and 404 Refused. Testing for 400 and above earlier would swallow the other two.
    if (status == 401 || error == QNetworkReply::AuthenticationRequiredError)
        return Failure::Unauthorized;
    if (status >= 500)
        return Failure::ServerError;
    if (status >= 400)
        return Failure::Refused;
    return Failure::Other;
}

bool isTransient(const QNetworkReply* reply)
{
    switch (failureOf(reply)) {
    case Failure::TimedOut:
    case Failure::Unreachable:
    case Failure::Cut:
    case Failure::ServerError:
        return true;
    case Failure::Refused: {
        const int status = statusOf(reply);
        return status == 408 || status == 429;
    }
    default:
        return false;
    }
}

QString failureText(const QNetworkReply* reply)
{
    const Failure failure = failureOf(reply);
    // Each failure kind either returns its sentence or sets a key; a new kind needs its own case,
    // or a null key reaches Lang::tr.
    const char* key = nullptr;
    switch (failure) {
    case Failure::None:
        return {};
    case Failure::InsecureAddress:
        return Lang::tr("sys_net_insecure_address");
    case Failure::RedirectRefused:
        return Lang::tr("sys_net_redirect_refused");
    case Failure::AnswerTooLarge:
        return Lang::tr("sys_net_answer_too_large");
    case Failure::TimedOut:
        return Lang::tr("sys_net_no_answer_in_time");
    case Failure::Cut:
        return Lang::tr("sys_net_answer_cut");
    case Failure::Unreachable:
        key = reply->error() == QNetworkReply::HostNotFoundError ? "sys_net_host_not_found"
                                                                 : "sys_net_connection_refused";
        break;
    case Failure::Unauthorized:
        key = "sys_net_auth_required";
        break;
    case Failure::Refused:
        key = reply->error() == QNetworkReply::ContentNotFoundError ? "sys_net_content_not_found"
            : reply->error() == QNetworkReply::ProtocolInvalidOperationError ? "sys_net_invalid_operation"
                                                                              : "sys_net_request_refused";
        break;
    case Failure::ServerError:
        key = reply->error() == QNetworkReply::InternalServerError ? "sys_net_server_error"
                                                                   : "sys_net_server_failed";
        break;
    case Failure::Other:
        key = "sys_net_request_failed";
        break;
    }
    QString text = Lang::tr(key);
    const int status = statusOf(reply);
    if (status > 0)
        text += QStringLiteral(" (HTTP %1)").arg(status);
    return text;
}

BackendNetwork::BackendNetwork(QObject* parent)
    : QNetworkAccessManager(parent)
{
    setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    setTransferTimeout(kDefaultTransferTimeoutMs);
}

QNetworkReply* BackendNetwork::createRequest(
    Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    if (!isSecureOrigin(request.url())) {
        // The base class still makes a reply, so the caller gets an object that ends with an error
        // through the usual finished signal. The body device is withheld.
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, refusedRequest(), nullptr);
        reply->setProperty(kInsecureProperty, true);
        return reply;
    }
    // The request is const, so a copy takes the rules; the redirect policy replaces whatever the
    // caller chose, while a positive time-out is kept.
    QNetworkRequest sent(request);
    sent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (sent.transferTimeout() <= 0)
        sent.setTransferTimeout(kDefaultTransferTimeoutMs);
    const QVariant limit = sent.attribute(kAnswerLimitAttribute);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, sent, outgoingData);
    limitAnswer(reply, limit.isValid() ? limit.toLongLong() : kJsonAnswerLimit);
    return reply;
}

} // namespace backendrequest
