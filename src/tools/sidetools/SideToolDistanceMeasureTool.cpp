/*
 * Measures a chain of picked points along the surface, with each pick wrapped in a command so that
 * it can be undone. The subscription creates the command, and the command calls addPoint() or
 * removeLastPoint(), which change the stored points, marker actors and path segments together.
 * After each change the tool publishes either the new totals or the cleared event, then renders.
 * Clearing empties the tool's own lists but doesn't touch the command history.
 */
#include "tools/sidetools/SideToolDistanceMeasureTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ICommand.h"
#include "scene/MeasureToolEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/sidetools/MeasureKernels.h"

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTubeFilter.h>

#include <cmath>
#include <memory>

namespace {

// Holds a plain pointer to the tool, which therefore has to outlive the command in the history.
// The point is stored by value, so redo adds the same position again.
class AddDistancePointCommand : public ICommand {
public:
    AddDistancePointCommand(SideToolDistanceMeasureTool* tool, const std::array<double, 3>& point)
        : tool_(tool)
        , point_(point)
    {
    }
    bool execute() override
    {
        if (tool_)
            tool_->addPoint(point_);
        // Reports success even if addPoint() had no renderer and added nothing; undo is harmless
        // then, since removeLastPoint() returns early as well.
        return true;
    }
    void undo() override
    {
        if (tool_)
            tool_->removeLastPoint();
    }
    void redo() override
    {
        if (tool_)
            tool_->addPoint(point_);
    }
    std::string typeId() const override { return "SIDE_TOOL_DISTANCE_POINT_ADD"; }

private:
    SideToolDistanceMeasureTool* tool_;
    std::array<double, 3> point_;
};

vtkSmartPointer<vtkActor> createDistancePointActor(const std::array<double, 3>& p, std::size_t index)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(p.data());
    sphere->SetRadius(0.8);
    sphere->SetThetaResolution(16);
    sphere->SetPhiResolution(16);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(sphere->GetOutputPort());
    // This is a static setting that affects all mappers, whereas the offset on the next line
    // belongs to this sphere alone.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    // Negative offsets pull the sphere towards the viewer in depth, so the scan surface it sits on
    // doesn't cover it.
    mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-66000, -66000);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    // The first point is red to mark the start of the chain; later ones share the orange of the
    // path tubes.
    if (index == 0)
        actor->GetProperty()->SetColor(0.95, 0.3, 0.3);
    else
        actor->GetProperty()->SetColor(1.0, 0.7, 0.1);
    return actor;
}

vtkSmartPointer<vtkActor> createPathTubeActor(vtkPolyData* path)
{
    // Passes a missing path on as a null actor, which addPoint() checks for.
    if (!path)
        return nullptr;
    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(path);
    tube->SetRadius(0.4);
    tube->SetNumberOfSides(16);
    tube->CappingOn();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(tube->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1.0, 0.7, 0.1);
    actor->GetProperty()->SetLineWidth(4.4f);
    return actor;
}

} // namespace

SideToolDistanceMeasureTool::SideToolDistanceMeasureTool(const MeasureToolContext& contextIn)
    : context(contextIn)
{
}

SideToolDistanceMeasureTool::~SideToolDistanceMeasureTool()
{
    if (context.eventBus) {
        for (std::uint64_t id : subscriptionIds)
            context.eventBus->unsubscribe(id);
    }
}

void SideToolDistanceMeasureTool::activate()
{
    active = true;
    clearMeasurement();
}

void SideToolDistanceMeasureTool::deactivate()
{
    active = false;
    clearMeasurement();
}

