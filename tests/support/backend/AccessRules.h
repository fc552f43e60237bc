#pragma once

#include "TestBackend.h"

#include <QString>

namespace testbackend::rules {

/// The access rules of the clinic backend, each written once here and named
/// by its comment; the schemas give every table, bucket and procedure one of
/// them (README, "What a clinic backend must enforce"). A clinic is a row of
/// ops_tenants; a user belongs to the clinics of their active memberships
/// (ops_uyelikler, "aktif" true or missing).

/// Rule "anyone": every caller, the anonymous role included. Only the release
/// row is read so.
TableSpec::OwnerRule anyone();
/// Rule "signed in": every signed-in user, never the anonymous role.
TableSpec::OwnerRule signedIn();
/// Rule "nobody through the API": seeded by the backend's operator, or used
/// by the backend's procedures only.
TableSpec::OwnerRule nobody();
/// Rule "platform administrator": a user listed in platform_admins. That list
/// is seeded by the operator; nobody can add themself to it.
TableSpec::OwnerRule platformAdmin(const TestBackend& backend);
/// Rule "own row": the row's `userColumn` is the caller.
TableSpec::OwnerRule ownRow(const QString& userColumn);
/// Rule "clinic member": the caller is an active member of the clinic in the
/// row's `clinicColumn`.
TableSpec::OwnerRule clinicMember(const TestBackend& backend, const QString& clinicColumn);
/// Rule "with its patient": the row's patient (`patientColumn`) belongs to a
/// clinic the caller is an active member of.
TableSpec::OwnerRule withItsPatient(const TestBackend& backend, const QString& patientColumn);
/// Rule "own row of the own clinic": the row is the caller's (`userColumn`)
/// and the patient it names (`patientColumn`), when that patient is on
/// record, belongs to a clinic the caller is an active member of. A user who
/// leaves a clinic loses its patients' scans and histories with it.
TableSpec::OwnerRule ownClinicRow(
    const TestBackend& backend, const QString& userColumn, const QString& patientColumn);
/// Rule "own snapshot of an own scan": the snapshot is the caller's and the
/// scan it names (mesh_upload_id), when on record, passes "own row of the own
/// clinic".
TableSpec::OwnerRule ownSnapshot(const TestBackend& backend);
/// Rule "diagnostics of the own clinic" for writing: a signed-in user writes
/// rows that name no user or themself, and no clinic or one of theirs (the
/// backend fills the writer's clinic in).
TableSpec::OwnerRule ownDiagnostics(const TestBackend& backend);

/// Rule "own scan folder" (bucket mesh-uploads, <user>/<patient>/<file>): the
/// folder is the caller's and its patient, when on record, belongs to a
/// clinic the caller is an active member of.
ObjectRule ownScanFolder(const TestBackend& backend);
/// Rule "device folder of one clinic" (bucket client-logs, <device>/...): a
/// signed-in user writes into a device folder that holds no object written by
/// a user outside the caller's clinics. The object keeps its writer, which
/// the log viewer shows against the device.
ObjectRule deviceFolderOfOneClinic(const TestBackend& backend, const QString& bucket);
/// The object rules "anyone", "signed in" and "platform administrator".
ObjectRule anyoneObject();
ObjectRule signedInObject();
ObjectRule platformAdminObject(const TestBackend& backend);

// --- the facts the rules are made of -----------------------------------------
bool isPlatformAdmin(const TestBackend& backend, const QString& userId);
bool isActiveMember(const TestBackend& backend, const QString& userId, const QString& clinic);
/// Whether two users share a clinic of their active memberships.
bool shareAClinic(const TestBackend& backend, const QString& a, const QString& b);
/// The clinic of the patient row `patientId`; a null string when there is none.
QString clinicOfPatient(const TestBackend& backend, const QString& patientId);
/// The clinic of the user's oldest active membership, empty when none.
QString clinicOf(const TestBackend& backend, const QString& userId);

} // namespace testbackend::rules
