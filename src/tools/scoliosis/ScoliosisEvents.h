#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"
#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/CastingMould.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/DesignValidation.h"
#include "tools/scoliosis/geometry/TrunkCrop.h"
#include "tools/scoliosis/geometry/VisitStore.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Events of the scoliosis workspace. The request events are published by the
// scoliosis panel's connection binder and consumed by ScoliosisHandler; the
// result events are published by the handler on its context's bus (the design
// apply event by ScoliosisDesignCommand on the process-wide bus) and routed
// back to the panel by the binder. Texts and paths are UTF-8. Main thread.

namespace scoliosis {

struct BraceMapData;
struct ScoliosisReportData;

// ---- requests (binder to handler) --------------------------------------------

/// Arms the pick of landmark `index` (0-9); above 9 disarms it.
struct ScoliosisLandmarkPickRequestedEvent {
    int index = -1;
};
struct ScoliosisClearLandmarksRequestedEvent { };
struct ScoliosisAutoLandmarksRequestedEvent { };
/// Whether the camera turns towards each landmark that is asked for.
struct ScoliosisAutoCameraEvent {
    bool enabled = true;
};
struct ScoliosisAlignRequestedEvent { };
/// Cut the aligned scan to the trunk with these cuts (aligned frame, mm).
struct ScoliosisTrunkCropRequestedEvent {
    TrunkCropParams params;
};
struct ScoliosisAnalyzeRequestedEvent { };
/// The panel's current clinical data.
struct ScoliosisClinicalDataChangedEvent {
    ClinicalData clinical;
};
/// A built-in template id, or "user:" followed by a clinic template's name.
struct ScoliosisAutoDesignRequestedEvent {
    std::string templateId;
};
/// The design as edited in the panel; `commit` when the edit is finished.
struct ScoliosisDesignEditEvent {
    BraceDesign design;
    bool commit = false;
};
/// Brace preview colouring (0-2) and what is shown with it.
struct ScoliosisPreviewOptionsEvent {
    int colorMode = 0;
    bool showScan = false;
    bool showFeatures = true;
};
/// The pad the next click on the torso moves.
struct ScoliosisPadPlaceRequestedEvent {
    int padIndex = -1;
};
/// A spine level index (0 C7 ... 18 S1) for the section view.
struct ScoliosisSectionRequestedEvent {
    int level = 8;
};
struct ScoliosisTemplateListRequestedEvent { };
struct ScoliosisTemplateSaveRequestedEvent {
    std::string name;
};
struct ScoliosisTemplateDeleteRequestedEvent {
    std::string name;
};
struct ScoliosisShellBuildRequestedEvent { };
/// The file chosen for the brace STL.
struct ScoliosisExportRequestedEvent {
    std::string path;
};
/// The trimmed patient key of the panel's visit list.
struct ScoliosisVisitListRequestedEvent {
    std::string patientKey;
};
struct ScoliosisVisitSaveRequestedEvent {
    std::string patientKey;
    std::string note;
};
/// An empty `visitId` turns the comparison off.
struct ScoliosisVisitCompareRequestedEvent {
    std::string patientKey;
    std::string visitId;
};
struct ScoliosisVisitDeleteRequestedEvent {
    std::string patientKey;
    std::string visitId;
};
/// The file chosen for the casting mould STL (trim lines and plan go beside it).
struct ScoliosisMouldExportRequestedEvent {
    std::string path;
};
struct ScoliosisDesignFileExportRequestedEvent {
    std::string path;
};
struct ScoliosisDesignFileImportRequestedEvent {
    std::string path;
};
struct ScoliosisReportDataRequestedEvent { };

// ---- results (handler to binder) ---------------------------------------------

/// The status line of one panel page: 0 import, 1 landmarks and alignment,
/// 2 analysis, 3 design and templates, 4 maps and trim lines, 5 pads,
/// 6 perforation, 7 shell and exports. `ok` false shows it as an error.
struct ScoliosisStepStatusEvent {
    int page = 0;
    bool ok = true;
    std::string message;
};
/// Points, triangles and height of the working mesh, or the waiting text.
struct ScoliosisMeshInfoEvent {
    std::string text;
};
/// Names of the stored clinic templates, in their stored order.
struct ScoliosisTemplateListEvent {
    std::vector<std::string> names;
};
/// The design check of the current state with its export blocks.
struct ScoliosisValidationEvent {
    std::vector<ValidationItem> items;
    bool braceExportBlocked = false;
    bool mouldExportBlocked = false;
};
/// The landmark now waiting for a click, -1 when none.
struct ScoliosisActiveLandmarkEvent {
    int index = -1;
};
/// The landmark just placed.
struct ScoliosisLandmarkPlacedEvent {
    int index = -1;
};
struct ScoliosisLandmarkStateEvent {
    std::vector<bool> placed; ///< the ten placed flags in index order
    bool canAlign = false; ///< the triplet is complete and a working mesh exists
    bool aligned = false; ///< the scan was moved into the landmark frame
    bool estimated = false; ///< the analysis landmarks are valid
    std::string message;
};
/// A new scan was opened: the panel forgets the previous scan's alignment,
/// analysis, clinical entries and statuses (the handler has cleared them).
/// With `analysisOnly` only the analysis shown is gone (it was refused).
struct ScoliosisCaseClearedEvent {
    bool analysisOnly = false;
};
struct ScoliosisAlignedEvent {
    bool ok = false;
    double obliquityDeg = 0.0; ///< pelvic obliquity removed, degrees (0 when not ok)
    double tiltDeg = 0.0; ///< trunk tilt removed, degrees (0 when not ok)
    std::string message;
};
/// The trunk crop a new user gets on the aligned scan (suggestTrunkCrop);
/// `ready` false clears the panel's fields (no aligned, estimated scan).
struct ScoliosisTrunkCropSuggestedEvent {
    bool ready = false;
    TrunkCropParams params;
    int armsFound = 0; ///< sides on which an arm hangs apart from the trunk
};
struct ScoliosisAnalysisReadyEvent {
    ClinicalData clinical;
    CurveSummary surface; ///< curves measured on the surface
    CurveSummary curves; ///< radiograph merged in and graded
    TreatmentIndication treatment;
    std::string message;
};
struct ScoliosisDesignChangedEvent {
    BraceDesign design;
    std::vector<double> padHeights; ///< z (mm) of every pad, in pad order, from the last mould job
    std::vector<double> strapLevels; ///< mm, from the last mould job
    double deepestPressureMm = 0.0;
    double widestReliefMm = 0.0;
    int holeCount = 0;
    int strapSlotCount = 0;
    double openAreaRatio = 0.0; ///< open area of the layout / rectified area; 0 without area
    bool designReady = false; ///< the last mould job left a rectified torso without an error
    bool shellStale = false; ///< the built shell is the working mesh but from another design
};
/// The pad just placed, so that the panel selects it.
struct ScoliosisPadSelectedEvent {
    int padIndex = -1;
};
/// A mould job (or mould export) runs.
struct ScoliosisDesignBusyEvent {
    bool busy = false;
};
struct ScoliosisShellBusyEvent {
    bool busy = false;
};
struct ScoliosisShellBuiltEvent {
    bool watertight = false;
    std::int64_t triangleCount = 0;
};
struct ScoliosisBraceMetricsReadyEvent {
    BraceMetrics metrics;
    std::string text; ///< the shell message
};
/// The numbers the manufacturing plan formats.
struct ScoliosisManufacturingPlanEvent {
    MouldResult mould;
};
/// After every write attempt; `kind` is "shell" (brace STL) or "mould".
struct ScoliosisExportedEvent {
    bool ok = false;
    std::string path;
    std::string kind;
};
struct ScoliosisVisitStateEvent {
    std::string patientKey;
    std::vector<VisitRecord> visits; ///< the stored visits of the key, by date
    std::string comparedVisitId;
    std::string message; ///< empty for a plain list
};
/// Read-only colour map data for the panel's brace map.
struct ScoliosisMapDataEvent {
    std::shared_ptr<const BraceMapData> data;
};
/// The section at one spine level: outlines in the section plane (x, y mm).
struct ScoliosisSectionReadyEvent {
    int level = 0;
    double z = 0.0; ///< mm
    std::vector<std::array<double, 2>> scanOutline;
    std::vector<std::array<double, 2>> rectifiedOutline;
    double rotationDeg = 0.0;
};
/// Answered within the publication of ScoliosisReportDataRequestedEvent.
struct ScoliosisReportDataReadyEvent {
    std::shared_ptr<const ScoliosisReportData> data;
};

// ---- command to handler (process-wide bus) -------------------------------------

/// Makes `design` the committed design (and the current one when it differs).
struct ScoliosisDesignApplyEvent {
    BraceDesign design;
};

} // namespace scoliosis
