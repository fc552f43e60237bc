#include "tutorial/CompletionRules.h"

#include "tutorial/StepCompletionWatcher.h"

#include "core/LegEdgeCurlStatus.h"
#include "core/RingPanelEvents.h"
#include "infrastructure/connections/ExportConnectionBinder.h"
#include "infrastructure/connections/ScoliosisConnectionBinder.h"
#include "infrastructure/connections/SideToolToggleEvents.h"
#include "scene/GizmoDragEvents.h"
#include "scene/MeasureToolEvents.h"
#include "scene/MeshEditingEvents.h"
#include "scene/RingEvents.h"
#include "scene/TrimLineEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/flange/FlangeRequestEvents.h"
#include "tools/lowerextremity/AnchorExtensionEvents.h"
#include "tools/lowerextremity/LegEdgeCurlStatusEvents.h"
#include "tools/lowerextremity/LimbLengtheningEvents.h"
#include "tools/mould/MoldEvents.h"
#include "tools/rings/RingRequestEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <iterator>

namespace ortivex::tutorial {

namespace {

/// Landmark names by index; an index outside the table (a cancelled pick) is "cancel".
std::string scoliosisLandmarkName(int index)
{
    static const char* const names[]
        = {"c7", "asisL", "asisR", "pubis", "axillaL", "axillaR", "crestL", "crestR", "trochL", "trochR"};
    return index >= 0 && index < static_cast<int>(std::size(names)) ? names[index] : "cancel";
}

} // namespace

void registerLowerExtremityEvents(StepCompletionWatcher& w)
{
    using namespace rules;
    w.registerEvent<LimbLengtheningCutHeightChangedEvent>("LimbLengtheningCutHeightChanged");
    w.registerEvent<LimbLengtheningAmountChangedEvent>("LimbLengtheningAmountChanged");
    w.registerEvent<LimbLengtheningArrowDragStoppedEvent>("LimbLengtheningArrowDragStopped");
    w.registerEvent<LimbLengtheningApplyFinishedEvent>("LimbLengtheningApplyFinished",
        [](const LimbLengtheningApplyFinishedEvent& e) { return result(e.success); });
    w.registerEvent<RingSingleAddRequestedEvent>("RingSingleAddRequested");
    w.registerEvent<RingUiStateChangedEvent>("RingUiStateChanged", [](const RingUiStateChangedEvent& e) {
        return std::string(e.rings.empty() ? "empty" : "withRings");
    });
    w.registerEvent<ConstrictionCompletedEvent>("ConstrictionCompleted",
        [](const ConstrictionCompletedEvent& e) { return result(e.success); }, {"ConstrictionApplied"});
    w.registerEvent<TrimLinePickRefRequestedEvent>("TrimLinePickRefRequested");
    w.registerEvent<TrimLineRefStateEvent>("TrimLineRefState",
        [](const TrimLineRefStateEvent& e) { return std::string(e.ready ? "ready" : "pending"); });
    w.registerEvent<TrimLineReadyEvent>("LegTrimLineReady", [](const TrimLineReadyEvent& e) {
        if (!e.success)
            return std::string("failed");
        return std::string(e.linesState == 2 ? "cleared" : e.linesState == 1 ? "shown" : "info");
    });
    w.registerEvent<CropConfirmRequestedEvent>("CropConfirmRequested");
    w.registerEvent<LegEdgeStatusEvent>("LegEdgeStatus",
        [](const LegEdgeStatusEvent& e) { return std::string(e.canApply ? "canApply" : "idle"); });
    w.registerEvent<LegEdgeCurlApplyFinishedEvent>("LegEdgeCurlApplyFinished");
    w.registerEvent<TranslateAnchorExtensionRequestedEvent>("TranslateAnchorExtensionRequested",
        [](const TranslateAnchorExtensionRequestedEvent& e) { return onOff(e.enabled); });
    w.registerEvent<AnchorExtensionStatusEvent>(
        "AnchorExtensionStatus", [](const AnchorExtensionStatusEvent& e) { return e.state; });
    w.registerEvent<MoldTrimLinePickRefRequestedEvent>("MoldTrimLinePickRefRequested");
    // The five mould and crop rows below repeat names the design tools registered first.
    w.registerEvent<MoldTrimLineReadyEvent>("MoldTrimLineReady", [](const MoldTrimLineReadyEvent& e) {
        return std::string(!e.ok ? "failed" : e.allPicked ? "ready" : "pending");
    });
    w.registerEvent<MoldLoopStateChangedEvent>("MoldLoopStateChanged",
        [](const MoldLoopStateChangedEvent& e) { return std::string(e.closed ? "closed" : "open"); });
    w.registerEvent<MoldRegionSideToggledEvent>(
        "MoldRegionSideToggled", [](const MoldRegionSideToggledEvent& e) { return onOff(e.otherSide); });
    w.registerEvent<MoldApplyFinishedEvent>(
        "MoldApplyFinished", [](const MoldApplyFinishedEvent& e) { return result(e.ok); });
    w.registerEvent<MoldConfirmRequestedEvent>("MoldConfirmRequested");
    w.registerEvent<ModelExportFinishedEvent>("ModelExportFinished",
        [](const ModelExportFinishedEvent& e) { return result(e.success); }, {"MeshExportFinished"});
}

void registerScoliosisEvents(StepCompletionWatcher& w)
{
    using namespace rules;
    using namespace ::scoliosis;
    w.registerEvent<ScoliosisLandmarkPickRequestedEvent>("ScoliosisLandmarkPickRequested",
        [](const ScoliosisLandmarkPickRequestedEvent& e) { return scoliosisLandmarkName(e.index); });
    w.registerEvent<ScoliosisLandmarkPlacedEvent>("ScoliosisLandmarkPlaced",
        [](const ScoliosisLandmarkPlacedEvent& e) { return scoliosisLandmarkName(e.index); });
    w.registerEvent<ScoliosisAutoLandmarksRequestedEvent>("ScoliosisAutoLandmarksRequested");
    w.registerEvent<ScoliosisClearLandmarksRequestedEvent>("ScoliosisClearLandmarksRequested");
    w.registerEvent<ScoliosisAutoCameraEvent>(
        "ScoliosisAutoCamera", [](const ScoliosisAutoCameraEvent& e) { return onOff(e.enabled); });
    w.registerEvent<ScoliosisAlignRequestedEvent>("ScoliosisAlignRequested");
    w.registerEvent<ScoliosisAlignedEvent>(
        "ScoliosisAligned", [](const ScoliosisAlignedEvent& e) { return result(e.ok); });
    w.registerEvent<ScoliosisAnalyzeRequestedEvent>("ScoliosisAnalyzeRequested");
    w.registerEvent<ScoliosisAnalysisReadyEvent>("ScoliosisAnalysisReady");
    w.registerEvent<ScoliosisClinicalDataChangedEvent>("ScoliosisClinicalDataChanged");
    w.registerEvent<ScoliosisVisitSaveRequestedEvent>("ScoliosisVisitSaveRequested");
    w.registerEvent<ScoliosisVisitCompareRequestedEvent>("ScoliosisVisitCompareRequested",
        [](const ScoliosisVisitCompareRequestedEvent& e) { return onOff(!e.visitId.empty()); });
    w.registerEvent<ScoliosisAutoDesignRequestedEvent>("ScoliosisAutoDesignRequested");
    w.registerEvent<ScoliosisDesignEditEvent>("ScoliosisDesignEdit",
        [](const ScoliosisDesignEditEvent& e) { return std::string(e.commit ? "commit" : "preview"); });
    w.registerEvent<ScoliosisPreviewOptionsEvent>("ScoliosisPreviewOptions");
    w.registerEvent<ScoliosisSectionRequestedEvent>("ScoliosisSectionRequested");
    w.registerEvent<ScoliosisTemplateSaveRequestedEvent>("ScoliosisTemplateSaveRequested");
    w.registerEvent<ScoliosisDesignFileExportRequestedEvent>("ScoliosisDesignFileExportRequested");
    w.registerEvent<ScoliosisPadUserSelectedEvent>("ScoliosisPadUserSelected");
    w.registerEvent<ScoliosisPadPlaceRequestedEvent>("ScoliosisPadPlaceRequested");
    w.registerEvent<ScoliosisPadSelectedEvent>("ScoliosisPadPlaced");
    w.registerEvent<ScoliosisShellBuildRequestedEvent>("ScoliosisShellBuildRequested");
    w.registerEvent<ScoliosisShellBuiltEvent>("ScoliosisShellBuilt");
    w.registerEvent<ScoliosisExportedEvent>("ScoliosisExported",
        [](const ScoliosisExportedEvent& e) { return e.ok ? e.kind : std::string("failed"); });
    w.registerEvent<ScoliosisReportDataRequestedEvent>("ScoliosisReportRequested");
}

void registerUpperExtremityEvents(StepCompletionWatcher& w)
{
    using namespace rules;
    w.registerEvent<CropLoopClosedEvent>("CropLoopClosed",
        [](const CropLoopClosedEvent& e) { return std::string(e.closed ? "closed" : "open"); });
    w.registerEvent<CropConfirmRequestedEvent>("CropConfirmRequested");
    w.registerEvent<CropBandCutActivateRequestedEvent>("CropBandCutActivateRequested");
    w.registerEvent<CropBandCutConfirmRequestedEvent>("CropBandCutConfirmRequested");
    w.registerEvent<AlignApplyFinishedEvent>("AlignApplyFinished");
    w.registerEvent<SelectFlangeEdgesRequestedEvent>("SelectFlangeEdgesRequested");
    w.registerEvent<FlangeRegionChangedEvent>("FlangeRegionChanged", [](const FlangeRegionChangedEvent& e) {
        return std::string(e.regions.size() < 2 ? "single" : "multi");
    });
    w.registerEvent<FlangeApplyFinishedEvent>(
        "FlangeApplyFinished", [](const FlangeApplyFinishedEvent& e) { return result(e.applied); });
    w.registerEvent<RingUiStateChangedEvent>("RingUiState",
        [](const RingUiStateChangedEvent& e) { return std::string(e.rings.empty() ? "empty" : "placed"); });
    w.registerEvent<RingConstrictionValueChangedEvent>(
        "RingConstrictionValueChanged", [](const RingConstrictionValueChangedEvent& e) {
            return std::string(e.percent > 0.0 ? "positive" : "zero");
        });
    w.registerEvent<SculptApplyFinishedEvent>("SculptApplyFinished");
    w.registerEvent<DistanceMeasurementToolToggleRequestedEvent>("DistanceMeasurementToggle",
        [](const DistanceMeasurementToolToggleRequestedEvent& e) { return onOff(e.on); });
    // A measurement is complete once it has a segment and hence a length.
    w.registerEvent<DistanceMeasurementUpdatedEvent>("DistanceMeasurementUpdated",
        [](const DistanceMeasurementUpdatedEvent& e) { return std::string(e.surfaceLength ? "ready" : ""); });
}

} // namespace ortivex::tutorial
