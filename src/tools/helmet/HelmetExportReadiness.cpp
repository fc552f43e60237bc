#include "tools/helmet/HelmetExportReadiness.h"

#include <algorithm>
#include <cstring>

namespace helmet::report {

namespace {

constexpr int kSevereFinding = 2;

/// A gate flag passes only when its byte is exactly 1: a state restored from
/// damaged bytes never opens a gate by holding some other non-zero value.
bool isSet(const bool& flag)
{
    unsigned char byte = 0;
    std::memcpy(&byte, &flag, 1);
    return byte == 1;
}

/// The target gates shared by both paths; NaN confidence fails.
bool targetPasses(const HelmetSessionState& s)
{
    return isSet(s.targetPresent) && s.targetConfidence > 0.0;
}

bool shellPasses(const HelmetShellCheck& shell)
{
    return isSet(shell.ok) && isSet(shell.watertight) && isSet(shell.noCompression) && isSet(shell.minWallOk);
}

/// Volume, donning, fit, sutures, approval and checklist: the gates after
/// the shell, the same on both paths. The comparisons are written so that a
/// value that is not a number fails.
bool finishingGatesPass(const HelmetSessionState& s)
{
    const HelmetShellCheck& shell = s.shell;
    if (isSet(shell.volumeChecked) && !isSet(shell.volumeOk))
        return false;
    if (!isSet(shell.donningAssessed))
        return false;
    if (!(shell.donningUndercutMm <= 0.0) && !isSet(shell.donningOpen))
        return false;
    if (!isSet(s.fitRun) || !isSet(s.fit.valid) || s.fit.collisionCount != 0)
        return false;
    if (!(s.fit.minClearanceMm >= kHelmetFitNoiseBandMm))
        return false;
    if (std::any_of(s.fit.findings.begin(), s.fit.findings.end(),
            [](const auto& f) { return f.severity == kSevereFinding; }))
        return false;
    if (!isSet(s.suturesConfirmed) || !isSet(s.orthotistApproved))
        return false;
    const HelmetExportChecklist& c = s.checklist;
    return isSet(c.align) && isSet(c.metrics) && isSet(c.target) && isSet(c.zones) && isSet(c.fit)
        && isSet(c.parentInfo);
}

} // namespace

bool isReadyRailPath(const HelmetSessionState& s)
{
    return targetPasses(s) && isSet(s.targetCommitted) && isSet(s.railMeasured) && shellPasses(s.shell)
        && !productWallTooThin(s.rail) && s.rail.partsCount == kHelmetFinishedParts && finishingGatesPass(s);
}

bool isReadyZonesPath(const HelmetSessionState& s)
{
    return targetPasses(s) && isSet(s.zonesApplied) && isSet(s.linerApplied) && isSet(s.shellInnerApplied)
        && shellPasses(s.shell) && !productWallTooThin(s.rail)
        && (!isSet(s.railMeasured) || s.rail.partsCount == kHelmetFinishedParts) && finishingGatesPass(s);
}

} // namespace helmet::report
