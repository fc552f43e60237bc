#include "ClientLogsSchema.h"

#include "AccessRules.h"
#include "TestBackend.h"

namespace testbackend {

void installClientLogsSchema(TestBackend& backend)
{
    const QString bucket = QStringLiteral("client-logs");
    backend.addBucket(bucket);
    // Sealed logs: written by signed-in users into a "device folder of one
    // clinic", never replaced; read back by platform administrators only,
    // who alone can open them.
    backend.setBucketRules(
        bucket, rules::platformAdminObject(backend), rules::deviceFolderOfOneClinic(backend, bucket), true);
    // Diagnostics rows: "clinic member" of the row's clinic reads them, a
    // signed-in user writes "diagnostics of the own clinic"; nobody changes
    // or deletes one through the API.
    const TestBackend* server = &backend;
    TableSpec logs {
        QStringLiteral("client_logs"), {}, {}, rules::clinicMember(backend, QStringLiteral("tenant_id"))};
    logs.writer = rules::ownDiagnostics(backend);
    logs.remover = rules::nobody();
    logs.fixedColumns = {QStringLiteral("tenant_id"), QStringLiteral("user_id")};
    logs.defaults = [server](QJsonObject& row, const QString& userId) {
        if (!row.contains(QStringLiteral("tenant_id")) && !userId.isEmpty())
            row.insert(QStringLiteral("tenant_id"), rules::clinicOf(*server, userId));
    };
    backend.addTable(logs);
    // Telemetry: each user's "own row".
    backend.addTable(TableSpec {QStringLiteral("user_events"), {QStringLiteral("client_event_id")}, {},
        rules::ownRow(QStringLiteral("user_id"))});
}

} // namespace testbackend
