#include "infrastructure/connections/AnchorExtensionConnectionBinder.h"

#include "infrastructure/connections/BinderSupport.h"
#include "scene/Lang.h"
#include "tools/lowerextremity/AnchorExtensionEvents.h"
#include "ui/components/tools/AnchorExtensionTool.h"

#include <string>
#include <utility>

namespace infrastructure::connections {

namespace {

void connectAnchorRequests(AnchorExtensionTool* panel, EventBus* bus, QObject* context)
{
    using T = AnchorExtensionTool;
    // The block is placed at the size the panel shows, not at the tool's own idea of one.
    QObject::connect(panel, &T::anchorExtensionActivateRequested, context, [bus, panel] {
        bus->publish(AnchorExtensionXSizeChangedEvent {panel->xSizeMm()});
        bus->publish(AnchorExtensionYSizeChangedEvent {panel->ySizeMm()});
        bus->publish(AnchorExtensionActivateRequestedEvent {});
    });
    QObject::connect(panel, &T::translateAnchorExtensionRequested, context,
        [bus](bool enabled) { bus->publish(TranslateAnchorExtensionRequestedEvent {enabled}); });
    QObject::connect(panel, &T::applyAnchorExtensionRequested, context,
        [bus] { bus->publish(ApplyAnchorExtensionRequestedEvent {}); });
    QObject::connect(panel, &T::xSizeChanged, context,
        [bus](double mm) { bus->publish(AnchorExtensionXSizeChangedEvent {mm}); });
    QObject::connect(panel, &T::ySizeChanged, context,
        [bus](double mm) { bus->publish(AnchorExtensionYSizeChangedEvent {mm}); });
    QObject::connect(panel, &T::offsetZChanged, context,
        [bus](double mm) { bus->publish(AnchorExtensionOffsetZChangedEvent {mm}); });
}

/// The status line for a tool state: its text and whether it is a warning.
std::pair<QString, bool> anchorStatusText(const std::string& state, const std::string& key)
{
    if (state == "blocked")
        return {Lang::tr(key.c_str()), true};
    if (state == "applied")
        return {Lang::tr("anchor_status_applied"), false};
    if (!key.empty())
        return {Lang::tr(key.c_str()), true};
    return {Lang::tr("anchor_status_placed"), false};
}

void subscribeAnchorStates(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<AnchorExtensionTool> anchor = &Toolbox::anchorExtensionTool;
    subscribePanelUpdate<AnchorExtensionInitialSizeEvent>(bus, workspace, anchor,
        [](AnchorExtensionTool& panel, const auto& e) { panel.setInitialSize(e.sizeX, e.sizeY); });
    subscribePanelUpdate<AnchorExtensionStatusEvent>(
        bus, workspace, anchor, [](AnchorExtensionTool& panel, const auto& e) {
            const auto [text, warning] = anchorStatusText(e.state, e.messageKey);
            panel.setStatus(text, warning);
        });
}

} // namespace

void AnchorExtensionConnectionBinder::bind(
    AnchorExtensionTool* panel, EventBus* bus, QObject* context, WorkspaceTemplate* workspace)
{
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    if (panel)
        connectAnchorRequests(panel, resolved, context ? context : panel);
    subscribeAnchorStates(*resolved, workspace);
}

} // namespace infrastructure::connections
