#pragma once

#include <string>
#include <vector>

// The cranial step's own activation event lives with the other cranial step
// requests; the target handler reacts to it as well.
#include "tools/cranial/CranialEvents.h"

// Requests and answers of the helmet target step: the target shape, its live
// preview and commit, the bump regions and the cranial volume profile.
// Published and delivered on the main thread.

// ---- requests ---------------------------------------------------------------------

/// Compute a helmet target from the head (full run or live preview).
/// A negative `targetCvaiPct` means "no target CVAI"; head figures <= 0 mean
/// "not measured". A negative `shellOffsetMm` is taken as 10 mm.
struct HelmetTargetApplyRequestedEvent {
    std::string requestId;        ///< "helmet-target-N" or "helmet-target-live-N"
    double sym = 1.0;             ///< symmetry blend, 0..1
    double ratio = 0.0;           ///< cephalic-index correction strength, 0..1
    double local = 0.0;           ///< local shape smoothing, 0..1 (< 0: none)
    double targetCiPct = 0.0;
    double targetCvaiPct = -1.0;
    double headCiPct = 0.0;
    double headCvaiPct = 0.0;
    double shellOffsetMm = 10.0;  ///< growth allowance (mm)
    bool coarseSampling = true;
    bool autoChain = false;       ///< continue with zones and the inner surfaces
    bool live = false;            ///< live preview: no assessments, no log lines
    double linerMm = 10.0;        ///< liner thickness for the automatic chain (mm)
};
/// Make the shown helmet target the new "default" head (undoable).
struct HelmetTargetCommitRequestedEvent { };

/// Switches the relief colouring of the shown target.
struct HelmetClearanceMapToggledEvent {
    bool on = false;
};

/// Bump-region editing of the target step.
struct HsdBumpRegionActivateRequestedEvent { };
struct HsdBumpRegionDeactivateRequestedEvent { };
struct HsdBumpRegionFinishRequestedEvent { };
struct HsdBumpRegionClearRequestedEvent { };
struct HsdBumpRegionEditRequestedEvent {
    int index = -1;
};
struct HsdBumpRegionDeleteRequestedEvent {
    int index = -1;
};

/// Ask for the left/right volume profile of the head; answered by
/// CranialVolumeProfileReadyEvent with the same id ("vol-profile" when empty).
struct CranialVolumeProfileRequestedEvent {
    std::string requestId;
    double sliceStepMm = 0.0;   ///< <= 0: 4 mm; otherwise clamped to 2.5..6 mm
};

// ---- answers ------------------------------------------------------------------------

/// A helmet target shape request ended: on success the target is the scene
/// mesh "helmetTarget"; on failure every figure is 0 and `via` is empty.
/// Published by the helmet target handler on the main thread.
struct TargetShapeGeneratedEvent {
    std::string requestId;
    double confidence = 0.0;
    bool watertight = false;
    bool success = false;
    std::string via;            ///< how the target was made; empty when unknown or failed
    double headCiPct = 0.0;
    double targetCiPct = 0.0;
    double headCvaiPct = 0.0;
    double targetCvaiPct = 0.0;
    double areaGrowthPct = 0.0;
    double maxLiftMm = 0.0;
    double shellOffsetMm = 0.0;
    double alpha = 0.0;
    bool reliefValid = false;
    double reliefMinMm = 0.0;
    double reliefMaxMm = 0.0;
    std::string errorKey;       ///< translation key of the failure; empty on success
    bool cvaiOutOfReach = false; ///< growth cannot keep the asked CVAI beside the asked CI
    // What the request that made this answer asked for: the sliders may have
    // moved since, so a shortfall is judged against these.
    double askedCvaiPct = -1.0;  ///< below 0: no CVAI asked
    double askedCiPct = 0.0;     ///< <= 0: no CI asked
    double askedGrowthMm = 0.0;  ///< the growth allowance the job ran with
};

/// The target was committed as the "default" head (true), or that commit was undone (false).
struct HelmetTargetCommittedEvent {
    bool committed = false;
};

/// Left/right volume profile of the head about the mid-sagittal direction.
/// Invalid: the request id with zeros and empty lists.
struct CranialVolumeProfileReadyEvent {
    std::string requestId;
    bool valid = false;
    double negativeXVolume = 0.0;   ///< cm3, x < 0 side
    double positiveXVolume = 0.0;   ///< cm3, x >= 0 side
    double totalVolume = 0.0;
    double volumeAsymmetryPct = 0.0;
    int flatterSide = 0;            ///< -1 the x < 0 side, 1 the x >= 0 side, 0 none
    double sliceSpacingMm = 0.0;
    std::vector<double> sliceZ;
    std::vector<double> sliceNegativeXArea;   ///< mm2 per slice
    std::vector<double> slicePositiveXArea;
};

/// State of the bump loop being drawn.
struct HsdBumpRegionLoopStateChangedEvent {
    bool closed = false;
    bool canClose = false;   ///< at least 3 markers are placed
};
/// The list of finished bump regions changed.
struct HsdBumpRegionListChangedEvent {
    int count = 0;
    int editingIndex = -1;   ///< region being edited, -1 none
};
