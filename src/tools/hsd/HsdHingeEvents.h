#pragma once

#include <array>
#include <string>

// The picked points of the hinge line arrive as HsdHingePointPickedEvent
// (scene/ToolClickEvents.h), published by the viewport's interactor style.

/// The hinge step became the active step.
struct HsdHingeActivateRequestedEvent { };

/// Asks for the automatic hinge line and its preview, with the hinge panel's
/// values (millimetres and degrees).
struct HsdHingeAutoLineRequestedEvent {
    bool rightSide = false;
    int cutCount = 1;
    double midCutLengthMm = 0.0;
    double offsetMm = 0.0;
    double holeRadiusMm = 0.0;
    double lengthMm = 0.0;
    double shiftMm = 0.0;
    double angleDeg = 0.0;
};

/// The hinge panel's Apply.
struct HsdHingeApplyRequestedEvent { };

/// The hinge panel's Clear.
struct HsdHingeClearRequestedEvent { };

/// The hinge tool's Apply ended, also when it was refused. `ok` is true only
/// when the hinge was cut into the mesh.
struct HsdHingeApplyFinishedEvent {
    bool ok = false;
    std::string statusKey; ///< translation key of the outcome
};

/// The hinge line or its preview changed. `ok` false: nothing to preview
/// (statusKey says why); counts are 0 unless a pattern was previewed.
struct HsdHingePreviewReadyEvent {
    bool ok = false;
    int slotCount = 0;
    int holeCount = 0;
    std::string statusKey; ///< translation key
};

/// A hinge cut started on its worker.
struct HsdHingeApplyStartedEvent { };

/// Progress of the running hinge cut.
struct HsdHingeApplyProgressEvent {
    int percent = 0; ///< 0 .. 100
};

/// Apply was asked for while another mesh operation holds the gate; the cut
/// starts by itself when that operation ends.
struct HsdHingeApplyBlockedEvent {
    std::string runningOperation; ///< the holder's operation name, e.g. "hsd_op_hole"
};

/// A hinge was cut into the default mesh along the line p0 -> p1 (mm).
struct HsdHingeAppliedEvent {
    bool rightSide = false; ///< side of the last automatic line (false for a drawn line)
    std::array<double, 3> p0 {0.0, 0.0, 0.0};
    std::array<double, 3> p1 {0.0, 0.0, 0.0};
};
