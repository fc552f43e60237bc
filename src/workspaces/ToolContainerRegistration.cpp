/*
 * Wires the tools of a container to events, in one pass over a fixed list. Tools are looked up by
 * id and concrete class, and those found are told to subscribe themselves; helpers held as members
 * are only tested for null. Some tools also get a lambda on the bus that passes on the selected
 * workspace, so a single WorkspaceSelectedEvent reconfigures them together. The pass expects the
 * tools to have been filed in the container beforehand, since a tool added later is not picked up
 * by it.
 */
#include "workspaces/ToolContainer.h"

#include <vtkActor.h> // the defeature handler's loop spline header needs it first

#include "core/WorkspaceBootstrapEvents.h"
#include "core/EventBus.h"
#include "tools/crop/CropHandler.h"
#include "tools/crop/CropSpline.h"
#include "tools/defeature/DefeatureHandler.h"
#include "tools/cranial/CranialCaptureHandler.h"
#include "tools/headanalysis/HeadAnalysisBackends.h"
#include "tools/region/RegionPushHandler.h"
#include "tools/region/RegionSelectHandler.h"
#include "tools/density/DensifyTool.h"
#include "tools/hsd/HsdDeformityHandler.h"
#include "tools/hsd/HsdLayerManager.h"
#include "tools/hsd/HsdFlattenHandler.h"
#include "tools/hsd/HsdHingeHandler.h"
#include "tools/hsd/HsdHoleHandler.h"
#include "tools/hsd/HsdLidHandler.h"
#include "tools/import/ImportCleanupTool.h"
#include "tools/import/ImportHandler.h"
#include "tools/lowerextremity/AfoAlignmentHandler.h"
#include "tools/lowerextremity/AnchorExtensionHandler.h"
#include "tools/lowerextremity/LimbLengtheningHandler.h"
#include "tools/lowerextremity/ToeCapHandler.h"
#include "tools/remesh/HelmetSmoothTool.h"
#include "tools/remesh/UniformRemeshTool.h"
#include "tools/flange/FlangeHandler.h"
#include "tools/insoles/InsolesLandmarkHandler.h"
#include "tools/insoles/InsolesArchFillHandler.h"
#include "tools/insoles/InsolesRegionSelectionHandler.h"
#include "tools/insoles/InsolesShellHandler.h"
#include "tools/lowerextremity/LegEdgeCurlHandler.h"
#include "tools/splint/FingerRotationHandler.h"
#include "tools/splint/FingerRotationSelectionHandler.h"
#include "tools/rings/VtkRingTool.h"
#include "tools/sculpt/SculptHandler.h"
#include "tools/cranial/CranialSymmetryHandler.h"
#include "tools/cranial/HsdSliceHandler.h"
#include "tools/helmet/CurvatureHeatmapHandler.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/helmet/HelmetTargetHandler.h"
#include "tools/sidetools/SideToolAngleMeasureTool.h"
#include "tools/sidetools/SideToolCleanupTool.h"
#include "tools/mould/MoldHandler.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "tools/splint/PalmarCutHandler.h"
#include "tools/splint/SplintBridgeHandler.h"
#include "tools/splint/SplintFlareHandler.h"
#include "tools/splint/SplintGrowHandler.h"
#include "tools/splint/SplintPatternHandler.h"
#include "tools/splint/StrapSlotHandler.h"
#include "tools/sidetools/SideToolLocalInflateTool.h"
#include "tools/sidetools/SideToolLocalRemeshTool.h"
#include "tools/sidetools/SideToolLocalSmoothTool.h"
#include "tools/sidetools/SideToolDistanceMeasureTool.h"
#include "tools/sidetools/SideToolPerimeterRingTool.h"
#include "tools/sidetools/SideToolVolumeMeasureTool.h"
#include "tools/sidetools/VectorMeasurementHandler.h"
#include "tools/trimline/TrimLineHandler.h"
#include "tools/smoothing/SmoothingStrategies.h"
#include "tools/smoothing/SmoothingTool.h"
#include "tools/volume/VolumeHandler.h"

