/*
 * Flattens a session snapshot into the plain fields that the manufacturing gate page shows. Most
 * values are copied one to one; the wall verdict, the product failure text and the readiness are
 * derived here. The readiness comes from the two path checks and not from the blocker list, which
 * is produced separately and only on demand from a kept copy of the same snapshot.
 */
#include "tools/helmet/HelmetGateStateBuild.h"

#include "scene/ProductMeshCheckText.h"
#include "tools/helmet/HelmetExportBlockers.h"
#include "tools/helmet/HelmetExportReadiness.h"

#include <algorithm>
#include <memory>

HelmetGateState helmetGateState(const HelmetSessionState& state)
{
    HelmetGateState g;
    const HelmetShellCheck& shell = state.shell;
    g.shellBuilt = shell.ok;
    g.shellClosed = shell.watertight;
    g.noCompression = shell.noCompression;
    // The product check's reading outside the lid seats is a wall gate too.
    const bool productThin = productWallTooThin(state.rail);
    // Both wall readings have to pass. When the product reading fails, the smaller value is shown:
    // 3.1 mm from the shell and 2.4 mm from the product give 2.4.
    g.wallOk = shell.minWallOk && !productThin;
    g.thinnestWallMm = productThin ? std::min(shell.minWallMm, state.rail.product.thinnestMm) : shell.minWallMm;
    g.openEdgeLoops = state.rail.openEdgeLoops;
    const mesh::ProductMeshCheckResult& product = state.rail.product;
    // An empty detail means there is nothing to report, so the text is made only for a product
    // with details that does not count as solid.
    if (!product.detail.empty() && !mesh::isProductSolid(product))
        g.productFailure = mesh::productCheckText(product, helmetProductCheckParams(state.rail.thinByDesign));
    g.partsCount = state.rail.partsCount;
    g.lockPartsCount = state.rail.smallPartsCount;
    g.excludedLockSeats = state.rail.lockCount;
    g.railMeasured = state.railMeasured;

    g.donningAssessed = shell.donningAssessed;
    g.undercutMm = shell.donningUndercutMm;
    g.openingVerified = shell.donningOpen;

    const helmet::validation::FitReport& fit = state.fit;
    g.fitRun = state.fitRun;
    g.fitValid = fit.valid;
    g.fitMinClearanceMm = fit.minClearanceMm;
    g.fitMedianClearanceMm = fit.medianClearanceMm;
    g.fitCollisionAreaMm2 = fit.collisionAreaMm2;
    g.fitCollisionCount = fit.collisionCount;
    g.fitDeepestPenetrationMm = fit.deepestMm;
    g.fitFindings.reserve(fit.findings.size());
    // Findings of every severity are passed on, in their order; the blocker list takes only
    // severity 2. The braces fill the fields by position.
    for (const auto& finding : fit.findings)
        g.fitFindings.push_back({finding.severity, finding.code, finding.message, finding.value});

    const HelmetExportChecklist& checks = state.checklist;
    g.checkAlign = checks.align;
    g.checkMetrics = checks.metrics;
    g.checkTarget = checks.target;
    g.checkTrimZones = checks.zones;
    g.checkFit = checks.fit;
    g.checkParentInfo = checks.parentInfo;

    g.sutureConfirmed = state.suturesConfirmed;
    g.synostosisFlagged = state.synostosis.suspected;
    g.lambdoidFinding = state.synostosis.lambdoid;
    g.lambdoidRight = state.synostosis.lambdoidRight;
    g.sagittalFinding = state.synostosis.sagittal;

    g.orthotistApproved = state.orthotistApproved;
    g.approvalNote = state.approvalNote;
    g.approvedBy = state.approverName;
    g.approvedAt = state.approvedAt;

    g.ready = helmet::report::isReadyRailPath(state) || helmet::report::isReadyZonesPath(state);
    // The closure shares one constant copy, so copies of the gate state stay cheap and later
    // session changes do not reach the list.
    auto snapshot = std::make_shared<const HelmetSessionState>(state);
    g.blockers = [snapshot] { return helmetExportBlockerKeys(*snapshot); };
    return g;
}
