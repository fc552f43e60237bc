/*
 * Builds the set of tools for one opened workspace, wires them to the services of its context and
 * takes them down in a set order. Construction runs in three steps: the foot landmark store is
 * made, the records of service pointers are filled from the context, and the tools are created
 * from those records, with the workspace kind deciding which groups are added to the core. Many
 * tools keep working from a record held here, so the records, the gate and the landmark store are
 * released after the tools. Anything that needs the interactor style reaches it through a callback
 * that looks it up at call time and copes with its absence.
 */
#include "workspaces/ToolContainer.h"

#include "workspaces/GlobalContext.h"
#include "tools/alignment/AlignmentHandler.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/crop/CropHandler.h"
#include "tools/crop/CropSpline.h"
#include "tools/defeature/DefeatureHandler.h"
#include "tools/volume/VolumeHandler.h"
#include "tools/region/RegionPushHandler.h"
#include "tools/region/RegionSelectHandler.h"
#include "tools/common/MeshOperationGate.h"
#include "tools/density/DensifyTool.h"
#include "tools/cranial/CranialCaptureHandler.h"
#include "tools/headanalysis/HeadAnalysisBackends.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "tools/import/ImportCleanupTool.h"
#include "tools/import/ImportHandler.h"
#include "tools/cranial/CranialSymmetryHandler.h"
#include "tools/cranial/HsdSliceHandler.h"
#include "tools/mould/MoldHandler.h"
#include "tools/splint/PalmarCutHandler.h"
#include "tools/splint/SplintBridgeHandler.h"
#include "tools/splint/SplintFlareHandler.h"
#include "tools/splint/SplintGrowHandler.h"
#include "tools/splint/SplintPatternHandler.h"
#include "tools/splint/StrapSlotHandler.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/trimline/TrimLineHandler.h"
#include "tools/helmet/CurvatureHeatmapHandler.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/helmet/HelmetTargetHandler.h"
#include "tools/hsd/HsdDeformityHandler.h"
#include "tools/hsd/HsdFlattenHandler.h"
#include "tools/hsd/HsdHingeHandler.h"
#include "tools/hsd/HsdLayerManager.h"
#include "tools/hsd/HsdLidHandler.h"
#include "tools/hsd/HsdHoleHandler.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/lowerextremity/AfoAlignmentHandler.h"
#include "tools/lowerextremity/AnchorExtensionHandler.h"
#include "tools/lowerextremity/LimbLengtheningHandler.h"
#include "tools/lowerextremity/ToeCapHandler.h"
#include "tools/insoles/InsolesLandmarkHandler.h"
#include "tools/insoles/InsolesArchFillHandler.h"
#include "tools/insoles/InsolesRegionSelectionHandler.h"
#include "tools/insoles/InsolesShellHandler.h"
#include "tools/remesh/HelmetSmoothTool.h"
#include "tools/remesh/UniformRemeshTool.h"
#include "tools/flange/FlangeHandler.h"
#include "tools/lowerextremity/LegEdgeCurlHandler.h"
#include "tools/rings/VtkRingTool.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "tools/smoothing/SmoothingStrategies.h"
#include "tools/sculpt/SculptHandler.h"
#include "tools/sidetools/SideToolAngleMeasureTool.h"
#include "tools/sidetools/SideToolCleanupTool.h"
#include "tools/sidetools/SideToolLocalInflateTool.h"
#include "tools/sidetools/SideToolLocalRemeshTool.h"
#include "tools/sidetools/SideToolLocalSmoothTool.h"
#include "tools/sidetools/SideToolDistanceMeasureTool.h"
#include "tools/sidetools/SideToolPerimeterRingTool.h"
#include "tools/sidetools/SideToolVolumeMeasureTool.h"
#include "tools/sidetools/VectorMeasurementHandler.h"
#include "tools/splint/FingerRotationHandler.h"
#include "tools/splint/FingerRotationSelectionHandler.h"
#include "tools/splint/FingerRotationToolContext.h"
#include "tools/smoothing/SmoothingTool.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/VtkWidget.h"
#include "tools/common/MeshToolDependencies.h"
#include "workspaces/WorkspaceKind.h"

#include <functional>
#include <initializer_list>

