#pragma once

namespace testbackend {

class TestBackend;

/// Declares the clinic records behind the patient registry's remote
/// procedures and answers the procedures over them, as the backend's
/// functions do (every one scoped to "p_tenant", which must be a clinic of an
/// active membership of the caller):
/// - tables ops_doktorlar (the clinic's doctors: unvan, ad, soyad, brans,
///   telefon, eposta, durum, user_id, surum; "davet_sonucu" says how an
///   invitation ends: "gonderildi" (default), "hata" with "davet_http" and
///   "davet_mesaj", or "bekliyor" for ever), ops_klinik_ayarlari (one row per
///   clinic), ops_hekimler (referring physicians), ops_son_calisilanlar,
///   ops_kontroller (appointments: hasta_id, tip, baslangic), ops_profiller
///   (user_id, ad), ops_kayit_anahtarlari (idempotency keys of saves) and
///   ops_bolge_profilleri (readable by every signed-in user);
/// - the patients are the rows of "patients" (ClinicSchema) with the
///   registry's columns (adi, soyadi, dosya_no, dogum, cinsiyet,
///   sorumlu_doktor_kayit_id, tanilar, surum, ...); "name" is kept as the
///   full name the patients manager reads;
/// - the procedures ops_eksik_bilgi_v1, ops_pano_v1, ops_hasta_listesi_v1,
///   ops_hasta_detay_v1, ops_hasta_tekrar_kontrol_v1, ops_hasta_kaydet_v1,
///   ops_hekim_ara_v1, ops_klinik_ayarlari_v1, ops_klinik_ayarlari_yaz_v1,
///   ops_klinik_kurulum_durumu_v1, ops_alan_kurallari_v1,
///   ops_doktor_listesi_v1, ops_doktor_kaydet_v1, ops_doktor_beni_ekle_v1,
///   ops_doktor_ayrildi_v1, ops_doktor_davet_gonder_v1,
///   ops_doktor_davet_sonucu_v1, ops_profil_yaz_v1 and
///   ops_son_calisilanlar_yaz_v1.
/// Refusals: 401 for the anonymous role; 403 with code "42501" for a clinic
/// the caller is not a member of, or a clinic write by a non-owner; the
/// functions' own failures as 400 with the message "kod:<code> <detail>".
/// Tests script other answers with TestBackend::addFault.
void installPatientRegistrySchema(TestBackend& backend);

} // namespace testbackend
