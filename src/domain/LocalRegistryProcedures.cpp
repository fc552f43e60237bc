/*
 * Answers registry procedure calls from a PatientsManager. localRegistryProcedure chooses a branch
 * by the procedure's name: the list and detail branches query the manager and reply from its
 * callback, while the other branches reply before the call returns. Failures carry a map with
 * "http", "kod" and "mesaj", so a caller reads them in one shape whatever the procedure.
 */
#include "domain/LocalRegistryProcedures.h"

#include "infrastructure/patients/PatientsManager.h"

#include <QVariantList>

namespace domain {

namespace {

QVariantMap localError(const QString& code, const QString& detail = {})
{
    return {{QStringLiteral("http"), 0}, {QStringLiteral("kod"), code}, {QStringLiteral("mesaj"), detail}};
}

QVariantMap rowOf(const Patient& patient)
{
    QVariantMap row {{QStringLiteral("id"), QString::fromStdString(patient.getId())},
        {QStringLiteral("ad"), QString::fromStdString(patient.getName())}};
    // The key is left out when there is no number, so a reader can test for its presence.
    if (!patient.getTcNo().empty())
        row.insert(QStringLiteral("tc_no"), QString::fromStdString(patient.getTcNo()));
    return row;
}

void listPatients(
    PatientsManager* patients, const QVariantMap& params, const QmlPatientRegistry::Reply& reply)
{
    const QString text
        = params.value(QStringLiteral("p_filtre")).toMap().value(QStringLiteral("metin")).toString();
    // The default of 20 applies when "p_boyut" is absent. A value that does not convert to a
    // number gives 0, which the loop below takes as no limit.
    const int size = params.value(QStringLiteral("p_boyut"), 20).toInt();
    // The lambda may run after this function has returned, so it holds copies of reply and size
    // instead of references to the parameters.
    patients->searchPatients(text.trimmed().toStdString(), [reply, size](const std::vector<Patient>& found) {
        QVariantList rows;
        for (const Patient& patient : found) {
            // The cut keeps the manager's order: with a size of 20 and 35 patients found, the
            // first 20 are returned.
            if (size > 0 && rows.size() >= size)
                break;
            rows.append(rowOf(patient));
        }
        reply(true, QVariantMap {{QStringLiteral("satirlar"), rows}}, {});
    });
}

void patientDetail(
    PatientsManager* patients, const QVariantMap& params, const QmlPatientRegistry::Reply& reply)
{
    const QString id = params.value(QStringLiteral("p_hasta")).toString();
    patients->getPatientById(id.toStdString(), [reply, id](const std::vector<Patient>& found) {
        // An empty result is reported as "hasta_bulunamadi" with the id as "mesaj", whatever made
        // it empty.
        if (found.empty()) {
            reply(false, {}, localError(QStringLiteral("hasta_bulunamadi"), id));
            return;
        }
        const Patient& patient = found.front();
        QVariantList diagnoses;
        if (!patient.getDiseaseType().empty())
            diagnoses.append(
                QVariantMap {{QStringLiteral("kod"), QString::fromStdString(patient.getDiseaseType())}});
        reply(true,
            QVariantMap {{QStringLiteral("hasta"), rowOf(patient)},
                {QStringLiteral("sorumlu_doktor"), QVariant()}, {QStringLiteral("tanilar"), diagnoses},
                {QStringLiteral("eksik"), QVariantList()}},
            {});
    });
}

} // namespace

void localRegistryProcedure(
    PatientsManager* patients, const QString& rpc, const QVariantMap& params, QmlPatientRegistry::Reply reply)
{
    if (!patients) {
        reply(false, {}, localError(QStringLiteral("ag_hatasi")));
        return;
    }
    if (rpc == QLatin1String("ops_hasta_listesi_v1"))
        listPatients(patients, params, reply);
    else if (rpc == QLatin1String("ops_hasta_detay_v1"))
        patientDetail(patients, params, reply);
    else if (rpc == QLatin1String("ops_eksik_bilgi_v1"))
        reply(true, QVariantList(), {});
    else if (rpc == QLatin1String("ops_son_calisilanlar_yaz_v1"))
        reply(true, QVariant(), {});
    else
        reply(false, {}, localError(QStringLiteral("sunucu_hatasi"), rpc));
}

} // namespace domain