// Creation table. Steps marked "always" run for every workspace; the others
// when one of the listed kinds is set ("other" belongs to every list). Each
// tool is filed under its id; a tool already filed under an id is replaced.
// Entries whose tool logic does not exist yet keep their place in the table
// below so that the order of creation stays fixed:
//
//  1 always  AlignmentHandler (3)             20 always  SideToolCleanupTool (52)
//  2 always  CropSpline (support 0)           21 always  DefeatureHandler (51)
//  3 always  CropHandler (6)                  22 always  VolumeHandler (12)
//  4 always  HeadAlignmentHandler (13)        23 LE UE   VtkRingTool (10), FlangeHandler (11)
//  5 always  SculptHandler (15)               24 LE      LegEdgeCurl (32), AnchorExtension (31),
//  6 always  RegionSelectHandler (43)                    LimbLengthening (42)
//  7 always  RegionPushHandler (44)           25 RUR HSD HeadSlicerService, HelmetSmooth (57),
//  8 always  SmoothingTool (16)                          HsdDeformity (58), HsdHinge (45), HsdLid (48),
//  9 always  DensifyTool (17)                            HsdFlatten (61), TrimLine (55), HsdSlice (49),
// 10 always  UniformRemeshTool (18)                      layer manager, symmetry, curvature heat map,
// 11 always  ImportHandler (1)                           helmet target, helmet shell pipeline
// 12 always  ImportCleanupTool (2)            26 LE HSD AFO Insoles  TrimLine (55) when not filed
// 13 always  SideToolAngleMeasureTool (22)    27 RUR     head-analysis backends, cranial capture
// 14 always  SideToolDistanceMeasureTool (20) 28 Insoles InsolesRegionSelection (29), InsolesShell (30),
// 15 always  SideToolPerimeterRingTool (21)              InsolesLandmark (63), InsolesArchFill (64)
// 16 always  SideToolVolumeMeasureTool (23)   29 UE      VectorMeasurement (19)
// 17 always  SideToolLocalSmoothTool (24)     30 Splint AFO  FingerRotationSelection (27), FingerRotation (28)
// 18 always  SideToolLocalRemeshTool (25)     31 Splint  SplintPattern (34), PalmarCut (36), SplintBridge (39)
// 19 always  SideToolLocalInflateTool (26)    32 Splint AFO  SplintFlare (37)
//                                             33 Splint AFO  StrapSlot (41)
//                                             34 RUR HSD Splint AFO  HsdHole (46)
//                                             35 Splint AFO LE HSD   SplintGrow (35)
//                                             36 AFO Insoles  ToeCap (53), AfoAlignment (59)
//                                             37 Scoliosis    ScoliosisHandler (62)
//                                             38 AFO LE       MoldHandler (54)

namespace {

using KindFlag = bool WorkspaceKind::*;

/// True when the kind is "other" or one of `flags` is set.
bool createdFor(const WorkspaceKind& kind, std::initializer_list<KindFlag> flags)
{
    // Tested before the list, so an "other" workspace passes even when the list is empty.
    if (kind.otherWorkspace)
        return true;
    // Each flag is a pointer to a bool member of the kind. With splint set and the list {splint,
    // afo}, the first test succeeds and the loop ends there; with just insoles set, both tests
    // fail and the result is false.
    for (KindFlag flag : flags) {
        if (kind.*flag)
            return true;
    }
    return false;
}

/// The renderer of the viewport's scene layer, asked of its interactor style
/// each time (the style is created after the tools).
std::function<vtkRenderer*()> sceneRendererOf(VtkWidget* viewport)
{
    // Captures the bare viewport pointer and does not test it, so callers in this file build the
    // function inside a null check. The viewport must outlive every tool that holds the function.
    return [viewport]() -> vtkRenderer* {
        CustomInteractorStyle* style = viewport->interactorStyle();
        // Gives null for as long as the viewport has no style, so a tool must be ready for a null
        // renderer at each call and should not cache the first answer.
        return style ? style->sceneRenderer() : nullptr;
    };
}

// Shared base for the records derived from or made of the common mesh tool fields. It copies
// pointers and owns nothing; a field that is null in the context stays null in the record.
MeshToolDependencies meshToolRecord(const GlobalContext& c)
{
    MeshToolDependencies record;
    record.viewport = c.vtkWidget;
    record.sceneModel = c.meshModule;
    record.commands = c.commandManager;
    record.bus = c.eventBus;
    return record;
}

} // namespace

// Lives on the heap behind records_, so the addresses handed to tools, such as that of the
// smoothing record, stay fixed for the life of the container. Defined here so that the header
// needs none of the tool headers. Moving or reassigning records_ while tools exist would leave
// them with dangling pointers.
struct ToolContainer::Records {
    MeshToolDependencies smoothing;
    MeshToolDependencies densify;
    MeshToolDependencies uniformRemesh;
    HelmetSmoothDependencies helmetSmooth;
    DefeatureToolContext defeature;
    VolumeToolContext volume;
    CropToolContext crop;
    RegionToolContext region;
    ImportToolDependencies importHandler;
    ImportCleanupDependencies importCleanup;
    SculptToolContext sculpt;
    SideToolCleanupContext lassoCleanup;
    LocalBrushToolContext localSmooth;
    LocalBrushToolContext localRemesh;
    LocalBrushToolContext localInflate;
    MeasureToolContext measure;
    HsdSliceContext hsdSlice;
    HsdFlattenContext hsdFlatten;
    HsdHingeContext hsdHinge;
    HsdHoleContext hsdHole;
    HsdLidContext hsdLid;
    TrimLineToolContext trimLine;
    MoldToolContext mold;
    SplintToolContext splintGrow;
    PalmarCutToolContext palmarCut;
    FingerRotationToolContext fingerRotation;
    SplintToolContext splintPattern;
    SplintToolContext strapSlot;
    SplintToolContext splintFlare;
    SplintToolContext splintBridge;
    scoliosis::ScoliosisToolContext scoliosis;
};

// Makes the gate and a set of unfilled records, but no landmark store and no tools. fillRecords
// does not run here, so a tool that a host files by hand must bring its own services.
ToolContainer::ToolContainer()
    : gate_(std::make_unique<MeshOperationGate>())
    , records_(std::make_unique<Records>())
{
}

