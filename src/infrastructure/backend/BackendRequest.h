#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

/// Requests to the clinic backend, built one way for every client.
namespace backendrequest {

/// One query item: key and raw value (not yet encoded).
using QueryItem = QPair<QString, QString>;

/// A request for `url` with the "apikey" header and "Authorization: Bearer
/// <bearer>" only (no content type); a transfer time-out of 0 ms sets none.
QNetworkRequest authorizedRequest(
    const QUrl& url, const QByteArray& apiKey, const QByteArray& bearer, int transferTimeoutMs = 0);

/// A request for `url` with the JSON content type, the "apikey" header and
/// "Authorization: Bearer <bearer>"; a transfer time-out of 0 ms sets none.
/// Neither the key nor the token is logged.
QNetworkRequest jsonRequest(
    const QUrl& url, const QByteArray& apiKey, const QByteArray& bearer, int transferTimeoutMs = 0);

/// `baseAndPath` followed by "?key=value&..." in the order given. Keys are
/// fixed texts of the caller; each value is percent-encoded as a URL
/// component, so that "+", "&", "=", "#" and "%" typed by a user reach the
/// server as themselves ("+" as "%2B": a form-decoding server would read a
/// bare "+" as a space). No items: no "?".
QUrl urlWithQuery(const QString& baseAndPath, const QList<QueryItem>& items);

} // namespace backendrequest
