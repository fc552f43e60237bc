#pragma once

#include <string>
#include <vector>

/// Events between the ring handler and the ring panel. They live here, below
/// both, because the panel (ui) subscribes to what the handler (tools) publishes.

/// The constriction of the selected ring, for the ring panel's slider.
/// Published by the ring tool after a selection change, a deletion of the
/// selected ring and a ring snapshot restore.
struct LoadRingConstrictionPercentageEvent {
    double percent = 0.0; ///< percentage of the selected ring; 0 when none is selected
};

/// One ring as the ring panel's table shows it.
struct RingUiRow {
    int ringId = 0;                  ///< ring number
    double initialPerimeter = 0.0;   ///< mm: recorded before constriction, else of the current points
    double constrictionPercent = 0.0;
    double finalPerimeter = 0.0;     ///< mm: closed perimeter of the ring's current points
    bool selected = false;
};

/// The ring table changed (or was asked for): every ring in the handler's order.
struct RingUiStateChangedEvent {
    std::vector<RingUiRow> rings;
};

/// Asks the ring handler to publish RingUiStateChangedEvent again.
struct RingUiStateRequestedEvent {};

/// The end of one constriction request.
struct ConstrictionCompletedEvent {
    bool success = false;
    int ringCount = 0;      ///< rings when the request was handled, 0 when none
    std::string statusKey;  ///< translation key; empty on success
};
