#include "LogAdminSchema.h"

#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace testbackend {

namespace {

const QString kAdmins = QStringLiteral("platform_admins");
const QString kKeys = QStringLiteral("log_private_keys");

bool isPlatformAdmin(const TestBackend& backend, const QString& userId)
{
    if (userId.isEmpty())
        return false;
    const QJsonArray admins = backend.rows(kAdmins);
    return std::any_of(admins.begin(), admins.end(), [&](const QJsonValue& row) {
        return row.toObject().value(QStringLiteral("user_id")).toString() == userId;
    });
}

Reply procedureError(int status, const QString& code, const QString& message)
{
    return Reply::json(status,
        QJsonObject {{QStringLiteral("code"), code}, {QStringLiteral("message"), message},
            {QStringLiteral("details"), QJsonValue::Null}, {QStringLiteral("hint"), QJsonValue::Null}});
}

/// A procedure's scalar answer as the backend writes it: bare JSON text.
/// (Reply::json writes objects and arrays only.)
Reply scalarReply(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return Reply {200, array.mid(1, array.size() - 2), {{"Content-Type", "application/json"}}};
}

} // namespace

void installLogAdminSchema(TestBackend& backend)
{
    backend.addTable(TableSpec {
        kAdmins, {QStringLiteral("user_id")}, {}, TestBackend::ownedBy(QStringLiteral("user_id"))});
    backend.addTable(TableSpec {kKeys, {}, {}, [](const QJsonObject&, const QString&) { return false; }});

    TestBackend* server = &backend;
    backend.addRpc(QStringLiteral("platform_yoneticisi_mi"),
        [server](const RpcCall& call) { return scalarReply(isPlatformAdmin(*server, call.userId)); });
    backend.addRpc(QStringLiteral("log_ozel_anahtari"), [server](const RpcCall& call) {
        if (!isPlatformAdmin(*server, call.userId))
            return procedureError(403, QStringLiteral("42501"), QStringLiteral("yetkisiz"));
        const QJsonArray keys = server->rows(kKeys);
        const QString key = keys.isEmpty()
            ? QString()
            : keys.first().toObject().value(QStringLiteral("private_key")).toString();
        if (key.isEmpty())
            return procedureError(400, QStringLiteral("P0002"), QStringLiteral("anahtar_yok"));
        return scalarReply(key);
    });
}

} // namespace testbackend
