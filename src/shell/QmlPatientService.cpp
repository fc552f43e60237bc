#include "shell/QmlPatientService.h"

#include "scene/Lang.h"

namespace {
QString connectionError()
{
    return Lang::tr("conn_error");
}
} // namespace

QmlPatientService::QmlPatientService(QObject* parent)
    : QObject(parent)
{
}

void QmlPatientService::getRecentPatients(int)
{
    Q_EMIT recentPatientsError(connectionError());
}
void QmlPatientService::searchPatients(const QString&)
{
    Q_EMIT patientSearchResults({});
}
void QmlPatientService::searchPatientsFiltered(const QString&, const QString&)
{
    Q_EMIT patientSearchResults({});
}
void QmlPatientService::selectPatient(const QString&)
{
}
void QmlPatientService::getPatientInfo(const QString&)
{
}
void QmlPatientService::createPatient(const QString&, const QString&)
{
    Q_EMIT patientCreateFailed(connectionError());
}
void QmlPatientService::updatePatient(const QString&, const QString&, const QString&)
{
    Q_EMIT patientUpdateFailed(connectionError());
}
void QmlPatientService::deletePatient(const QString&)
{
    Q_EMIT patientDeleteFailed(connectionError());
}
void QmlPatientService::getAvailableDiseases()
{
    Q_EMIT availableDiseasesLoaded({});
}
void QmlPatientService::getPatientDiseases(const QString& patientId)
{
    Q_EMIT patientDiseasesLoaded(patientId, {});
}
void QmlPatientService::addPatientDisease(const QString&, const QString&)
{
}
void QmlPatientService::removePatientDisease(const QString&, const QString&)
{
}
void QmlPatientService::getPatientNotes(const QString&)
{
}
void QmlPatientService::updatePatientNotes(const QString&, const QString&)
{
    Q_EMIT patientNotesUpdateFailed(connectionError());
}
