/*
 * Opens the handler's private state and operations to tests through static functions and keeps no
 * state of its own. The first group returns references to members, so an assignment changes the
 * field without running the handler's reactions. The second group forwards a call to a private
 * method and returns what it returns. A test typically stages fields, then triggers an operation
 * here or over the bus, and reads fields or recorded events. Private access depends on the handler
 * befriending this struct, so its name and namespace have to match that declaration.
 */
#pragma once

#include "tools/scoliosis/ScoliosisHandler.h"

#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <utility>

namespace scoliosis {

/// Test access to the handler: one accessor per member, returning a reference
/// so a test can read it or stage a state (a design, a rectified torso, a
/// shell) without running the steps that would make it, and one forwarding
/// call per private operation. Further helpers of a test go in that test's
/// own files.
struct ScoliosisHandlerTestAccess {
    // These accessors are ordinary functions, compiled wherever the header is included. Renaming
    // or removing a member of the handler therefore breaks every test file that includes this
    // header, even one that never uses the accessor.
    static auto& context(ScoliosisHandler& h) { return h.context_; }
    static auto& active(ScoliosisHandler& h) { return h.active_; }
    static auto& subscribed(ScoliosisHandler& h) { return h.subscribed_; }
    // Holds -1 when no landmark pick is pending. Entering the alignment step keeps a pending pick;
    // the other steps set it back to -1.
    static auto& activeLandmark(ScoliosisHandler& h) { return h.activeLandmark_; }
    // Uses -1 for no pending pick as well, but is kept on the design, pads, trimline and custom
    // steps.
    static auto& activePad(ScoliosisHandler& h) { return h.activePad_; }
    // Empty until a step of the handler's own workspace is entered, and empty again after a
    // teardown. While it is empty, a replaced surface is not reported.
    static auto& currentStep(ScoliosisHandler& h) { return h.currentStep_; }
    // Placing a point in this set directly does not go through placeLandmark(). A test does so to
    // supply the three clicked points and then publishes the align request itself.
    static auto& landmarks(ScoliosisHandler& h) { return h.landmarks_; }
    static auto& analysisLandmarks(ScoliosisHandler& h) { return h.analysisLandmarks_; }
    static auto& aligned(ScoliosisHandler& h) { return h.aligned_; }
    static auto& landmarksEstimated(ScoliosisHandler& h) { return h.landmarksEstimated_; }
    static auto& pelvicObliquityDeg(ScoliosisHandler& h) { return h.pelvicObliquityDeg_; }
    static auto& trunkTiltDeg(ScoliosisHandler& h) { return h.trunkTiltDeg_; }
    static auto& principalCache(ScoliosisHandler& h) { return h.principalCache_; }
    static auto& principalCacheMesh(ScoliosisHandler& h) { return h.principalCacheMesh_; }
    static auto& principalCacheMTime(ScoliosisHandler& h) { return h.principalCacheMTime_; }
    static auto& autoCamera(ScoliosisHandler& h) { return h.autoCamera_; }
    static auto& torso(ScoliosisHandler& h) { return h.torso_; }
    static auto& torsoProfile(ScoliosisHandler& h) { return h.torsoProfile_; }
    static auto& torsoNormals(ScoliosisHandler& h) { return h.torsoNormals_; }
    static auto& surfaceCurves(ScoliosisHandler& h) { return h.surfaceCurves_; }
    static auto& curves(ScoliosisHandler& h) { return h.curves_; }
    static auto& clinical(ScoliosisHandler& h) { return h.clinical_; }
    static auto& treatment(ScoliosisHandler& h) { return h.treatment_; }
    // Decides whether entering the analysis step runs the analysis: once it is true, entering the
    // step again publishes no second result.
    static auto& analysisReady(ScoliosisHandler& h) { return h.analysisReady_; }
    // The live design. Writing to it makes no history entry, and a shell staged earlier turns
    // stale because its recorded design no longer matches. Take a copy, not a reference, when a
    // test needs the value from before a step.
    static auto& design(ScoliosisHandler& h) { return h.design_; }
    // A member separate from the live design, so a write through design() leaves it as it was.
    static auto& committedDesign(ScoliosisHandler& h) { return h.committedDesign_; }
    // Staging needs both parts to agree: a torso with no error key is checked at once on entering
    // the final step, while the same torso with an error key set leads to a request for a new
    // mould run.
    static auto& rectified(ScoliosisHandler& h) { return h.rectified_; }
    static auto& featureLayout(ScoliosisHandler& h) { return h.featureLayout_; }
    static auto& rectifiedArea(ScoliosisHandler& h) { return h.rectifiedArea_; }
    static auto& padHeights(ScoliosisHandler& h) { return h.padHeights_; }
    static auto& strapLevels(ScoliosisHandler& h) { return h.strapLevels_; }
    static auto& sectionLevel(ScoliosisHandler& h) { return h.sectionLevel_; }
    static auto& previewColourMode(ScoliosisHandler& h) { return h.previewColourMode_; }
    static auto& showTorso(ScoliosisHandler& h) { return h.showTorso_; }
    static auto& showFeatures(ScoliosisHandler& h) { return h.showFeatures_; }
    // Compared with the working mesh's polydata by address. To stage a shell, assign the installed
    // object itself; a deep copy would be a different surface, however equal its contents.
    static auto& shellMesh(ScoliosisHandler& h) { return h.shellMesh_; }
    // Has to be staged together with the mesh. It is not the whole test for a replaced surface:
    // one with the same count but open edges still loses its place as the shell.
    static auto& shellCellCount(ScoliosisHandler& h) { return h.shellCellCount_; }
    // A copy of the design the shell was built from. With the live design changed to night-time
    // wear and this one left alone, the finding becomes "scv_shell_stale" and the brace export is
    // blocked.
    static auto& shellDesign(ScoliosisHandler& h) { return h.shellDesign_; }
    // A recorded result, not a measurement: setting it to false turns the finding from
    // "scv_shell_ok" to "scv_shell_open" although the mesh is unchanged.
    static auto& shellWatertight(ScoliosisHandler& h) { return h.shellWatertight_; }
    static auto& shellMetrics(ScoliosisHandler& h) { return h.shellMetrics_; }
    // Kept apart from the job runner's own state. A test that starts a job through shellJob() sets
    // this flag itself, and a teardown clears it without waiting for the worker.
    static auto& shellRunning(ScoliosisHandler& h) { return h.shellRunning_; }
    // Set by a teardown, so it reads true afterwards even though the worker may not have run yet.
    static auto& shellCancel(ScoliosisHandler& h) { return h.shellCancel_; }
    // A shared pointer to an atomic flag that the handler's destruction turns false. Copy the
    // pointer before destroying the handler, because the returned reference goes away with it.
    static auto& alive(ScoliosisHandler& h) { return h.alive_; }
    static auto& unitConnection(ScoliosisHandler& h) { return h.unitConnection_; }
    static auto& mouldInput(ScoliosisHandler& h) { return h.mouldInput_; }
    // Setting this by hand makes the handler behave as if a mould job were under way, so a new
    // request starts nothing.
    static auto& mouldRunning(ScoliosisHandler& h) { return h.mouldRunning_; }
    // Becomes true when a mould run is asked for while one is marked as running, which is how a
    // test sees a request that started no job.
    static auto& mouldRerun(ScoliosisHandler& h) { return h.mouldRerun_; }
    static auto& announceDesign(ScoliosisHandler& h) { return h.announceDesign_; }
    static auto& shellQueued(ScoliosisHandler& h) { return h.shellQueued_; }
    static auto& mapData(ScoliosisHandler& h) { return h.mapData_; }
    static auto& mouldRequestId(ScoliosisHandler& h) { return h.mouldRequestId_; }
    static auto& mould(ScoliosisHandler& h) { return h.mould_; }
    // Shares its name with the forwarding template near the end. A call with the handler as its
    // only argument matches both, and the non-template function wins, so exportMould(h) reads the
    // field and does not run the operation.
    static auto& exportMould(ScoliosisHandler& h) { return h.exportMould_; }
    static auto& mouldExportRunning(ScoliosisHandler& h) { return h.mouldExportRunning_; }
    static auto& visitKey(ScoliosisHandler& h) { return h.visitKey_; }
    static auto& comparedVisitId(ScoliosisHandler& h) { return h.comparedVisitId_; }
    static auto& visitBusy(ScoliosisHandler& h) { return h.visitBusy_; }
    static auto& compareActor(ScoliosisHandler& h) { return h.compareActor_; }
    static auto& landmarkActors(ScoliosisHandler& h) { return h.landmarkActors_; }
    static auto& spineActor(ScoliosisHandler& h) { return h.spineActor_; }
    static auto& bracePreviewActor(ScoliosisHandler& h) { return h.bracePreviewActor_; }
    static auto& torsoGhostActor(ScoliosisHandler& h) { return h.torsoGhostActor_; }
    static auto& featureActor(ScoliosisHandler& h) { return h.featureActor_; }
    // Accepts any ToolJob, so a test can start a trivial one here and check cancelling and the
    // history lock without building a shell.
    static auto& shellJob(ScoliosisHandler& h) { return h.shellJob_; }
    static auto& mouldJob(ScoliosisHandler& h) { return h.mouldJob_; }
    static auto& mouldExportJob(ScoliosisHandler& h) { return h.mouldExportJob_; }
    static auto& visitJob(ScoliosisHandler& h) { return h.visitJob_; }

