#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <string>
#include <vector>

namespace domain {
class PatientsManager;
}

/// The patient operations of the shell's QML pages (recent patients, search,
/// records, diseases, notes) over the patients manager. Results arrive only
/// through the signals: an answer of the manager is always emitted from a
/// queued call in a later pass of the event loop, and dropped when the
/// service is gone by then. Patient records reach QML as maps with the keys
/// "id", "name", "diseaseType", "tcNo"; disease types as "id" (the code) and
/// "name". Without a manager every operation answers at once: failures with
/// the text of "conn_error" where the operation has a failure signal, empty
/// lists and notes for queries, nothing otherwise. The service holds no
/// patient data and never changes the current patient.
/// Threading: main thread.
class QmlPatientService : public QObject {
    Q_OBJECT
public:
    explicit QmlPatientService(QObject* parent = nullptr);

    /// Uses `manager` (not owned; null: none); its failed reads are told as
    /// patientsReadFailed.
    void setPatientsManager(domain::PatientsManager* manager);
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
    /// A read of the clinic's patients failed (the lists then come empty).
    void patientsReadFailed(QString error);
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
    /// The display names joined with ", "; none: the text of "no_disease_parens".
    static QString joinedNames(const std::vector<std::string>& names);
    /// The manager's callback for a disease write of `patientId`: on success
    /// `done`, then the patient's disease codes again.
    std::function<void(bool, const std::string&)> diseaseWriteAnswer(
        const QString& patientId, void (QmlPatientService::*done)());

    domain::PatientsManager* m_patients = nullptr;
};
