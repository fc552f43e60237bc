/*
 * Draws the latest angle measurement as a flat triangle and takes it away when the measurement is
 * cleared. A result event builds a small VTK pipeline and asks the viewport to add its actor; a
 * clear event asks it to remove that same actor. The actor pointer kept here links the two
 * requests.
 */
#include "scene/AngleResultVisualizationHandler.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTriangle.h>

#include "core/EventBus.h"
#include "scene/SceneEvents.h"

// The subscribed lambdas capture this, so they come off the bus before the members they use go
// away.
AngleResultVisualizationHandler::~AngleResultVisualizationHandler()
{
    if (bus_) {
        for (std::uint64_t id : subscriptionIds_)
            bus_->unsubscribe(id);
    }
    subscriptionIds_.clear();
    triangleActor_ = nullptr;
}

void AngleResultVisualizationHandler::registerEvents(EventBus& bus)
{
    if (registered_)
        return;
    registered_ = true;
    bus_ = &bus;
    subscriptionIds_.push_back(bus.subscribe<AngleMeasureCalculatedEvent>(
        [this](AngleMeasureCalculatedEvent& e) { showResult(e); }, EventBus::SubscriptionLifetime::Workspace));
    subscriptionIds_.push_back(bus.subscribe<AngleMeasureClearedEvent>(
        [this](AngleMeasureClearedEvent&) { clear(); }, EventBus::SubscriptionLifetime::Workspace));
}

void AngleResultVisualizationHandler::clear()
{
    // Publishing the removal could lead back here; the flag makes a nested call return at once.
    if (clearing_)
        return;
    clearing_ = true;
    if (bus_ && triangleActor_) {
        bus_->publish(PropRemoveRequestedEvent{triangleActor_});
        triangleActor_ = nullptr;
    }
    hasResult_ = false;
    clearing_ = false;
}

void AngleResultVisualizationHandler::showResult(const AngleMeasureCalculatedEvent& e)
{
    // Must run before triangleActor_ is overwritten, or the old triangle could no longer be named
    // in a removal request and would stay in view.
    clear();
    lastResult_ = e;
    hasResult_ = true;

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(e.pointA.data());
    points->InsertNextPoint(e.vertex.data());
    points->InsertNextPoint(e.pointC.data());
    auto triangle = vtkSmartPointer<vtkTriangle>::New();
    for (vtkIdType i = 0; i < 3; ++i)
        triangle->GetPointIds()->SetId(i, i);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->InsertNextCell(triangle);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetPolys(polys);

    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyData);
    // Polygon offset (a process-wide VTK setting) pulls the triangle in front
    // of the mesh surface it lies on.
    vtkMapper::SetResolveCoincidentTopology(1);
    mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-66000, -66000);

    triangleActor_ = vtkSmartPointer<vtkActor>::New();
    triangleActor_->SetMapper(mapper);
    vtkProperty* property = triangleActor_->GetProperty();
    property->SetColor(0.0, 0.75, 0.3);
    property->SetOpacity(0.25);
    // Without lighting the triangle shows the same green from whichever side it is seen.
    property->LightingOff();

    if (bus_)
        bus_->publish(PropAddRequestedEvent{triangleActor_});
}
