// The import handler's fill-holes mode: count the holes on the pool, build one
// patch closing all of them, preview it, apply it and count again.

#include "tools/import/ImportHandler.h"

#include "core/CommandManager.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "tools/import/ApplyFillHolesPatchCommand.h"
#include "tools/import/ImportEvents.h"
#include "tools/import/ImportHandlerSupport.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <QTimer>
#include <QtGlobal>

#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

using namespace import_handler_detail;

namespace {

/// Largest hole handled by the fallback filler (bounding-sphere radius, mm).
constexpr double kMaxHoleSize = 1000.0;
/// How long the "no holes" / "open end kept" status stays before the mode ends.
constexpr int kFinishDelayMs = 1500;

std::string text(const char* key)
{
    return Lang::tr(key).toStdString();
}

/// `key`'s text after the number of holes the patch closes, so the page counts
/// the same holes as the statistics overlay.
std::string patchText(int holes, const char* key)
{
    return (Lang::tr("import_patch_holes_fmt").arg(holes) + QStringLiteral(" - ") + Lang::tr(key))
        .toStdString();
}

} // namespace

void ImportHandler::startFillHoles(bool smooth)
{
    if (!defaultPolyData() || fillModeActive_)
        return;
    removePreviewActors();
    sentinel_->holeGeneration.fetch_add(1, std::memory_order_acq_rel);
    holeRunner_.cancel();
    fillModeActive_ = true;
    previewActive_ = true;
    acceptAll_ = false;
    patchIndex_ = 0;
    patchCount_ = 0;
    currentPatch_ = nullptr;
    publishEvent(FillHolesPreviewModeChangedEvent {true});
    publishEvent(FillHolesPreviewStatusEvent {
        0, 0, text(smooth ? "sys_import_holes_searching_smooth" : "sys_import_holes_searching")});
    countHoles();
}

void ImportHandler::countHoles()
{
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData)
        return;
    struct Count {
        int holes = 0;
        int openEnds = 0;
    };
    ToolJob<Count> job;
    job.leaseHistory = false;
    job.work = [copy = deepCopyPolyData(polyData), threshold = openEndThreshold_](const ToolJobControl&) {
        Count count;
        count.holes = ImportMeshService().countHoles(copy, &count.openEnds, threshold);
        return count;
    };
    job.onResult = [this](Count count) { onHolesCounted(count.holes, count.openEnds); };
    job.onStopped = [this](ToolJobEnd end, const std::string& detail) {
        if (end == ToolJobEnd::Cancelled)
            return;
        qWarning("Hole count failed: %s", detail.c_str());
        if (previewActive_)
            finishFillHoles();
    };
    holeRunner_.cancel(); // the newest count or build wins
    holeRunner_.start(std::move(job));
}

void ImportHandler::onHolesCounted(int holes, int openEnds)
{
    // A count for a mode that ended meanwhile (skip while counting) is dropped.
    if (!previewActive_)
        return;
    openEndCount_ = openEnds;
    patchIndex_ = 0;
    holesInPatch_ = holes;
    if (holes > 0) {
        patchCount_ = 1; // one patch closes every hole
        publishEvent(FillHolesPreviewControlsShownEvent {true});
        previewPatch();
        return;
    }
    patchCount_ = 0;
    currentPatch_ = nullptr;
    publishEvent(FillHolesPreviewControlsShownEvent {false});
    publishEvent(FillHolesPreviewStatusEvent {
        0, 0, text(openEndCount_ > 0 ? "sys_import_open_end_kept" : "sys_import_no_holes_found")});
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const std::uint64_t token = sentinel_->holeGeneration.load(std::memory_order_acquire);
    std::shared_ptr<AliveSentinel> sentinel = sentinel_;
    QTimer::singleShot(kFinishDelayMs, app, [this, sentinel, token]() {
        if (isCurrent(*sentinel, sentinel->holeGeneration, token) && fillModeActive_)
            finishFillHoles();
    });
}

void ImportHandler::previewPatch()
{
    if (!previewActive_)
        return;
    if (patchIndex_ < 0 || patchIndex_ >= patchCount_) {
        finishFillHoles();
        return;
    }
    removePreviewActors();
    currentPatch_ = nullptr;
    publishEvent(FillHolesPreviewStatusEvent {
        patchIndex_ + 1, patchCount_, patchText(holesInPatch_, "sys_import_hole_previewing")});
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData) {
        finishFillHoles();
        return;
    }
    ToolJob<HolePatchResult> job;
    job.leaseHistory = false;
    job.work = [copy = deepCopyPolyData(polyData), source = static_cast<const vtkPolyData*>(polyData),
                   sourceTime = polyData->GetMTime(), threshold = openEndThreshold_](const ToolJobControl&) {
        HolePatchResult built = ImportMeshService().buildHolePatch(copy, kMaxHoleSize, threshold);
        // The copy holds what the scene's mesh held then: found clean, the
        // mesh was clean at that time, so the merge may skip the same checks.
        // The build's view of it (renumbered when the mesh needed that) and
        // its findings stay with the mark: the merge starts from them.
        if (built.cleanScan.mesh == copy) {
            built.cleanScan.mesh = source;
            built.cleanScan.mtime = sourceTime;
        }
        if (built.error.empty() && (!built.patch || built.patch->GetNumberOfCells() == 0))
            built.error = "No patch generated";
        return built;
    };
    job.onResult = [this](HolePatchResult built) {
        currentPatchScan_ = built.cleanScan;
        onPatchBuilt(built.patch, built.error);
    };
    job.onStopped = [this](ToolJobEnd end, const std::string& detail) {
        if (end != ToolJobEnd::Cancelled)
            onPatchBuilt(nullptr, detail.empty() ? std::string("No patch generated") : detail);
    };
    holeRunner_.cancel(); // the newest count or build wins
    holeRunner_.start(std::move(job));
}

