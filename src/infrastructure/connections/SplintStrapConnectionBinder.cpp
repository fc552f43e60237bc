/*
 * Sends the strap slot panel's actions out as events and applies the tool's slot and run events to
 * the panel. bind connects the requests, then subscribes two groups: the slot rows with the edit
 * mode and the volume warning, and the apply run. The request handlers never touch the slot list;
 * rows change when the tool answers with an added, updated or reset event, and the list is emptied
 * after a successful run.
 */
#include "infrastructure/connections/SplintStrapConnectionBinder.h"

#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "infrastructure/connections/BinderSupport.h"
#include "tools/splint/StrapSlotEvents.h"
#include "ui/components/tools/StrapSlotTool.h"

namespace infrastructure::connections {

namespace {

// Shared by the three requests that need this tool to be active. Callers run it before publishing
// their own event, so the switch is announced first.
void activateStrapSlotTool(EventBus* bus)
{
    bus->publish(ActiveToolChangedEvent {static_cast<int>(ToolType::StrapSlot)});
}

void connectStrapRequests(StrapSlotTool* panel, EventBus* bus, QObject* context)
{
    using T = StrapSlotTool;
    const auto forward
        = [panel, context](auto signal, auto publish) { QObject::connect(panel, signal, context, publish); };
    forward(&T::activateRequested, [bus] {
        activateStrapSlotTool(bus);
        publishOnProcessBus(StrapSlotActivateRequestedEvent {});
    });
    // Repeats the tool switch, since a pick can be requested after another tool has become active.
    forward(&T::pickSlotRequested, [bus] {
        activateStrapSlotTool(bus);
        publishOnProcessBus(StrapSlotPickModeStartRequestedEvent {});
    });
    // The index names the slot; the three sizes are in millimetres and the rotation is in degrees,
    // passed on unchanged.
    forward(&T::slotEditRequested,
        [](int slotIndex, double lengthMm, double widthMm, double extrusionMm, double rotationDeg) {
            publishOnProcessBus(
                StrapSlotEditRequestedEvent {slotIndex, lengthMm, widthMm, extrusionMm, rotationDeg});
        });
    forward(&T::slotRemoveRequested,
        [](int slotIndex) { publishOnProcessBus(StrapSlotRemoveRequestedEvent {slotIndex}); });
    forward(&T::clearAllRequested, [] { publishOnProcessBus(StrapSlotClearAllRequestedEvent {}); });
    forward(&T::applyRequested,
        [](bool addMode) { publishOnProcessBus(ApplyStrapSlotsRequestedEvent {addMode}); });
    forward(&T::modeChanged,
        [](bool addMode) { publishOnProcessBus(StrapSlotCutAddModeChangedEvent {addMode}); });
    // Switching on claims the active tool before the mode event; switching off publishes the mode
    // event alone and leaves the active tool as it is.
    forward(&T::editModeToggled, [bus](bool enabled) {
        if (enabled)
            activateStrapSlotTool(bus);
        publishOnProcessBus(StrapSlotEditModeChangedEvent {enabled});
    });
    forward(&T::activeSlotChanged,
        [](int slotIndex) { publishOnProcessBus(StrapSlotActiveSlotChangedEvent {slotIndex}); });
}

void subscribeStrapSlots(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<StrapSlotTool> strap = &Toolbox::strapSlotTool;
    // The panel's own toggle goes out as this same event type. When the resolved bus is the
    // process-wide one, the panel's change is therefore delivered back here as well, and the
    // setter must not emit the toggle signal again or the two would loop.
    subscribePanelUpdate<StrapSlotEditModeChangedEvent>(bus, workspace, strap,
        [](StrapSlotTool& panel, const auto& e) { panel.setEditModeChecked(e.enabled); });
    // A new row gets its position, length and width; extrusion and rotation arrive with the update
    // event below.
    subscribePanelUpdate<StrapSlotAddedEvent>(bus, workspace, strap, [](StrapSlotTool& panel, const auto& e) {
        panel.onSlotAdded(e.slotIndex, e.position[0], e.position[1], e.position[2], e.lengthMm, e.widthMm);
    });
    subscribePanelUpdate<StrapSlotUpdatedEvent>(
        bus, workspace, strap, [](StrapSlotTool& panel, const auto& e) {
            panel.onSlotUpdated(e.slotIndex, e.position[0], e.position[1], e.position[2], e.lengthMm,
                e.widthMm, e.extrusionMm, e.rotationDeg);
        });
    subscribePanelUpdate<StrapSlotListResetEvent>(
        bus, workspace, strap, [](StrapSlotTool& panel, const auto&) { panel.clearSlotList(); });
    // The panel's warning is modal, so this call returns after the user closes it, and the
    // publisher waits until then.
    subscribePanelUpdate<StrapSlotAddRequiresVolumeEvent>(bus, workspace, strap,
        [](StrapSlotTool& panel, const auto& e) { panel.onAddRequiresVolume(e.cutApplied); });
}

void subscribeStrapRun(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<StrapSlotTool> strap = &Toolbox::strapSlotTool;
    subscribePanelUpdate<StrapSlotApplyStartedEvent>(
        bus, workspace, strap, [](StrapSlotTool& panel, const auto&) {
            // Busy goes on before the progress is reset to 0 with an empty text, so the new run
            // does not start with the previous message.
            panel.setBusy(true);
            panel.setProgress(0, QString());
        });
    subscribePanelUpdate<StrapSlotApplyProgressEvent>(
        bus, workspace, strap, [](StrapSlotTool& panel, const auto& e) {
            panel.setProgress(e.percent, QString::fromStdString(e.message));
        });
    subscribePanelUpdate<StrapSlotApplyFinishedEvent>(
        bus, workspace, strap, [](StrapSlotTool& panel, const auto& e) {
            const QString message = QString::fromStdString(e.message);
            // Whatever percent was last reported, the bar ends at 100 or 0: a failure at 80 %
            // shows 0.
            panel.setProgress(e.success ? 100 : 0, message);
            panel.setBusy(false);
            // A success empties the list, as its slots have been applied. A failure keeps the
            // rows, so the user can adjust them and apply again, and shows the message as an
            // error.
            if (e.success)
                panel.clearSlotList();
            else
                panel.setErrorText(message);
        });
}

} // namespace

void SplintStrapConnectionBinder::bind(
    StrapSlotTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    // Holds the resolved bus and the receiver that ends the Qt connections; both subscription
    // groups below use this same bus.
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return;
    connectStrapRequests(panel, wiring.bus, wiring.receiver);
    subscribeStrapSlots(*wiring.bus, workspace);
    subscribeStrapRun(*wiring.bus, workspace);
}

} // namespace infrastructure::connections
