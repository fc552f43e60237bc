#include "scene/Mesh.h"

#include "scene/Attachment.h"

#include <vtkProperty.h>

#include <utility>

Mesh::Mesh(vtkSmartPointer<vtkPolyData> polyDataIn,
           vtkSmartPointer<vtkPolyDataMapper> mapperIn,
           vtkSmartPointer<vtkActor> actorIn)
    : polyData(polyDataIn ? std::move(polyDataIn) : vtkSmartPointer<vtkPolyData>::New()),
      mapper(mapperIn ? std::move(mapperIn) : vtkSmartPointer<vtkPolyDataMapper>::New()),
      actor(actorIn ? std::move(actorIn) : vtkSmartPointer<vtkActor>::New())
{
    mapper->SetInputData(polyData);
    actor->SetMapper(mapper);
}

Mesh::Mesh(const Mesh& other)
    : polyData(vtkSmartPointer<vtkPolyData>::New()),
      mapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
      actor(vtkSmartPointer<vtkActor>::New()),
      volumeApplied(other.volumeApplied)
{
    // The public fields may have been cleared by a caller; a copy of such a
    // mesh still gets complete objects of its own.
    if (other.polyData)
        polyData->DeepCopy(other.polyData);
    mapper->SetInputData(polyData);
    if (other.mapper) {
        mapper->SetScalarVisibility(other.mapper->GetScalarVisibility());
        mapper->SetScalarMode(other.mapper->GetScalarMode());
        mapper->SetColorMode(other.mapper->GetColorMode());
    }
    actor->SetMapper(mapper);
    if (other.actor) {
        actor->GetProperty()->DeepCopy(other.actor->GetProperty());
        actor->SetPosition(other.actor->GetPosition());
        actor->SetOrientation(other.actor->GetOrientation());
        actor->SetScale(other.actor->GetScale());
    }
}

Mesh::~Mesh() = default;

void Mesh::replacePolyData(vtkPolyData* source)
{
    if (!source)
        return;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(source);
    polyData = copy;
    if (mapper) {
        mapper->SetInputData(polyData);
        mapper->Modified();
    }
}

vtkSmartPointer<vtkPolyData> deepCopyPolyData(vtkSmartPointer<vtkPolyData> source)
{
    if (!source)
        return nullptr;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(source);
    return copy;
}
