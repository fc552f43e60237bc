// The report step's pictures of the helmet and of its clearance map, and the
// audit line of a finished export.

#include "tools/helmet/HelmetShellPipelineHandler.h"

#include "scene/Mesh.h"
#include "tools/cranial/CranialSnapshotService.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <QString>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <sstream>

namespace {

/// Clearance colours: collision red below the noise band, amber at contact,
/// green over the fitting range, blue for growth room; grey where unmeasured.
vtkSmartPointer<vtkColorTransferFunction> clearanceColours(double minMm, double maxMm)
{
    // Colours between the points are blended linearly: a gap of 1.0 mm lies midway between amber
    // and green, about (0.64, 0.72, 0.27). The four inner points are fixed, so minMm belongs below
    // -0.15 and maxMm above 6.0, as the defaults of -2 and 10 do.
    auto table = vtkSmartPointer<vtkColorTransferFunction>::New();
    table->AddRGBPoint(minMm, 0.7, 0.08, 0.1);
    table->AddRGBPoint(-0.15, 0.93, 0.27, 0.22);
    table->AddRGBPoint(0.0, 0.98, 0.7, 0.18);
    table->AddRGBPoint(2.0, 0.3, 0.74, 0.36);
    table->AddRGBPoint(6.0, 0.25, 0.58, 0.86);
    table->AddRGBPoint(maxMm, 0.16, 0.27, 0.68);
    table->SetNanColor(0.82, 0.84, 0.87);
    return table;
}

} // namespace

void HelmetShellPipelineHandler::captureReportView(const CranialSnapshotService& snapshots, VtkWidget* viewport,
    vtkActor* actor, vtkPolyData* framing, const std::string& viewName,
    std::vector<helmet::report::HelmetReportImage>& target)
{
    // The actor is left visible; the caller restores or discards it.
    actor->SetVisibility(1);
    snapshots.applyCameraPreset(viewport, framing, QString::fromStdString(viewName));
    QImage image = snapshots.captureView(viewport, actor, {});
    // A failed capture adds nothing, so the list can be shorter than the views asked for. Readers
    // should go by the stored name, not the position.
    if (!image.isNull())
        target.push_back({viewName, std::move(image)});
}

void HelmetShellPipelineHandler::renderReportViews(const HelmetReportViewsRequestedEvent& request)
{
    helmet::report::CapturedViews* views = request.views.get();
    // Returning early leaves the requester's picture lists as they were.
    if (!views || !viewport_ || !viewport_->sceneLayer())
        return;
    vtkRenderer* renderer = viewport_->sceneLayer()->renderer();
    Mesh* product = meshByName("default");
    if (!renderer || !product || !product->actor || !product->polyData)
        return;

    // Each preset moves the renderer's active camera, so its state is copied out before the first
    // picture.
    auto savedCamera = vtkSmartPointer<vtkCamera>::New();
    savedCamera->DeepCopy(renderer->GetActiveCamera());
    const int savedVisibility = product->actor->GetVisibility();
    const CranialSnapshotService snapshots;
    for (const char* view : {"front", "back", "right", "left"})
        captureReportView(snapshots, viewport_, product->actor, product->polyData, view, views->shellViews);
    product->actor->SetVisibility(savedVisibility);

    // The clearance map belongs to the product that was measured: an edit
    // since then leaves the helmet views only.
    if (railClearanceMesh_ && railHeadFingerprint_.mesh && railHeadFingerprint_.matches(product->polyData.Get())) {
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(railClearanceMesh_);
        mapper->SetLookupTable(clearanceColours(views->clearanceMinMm, views->clearanceMaxMm));
        mapper->SetScalarRange(views->clearanceMinMm, views->clearanceMaxMm);
        // Colours come from the active point scalars, so railClearanceMesh_ must carry the
        // clearance values in that role.
        mapper->SetScalarModeToUsePointData();
        mapper->ScalarVisibilityOn();
        // Interpolates the gap across a triangle and then looks up the colour. Blending corner
        // colours instead would turn a triangle running from -1 to 8 mm into a red and blue mix
        // without the amber and green between.
        mapper->InterpolateScalarsBeforeMappingOn();
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        actor->GetProperty()->SetAmbient(0.25);
        actor->GetProperty()->SetDiffuse(0.8);
        renderer->AddActor(actor);
        for (const char* view : {"top", "back", "right", "left"})
            captureReportView(snapshots, viewport_, actor, railClearanceMesh_, view, views->clearanceViews);
        // The map's actor exists only for these pictures and must not stay in the live scene.
        renderer->RemoveActor(actor);
    }

    // Copying back into the existing camera keeps the same camera object in the renderer. The
    // clipping range is then recomputed for the props now visible.
    renderer->GetActiveCamera()->DeepCopy(savedCamera);
    renderer->ResetCameraClippingRange();
    renderViewport();
}

void HelmetShellPipelineHandler::recordExport(const HelmetExportFinishedEvent& event)
{
    HelmetSession& session = HelmetSession::instance();
    const HelmetSessionState state = session.snapshot();
    std::ostringstream line;
    if (event.ok) {
        const HelmetDesignParameters& p = state.params;
        // Numbers use the stream's default format, so a 10.0 mm liner is logged as "liner=10mm". A
        // missing approver name appears as "?".
        line << "Export OK mesh=" << event.mesh << " path=" << event.path << " liner=" << p.linerMm
             << "mm wall=" << p.wallMm << "mm active=[" << p.activeMinMm << "," << p.activeMaxMm << "] passive=["
             << p.passiveMinMm << "," << p.passiveMaxMm << "] minWall=" << state.shell.minWallMm
             << " minClearance=" << state.shell.minClearanceMm
             << " onay=" << (state.approverName.empty() ? std::string("?") : state.approverName) << "@"
             << state.approvedAt;
    } else {
        line << "Export BAŞARISIZ mesh=" << event.mesh << " path=" << event.path << " neden=" << event.reason;
    }
    session.appendLog(line.str());
    if (event.ok) {
        // A check without detail text is not stored, which leaves the session's exported product
        // as it was.
        if (!event.check.detail.empty())
            session.setExportedProduct(event.check);
        session.markExported();
    }
    // Runs after a failed export too, since that also added a log line.
    publishStatus();
}
