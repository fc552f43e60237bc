/*
 * Places the camera around a scan and turns one rendered frame into a cropped picture. A preset
 * only sets the camera; a capture then hides every prop it was not told to keep, renders, grabs
 * the framebuffer and crops the result against white. The changed scene state is held by a scope
 * guard, so block scope fixes the order: render and grab inside, restore at the closing brace,
 * repaint request after it. Both kinds of view share the camera and crop code.
 */
#include "tools/cranial/CranialSnapshotService.h"

#include "viewport/RenderingHandler.h"
#include "viewport/VtkOpenGLWidget.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkDataSet.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProp.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

vtkRenderer* rendererOf(VtkWidget* viewport)
{
    return viewport && viewport->sceneLayer() ? viewport->sceneLayer()->renderer() : nullptr;
}

// Renders at once, unlike the request below: a capture needs its frame finished before it grabs.
void renderWindowOf(VtkWidget* viewport)
{
    if (viewport && viewport->renderWindow())
        viewport->renderWindow()->Render();
}

/// Shows a changed camera with the next paint: requests made in a row (a
/// preset, then the captures of several views) share one render.
void requestRenderOf(VtkWidget* viewport)
{
    if (viewport)
        viewport->requestRender();
}

/// Hidden props and background of one capture, put back however the capture ends.
class SceneForCapture {
public:
    SceneForCapture(
        vtkRenderer* renderer, vtkActor* mainActor, const std::vector<vtkSmartPointer<vtkProp>>& keep)
        : renderer_(renderer)
    {
        if (!renderer_)
            return;
        renderer_->GetBackground(background_);
        renderer_->GetBackground2(background2_);
        backgroundAlpha_ = renderer_->GetBackgroundAlpha();
        gradient_ = renderer_->GetGradientBackground();
        // With the gradient on, VTK would blend towards the second background colour and the frame
        // would not be plain white.
        renderer_->GradientBackgroundOff();
        renderer_->SetBackground(1.0, 1.0, 1.0);
        // Opaque, or the grab holds transparent white that no crop or report
        // page reads as white.
        renderer_->SetBackgroundAlpha(1.0);
        std::unordered_set<vtkProp*> kept;
        for (const auto& prop : keep)
            kept.insert(prop.GetPointer());
        vtkPropCollection* props = renderer_->GetViewProps();
        vtkCollectionSimpleIterator it;
        props->InitTraversal(it);
        while (vtkProp* prop = props->GetNextProp(it)) {
            // Props on the keep list are left as they are, so one that is already hidden stays
            // hidden in the picture too.
            if (prop == mainActor || kept.count(prop))
                continue;
            // The old visibility is stored per prop, so one that was hidden before the capture is
            // hidden again after it. The smart pointer keeps the prop alive until then.
            hidden_.emplace_back(prop, prop->GetVisibility());
            prop->SetVisibility(0);
        }
    }
    ~SceneForCapture()
    {
        if (!renderer_)
            return;
        for (const auto& [prop, visibility] : hidden_)
            prop->SetVisibility(visibility);
        renderer_->SetBackground(background_);
        renderer_->SetBackground2(background2_);
        renderer_->SetBackgroundAlpha(backgroundAlpha_);
        // Only the "on" case needs a call, because the constructor left the gradient off.
        if (gradient_)
            renderer_->GradientBackgroundOn();
    }
    SceneForCapture(const SceneForCapture&) = delete;
    SceneForCapture& operator=(const SceneForCapture&) = delete;

private:
    vtkRenderer* renderer_;
    double background_[3] = {0, 0, 0};
    double background2_[3] = {0, 0, 0};
    double backgroundAlpha_ = 0.0;
    bool gradient_ = false;
    std::vector<std::pair<vtkSmartPointer<vtkProp>, int>> hidden_;
};

} // namespace

void CranialSnapshotService::applyCameraPreset(
    VtkWidget* viewport, vtkDataSet* mesh, const QString& view) const
{
    if (setCameraPreset(viewport, mesh, view))
        requestRenderOf(viewport);
}

bool CranialSnapshotService::setCameraPreset(VtkWidget* viewport, vtkDataSet* mesh, const QString& view) const
{
    return setCameraPreset(rendererOf(viewport), mesh, view);
}

