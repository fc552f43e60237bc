#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

/// A stand-in of the cloud backend on 127.0.0.1 and an ephemeral port, for
/// tests that point the backend base URL at it (baseUrl()).
///
/// Routes:
/// - GET /rest/v1/app_versions: answers 401 unless the "apikey" header and
///   "Authorization: Bearer <key>" both carry the expected anonymous key;
///   otherwise 200 with `releaseRows` as the body (a JSON array; by default
///   one release "1.5.0", which is not newer than the built-in "1.5.1").
/// - POST /rest/v1/rpc/<procedure>: the canned answer set for the procedure
///   (status and body), 404 without one.
/// Every request is recorded. Runs on the thread that created it (the test's
/// main thread, which must spin the event loop while a request is pending).
class LoopbackBackend : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target; ///< path and query as sent
        QMap<QByteArray, QByteArray> headers; ///< names lower-cased
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    explicit LoopbackBackend(QByteArray anonKey = "test-anon-key", QObject* parent = nullptr);
    ~LoopbackBackend() override;

    /// "http://127.0.0.1:<port>".
    QString baseUrl() const;
    QByteArray anonKey() const { return m_anonKey; }

    QByteArray releaseRows;
    QMap<QString, Answer> rpcAnswers;
    QList<Request> requests;

    /// A release row (compact JSON object) with the version, the mandatory
    /// flag and the package for any Mac.
    static QByteArray releaseRow(
        const QString& version, const QString& url, const QString& sha256, bool mandatory = false);
    /// A 64-digit hexadecimal hash.
    static QString goodHash();
    /// A base URL whose port nothing listens on (connections are refused).
    static QString closedPortUrl();

private:
    void onReadyRead(QTcpSocket* socket);
    Answer answer(const Request& request) const;

    QTcpServer* m_server = nullptr;
    QByteArray m_anonKey;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace testsupport
