#pragma once

#include "tools/helmet/HelmetSession.h"

namespace helmet::report {

/// Whether the helmet design may go to manufacturing with its inner form made
/// on the rail: the target is confirmed in the cranial step and the finished
/// shell was measured on the rail (two parts). Every later gate must pass as
/// well: a closed, non-compressing shell of sufficient wall, a passed volume
/// check when one ran, an assessed donning with a verified opening for any
/// positive undercut, a valid collision-free fit whose smallest clearance is
/// within the -0.15 mm noise band and without severe findings, confirmed
/// sutures, the orthotist's approval and all six checklist ticks. A value
/// that is not a number fails its gate, and a flag passes only when its byte
/// is exactly 1. The synostosis screening is not read: the physician's suture
/// confirmation is the gate. Pure; any thread, on a snapshot.
///
/// The list of reasons (helmetExportBlockers) is computed separately and may
/// name an item of the other path on a design that is ready on this one.
bool isReadyRailPath(const HelmetSessionState& state);

/// As isReadyRailPath, with the inner form made from zones, liner offset and
/// shell inner surface instead of a confirmed target; the two-part rule
/// applies only when the shell was measured on the rail.
bool isReadyZonesPath(const HelmetSessionState& state);

/// Either path: the manufacturing decision of the export gate and the report.
inline bool isReadyForExport(const HelmetSessionState& state)
{
    return isReadyRailPath(state) || isReadyZonesPath(state);
}

} // namespace helmet::report
