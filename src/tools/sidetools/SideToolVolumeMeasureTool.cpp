/*
 * Measures the volume and surface area of the part of the default mesh that lies in an
 * axis-aligned box, and shows the box outline and the clipped region in the scene. The box is held
 * as fractions of the mesh bounds, so box edits, a newly loaded mesh and a replaced surface all
 * end in the same recompute, which publishes the numbers and refills the actors. Event handlers
 * stay subscribed while the tool is inactive but then return at once.
 */
#include "tools/sidetools/SideToolVolumeMeasureTool.h"

#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/MeasureToolEvents.h"
#include "scene/SceneEvents.h"
#include "tools/sidetools/MeasureKernels.h"

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkOutlineSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

namespace {

// Minimum and maximum fraction per axis in x, y, z order, the same layout as VTK bounds; 0 to 1 on
// each axis spans the full mesh.
constexpr std::array<double, 6> kWholeMesh {0, 1, 0, 1, 0, 1};

} // namespace

SideToolVolumeMeasureTool::SideToolVolumeMeasureTool(const MeasureToolContext& contextIn)
    : context(contextIn)
{
}

// The handlers capture this, so they must be unsubscribed before the object goes.
SideToolVolumeMeasureTool::~SideToolVolumeMeasureTool()
{
    removeActors();
    if (context.eventBus) {
        for (std::uint64_t id : subscriptionIds)
            context.eventBus->unsubscribe(id);
    }
}

// Each activation starts again from the whole mesh. The actors must exist before recompute, which
// fills them but never creates them.
void SideToolVolumeMeasureTool::activate()
{
    active = true;
    boxFractions = kWholeMesh;
    updateMeshBounds();
    ensureActors();
    recompute();
}

void SideToolVolumeMeasureTool::deactivate()
{
    active = false;
    removeActors();
    if (context.eventBus) {
        context.eventBus->publish(VolumeMeasureClearedEvent {});
        context.eventBus->publish(RenderRequestedEvent {});
    }
}

void SideToolVolumeMeasureTool::registerEvents()
{
    if (eventsRegistered || !context.eventBus)
        return;
    // Set only once a bus is present, so a call without one does not count as registered, and a
    // second call cannot subscribe twice.
    eventsRegistered = true;
    EventBus& bus = *context.eventBus;
    subscriptionIds.push_back(
        bus.subscribe<VolumeMeasureBoxChangedEvent>([this](VolumeMeasureBoxChangedEvent& e) {
            if (!active)
                return;
            boxFractions = {e.xMin, e.xMax, e.yMin, e.yMax, e.zMin, e.zMax};
            recompute();
        }));
    subscriptionIds.push_back(bus.subscribe<DefaultMeshLoadedEvent>([this](DefaultMeshLoadedEvent&) {
        if (!active)
            return;
        // A new mesh resets the box, whereas a replaced surface below keeps the fractions and only
        // refits them to the new bounds.
        boxFractions = kWholeMesh;
        updateMeshBounds();
        recompute();
    }));
    subscriptionIds.push_back(
        bus.subscribe<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) {
            if (!active)
                return;
            updateMeshBounds();
            recompute();
        }));
}

bool SideToolVolumeMeasureTool::updateMeshBounds()
{
    vtkPolyData* mesh = context.defaultPolyData();
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        // Clearing the flag makes recompute look for a mesh again instead of using old bounds.
        boundsValid = false;
        return false;
    }
    mesh->GetBounds(meshBounds.data());
    boundsValid = true;
    return true;
}

void SideToolVolumeMeasureTool::ensureActors()
{
    vtkRenderer* renderer = context.sceneRenderer();
    if (!renderer)
        return;
    if (!outlineActor) {
        outlineActor = vtkSmartPointer<vtkActor>::New();
        outlineActor->GetProperty()->SetColor(0.2, 0.65, 1.0);
        outlineActor->GetProperty()->SetLineWidth(2);
        outlineActor->PickableOff();
        renderer->AddActor(outlineActor);
    }
    if (!regionActor) {
        regionActor = vtkSmartPointer<vtkActor>::New();
        regionActor->GetProperty()->SetColor(0.2, 0.65, 1.0);
        regionActor->GetProperty()->SetOpacity(1.0);
        regionActor->PickableOff();
        renderer->AddActor(regionActor);
    }
}

void SideToolVolumeMeasureTool::removeActors()
{
    // The renderer holds its own reference to each actor, so dropping the pointers alone would
    // leave them in the scene.
    if (vtkRenderer* renderer = context.sceneRenderer()) {
        if (outlineActor)
            renderer->RemoveActor(outlineActor);
        if (regionActor)
            renderer->RemoveActor(regionActor);
    }
    outlineActor = nullptr;
    regionActor = nullptr;
}

void SideToolVolumeMeasureTool::recompute()
{
    // With no usable mesh an invalid result is still published, so listeners are told that there
    // is no measurement.
    if (!boundsValid && !updateMeshBounds()) {
        if (context.eventBus)
            context.eventBus->publish(VolumeMeasurementCalculatedEvent {0, 0, false});
        return;
    }
    measuretool::Box box {};
    for (int axis = 0; axis < 3; ++axis) {
        const double low = meshBounds[2 * axis];
        const double span = meshBounds[2 * axis + 1] - low;
        // Maps a fraction to world coordinates: bounds of -20 to 60 give a span of 80, so
        // fractions 0.25 and 0.75 become 0 and 40.
        box[2 * axis] = low + span * boxFractions[2 * axis];
        box[2 * axis + 1] = low + span * boxFractions[2 * axis + 1];
    }
    const measuretool::BoxVolumeResult result
        = measuretool::measureVolumeInBox(context.defaultPolyData(), box);
    if (context.eventBus)
        context.eventBus->publish(
            VolumeMeasurementCalculatedEvent {result.volume, result.surfaceArea, result.valid});
    if (outlineActor) {
        auto outline = vtkSmartPointer<vtkOutlineSource>::New();
        outline->SetBounds(box.data());
        outline->Update();
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(outline->GetOutputPort());
        outlineActor->SetMapper(mapper);
    }
    if (regionActor) {
        // A fresh mapper replaces the last region even when the result has no clipped mesh.
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        if (result.clipped)
            mapper->SetInputData(result.clipped);
        // The region coincides with the scan's surface. This static setting applies to all
        // mappers, while the negative offsets on this one pull the region towards the camera so
        // that the two do not flicker.
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
        mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-4, -4);
        regionActor->SetMapper(mapper);
    }
    requestRender();
}

void SideToolVolumeMeasureTool::requestRender()
{
    if (context.eventBus)
        context.eventBus->publish(RenderRequestedEvent {});
}
