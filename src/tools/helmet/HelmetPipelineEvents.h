#pragma once

#include "scene/ProductMeshCheck.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Requests and answers of the helmet shell pipeline (zones, inner surfaces,
// shell, fit, rail, report views, export audit). Requests come from the helmet
// panels' binders and the target handler's automatic chain; every event is
// published and delivered on the main thread.

/// The helmet session's step results changed; binders refresh the panels
/// from a session snapshot.
struct HelmetDesignStatusChangedEvent {};

/// Asks for a reset of the helmet session (step results, approvals, log).
struct HelmetSessionResetEvent {};

/// Zones and clearance on the current helmet target. Gaps in millimetres.
struct HelmetZonesApplyRequestedEvent {
    std::string requestId; ///< "helmet-zones-N" from the panel, "<target id>-auto-zones" from the chain
    double activeMinMm = 1.5;
    double activeMaxMm = 2.5;
    double passiveMinMm = 6.0;
    double passiveMaxMm = 8.0;
    double smoothSigmaMm = 8.0;
};

/// The zone panel's five values (also re-published on undo and redo of the
/// zones step so the panel shows the restored values).
struct ZoneClearanceParamsEvent {
    double activeMinMm = 1.5;
    double activeMaxMm = 2.5;
    double passiveMinMm = 6.0;
    double passiveMaxMm = 8.0;
    double smoothSigmaMm = 8.0;
};

/// Answer to a zones request, and to the undo / redo of its step.
struct HelmetZonesAppliedEvent {
    std::string requestId;
    bool success = false;
    std::string errorKey; ///< translation key, empty when none
    bool undone = false;
};

/// Liner (foam contact) and shell inner surfaces from the target.
struct InnerSurfaceApplyRequestedEvent {
    double linerMm = 10.0; ///< foam thickness, 6 … 13 mm
    bool apply = true;     ///< a successful apply is followed by a fit validation request
};

/// Answer to an inner surface request, and to the undo / redo of its step.
struct InnerSurfaceFinishedEvent {
    bool success = false;
    std::string errorKey;        ///< translation key, empty when none
    int concaveClampedCount = 0; ///< vertices whose clearance the concave clamp reduced
    bool undone = false;
};

/// Builds the solid shell from the inner surfaces.
struct ShellBuildRequestedEvent {
    double wallMm = 0.0;       ///< wall thickness entered, mm (used when > 0)
    bool withOpenings = true;  ///< vents and strap slots
};

/// Answer to a shell build request. A refusal carries only `error`: every
/// number 0, every flag false, no warnings.
struct ShellBuildFinishedEvent {
    bool ok = false;               ///< a shell was built and shown
    std::int32_t vents = 0;        ///< vents opened
    double openAreaFraction = 0.0; ///< vent hole area over the vent cap area
    bool watertight = false;
    bool minWallOk = false;
    double minWallMm = 0.0;
    bool noCompression = false;
    double minClearanceMm = 0.0;
    double donningUndercutMm = 0.0; ///< 0 when a donning opening was verified
    std::string error;              ///< translation key of the failure, empty on success
    std::vector<std::string> warnings; ///< the build's warnings in order (Turkish)
};

/// Fit validation of the helmet against the head.
struct FitValidationRequestedEvent {
    std::string requestId; ///< "helmet-fit" from the panel, "helmet-fit-auto" after the inner surfaces
};

/// Measures the finished shell on its rails against the baseline head.
struct RailShellMeasureRequestedEvent {};

/// The zones panel's clearance colour switch.
struct HelmetZoneColorsToggleEvent {
    bool on = false;
};

/// The orthotist approval changed; the binder has already stored it in the session.
struct HelmetOrthotistApprovalEvent {
    bool approved = false;
    std::string note;
};

/// Published before a helmet export, even when the export gate then fails.
struct HelmetExportPreflightEvent {};

/// The export step wrote, or failed to write, the helmet file.
struct HelmetExportFinishedEvent {
    bool ok = false;
    std::string path;   ///< the target file
    std::string mesh;   ///< name of the exported scene mesh
    std::string reason; ///< failure text; empty on success
    /// The product check of the bytes written (or refused); no triangles when
    /// nothing was produced.
    mesh::ProductMeshCheckResult check;
};

namespace helmet::report {

/// One picture for the clinical report.
struct HelmetReportImage {
    std::string name; ///< view name ("front", "top", ...)
    QImage image;     ///< cropped to the content
};

/// Picture holder created and owned by the requester; the pipeline handler
/// fills it synchronously within the publication.
struct CapturedViews {
    std::vector<HelmetReportImage> shellViews;
    std::vector<HelmetReportImage> clearanceViews;
    double clearanceMinMm = -2.0; ///< lower end of the clearance colour scale
    double clearanceMaxMm = 10.0; ///< upper end of the clearance colour scale
};

} // namespace helmet::report

/// Report pictures of the helmet and of the clearance map.
struct HelmetReportViewsRequestedEvent {
    std::shared_ptr<helmet::report::CapturedViews> views;
};
