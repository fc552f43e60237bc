/*
 * Fills and empties the preview overlay; build passes through clear, so a layer has at most one
 * actor at a time.
 */
#include "viewport/BodyPreviewLayer.h"

#include <vtkProperty.h>
#include <vtkRenderer.h>

void BodyPreviewLayer::build(vtkPolyData* source, vtkRenderer* renderer)
{
    if (!source || !renderer)
        return;
    // Must precede the assignments below: once `actor` is overwritten, the old one could no longer
    // be removed from the renderer.
    clear(renderer);
    polyData = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy, so that moving the preview's points leaves the source mesh as it is.
    polyData->DeepCopy(source);
    mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyData);
    mapper->ScalarVisibilityOff();
    actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* property = actor->GetProperty();
    property->SetRepresentationToSurface();
    property->SetColor(0.92, 0.82, 0.76);
    property->SetOpacity(0.55);
    property->SetAmbient(0.35);
    property->SetDiffuse(0.65);
    property->SetSpecular(0.1);
    property->SetSpecularPower(30.0);
    actor->PickableOff();
    actor->DragableOff();
    actor->VisibilityOff();
    renderer->AddActor(actor);
    active = true;
    visible = false;
}

void BodyPreviewLayer::clear(vtkRenderer* renderer)
{
    if (renderer && actor)
        renderer->RemoveActor(actor);
    polyData = nullptr;
    mapper = nullptr;
    actor = nullptr;
    active = false;
    visible = false;
}
