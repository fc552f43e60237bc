#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

namespace domain {
class PatientsManager;
}

/// The patient operations of the shell's QML pages (recent patients, search,
/// records, diseases, notes). Results arrive only through the signals; patient
/// records reach QML as maps with the keys "id", "name", "diseaseType", "tcNo".
///
/// Stand-in until the patient records pages exist: every operation answers at
/// once as without a patients manager: failures with the text of "conn_error"
/// where the operation has a failure signal, an empty list for searches and
/// lists, nothing otherwise. Threading: main thread.
class QmlPatientService : public QObject {
    Q_OBJECT
public:
    explicit QmlPatientService(QObject* parent = nullptr);

    void setPatientsManager(domain::PatientsManager* manager) { m_patients = manager; }
    domain::PatientsManager* patientsManager() const { return m_patients; }

    void getRecentPatients(int limit);
    void searchPatients(const QString& query);
    void searchPatientsFiltered(const QString& query, const QString& diseaseCode);
    void selectPatient(const QString& patientId);
    void getPatientInfo(const QString& patientId);
    void createPatient(const QString& name, const QString& tcNo);
    void updatePatient(const QString& patientId, const QString& name, const QString& tcNo);
    void deletePatient(const QString& patientId);
    void getAvailableDiseases();
    void getPatientDiseases(const QString& patientId);
    void addPatientDisease(const QString& patientId, const QString& diseaseId);
    void removePatientDisease(const QString& patientId, const QString& diseaseId);
    void getPatientNotes(const QString& patientId);
    void updatePatientNotes(const QString& patientId, const QString& notes);

Q_SIGNALS:
    void recentPatientsLoaded(QVariantList patients);
    void recentPatientsError(QString error);
    void patientSearchResults(QVariantList patients);
    void patientSelected(QString patientId, QString patientName, QVariantList diseases);
    void patientDiseaseNamesLoaded(QString patientId, QString diseaseNames);
    void patientInfoLoaded(QString patientId, QString name, QString tcNo);
    void patientCreated(QString patientId);
    void patientCreateFailed(QString error);
    void patientUpdated();
    void patientUpdateFailed(QString error);
    void patientDeleted();
    void patientDeleteFailed(QString error);
    void availableDiseasesLoaded(QVariantList diseases);
    void patientDiseasesLoaded(QString patientId, QVariantList diseases);
    void patientDiseaseAdded();
    void patientDiseaseRemoved();
    void patientNotesLoaded(QString patientId, QString notes);
    void patientNotesUpdated();
    void patientNotesUpdateFailed(QString error);

private:
    domain::PatientsManager* m_patients = nullptr;
};
