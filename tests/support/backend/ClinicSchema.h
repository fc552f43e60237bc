#pragma once

namespace testbackend {

class TestBackend;

/// Declares the tables of the clinic records that sign-in and the patient
/// pages read, with their rules (AccessRules.h), and installs every other
/// schema of the backend:
/// - ops_tenants (id, ad, abonelik): seen by the clinic's members, inactive
///   ones included (sign-in tells them why they cannot work there); written
///   by nobody through the API;
/// - ops_uyelikler (tenant_id -> ops_tenants, user_id, roller, aktif,
///   created_at): a user sees their own memberships; nobody writes one
///   through the API;
/// - patients (id, tenant_id -> ops_tenants, doctor_id, name, ...): seen and
///   written by the active members of their clinic, never moved to another;
///   a new row gets the writer's clinic and its created_at and updated_at;
/// - patient_diseases (patient_id -> patients, disease_code, doctor_id, data,
///   created_at, updated_at): seen and written with their patient;
/// - disease_types (code, display_name): read by every signed-in user,
///   written by platform administrators;
/// - app_versions: read by everyone, the anonymous role included; written by
///   platform administrators.
void installClinicSchema(TestBackend& backend);

} // namespace testbackend
