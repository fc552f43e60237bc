/*
 * Serves canned HTTP answers over a local TCP socket and records what was asked. Bytes from a
 * connection collect in a buffer of its own until headers and body are complete. The request is
 * then parsed, appended to `requests`, matched to a route by answer(), and the connection is
 * closed after the reply. Since the answer is picked at that moment, `releaseRows` and
 * `rpcAnswers` must be set before the request arrives.
 */
#include "support/LoopbackBackend.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

LoopbackBackend::LoopbackBackend(QByteArray anonKey, QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_anonKey(std::move(anonKey))
{
    releaseRows = "["
        + releaseRow(QStringLiteral("1.5.0"), QStringLiteral("https://downloads.invalid/o.dmg"), goodHash())
        + "]";
    // Port 0 lets the system pick a free port; baseUrl() reads the chosen one back from the
    // server.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting sockets, so the queue is drained.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Buffers are keyed by socket address, so the entry must go with the socket, or a
            // later socket at the same address would inherit old bytes.
            connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
        }
    });
}

LoopbackBackend::~LoopbackBackend() = default;

QString LoopbackBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

QByteArray LoopbackBackend::releaseRow(
    const QString& version, const QString& url, const QString& sha256, bool mandatory)
{
    QJsonObject row {{QStringLiteral("version_number"), version}, {QStringLiteral("is_mandatory"), mandatory},
        {QStringLiteral("download_url_macos"), url}, {QStringLiteral("sha256_macos"), sha256},
        {QStringLiteral("created_at"), QStringLiteral("2026-01-01T00:00:00Z")}};
    return QJsonDocument(row).toJson(QJsonDocument::Compact);
}

QString LoopbackBackend::goodHash()
{
    // Overwrites the first ten of 64 letters, so the length stays 64: ten digits, then 54 times
    // "a".
    return QString(64, QLatin1Char('a')).replace(0, 10, QStringLiteral("0123456789"));
}

QString LoopbackBackend::closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void LoopbackBackend::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // A request may arrive in several reads; until the blank line is there, the bytes wait in the
    // buffer.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(
                lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Without the header the value is empty and toInt() gives 0, so the request counts as complete
    // without a body.
    const int length = request.headers.value("content-length").toInt();
    // With headerEnd at 100 and a length of 20, the request is whole from 124 bytes on.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    requests.append(request);

    const Answer reply = answer(request);
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(reply.body.size())
        + "\r\nConnection: close\r\n\r\n" + reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}

LoopbackBackend::Answer LoopbackBackend::answer(const Request& request) const
{
    const QByteArray path = request.target.left(
        request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    if (request.method == "GET" && path == "/rest/v1/app_versions") {
        if (request.headers.value("apikey") != m_anonKey
            || request.headers.value("authorization") != "Bearer " + m_anonKey)
            return {401, R"({"message":"Invalid API key"})"};
        return {200, releaseRows};
    }
    if (request.method == "POST" && path.startsWith("/rest/v1/rpc/")) {
        // sizeof counts the terminating null, hence the minus 1: 13 characters are skipped.
        const QString procedure = QString::fromUtf8(path.mid(int(sizeof("/rest/v1/rpc/")) - 1));
        if (rpcAnswers.contains(procedure))
            return rpcAnswers.value(procedure);
    }
    return {404, R"({"message":"not found"})"};
}

} // namespace testsupport
