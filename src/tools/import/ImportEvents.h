#pragma once

#include "scene/MeshLoadService.h"

#include <string>

// Events published by the import handler on the process-wide bus. The import
// panel's binder turns them into panel states and dialogs. Plain structs;
// fields in order.

/// A shell (or self-intersection) analysis of the scan started.
struct ShellAnalysisStartedEvent { };

/// Progress of the running analysis.
struct ShellAnalysisProgressEvent {
    int percent = 0; ///< 0..100
};

/// The analysis finished (or could not start: all false, 0, -1).
struct ShellAnalysisCompletedEvent {
    bool needsRepair = false;
    bool enclosedFound = false;
    int componentCount = 0;
    /// -2 self-intersections found, -1 nothing to do, 0 keep the largest
    /// shell, 1 delete the enclosed shells.
    int recommendedAction = -1;
};

/// Asks the binder to show the duplicate-shell repair dialog for `report`.
struct ShellRepairDialogRequestedEvent {
    mesh::ShellAnalysis report;
};

/// Asks the binder to close the duplicate-shell repair dialog; its closing
/// comes back as ShellRepairRequestedEvent with action -10.
struct ShellRepairDialogCloseRequestedEvent { };

/// A message for the user about the scan's shells.
struct ShellRepairInfoRequestedEvent {
    /// 0 information, 1 the self-intersection question (yes runs the voxel
    /// remesh), 2 the demonstration form of the repair dialog.
    int kind = 0;
    std::string message; ///< UTF-8, already translated; may be empty
};

/// The scan's scale relative to its file, for the panel's unit buttons.
struct ImportUnitScaleStateEvent {
    double scale = 1.0; ///< total factor relative to the file
    double autoScale = 1.0; ///< the factor applied automatically while loading
    double longestEdge = 0.0; ///< largest bounding-box extent of the scan, scene units; 0 without one
};

/// The fill-holes mode started (true) or ended (false).
struct FillHolesPreviewModeChangedEvent {
    bool active = false;
};

/// Status line of the fill-holes mode.
struct FillHolesPreviewStatusEvent {
    int current = 0; ///< 1-based patch shown, 0 while searching
    int total = 0;
    std::string text; ///< translated
};

/// Whether the apply / skip / accept-all controls are shown.
struct FillHolesPreviewControlsShownEvent {
    bool shown = false;
};
