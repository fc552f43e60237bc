#pragma once

#include <string>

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
