#include "LogAdminSchema.h"

#include "AccessRules.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace testbackend {

namespace {

const QString kAdmins = QStringLiteral("platform_admins");
const QString kKeys = QStringLiteral("log_private_keys");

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
    // Platform administrators: each sees their own row ("own row"); the list
    // is the operator's, so nobody appoints themself.
    TableSpec admins {kAdmins, {QStringLiteral("user_id")}, {}, rules::ownRow(QStringLiteral("user_id"))};
    admins.writer = rules::nobody();
    backend.addTable(admins);
    // The log key pair's secret half: "nobody through the API"; the procedure
    // below hands it to platform administrators.
    backend.addTable(TableSpec {kKeys, {}, {}, rules::nobody()});

    TestBackend* server = &backend;
    backend.addRpc(QStringLiteral("platform_yoneticisi_mi"),
        [server](const RpcCall& call) { return scalarReply(rules::isPlatformAdmin(*server, call.userId)); });
    backend.addRpc(QStringLiteral("log_ozel_anahtari"), [server](const RpcCall& call) {
        if (!rules::isPlatformAdmin(*server, call.userId))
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
