#pragma once

/// Requests of the import panel, published by its connection binder and
/// handled by the import handler. Plain structs; fields in order.

/// The panel's "Open" button: show the open-model dialog and load the file.
struct OpenFileRequestedEvent { };

/// One of the panel's unit buttons: the wanted total factor relative to the
/// file's own units (1 mm, 10 cm, 25.4 in, 1000 m).
struct ImportUnitScaleRequestedEvent {
    double factor = 1.0;
};

/// Starts the fill-holes mode (the panel always asks for the smooth patch).
struct FillHolesRepairRequestedEvent {
    bool smooth = true;
};
/// Applies the previewed patch.
struct FillHolesApplyRequestedEvent { };
/// Skips the previewed patch.
struct FillHolesSkipRequestedEvent { };
/// Applies the previewed patch and every following one once ready.
struct FillHolesAcceptAllRequestedEvent { };

/// Manual cleanup switched on or off in the panel.
struct ImportManualCleanupToggledEvent {
    bool enabled = false;
};

/// The shell button and the duplicate-shell dialog: 0 keep the largest shell,
/// 1 delete the enclosed shells, -3 voxel remesh (yes to the self-intersection
/// question), -10 the dialog closed without a choice; any other value (the
/// shell button sends -1) asks to analyse or report.
struct ShellRepairRequestedEvent {
    int action = -1;
};
