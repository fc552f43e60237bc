#include "ClinicSchema.h"

#include "TestBackend.h"

namespace testbackend {

void installClinicSchema(TestBackend& backend)
{
    const QString tenants = QStringLiteral("ops_tenants");
    backend.addTable(TableSpec {tenants, {}, {}, backend.clinicMember(QStringLiteral("id"), true)});
    backend.addTable(
        TableSpec {QStringLiteral("ops_uyelikler"), {QStringLiteral("tenant_id"), QStringLiteral("user_id")},
            {{QStringLiteral("tenant_id"), tenants}}, TestBackend::ownedBy(QStringLiteral("user_id"))});
    const auto member = backend.clinicMember(QStringLiteral("tenant_id"));
    const auto doctor = TestBackend::ownedBy(QStringLiteral("doctor_id"));
    backend.addTable(TableSpec {QStringLiteral("patients"), {}, {{QStringLiteral("tenant_id"), tenants}},
        [member, doctor](const QJsonObject& row, const QString& userId) {
            return doctor(row, userId) || member(row, userId);
        }});
    backend.addTable(TableSpec {QStringLiteral("app_versions"), {QStringLiteral("version_number")}, {}, {}});
}

} // namespace testbackend
