#pragma once

/// The constriction of the selected ring, for the ring panel's slider.
/// Published by the ring tool after a selection change, a deletion of the
/// selected ring and a ring snapshot restore.
struct LoadRingConstrictionPercentageEvent {
    double percent = 0.0; ///< percentage of the selected ring; 0 when none is selected
};
