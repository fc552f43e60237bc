#pragma once

#include <QObject>

#include <memory>

class EventBus;
class UserManager;

namespace domain {

/// The patient records of the signed-in clinic.
///
/// Threading: main thread.
class PatientsManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PatientsManager() override = default;

    /// Subscribes the manager's handlers with workspace lifetime; called again
    /// for every workspace, after the previous workspace's subscriptions were cleared.
    virtual void subscribeToEvents(EventBus* bus) = 0;
};

/// Creates the patients manager over the backend tables.
///
/// Stand-in until the backend client exists: the manager holds no records,
/// subscribes to nothing and sends nothing.
std::unique_ptr<PatientsManager> createPatientsManager(EventBus* bus, UserManager* users, QObject* parent);

} // namespace domain
