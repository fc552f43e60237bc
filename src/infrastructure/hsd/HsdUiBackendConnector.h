#pragma once

#include <functional>
#include <string>
#include <utility>

class QObject;
class WorkspaceTemplate;
struct GlobalContext;

namespace infrastructure::hsd {

/// Joins the helmet design workspace's panels to the helmet handlers: the
/// hinge, hole and lid pages (each both as a standalone Toolbox page and as a
/// tab of the assembly page), the flatten page, the workspace's cross-section
/// panel and the QML bridges of the viewport chrome.
///
/// Every operation takes the workspace, its service record and the Qt object
/// that bounds the workspace's connections (`qtContext`). It wires nothing
/// unless all three exist, the record's services up to the patients manager
/// are set and (for all but wireBridges) the workspace has its Toolbox; a
/// missing panel only leaves its own wiring out. Panel signals publish request
/// events on the record's bus; the handlers' events update the panels directly
/// inside the bus delivery, skipping panels already destroyed. Connections end
/// with the panel or `qtContext`, bus handlers when the workspace's
/// subscriptions are cleared. Called once per opened workspace, main thread.
struct HsdUiBackendConnector {
    /// Hinge pages: automatic line, apply and clear requests; preview, apply
    /// progress, queued and finished states back.
    static void wireHinge(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    /// Hole pages: pattern, apply, clear and region requests; region list,
    /// preview, busy and finished states back, progress to the busy overlay.
    static void wireHole(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    /// Lid pages: preview, apply and clear requests; computing, seam, cut
    /// progress, queued and finished states back.
    static void wireLid(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    /// Flatten page: template requests, the PNG save dialog, the busy overlay
    /// and the template with its figures back.
    static void wireFlatten(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    /// Cross-section panel of an HSDWorkspace (nothing for other workspaces):
    /// target requests, the synostosis pre-screen and the commit; section
    /// contours, slice state, symmetry and bump regions; and the chrome's
    /// "cranialDeformity" bridge.
    static void wireCranial(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    /// Zones page: zone clearance requests and the applied state back. Shell
    /// page: liner offset, solid shell and trim line requests with their
    /// results as status texts. Validate/export page: fit or rail measurement,
    /// checklist, approval and suture confirmation stored in the helmet
    /// session, the gated helmet export, the patient scan, the lid locks and
    /// the clinical report (HelmetReportHooks.h).
    static void wireProductTools(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    /// The chrome's "hsdLayers" and "regionPush" bridges, children of the
    /// workspace. Needs no Toolbox.
    static void wireBridges(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
};

/// The id of the next helmet target request: "helmet-target-N", or
/// "helmet-target-live-N" for a live preview, where N counts every target
/// request of the process from 1 (one atomic counter for both kinds).
std::string nextHelmetTargetRequestId(bool live);

/// `prefix` + "-N", N counting every zones and fit request of the process
/// from 1 (one atomic counter for all prefixes).
std::string makeHelmetRequestId(const std::string& prefix);

/// The signed-in user's name as the shell shows it; empty when nobody is
/// signed in or no source is installed.
std::string currentUserName();
/// Installs where currentUserName reads the name (the program installs the
/// shell's bridge at start); an empty function restores the empty name.
void setCurrentUserNameSource(std::function<std::string()> source);

/// The right and left lid lock files for the path chosen in the save dialog:
/// "<folder>/<base>_kilit_sag.<suffix>" and "..._kilit_sol.<suffix>", the
/// suffix "stl" when the chosen name has none.
std::pair<std::string, std::string> helmetLockExportPaths(const std::string& chosenPath);

} // namespace infrastructure::hsd
