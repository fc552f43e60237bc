// What the slice tool shows in the viewport: the workspace background, the
// axial outline on an overlay renderer, the plane quads and the cutting
// planes' outlines. Every call does nothing without a viewport.

#include "tools/cranial/HsdSliceHandler.h"

#include "tools/headanalysis/SliceContour.h"
#include "viewport/InteractionPresent.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPlane.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

namespace {

// At this opacity the scene stays visible through the quads.
constexpr double kQuadOpacity = 0.22;
// Indexed like planeQuads_: the quads held at x_, y_ and z_, in that order.
constexpr std::array<std::array<double, 3>, 3> kQuadColours{{{0.9, 0.3, 0.3}, {0.25, 0.7, 0.38}, {0.25, 0.55, 1.0}}};

} // namespace

// The viewport is looked up anew on each call, so the result must not be assumed to stay the same
// between calls. Null means there is no viewport or no scene layer, and callers test for it.
// context_ itself must be set.
vtkRenderer* HsdSliceHandler::mainRenderer() const
{
    if (!context_->viewport || !context_->viewport->sceneLayer())
        return nullptr;
    return context_->viewport->sceneLayer()->renderer();
}

void HsdSliceHandler::render()
{
    if (context_->viewport)
        if (auto* window = context_->viewport->renderWindow())
            window->Render();
}

void HsdSliceHandler::presentFast()
{
    if (context_->viewport)
        if (auto* window = context_->viewport->renderWindow())
            ortivex::InteractionPresent::instance().presentFast(window, mainRenderer());
}

vtkPolyData* HsdSliceHandler::workingCopy() const
{
    return workingCopy_;
}

vtkPolyData* HsdSliceHandler::symmetrySnapshot() const
{
    return symmetrySnapshot_;
}

vtkRenderer* HsdSliceHandler::overlayRenderer() const
{
    return overlayRenderer_;
}

// Null before ensureSectionOutlineActor() and again after removeSectionOutline().
vtkActor* HsdSliceHandler::outlineActor() const
{
    return outlineActor_;
}

// Null for an axis outside 0 to 2, or while that quad is not built. The range is tested before the
// cast, because -1 would turn into a huge index.
vtkActor* HsdSliceHandler::planeQuadActor(int axis) const
{
    return axis >= 0 && axis < 3 ? planeQuads_[static_cast<std::size_t>(axis)].actor.Get() : nullptr;
}

void HsdSliceHandler::applyWorkspaceBackground()
{
    vtkRenderer* renderer = mainRenderer();
    if (!renderer)
        return;
    // Saving once keeps the user's colours: a second call would otherwise store the workspace
    // colour as the one to restore.
    if (!savedBackground_.saved) {
        renderer->GetBackground(savedBackground_.colour.data());
        renderer->GetBackground2(savedBackground_.colour2.data());
        savedBackground_.gradient = renderer->GetGradientBackground();
        savedBackground_.saved = true;
    }
    // With the gradient on, VTK would blend towards the second colour instead of showing one flat
    // tone.
    renderer->GradientBackgroundOff();
    renderer->SetBackground(0.913, 0.925, 0.945);
}

void HsdSliceHandler::restoreWorkspaceBackground()
{
    vtkRenderer* renderer = mainRenderer();
    if (!renderer || !savedBackground_.saved)
        return;
    renderer->SetGradientBackground(savedBackground_.gradient);
    renderer->SetBackground(savedBackground_.colour.data());
    renderer->SetBackground2(savedBackground_.colour2.data());
    // Lets the next applyWorkspaceBackground() save the colours found then.
    savedBackground_.saved = false;
}

void HsdSliceHandler::ensureOverlayRenderer()
{
    vtkRenderer* renderer = mainRenderer();
    // The overlay joins the scene renderer's window, so that renderer must already belong to one.
    // Repeated calls keep the existing overlay.
    if (overlayRenderer_ || !renderer || !renderer->GetRenderWindow())
        return;
    vtkRenderWindow* window = renderer->GetRenderWindow();
    // A renderer on layer 1 is drawn only if the window has at least two layers. A higher count is
    // left alone.
    if (window->GetNumberOfLayers() <= 1)
        window->SetNumberOfLayers(2);
    overlayRenderer_ = vtkSmartPointer<vtkRenderer>::New();
    // Mouse input keeps going to the scene renderer underneath.
    overlayRenderer_->InteractiveOff();
    overlayRenderer_->SetLayer(1);
    // Both renderers hold the same camera object, so the outline follows every camera move. If the
    // scene renderer were given another camera object, the overlay would keep this one.
    overlayRenderer_->SetActiveCamera(renderer->GetActiveCamera());
    // Clears the depth buffer, so the outline draws over the scene.
    overlayRenderer_->PreserveDepthBufferOff();
    window->AddRenderer(overlayRenderer_);
}

void HsdSliceHandler::ensureSectionOutlineActor()
{
    vtkRenderer* renderer = mainRenderer();
    if (outlineActor_ || !renderer)
        return;
    outlineMapper_ = vtkSmartPointer<vtkPolyDataMapper>::New();
    // An empty mesh gives the mapper an input until updateSectionOutline() supplies a section.
    outlineMapper_->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    outlineActor_ = vtkSmartPointer<vtkActor>::New();
    outlineActor_->SetMapper(outlineMapper_);
    outlineActor_->GetProperty()->SetColor(0.09, 0.64, 0.29);
    outlineActor_->GetProperty()->SetLineWidth(3.0f);
    outlineActor_->PickableOff();
    // Without a render window there is no overlay, and the outline goes into the scene renderer
    // instead.
    ensureOverlayRenderer();
    (overlayRenderer_ ? overlayRenderer_.Get() : renderer)->AddActor(outlineActor_);
}

