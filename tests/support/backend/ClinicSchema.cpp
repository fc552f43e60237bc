#include "ClinicSchema.h"

#include "ClientLogsSchema.h"
#include "LogAdminSchema.h"
#include "PatientRegistrySchema.h"
#include "StorageSchema.h"
#include "TestBackend.h"
#include "TutorialSchema.h"
#include "UpdaterSchema.h"

#include <QDateTime>

#include <algorithm>

namespace testbackend {

namespace {

// The clinic of the user's oldest active membership, empty when none.
QString clinicOf(const TestBackend& backend, const QString& userId)
{
    QString clinic;
    QString since;
    for (const QJsonValue& value : backend.rows(QStringLiteral("ops_uyelikler"))) {
        const QJsonObject m = value.toObject();
        if (m.value(QStringLiteral("user_id")).toString() != userId
            || !m.value(QStringLiteral("aktif")).toBool(true))
            continue;
        const QString created = m.value(QStringLiteral("created_at")).toString();
        if (clinic.isEmpty() || created < since) {
            clinic = m.value(QStringLiteral("tenant_id")).toString();
            since = created;
        }
    }
    return clinic;
}

void stamp(const TestBackend& backend, QJsonObject& row)
{
    const QString now = QDateTime::fromSecsSinceEpoch(backend.now(), Qt::UTC).toString(Qt::ISODate);
    for (const QString& column : {QStringLiteral("created_at"), QStringLiteral("updated_at")}) {
        if (!row.contains(column))
            row.insert(column, now);
    }
}

} // namespace

void installClinicSchema(TestBackend& backend)
{
    const QString tenants = QStringLiteral("ops_tenants");
    backend.addTable(TableSpec {tenants, {}, {}, backend.clinicMember(QStringLiteral("id"), true)});
    backend.addTable(
        TableSpec {QStringLiteral("ops_uyelikler"), {QStringLiteral("tenant_id"), QStringLiteral("user_id")},
            {{QStringLiteral("tenant_id"), tenants}}, TestBackend::ownedBy(QStringLiteral("user_id"))});
    const auto member = backend.clinicMember(QStringLiteral("tenant_id"));
    const auto doctor = TestBackend::ownedBy(QStringLiteral("doctor_id"));
    const auto patientVisible = [member, doctor](const QJsonObject& row, const QString& userId) {
        return doctor(row, userId) || member(row, userId);
    };
    const TestBackend* server = &backend;
    TableSpec patients {
        QStringLiteral("patients"), {}, {{QStringLiteral("tenant_id"), tenants}}, patientVisible};
    // A new patient belongs to the clinic of the user who writes it.
    patients.defaults = [server](QJsonObject& row, const QString& userId) {
        if (!row.contains(QStringLiteral("tenant_id")))
            row.insert(QStringLiteral("tenant_id"), clinicOf(*server, userId));
        stamp(*server, row);
    };
    backend.addTable(patients);
    // A disease row is the clinic's where its patient is.
    TableSpec diseases {QStringLiteral("patient_diseases"), {},
        {{QStringLiteral("patient_id"), QStringLiteral("patients")}},
        [server, patientVisible](const QJsonObject& row, const QString& userId) {
            const QString patientId = row.value(QStringLiteral("patient_id")).toString();
            const QJsonArray all = server->rows(QStringLiteral("patients"));
            return std::any_of(all.begin(), all.end(), [&](const QJsonValue& p) {
                return p.toObject().value(QStringLiteral("id")).toString() == patientId
                    && patientVisible(p.toObject(), userId);
            });
        }};
    diseases.defaults = [server](QJsonObject& row, const QString&) { stamp(*server, row); };
    backend.addTable(diseases);
    // The catalogue of disease codes: read by every signed-in user.
    backend.addTable(TableSpec {QStringLiteral("disease_types"), {QStringLiteral("code")}, {},
        [](const QJsonObject&, const QString& userId) { return !userId.isEmpty(); }, false});
    backend.addTable(TableSpec {QStringLiteral("app_versions"), {QStringLiteral("version_number")}, {}, {}});
    installUpdaterSchema(backend);
    installClientLogsSchema(backend);
    installPatientRegistrySchema(backend);
    installLogAdminSchema(backend);
    installStorageSchema(backend);
    installTutorialSchema(backend);
}

} // namespace testbackend
