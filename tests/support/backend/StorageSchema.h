#pragma once

namespace testbackend {

class TestBackend;

/// Declares what the storage client and the alignment history use, with the
/// row rules the backend's policies have:
/// - bucket "mesh-uploads" (private: signed URLs or an authenticated caller):
///   <user>/<patient>/<file>, read and written by that user only, and only
///   for a patient of one of their clinics (AccessRules.h);
/// - mesh_uploads (id, user_id, patient_id, file_name, file_hash, file_size,
///   storage_path unique, cloud_url, scan_type; the server fills id,
///   uploaded_at, scan_date null, notes null, is_processed false): a user
///   sees and writes their own rows of their clinics' patients;
/// - cranial_snapshots (id, user_id, mesh_filename, mesh_upload_id, images
///   and manual_images objects, slice_metrics, is_smoothing_applied,
///   updated_at filled when missing): owned by user_id, of an own scan;
/// - operation_histories (doctor_id, patient_id, mesh_uuid, mesh_file_name,
///   workspace, schema_version, operations, final_transform_matrix; the
///   server fills recorded_at): owned by doctor_id, of a patient of the
///   doctor's clinics, unique on doctor_id,
///   patient_id, mesh_file_name and workspace, and an upsert naming other
///   columns is refused with 400 "42P10" (setOperationHistoryUpsertKey);
/// - the procedure cranial_snapshot_meta (p_user_id, p_mesh_upload_id): the
///   caller's newest snapshot of the upload as {image_keys, is_smoothing_applied,
///   slice_metrics}, empty lists when there is none.
/// The older form of the alignment history lives in patient_diseases
/// (installClinicSchema) under the code "head_alignment_history".
void installStorageSchema(TestBackend& backend);

/// With `present` false the operation_histories table loses its unique
/// constraint, so the history's upsert is refused with 400 "42P10" as a
/// backend without the migration refuses it; true puts it back. Rows stay.
void setOperationHistoryUpsertKey(TestBackend& backend, bool present);

} // namespace testbackend
