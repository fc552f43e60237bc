#include "tutorial/StepCompletionWatcher.h"

#include "tutorial/CompletionRules.h"
#include "tutorial/TutorialEvents.h"

#include "core/HeadAlignmentEvents.h"
#include "core/HeadClinicalEvents.h"
#include "core/HeadSlicerPanelEvents.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "infrastructure/connections/SideToolToggleEvents.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/GizmoDragEvents.h"
#include "scene/MeasureToolEvents.h"
#include "scene/StorageEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "tools/headanalysis/HeadAnalysisEvents.h"
#include "tools/headanalysis/HeadSlicerEvents.h"
#include "tools/import/ImportConnectionEvents.h"
#include "tools/import/ImportEvents.h"
#include "viewport/BrushStrokeEvents.h"

#include <algorithm>

namespace ortivex::tutorial {

namespace {

const char* const kToolTypeNames[]
    = {"none", "import", "import_cleanup", "alignment", "marker", "snapdrag", "crop", "crop_circle",
        "drawing_plane", "ring", "constriction", "flange", "volume", "head_alignment", "head_slices",
        "sculpt", "smoothing", "densify", "uniform_remesh", "vector_measurement", "distance_measure",
        "perimeter_measure", "angle_measure", "volume_measure", "local_smooth", "local_remesh",
        "local_inflate", "finger_rotation_selection", "finger_rotation", "insoles_region_selection",
        "insoles_shell", "anchor_extension", "leg_edge_curl", "splint_belt", "splint_pattern", "splint_grow",
        "splint_palmar_cut", "splint_flare", "splint_flare_picker", "splint_bridge", "splint_bridge_picker",
        "strap_slot", "limb_lengthening", "region_select", "region_push", "hsd_hinge", "hsd_hole",
        "hsd_hole_region", "hsd_lid", "hsd_slice", "cranial_sand", "defeature", "lasso_cleanup", "toe_cap",
        "mold", "trim_line", "trim_line_pick", "helmet_smooth", "hsd_deformity", "afo_align",
        "hsd_bump_region", "hsd_flatten", "scoliosis_landmark", "insoles_landmarks", "insoles_arch_fill"};

std::string toolTypeName(long long type)
{
    constexpr long long count = static_cast<long long>(std::size(kToolTypeNames));
    return type >= 0 && type < count ? kToolTypeNames[type] : "unknown";
}

std::string headMarkerName(long long kind)
{
    static const char* const names[]
        = {"FrontUp", "FrontDown", "Back", "LeftEar", "RightEar", "Orbitale", "Empty"};
    return kind >= 0 && kind < static_cast<long long>(std::size(names)) ? names[kind] : "unknown_marker";
}

std::string headReportKindName(int kind)
{
    return kind == 0 ? "single" : kind == 1 ? "compare" : "followup";
}

} // namespace

void StepCompletionWatcher::registerRurDefaults()
{
    if (!bus_)
        return;
    using namespace rules;
    auto& w = *this;
    w.registerEvent<ActiveToolChangedEvent>(
        "ActiveToolChanged", [](const ActiveToolChangedEvent& e) { return toolTypeName(e.toolId); });
    w.registerEvent<HeadMarkerRequestedEvent>("HeadMarkerRequested",
        [](const HeadMarkerRequestedEvent& e) { return headMarkerName(e.markerType); });
    w.registerEvent<HeadMarkerPlacedEvent>("HeadMarkerPlaced",
        [](const HeadMarkerPlacedEvent& e) { return headMarkerName(e.markerType); },
        {"HeadMarkerSuccessfullyPlaced"});
    w.registerEvent<HeadAlignmentHistoryReplayedEvent>(
        "HeadAlignmentHistoryReplayed", {"HeadAlignmentApplied"});
    w.registerEvent<AlignmentOperationCompletedEvent>(
        "AlignmentOperationCompleted", {"HeadAlignmentApplied"});
    w.registerEvent<AxesTranslateStoppedEvent>("AxesTranslateApplied", {"AxesTranslateStopped"});
    w.registerEvent<AlignRingRotationStoppedEvent>("AlignRingRotated", {"AlignRingRotationStopped"});
    w.registerEvent<AxesTranslateStartedEvent>(
        "AxesTranslateStarted", [](const AxesTranslateStartedEvent& e) { return number(e.axis); });
    w.registerEvent<HeadCoordinateAxesShownEvent>(
        "HeadCoordinateAxesShown", [](const HeadCoordinateAxesShownEvent& e) { return onOff(e.shown); });
    w.registerEvent<HeadAlignTranslateModeToggledEvent>("HeadAlignTranslateMode",
        [](const HeadAlignTranslateModeToggledEvent& e) { return onOff(e.enabled); });
    w.registerEvent<HeadAlignRotationRingsToggledEvent>("HeadAlignRotationRings",
        [](const HeadAlignRotationRingsToggledEvent& e) { return onOff(e.enabled); });
    w.registerEvent<HeadSlicerSlicesReadyEvent>("HeadSlicerSlicesReady", {"HeadSlicerSliceAdded"});

    // Slice-count thresholds 2..6, never bare: one key per threshold reached.
    registerCustom<HeadSlicerSlicesReadyEvent>(
        "HeadSlicerSliceCountAtLeast", [this](HeadSlicerSlicesReadyEvent& e) {
            const long long n = static_cast<long long>(e.rows.size());
            for (long long k = 2; k <= std::min<long long>(n, 6); ++k)
                reportIfExpected("HeadSlicerSliceCountAtLeast:" + std::to_string(k));
        });

    w.registerEvent<HeadSlicerSlicePreviewToggledEvent>("HeadSlicerSlicePreviewToggled",
        [](const HeadSlicerSlicePreviewToggledEvent& e) { return onOff(e.enabled); });
    w.registerEvent<HeadSlicerEditModeChangedEvent>("HeadSlicerEditModeChanged",
        [](const HeadSlicerEditModeChangedEvent& e) { return onOff(e.enabled); });
    w.registerEvent<CranialPhotoCapturedEvent>("CranialPhotoCaptured");
    w.registerEvent<CranialSaveDialogRequestedEvent>("CranialSaveDialogRequested");
    w.registerEvent<CranialSaveToServerDialogShowEvent>("CranialSaveToServerDialogShow");
    w.registerEvent<CranialUploadStartRequestedEvent>("CranialUploadStartRequested");
    w.registerEvent<CranialImageSaveStatusEvent>("CranialImageSaveStatus");
    w.registerEvent<CranialAllImagesSavedEvent>("CranialAllImagesSaved");
    w.registerEvent<CranialCaptureTabChangedEvent>("CranialCaptureTabChanged",
        [](const CranialCaptureTabChangedEvent& e) { return number(e.tabIndex); });
    w.registerEvent<CranialCustomSliceAddedEvent>("CranialCustomSliceAdded");
    w.registerEvent<CranialCustomSliceDialogShownEvent>("CranialCustomSliceDialogShown");
    w.registerEvent<CranialCustomSliceDialogHiddenEvent>("CranialCustomSliceDialogHidden");
    w.registerEvent<HeadMarkersResetEvent>("HeadMarkersReset");
    w.registerEvent<HeadSlicerSliceRemovedEvent>("HeadSlicerSliceRemoved");
    w.registerEvent<AsymmetryCalculatedEvent>("AsymmetryCalculated");
    w.registerEvent<TrigonocephalyCalculatedEvent>("TrigonocephalyCalculated");
    w.registerEvent<FillHolesPreviewControlsShownEvent>("FillHolesPreviewControlsShown");
    w.registerEvent<FillHolesPreviewControlsHiddenEvent>("FillHolesPreviewControlsHidden");
    w.registerEvent<ShellRepairRequestedEvent>(
        "ShellRepairRequested", [](const ShellRepairRequestedEvent& e) { return number(e.action); });
    w.registerEvent<DefaultMeshLoadedEvent>("DefaultMeshLoaded", {"FileLoaded"});
    w.registerEvent<DensifyRequestedEvent>("DensifyRequested");
    w.registerEvent<HeadReportRequestedEvent>(
        "HeadReportRequested", [](const HeadReportRequestedEvent& e) { return headReportKindName(e.kind); });
    w.registerEvent<ImportManualCleanupToggledEvent>("ImportManualCleanupToggled",
        [](const ImportManualCleanupToggledEvent& e) { return onOff(e.enabled); });
    w.registerEvent<AngleMeasurementToolToggleRequestedEvent>("AngleMeasurementToggle",
        [](const AngleMeasurementToolToggleRequestedEvent& e) { return onOff(e.on); });
    w.registerEvent<PerimeterMeasurementToolToggleRequestedEvent>("PerimeterMeasurementToggle",
        [](const PerimeterMeasurementToolToggleRequestedEvent& e) { return onOff(e.on); });
    w.registerEvent<VolumeMeasurementToolToggleRequestedEvent>("VolumeMeasurementToggle",
        [](const VolumeMeasurementToolToggleRequestedEvent& e) { return onOff(e.on); });
    w.registerEvent<VolumeMeasurementCalculatedEvent>("VolumeMeasurementCalculated",
        [](const VolumeMeasurementCalculatedEvent& e) { return std::string(e.valid ? "ready" : ""); });
    w.registerEvent<LocalSmoothPaintEndEvent>("LocalSmoothStrokeFinished");
    w.registerEvent<BasicAnthropometryCalculatedEvent>("BasicAnthropometryCalculated");
    w.registerEvent<MeshDownloadedEvent>(
        "MeshDownloaded", [](const MeshDownloadedEvent& e) { return number(e.slot); });

    // The step key alone, then workspace "." step, then bare.
    registerCustom<WorkflowStepEnteredEvent>("WorkflowStepEntered", [this](WorkflowStepEnteredEvent& e) {
        reportIfExpected("WorkflowStepEntered:" + e.stepId);
        if (!e.workspaceKey.empty())
            reportIfExpected("WorkflowStepEntered:" + e.workspaceKey + '.' + e.stepId);
        reportIfExpected("WorkflowStepEntered");
    });

    w.registerEvent<TutorialCtaClickedEvent>(
        "TutorialCtaClicked", [](const TutorialCtaClickedEvent& e) { return e.stepId; });
}

} // namespace ortivex::tutorial
