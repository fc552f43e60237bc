/*
 * Collects picked points until three define an angle, then publishes the angles with the points
 * they came from. A pick arrives through the event bus, is stored, gets a marker, and from the
 * second point on also gets a leg to its predecessor. The markers and lines live in handlers of
 * the mesh module, while their actors have to be added to and removed from the renderer here.
 * clearMeasurement() is the common reset for switching the tool and for starting over.
 */
#include "tools/sidetools/SideToolAngleMeasureTool.h"

#include "core/EventBus.h"
#include "scene/AngleMeasureEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/SideToolAngleToolLineHandler.h"
#include "scene/SideToolAngleToolMarkerHandler.h"
#include "scene/ToolClickEvents.h"
#include "tools/sidetools/MeasureKernels.h"

#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

namespace {

void renderAngleView(const MeasureToolContext& context)
{
    if (vtkRenderWindow* window = context.window())
        window->Render();
}

} // namespace

SideToolAngleMeasureTool::SideToolAngleMeasureTool(const MeasureToolContext& contextIn)
    : context(contextIn)
{
}

SideToolAngleMeasureTool::~SideToolAngleMeasureTool()
{
    if (context.eventBus) {
        for (std::uint64_t id : subscriptionIds)
            context.eventBus->unsubscribe(id);
    }
}

void SideToolAngleMeasureTool::activate()
{
    active = true;
    clearMeasurement();
}

void SideToolAngleMeasureTool::deactivate()
{
    active = false;
    clearMeasurement();
}

void SideToolAngleMeasureTool::registerEvents()
{
    if (eventsRegistered || !context.eventBus)
        return;
    eventsRegistered = true;
    subscriptionIds.push_back(
        context.eventBus->subscribe<AngleMeasurePointPickedEvent>([this](AngleMeasurePointPickedEvent& e) {
            // The active check sits in the subscription; onPointPicked() itself accepts a point in
            // any state.
            if (active)
                onPointPicked(e.point);
        }));
}

void SideToolAngleMeasureTool::onPointPicked(const Point& position)
{
    // A fourth pick clears the finished three first and so becomes index 0 of the next
    // measurement.
    if (points.size() >= 3)
        clearMeasurement();
    points.push_back(position);
    const int index = static_cast<int>(points.size()) - 1;
    IMeshModule* module = context.meshModule;
    vtkRenderer* renderer = context.sceneRenderer();
    if (auto* markers = module ? module->getSideToolAngleToolMarkerHandler() : nullptr) {
        markers->addMarker(index, position[0], position[1], position[2]);
        // The new marker is looked up by its point index, so its position in the handler's list
        // doesn't matter.
        for (const auto& marker : markers->markers) {
            if (marker && marker->pointIndex == index && marker->mesh && marker->mesh->actor && renderer)
                renderer->AddActor(marker->mesh->actor);
        }
    }
    if (points.size() == 2)
        drawLeg(points[0], points[1]);
    if (points.size() == 3) {
        drawLeg(points[1], points[2]);
        publishResult();
    }
    renderAngleView(context);
}

void SideToolAngleMeasureTool::drawLeg(const Point& p, const Point& q)
{
    auto* lines = context.meshModule ? context.meshModule->getSideToolAngleToolLineHandler() : nullptr;
    if (!lines)
        return;
    lines->addLine(p, q);
    // Relies on addLine() having put the new leg at the end of the list.
    const auto& line = lines->lines.back();
    vtkRenderer* renderer = context.sceneRenderer();
    if (!line || !line->mesh || !line->mesh->actor || !renderer)
        return;
    renderer->AddActor(line->mesh->actor);
    line->mesh->actor->GetProperty()->SetColor(1.0, 1.0, 0.0);
    line->mesh->actor->GetProperty()->SetLineWidth(2);
}

void SideToolAngleMeasureTool::publishResult()
{
    if (points.size() != 3 || !context.eventBus)
        return;
    // The argument order matters: the second pick is the vertex, and the event's fields below
    // follow the same order.
    const measuretool::AngleSet angles = measuretool::computeAngles(points[0], points[1], points[2]);
    AngleMeasureCalculatedEvent event;
    event.angle3d = angles.angle3d;
    event.angleXY = angles.angleXY;
    event.angleYZ = angles.angleYZ;
    event.angleXZ = angles.angleXZ;
    event.pointA = points[0];
    event.vertex = points[1];
    event.pointC = points[2];
    context.eventBus->publish(event);
}

void SideToolAngleMeasureTool::clearMeasurement()
{
    // Publishing the cleared event or rendering can lead back here through a subscriber; the flag
    // turns such a nested call into a no-op.
    if (clearing)
        return;
    clearing = true;
    points.clear();
    IMeshModule* module = context.meshModule;
    vtkRenderer* renderer = context.sceneRenderer();
    if (auto* markers = module ? module->getSideToolAngleToolMarkerHandler() : nullptr) {
        // The actors leave the renderer while the handler still lists them; once the markers are
        // removed there would be no pointer left to find them by.
        if (renderer) {
            for (const auto& marker : markers->markers) {
                if (marker && marker->mesh && marker->mesh->actor)
                    renderer->RemoveActor(marker->mesh->actor);
            }
        }
        for (int index = 0; index < 3; ++index)
            markers->removeMarker(index);
    }
    if (auto* lines = module ? module->getSideToolAngleToolLineHandler() : nullptr) {
        if (renderer) {
            for (const auto& line : lines->lines) {
                if (line && line->mesh && line->mesh->actor)
                    renderer->RemoveActor(line->mesh->actor);
            }
        }
        lines->lines.clear();
    }
    // Sent after the points and lines are gone, so a subscriber that reads pickedPoints() sees an
    // empty list.
    if (context.eventBus)
        context.eventBus->publish(AngleMeasureClearedEvent {});
    renderAngleView(context);
    clearing = false;
}
