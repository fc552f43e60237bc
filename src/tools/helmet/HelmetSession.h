#pragma once

#include "scene/ProductMeshCheck.h"
#include "tools/helmet/CranialShapeAssessment.h"
#include "tools/helmet/geometry/FitAnalysis.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

/// A finished helmet file holds two pieces, the shell and its lid, each at
/// least a tenth of the surface; the lid locks it also holds are smaller pieces.
inline constexpr int kHelmetFinishedParts = 2;
inline constexpr double kHelmetPartAreaFraction = 0.1;

/// The thinnest wall a finished helmet may have (mm): the rim's 3 mm less
/// the wall measure's tolerance.
inline constexpr double kHelmetMinWallMm = 2.9;

/// The product check of a finished helmet file: its wall not under the
/// helmet's minimum outside the places it is thin by design, where the wall
/// is a lock's or a pin's own (HelmetRailFigures::thinByDesign: the lid seats
/// the gate's measurement leaves out and the register pins), judged as the
/// gate's measure samples it: on the faces looking across the dome, not on
/// the rims, seam and vents' edges, nor on the bridges between vents.
inline mesh::ProductMeshCheckParams helmetProductCheckParams(const std::vector<mesh::ThinByDesignBox>& thinByDesign)
{
    return {.expectedParts = kHelmetFinishedParts, .minPartAreaFraction = kHelmetPartAreaFraction,
        .minThicknessMm = kHelmetMinWallMm, .thinByDesign = thinByDesign, .judgeFacesAcrossTheDomeOnly = true};
}

/// A fit whose smallest clearance lies below this band (mm) is not clean.
inline constexpr double kHelmetFitNoiseBandMm = -0.15;

/// Design parameters of every helmet step (lengths in mm; the first three
/// are factors 0..1).
struct HelmetDesignParameters {
    double targetAlpha = 1.0; ///< blend factor of the target
    double ciCorrectionStrength = 0.0; ///< strength of the cephalic index correction
    double spectrumFactor = 0.0; ///< third target factor, for the spectrum method
    double targetCiPct = 82.0; ///< target cephalic index, %
    double linerMm = 10.0; ///< foam thickness
    double wallMm = 4.0; ///< shell wall thickness
    double activeMinMm = 1.5; ///< clearance range of the holding zones
    double activeMaxMm = 2.5;
    double passiveMinMm = 6.0; ///< clearance range of the growth zones
    double passiveMaxMm = 8.0;
    double smoothSigmaMm = 8.0; ///< smoothing width of zone transitions
};

/// Outcome of the solid shell build or of the rail measurement; `ok` means a
/// closed solid shell exists.
struct HelmetShellCheck {
    bool ok = false;
    bool watertight = false;
    bool noCompression = false; ///< the shell keeps clear of the head
    bool minWallOk = false;
    double minWallMm = 0.0;
    /// Where the thinnest wall was measured (the scene's frame, mm); only
    /// when `minWallAtKnown`.
    std::array<double, 3> minWallAt {0.0, 0.0, 0.0};
    bool minWallAtKnown = false;
    double minClearanceMm = 0.0;
    bool donningAssessed = false;
    double donningUndercutMm = 0.0;
    bool donningOpen = false; ///< an opening lets the helmet on despite the undercut
    std::int32_t donningClosedRingLevels = 0;
    bool volumeChecked = false;
    bool volumeOk = false; ///< the cavity takes the head plus its 21-day growth
};

/// Extra figures of a rail measurement of the finished shell.
struct HelmetRailFigures {
    std::int32_t openEdgeLoops = 0;
    std::int32_t connectedComponents = 0;
    std::int32_t partsCount = 0; ///< pieces with at least a tenth of the area; 2 when finished
    std::int32_t smallPartsCount = 0;
    std::int32_t lockCount = 0; ///< lid seats the wall measurement took into account
    double enclosedVolumeCc = 0.0; ///< 0 unless watertight
    std::int64_t triangleCount = 0;
    /// The product check of the measured shell; after an export, of the file
    /// written. partsCount, smallPartsCount and triangleCount are its figures.
    mesh::ProductMeshCheckResult product;
    /// Where the measured shell is thin by design, which its product check
    /// left out of the wall (the lid seats, the register pins); the export's
    /// check leaves the same out.
    std::vector<mesh::ThinByDesignBox> thinByDesign;
    double extentX = 0.0;
    double extentY = 0.0;
    double extentZ = 0.0;
};

/// Takes the product check into the figures: the solid (every rule but the
/// part count holds) into `shell.watertight`, its parts, small parts and
/// triangles into `rail`, and the check itself into `rail.product`.
void recordProductCheck(
    const mesh::ProductMeshCheckResult& check, HelmetShellCheck& shell, HelmetRailFigures& rail);

/// Whether the product check of the measured (or exported) shell found its
/// wall under the helmet's minimum outside the lid seats: a gate of its own
/// beside the gate's wall measure (HelmetShellCheck::minWallOk).
inline bool productWallTooThin(const HelmetRailFigures& rail)
{
    return rail.product.failedRule == mesh::ProductRule::TooThin;
}

/// The manual pre-export checklist; `fit` is derived from the fit result.
struct HelmetExportChecklist {
    bool align = false;
    bool metrics = false;
    bool target = false;
    bool zones = false; ///< the trim and relief zones check on the rail path
    bool fit = false;
    bool parentInfo = false;
};

