#pragma once

#include "tools/helmet/HelmetSession.h"

namespace testsupport {

/// A helmet design that passes every manufacturing gate on the rail path:
/// committed target, measured on the rail in two parts, closed shell, clean
/// fit, confirmed sutures, approval and all checklist ticks. Tests break one
/// thing at a time.
inline HelmetSessionState railReadyHelmetState()
{
    HelmetSessionState s;
    s.targetPresent = true;
    s.targetConfidence = 0.7;
    s.targetCommitted = true;
    s.railMeasured = true;
    s.rail.partsCount = 2;
    s.shell = {.ok = true, .watertight = true, .noCompression = true, .minWallOk = true, .donningAssessed = true};
    s.fitRun = true;
    s.fit.valid = true;
    s.fit.minClearanceMm = 0.5;
    s.suturesConfirmed = true;
    s.orthotistApproved = true;
    s.checklist = {true, true, true, true, true, true};
    return s;
}

} // namespace testsupport
