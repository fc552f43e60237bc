#pragma once

#include <string>

// What the lid handler reports while it plans the seam and its locks and while
// it cuts the lid free. The requests it answers are in HsdLidRequests.h and
// core/HsdLidPanelEvents.h.

/// A preview task (seam, locks and pins) started.
struct HsdLidPreviewStartedEvent { };

/// A preview ended: shown (`ok` true) or failed, with the key that says why.
struct HsdLidSeamReadyEvent {
    bool ok = false;
    std::string statusKey; ///< translation key of the outcome
};

/// The lid cut started on its worker.
struct HsdLidSeamCutStartedEvent { };

/// Progress of the running lid cut.
struct HsdLidSeamCutProgressEvent {
    int percent = 0; ///< 0 .. 100
};

/// Apply was asked for while another mesh operation holds the gate; the cut
/// starts by itself when that operation ends.
struct HsdLidSeamCutBlockedEvent {
    std::string runningOperation; ///< the holder's operation name, e.g. "hsd_op_hinge"
};

/// The lid tool's Apply ended, also when it was refused. `ok` is true only when
/// the lid was cut into the mesh.
struct HsdLidSeamCutFinishedEvent {
    bool ok = false;
    std::string statusKey; ///< translation key of the outcome
};
