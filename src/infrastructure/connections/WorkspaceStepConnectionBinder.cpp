/*
 * Translates the workspace's step changes into bus events and keeps the align panel's active mark
 * in line with the active tool. bind subscribes to tool changes and connects the step signal to
 * onStep, which does the work in a fixed order: general step events, then the activity of single
 * pages, some of which also claim the active tool. Pages are judged by what the Toolbox shows when
 * onStep reaches them, not by the step number.
 */
#include "infrastructure/connections/WorkspaceStepConnectionBinder.h"

#include "core/ToolEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "tools/cranial/CranialEvents.h"
#include "tools/lowerextremity/LegEdgeStepEvents.h"
#include "tools/splint/SplintStepEvents.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/RingTool.h"

#include <QPushButton>
#include "workspaces/WorkspaceModel.h"

namespace infrastructure::connections {

namespace {

constexpr int kAlignToolId = 3;
constexpr int kSplintBridgeToolId = 39;
constexpr int kLegEdgeCurlToolId = 32;
constexpr int kHsdCranialToolId = 49;

/// Whether `panel` is the Toolbox's current page or inside it.
bool isCurrentPage(const Toolbox& toolbox, const QWidget* panel)
{
    // isAncestorOf is false for the widget itself, so equality is tested separately; a panel
    // wrapped in a scroll area, say, is found through the ancestor test.
    const QWidget* current = toolbox.currentWidget();
    return panel && current && (current == panel || current->isAncestorOf(panel));
}

/// Whether the page of `key` is the Toolbox's current page. Keys are used
/// rather than panels so the step events also flow while a page is still a
/// placeholder.
bool isCurrentKey(const Toolbox& toolbox, const char* key)
{
    // A key without a page gives false, even when the Toolbox has no current widget and both
    // pointers are null.
    const QWidget* page = toolbox.pageForKey(QLatin1String(key));
    return page && toolbox.currentWidget() == page;
}

/// Publishes `activeTool` first when the page is entered, then the page's
/// activity event.
template <class E>
void publishStepActivity(EventBus* bus, const Toolbox& toolbox, const char* key, int activeTool = 0)
{
    // The activity event goes out with false too, which is how a page's tool learns that the step
    // was left. The default of 0 means that the page claims no active tool.
    const bool current = isCurrentKey(toolbox, key);
    if (current && activeTool > 0)
        bus->publish(ActiveToolChangedEvent{activeTool});
    bus->publish(E{current});
}

QString stepIdAt(const WorkspaceTemplate& workspace, int step)
{
    // A missing model or a step outside the list gives an empty id: with three steps, 2 gives the
    // last one and 3 or -1 an empty string.
    const WorkspaceModel* model = workspace.workspaceModel();
    const QStringList steps = model ? model->stepKeys() : QStringList();
    return step >= 0 && step < steps.size() ? steps.at(step) : QString();
}

void onStep(EventBus* bus, WorkspaceTemplate* workspace, const std::function<void(int)>& onStepChanged, int step)
{
    bus->publish(workspaceStepChangedEvent{});
    // Runs before the Toolbox is looked at, so a page switched by this callback is the one the
    // checks below see.
    if (onStepChanged)
        onStepChanged(step);
    const QString key = workspace->workspaceKey();
    bus->publish(WorkflowStepEnteredEvent{key.toStdString(), stepIdAt(*workspace, step).toStdString()});
    Toolbox* toolbox = workspace->toolbox();
    // The general step events and the callback have already run, so a workspace without a Toolbox
    // still reports its steps.
    if (!toolbox)
        return;
    publishStepActivity<SplintFlareStepActiveChangedEvent>(bus, *toolbox, "splint_flare");
    publishStepActivity<SplintBridgeStepActiveChangedEvent>(bus, *toolbox, "splint_bridge", kSplintBridgeToolId);
    publishStepActivity<LegEdgeStepActiveChangedEvent>(bus, *toolbox, "leg_edge_curl", kLegEdgeCurlToolId);
    if (key == QLatin1String("UE") || key == QLatin1String("LE")) {
        // Emits the panel's own signal, so whatever is connected to the align button's request
        // runs as if the user had asked for it.
        if (AlignTool* align = toolbox->alignTool(); isCurrentPage(*toolbox, align))
            Q_EMIT align->alignActivateRequested();
        // Checking the button is what activates the ring tool; entering the
        // ring step again must not switch it off.
        if (RingTool* ring = toolbox->ringTool(); isCurrentPage(*toolbox, ring)) {
            QPushButton* activate = ring->activateButton();
            if (activate && activate->isCheckable() && !activate->isChecked())
                activate->setChecked(true);
        }
    }
    publishStepActivity<FingerRotationStepActiveChangedEvent>(bus, *toolbox, "finger_rotation");
    // Here the activity event comes before the active tool, the reverse of publishStepActivity.
    const bool cranial = isCurrentKey(*toolbox, "hsd_cranial");
    bus->publish(HsdCranialStepActiveChangedEvent{cranial});
    if (cranial)
        bus->publish(ActiveToolChangedEvent{kHsdCranialToolId});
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
    // The subscription lives on the bus and may outlast both objects, so it holds them through
    // pointers that turn null.
    QPointer<WorkspaceTemplate> guard(workspace);
    QPointer<QObject> target(receiver);
    resolved->subscribe<ActiveToolChangedEvent>(
        [guard, target](ActiveToolChangedEvent& e) {
            if (!target)
                return;
            // Queued, so the panel changes after the publish has returned, in the receiver's event
            // loop. If the receiver dies first Qt drops the call; if the workspace does, the guard
            // is null when the call runs. Any tool other than align clears the mark.
            QMetaObject::invokeMethod(
                target,
                [guard, active = e.toolId == kAlignToolId] {
                    if (AlignTool* align = toolboxPanel(guard.data(), &Toolbox::alignTool))
                        align->setAlignActive(active);
                },
                Qt::QueuedConnection);
        },
        EventBus::SubscriptionLifetime::Workspace);
    // The bare workspace pointer is enough here: the workspace is the sender, and the connection
    // ends with it.
    QObject::connect(workspace, &WorkspaceTemplate::stepChanged, receiver,
                     [resolved, workspace, onStepChanged = std::move(onStepChanged)](int step) {
                         onStep(resolved, workspace, onStepChanged, step);
                     });
}

} // namespace infrastructure::connections
