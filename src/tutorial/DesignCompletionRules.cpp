#include "tutorial/CompletionRules.h"

#include "tutorial/StepCompletionWatcher.h"

#include "scene/GizmoDragEvents.h"
#include "scene/MeshEditingEvents.h"
#include "scene/ToolClickEvents.h"
#include "scene/TrimLineEvents.h"
#include "tools/cranial/CranialEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/helmet/HelmetFitRailEvents.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/hsd/HsdFlattenEvents.h"
#include "tools/hsd/HsdHoleEvents.h"
#include "tools/hsd/HsdLidEvents.h"
#include "tools/insoles/InsolesArchFillEvents.h"
#include "tools/insoles/InsolesLandmarkEvents.h"
#include "tools/insoles/InsolesShellEvents.h"
#include "tools/lowerextremity/AfoAlignEvents.h"
#include "tools/lowerextremity/ToeCapEvents.h"
#include "tools/mould/MoldEvents.h"
#include "tools/splint/FingerRotationEvents.h"
#include "tools/splint/PalmarCutEvents.h"
#include "tools/splint/SplintBridgeEvents.h"
#include "tools/splint/SplintFlareEvents.h"
#include "tools/splint/SplintGrowEvents.h"
#include "tools/splint/StrapSlotEvents.h"
#include "tools/volume/VolumeEvents.h"

#include <cmath>
#include <iterator>

