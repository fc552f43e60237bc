#include "core/net/AnswerLimit.h"

#include <QPointer>

namespace answerlimit {

namespace {

const char* const kTooLargeProperty = "ortivex_answer_too_large";

void abortTooLarge(QNetworkReply* reply)
{
    if (reply->property(kTooLargeProperty).toBool() || reply->isFinished())
        return;
    reply->setProperty(kTooLargeProperty, true);
    reply->abort();
}

} // namespace

void limitAnswer(QNetworkReply* reply, qint64 maxBytes)
{
    if (!reply || maxBytes <= 0)
        return;
    // Without a read buffer size the network thread reads ahead of the reply
    // as fast as the server sends. Bounded a little past the limit, it stops
    // reading once the reply holds that much, and the bytes past the limit
    // that it took end the reply below: never a stall, never more in memory.
    reply->setReadBufferSize(maxBytes + kReadAheadBytes);
    QPointer<QNetworkReply> guarded(reply);
    QObject::connect(reply, &QIODevice::readyRead, reply, [guarded, maxBytes] {
        if (guarded && guarded->bytesAvailable() > maxBytes)
            abortTooLarge(guarded);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [guarded, maxBytes] {
        if (!guarded)
            return;
        bool known = false;
        const qint64 declared = guarded->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > maxBytes)
            abortTooLarge(guarded);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [guarded, maxBytes](qint64 received, qint64) {
        if (guarded && received > maxBytes)
            abortTooLarge(guarded);
    });
}

bool wasTooLarge(const QNetworkReply* reply)
{
    return reply && reply->property(kTooLargeProperty).toBool();
}

} // namespace answerlimit
