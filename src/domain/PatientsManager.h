#pragma once

#include "domain/Patient.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EventBus;
class QString;
class UserManager;

namespace domain {

using PatientsCallback = std::function<void(const std::vector<Patient>&)>;

/// The patient records of the signed-in clinic and the current patient.
///
/// Queries return at once and call their callback exactly once, later, from
/// the event loop (never from inside the call), as long as the manager lives;
/// a failed query delivers an empty list. A callback may be empty.
/// The current patient is announced on the bus as CurrentPatientChangedEvent
/// whenever the manager changes it, and followed when others publish it.
///
/// Threading: main thread (operations and callbacks).
class PatientsManager : public QObject {
    Q_OBJECT
public:
    explicit PatientsManager(EventBus* bus, QObject* parent = nullptr)
        : QObject(parent)
        , m_bus(bus)
    {
    }
    ~PatientsManager() override = default;

    EventBus* getEventBus() const { return m_bus; }

    /// Patients whose name or national number contains `query` (any letter
    /// case), by name; all patients for an empty query.
    virtual void searchPatients(const std::string& query, PatientsCallback callback) = 0;
    /// A list of zero or one patient.
    virtual void getPatientById(const std::string& id, PatientsCallback callback) = 0;

    /// Makes `id` the current patient (empty: none). The same id again changes
    /// nothing; a new one clears the cached record, publishes
    /// CurrentPatientChangedEvent and loads the record.
    virtual void setCurrentPatientId(const std::string& id) = 0;
    virtual std::string getCurrentPatientId() const = 0;
    /// The cached record of the current patient; empty while it loads, when
    /// none is current and when loading it failed.
    virtual std::optional<Patient> getCurrentPatient() const = 0;

    /// Subscribes the manager's handlers (CurrentPatientChangedEvent,
    /// WorkspaceSelectedEvent) with workspace lifetime; called again for every
    /// workspace, after the previous workspace's subscriptions were cleared.
    virtual void subscribeToEvents(EventBus* bus) = 0;

private:
    EventBus* m_bus = nullptr;
};

/// Creates the patients manager.
///
/// Stand-in until the backend client exists: the records are the patients
/// kept on this computer, in localPatientStorePath() (read at every query;
/// a missing or unreadable file holds no patients).
std::unique_ptr<PatientsManager> createPatientsManager(EventBus* bus, UserManager* users, QObject* parent);

/// The local patient file: a JSON array of objects with "id", "name" and
/// optionally "doctor_id", "disease_type" and "tc_no" (the columns of the
/// backend's patients table), in the application-data folder.
QString localPatientStorePath();

} // namespace domain