// Most tools take their bus from the context, while the landmark store, the vector measurement
// tool and the head analysis backends take the `bus` argument. Passing two different buses would
// therefore split the tools between them. A null context is accepted, and the tools are then built
// with null services.
ToolContainer::ToolContainer(EventBus* bus, GlobalContext* context, const WorkspaceKind& kind)
    : bus_(bus)
    , context_(context)
    , gate_(std::make_unique<MeshOperationGate>())
    , records_(std::make_unique<Records>())
{
    // The order of the three steps matters. fillRecords copies the landmark store's pointer into
    // the trim line record, so the store must exist first, and createTools hands the filled
    // records to tool constructors, some of which may read them at once.
    try {
        footLandmarks_ = std::make_unique<insoles::FootLandmarkStore>(context ? context->meshModule : nullptr, bus);
        fillRecords();
        createTools(kind);
    } catch (...) {
        // A constructor that throws does not get its destructor run. The automatic destruction of
        // members goes in reverse order of declaration, which would free the records before the
        // tools map, so the explicit order is applied here first.
        destroyAll();
        throw;
    }
}

// By the time the members are destroyed they are already empty, so their order of declaration in
// the header does not matter. The destructor is defined here because the header just
// forward-declares the types held by unique_ptr.
ToolContainer::~ToolContainer()
{
    destroyAll();
}

// Users go before what they use: handlers and tools first, then the services and records whose raw
// pointers they hold. It can run on a default-constructed or partly built container, since
// resetting an empty pointer and clearing an empty map do nothing.
void ToolContainer::destroyAll()
{
    hsdLayers_.reset();
    curvatureHeatmap_.reset();
    helmetTarget_.reset();
    // Before the command manager goes: gives back an external busy of a running job.
    helmetShellPipeline_.reset();
    cranialSymmetry_.reset();
    supportTools.clear();
    // Runs while the records, the gate and the landmark store are still alive, so a tool's
    // destructor may still read its record or call the gate. Moving any of those resets above this
    // line would break that.
    tools.clear();
    // Member services, newest group first.
    cranialCapture_.reset();
    // The capture handler was built with a raw pointer to this context, so the context may go once
    // the handler is gone.
    cranialContext_.reset();
    headAnalysisBackends_.reset();
    // The public pointer is cleared when it refers to the container's own service. A service that
    // a host put there is left alone, because it belongs to the host. With no service on either
    // side, null equals null and the assignment changes nothing.
    if (headSlicerService == ownHeadSlicerService_.get())
        headSlicerService = nullptr;
    ownHeadSlicerService_.reset();
    footLandmarks_.reset();
    // Records of the crop, hinge, lid and hole tools carry this gate's raw pointer, which is why
    // it outlasts the tools.
    gate_.reset();
    records_.reset();
}