// Registration order. Every step looks its tool up and is skipped when the
// tool is absent or of another class, so a workspace without a tool keeps no
// subscription for it. Steps whose tool logic does not exist yet keep their
// place in this list:
//
//  0 guard: a SmoothingTool under 16, else nothing at all
//  1 SmoothingTool   2 DensifyTool   3 UniformRemeshTool   4 HelmetSmoothTool
//  5 HsdDeformityHandler
//  6 side tools: angle (22), distance (20), perimeter (21), volume (23),
//    local smooth (24), local remesh (25), local inflate (26), cleanup (52)
//  7 WorkspaceSelectedEvent hooks: sculpt (15), smoothing (16), mould (54),
//    flare (37), volume (12), foot alignment (59), import (1; its own
//    registration first)
//  8 ImportCleanupTool   9 CropSpline (support 0)
// 10 VectorMeasurement (19), VtkRingTool (10), Sculpt (15), RegionSelect (43),
//    RegionPush (44), Flange (11), Volume (12), InsolesRegionSelection (29)
// 11 basic anthropometry and asymmetry backends
// 12 InsolesShell (30), InsolesLandmark (63), InsolesArchFill (64),
//    AnchorExtension (31), LegEdgeCurl (32), FingerRotationSelection (27),
//    FingerRotation (28)
// 13 cranial capture handler
// 14 SplintPattern (34), SplintGrow (35), PalmarCut (36), SplintFlare (37),
//    SplintBridge (39), StrapSlot (41), ToeCap (53), AfoAlignment (59),
//    Scoliosis (62), Mold (54), Crop (6), LimbLengthening (42), HsdHinge (45),
//    HsdHole (46), HsdLid (48), HsdFlatten (61), TrimLine (55), HsdSlice (49)
// 15 layer manager, cranial symmetry, curvature heat map, helmet target,
//    helmet shell pipeline
// 16 DefeatureHandler (51)

