#include "infrastructure/connections/WorkspaceStepConnectionBinder.h"

#include "core/ToolEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "ui/components/tools/AlignExportTools.h"
#include "workspaces/WorkspaceModel.h"

namespace infrastructure::connections {

namespace {

constexpr int kAlignToolId = 3;

/// Whether `panel` is the Toolbox's current page or inside it.
bool isCurrentPage(const Toolbox& toolbox, const QWidget* panel)
{
    const QWidget* current = toolbox.currentWidget();
    return panel && current && (current == panel || current->isAncestorOf(panel));
}

QString stepIdAt(const WorkspaceTemplate& workspace, int step)
{
    const WorkspaceModel* model = workspace.workspaceModel();
    const QStringList steps = model ? model->stepKeys() : QStringList();
    return step >= 0 && step < steps.size() ? steps.at(step) : QString();
}

void onStep(EventBus* bus, WorkspaceTemplate* workspace, const std::function<void(int)>& onStepChanged, int step)
{
    bus->publish(workspaceStepChangedEvent{});
    if (onStepChanged)
        onStepChanged(step);
    const QString key = workspace->workspaceKey();
    bus->publish(WorkflowStepEnteredEvent{key.toStdString(), stepIdAt(*workspace, step).toStdString()});
    Toolbox* toolbox = workspace->toolbox();
    if (!toolbox)
        return;
    if (key == QLatin1String("UE") || key == QLatin1String("LE")) {
        if (AlignTool* align = toolbox->alignTool(); isCurrentPage(*toolbox, align))
            emit align->alignActivateRequested();
    }
}

} // namespace

void WorkspaceStepConnectionBinder::bind(WorkspaceTemplate* workspace, std::function<void(int)> onStepChanged,
                                         EventBus* bus, QObject* context)
{
    if (!workspace)
        return;
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    QObject* receiver = context ? context : workspace;
    QPointer<WorkspaceTemplate> guard(workspace);
    QPointer<QObject> target(receiver);
    resolved->subscribe<ActiveToolChangedEvent>(
        [guard, target](ActiveToolChangedEvent& e) {
            if (!target)
                return;
            QMetaObject::invokeMethod(
                target,
                [guard, active = e.toolId == kAlignToolId] {
                    if (AlignTool* align = toolboxPanel(guard.data(), &Toolbox::alignTool))
                        align->setAlignActive(active);
                },
                Qt::QueuedConnection);
        },
        EventBus::SubscriptionLifetime::Workspace);
    QObject::connect(workspace, &WorkspaceTemplate::stepChanged, receiver,
                     [resolved, workspace, onStepChanged = std::move(onStepChanged)](int step) {
                         onStep(resolved, workspace, onStepChanged, step);
                     });
}

} // namespace infrastructure::connections