void HsdSliceHandler::removeSectionOutline()
{
    if (outlineActor_) {
        // The actor may sit in either renderer, depending on whether the overlay existed when it
        // was added, so both are asked to drop it.
        if (overlayRenderer_)
            overlayRenderer_->RemoveActor(outlineActor_);
        if (vtkRenderer* renderer = mainRenderer())
            renderer->RemoveActor(outlineActor_);
    }
    outlineActor_ = nullptr;
    outlineMapper_ = nullptr;
    if (overlayRenderer_) {
        if (vtkRenderWindow* window = overlayRenderer_->GetRenderWindow())
            window->RemoveRenderer(overlayRenderer_);
        overlayRenderer_ = nullptr;
    }
}

void HsdSliceHandler::updateSectionOutline(vtkPlane* plane, vtkPolyDataMapper* mapper)
{
    if (!plane || !mapper)
        return;
    // The working copy wins over the source mesh, so the outline shows the edited shape once there
    // is one.
    vtkSmartPointer<vtkPolyData> mesh = workingCopy_ ? workingCopy_ : sourceMesh_;
    double origin[3];
    double normal[3];
    plane->GetOrigin(origin);
    plane->GetNormal(normal);
    vtkSmartPointer<vtkPolyData> section = mesh ? headanalysis::slicePolyDataByPlane(mesh, origin, normal) : nullptr;
    // With no mesh or no section the mapper gets an empty mesh, which clears the previous outline.
    // Nothing is drawn until the next render.
    mapper->SetInputData(section ? section : vtkSmartPointer<vtkPolyData>::New());
}

// Builds the missing quads and keeps the others. New ones have the default vtkPlaneSource size and
// place until updatePlaneQuads() runs.
void HsdSliceHandler::showPlaneQuads()
{
    vtkRenderer* renderer = mainRenderer();
    if (!renderer)
        return;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        PlaneQuad& quad = planeQuads_[axis];
        if (quad.actor)
            continue;
        quad.source = vtkSmartPointer<vtkPlaneSource>::New();
        quad.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        // A pipeline connection, not a copy: corners set later by updatePlaneQuads() reach the
        // mapper without further wiring.
        quad.mapper->SetInputConnection(quad.source->GetOutputPort());
        quad.actor = vtkSmartPointer<vtkActor>::New();
        quad.actor->SetMapper(quad.mapper);
        double colour[3] = {kQuadColours[axis][0], kQuadColours[axis][1], kQuadColours[axis][2]};
        quad.actor->GetProperty()->SetColor(colour);
        quad.actor->GetProperty()->SetOpacity(kQuadOpacity);
        // Unlit, so the colour does not change with the viewing angle.
        quad.actor->GetProperty()->LightingOff();
        quad.actor->PickableOff();
        renderer->AddActor(quad.actor);
    }
}

void HsdSliceHandler::updatePlaneQuads()
{
    // Laid out as VTK bounds: x min, x max, y min, y max, z min, z max. Each quad overhangs them
    // by 5 percent per side: for x from -80 to 80 the margin is 8 and the quad runs from -88 to
    // 88.
    const auto& b = bounds_;
    const double mx = 0.05 * (b[1] - b[0]);
    const double my = 0.05 * (b[3] - b[2]);
    const double mz = 0.05 * (b[5] - b[4]);
    // Each row holds a quad's origin corner and the ends of its two edges from there. The
    // coordinate along the row's own axis is constant, which keeps the quad square to that axis.
    double corners[3][3][3] = {
        {{x_, b[2] - my, b[4] - mz}, {x_, b[3] + my, b[4] - mz}, {x_, b[2] - my, b[5] + mz}},
        {{b[0] - mx, y_, b[4] - mz}, {b[1] + mx, y_, b[4] - mz}, {b[0] - mx, y_, b[5] + mz}},
        {{b[0] - mx, b[2] - my, z_}, {b[1] + mx, b[2] - my, z_}, {b[0] - mx, b[3] + my, z_}},
    };
    for (std::size_t axis = 0; axis < 3; ++axis) {
        vtkPlaneSource* source = planeQuads_[axis].source;
        if (!source)
            continue;
        source->SetOrigin(corners[axis][0]);
        source->SetPoint1(corners[axis][1]);
        source->SetPoint2(corners[axis][2]);
        source->Update();
    }
}

void HsdSliceHandler::removePlaneQuads()
{
    vtkRenderer* renderer = mainRenderer();
    for (PlaneQuad& quad : planeQuads_) {
        if (quad.actor && renderer)
            renderer->RemoveActor(quad.actor);
        // Also done without a renderer. The empty actor is what makes showPlaneQuads() build the
        // quad again.
        quad = PlaneQuad{};
    }
}

// Takes the actors out of the scene but leaves cuttingPlanes_ and the actors it holds as they are,
// unlike removePlaneQuads().
void HsdSliceHandler::removeCuttingPlaneActors()
{
    vtkRenderer* renderer = mainRenderer();
    if (!renderer)
        return;
    for (const CuttingPlane& cut : cuttingPlanes_)
        if (cut.actor)
            renderer->RemoveActor(cut.actor);
}
