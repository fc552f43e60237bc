#pragma once

#include <string>

class EventBus;

namespace core::logging {

/// Turns a fixed set of bus events into named log records, so that sign-ins,
/// workspace and tool changes, scene interactions, mesh uploads and theme
/// changes reach the client logs without their publishers knowing about logging.
///
/// Records: "user_login_success", "user_login_failed" (reason),
/// "user_logout_requested", "workspace_selected" (workspace), "tool_changed"
/// (tool name of the id, "unknown" outside 0..64), "mesh_interaction" (x, y, z,
/// tool, type), "marker_added" (severity, marker_x/y/z, marker_radius),
/// "mesh_upload_requested", "mesh_upload_progress" (only at multiples of 25 %),
/// "mesh_upload_success" / "mesh_upload_failed" and "dark_mode_toggled".
/// Numbers are written as fixed-point with six decimals, booleans as
/// "true"/"false".
///
/// Its subscriptions have the workspace lifetime: the composition root calls
/// initializeSubscriptions once after the loggers exist and again after every
/// workspace teardown. Threading: handlers run on the main thread; logging is
/// thread-safe.
class EventLogAdapter {
public:
    /// The bus is not owned and may be null.
    explicit EventLogAdapter(EventBus* bus);

    /// Subscribes the eleven handlers (workspace lifetime); nothing without a bus.
    void initializeSubscriptions();

    /// Radius logged for an added marker: the size of the marker command, mm.
    static constexpr double kMarkerRadius = 4.0;

    /// "%.6f" of `value`.
    static std::string formatNumber(double value);

private:
    EventBus* m_bus = nullptr;
};

} // namespace core::logging
