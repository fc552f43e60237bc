/*
 * Builds the tube that stands for a ring in the scene, and recolours it together with its labels.
 * Both constructors end in buildTube, so a ring gets its tube once, from the points it holds then;
 * changing the points later does not reshape the tube. Colouring acts on the finished actor
 * directly but reaches labels through the event bus, by name.
 */
#include "scene/Ring.h"

#include "core/EventBus.h"
#include "scene/Attachment.h"
#include "scene/Mesh.h"
#include "scene/RingEvents.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkTubeFilter.h>

#include <string>
#include <utility>

// cutPoints is declared before points, so it copies the outline before points moves it away. With
// the declarations swapped, cutPoints would start empty.
Ring::Ring(std::vector<Point> outline, double tubeRadiusMm, double perimeter)
    : cutPoints(outline),
      points(std::move(outline)),
      tubeRadius(tubeRadiusMm),
      initialPerimeter(perimeter)
{
    visual = buildTube(points, tubeRadius);
}

Ring::Ring(const Ring& other)
    : constrictionPercent(other.constrictionPercent),
      constrictionApplied(other.constrictionApplied),
      cutPoints(other.cutPoints),
      points(other.points),
      tubeRadius(other.tubeRadius),
      initialPerimeter(other.initialPerimeter)
{
    visual = buildTube(points.empty() ? cutPoints : points, tubeRadius);
}

Ring::~Ring() = default;

std::shared_ptr<Mesh> Ring::buildTube(const std::vector<Point>& loop, double radius)
{
    if (loop.size() < 3)
        return nullptr;

    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetNumberOfPoints(static_cast<vtkIdType>(loop.size()));
    for (std::size_t i = 0; i < loop.size(); ++i)
        pts->SetPoint(static_cast<vtkIdType>(i), loop[i].data());

    // One closed polyline: 0, 1, ..., n-1, 0.
    auto ids = vtkSmartPointer<vtkIdList>::New();
    // One id more than there are points: a three-point loop becomes 0, 1, 2, 0, closing the line
    // without a duplicate point.
    ids->SetNumberOfIds(static_cast<vtkIdType>(loop.size() + 1));
    for (std::size_t i = 0; i < loop.size(); ++i)
        ids->SetId(static_cast<vtkIdType>(i), static_cast<vtkIdType>(i));
    ids->SetId(static_cast<vtkIdType>(loop.size()), 0);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(ids);

    auto line = vtkSmartPointer<vtkPolyData>::New();
    line->SetPoints(pts);
    line->SetLines(lines);

    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(line);
    tube->SetNumberOfSides(32);
    tube->SetRadius(radius);
    tube->CappingOff();
    tube->Update();

    auto geometry = vtkSmartPointer<vtkPolyData>::New();
    geometry->ShallowCopy(tube->GetOutput());
    auto mesh = std::make_shared<Mesh>(geometry, nullptr, nullptr);
    vtkProperty* property = mesh->actor->GetProperty();
    property->SetColor(0.1, 0.4, 1.0);
    property->SetOpacity(0.8);
    property->SetSpecular(0.3);
    property->SetSpecularPower(10.0);
    return mesh;
}

void Ring::applySelectionColour(Ring& ring, bool selected)
{
    std::array<double, 3> colour{0.1, 0.4, 1.0};
    // Selection wins over constriction. The orange depends on the percentage alone, so it also
    // shows for a percentage not yet applied to the mesh.
    if (selected)
        colour = {0.1, 1.0, 0.4};
    else if (ring.constrictionPercent > 0.0)
        colour = {1.0, 0.4, 0.1};
    if (!ring.visual)
        return;
    if (ring.visual->actor)
        ring.visual->actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    auto bus = EventBus::GetInstance();
    if (!bus)
        return;
    // Attachments other than ring labels may hang on the visual; the name test leaves their colour
    // alone.
    for (const auto& attachment : ring.visual->attachments) {
        if (!attachment)
            continue;
        const std::string name = attachment->getName();
        if (name.find("RingLabel_") != std::string::npos)
            bus->publish(LabelColorChangeRequestedEvent{name, colour[0], colour[1], colour[2]});
    }
}
