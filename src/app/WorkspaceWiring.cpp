#include "app/WorkspaceWiring.h"

#include "app/AppSessionController.h"
#include "app/ControllerHub.h"
#include "workspaces/GlobalContext.h"
#include "app/MeshAdoptionService.h"
#include "core/EventBus.h"
#include "core/WorkspaceConnectionEvents.h"
#include "scene/FileManager.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QObject>
#include <QPointer>

namespace infrastructure::connections {

namespace {

const QString kWiringName = QStringLiteral("workspaceSessionWiring");

/// A fresh child of the workspace that carries this wiring's connections;
/// the one of an earlier wiring is deleted with its connections.
QObject* freshWiringContext(WorkspaceTemplate* workspace)
{
    delete workspace->findChild<QObject*>(kWiringName, Qt::FindDirectChildrenOnly);
    auto* context = new QObject(workspace);
    context->setObjectName(kWiringName);
    return context;
}

void wireFileLoading(const WorkspaceWiring& wiring, QObject* context)
{
    FileManager* files = wiring.context ? wiring.context->fileManager : nullptr;
    if (!files)
        return;
    QString* pathSlot = wiring.loadedFilePath;
    auto adoption = wiring.meshAdoption;
    QObject::connect(files, &FileManager::fileLoaded, context,
                     [pathSlot, adoption](std::string path, vtkSmartPointer<vtkPolyData> polyData) {
                         if (pathSlot)
                             *pathSlot = QString::fromStdString(path);
                         MeshAdoptionService* service = adoption ? adoption() : nullptr;
                         if (service && polyData)
                             service->adoptMesh(polyData);
                     });
}

void wireSession(const WorkspaceWiring& wiring, QObject* context)
{
    // The session controller lives in the hub, which the application may
    // destroy before the workspace window.
    QPointer<application::AppSessionController> session(wiring.hub->sessionController());
    WorkspaceTemplate* workspace = wiring.workspace;
    EventBus* bus = wiring.eventBus;
    QObject::connect(workspace, &WorkspaceTemplate::stepChanged, context, [bus, session, workspace](int step) {
        if (bus) {
            bus->publish(workspaceStepChangedEvent{});
            const QStringList ids = workspace->toolIds();
            if (step >= 0 && step < ids.size())
                bus->publish(WorkflowStepEnteredEvent{ids.at(step).toStdString()});
        }
        if (session)
            session->onWorkspaceStepChanged(step);
    });
    QObject::connect(workspace, &WorkspaceTemplate::darkModeToggled, context, [session](bool enabled) {
        if (session)
            session->onDarkModeToggled(enabled);
    });
    WorkspaceModel* model = workspace->workspaceModel();
    if (!model)
        return;
    QObject::connect(model, &WorkspaceModel::undoRequested, context, [session] {
        if (session)
            session->onUndoRequested();
    });
    QObject::connect(model, &WorkspaceModel::redoRequested, context, [session] {
        if (session)
            session->onRedoRequested();
    });
    QObject::connect(model, &WorkspaceModel::welcomeRequested, context, [session] {
        if (session)
            session->onWelcomeScreenRequested();
    });
    model->escapeHandler = [session] { return session && session->settleLegEdgeCurl(); };
}

} // namespace

void wireWorkspace(const WorkspaceWiring& wiring)
{
    if (!wiring.hub || !wiring.workspace || !wiring.hub->sessionController())
        return;
    QObject* context = freshWiringContext(wiring.workspace);
    wireFileLoading(wiring, context);
    wireSession(wiring, context);
}

void resetSculptToolMode(WorkspaceTemplate*, const QString&) {}

} // namespace infrastructure::connections