void ToolContainer::registerAllEvents()
{
    // The smoothing tool doubles as the precondition for the whole pass. When the lookup gives
    // null, the function returns before any subscription is made, so even tools that are present
    // stay unconnected. Past this point the pointer is known to be non-null, which is why the
    // workspace hook below captures it without a second test.
    auto* smoothing = getTool<SmoothingTool>(toolId(ToolType::Smoothing));
    if (!smoothing)
        return;
    smoothing->registerEvents();
    // From here on a missing tool costs only its own step: the pointer lives inside the if, and
    // the next lookup runs either way. The calls are spelled out one by one because the tools are
    // addressed by concrete class and their entry points differ in name: registerEvents,
    // subscribeToEvents or subscribeEvents. A new tool therefore needs its own step here, with the
    // id it is filed under and its exact class.
    if (auto* densify = getTool<DensifyTool>(toolId(ToolType::Densify)))
        densify->registerEvents();
    if (auto* remesh = getTool<UniformRemeshTool>(toolId(ToolType::UniformRemesh)))
        remesh->registerEvents();
    if (auto* helmetSmooth = getTool<HelmetSmoothTool>(toolId(ToolType::HelmetSmooth)))
        helmetSmooth->registerEvents();
    if (auto* deformity = getTool<HsdDeformityHandler>(toolId(ToolType::HsdDeformity)))
        deformity->registerEvents();
    if (auto* localSmooth = getTool<SideToolLocalSmoothTool>(toolId(ToolType::LocalSmooth)))
        localSmooth->registerEvents();
    if (auto* localRemesh = getTool<SideToolLocalRemeshTool>(toolId(ToolType::LocalRemesh)))
        localRemesh->registerEvents();
    if (auto* localInflate = getTool<SideToolLocalInflateTool>(toolId(ToolType::LocalInflate)))
        localInflate->registerEvents();
    if (auto* angle = getTool<SideToolAngleMeasureTool>(toolId(ToolType::AngleMeasure)))
        angle->registerEvents();
    if (auto* distance = getTool<SideToolDistanceMeasureTool>(toolId(ToolType::DistanceMeasure)))
        distance->registerEvents();
    if (auto* perimeter = getTool<SideToolPerimeterRingTool>(toolId(ToolType::PerimeterMeasure)))
        perimeter->registerEvents();
    if (auto* volumeMeasure = getTool<SideToolVolumeMeasureTool>(toolId(ToolType::VolumeMeasure)))
        volumeMeasure->registerEvents();
    if (auto* lassoCleanup = getTool<SideToolCleanupTool>(toolId(ToolType::LassoCleanup)))
        lassoCleanup->registerEvents();

    // Without a bus the workspace hooks are left out, while the tools' own registration before and
    // after this block still runs. The lambdas capture raw pointers, so the tools must stay alive
    // for as long as the bus can deliver to them. Nothing here remembers an earlier run, so a
    // second call would add the same lambdas again and each event would then be handled twice.
    if (bus_) {
        if (auto* sculpt = getTool<SculptHandler>(toolId(ToolType::Sculpt))) {
            // Only the workspace name is passed on here. The sculpt tool's own subscriptions
            // follow further down, after a fresh lookup, because this pointer ends with the if.
            bus_->subscribe<WorkspaceSelectedEvent>([sculpt](WorkspaceSelectedEvent& event) {
                sculpt->setWorkspaceKind(event.workspaceName);
            });
        }
        // Each workspace selection replaces the smoothing strategy with one freshly created for
        // that name, instead of adjusting the present one. Settings kept only in the old strategy
        // object therefore do not carry over to the next workspace.
        bus_->subscribe<WorkspaceSelectedEvent>([smoothing](WorkspaceSelectedEvent& event) {
            smoothing->setStrategy(createSmoothingStrategyForWorkspace(event.workspaceName));
        });
        // Unlike its neighbours, the flare tool receives the whole event and not just the name.
        // The event is lent by reference for the duration of the call, so the tool must copy
        // whatever it wants to keep.
        if (auto* flare = getTool<SplintFlareHandler>(toolId(ToolType::SplintFlare))) {
            bus_->subscribe<WorkspaceSelectedEvent>(
                [flare](WorkspaceSelectedEvent& event) { flare->setWorkspace(event); });
        }
        if (auto* volume = getTool<VolumeHandler>(toolId(ToolType::Volume))) {
            bus_->subscribe<WorkspaceSelectedEvent>(
                [volume](WorkspaceSelectedEvent& event) { volume->setWorkspace(event.workspaceName); });
        }
        // This hook only tells the tool which workspace is open. It does not replace
        // subscribeEvents, which is called on the same tool further down; removing either step
        // leaves the tool half connected.
        if (auto* afoAlign = getTool<AfoAlignmentHandler>(toolId(ToolType::AfoAlign))) {
            bus_->subscribe<WorkspaceSelectedEvent>(
                [afoAlign](WorkspaceSelectedEvent& event) { afoAlign->setWorkspace(event.workspaceName); });
        }
    }
    // Import stands outside the block above because its own registration does not depend on bus_.
    // Only the workspace hook does, hence the second test inside. With a null bus_, registerEvents
    // is still called and the hook is skipped.
    if (auto* importHandler = getTool<ImportHandler>(toolId(ToolType::Import))) {
        importHandler->registerEvents();
        if (bus_) {
            bus_->subscribe<WorkspaceSelectedEvent>([importHandler](WorkspaceSelectedEvent& event) {
                importHandler->setWorkspace(event.workspaceName);
            });
        }
    }
    if (auto* importCleanup = getTool<ImportCleanupTool>(toolId(ToolType::ImportCleanup)))
        importCleanup->registerEvents();
    // Support tools are filed in an id space of their own, so this lookup must go through
    // getSupportTool. CropSpline has id 0 there, and in the main tool space 0 means no tool, so
    // asking getTool for the same number could not find it.
    if (auto* cropSpline = getSupportTool<CropSpline>(SupportToolIds::CropSpline))
        cropSpline->registerEvents();

    if (auto* vectors = getTool<VectorMeasurementHandler>(toolId(ToolType::VectorMeasurement)))
        vectors->registerEvents();
    // The ring tool is looked up under ToolType::Constriction. The id and the class must both
    // match what the container holds, otherwise the step is skipped silently and the tool receives
    // no events, with no error to show for it.
    if (auto* ring = getTool<VtkRingTool>(toolId(ToolType::Constriction)))
        ring->subscribeToEvents();
    if (auto* flange = getTool<FlangeHandler>(toolId(ToolType::Flange)))
        flange->subscribeToEvents();
    // This is the second visit to the sculpt tool: the first added the workspace hook and this one
    // adds its own subscriptions. The volume tool below is treated the same way. Unlike the hooks,
    // these calls are made even when bus_ is null.
    if (auto* sculpt = getTool<SculptHandler>(toolId(ToolType::Sculpt)))
        sculpt->subscribeToEvents();
    if (auto* regionSelect = getTool<RegionSelectHandler>(toolId(ToolType::RegionSelect)))
        regionSelect->subscribeToEvents();
    if (auto* regionPush = getTool<RegionPushHandler>(toolId(ToolType::RegionPush)))
        regionPush->subscribeToEvents();
    if (auto* volume = getTool<VolumeHandler>(toolId(ToolType::Volume)))
        volume->subscribeToEvents();
    // The backends are a member of the container and not a filed tool, so there is no id or class
    // to match and a null test is enough. The same goes for the cranial capture, symmetry, heat
    // map, helmet and layer members further down.
    if (headAnalysisBackends_)
        headAnalysisBackends_->subscribeToEvents();
    if (auto* insolesShell = getTool<InsolesShellHandler>(toolId(ToolType::InsolesShell)))
        insolesShell->subscribeToEvents();
    if (auto* insolesLandmarks = getTool<InsolesLandmarkHandler>(toolId(ToolType::InsolesLandmarks)))
        insolesLandmarks->subscribeEvents();
    if (auto* insolesRegions = getTool<InsolesRegionSelectionHandler>(toolId(ToolType::InsolesRegionSelection)))
        insolesRegions->subscribeToEvents();
    if (auto* archFill = getTool<InsolesArchFillHandler>(toolId(ToolType::InsolesArchFill)))
        archFill->subscribeToEvents();
    if (auto* legEdgeCurl = getTool<LegEdgeCurlHandler>(toolId(ToolType::LegEdgeCurl)))
        legEdgeCurl->subscribeToEvents();
    // Selection and rotation are two tools with separate ids and separate subscriptions. Either
    // can be present without the other, and the missing one does not hold back its partner.
    if (auto* fingerSelection
        = getTool<FingerRotationSelectionHandler>(toolId(ToolType::FingerRotationSelection)))
        fingerSelection->subscribeToEvents();
    if (auto* fingerRotation = getTool<FingerRotationHandler>(toolId(ToolType::FingerRotation)))
        fingerRotation->subscribeToEvents();
    if (cranialCapture_)
        cranialCapture_->subscribeEvents();
    if (auto* crop = getTool<CropHandler>(toolId(ToolType::Crop)))
        crop->subscribeToEvents();
    if (auto* hole = getTool<HsdHoleHandler>(toolId(ToolType::HsdHole)))
        hole->subscribeToEvents();
    if (auto* flatten = getTool<HsdFlattenHandler>(toolId(ToolType::HsdFlatten)))
        flatten->subscribeToEvents();
    if (auto* hinge = getTool<HsdHingeHandler>(toolId(ToolType::HsdHinge)))
        hinge->subscribeToEvents();
    if (auto* lid = getTool<HsdLidHandler>(toolId(ToolType::HsdLid)))
        lid->subscribeToEvents();
    if (auto* toeCap = getTool<ToeCapHandler>(toolId(ToolType::ToeCap)))
        toeCap->subscribeEvents();
    // Completes the alignment tool whose workspace hook was added in the bus block. The lookup is
    // repeated because the earlier pointer was scoped to that block, and because this call has to
    // happen without a bus as well.
    if (auto* afoAlign = getTool<AfoAlignmentHandler>(toolId(ToolType::AfoAlign)))
        afoAlign->subscribeEvents();
    if (auto* limb = getTool<LimbLengtheningHandler>(toolId(ToolType::LimbLengthening)))
        limb->subscribeToEvents();
    if (auto* anchorTool = getTool<AnchorExtensionHandler>(toolId(ToolType::AnchorExtension)))
        anchorTool->subscribeToEvents();
    if (auto* trimLine = getTool<TrimLineHandler>(toolId(ToolType::TrimLine)))
        trimLine->subscribeToEvents();
    if (auto* pattern = getTool<SplintPatternHandler>(toolId(ToolType::SplintPattern)))
        pattern->subscribeEvents();
    if (auto* grow = getTool<SplintGrowHandler>(toolId(ToolType::SplintGrow)))
        grow->subscribeEvents();
    if (auto* palmarCut = getTool<PalmarCutHandler>(toolId(ToolType::SplintPalmarCut)))
        palmarCut->subscribeEvents();
    if (auto* strapSlots = getTool<StrapSlotHandler>(toolId(ToolType::StrapSlot)))
        strapSlots->subscribeEvents();
    // The flare tool's own subscriptions are made here, apart from its workspace hook above. A
    // change to how this tool is connected has to consider both places.
    if (auto* flare = getTool<SplintFlareHandler>(toolId(ToolType::SplintFlare)))
        flare->subscribeEvents();
    if (auto* bridge = getTool<SplintBridgeHandler>(toolId(ToolType::SplintBridge)))
        bridge->subscribeEvents();
    if (auto* scoliosisHandler = getTool<scoliosis::ScoliosisHandler>(toolId(ToolType::ScoliosisLandmark)))
        scoliosisHandler->subscribeEvents();
    // The mould tool gets both steps in one place: its own subscriptions first, then the workspace
    // hook. bus_ is tested again because this code lies outside the earlier block. With all tools
    // present and a bus, this is the seventh workspace hook, after five in the bus block and one
    // for import.
    if (auto* mold = getTool<MoldHandler>(toolId(ToolType::Mold))) {
        mold->subscribeEvents();
        if (bus_)
            bus_->subscribe<WorkspaceSelectedEvent>(
                [mold](WorkspaceSelectedEvent& event) { mold->setWorkspace(event.workspaceName); });
    }
    if (auto* slice = getTool<HsdSliceHandler>(toolId(ToolType::HsdSlice)))
        slice->subscribeToEvents();
    if (cranialSymmetry_)
        cranialSymmetry_->subscribeToEvents();
    if (curvatureHeatmap_)
        curvatureHeatmap_->subscribeToEvents();
    if (helmetShellPipeline_)
        helmetShellPipeline_->subscribeToEvents();
    if (helmetTarget_)
        helmetTarget_->subscribeToEvents();
    if (hsdLayers_)
        hsdLayers_->subscribeToEvents();
    // Defeaturing comes last. As with the other lookups, its absence changes nothing for the steps
    // already done.
    if (auto* defeature = getTool<DefeatureHandler>(toolId(ToolType::Defeature)))
        defeature->subscribeToEvents();
}
