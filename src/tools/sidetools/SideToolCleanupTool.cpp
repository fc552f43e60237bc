/*
 * Collects a dragged loop in display pixels, shows it as a 2D overlay and, when the drag ends,
 * turns it into a mesh edit. Lasso events feed the start, update and finish handlers, which share
 * lassoPoints and redraw the overlay from it after each accepted point. Finishing computes the
 * reduced mesh and hands it to the command manager instead of changing the scene mesh directly.
 * The renderer and scene view come from the context if set there, otherwise from the viewport.
 */
#include "tools/sidetools/SideToolCleanupTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "tools/sculpt/CleanupCommand.h"
#include "tools/sidetools/LassoCleanup.h"
#include "viewport/BrushStrokeEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>

#include <memory>

namespace {

constexpr double kMinPointSpacingSquared = 4.0; ///< kept lasso points are at least 2 px apart

} // namespace

SideToolCleanupTool::SideToolCleanupTool(const SideToolCleanupContext& contextIn)
    : context(contextIn)
{
}

SideToolCleanupTool::~SideToolCleanupTool()
{
    if (context.eventBus) {
        for (std::uint64_t id : subscriptionIds)
            context.eventBus->unsubscribe(id);
    }
    overlayActor = nullptr;
    overlayMapper = nullptr;
    overlayPolyData = nullptr;
}

void SideToolCleanupTool::activate()
{
    // Activation drops old points but leaves the overlay alone; it is created on the first lasso
    // start and removed by resetLasso().
    active = true;
    lassoInProgress = false;
    lassoPoints.clear();
}

void SideToolCleanupTool::deactivate()
{
    active = false;
    resetLasso();
}

void SideToolCleanupTool::registerEvents()
{
    if (eventsRegistered || !context.eventBus)
        return;
    eventsRegistered = true;
    EventBus& bus = *context.eventBus;
    subscriptionIds.push_back(bus.subscribe<LassoCleanupStartedEvent>([this](LassoCleanupStartedEvent& e) {
        if (active)
            onLassoStarted(e.x, e.y);
    }));
    subscriptionIds.push_back(bus.subscribe<LassoCleanupUpdatedEvent>([this](LassoCleanupUpdatedEvent& e) {
        if (active)
            onLassoUpdated(e.x, e.y);
    }));
    subscriptionIds.push_back(bus.subscribe<LassoCleanupFinishedEvent>([this](LassoCleanupFinishedEvent&) {
        if (active)
            onLassoFinished();
    }));
}

vtkRenderer* SideToolCleanupTool::renderer() const
{
    if (context.renderer)
        return context.renderer;
    return context.viewport && context.viewport->sceneLayer() ? context.viewport->sceneLayer()->renderer() : nullptr;
}

ortivex::ISceneView* SideToolCleanupTool::sceneView() const
{
    if (context.sceneView)
        return context.sceneView;
    return context.viewport ? context.viewport->sceneView() : nullptr;
}

void SideToolCleanupTool::render()
{
    if (context.viewport && context.viewport->renderWindow())
        context.viewport->renderWindow()->Render();
}

void SideToolCleanupTool::onLassoStarted(double x, double y)
{
    ensureLassoOverlay();
    lassoInProgress = true;
    lassoPoints.clear();
    lassoPoints.push_back({x, y});
    updateLassoOverlay(false);
    render();
}

void SideToolCleanupTool::onLassoUpdated(double x, double y)
{
    // An update counts only between a start and a finish, which also guarantees that back() has a
    // point to return.
    if (!lassoInProgress || lassoPoints.empty())
        return;
    const auto& last = lassoPoints.back();
    // Compares squared distances, so no root is needed. After (10, 10), a move to (11, 11) gives 2
    // and is dropped, while (12, 10) gives 4 and is kept.
    if ((x - last[0]) * (x - last[0]) + (y - last[1]) * (y - last[1]) < kMinPointSpacingSquared)
        return;
    lassoPoints.push_back({x, y});
    updateLassoOverlay(false);
    render();
}

void SideToolCleanupTool::onLassoFinished()
{
    if (!lassoInProgress)
        return;
    lassoInProgress = false;
    updateLassoOverlay(true);
    // Reads lassoPoints, so the list may be cleared only after this call; the overlay update that
    // follows then empties the drawn line.
    applyLassoCleanup();
    lassoPoints.clear();
    updateLassoOverlay(false);
    render();
}

