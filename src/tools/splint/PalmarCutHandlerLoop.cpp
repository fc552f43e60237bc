// The palmar cut's main-thread side: depth snapping, relaxed level set,
// handles, mask colouring, the cut preview and confirming it.

#include "tools/splint/PalmarCutHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/MeshLookup.h"
#include "tools/common/RecordedExecution.h"
#include "tools/crop/CropCommands.h"
#include "tools/splint/PalmarCutEvents.h"
#include "tools/splint/geometry/PalmarDepthIndex.h"
#include "tools/splint/geometry/PalmarLoop.h"
#include "tools/splint/geometry/SplintInputChecks.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPalmarPreviewColour[3] = {0.85, 0.85, 0.88};

// True when the field can be indexed by the mesh's point ids. A null mesh never fits, so callers
// may pass polyData untested.
bool palmarFieldFits(vtkPolyData* mesh, const std::vector<double>& field)
{
    return mesh && static_cast<vtkIdType>(field.size()) == mesh->GetNumberOfPoints();
}

} // namespace

bool PalmarCutHandler::isDepthFeasible(double depthMm) const
{
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    if (!mesh || !mesh->polyData || !fieldReady_ || !locator_ || !palmarFieldFits(mesh->polyData, dist_))
        return false;
    // The level and the diagonal are both in mesh units, like dist_; only the parameter is in
    // millimetres.
    const double level = depthMm * unitFactor_;
    const double diagonal = splint::faceDiagonal(mesh->polyData);
    if (depthIndex_)
        return splint::isPalmarDepthFeasible(*depthIndex_, mesh->polyData, locator_, dist_, level, diagonal);
    return splint::isPalmarDepthFeasible(mesh->polyData, locator_, dist_, level, diagonal);
}

double PalmarCutHandler::snapToFeasibleDepth(double depthMm) const
{
    return splint::snapPalmarDepth(depthMm, [this](double candidate) { return isDepthFeasible(candidate); });
}

// Settles the depth first, then relaxes, colours and places handles, since each step reads what
// the one before stored. If 12 is asked for and 14 is the nearest feasible depth, the event, the
// text, depthMm_ and the level all use 14. If none is feasible, the asked depth stays and the loop
// may end up without handles.
void PalmarCutHandler::rebuildLoopForDepth(double depthMm)
{
    pendingStatus_.clear();
    double d = depthMm;
    if (!isDepthFeasible(d)) {
        const double snapped = snapToFeasibleDepth(d);
        if (snapped > 0.0) {
            pendingStatus_
                = Lang::tr("palmar_cut_status_depth_snapped_fmt")
                      .arg(ortivex::measure::lengthValue(snapped, 0), ortivex::measure::unitSuffix())
                      .toStdString();
            if (context_->bus)
                context_->bus->publish(PalmarCutDepthSnappedEvent {snapped});
            publishStatus(true, pendingStatus_);
            d = snapped;
        } else {
            publishStatus(false, Lang::tr("palmar_cut_status_no_feasible_depth").toStdString());
        }
    }
    depthMm_ = d;
    const double level = d * unitFactor_;
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (mesh && palmarFieldFits(mesh->polyData, dist_)) {
        // Starting from zeros keeps the offsets of the former depth out of the new relaxation.
        keepOffset_.assign(dist_.size(), 0.0);
        ensureLocator(mesh->polyData);
        splint::relaxPalmarLevelSet(mesh->polyData, locator_, dist_, keepOffset_, level);
        lastRelaxedLevel_ = level;
    }
    updateMaskPreview(d);
    rebuildHandlesFromLevelSet();
}

// The old loop is cleared before any test, so an early return leaves no handles instead of those
// of another depth.
void PalmarCutHandler::rebuildHandlesFromLevelSet()
{
    clearLoop();
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    if (!mesh || !mesh->polyData || !fieldReady_)
        return;
    ensureLocator(mesh->polyData);
    const auto graph
        = splint::buildPalmarLoopGraph(mesh->polyData, locator_, dist_, keepOffset_, depthMm_ * unitFactor_);
    if (!graph.valid)
        return;
    const auto points = splint::extractPalmarLoopPoints(graph, splint::faceDiagonal(mesh->polyData));
    if (points.size() > 2)
        editor_.setHandles(points);
}

void PalmarCutHandler::clearLoop()
{
    editor_.clear();
    loopKeep_.clear();
    // A keep field of the old handles is of no use any more.
    loopPending_ = false;
    loopRunner_.cancel();
    // Forgotten as well, so that a failed edit later cannot bring back a loop of another depth or
    // mesh.
    lastGoodLoop_ = {};
    lastGoodKeep_.clear();
}

void PalmarCutHandler::onLoopEdited()
{
    if (!active_ || !fieldReady_)
        return;
    // The new keep field arrives only when the job ends, so the colouring below still shows the
    // former one; finishLoop colours again.
    updateLoopKeepField();
    updateMaskPreview(depthMm_);
    render();
}

