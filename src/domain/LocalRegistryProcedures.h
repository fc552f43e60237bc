#pragma once

#include "domain/QmlPatientRegistry.h"

namespace domain {
class PatientsManager;

/// Stand-in until the backend client exists: answers the registry procedures
/// from the patients kept on this computer:
/// "ops_hasta_listesi_v1" (rows "satirlar" with "id" and "ad", at most
/// "p_boyut"), "ops_hasta_detay_v1" ("hasta", "sorumlu_doktor", "tanilar",
/// "eksik"; kod "hasta_bulunamadi" for an unknown id), "ops_eksik_bilgi_v1"
/// (nothing is missing locally) and "ops_son_calisilanlar_yaz_v1" (accepted,
/// not kept). Any other procedure fails with kod "sunucu_hatasi". Without a
/// patients manager every procedure fails with kod "ag_hatasi".
void localRegistryProcedure(PatientsManager* patients, const QString& rpc, const QVariantMap& params,
    QmlPatientRegistry::Reply reply);

} // namespace domain
