#include "infrastructure/logging/EventLogAdapter.h"

#include "core/AppSessionEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/logging/LogManager.h"
#include "infrastructure/backend/AuthEvents.h"
#include "scene/StorageEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/ShellEvents.h"
#include "core/ToolType.h"

#include <QFileInfo>

#include <cstdio>

namespace core::logging {

namespace {

void record(const std::string& event, const std::map<std::string, std::string>& fields = {})
{
    LogManager::instance().log(event, fields);
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

void logMeshUploaded(const MeshUploadedEvent& e)
{
    if (e.success) {
        record("mesh_upload_success", {{"cloud_url", e.cloudUrl},
                                       {"file_name", e.fileName},
                                       {"file_hash", e.fileHash},
                                       {"deduplicated", boolText(e.deduplicated)}});
    } else {
        record("mesh_upload_failed", {{"file_name", e.fileName}, {"error_message", e.errorMessage}});
    }
}

} // namespace

EventLogAdapter::EventLogAdapter(EventBus* bus)
    : m_bus(bus)
{
}

std::string EventLogAdapter::formatNumber(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

void EventLogAdapter::initializeSubscriptions()
{
    if (!m_bus)
        return;
    EventBus& bus = *m_bus;
    bus.subscribe<UserLoggedInEvent>([](UserLoggedInEvent&) { record("user_login_success"); });
    bus.subscribe<LoginFailedEvent>([](LoginFailedEvent& e) { record("user_login_failed", {{"reason", e.message}}); });
    bus.subscribe<LogoutRequestedEvent>([](LogoutRequestedEvent&) { record("user_logout_requested"); });
    bus.subscribe<WorkspaceSelectedEvent>(
        [](WorkspaceSelectedEvent& e) { record("workspace_selected", {{"workspace", e.workspaceName}}); });
    bus.subscribe<ActiveToolChangedEvent>([](ActiveToolChangedEvent& e) {
        record("tool_changed", {{"tool", std::string(toolTypeName(e.toolId))}});
    });
    bus.subscribe<MeshInteractionEvent>([](MeshInteractionEvent& e) {
        record("mesh_interaction", {{"x", formatNumber(e.position[0])},
                                    {"y", formatNumber(e.position[1])},
                                    {"z", formatNumber(e.position[2])},
                                    {"tool", e.target},
                                    {"type", e.action}});
    });
    bus.subscribe<MarkerAddRequestedEvent>([](MarkerAddRequestedEvent& e) {
        record("marker_added", {{"severity", "info"},
                                {"marker_x", formatNumber(e.x)},
                                {"marker_y", formatNumber(e.y)},
                                {"marker_z", formatNumber(e.z)},
                                {"marker_radius", formatNumber(kMarkerRadius)}});
    });
    bus.subscribe<MeshUploadRequestedEvent>([](MeshUploadRequestedEvent& e) {
        record("mesh_upload_requested", {{"file_name", e.fileName},
                                         {"local_path", e.localPath},
                                         {"file_size", std::to_string(e.fileSize)},
                                         {"file_hash", e.fileHash}});
    });
    bus.subscribe<MeshUploadProgressEvent>([](MeshUploadProgressEvent& e) {
        if (e.progressPercent % 25 == 0) {
            record("mesh_upload_progress",
                   {{"file_name", e.fileName}, {"progress_percent", std::to_string(e.progressPercent)}});
        }
    });
    bus.subscribe<MeshUploadedEvent>([](MeshUploadedEvent& e) { logMeshUploaded(e); });
    // The file's name only: folders may name the patient.
    bus.subscribe<DefaultMeshLoadedEvent>([](DefaultMeshLoadedEvent& e) {
        record("scan_loaded", {{"file_name", QFileInfo(e.filePath).fileName().toStdString()}});
    });
    bus.subscribe<DarkModeToggledEvent>(
        [](DarkModeToggledEvent& e) { record("dark_mode_toggled", {{"enabled", boolText(e.enabled)}}); });
}

} // namespace core::logging
