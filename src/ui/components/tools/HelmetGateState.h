#pragma once

// What the helmet validation and export page shows of the helmet design
// session: a plain copy of the session fields it reads, the manufacturing
// decision and a producer of the blocking items. The session itself lives
// in the helmet tools above the widgets; helmetGateState in
// tools/helmet/HelmetGateStateBuild.h fills this from a session snapshot.

#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// One finding of the fit check, as the session recorded it.
struct HelmetGateFinding {
    int severity = 1; ///< 2 blocks manufacturing
    std::string code; ///< upper case, e.g. "COLLISION", "LOOSE_HOLD"
    std::string message; ///< the session's own text, shown when the code has no translation
    double value = 0.0; ///< the figure that raised it
};

/// A snapshot of the helmet design as the manufacturing gate sees it.
/// Lengths in millimetres, areas in mm². Copyable; main thread.
struct HelmetGateState {
    // shell
    bool shellBuilt = false; ///< a solid shell exists
    bool shellClosed = false; ///< the shell is a closed (watertight) solid
    bool noCompression = false;
    bool wallOk = false;
    double thinnestWallMm = 0.0;
    int openEdgeLoops = 0;
    /// The product check's failed rule other than the part count, with its
    /// figure, translated; empty when the shell is a solid or was not checked.
    QString productFailure;
    int partsCount = 0; ///< main pieces of the rail measurement; 2 when split front/back
    int lockPartsCount = 0; ///< small separate pieces (the lid locks)
    int excludedLockSeats = 0; ///< lid seats left out of the wall measurement
    bool railMeasured = false;
    // donning
    bool donningAssessed = false;
    double undercutMm = 0.0; ///< 0 or less: no undercut
    bool openingVerified = false;
    // fit
    bool fitRun = false;
    bool fitValid = false;
    double fitMinClearanceMm = 0.0;
    double fitMedianClearanceMm = 0.0;
    double fitCollisionAreaMm2 = 0.0;
    std::int64_t fitCollisionCount = 0;
    double fitDeepestPenetrationMm = 0.0;
    std::vector<HelmetGateFinding> fitFindings;
    // orthotist checklist
    bool checkAlign = false;
    bool checkMetrics = false;
    bool checkTarget = false;
    bool checkTrimZones = false;
    bool checkFit = false; ///< derived by the session from the fit result
    bool checkParentInfo = false;
    // clinical
    bool sutureConfirmed = false;
    bool synostosisFlagged = false;
    bool lambdoidFinding = false;
    bool lambdoidRight = false;
    bool sagittalFinding = false;
    // approval (UTF-8)
    bool orthotistApproved = false;
    std::string approvalNote;
    std::string approvedBy;
    std::string approvedAt;

    /// Whether the design may go to manufacturing (either design path).
    bool ready = false;
    /// The translated blocking items in the current language and unit, in the
    /// session's order; called anew on every refresh, so a unit change shows
    /// them in the new unit. Empty function: nothing blocks.
    std::function<QStringList()> blockers;
};