void SideToolCleanupTool::ensureLassoOverlay()
{
    vtkRenderer* view3d = renderer();
    // An existing overlay is reused for later lassos. Without a renderer nothing is built, and
    // updateLassoOverlay() returns early on the null polydata.
    if (overlayActor || !view3d)
        return;
    overlayPolyData = vtkSmartPointer<vtkPolyData>::New();
    overlayPolyData->SetPoints(vtkSmartPointer<vtkPoints>::New());
    overlayPolyData->SetLines(vtkSmartPointer<vtkCellArray>::New());
    overlayMapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    overlayMapper->SetInputData(overlayPolyData);
    auto coordinate = vtkSmartPointer<vtkCoordinate>::New();
    // The lasso points are already display pixels, so the mapper must not project them as world
    // coordinates.
    coordinate->SetCoordinateSystemToDisplay();
    overlayMapper->SetTransformCoordinate(coordinate);
    overlayActor = vtkSmartPointer<vtkActor2D>::New();
    overlayActor->SetMapper(overlayMapper);
    overlayActor->GetProperty()->SetColor(1.0, 0.1, 0.1);
    overlayActor->GetProperty()->SetOpacity(1.0);
    overlayActor->GetProperty()->SetLineWidth(2.0f);
    view3d->AddActor2D(overlayActor);
}

void SideToolCleanupTool::updateLassoOverlay(bool closed)
{
    if (!overlayPolyData || !overlayPolyData->GetPoints() || !overlayPolyData->GetLines())
        return;
    vtkPoints* points = overlayPolyData->GetPoints();
    vtkCellArray* lines = overlayPolyData->GetLines();
    points->Reset();
    lines->Reset();
    const auto m = static_cast<vtkIdType>(lassoPoints.size());
    // A single point makes no line; the overlay then stays empty after the reset above.
    if (m >= 2) {
        for (const auto& p : lassoPoints)
            points->InsertNextPoint(p[0], p[1], 0.0);
        const bool closeLoop = closed && m > 2;
        // Closing repeats the first point id instead of adding a point: 4 points give a cell of 5
        // ids, 0 1 2 3 0.
        lines->InsertNextCell(closeLoop ? m + 1 : m);
        for (vtkIdType i = 0; i < m; ++i)
            lines->InsertCellPoint(i);
        if (closeLoop)
            lines->InsertCellPoint(0);
    }
    // Inserting points and cell ids doesn't update the modification times by which VTK decides
    // whether to redraw the line, so they are marked here.
    points->Modified();
    lines->Modified();
    overlayPolyData->Modified();
}

void SideToolCleanupTool::resetLasso()
{
    lassoInProgress = false;
    lassoPoints.clear();
    vtkRenderer* view3d = renderer();
    if (!view3d)
        return;
    if (overlayActor && view3d->HasViewProp(overlayActor))
        view3d->RemoveActor2D(overlayActor);
    // Dropping the actor makes ensureLassoOverlay() build a new overlay at the next lasso.
    overlayActor = nullptr;
    overlayMapper = nullptr;
    overlayPolyData = nullptr;
}

void SideToolCleanupTool::applyLassoCleanup()
{
    vtkRenderer* view3d = renderer();
    Mesh* mesh = scene::defaultMesh(context.meshModule);
    if (!view3d || !mesh || !mesh->polyData || lassoPoints.size() < 3 || !mesh->polyData->GetPoints())
        return;
    LassoCleanupParams params;
    params.lasso = lassoPoints;
    // The lasso is in pixels and the mesh in world coordinates; without a projection between the
    // two there is nothing to compare.
    if (!displayProjectionOf(view3d, params.projection))
        return;
    LassoCleanupResult result = removeCellsInLasso(mesh->polyData, params);
    if (!result.mesh)
        return;
    // The command needs the concrete MeshModule, so with another IMeshModule implementation the
    // computed result is discarded and the mesh stays unchanged.
    auto* module = dynamic_cast<MeshModule*>(context.meshModule);
    if (!module || !context.commandManager)
        return;
    context.commandManager->executeCommand(
        std::make_unique<CleanupCommand>(module, sceneView(), result.mesh, onApplied));
}
