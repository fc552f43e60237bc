#include "app/ControllerHub.h"

#include "app/AppSessionController.h"
#include "app/HeadClinicalController.h"
#include "app/MeshEditingController.h"
#include "core/AppSessionEvents.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/ToolId.h"
#include "core/WorkspaceStepEvents.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "workspaces/ToolContainer.h"

namespace application {

ControllerHub::ControllerHub(EventBus* bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_headClinical(new HeadClinicalController(this))
    , m_meshEditing(new MeshEditingController(this))
    , m_session(new AppSessionController(this))
{
    m_deps.eventBus = bus;
    connect(m_session, &AppSessionController::workspaceDarkModeChanged, this,
            &ControllerHub::workspaceDarkModeChanged);
    connect(m_session, &AppSessionController::navigateToWelcomeRequested, this,
            &ControllerHub::navigateToWelcomeRequested);
    connect(m_session, &AppSessionController::loginSucceeded, this, &ControllerHub::loginSucceeded);
    connect(m_session, &AppSessionController::loginFailed, this, &ControllerHub::loginFailed);
}

ControllerHub::~ControllerHub()
{
    delete m_session;
    m_session = nullptr;
    delete m_meshEditing;
    m_meshEditing = nullptr;
    delete m_headClinical;
    m_headClinical = nullptr;
}

void ControllerHub::rebind(const ControllerDeps& deps)
{
    m_deps = deps;
    if (m_bus)
        m_deps.eventBus = m_bus;
    m_headClinical->bind(m_deps);
    m_meshEditing->bind(m_deps);
    m_session->bind(m_deps);
    installSessionHooks();
}

void ControllerHub::installSessionHooks()
{
    HeadClinicalController* clinical = m_headClinical;
    m_session->stepEnteredHook = [clinical] { clinical->onUnfocusSliceRequested(); };
    m_session->historyChangedHook = [clinical] {
        if (clinical->focusedSliceId >= 0)
            clinical->refreshSelectedSliceDetails();
    };
    const ControllerDeps deps = m_deps;
    m_session->stepLeftHook = [deps] {
        if (!deps.viewport || !deps.toolContainer)
            return;
        if (auto* headAlignment = deps.toolContainer->getTool<HeadAlignmentHandler>(toolId(ToolType::HeadAlignment)))
            headAlignment->hideRotationRings();
    };
}

void ControllerHub::subscribeToEventBus()
{
    if (!m_bus)
        return;
    HeadClinicalController* clinical = m_headClinical;
    m_bus->subscribe<HeadAlignmentHistoryReplayedEvent>([clinical](HeadAlignmentHistoryReplayedEvent&) {
        clinical->skipNextAlignment = true;
        clinical->syncPlacementGuide();
    });
    m_bus->subscribe<UndoRedoPerformedEvent>(
        [clinical](UndoRedoPerformedEvent&) { clinical->syncPlacementGuide(); });
    m_bus->subscribe<HeadSlicerHoverMoveEvent>(
        [clinical](HeadSlicerHoverMoveEvent& event) { clinical->onHoverMove(event.x, event.y); });
    m_bus->subscribe<HeadMarkerPlacedEvent>(
        [clinical](HeadMarkerPlacedEvent& event) { clinical->onHeadMarkerPlaced(event.markerType); });
    m_bus->subscribe<WorkflowStepEnteredEvent>(
        [clinical](WorkflowStepEnteredEvent& event) { clinical->onStepEntered(event.stepId); });
    m_session->subscribeToEventBus();
}

void ControllerHub::setWorkspaceName(const QString& name)
{
    m_session->workspaceName = name;
}

void ControllerHub::detachControllers()
{
    m_meshEditing->cancelPendingSculpt();
}

void ControllerHub::resetBindings()
{
    m_meshEditing->cancelPendingSculpt();
    m_meshEditing->resetApplyState();
    ControllerDeps empty;
    empty.eventBus = m_bus;
    rebind(empty);
}

} // namespace application