namespace ortivex::tutorial {

namespace {

std::string insoleLandmarkName(long long index)
{
    static const char* const names[] = {"Heel", "FirstMetatarsal", "FifthMetatarsal", "HeelPosterior",
        "Navicular", "FifthMetStyloid", "LongestToe", "MedialMalleolus", "LateralMalleolus"};
    return index >= 0 && index < static_cast<long long>(std::size(names)) ? names[index] : std::string();
}

std::string archRegionName(int region)
{
    return region == 0 ? "Medial" : "Lateral";
}

} // namespace

void registerDesignToolEvents(StepCompletionWatcher& w)
{
    using namespace rules;
    w.registerEvent<CropApplyFinishedEvent>(
        "CropApplyFinished", [](const CropApplyFinishedEvent& e) { return result(e.success); });
    w.registerEvent<CropCirclePointPickedEvent>("CropCirclePointPicked");
    w.registerEvent<CropToggleSelectionRequestedEvent>("CropToggleSelectionRequested");
    w.registerEvent<CropConfirmRequestedEvent>("CropConfirmRequested");
    w.registerEvent<FingerRotationSelectionAddedEvent>("FingerRotationSelectionAdded");
    w.registerEvent<FingerRotationApplyRequestedEvent>("FingerRotationApplyRequested");
    w.registerEvent<FingerRotationApplyFinishedEvent>("FingerRotationApplyFinished",
        [](const FingerRotationApplyFinishedEvent& e) { return result(e.success); });
    w.registerEvent<FingerRotationDragFinishedEvent>("FingerRotationDragFinished");
    w.registerEvent<PalmarCutActivateRequestedEvent>("PalmarCutActivateRequested");
    w.registerEvent<PalmarCutPreviewControlsVisibleEvent>(
        "PalmarCutPreviewControls", [](const PalmarCutPreviewControlsVisibleEvent& e) {
            return std::string(e.visible ? "shown" : "hidden");
        });
    w.registerEvent<PalmarCutConfirmRequestedEvent>("PalmarCutConfirmRequested");
    w.registerEvent<PalmarCutApplyFinishedEvent>(
        "PalmarCutApplyFinished", [](const PalmarCutApplyFinishedEvent& e) { return result(e.success); });
    w.registerEvent<SculptStrokeAppliedEvent>("SculptStrokeApplied");
    w.registerEvent<GrowFinishedEvent>(
        "GrowFinished", [](const GrowFinishedEvent& e) { return result(e.success); });
    w.registerEvent<FlareSegmentAddedEvent>("FlareSegmentAdded");
    w.registerEvent<SplintFlareCompletedEvent>(
        "SplintFlareCompleted", [](const SplintFlareCompletedEvent& e) { return result(e.success); });
    w.registerEvent<BridgeSegmentSelectedEvent>(
        "BridgeSegmentSelected", [](const BridgeSegmentSelectedEvent& e) {
            return e.bothReady ? std::string("both") : number(e.slot);
        });
    w.registerEvent<SplintBridgeCompletedEvent>(
        "SplintBridgeCompleted", [](const SplintBridgeCompletedEvent& e) { return result(e.success); });
    w.registerEvent<StrapSlotAddedEvent>("StrapSlotAdded");
    w.registerEvent<StrapSlotApplyFinishedEvent>(
        "StrapSlotApplyFinished", [](const StrapSlotApplyFinishedEvent& e) { return result(e.success); });
    w.registerEvent<HsdHoleApplyFinishedEvent>(
        "HsdHoleApplyFinished", [](const HsdHoleApplyFinishedEvent& e) { return result(e.ok); });
    w.registerEvent<AfoAlignMarkerPlacedEvent>(
        "AfoAlignMarkerPlaced", [](const AfoAlignMarkerPlacedEvent& e) { return number(e.index); });
    w.registerEvent<AfoAlignAppliedEvent>("AfoAlignApplied");
    w.registerEvent<ToeCapMarkerPlacedEvent>(
        "ToeCapMarkerPlaced", [](const ToeCapMarkerPlacedEvent& e) { return number(e.role); });
    w.registerEvent<ToeCapApplyFinishedEvent>(
        "ToeCapApplyFinished", [](const ToeCapApplyFinishedEvent& e) { return result(e.success); });
    w.registerEvent<MoldTrimLineReadyEvent>("MoldTrimLineReady", [](const MoldTrimLineReadyEvent& e) {
        return std::string(!e.ok ? "failed" : e.allPicked ? "ready" : "partial");
    });
    w.registerEvent<MoldLoopStateChangedEvent>("MoldLoopStateChanged",
        [](const MoldLoopStateChangedEvent& e) { return std::string(e.closed ? "closed" : "open"); });
    w.registerEvent<MoldApplyFinishedEvent>(
        "MoldApplyFinished", [](const MoldApplyFinishedEvent& e) { return result(e.ok); });
    w.registerEvent<MoldConfirmRequestedEvent>("MoldConfirmRequested");
    w.registerEvent<MoldConfirmFinishedEvent>(
        "MoldConfirmFinished", [](const MoldConfirmFinishedEvent& e) { return result(e.ok); });
    w.registerEvent<VolumeApplyFinishedEvent>(
        "VolumeApplyFinished", [](const VolumeApplyFinishedEvent& e) { return result(e.success); });
}

void registerHsdEvents(StepCompletionWatcher& w)
{
    using namespace rules;
    w.registerEvent<HsdCranialClassificationReadyEvent>("HsdCranialClassificationReady",
        [](const HsdCranialClassificationReadyEvent& e) { return result(e.valid); });
    w.registerEvent<HsdSlicePlaneMovedEvent>(
        "HsdSlicePlaneMoved", [](const HsdSlicePlaneMovedEvent& e) { return number(e.axis); });
    w.registerEvent<TargetShapeGeneratedEvent>(
        "TargetShapeGenerated", [](const TargetShapeGeneratedEvent& e) { return result(e.success); });
    w.registerEvent<HelmetClearanceMapToggledEvent>(
        "HelmetClearanceMapToggled", [](const HelmetClearanceMapToggledEvent& e) { return onOff(e.on); });
    w.registerEvent<HsdBumpRegionActivateRequestedEvent>("HsdBumpRegionActivateRequested");
    w.registerEvent<HsdBumpRegionListChangedEvent>(
        "HsdBumpRegionListChanged", [](const HsdBumpRegionListChangedEvent& e) { return number(e.count); });
    w.registerEvent<HelmetTargetCommittedEvent>("HelmetTargetCommitted",
        [](const HelmetTargetCommittedEvent& e) { return std::string(e.committed ? "success" : "undone"); });
    w.registerEvent<TrimLineReadyEvent>(
        "TrimLineReady", [](const TrimLineReadyEvent& e) { return result(e.success); });
    w.registerEvent<HsdLidSeamReadyEvent>(
        "HsdLidSeamReady", [](const HsdLidSeamReadyEvent& e) { return result(e.ok); });
    w.registerEvent<HsdLidSeamCutFinishedEvent>(
        "HsdLidSeamCutFinished", [](const HsdLidSeamCutFinishedEvent& e) { return result(e.ok); });
    w.registerEvent<HsdHoleRegionListChangedEvent>(
        "HsdHoleRegionListChanged", [](const HsdHoleRegionListChangedEvent& e) { return number(e.count); });
    w.registerEvent<HsdHolePreviewReadyEvent>(
        "HsdHolePreviewReady", [](const HsdHolePreviewReadyEvent& e) { return result(e.ok); });
    w.registerEvent<RailShellMeasureFinishedEvent>(
        "RailShellMeasureFinished", [](const RailShellMeasureFinishedEvent& e) { return result(e.ok); });
    w.registerEvent<HelmetExportFinishedEvent>(
        "HelmetExportFinished", [](const HelmetExportFinishedEvent& e) { return result(e.ok); });
    w.registerEvent<HsdFlattenReadyEvent>(
        "HsdFlattenReady", [](const HsdFlattenReadyEvent& e) { return result(e.ok); });
    w.registerEvent<HsdFlattenSavedEvent>(
        "HsdFlattenSaved", [](const HsdFlattenSavedEvent& e) { return result(e.ok); });
}

void registerInsolesEvents(StepCompletionWatcher& w)
{
    using namespace rules;
    w.registerEvent<InsolesLandmarkPickRequestedEvent>("InsolesLandmarkPickRequested",
        [](const InsolesLandmarkPickRequestedEvent& e) { return insoleLandmarkName(e.index); });
    w.registerEvent<InsolesLandmarkPlacedEvent>("InsolesLandmarkPlaced",
        [](const InsolesLandmarkPlacedEvent& e) { return insoleLandmarkName(e.index); });
    w.registerEvent<InsolesFootSideChangedEvent>("InsolesFootSideChanged",
        [](const InsolesFootSideChangedEvent& e) { return std::string(e.side == 1 ? "Left" : "Right"); });
    w.registerEvent<InsolesFineTuneToggledEvent>(
        "InsolesFineTuneToggled", [](const InsolesFineTuneToggledEvent& e) { return onOff(e.active); });
    w.registerEvent<InsolesOptionalLandmarksToggledEvent>(
        "InsolesOptionalLandmarksToggled", [](const InsolesOptionalLandmarksToggledEvent& e) {
            return std::string(e.shown ? "open" : "closed");
        });
    w.registerEvent<InsolesAlignStateChangedEvent>(
        "InsolesAlignStateChanged", [](const InsolesAlignStateChangedEvent& e) {
            if (e.aligned)
                return std::string(std::abs(e.rearfootAngle) >= 0.05 ? "rearfoot" : "aligned");
            return std::string(e.canAlign ? "ready" : "");
        });
    w.registerEvent<InsolesMeasureOverlayToggledEvent>("InsolesMeasureOverlayToggled",
        [](const InsolesMeasureOverlayToggledEvent& e) { return onOff(e.shown); });
    w.registerEvent<InsolesMeasurementsUpdatedEvent>(
        "InsolesMeasurementsUpdated", [](const InsolesMeasurementsUpdatedEvent& e) {
            return std::string(e.measurements.ankleGirthPresent ? "ankle" : "");
        });
    w.registerEvent<InsolesArchFillSuggestRequestedEvent>("InsolesArchFillSuggestRequested");
    w.registerEvent<InsolesArchFillSplineEditEvent>("InsolesArchFillSplineEdit",
        [](const InsolesArchFillSplineEditEvent& e) { return onOff(e.editing); });
    w.registerEvent<InsolesArchFillClickedEvent>("InsolesArchFillClicked");
    w.registerEvent<InsolesArchFillHandleDragEndEvent>("InsolesArchFillHandleDragEnd");
    w.registerEvent<InsolesArchFillRegionEnabledEvent>(
        "InsolesArchFillRegionEnabled", [](const InsolesArchFillRegionEnabledEvent& e) {
            return archRegionName(e.region) + (e.enabled ? "On" : "Off");
        });
    w.registerEvent<InsolesArchFillParamsChangedEvent>(
        "InsolesArchFillParamsChanged", [](const InsolesArchFillParamsChangedEvent& e) {
            return archRegionName(e.region) + (std::abs(e.amount) > 1e-6 ? "Set" : "Zero");
        });
    w.registerEvent<InsolesArchFillPreviewToggledEvent>("InsolesArchFillPreviewToggled",
        [](const InsolesArchFillPreviewToggledEvent& e) { return onOff(e.visible); });
    w.registerEvent<InsolesArchFillAppliedEvent>("InsolesArchFillApplied",
        [](const InsolesArchFillAppliedEvent& e) { return std::string(e.removed ? "removed" : "applied"); });
    w.registerEvent<InsolesShellAppliedEvent>("InsolesShellApplied",
        [](const InsolesShellAppliedEvent& e) { return std::string(e.success ? "ok" : "failed"); });
    w.registerEvent<TrimLineGenerateRequestedEvent>("TrimLineGenerateRequested");
    // Both names are taken by the design tools already; the rows stay for the record.
    w.registerEvent<CropConfirmRequestedEvent>("CropConfirmRequested");
    w.registerEvent<ToeCapMarkerPlacedEvent>("ToeCapMarkerPlaced");
    w.registerEvent<ToeCapPointsStateEvent>("ToeCapPointsState", [](const ToeCapPointsStateEvent& e) {
        return std::string(e.pointsSet >= e.pointsRequired ? "ready" : "");
    });
}

} // namespace ortivex::tutorial
