/*
 * Decides who may touch a table row or a stored object in the test backend. The factories return
 * predicates over a row or an object path and the caller's id. The predicates that look up data
 * here keep a pointer to the backend and read its rows on every call, so memberships seeded after
 * a rule was made still count, and the backend must outlive the rule. Clinic checks run from a
 * patient id through clinicOfPatient to isActiveMember and the ops_uyelikler rows. An empty user
 * id means nobody is signed in, and the membership and administrator lookups never match it.
 */
#include "AccessRules.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace testbackend::rules {

namespace {

// An absent column, a JSON null and a value that is not a string all come back as a null QString,
// which compares equal to an empty one.
QString text(const QJsonObject& row, const QString& column)
{
    return row.value(column).toString();
}

/// The row of `table` whose "id" is `id`; empty when there is none.
QJsonObject rowById(const TestBackend& backend, const QString& table, const QString& id)
{
    // A row without an "id" reads as empty text and would otherwise match an empty `id`.
    if (id.isEmpty())
        return {};
    for (const QJsonValue& value : backend.rows(table)) {
        if (text(value.toObject(), QStringLiteral("id")) == id)
            return value.toObject();
    }
    return {};
}

/// A patient that is on record must be of one of the caller's clinics; one
/// that is not (no such row, or none named) names no clinic's data.
bool patientOfOwnClinicOrNone(const TestBackend& backend, const QString& patientId, const QString& userId)
{
    // A null clinic means no such patient and passes; an empty one means a patient on record
    // without a clinic, which isActiveMember then refuses. Testing isEmpty() here would open such
    // a patient's data to other clinics.
    const QString clinic = clinicOfPatient(backend, patientId);
    return clinic.isNull() || isActiveMember(backend, userId, clinic);
}

QStringList activeClinics(const TestBackend& backend, const QString& userId)
{
    QStringList out;
    for (const QJsonValue& value : backend.rows(QStringLiteral("ops_uyelikler"))) {
        const QJsonObject m = value.toObject();
        // Only a boolean false in "aktif" ends a membership; a missing value or one of another
        // type falls back to true.
        if (!userId.isEmpty() && text(m, QStringLiteral("user_id")) == userId
            && m.value(QStringLiteral("aktif")).toBool(true))
            out << text(m, QStringLiteral("tenant_id"));
    }
    return out;
}

} // namespace

bool isPlatformAdmin(const TestBackend& backend, const QString& userId)
{
    if (userId.isEmpty())
        return false;
    const QJsonArray admins = backend.rows(QStringLiteral("platform_admins"));
    return std::any_of(admins.begin(), admins.end(),
        [&](const QJsonValue& row) { return text(row.toObject(), QStringLiteral("user_id")) == userId; });
}

bool isActiveMember(const TestBackend& backend, const QString& userId, const QString& clinic)
{
    // A membership row without a tenant_id puts an empty string into the list, so an empty clinic
    // has to be refused before the lookup.
    return !clinic.isEmpty() && activeClinics(backend, userId).contains(clinic);
}

bool shareAClinic(const TestBackend& backend, const QString& a, const QString& b)
{
    const QStringList clinics = activeClinics(backend, b);
    return std::any_of(clinics.cbegin(), clinics.cend(),
        [&](const QString& clinic) { return isActiveMember(backend, a, clinic); });
}

QString clinicOfPatient(const TestBackend& backend, const QString& patientId)
{
    const QJsonObject patient = rowById(backend, QStringLiteral("patients"), patientId);
    if (patient.isEmpty())
        return QString();
    // Keeps a patient without a clinic apart from a missing patient: the first gives an empty
    // string that is not null, the second a null one. patientOfOwnClinicOrNone depends on the
    // difference.
    return text(patient, QStringLiteral("tenant_id")).isNull() ? QStringLiteral("")
                                                               : text(patient, QStringLiteral("tenant_id"));
}

QString clinicOf(const TestBackend& backend, const QString& userId)
{
    QString clinic;
    QString since;
    for (const QJsonValue& value : backend.rows(QStringLiteral("ops_uyelikler"))) {
        const QJsonObject m = value.toObject();
        if (text(m, QStringLiteral("user_id")) != userId || !m.value(QStringLiteral("aktif")).toBool(true))
            continue;
        const QString created = text(m, QStringLiteral("created_at"));
        // Timestamps are compared as text, which follows time order as long as they share one ISO
        // format: "2025-12-31T..." sorts before "2026-01-02T...". On equal times the earlier row
        // stays, and a membership without created_at sorts before the dated ones.
        if (clinic.isEmpty() || created < since) {
            clinic = text(m, QStringLiteral("tenant_id"));
            since = created;
        }
    }
    return clinic;
}

TableSpec::OwnerRule anyone()
{
    return [](const QJsonObject&, const QString&) { return true; };
}

TableSpec::OwnerRule signedIn()
{
    return [](const QJsonObject&, const QString& userId) { return !userId.isEmpty(); };
}