/// Figures of the last fit, mirrored for display.
struct HelmetSeatSummary {
    bool available = false;
    double minClearanceMm = 0.0;
    double medianClearanceMm = 0.0;
    double deepestMm = 0.0;
    std::int64_t collisionCount = 0;
};

/// What undo and redo of the zones and inner surface steps save and restore.
struct HelmetPipelineState {
    HelmetDesignParameters params;
    bool zonesApplied = false;
    bool linerApplied = false;
    bool shellInnerApplied = false;
    HelmetShellCheck shell;
    bool fitRun = false;
    helmet::validation::FitReport fit;
};

/// Everything known about the current helmet design.
struct HelmetSessionState {
    HelmetDesignParameters params;
    bool targetCommitted = false; ///< the target lives in "default", else in "helmetTarget"
    CranialShapeAssessment scanAssessment; ///< the scanned head, assessed with the last target
    CranialShapeAssessment targetAssessment; ///< the generated target (future head)
    double targetConfidence = 0.0;
    bool targetWatertight = false;
    bool targetPresent = false;
    bool zonesApplied = false;
    bool linerApplied = false;
    bool shellInnerApplied = false;
    HelmetShellCheck shell;
    bool railMeasured = false;
    HelmetRailFigures rail;
    helmet::validation::FitReport fit;
    bool fitRun = false; ///< `fit` belongs to the current design
    bool orthotistApproved = false;
    std::string approvalNote;
    std::string approverName;
    std::string approvedAt; ///< local ISO time of the approval
    bool suturesConfirmed = false;
    std::string sutureConfirmedBy;
    SynostosisScreening synostosis;
    std::string targetVia = "None"; ///< "GrowthShell", "Spectrum", "Mirror", "Unknown" or "None"
    std::uint64_t revision = 0; ///< counts changes of design results
    std::uint64_t exportedRevision = 0; ///< `revision` at the last export
    std::vector<std::string> log; ///< Turkish session log, oldest first
    HelmetExportChecklist checklist;
    HelmetSeatSummary seat;
    std::string seatSummary; ///< one-line Turkish summary of the fit
};

/// The process-wide helmet design session. Handlers write their outcome
/// through the setters; a setter of an earlier step clears the results that
/// depended on the old one, the approval and the checklist. Readers take a
/// snapshot. Any thread: every member holds the session's mutex for its run.
class HelmetSession {
public:
    static HelmetSession& instance();

    HelmetSession(const HelmetSession&) = delete;
    HelmetSession& operator=(const HelmetSession&) = delete;

    /// A deep copy of the state.
    HelmetSessionState snapshot() const;
    /// Replaces the whole state (tests and session restore).
    void replaceState(const HelmetSessionState& state);

    /// Defaults everywhere, then the single log line "Oturum sıfırlandı".
    void reset();
    void setDesignParameters(const HelmetDesignParameters& params);
    HelmetPipelineState capturePipelineState() const;
    void restorePipelineState(const HelmetPipelineState& pipeline);
    void setScanAssessment(const CranialShapeAssessment& assessment);
    void setTargetAssessment(const CranialShapeAssessment& assessment);
    void setTargetResult(bool present, bool watertight, const std::string& via, double confidence);
    void setTargetCommitted(bool committed);
    void setZonesApplied(bool applied);
    /// `concaveClampedCount` is accepted for the log of the caller and not stored.
    void setInnerSurfaces(bool liner, bool shellInner, int concaveClampedCount);
    void setShellBuilt(bool built);
    void setShellResult(const HelmetShellCheck& check);
    void setRailMeasurement(
        const HelmetShellCheck& shell, const HelmetRailFigures& rail, const helmet::validation::FitReport& fit);
    /// Clears a recorded rail measurement; false (and no change) without one.
    bool invalidateRailMeasurement();
    void setFitValidation(const helmet::validation::FitReport& fit);
    /// Stores the note; the approver and time only when approval turns on.
    void setOrthotistApproval(bool approved, const std::string& note, const std::string& approverName);
    /// The `fit` tick is derived from the fit result; the argument is ignored.
    void setExportChecklist(bool align, bool metrics, bool target, bool zones, bool fit, bool parentInfo);
    void setSynostosisScreening(const SynostosisScreening& screening);
    void setSutureConfirmation(bool confirmed, const std::string& name);
    /// Appends the local timestamp, two blanks and `text`.
    void appendLog(const std::string& text);
    void markExported();
    /// The figures of the file just exported replace the measured ones
    /// (recordProductCheck), so the page and the report print the file's.
    void setExportedProduct(const mesh::ProductMeshCheckResult& check);

private:
    HelmetSession() = default;
    mutable std::mutex mutex_;
    HelmetSessionState state_;
};

/// "default" once the target is committed as the head, else "helmetTarget".
std::string currentHelmetTargetLayer();

/// Local time as "%Y-%m-%dT%H:%M:%S".
std::string isoLocalTimestamp();

/// Recomputes `seat` and `seatSummary` from the fit; the caller holds the lock.
void refreshSeatSummary(HelmetSessionState& state);

/// Whether the current design's fit ran and is clean: valid, no collision,
/// smallest clearance within the noise band and no severe finding.
bool helmetFitIsClean(const HelmetSessionState& state);

/// True when the design has results not yet exported.
bool hasUnexportedHelmetChanges(const HelmetSessionState& state);

/// The baseline head slot: the head the uncommitted target was made from.
/// Its own mutex; independent of the session's reset.
void setHelmetBaselineHead(vtkSmartPointer<vtkPolyData> head);
void clearHelmetBaselineHead();
vtkSmartPointer<vtkPolyData> helmetBaselineHead();
