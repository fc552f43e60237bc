#include "ClinicSchema.h"

#include "AccessRules.h"
#include "ClientLogsSchema.h"
#include "LogAdminSchema.h"
#include "PatientRegistrySchema.h"
#include "StorageSchema.h"
#include "TestBackend.h"
#include "TutorialSchema.h"
#include "UpdaterSchema.h"

#include <QDateTime>

namespace testbackend {

namespace {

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
    const TestBackend* server = &backend;
    // The clinics: seen by their members, inactive ones included (sign-in
    // tells them why they cannot work there); written by nobody through the API.
    TableSpec clinics {tenants, {}, {}, backend.clinicMember(QStringLiteral("id"), true)};
    clinics.writer = rules::nobody();
    backend.addTable(clinics);
    // Memberships: each user sees their own ("own row"); only the operator
    // and the clinic procedures give or take one.
    TableSpec memberships {QStringLiteral("ops_uyelikler"),
        {QStringLiteral("tenant_id"), QStringLiteral("user_id")}, {{QStringLiteral("tenant_id"), tenants}},
        rules::ownRow(QStringLiteral("user_id"))};
    memberships.writer = rules::nobody();
    backend.addTable(memberships);
    // Patients: "clinic member" of the patient's clinic, which a change
    // cannot move to another clinic. A new patient belongs to the clinic of
    // the user who writes it unless it names one of theirs.
    TableSpec patients {QStringLiteral("patients"), {}, {{QStringLiteral("tenant_id"), tenants}},
        rules::clinicMember(backend, QStringLiteral("tenant_id"))};
    patients.defaults = [server](QJsonObject& row, const QString& userId) {
        if (!row.contains(QStringLiteral("tenant_id")))
            row.insert(QStringLiteral("tenant_id"), rules::clinicOf(*server, userId));
        stamp(*server, row);
    };
    patients.fixedColumns = {QStringLiteral("tenant_id")};
    backend.addTable(patients);
    // A disease row is the clinic's where its patient is ("with its patient").
    TableSpec diseases {QStringLiteral("patient_diseases"), {},
        {{QStringLiteral("patient_id"), QStringLiteral("patients")}},
        rules::withItsPatient(backend, QStringLiteral("patient_id"))};
    diseases.defaults = [server](QJsonObject& row, const QString&) { stamp(*server, row); };
    diseases.fixedColumns = {QStringLiteral("patient_id")};
    backend.addTable(diseases);
    // The catalogue of disease codes: read by every signed-in user, kept by
    // the platform administrators.
    TableSpec diseaseTypes {
        QStringLiteral("disease_types"), {QStringLiteral("code")}, {}, rules::signedIn(), false};
    diseaseTypes.writer = rules::platformAdmin(backend);
    backend.addTable(diseaseTypes);
    // The release row: read by "anyone" (the update check runs before
    // sign-in), published by the platform administrators.
    TableSpec releases {
        QStringLiteral("app_versions"), {QStringLiteral("version_number")}, {}, rules::anyone()};
    releases.writer = rules::platformAdmin(backend);
    backend.addTable(releases);
    installUpdaterSchema(backend);
    installClientLogsSchema(backend);
    installPatientRegistrySchema(backend);
    installLogAdminSchema(backend);
    installStorageSchema(backend);
    installTutorialSchema(backend);
}

} // namespace testbackend