    // ---- the handler's private operations, called as its subscriptions would ----
    template <class... Args> static decltype(auto) onStepEntered(ScoliosisHandler& h, Args&&... args)
    {
        // The pack is expanded inside a direct member call, so the handler's own overloads and
        // default arguments apply: a trailing parameter with a default may be left out by the
        // test.
        return h.onStepEntered(std::forward<Args>(args)...);
    }
    // A direct call needs no subscription and no event. The surface is not installed by this call,
    // so a test puts it into the working mesh beforehand.
    template <class... Args> static decltype(auto) onSurfaceReplaced(ScoliosisHandler& h, Args&&... args)
    {
        return h.onSurfaceReplaced(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) onWorkspaceTeardown(ScoliosisHandler& h, Args&&... args)
    {
        return h.onWorkspaceTeardown(std::forward<Args>(args)...);
    }
    // decltype(auto) keeps the exact return type. With plain auto, a method returning a reference
    // would hand the test a copy.
    template <class... Args> static decltype(auto) currentMesh(ScoliosisHandler& h, Args&&... args)
    {
        return h.currentMesh(std::forward<Args>(args)...);
    }
    // Staging fields announces nothing. Call this afterwards to have the text made from the
    // current state.
    template <class... Args> static decltype(auto) publishMeshInfo(ScoliosisHandler& h, Args&&... args)
    {
        return h.publishMeshInfo(std::forward<Args>(args)...);
    }
    // The names come from the template storage and not from a handler field, so templates saved
    // through the free functions show up here too.
    template <class... Args> static decltype(auto) publishTemplateList(ScoliosisHandler& h, Args&&... args)
    {
        return h.publishTemplateList(std::forward<Args>(args)...);
    }
    // The findings arrive as an event and not as a return value, so a test reads them from its
    // recorder after the call.
    template <class... Args> static decltype(auto) publishValidation(ScoliosisHandler& h, Args&&... args)
    {
        return h.publishValidation(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) validateCurrentDesign(ScoliosisHandler& h, Args&&... args)
    {
        return h.validateCurrentDesign(std::forward<Args>(args)...);
    }
    // Passes on the answer of the command manager: false while a history lease is held, with the
    // surface left as it was. A nullptr argument keeps its type through the forwarding and still
    // converts to a pointer parameter.
    template <class... Args> static decltype(auto) executeMeshCommand(ScoliosisHandler& h, Args&&... args)
    {
        return h.executeMeshCommand(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) shellCurrent(ScoliosisHandler& h, Args&&... args)
    {
        return h.shellCurrent(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) rectifiedReady(ScoliosisHandler& h, Args&&... args)
    {
        return h.rectifiedReady(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) publishStatus(ScoliosisHandler& h, Args&&... args)
    {
        return h.publishStatus(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) sceneView(ScoliosisHandler& h, Args&&... args)
    {
        return h.sceneView(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) renderer(ScoliosisHandler& h, Args&&... args)
    {
        return h.renderer(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) bodyPreview(ScoliosisHandler& h, Args&&... args)
    {
        return h.bodyPreview(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) requestRender(ScoliosisHandler& h, Args&&... args)
    {
        return h.requestRender(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) requestLandmark(ScoliosisHandler& h, Args&&... args)
    {
        return h.requestLandmark(std::forward<Args>(args)...);
    }
    // A braced list cannot be deduced into the pack. Name the type of such an argument, or pass a
    // variable.
    template <class... Args> static decltype(auto) placeLandmark(ScoliosisHandler& h, Args&&... args)
    {
        return h.placeLandmark(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) publishLandmarkState(ScoliosisHandler& h, Args&&... args)
    {
        return h.publishLandmarkState(std::forward<Args>(args)...);
    }
    // An argument passed as a variable is forwarded as that variable, so anything the handler
    // writes through a reference parameter is visible to the test.
    template <class... Args> static decltype(auto) refreshPrincipalCache(ScoliosisHandler& h, Args&&... args)
    {
        return h.refreshPrincipalCache(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) pointCameraAtLandmark(ScoliosisHandler& h, Args&&... args)
    {
        return h.pointCameraAtLandmark(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) updateLandmarkActors(ScoliosisHandler& h, Args&&... args)
    {
        return h.updateLandmarkActors(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) showLandmarkMarker(ScoliosisHandler& h, Args&&... args)
    {
        return h.showLandmarkMarker(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) clearLandmarks(ScoliosisHandler& h, Args&&... args)
    {
        return h.clearLandmarks(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) updateSpineOverlay(ScoliosisHandler& h, Args&&... args)
    {
        return h.updateSpineOverlay(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) updateBracePreview(ScoliosisHandler& h, Args&&... args)
    {
        return h.updateBracePreview(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) applyPreviewColouring(ScoliosisHandler& h, Args&&... args)
    {
        return h.applyPreviewColouring(std::forward<Args>(args)...);
    }
    template <class... Args>
    static decltype(auto) updateOverlayVisibility(ScoliosisHandler& h, Args&&... args)
    {
        return h.updateOverlayVisibility(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) clearOverlays(ScoliosisHandler& h, Args&&... args)
    {
        return h.clearOverlays(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) setPreviewOptions(ScoliosisHandler& h, Args&&... args)
    {
        return h.setPreviewOptions(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) alignToLandmarks(ScoliosisHandler& h, Args&&... args)
    {
        return h.alignToLandmarks(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) estimateLandmarkSet(ScoliosisHandler& h, Args&&... args)
    {
        return h.estimateLandmarkSet(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) onLandmarkEdited(ScoliosisHandler& h, Args&&... args)
    {
        return h.onLandmarkEdited(std::forward<Args>(args)...);
    }
    // References taken earlier from the accessors stay bound to the same members, so they show the
    // values after the reset. Keep a copy to compare with the state before.
    template <class... Args> static decltype(auto) resetDerivedState(ScoliosisHandler& h, Args&&... args)
    {
        return h.resetDerivedState(std::forward<Args>(args)...);
    }
    // The handler's type is known here, so the method name is looked up even if no test calls the
    // wrapper. Removing the method breaks every file that includes this header, whereas changing
    // its parameters breaks only the calls.
    template <class... Args> static decltype(auto) prepareTorso(ScoliosisHandler& h, Args&&... args)
    {
        return h.prepareTorso(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) runAnalysis(ScoliosisHandler& h, Args&&... args)
    {
        return h.runAnalysis(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) publishAnalysis(ScoliosisHandler& h, Args&&... args)
    {
        return h.publishAnalysis(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) onClinicalDataChanged(ScoliosisHandler& h, Args&&... args)
    {
        return h.onClinicalDataChanged(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) editDesign(ScoliosisHandler& h, Args&&... args)
    {
        return h.editDesign(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) applyDesign(ScoliosisHandler& h, Args&&... args)
    {
        return h.applyDesign(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) autoDesign(ScoliosisHandler& h, Args&&... args)
    {
        return h.autoDesign(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) requestMouldJob(ScoliosisHandler& h, Args&&... args)
    {
        return h.requestMouldJob(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) publishDesignChanged(ScoliosisHandler& h, Args&&... args)
    {
        return h.publishDesignChanged(std::forward<Args>(args)...);
    }
    // An object returned by value passes straight through to the caller, so a move-only result
    // works and its ownership goes to the test.
    template <class... Args> static decltype(auto) makeDesignCommand(ScoliosisHandler& h, Args&&... args)
    {
        return h.makeDesignCommand(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) startMouldJob(ScoliosisHandler& h, Args&&... args)
    {
        return h.startMouldJob(std::forward<Args>(args)...);
    }
    // std::forward keeps a moved argument movable. Without it the named parameter would be an
    // lvalue and a result would be copied, or rejected if it cannot be copied. Do not rely on the
    // contents of a variable after moving it in here.
    template <class... Args> static decltype(auto) finishMouldJob(ScoliosisHandler& h, Args&&... args)
    {
        return h.finishMouldJob(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) buildShell(ScoliosisHandler& h, Args&&... args)
    {
        return h.buildShell(std::forward<Args>(args)...);
    }
    // The wrapper runs the method at once on the calling thread. It starts no job and sets no
    // running flag, so a test stages whatever state the completion relies on.
    template <class... Args> static decltype(auto) finishShellJob(ScoliosisHandler& h, Args&&... args)
    {
        return h.finishShellJob(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) postShellProgress(ScoliosisHandler& h, Args&&... args)
    {
        return h.postShellProgress(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) exportBraceStl(ScoliosisHandler& h, Args&&... args)
    {
        return h.exportBraceStl(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) publishShellMetrics(ScoliosisHandler& h, Args&&... args)
    {
        return h.publishShellMetrics(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) manufacturingPlanText(ScoliosisHandler& h, Args&&... args)
    {
        return h.manufacturingPlanText(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) requestPadPlacement(ScoliosisHandler& h, Args&&... args)
    {
        return h.requestPadPlacement(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) placePad(ScoliosisHandler& h, Args&&... args)
    {
        return h.placePad(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) saveTemplate(ScoliosisHandler& h, Args&&... args)
    {
        return h.saveTemplate(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) deleteTemplate(ScoliosisHandler& h, Args&&... args)
    {
        return h.deleteTemplate(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) publishVisitState(ScoliosisHandler& h, Args&&... args)
    {
        return h.publishVisitState(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) saveVisit(ScoliosisHandler& h, Args&&... args)
    {
        return h.saveVisit(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) compareVisit(ScoliosisHandler& h, Args&&... args)
    {
        return h.compareVisit(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) deleteVisit(ScoliosisHandler& h, Args&&... args)
    {
        return h.deleteVisit(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) showComparisonScan(ScoliosisHandler& h, Args&&... args)
    {
        return h.showComparisonScan(std::forward<Args>(args)...);
    }
    // Reached only with at least one argument after the handler; with the handler alone, the
    // accessor of the same name is chosen.
    template <class... Args> static decltype(auto) exportMould(ScoliosisHandler& h, Args&&... args)
    {
        return h.exportMould(std::forward<Args>(args)...);
    }
    // Arguments are converted at the inner call and not here, so a type that converts implicitly
    // to the handler's parameter can be passed as it is.
    template <class... Args> static decltype(auto) exportDesignFile(ScoliosisHandler& h, Args&&... args)
    {
        return h.exportDesignFile(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) importDesignFile(ScoliosisHandler& h, Args&&... args)
    {
        return h.importDesignFile(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) prepareReportData(ScoliosisHandler& h, Args&&... args)
    {
        return h.prepareReportData(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) captureReportViews(ScoliosisHandler& h, Args&&... args)
    {
        return h.captureReportViews(std::forward<Args>(args)...);
    }
    // Its name differs from the wrapper above only by the final letter, yet it forwards to a
    // separate method with its own parameters.
    template <class... Args> static decltype(auto) captureReportView(ScoliosisHandler& h, Args&&... args)
    {
        return h.captureReportView(std::forward<Args>(args)...);
    }
    template <class... Args> static decltype(auto) requestSection(ScoliosisHandler& h, Args&&... args)
    {
        return h.requestSection(std::forward<Args>(args)...);
    }
    // An empty pack is allowed, and returning the call is valid even when the method returns void,
    // so one form of wrapper serves all of these operations.
    template <class... Args> static decltype(auto) publishMapData(ScoliosisHandler& h, Args&&... args)
    {
        return h.publishMapData(std::forward<Args>(args)...);
    }
};

} // namespace scoliosis