// Fills the records for all kinds, including those whose tools will not be created; an unused
// record costs a few pointers. Only service pointers and callbacks are copied, so later changes to
// the context's fields do not reach the tools.
void ToolContainer::fillRecords()
{
    // Stands in for a missing context, so the lines below can read `c` without a null check each
    // and get the default field values.
    const GlobalContext empty;
    const GlobalContext& c = context_ ? *context_ : empty;
    Records& r = *records_;
    r.smoothing = meshToolRecord(c);
    r.densify = meshToolRecord(c);
    r.uniformRemesh = meshToolRecord(c);
    // The record extends the common mesh tool fields. Assigning through a reference to the base
    // copies that part alone and leaves the record's further fields as they were, so those are set
    // separately, like the dispatcher on the next line. The other records filled through such a
    // cast work the same way.
    static_cast<MeshToolDependencies&>(r.helmetSmooth) = meshToolRecord(c);
    r.helmetSmooth.dispatcher = c.mainThreadDispatcher;
    r.defeature.bus = c.eventBus;
    r.defeature.meshModule = c.meshModule;
    r.defeature.viewport = c.vtkWidget;
    r.defeature.commandManager = c.commandManager;
    r.defeature.dispatcher = c.mainThreadDispatcher;
    // The values are matched by position, and the order differs from one context type to the next:
    // bus first here, mesh module first for sculpting, viewport first for the local brushes. Check
    // the type's declaration before adding or moving a field.
    r.volume = VolumeToolContext{c.eventBus, c.meshModule, c.vtkWidget, c.commandManager, c.mainThreadDispatcher};
    r.crop.scene = c.meshModule;
    r.crop.bus = c.eventBus;
    r.crop.viewport = c.vtkWidget;
    r.crop.commands = c.commandManager;
    r.crop.dispatcher = c.mainThreadDispatcher;
    // The same gate goes to the crop, hinge, lid and hole records. Sharing one object is what lets
    // a long operation of one tool hold back that of another; a gate per tool would not.
    r.crop.gate = gate_.get();
    r.region.scene = c.meshModule;
    r.region.bus = c.eventBus;
    r.region.viewport = c.vtkWidget;
    r.region.commands = c.commandManager;
    static_cast<MeshToolDependencies&>(r.importHandler) = meshToolRecord(c);
    r.importHandler.fileManager = c.fileManager;
    static_cast<MeshToolDependencies&>(r.importCleanup) = meshToolRecord(c);
    r.sculpt = SculptToolContext{c.meshModule, c.commandManager, c.vtkWidget};
    // Must follow the braced assignment above, which replaces the whole record and would reset a
    // dispatcher set earlier.
    r.sculpt.dispatcher = c.mainThreadDispatcher;
    r.lassoCleanup = SideToolCleanupContext{c.vtkWidget, c.meshModule, c.eventBus, c.commandManager};
    r.localSmooth = LocalBrushToolContext{c.vtkWidget, c.meshModule, c.eventBus, c.commandManager,
                                          c.mainThreadDispatcher};
    // Full copies, made after the smoothing brush's record is complete. A service added to that
    // record above this point reaches the other two brushes as well; one added below does not.
    r.localRemesh = r.localSmooth;
    r.localInflate = r.localSmooth;
    r.measure = MeasureToolContext{c.vtkWidget, c.meshModule, c.eventBus, c.commandManager, c.mainThreadDispatcher};
    // Takes the store's raw pointer, which is why the constructor makes the store before it calls
    // this method.
    r.trimLine = TrimLineToolContext{c.eventBus, c.meshModule, c.vtkWidget, footLandmarks_.get()};
    r.mold = MoldToolContext{c.commandManager, c.eventBus, c.meshModule, c.vtkWidget, nullptr, c.mainThreadDispatcher};
    r.scoliosis = scoliosis::ScoliosisToolContext{c.commandManager, c.eventBus, c.meshModule, c.vtkWidget,
                                                 c.mainThreadDispatcher};
    r.scoliosis.fileManager = c.fileManager;
    static_cast<MeshToolDependencies&>(r.splintGrow) = meshToolRecord(c);
    r.splintGrow.dispatcher = c.mainThreadDispatcher;
    // Copies the splint part of the growth record, dispatcher included, so the two lines above
    // must come first. The renderer and handle callback are fields of the palmar cut record itself
    // and are set below.
    static_cast<SplintToolContext&>(r.palmarCut) = r.splintGrow;
    // Without a viewport the two callbacks stay unset, so the tool has to test them before
    // calling.
    if (VtkWidget* viewport = c.vtkWidget) {
        r.palmarCut.renderer = sceneRendererOf(viewport);
        // Passes the number of the grabbed handle on to the interactor style. The call is dropped
        // silently when no style exists yet, so the tool cannot count on its value having arrived.
        r.palmarCut.setGrabbedHandle = [viewport](int handle) {
            if (CustomInteractorStyle* style = viewport->interactorStyle())
                style->grabbedPalmarCutHandle = handle;
        };
    }
    r.fingerRotation.bus = c.eventBus;
    r.fingerRotation.meshModule = c.meshModule;
    r.fingerRotation.commands = c.commandManager;
    if (VtkWidget* viewport = c.vtkWidget) {
        r.fingerRotation.sceneView = viewport->sceneView();
        r.fingerRotation.bodyPreview = &viewport->bodyPreview();
        r.fingerRotation.renderer = sceneRendererOf(viewport);
        // Hands the rotation rings and their renderer to the interactor style, so that it can work
        // with them during mouse input. The style gets raw pointers, so the tool has to call this
        // again with null rings before it destroys them.
        r.fingerRotation.setRingTarget = [viewport](RotationAxisRings* rings, vtkRenderer* renderer) {
            if (CustomInteractorStyle* style = viewport->interactorStyle()) {
                style->fingerRotationRings = rings;
                style->fingerRotationRenderer = renderer;
                // Taking the rings away also ends a drag in progress; otherwise the style would
                // stay in its dragging state with no rings to turn. Replacing one set of rings by
                // another leaves the drag flag alone.
                if (!rings)
                    style->modeState.fingerRotationDragging = false;
            }
        };
    }
    // Copies of the growth record, dispatcher included. They are separate objects, so a later
    // change to one tool's record does not show in the others.
    r.splintPattern = r.splintGrow;
    r.strapSlot = r.splintGrow;
    r.splintFlare = r.splintGrow;
    static_cast<MeshToolDependencies&>(r.splintBridge) = meshToolRecord(c);
    r.hsdSlice = HsdSliceContext{c.eventBus, c.meshModule, c.vtkWidget, c.mainThreadDispatcher};
    r.hsdFlatten = HsdFlattenContext{c.eventBus, c.meshModule, c.mainThreadDispatcher};
    // The hinge and lid tools take the scene view rather than the viewport, so the view is fetched
    // here, with null standing for a missing viewport.
    r.hsdHinge = HsdHingeContext{c.eventBus, c.meshModule, c.commandManager,
        c.vtkWidget ? c.vtkWidget->sceneView() : nullptr, c.mainThreadDispatcher, gate_.get()};
    r.hsdLid = HsdLidContext{c.eventBus, c.meshModule, c.commandManager,
        c.vtkWidget ? c.vtkWidget->sceneView() : nullptr, c.mainThreadDispatcher, gate_.get()};
    r.hsdHole = HsdHoleContext{c.commandManager, c.eventBus, c.meshModule, c.vtkWidget, c.mainThreadDispatcher,
                               gate_.get()};
}

// Takes ownership of the tool. A null tool still leaves an entry under the id, which the lookups
// report as null although the id counts as present. Raw pointers to a replaced tool dangle
// afterwards, so file a second tool under an id before others are linked to it.
void ToolContainer::file(int id, std::unique_ptr<ITool> tool)
{
    tools[id] = std::move(tool); // replaces (destroys) a tool filed there before
}

