#include "infrastructure/backend/BackendRequest.h"

namespace backendrequest {

QNetworkRequest authorizedRequest(
    const QUrl& url, const QByteArray& apiKey, const QByteArray& bearer, int transferTimeoutMs)
{
    QNetworkRequest request(url);
    request.setRawHeader("apikey", apiKey);
    request.setRawHeader("Authorization", "Bearer " + bearer);
    if (transferTimeoutMs > 0)
        request.setTransferTimeout(transferTimeoutMs);
    return request;
}

QNetworkRequest jsonRequest(
    const QUrl& url, const QByteArray& apiKey, const QByteArray& bearer, int transferTimeoutMs)
{
    QNetworkRequest request = authorizedRequest(url, apiKey, bearer, transferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

QUrl urlWithQuery(const QString& baseAndPath, const QList<QueryItem>& items)
{
    // Built by hand: QUrlQuery leaves "+" as it stands.
    QByteArray encoded = baseAndPath.toUtf8();
    char separator = '?';
    for (const QueryItem& item : items) {
        encoded
            += separator + QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
        separator = '&';
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

} // namespace backendrequest
