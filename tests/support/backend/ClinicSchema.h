#pragma once

namespace testbackend {

class TestBackend;

/// Declares the tables of the clinic records that sign-in and the patient
/// pages read, with their row rules, as the backend's row policies have them:
/// - ops_tenants (id, ad, abonelik): visible to the clinic's members, inactive
///   ones included (sign-in tells them why they cannot work there);
/// - ops_uyelikler (tenant_id -> ops_tenants, user_id, roller, aktif,
///   created_at): a user sees their own memberships;
/// - patients (id, tenant_id -> ops_tenants, doctor_id, name, ...): visible
///   to their doctor and to the members of their clinic; a new row gets the
///   writer's clinic and its created_at and updated_at;
/// - patient_diseases (patient_id -> patients, disease_code, doctor_id, data,
///   created_at, updated_at): visible with their patient;
/// - disease_types (code, display_name): readable by every signed-in user;
/// - app_versions: readable by everyone, the anonymous role included.
void installClinicSchema(TestBackend& backend);

} // namespace testbackend