void ImportHandler::onPatchBuilt(vtkSmartPointer<vtkPolyData> patch, const std::string& error)
{
    // A patch for a mode that ended meanwhile (skip while building) is not shown.
    if (!previewActive_)
        return;
    if (error.empty() && patch) {
        currentPatch_ = patch;
        showPatch();
        publishEvent(FillHolesPreviewStatusEvent {
            patchIndex_ + 1, patchCount_, patchText(holesInPatch_, "hsd_lid_status_ready")});
        render();
        if (acceptAll_)
            postApply();
        return;
    }
    // Patches that cannot be built are skipped silently.
    ++patchIndex_;
    if (patchIndex_ < patchCount_)
        previewPatch();
    else
        finishFillHoles();
}

void ImportHandler::showPatch()
{
    ortivex::ISceneView* view = deps_.view();
    if (!view || !currentPatch_)
        return;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(currentPatch_);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(0.1, 0.9, 0.2);
    actor->GetProperty()->SetOpacity(0.55);
    view->addActor(actor);
    previewActors_.push_back(actor);
    // Zoom to the holes.
    RenderingHandler* layer = deps_.viewport ? deps_.viewport->sceneLayer() : nullptr;
    if (vtkRenderer* renderer = layer ? layer->renderer() : nullptr) {
        double bounds[6];
        currentPatch_->GetBounds(bounds);
        renderer->ResetCamera(bounds);
    }
}

void ImportHandler::applyPatch()
{
    if (!previewActive_ || !currentPatch_)
        return;
    vtkSmartPointer<vtkPolyData> merged
        = service_.appendPatch(defaultPolyData(), HolePatchResult {currentPatch_, {}, currentPatchScan_});
    if (!merged || merged->GetNumberOfCells() == 0)
        return;
    ortivex::ISceneView* view = deps_.view();
    if (deps_.commands && deps_.sceneModel && view) {
        auto command = std::make_unique<ApplyFillHolesPatchCommand>(deps_.sceneModel, view, merged);
        // Refused by a locked history: the preview stays, so the user can apply later.
        if (!deps_.commands->executeCommand(std::move(command)))
            return;
    } else if (Mesh* mesh = defaultMesh()) {
        mesh->polyData = merged;
        mesh->mapper->SetInputData(merged);
        render();
    }
    currentPatch_ = nullptr; // applied once: a second apply before the next patch does nothing
    removePreviewActors();
    // The overlay now knows this surface, so the later surface refresh skips it: the page's
    // vertex count is brought up to date here.
    updateStatisticsOverlay();
    publishDensityCheck();
    countHoles();
}

void ImportHandler::skipPatch()
{
    if (!previewActive_)
        return;
    ++patchIndex_;
    if (patchIndex_ < patchCount_)
        previewPatch();
    else
        finishFillHoles();
}

void ImportHandler::acceptAllPatches()
{
    if (!previewActive_)
        return;
    acceptAll_ = true;
    if (currentPatch_)
        postApply();
}

void ImportHandler::postApply()
{
    const std::uint64_t token = sentinel_->holeGeneration.load(std::memory_order_acquire);
    std::shared_ptr<AliveSentinel> sentinel = sentinel_;
    postToMainThread([this, sentinel, token]() {
        if (isCurrent(*sentinel, sentinel->holeGeneration, token))
            applyPatch();
    });
}

void ImportHandler::finishFillHoles()
{
    holeRunner_.cancel(); // a count or build for the ended mode is not wanted
    previewActive_ = false;
    acceptAll_ = false;
    patchIndex_ = 0;
    patchCount_ = 0;
    currentPatch_ = nullptr;
    removePreviewActors();
    fillModeActive_ = false;
    publishEvent(FillHolesPreviewModeChangedEvent {false});
    updateStatisticsOverlay();
}

void ImportHandler::removePreviewActors()
{
    if (previewActors_.empty())
        return;
    if (ortivex::ISceneView* view = deps_.view()) {
        for (const auto& actor : previewActors_)
            view->removeActor(actor);
        // The last frame may have been drawn with the patch still over the
        // surface (the apply draws the merged surface before the preview
        // goes): draw again, so no green is left on screen.
        view->requestRender();
    }
    previewActors_.clear();
}
