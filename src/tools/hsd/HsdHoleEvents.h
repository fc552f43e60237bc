#pragma once

#include <string>

/// The hole panel's Generate: preview a hole pattern with these values.
struct HsdHoleGenerateRequestedEvent {
    double minRadiusMm = 1.0;
    double maxRadiusMm = 2.0;
    double falloffMm = 28.0;
    double bridgeGapMm = 2.0;
    double borderOffsetMm = 4.0;
    int shapeSides = 1;  ///< 1 circle, 4 square, 6 hexagon
    int patternMode = 0; ///< 0 lattice, 1 spiral
};

/// The hole panel's Apply (cut the previewed holes).
struct HsdHoleApplyRequestedEvent { };
/// The hole panel's Clear.
struct HsdHoleClearRequestedEvent { };
/// The hole panel's "Draw Region" toggle switched on.
struct HsdHoleRegionActivateRequestedEvent { };
/// The hole panel's "Draw Region" toggle switched off.
struct HsdHoleRegionDeactivateRequestedEvent { };
/// The hole panel's "Finish Region".
struct HsdHoleRegionFinishRequestedEvent { };

/// Reload a finished region of the panel's list for editing.
struct HsdHoleRegionEditRequestedEvent {
    int index = -1; ///< row of the panel's region list
};

/// Delete a finished region of the panel's list.
struct HsdHoleRegionDeleteRequestedEvent {
    int index = -1; ///< row of the panel's region list
};

/// The hole tool's Apply ended, also when it was refused. `ok` is true only
/// when the holes were cut into the mesh.
struct HsdHoleApplyFinishedEvent {
    bool ok = false;
    std::string statusKey; ///< translation key of the outcome
    /// Why the cut failed, in the user's language, when the cut says;
    /// shown in place of the key's text. Empty otherwise.
    std::string reason;
};

/// A hole preview ended, also when it was refused (`ok` false, no holes).
struct HsdHolePreviewReadyEvent {
    bool ok = false;
    int holeCount = 0;
    std::string statusKey; ///< translation key of the outcome
};

/// A hole cut started on its worker.
struct HsdHoleApplyStartedEvent { };

/// Progress of the running hole cut.
struct HsdHoleApplyProgressEvent {
    int percent = 0; ///< 0 to 100
};

/// Apply was queued behind another tool's mesh operation; it starts by
/// itself when that one ends.
struct HsdHoleApplyBlockedEvent {
    std::string runningOperation; ///< operation name holding the gate, e.g. "hsd_op_hinge"
};

/// The list of finished hole regions or the index being edited changed.
struct HsdHoleRegionListChangedEvent {
    int count = 0;
    int editingIndex = -1; ///< -1: no region is being edited
};

/// The region loop being drawn was closed, opened or emptied.
struct HsdHoleRegionLoopStateChangedEvent {
    bool closed = false;
};
