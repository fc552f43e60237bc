#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"
#include "tools/scoliosis/geometry/BraceMapData.h"
#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/CastingMould.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/DesignValidation.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/VisitStore.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// What the scoliosis clinical report prints about one brace case, as the
/// scoliosis handler hands it over in ScoliosisReportDataReadyEvent: a
/// snapshot of the analysis, the design and its check, the rectified torso,
/// the shell, the mould and the visits, with the rendered pictures.
///
/// Millimetres and degrees in the aligned torso frame; 2D section points are
/// (x, y) of a horizontal cut. Built on the main thread; once published it is
/// shared read-only (pointer to const) and never changed.
namespace scoliosis {

/// One rendered picture of the report.
struct ReportView {
    /// "front", "back", "right", "left", "pressure_back" or "pressure_front".
    std::string id;
    std::string label; ///< the translated label of the view, UTF-8
    QImage image; ///< never null in a published record
};

struct ScoliosisReportData {
    bool ready = false; ///< filled from a working mesh (false: nothing to report)
    CurveSummary curves; ///< surface curves with the radiograph merged in, graded
    CurveSummary surfaceCurves; ///< the curves measured on the surface alone
    ClinicalData clinical;
    TreatmentIndication treatment;
    BraceDesign design;
    std::vector<double> padHeights; ///< mm, per pad of `design`
    BraceMetrics shellMetrics; ///< of the built shell when it is current, else zero
    std::vector<ValidationItem> validation; ///< the design check of the current state
    TorsoLandmarks analysisLandmarks;
    double pelvicObliquityDeg = 0.0;
    double trunkTiltDeg = 0.0;
    bool aligned = false;
    bool analysisReady = false;
    bool rectifiedReady = false; ///< the design is valid and its rectified torso has a surface
    bool shellBuilt = false; ///< a built shell is the working mesh
    bool shellCurrent = false; ///< shellBuilt and built from the current design
    double maxPressureMm = 0.0;
    double maxReliefMm = 0.0;
    int holeCount = 0;
    int slotCount = 0;
    double openAreaRatio = 0.0; ///< open area of the features over the rectified torso's area
    std::vector<double> strapLevels; ///< mm
    int apexLevel = 8; ///< spine level (1-17) of the major curve's apex
    double apexZ = 0.0; ///< mm, height of that level
    std::vector<std::array<double, 2>> apexSection; ///< scan outline at apexZ
    std::vector<std::array<double, 2>> rectifiedApexSection; ///< rectified torso outline at apexZ
    /// The report's coarse deviation map: valid, deviation, rowRadius and levelZ only.
    BraceMapData pressureMap;
    std::int64_t meshPointCount = 0;
    std::int64_t meshCellCount = 0;
    double meshHeightMm = 0.0;
    std::string scanName; ///< file name (without folder) of the scan last loaded as the working mesh
    std::vector<ReportView> views;
    MouldResult mould; ///< the exported mould when there is one, else the preview's; never a solid
    std::vector<VisitRecord> visits; ///< stored visits of the patient key, oldest first
    bool mouldExported = false;
};

} // namespace scoliosis