TableSpec::OwnerRule nobody()
{
    return [](const QJsonObject&, const QString&) { return false; };
}

TableSpec::OwnerRule platformAdmin(const TestBackend& backend)
{
    const TestBackend* server = &backend;
    return [server](const QJsonObject&, const QString& userId) { return isPlatformAdmin(*server, userId); };
}

TableSpec::OwnerRule ownRow(const QString& userColumn)
{
    return TestBackend::ownedBy(userColumn);
}

TableSpec::OwnerRule clinicMember(const TestBackend& backend, const QString& clinicColumn)
{
    return backend.clinicMember(clinicColumn);
}

TableSpec::OwnerRule withItsPatient(const TestBackend& backend, const QString& patientColumn)
{
    const TestBackend* server = &backend;
    return [server, patientColumn](const QJsonObject& row, const QString& userId) {
        // Stricter than ownClinicRow: a row whose patient is missing or not on record gives a null
        // clinic, and isActiveMember refuses that.
        return isActiveMember(*server, userId, clinicOfPatient(*server, text(row, patientColumn)));
    };
}

TableSpec::OwnerRule ownClinicRow(
    const TestBackend& backend, const QString& userColumn, const QString& patientColumn)
{
    const TestBackend* server = &backend;
    const auto own = ownRow(userColumn);
    return [server, own, patientColumn](const QJsonObject& row, const QString& userId) {
        // Both halves must hold. Writing one's own id into the row is not enough when the named
        // patient belongs to another clinic.
        return own(row, userId) && patientOfOwnClinicOrNone(*server, text(row, patientColumn), userId);
    };
}

TableSpec::OwnerRule ownSnapshot(const TestBackend& backend)
{
    const TestBackend* server = &backend;
    const auto own = ownRow(QStringLiteral("user_id"));
    const auto scanRule = ownClinicRow(backend, QStringLiteral("user_id"), QStringLiteral("patient_id"));
    return [server, own, scanRule](const QJsonObject& row, const QString& userId) {
        const QJsonObject scan
            = rowById(*server, QStringLiteral("mesh_uploads"), text(row, QStringLiteral("mesh_upload_id")));
        // A snapshot whose scan is not on record rests on its own user_id alone. Otherwise the
        // scan row must pass too, so a snapshot is lost together with access to the scan's
        // patient.
        return own(row, userId) && (scan.isEmpty() || scanRule(scan, userId));
    };
}

TableSpec::OwnerRule ownDiagnostics(const TestBackend& backend)
{
    const TestBackend* server = &backend;
    return [server](const QJsonObject& row, const QString& userId) {
        const QString writer = text(row, QStringLiteral("user_id"));
        const QString clinic = text(row, QStringLiteral("tenant_id"));
        return !userId.isEmpty() && (writer.isEmpty() || writer == userId)
            && (clinic.isEmpty() || isActiveMember(*server, userId, clinic));
    };
}

ObjectRule ownScanFolder(const TestBackend& backend)
{
    const TestBackend* server = &backend;
    return [server](const QString& path, const QString& userId, const QString&) {
        // "u1/p1/head.stl" splits into u1, p1 and head.stl, so the first part is checked as the
        // user and the second as the patient. The size check has to come before at(1), which needs
        // a second part.
        const QStringList parts = path.split(u'/');
        return !userId.isEmpty() && parts.size() >= 2 && parts.first() == userId
            && patientOfOwnClinicOrNone(*server, parts.at(1), userId);
    };
}

ObjectRule deviceFolderOfOneClinic(const TestBackend& backend, const QString& bucket)
{
    const TestBackend* server = &backend;
    return [server, bucket](const QString& path, const QString& userId, const QString&) {
        if (userId.isEmpty() || !path.contains(u'/'))
            return false;
        // The slash stays on the folder so that "device-b/" does not also match objects below
        // "device-b2/".
        const QString folder = path.section(u'/', 0, 0) + u'/';
        const QStringList paths = server->objectPaths(bucket);
        // An empty folder passes, so its first signed-in writer claims it. After that one object
        // by a user who shares no clinic with the caller is enough to refuse; objects without a
        // recorded writer do not count.
        return std::all_of(paths.cbegin(), paths.cend(), [&](const QString& other) {
            const QString writer = server->objectOwner(bucket, other);
            return !other.startsWith(folder) || writer.isEmpty() || writer == userId
                || shareAClinic(*server, userId, writer);
        });
    };
}

ObjectRule anyoneObject()
{
    return [](const QString&, const QString&, const QString&) { return true; };
}

ObjectRule signedInObject()
{
    return [](const QString&, const QString& userId, const QString&) { return !userId.isEmpty(); };
}

ObjectRule platformAdminObject(const TestBackend& backend)
{
    const TestBackend* server = &backend;
    return [server](const QString&, const QString& userId, const QString&) {
        return isPlatformAdmin(*server, userId);
    };
}

} // namespace testbackend::rules
