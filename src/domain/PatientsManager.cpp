/*
 * Keeps the current patient and answers patient queries from a JSON file on this computer. A query
 * reads the file afresh, picks its matches and hands them to answerLater, which delivers them from
 * the event loop. Setting a new current id publishes it on the bus and loads its record; an id
 * published by others is loaded without being published again. Both paths go through follow, which
 * tells a real change from a repeat.
 */
#include "domain/PatientsManager.h"

#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/session/TrainingSession.h"
#include "scene/Lang.h"
#include "scene/ShellEvents.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace domain {

namespace {

std::string jsonText(const QJsonObject& row, const char* key)
{
    // A number or null counts as missing, so a row whose id is not a string ends with an empty id
    // and is dropped by readLocalPatients.
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : std::string();
}

// The backend's patient rows: objects with both "id" and "name"; string values only.
std::vector<Patient> readLocalPatients()
{
    QFile file(localPatientStorePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that does not parse gives a null document, whose array() is empty, so a damaged file
    // reads as no patients.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    std::vector<Patient> patients;
    for (const QJsonValue& element : document.array()) {
        const QJsonObject row = element.toObject();
        if (!element.isObject() || !row.contains(QLatin1String("id")) || !row.contains(QLatin1String("name")))
            continue;
        Patient patient(jsonText(row, "id"), jsonText(row, "name"), jsonText(row, "doctor_id"),
            jsonText(row, "disease_type"), jsonText(row, "tc_no"));
        if (!patient.getId().empty())
            patients.push_back(std::move(patient));
    }
    return patients;
}

Patient makeTrainingPatient()
{
    return Patient(
        "training", Lang::tr("training_patient_name").toStdString(), std::string(), "head", std::string());
}

/// Stand-in until the backend client exists: the patients kept on this computer.
class LocalPatientsManager final : public PatientsManager {
public:
    LocalPatientsManager(EventBus* bus, QObject* parent)
        : PatientsManager(bus, parent)
    {
        if (bus)
            subscribeToEvents(bus);
    }

    ~LocalPatientsManager() override
    {
        // The handlers capture this, so they must leave the bus before the object goes. The bus
        // has to outlive the manager, since it is held by plain pointer.
        if (m_subscribedBus) {
            for (std::uint64_t id : m_subscriptions)
                m_subscribedBus->unsubscribe(id);
        }
    }

    void searchPatients(const std::string& query, PatientsCallback callback) override
    {
        const QString needle = QString::fromStdString(query).toLower();
        std::vector<Patient> found;
        for (Patient& patient : readLocalPatients()) {
            if (needle.isEmpty() || QString::fromStdString(patient.getName()).toLower().contains(needle)
                || QString::fromStdString(patient.getTcNo()).toLower().contains(needle))
                found.push_back(std::move(patient));
        }
        // Names are compared by their stored bytes, not by locale rules, and patients with equal
        // names keep their order in the file.
        std::stable_sort(found.begin(), found.end(),
            [](const Patient& a, const Patient& b) { return a.getName() < b.getName(); });
        answerLater(std::move(callback), std::move(found));
    }

    void getPatientById(const std::string& id, PatientsCallback callback) override
    {
        std::vector<Patient> found;
        for (Patient& patient : readLocalPatients()) {
            if (patient.getId() == id) {
                found.push_back(std::move(patient));
                // If an id occurs twice in the file, its first row wins.
                break;
            }
        }
        answerLater(std::move(callback), std::move(found));
    }

    void setCurrentPatientId(const std::string& id) override
    {
        // follow stores the id before it is published, so this manager's own handler sees no
        // change and does not load the record a second time.
        if (!follow(id))
            return;
        if (EventBus* bus = getEventBus())
            bus->publish(CurrentPatientChangedEvent {id});
        load(id);
    }

    std::string getCurrentPatientId() const override { return m_currentId; }
    std::optional<Patient> getCurrentPatient() const override { return m_current; }

    void subscribeToEvents(EventBus* bus) override
    {
        if (!bus)
            return;
        m_subscribedBus = bus;
        // The id came from the bus, so it is followed and loaded but not published again; that
        // would send the same news round once more.
        m_subscriptions.push_back(
            bus->subscribe<CurrentPatientChangedEvent>([this](CurrentPatientChangedEvent& e) {
                if (follow(e.patientId))
                    load(e.patientId);
            }));
        // Announces the current id again, even if it is empty, when a workspace is selected. The
        // handler above finds it unchanged and does nothing.
        m_subscriptions.push_back(bus->subscribe<WorkspaceSelectedEvent>([this](WorkspaceSelectedEvent&) {
            if (EventBus* own = getEventBus())
                own->publish(CurrentPatientChangedEvent {m_currentId});
        }));
    }

private:
    // Takes `id` as the current patient; false when it already was.
    bool follow(const std::string& id)
    {
        if (id == m_currentId)
            return false;
        m_currentId = id;
        // Without the reset, getCurrentPatient would return the former patient's record under the
        // new id until the load is done.
        m_current.reset();
        return true;
    }

    void load(const std::string& id)
    {
        if (id.empty())
            return;
        if (core::session::TrainingSession::isTrainingPatient(id)) {
            m_current = makeTrainingPatient();
            return;
        }
        getPatientById(id, [this, id](const std::vector<Patient>& found) {
            // The answer arrives later. If the current patient went from A to B meanwhile, A's
            // record is dropped here instead of being shown as B's.
            if (m_currentId == id && !found.empty())
                m_current = found.front();
        });
    }

    void answerLater(PatientsCallback callback, std::vector<Patient> patients)
    {
        if (!callback)
            return;
        // A zero timer runs the callback from the event loop, not inside the query call. With this
        // as its context, it is cancelled when the manager is destroyed.
        QTimer::singleShot(0, this,
            [callback = std::move(callback), patients = std::move(patients)] { callback(patients); });
    }

    std::string m_currentId;
    std::optional<Patient> m_current;
    EventBus* m_subscribedBus = nullptr;
    std::vector<std::uint64_t> m_subscriptions;
};

} // namespace

std::unique_ptr<PatientsManager> createPatientsManager(EventBus* bus, UserManager*, QObject* parent)
{
    return std::make_unique<LocalPatientsManager>(bus, parent);
}

QString localPatientStorePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("patients.json"));
}

} // namespace domain
