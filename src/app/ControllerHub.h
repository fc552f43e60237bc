#pragma once

#include <QObject>
#include <QString>

#include "app/ControllerDeps.h"

class EventBus;

namespace application {

class AppSessionController;
class HeadClinicalController;
class MeshEditingController;

/// The application-level owner of the workspace controllers (head clinical,
/// mesh editing, session) for the whole run, and the relay of the session's
/// signals to the shell.
///
/// The workspace bootstrap detaches the controllers from the old workspace
/// (`detachControllers`, `resetBindings`) and binds them to each new one
/// (`rebind`, `setWorkspaceName`, `subscribeToEventBus`). The hub's own
/// subscriptions have the workspace lifetime. Every operation skips the
/// controllers and services that are missing.
///
/// Destruction deletes the session, mesh-editing and head clinical
/// controllers, in this order. Threading: main thread. One per application run.
class ControllerHub : public QObject {
    Q_OBJECT
public:
    /// Creates the head clinical, mesh-editing and session controllers, in
    /// this order, and relays the session controller's four signals.
    explicit ControllerHub(EventBus* bus, QObject* parent = nullptr);
    ~ControllerHub() override;

    EventBus* eventBus() const { return m_bus; }
    HeadClinicalController* headClinicalController() const { return m_headClinical; }
    MeshEditingController* meshEditingController() const { return m_meshEditing; }
    AppSessionController* sessionController() const { return m_session; }
    const ControllerDeps& dependencies() const { return m_deps; }

    /// Binds the controllers to a workspace's services (the hub's bus wins
    /// over the record's) and installs the session controller's three hooks.
    void rebind(const ControllerDeps& deps);
    /// Subscribes the head-analysis events for the head clinical controller
    /// and lets the session controller subscribe; nothing without a bus.
    void subscribeToEventBus();
    void setWorkspaceName(const QString& name);
    /// Cancels (and waits for) a running background sculpt apply.
    void detachControllers();
    /// Cancels the sculpt apply, resets the mesh-editing apply state and
    /// binds everything to an empty record (only the hub's bus).
    void resetBindings();

signals:
    /// The open workspace asked to return to the welcome page.
    void navigateToWelcomeRequested();
    /// The workspace switched dark mode; the shell follows.
    void workspaceDarkModeChanged(bool enabled);
    /// A sign-in succeeded; carries the user's e-mail address.
    void loginSucceeded(QString email);
    /// A sign-in failed; carries the message to show.
    void loginFailed(QString message);

private:
    void installSessionHooks();

    EventBus* m_bus = nullptr;
    ControllerDeps m_deps;
    // Qt children of the hub, deleted in reverse order by the destructor.
    HeadClinicalController* m_headClinical = nullptr;
    MeshEditingController* m_meshEditing = nullptr;
    AppSessionController* m_session = nullptr;
};

} // namespace application