bool CranialSnapshotService::setCameraPreset(
    vtkRenderer* renderer, vtkDataSet* mesh, const QString& view) const
{
    if (!renderer || !mesh || !renderer->GetActiveCamera())
        return false;
    // Tested before the exact names, so "slice" with any suffix ends here and keeps the camera's
    // present direction.
    if (view.startsWith(QStringLiteral("slice")))
        return setSliceCamera(renderer, mesh);
    double b[6];
    mesh->GetBounds(b);
    const double c[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    const double extent = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    // An extent of 200 mm gives 200 * 0.6 * 2.5 = 300 mm; below 80 mm the floor of 120 mm applies.
    // ResetCamera further down sets its own distance, so what lasts from this position is the
    // direction of view.
    const double d = std::max(extent * 0.6 * 2.5, 120.0);
    double position[3] = {c[0], c[1], c[2]};
    double up[3] = {0.0, 0.0, 1.0};
    if (view == QStringLiteral("front"))
        position[1] += d;
    else if (view == QStringLiteral("back"))
        position[1] -= d;
    else if (view == QStringLiteral("left"))
        position[0] -= d;
    else if (view == QStringLiteral("right"))
        position[0] += d;
    else if (view == QStringLiteral("top")) {
        // Looking straight down, the default up vector (0, 0, 1) would be parallel to the line of
        // sight and leave the roll undefined, so +Y becomes up.
        position[2] += d;
        up[1] = 1.0;
        up[2] = 0.0;
    } else
        return false;
    vtkCamera* camera = renderer->GetActiveCamera();
    // An earlier slice view leaves parallel projection on; the standard views are perspective
    // ones.
    camera->ParallelProjectionOff();
    camera->SetFocalPoint(c);
    camera->SetPosition(position);
    camera->SetViewUp(up);
    // Fits the props visible at this moment, not `mesh` alone, and keeps the direction set above.
    renderer->ResetCamera();
    camera->Zoom(1.05);
    renderer->ResetCameraClippingRange();
    return true;
}

void CranialSnapshotService::applySliceCamera(VtkWidget* viewport, vtkDataSet* mesh) const
{
    vtkRenderer* renderer = rendererOf(viewport);
    if (renderer && mesh && renderer->GetActiveCamera() && setSliceCamera(renderer, mesh))
        requestRenderOf(viewport);
}

bool CranialSnapshotService::setSliceCamera(vtkRenderer* renderer, vtkDataSet* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    const double m = std::max(b[1] - b[0], b[3] - b[2]);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    // The parallel scale is half the visible height in world units. A head of 150 x 200 mm gives
    // 0.5 * 200 * 1.2 = 120, so the view is 240 mm high and leaves a margin around the 200 mm.
    camera->SetParallelScale(m > 1e-6 ? 0.5 * m * 1.2 : 240.0);
    renderer->ResetCameraClippingRange();
    return true;
}

QImage CranialSnapshotService::captureView(
    VtkWidget* viewport, vtkActor* mainActor, const std::vector<vtkSmartPointer<vtkProp>>& keepVisible) const
{
    if (!viewport)
        return {};
    QImage grabbed;
    {
        // The overlays go first, so that the frame-rate text is remembered
        // hidden and stays off afterwards. One render of the capture scene:
        // the grab shows that frame (it paints a frame rendered since the
        // last paint as it stands) instead of rendering again or showing an
        // older one.
        viewport->setPerfHudVisible(false, false);
        viewport->setNavCubeVisible(false, false);
        SceneForCapture scene(rendererOf(viewport), mainActor, keepVisible);
        renderWindowOf(viewport);
        grabbed = viewport->grabFramebuffer();
    }
    viewport->setNavCubeVisible(true, false);
    requestRenderOf(viewport); // the restored scene, with the next paint
    return cropToContent(grabbed);
}

QImage CranialSnapshotService::captureView(
    VtkOpenGLWidget* view, vtkRenderer* renderer, vtkActor* mainActor) const
{
    if (!view || !renderer || !view->renderWindow())
        return {};
    QImage grabbed;
    {
        SceneForCapture scene(renderer, mainActor, {});
        view->renderWindow()->Render();
        grabbed = view->grabFramebuffer();
    }
    view->requestRender(); // the restored scene, with the next paint
    return cropToContent(grabbed);
}

QImage CranialSnapshotService::cropToContent(const QImage& grabbed)
{
    if (grabbed.isNull())
        return {};
    // RGB32 stores one QRgb per pixel, which the row cast below relies on.
    const QImage image = grabbed.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    // Starts as an inverted box, so the first content pixel sets all four sides; maxX stays -1
    // only when there is no such pixel.
    int minX = w;
    int minY = h;
    int maxX = -1;
    int maxY = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // The mask keeps the top five bits of each colour channel. Values 248 to 255 pass as
            // white, while 247 becomes 0xF0 and marks the pixel as content; alpha is ignored.
            if ((row[x] & 0xF8F8F8u) == 0xF8F8F8u)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0)
        return grabbed;
    const int left = std::max(minX - 8, 0);
    const int top = std::max(minY - 8, 0);
    const int right = std::min(maxX + 8, w - 1);
    const int bottom = std::min(maxY + 8, h - 1);
    // Right and bottom are inclusive, hence the + 1. Content from x = 5 to 60 in a picture 100
    // wide gives left 0, right 68 and a width of 69.
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}
