#include "infrastructure/splint/SplintUiBackendConnector.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "infrastructure/connections/BinderSupport.h"
#include "infrastructure/connections/SideToolToggleEvents.h"
#include "tools/splint/FingerRotationEvents.h"
#include "ui/components/tools/FingerRotationTool.h"
#include "viewport/FingerRotationEvents.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QColor>

namespace infrastructure::splint {

namespace {

using Panel = FingerRotationTool;

/// An RGB colour when each component lies in 0-255, otherwise an invalid colour.
QColor selectionColour(int r, int g, int b)
{
    const auto inRange = [](int c) { return c >= 0 && c <= 255; };
    return inRange(r) && inRange(g) && inRange(b) ? QColor(r, g, b) : QColor();
}

// The bus is taken at wiring, as the helmet connector does: the context record
// goes with the workspace's services, which the panel may outlive briefly.
void connectRotationRequests(Panel* panel, EventBus* bus, QObject* qtContext)
{
    const auto forward = [panel, qtContext, bus](auto signal, auto publish) {
        QObject::connect(panel, signal, qtContext, [bus, publish](auto... args) { publish(*bus, args...); });
    };
    const auto selectTool
        = [](EventBus& bus) { bus.publish(FingerRotationSelectionToggleRequestedEvent {true}); };
    forward(&Panel::selectionDeleteRequested, [](EventBus& bus, int selectionId) {
        bus.publish(FingerRotationSelectionRemoveRequestedEvent {selectionId});
    });
    forward(&Panel::rotationActivated, [selectTool](EventBus& bus, bool enabled) {
        if (enabled)
            bus.publish(FingerRotationActivateRequestedEvent {true});
        else
            selectTool(bus);
    });
    forward(&Panel::deformationResetRequested,
        [](EventBus& bus) { bus.publish(FingerRotationResetRequestedEvent {}); });
    forward(&Panel::rotationTargetChanged, [selectTool](EventBus& bus, int selectionId, bool rotationActive) {
        bus.publish(FingerRotationRegionSelectedEvent {selectionId});
        if (selectionId != -1 && !rotationActive)
            selectTool(bus);
    });
    forward(&Panel::lassoEditConfirmRequested,
        [](EventBus& bus) { bus.publish(FingerRotationLassoEditConfirmRequestedEvent {}); });
    forward(&Panel::lassoEditCancelRequested,
        [](EventBus& bus) { bus.publish(FingerRotationLassoEditCancelRequestedEvent {}); });
    forward(&Panel::addJointModeToggled, [selectTool](EventBus& bus, bool enabled, int targetId) {
        if (enabled)
            selectTool(bus);
        bus.publish(FingerRotationAddJointModeToggleRequestedEvent {enabled, targetId});
    });
    forward(&Panel::addRegionRequested,
        [](EventBus& bus) { bus.publish(FingerRotationAddRegionRequestedEvent {}); });
}

void subscribeRotationStates(EventBus& bus, const QPointer<Panel>& panel)
{
    connections::subscribeGuardedPanelUpdate<FingerRotationSelectionAddedEvent>(
        bus, panel, [](Panel& p, const auto& e) {
            p.addSelectionRow(
                e.regionId, QString::fromStdString(e.name), selectionColour(e.r, e.g, e.b), e.parentId);
        });
    connections::subscribeGuardedPanelUpdate<FingerRotationSelectionRemovedEvent>(
        bus, panel, [](Panel& p, const auto& e) { p.removeSelectionRow(e.regionId); });
    connections::subscribeGuardedPanelUpdate<FingerRotationSelectionContentChangedEvent>(
        bus, panel, [](Panel& p, const auto& e) { p.setSelectionHasContent(e.regionId, e.hasVertices); });
    connections::subscribeGuardedPanelUpdate<ActiveToolChangedEvent>(bus, panel,
        [](Panel& p, const auto& e) { p.setRotationChecked(e.toolId == toolId(ToolType::FingerRotation)); });
    connections::subscribeGuardedPanelUpdate<FingerRotationLassoEditModeChangedEvent>(
        bus, panel, [](Panel& p, const auto& e) { p.setLassoEditMode(e.active); });
    connections::subscribeGuardedPanelUpdate<FingerRotationAddJointModeChangedEvent>(
        bus, panel, [](Panel& p, const auto& e) { p.setAddJointMode(e.active, e.regionId); });
}

} // namespace

void SplintUiBackendConnector::wireFingerRotationSelectionFlow(
    WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext)
{
    if (!connections::statefulConnectorReady(workspace, context, qtContext))
        return;
    Panel* panel = connections::toolboxPanel(workspace, &Toolbox::fingerRotationTool);
    if (!panel)
        return;
    panel->setFootSegments(workspace->workspaceKey() == QLatin1String("AFO"));
    connectRotationRequests(panel, context->eventBus, qtContext);
    subscribeRotationStates(*context->eventBus, QPointer<Panel>(panel));
}

} // namespace infrastructure::splint