void SideToolDistanceMeasureTool::registerEvents()
{
    if (eventsRegistered || !context.eventBus)
        return;
    eventsRegistered = true;
    subscriptionIds.push_back(context.eventBus->subscribe<DistanceMeasurePointPickedEvent>(
        [this](DistanceMeasurePointPickedEvent& e) {
            // Picks flagged as perimeter are not part of this measurement. The active check
            // applies to new picks only; undo and redo reach the tool without passing through
            // here.
            if (!active || e.perimeter || !context.commandManager)
                return;
            context.commandManager->executeCommand(std::make_unique<AddDistancePointCommand>(this, e.point));
        }));
}

void SideToolDistanceMeasureTool::addPoint(const Point& p)
{
    vtkRenderer* renderer = context.sceneRenderer();
    // Returning before the point is stored keeps points and pointActors the same length.
    if (!renderer)
        return;
    points.push_back(p);
    const std::size_t n = points.size();
    if (vtkSmartPointer<vtkActor> actor = createDistancePointActor(p, n - 1)) {
        pointActors.push_back(actor);
        renderer->AddActor(actor);
    }
    if (n > 1) {
        // The point is already appended, so index n - 2 is its predecessor: with 3 points the path
        // runs from index 1 to the new one at index 2.
        const measuretool::SurfaceSegment segment
            = measuretool::computeGeodesicPath(context.defaultPolyData(), points[n - 2], p);
        // Without a path there is no tube and nothing is added to the total length.
        if (segment.path) {
            if (vtkSmartPointer<vtkActor> tube = createPathTubeActor(segment.path)) {
                renderer->AddActor(tube);
                segments.push_back({tube, segment.length});
            }
        }
    }
    // Comes after the segment is stored, so the published total includes the new path.
    publishState();
    render();
}

void SideToolDistanceMeasureTool::removeLastPoint()
{
    vtkRenderer* renderer = context.sceneRenderer();
    if (!renderer || points.empty())
        return;
    if (!pointActors.empty()) {
        renderer->RemoveActor(pointActors.back());
        pointActors.pop_back();
    }
    points.pop_back();
    if (!segments.empty()) {
        renderer->RemoveActor(segments.back().actor);
        segments.pop_back();
    }
    // Taking back the only point reports a cleared measurement rather than an update with a count
    // of zero.
    if (points.empty()) {
        if (context.eventBus)
            context.eventBus->publish(DistanceMeasureClearedEvent {});
    } else {
        publishState();
    }
    render();
}

void SideToolDistanceMeasureTool::clearMeasurement()
{
    if (vtkRenderer* renderer = context.sceneRenderer()) {
        for (const auto& actor : pointActors)
            renderer->RemoveActor(actor);
        for (const auto& segment : segments)
            renderer->RemoveActor(segment.actor);
    }
    // The lists are emptied even without a renderer. A later undo of an old pick then finds no
    // points and does nothing.
    points.clear();
    pointActors.clear();
    segments.clear();
    if (context.eventBus)
        context.eventBus->publish(DistanceMeasureClearedEvent {});
    render();
}

void SideToolDistanceMeasureTool::publishState()
{
    if (!context.eventBus)
        return;
    DistanceMeasurementUpdatedEvent event;
    event.pointCount = static_cast<int>(points.size());
    if (!segments.empty()) {
        double total = 0;
        for (const auto& segment : segments)
            total += segment.length;
        event.surfaceLength = total;
    }
    if (points.size() >= 2) {
        // Only the first and last points count here, not the ones between. From (0, 0, 0) to (3,
        // 4, 0) the chords are YZ 4, XZ 3 and XY 5.
        const double dx = points.back()[0] - points.front()[0];
        const double dy = points.back()[1] - points.front()[1];
        const double dz = points.back()[2] - points.front()[2];
        event.chordYZ = std::sqrt(dy * dy + dz * dz);
        event.chordXZ = std::sqrt(dx * dx + dz * dz);
        event.chordXY = std::sqrt(dx * dx + dy * dy);
    }
    context.eventBus->publish(event);
}

void SideToolDistanceMeasureTool::render()
{
    if (vtkRenderWindow* window = context.window())
        window->Render();
}
