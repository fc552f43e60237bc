/*
 * Translates the region-mode signals of the sculpt panel into bus events that carry no panel
 * state. Each connection captures the bus pointer as passed, null included, and publishOn picks
 * the target when the signal fires. A non-null bus therefore has to outlive the panel, whose
 * destruction ends these connections.
 */
#include "infrastructure/connections/SculptConnectionBinder.h"

#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "tools/region/RegionEvents.h"

namespace infrastructure::connections {

namespace {

constexpr int kRegionSelectToolId = 43;
constexpr int kSculptToolId = 15;

/// Publishes on `bus`, or on the process-wide bus of the moment when null.
template <class E>
void publishOn(EventBus* bus, E event)
{
    if (bus)
        bus->publish(std::move(event));
    else
        publishOnProcessBus(std::move(event));
}

} // namespace

void SculptConnectionBinder::bindRegionMode(SculptTool* panel, EventBus* bus)
{
    if (!panel)
        return;
    QObject::connect(panel, &SculptTool::regionSelectModeActivated, panel,
                     [bus] { publishOn(bus, SetActiveToolEvent{kRegionSelectToolId}); });
    // Going back to painting is expressed as activating the sculpt tool, so no separate event for
    // leaving region mode is published here.
    QObject::connect(panel, &SculptTool::paintModeActivated, panel,
                     [bus] { publishOn(bus, SetActiveToolEvent{kSculptToolId}); });
    QObject::connect(panel, &SculptTool::regionConfirmRequested, panel,
                     [bus] { publishOn(bus, RegionSelectConfirmRequestedEvent{}); });
    QObject::connect(panel, &SculptTool::regionClearRequested, panel,
                     [bus] { publishOn(bus, RegionSelectClearRequestedEvent{}); });
}

} // namespace infrastructure::connections