// Adds groups according to the kind. The tests are independent rather than exclusive, so a kind
// matching several lists gets all of those groups, and an "other" workspace passes each test. Some
// steps rely on earlier ones: the trim line check and the cranial capture both need
// createHeadTools to have run.
void ToolContainer::createTools(const WorkspaceKind& kind)
{
    createCoreTools();
    using K = WorkspaceKind;
    if (createdFor(kind, {&K::lowerExtremity, &K::upperExtremity})) {
        VtkWidget* viewport = context_ ? context_->vtkWidget : nullptr;
        auto ring = std::make_unique<VtkRingTool>(context_ ? context_->commandManager : nullptr,
                                                  context_ ? context_->meshModule : nullptr,
                                                  viewport ? viewport->sceneView() : nullptr);
        // The callbacks are set before the ring tool is moved into the map, since `ring` is null
        // after that. Without a viewport they stay unset.
        if (viewport) {
            ring->rendererSource = sceneRendererOf(viewport);
            // The style is looked up at each call because it is created after the tools. A mode
            // change requested before then is lost and not repeated later.
            ring->interactionModeSetter = [viewport](int mode) {
                if (CustomInteractorStyle* style = viewport->interactorStyle())
                    style->setInteractionMode(mode);
            };
        }
        file(toolId(ToolType::Constriction), std::move(ring));
        file(toolId(ToolType::Flange),
             std::make_unique<FlangeHandler>(context_ ? context_->meshModule : nullptr,
                                             viewport ? viewport->sceneView() : nullptr,
                                             context_ ? context_->commandManager : nullptr));
    }
    if (createdFor(kind, {&K::lowerExtremity})) {
        createLimbTools();
        VtkWidget* viewport = context_ ? context_->vtkWidget : nullptr;
        // The last two braces leave the renderer and interaction mode callbacks empty; they are
        // filled below when there is a viewport. The context is then moved into the handler, so
        // everything must be set before that.
        LegEdgeCurlContext curl {context_ ? context_->meshModule : nullptr, context_ ? context_->eventBus : nullptr,
                                 viewport ? viewport->sceneView() : nullptr,
                                 context_ ? context_->commandManager : nullptr, {}, {}};
        curl.dispatcher = context_ ? context_->mainThreadDispatcher : nullptr;
        if (viewport) {
            curl.renderer = sceneRendererOf(viewport);
            curl.setInteractionMode = [viewport](int mode) {
                if (CustomInteractorStyle* style = viewport->interactorStyle())
                    style->setInteractionMode(mode);
            };
        }
        file(toolId(ToolType::LegEdgeCurl), std::make_unique<LegEdgeCurlHandler>(std::move(curl)));
    }
    if (createdFor(kind, {&K::upperExtremity}))
        file(toolId(ToolType::VectorMeasurement),
             std::make_unique<VectorMeasurementHandler>(bus_, context_ ? context_->meshModule : nullptr));
    if (createdFor(kind, {&K::insoles})) {
        VtkWidget* viewport = context_ ? context_->vtkWidget : nullptr;
        file(toolId(ToolType::InsolesShell),
             std::make_unique<InsolesShellHandler>(InsolesShellContext{
                 context_ ? context_->meshModule : nullptr, viewport ? viewport->sceneView() : nullptr,
                 context_ ? context_->commandManager : nullptr, context_ ? context_->eventBus : nullptr}));
        // Uses the container's landmark store, the same object that the arch fill tool and the
        // trim line record point to, so the three work on one set of foot landmarks instead of
        // copies.
        InsolesLandmarkContext landmarks{context_ ? context_->meshModule : nullptr,
                                         context_ ? context_->eventBus : nullptr, footLandmarks_.get(), {},
                                         context_ ? context_->commandManager : nullptr,
                                         viewport ? viewport->sceneView() : nullptr};
        if (viewport)
            landmarks.renderer = sceneRendererOf(viewport);
        file(toolId(ToolType::InsolesLandmarks), std::make_unique<InsolesLandmarkHandler>(std::move(landmarks)));
        InsolesRegionSelectionContext regionSelection{context_ ? context_->meshModule : nullptr,
                                                      viewport ? viewport->sceneView() : nullptr,
                                                      context_ ? context_->commandManager : nullptr,
                                                      context_ ? context_->eventBus : nullptr, {}};
        if (viewport)
            regionSelection.setInteractionMode = [viewport](int mode) {
                if (CustomInteractorStyle* style = viewport->interactorStyle())
                    style->setInteractionMode(mode);
            };
        file(toolId(ToolType::InsolesRegionSelection),
             std::make_unique<InsolesRegionSelectionHandler>(std::move(regionSelection)));
        // Passes both the scene view and the viewport. The two trailing empty braces are the
        // renderer and grabbed-handle callbacks, set below if a viewport exists.
        InsolesArchFillContext archFill{context_ ? context_->commandManager : nullptr,
                                        context_ ? context_->eventBus : nullptr,
                                        context_ ? context_->meshModule : nullptr,
                                        viewport ? viewport->sceneView() : nullptr, footLandmarks_.get(), viewport,
                                        {}, {}};
        if (viewport) {
            archFill.renderer = sceneRendererOf(viewport);
            archFill.setGrabbedHandle = [viewport](int handle) {
                if (CustomInteractorStyle* style = viewport->interactorStyle())
                    style->grabbedArchFillHandle = handle;
            };
        }
        file(toolId(ToolType::InsolesArchFill), std::make_unique<InsolesArchFillHandler>(std::move(archFill)));
    }
    if (createdFor(kind, {&K::splint, &K::afo})) {
        // Both finger tools get the address of the same record, so they share the services and the
        // ring callback, and a change to the record is seen by both.
        auto selection = std::make_unique<FingerRotationSelectionHandler>(&records_->fingerRotation);
        auto rotation = std::make_unique<FingerRotationHandler>(&records_->fingerRotation);
        // The raw pointer is taken while `selection` still owns the handler; after the move on the
        // next line, get() would give null. The link stays valid as long as the selection tool is
        // not replaced in the map.
        rotation->setSelectionHandler(selection.get());
        file(toolId(ToolType::FingerRotationSelection), std::move(selection));
        file(toolId(ToolType::FingerRotation), std::move(rotation));
    }
    // Has to come before the trim line and cranial capture steps below, which use what it leaves
    // behind: a filed trim line tool and the head slicer service.
    if (createdFor(kind, {&K::headAnalysis, &K::headDesign}))
        createHeadTools();
    // These four are members, not entries of the tools map, so getTool does not find them; they
    // are reached through their accessors and stay null for kinds that skip this block.
    if (createdFor(kind, {&K::headDesign})) {
        helmetShellPipeline_ = std::make_unique<HelmetShellPipelineHandler>(context_ ? context_->eventBus : nullptr,
            context_ ? context_->meshModule : nullptr, context_ ? context_->vtkWidget : nullptr,
            context_ ? context_->commandManager : nullptr);
        curvatureHeatmap_ = std::make_unique<CurvatureHeatmapHandler>(CurvatureHeatmapContext{
            context_ ? context_->eventBus : nullptr, context_ ? context_->meshModule : nullptr,
            context_ ? context_->vtkWidget : nullptr});
        helmetTarget_ = std::make_unique<HelmetTargetHandler>(context_ ? context_->eventBus : nullptr,
            context_ ? context_->meshModule : nullptr, context_ ? context_->vtkWidget : nullptr,
            context_ ? context_->commandManager : nullptr);
        hsdLayers_ = std::make_unique<HsdLayerManager>(context_ ? context_->eventBus : nullptr,
            context_ ? context_->meshModule : nullptr, context_ ? context_->vtkWidget : nullptr);
    }
    // In a head design or "other" workspace createHeadTools has already filed a trim line tool, so
    // count gives 1 and that instance is kept. In an insoles workspace count gives 0 and the tool
    // is created here. Without the check, file would destroy the first tool and put a new one in
    // its place.
    if (createdFor(kind, {&K::lowerExtremity, &K::headDesign, &K::afo, &K::insoles})
        && !tools.count(toolId(ToolType::TrimLine)))
        file(toolId(ToolType::TrimLine), std::make_unique<TrimLineHandler>(records_->trimLine));
    if (createdFor(kind, {&K::splint})) {
        file(toolId(ToolType::SplintPalmarCut), std::make_unique<PalmarCutHandler>(&records_->palmarCut));
        file(toolId(ToolType::SplintPattern), std::make_unique<SplintPatternHandler>(&records_->splintPattern));
        file(toolId(ToolType::SplintBridge), std::make_unique<SplintBridgeHandler>(&records_->splintBridge));
    }
    if (createdFor(kind, {&K::splint, &K::afo})) {
        file(toolId(ToolType::StrapSlot), std::make_unique<StrapSlotHandler>(&records_->strapSlot));
        file(toolId(ToolType::SplintFlare), std::make_unique<SplintFlareHandler>(&records_->splintFlare));
    }
    if (createdFor(kind, {&K::headAnalysis, &K::headDesign, &K::splint, &K::afo}))
        file(toolId(ToolType::HsdHole), std::make_unique<HsdHoleHandler>(&records_->hsdHole));
    if (createdFor(kind, {&K::afo, &K::insoles})) {
        VtkWidget* viewport = context_ ? context_->vtkWidget : nullptr;
        // Serves two tools: the toe cap tool copies four of its fields, and the alignment tool
        // then takes the whole object. Without a viewport the view, body preview and renderer keep
        // their defaults.
        AfoAlignToolContext afo;
        afo.bus = context_ ? context_->eventBus : nullptr;
        afo.meshModule = context_ ? context_->meshModule : nullptr;
        afo.commands = context_ ? context_->commandManager : nullptr;
        if (viewport) {
            afo.view = viewport->sceneView();
            afo.bodyPreview = &viewport->bodyPreview();
            afo.renderer = sceneRendererOf(viewport);
        }
        // Must stay ahead of the alignment tool below, which moves from `afo`.
        file(toolId(ToolType::ToeCap),
             std::make_unique<ToeCapHandler>(ToeCapToolContext{afo.commands, afo.bus, afo.meshModule, afo.view,
                                                               context_ ? context_->mainThreadDispatcher : nullptr}));
        file(toolId(ToolType::AfoAlign), std::make_unique<AfoAlignmentHandler>(std::move(afo)));
    }
    if (createdFor(kind, {&K::headAnalysis})) {
        headAnalysisBackends_ = std::make_unique<HeadAnalysisBackendTools>(bus_);
        // Kept as a member because the capture handler receives just its address; a local object
        // would be gone at the end of this block.
        cranialContext_ = std::make_unique<CranialCaptureContext>(CranialCaptureContext {
            context_ ? context_->eventBus : nullptr, context_ ? context_->vtkWidget : nullptr,
            context_ ? context_->meshModule : nullptr});
        cranialCapture_ = std::make_unique<CranialCaptureHandler>(cranialContext_.get());
        // createHeadTools ran for this kind as well, so the pointer is already set to the
        // container's own service. Creating the capture before the head tools would hand it null.
        cranialCapture_->setHeadSlicerService(headSlicerService);
    }
    if (createdFor(kind, {&K::scoliosis}))
        file(toolId(ToolType::ScoliosisLandmark),
             std::make_unique<scoliosis::ScoliosisHandler>(&records_->scoliosis));
    if (createdFor(kind, {&K::afo, &K::lowerExtremity}))
        file(toolId(ToolType::Mold), std::make_unique<MoldHandler>(records_->mold));
    if (createdFor(kind, {&K::splint, &K::afo, &K::lowerExtremity, &K::headDesign}))
        file(toolId(ToolType::SplintGrow), std::make_unique<SplintGrowHandler>(&records_->splintGrow));
}

