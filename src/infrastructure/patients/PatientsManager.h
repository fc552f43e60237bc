#pragma once

#include "infrastructure/patients/Patient.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class EventBus;

namespace domain {

using PatientsCallback = std::function<void(const std::vector<Patient>&)>;
/// Disease codes or display names.
using StringListCallback = std::function<void(const std::vector<std::string>&)>;
using DiseaseTypesCallback = std::function<void(const std::vector<DiseaseType>&)>;
/// Outcome of a write: on success the new row's id (createPatient) or the
/// empty string; on failure a message for the user.
using ResultCallback = std::function<void(bool success, const std::string& text)>;
/// One text: a name or a patient's notes.
using StringCallback = std::function<void(const std::string&)>;
/// Patient id to a list of texts.
using StringListMapCallback
    = std::function<void(const std::unordered_map<std::string, std::vector<std::string>>&)>;

/// The patient records of the signed-in clinic and the current patient.
///
/// Every operation returns at once and calls its callback exactly once for
/// that call, as long as the manager lives; one that asks the backend calls
/// back later, from the event loop, never from inside the call. A failed read
/// delivers an empty result (list, map or text), after telling the read
/// failure handler (setReadFailureHandler) the reason, so that an outage is
/// never shown as "no patients"; a ResultCallback tells success from failure
/// itself. An update or delete that changed no row is a failure. A callback may be empty (nobody is told) and may call
/// the manager again. Destroying the manager drops every outstanding callback
/// without calling it.
/// The current patient is announced on the bus as CurrentPatientChangedEvent
/// whenever the manager changes it, and followed when others publish it.
///
/// Threading: main thread (operations and callbacks).
class PatientsManager {
public:
    /// `bus` may be null; the manager then publishes nothing.
    explicit PatientsManager(EventBus* bus)
        : m_bus(bus)
    {
    }
    virtual ~PatientsManager() = default;
    PatientsManager(const PatientsManager&) = delete;
    PatientsManager& operator=(const PatientsManager&) = delete;

    EventBus* getEventBus() const { return m_bus; }

    /// Patients whose name or national number contains `query` (any letter
    /// case), by name; all patients for an empty query. The text is used as
    /// typed, without trimming.
    virtual void searchPatients(const std::string& query, PatientsCallback callback) = 0;
    /// Patients linked to `diseaseCode`, narrowed to those whose name or
    /// national number contains `query` (any letter case; empty: all).
    virtual void searchPatientsFiltered(
        const std::string& query, const std::string& diseaseCode, PatientsCallback callback)
        = 0;
    /// All patients, by name.
    virtual void getAllPatients(PatientsCallback callback) = 0;
    /// The signed-in doctor's patients, most recently worked on first; at most
    /// `limit` disease rows are read (0 or less: no limit), so fewer patients
    /// may come back.
    virtual void getRecentPatients(int limit, PatientsCallback callback) = 0;
    /// A list of zero or one patient.
    virtual void getPatientById(const std::string& patientId, PatientsCallback callback) = 0;
    /// The patient's disease codes, in row order.
    virtual void getPatientDiseases(const std::string& patientId, StringListCallback callback) = 0;
    /// The patient's name, or the empty string.
    virtual void getPatientName(const std::string& patientId, StringCallback callback) = 0;
    /// Display names of the patient's diseases.
    virtual void getPatientDiseaseDisplayNames(const std::string& patientId, StringListCallback callback) = 0;
    /// Patient id to the display names of its diseases; patients without
    /// diseases are absent. An empty list answers with an empty map before
    /// returning. This body asks for each id in turn; an implementation may
    /// ask once for all.
    virtual void getPatientDiseaseDisplayNamesBatch(
        const std::vector<std::string>& patientIds, StringListMapCallback callback);
    /// The display names of the codes, in their order and number; a code
    /// without a name stands for itself. May answer before returning.
    virtual void mapDiseaseCodesToDisplayNames(
        const std::vector<std::string>& codes, StringListCallback callback)
        = 0;
    /// All disease types, by display name.
    virtual void getDiseaseTypes(DiseaseTypesCallback callback) = 0;

    /// (true, the new patient's id) or (false, message).
    virtual void createPatient(const std::string& name, const std::string& tcNo, ResultCallback callback) = 0;
    /// (true, "") or (false, message); so are the other writes.
    virtual void updatePatient(const std::string& patientId, const std::string& name, const std::string& tcNo,
        ResultCallback callback)
        = 0;
    /// Deletes the patient's row; the backend removes what hangs on it.
    virtual void deletePatient(const std::string& patientId, ResultCallback callback) = 0;
    virtual void addPatientDisease(
        const std::string& patientId, const std::string& diseaseCode, ResultCallback callback)
        = 0;
    virtual void removePatientDisease(
        const std::string& patientId, const std::string& diseaseCode, ResultCallback callback)
        = 0;
    /// The patient's notes, or the empty string.
    virtual void getPatientNotes(const std::string& patientId, StringCallback callback) = 0;
    virtual void updatePatientNotes(
        const std::string& patientId, const std::string& notes, ResultCallback callback)
        = 0;

    /// Makes `patientId` the current patient (empty: none). The same id again
    /// changes nothing; a new one clears the cached record, publishes
    /// CurrentPatientChangedEvent and loads the record.
    virtual void setCurrentPatientId(const std::string& patientId) = 0;
    virtual std::string getCurrentPatientId() const = 0;
    /// The cached record of the current patient; never starts a request, so
    /// it is empty while the record loads, when none is current and when
    /// loading it failed.
    virtual std::optional<Patient> getCurrentPatient() const = 0;

    /// Subscribes the manager's handlers (CurrentPatientChangedEvent,
    /// WorkspaceSelectedEvent) with workspace lifetime; called again for every
    /// workspace, after the previous workspace's subscriptions were cleared.
    virtual void subscribeToEvents(EventBus& bus) = 0;

    /// Called with the user's text whenever a read fails, just before its
    /// callback gets the empty result. The base keeps none.
    virtual void setReadFailureHandler(std::function<void(const std::string&)> handler) { (void)handler; }

private:
    EventBus* m_bus = nullptr;
};

} // namespace domain