// Writes one value per point, 0 for kept and 1 for cut. A keep field of the right size takes
// precedence, and depthMm is then not used; otherwise the depth level and the relaxation offsets
// decide.
void PalmarCutHandler::updateMaskPreview(double depthMm)
{
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    if (!mesh || !palmarFieldFits(mesh->polyData, dist_))
        return;
    const size_t n = dist_.size();
    std::vector<double> values(n);
    if (loopKeep_.size() == n) {
        for (size_t i = 0; i < n; ++i)
            values[i] = 1.0 - loopKeep_[i];
    } else {
        const double level = depthMm * unitFactor_;
        const bool offset = keepOffset_.size() == n;
        for (size_t i = 0; i < n; ++i) {
            const double k0 = splint::palmarBaseKeep(dist_[i], level);
            if (!offset) {
                values[i] = 1.0 - k0;
                continue;
            }
            // The sum can leave the range 0 to 1, so it is limited: 0.4 + 0.3 gives a mask value
            // of 0.3, 1 + 0.2 gives 0, and 0 - 0.1 gives 1.
            const double k = k0 + keepOffset_[i];
            values[i] = k < 0.0 ? 1.0 : 1.0 - std::min(1.0, k);
        }
    }
    maskOverlay_.update(*mesh, values);
    render();
}

// Swaps the scan and its handles for the shell on screen. The early return comes before anything
// is hidden, so without a renderer the scan stays visible.
void PalmarCutHandler::showPreview()
{
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    vtkRenderer* r = renderer();
    if (!mesh || !previewPolyData_ || !r)
        return;
    if (mesh->actor)
        mesh->actor->VisibilityOff();
    editor_.setVisible(false);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(previewPolyData_);
    // Otherwise point arrays carried by the shell could override the preview colour.
    mapper->ScalarVisibilityOff();
    previewActor_ = vtkSmartPointer<vtkActor>::New();
    previewActor_->SetMapper(mapper);
    previewActor_->GetProperty()->SetColor(
        kPalmarPreviewColour[0], kPalmarPreviewColour[1], kPalmarPreviewColour[2]);
    r->AddActor(previewActor_);
}

// Also releases previewPolyData_, so a caller that still needs the shell must hold its own
// reference first. It does nothing harmful if no actor was ever added.
void PalmarCutHandler::hidePreview()
{
    if (previewActor_)
        if (vtkRenderer* r = renderer())
            r->RemoveActor(previewActor_);
    previewActor_ = nullptr;
    previewPolyData_ = nullptr;
    previewShown_ = false;
    if (Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr); mesh && mesh->actor)
        mesh->actor->VisibilityOn();
    editor_.setVisible(true);
}

void PalmarCutHandler::confirmCut()
{
    if (!previewShown_ || !previewPolyData_)
        return;
    CommandManager* commands = context_->commands;
    // A history that is busy with another operation refuses the command: the
    // preview stays, so the user can confirm again once it is free.
    if (!commands || commands->isHistoryLocked()) {
        publishFinished(false, Lang::tr("palmar_cut_status_busy").toStdString());
        return;
    }
    // Keeps the shell alive past hidePreview, for the command and for showing the preview again if
    // the command is refused.
    vtkSmartPointer<vtkPolyData> preview = previewPolyData_;
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    // The mesh leaves the tool's colouring and the preview before the command
    // snapshots it, so undo brings back the scan as it looked before the tool.
    hidePreview();
    if (mesh)
        maskOverlay_.restore(*mesh);
    auto command = std::make_unique<ApplyCroppedPolyDataCommand>(
        context_->sceneModel, context_->view(), preview, "default");
    const bool recorded = executeRecorded(commands, std::move(command));
    // Puts the mask and the preview back as they were, so that the user can confirm again. The
    // mesh is looked up anew, as the attempt may have changed the scene.
    if (!recorded) {
        if (Mesh* still = scene::defaultMesh(context_->sceneModel)) {
            maskOverlay_.install(*still);
            updateMaskPreview(depthMm_);
        }
        previewPolyData_ = preview;
        showPreview();
        previewShown_ = true;
        const char* key
            = commands->isHistoryLocked() ? "palmar_cut_status_busy" : "palmar_cut_status_no_mesh";
        publishFinished(false, Lang::tr(key).toStdString());
        render();
        return;
    }
    // The loop, the offsets and the locator belong to the scan before the cut. The tool stays
    // active but not ready, and handle edits are ignored until a new field is computed.
    clearLoop();
    fieldReady_ = false;
    keepOffset_.clear();
    dropLocator();
    publishPreviewControls(false);
    publishReady(false);
    publishFinished(true, Lang::tr("palmar_cut_status_done").toStdString());
    if (context_->bus)
        context_->bus->publish(PalmarCutApplyFinishedEvent {true});
    render();
}

// Drops only the shell; the field, the handles and their keep field are still there, so editing
// goes on from the loop that was cut.
void PalmarCutHandler::backToSelection()
{
    if (!previewShown_)
        return;
    hidePreview();
    if (active_ && fieldReady_)
        updateMaskPreview(depthMm_);
    publishPreviewControls(false);
    render();
}