// Builds the limb lengthening context first, copies the common fields from it into the anchor
// extension context, and creates both tools at the end.
void ToolContainer::createLimbTools()
{
    VtkWidget* viewport = context_ ? context_->vtkWidget : nullptr;
    LimbLengtheningToolContext limb;
    limb.bus = context_ ? context_->eventBus : nullptr;
    limb.meshModule = context_ ? context_->meshModule : nullptr;
    limb.commands = context_ ? context_->commandManager : nullptr;
    limb.dispatcher = context_ ? context_->mainThreadDispatcher : nullptr;
    if (viewport) {
        limb.view = viewport->sceneView();
        limb.renderer = sceneRendererOf(viewport);
        // Tells the style which arrows can be picked. The hover state is cleared on each call,
        // since it may refer to an arrow that has just been replaced.
        limb.setArrowHandles = [viewport](vtkActor* up, vtkActor* down) {
            if (CustomInteractorStyle* style = viewport->interactorStyle()) {
                style->limbArrowActors = {up, down};
                style->limbArrowDrag.hovered = false;
                // A drag ends when both arrows are withdrawn. If at least one is passed, as when
                // the arrows are rebuilt during a drag, the drag goes on.
                if (!up && !down)
                    style->limbArrowDrag.dragging = false;
            }
        };
        // Stores the anchor point by value in the style, so the caller's array may go away after
        // the call. As with the other style callbacks, nothing happens while there is no style.
        limb.setArrowAnchor = [viewport](const std::array<double, 3>& anchor) {
            if (CustomInteractorStyle* style = viewport->interactorStyle())
                style->limbArrowOrigin = anchor;
        };
    }
    // Takes the shared services from `limb` rather than from the context again, so a null context
    // is already dealt with. This has to happen before `limb` is moved into its tool at the end.
    AnchorExtensionToolContext anchorContext;
    anchorContext.bus = limb.bus;
    anchorContext.meshModule = limb.meshModule;
    anchorContext.commands = limb.commands;
    anchorContext.view = limb.view;
    anchorContext.renderer = limb.renderer;
    if (viewport) {
        // Replaces all four arrow pointers at once. They are not owned by the style, so the tool
        // must pass nulls before it destroys its actors.
        anchorContext.setArrowHandles = [viewport](const std::array<vtkActor*, 4>& arrows) {
            if (CustomInteractorStyle* style = viewport->interactorStyle())
                style->anchorArrowActors = {arrows[0], arrows[1], arrows[2], arrows[3]};
        };
        anchorContext.setArrowOrigin = [viewport](const std::array<double, 3>& centre) {
            if (CustomInteractorStyle* style = viewport->interactorStyle())
                style->anchorArrowOrigin = centre;
        };
    }
    file(toolId(ToolType::AnchorExtension), std::make_unique<AnchorExtensionHandler>(std::move(anchorContext)));
    file(toolId(ToolType::LimbLengthening), std::make_unique<LimbLengtheningHandler>(std::move(limb)));
}

