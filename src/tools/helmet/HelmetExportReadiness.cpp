#include "tools/helmet/HelmetExportReadiness.h"

#include <algorithm>

namespace helmet::report {

namespace {

constexpr int kFinishedPartsCount = 2;
constexpr int kSevereFinding = 2;

/// The target gates shared by both paths; NaN confidence fails.
bool targetPasses(const HelmetSessionState& s)
{
    return s.targetPresent && s.targetConfidence > 0.0;
}

bool shellPasses(const HelmetShellCheck& shell)
{
    return shell.ok && shell.watertight && shell.noCompression && shell.minWallOk;
}

/// Volume, donning, fit, sutures, approval and checklist: the gates after
/// the shell, the same on both paths. The comparisons are written so that a
/// value that is not a number fails.
bool finishingGatesPass(const HelmetSessionState& s)
{
    const HelmetShellCheck& shell = s.shell;
    if (shell.volumeChecked && !shell.volumeOk)
        return false;
    if (!shell.donningAssessed)
        return false;
    if (!(shell.donningUndercutMm <= 0.0) && !shell.donningOpen)
        return false;
    if (!s.fitRun || !s.fit.valid || s.fit.collisionCount != 0)
        return false;
    if (!(s.fit.minClearanceMm >= kHelmetFitNoiseBandMm))
        return false;
    if (std::any_of(s.fit.findings.begin(), s.fit.findings.end(),
                    [](const auto& f) { return f.severity == kSevereFinding; }))
        return false;
    if (!s.suturesConfirmed || !s.orthotistApproved)
        return false;
    const HelmetExportChecklist& c = s.checklist;
    return c.align && c.metrics && c.target && c.zones && c.fit && c.parentInfo;
}

} // namespace

bool isReadyRailPath(const HelmetSessionState& s)
{
    return targetPasses(s) && s.targetCommitted && s.railMeasured && shellPasses(s.shell)
        && s.rail.partsCount == kFinishedPartsCount && finishingGatesPass(s);
}

bool isReadyZonesPath(const HelmetSessionState& s)
{
    return targetPasses(s) && s.zonesApplied && s.linerApplied && s.shellInnerApplied && shellPasses(s.shell)
        && (!s.railMeasured || s.rail.partsCount == kFinishedPartsCount) && finishingGatesPass(s);
}

} // namespace helmet::report