// Creates the tools that do not depend on the workspace kind. Most are built straight from the
// records, so a missing service shows up there as a null field and not as a failure here.
void ToolContainer::createCoreTools()
{
    const GlobalContext empty;
    const GlobalContext& c = context_ ? *context_ : empty;
    file(toolId(ToolType::Alignment), std::make_unique<AlignmentHandler>());
    // The crop handler gets a raw pointer to the spline before ownership passes to the support
    // tool map. Doing the move first would hand it null.
    auto cropSpline = std::make_unique<CropSpline>(c.eventBus, c.vtkWidget, c.meshModule);
    auto crop = std::make_unique<CropHandler>(records_->crop);
    crop->setSpline(cropSpline.get());
    supportTools[SupportToolIds::CropSpline] = std::move(cropSpline);
    file(toolId(ToolType::Crop), std::move(crop));
    // This handler has no record; its services are set one by one through a setter and public
    // fields. That must be finished before it is moved into the map.
    auto headAlignment = std::make_unique<HeadAlignmentHandler>();
    headAlignment->setEventBus(c.eventBus);
    headAlignment->commandManager = c.commandManager;
    headAlignment->meshModule = c.meshModule;
    headAlignment->viewport = c.vtkWidget;
    // The view and the body preview come from the viewport, so without one both keep their
    // defaults.
    if (c.vtkWidget) {
        headAlignment->view = c.vtkWidget->sceneView();
        headAlignment->bodyPreviewLayer = &c.vtkWidget->bodyPreview();
    }
    file(toolId(ToolType::HeadAlignment), std::move(headAlignment));
    file(toolId(ToolType::Sculpt), std::make_unique<SculptHandler>(&records_->sculpt));
    // Region selection and region push are built from the same record, so a service added to it is
    // offered to both.
    file(toolId(ToolType::RegionSelect), std::make_unique<RegionSelectHandler>(records_->region));
    file(toolId(ToolType::RegionPush), std::make_unique<RegionPushHandler>(records_->region));
    // Starts with strategy 0. The type filed under this id matters beyond the tool itself, because
    // registerAllEvents does nothing when the id does not hold a SmoothingTool.
    file(toolId(ToolType::Smoothing), std::make_unique<SmoothingTool>(&records_->smoothing, createSmoothingStrategy(0)));
    file(toolId(ToolType::Densify), std::make_unique<DensifyTool>(&records_->densify));
    file(toolId(ToolType::UniformRemesh), std::make_unique<UniformRemeshTool>(&records_->uniformRemesh));
    file(toolId(ToolType::Import), std::make_unique<ImportHandler>(records_->importHandler));
    file(toolId(ToolType::ImportCleanup), std::make_unique<ImportCleanupTool>(records_->importCleanup));
    file(toolId(ToolType::LocalSmooth), std::make_unique<SideToolLocalSmoothTool>(records_->localSmooth));
    file(toolId(ToolType::LocalRemesh), std::make_unique<SideToolLocalRemeshTool>(records_->localRemesh));
    file(toolId(ToolType::LocalInflate), std::make_unique<SideToolLocalInflateTool>(records_->localInflate));
    // The four measuring tools are built from one record, so a change to it in fillRecords affects
    // them all.
    file(toolId(ToolType::AngleMeasure), std::make_unique<SideToolAngleMeasureTool>(records_->measure));
    file(toolId(ToolType::DistanceMeasure), std::make_unique<SideToolDistanceMeasureTool>(records_->measure));
    file(toolId(ToolType::PerimeterMeasure), std::make_unique<SideToolPerimeterRingTool>(records_->measure));
    file(toolId(ToolType::VolumeMeasure), std::make_unique<SideToolVolumeMeasureTool>(records_->measure));
    file(toolId(ToolType::LassoCleanup), std::make_unique<SideToolCleanupTool>(records_->lassoCleanup));
    file(toolId(ToolType::Defeature), std::make_unique<DefeatureHandler>(records_->defeature));
    file(toolId(ToolType::Volume), std::make_unique<VolumeHandler>(records_->volume));
}

// Creates what the head analysis and head design workspaces have in common. It sets the head
// slicer service and files the trim line tool, and createTools depends on both later on.
void ToolContainer::createHeadTools()
{
    ownHeadSlicerService_ = std::make_unique<HeadSlicerService>();
    // The public pointer refers to the service owned by the container; destroyAll compares the two
    // to know whether it must clear the public one.
    headSlicerService = ownHeadSlicerService_.get();
    file(toolId(ToolType::HelmetSmooth), std::make_unique<HelmetSmoothTool>(&records_->helmetSmooth));
    // The helmet design slicing and its symmetry mode (both head workspaces
    // carry the cranial step).
    file(toolId(ToolType::HsdSlice), std::make_unique<HsdSliceHandler>(&records_->hsdSlice));
    // Held as a member and not filed under an id, so it is reached through cranialSymmetry().
    // destroyAll releases it before the tools.
    cranialSymmetry_ = std::make_unique<CranialSymmetryHandler>(CranialSymmetryContext{
        context_ ? context_->eventBus : nullptr, context_ ? context_->meshModule : nullptr,
        context_ ? context_->vtkWidget : nullptr, context_ ? context_->commandManager : nullptr});
    file(toolId(ToolType::HsdDeformity), std::make_unique<HsdDeformityHandler>(
                                    HsdDeformityDependencies{context_ ? context_->eventBus : nullptr,
                                                             context_ ? context_->meshModule : nullptr}));
    file(toolId(ToolType::HsdHinge), std::make_unique<HsdHingeHandler>(&records_->hsdHinge));
    file(toolId(ToolType::HsdLid), std::make_unique<HsdLidHandler>(&records_->hsdLid));
    file(toolId(ToolType::HsdFlatten), std::make_unique<HsdFlattenHandler>(&records_->hsdFlatten));
    // Filed here so that the later trim line step in createTools finds the id taken and leaves
    // this instance in place.
    file(toolId(ToolType::TrimLine), std::make_unique<TrimLineHandler>(records_->trimLine));
}
