/*
 * Turns a slice contour into a red tube actor and keeps such layers in a map by slice id. The
 * constructor wires polydata, mapper and actor, then setContour() swaps in tube geometry or an
 * empty polydata and applyStyle() sets the surface look. Adding the actor to a renderer is left to
 * the caller, while clearHeadLayers() takes the actors out again.
 */
#include "scene/HeadLayer.h"

#include <vtkMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTubeFilter.h>

HeadLayer::HeadLayer(vtkPolyData* contour, double zIn)
    : polyData(vtkSmartPointer<vtkPolyData>::New())
    , mapper(vtkSmartPointer<vtkPolyDataMapper>::New())
    , actor(vtkSmartPointer<vtkActor>::New())
    , z(zIn)
{
    mapper->SetInputData(polyData);
    actor->SetMapper(mapper);
    setContour(contour);
    applyStyle();
}

void HeadLayer::setContour(vtkPolyData* contour)
{
    if (contour && contour->GetNumberOfPoints() > 1) {
        auto tube = vtkSmartPointer<vtkTubeFilter>::New();
        tube->SetInputData(contour);
        tube->SetRadius(tubeRadius);
        tube->SetNumberOfSides(12);
        tube->CappingOn();
        tube->SetVaryRadiusToVaryRadiusOff();
        // The output is taken over as plain data with no pipeline link, so the filter must run
        // here; later edits of the contour need another setContour().
        tube->Update();
        polyData = tube->GetOutput();
        mapper->SetInputData(polyData);
        // Otherwise scalars carried by the contour could override the red of applyStyle().
        mapper->ScalarVisibilityOff();
        // A static VTK setting: it applies to the other mappers of the process too.
        vtkMapper::SetResolveCoincidentTopology(VTK_RESOLVE_POLYGON_OFFSET);
        return;
    }
    polyData = vtkSmartPointer<vtkPolyData>::New();
    mapper->SetInputData(polyData);
}

void HeadLayer::applyStyle()
{
    actor->PickableOff();
    vtkProperty* property = actor->GetProperty();
    property->SetColor(1.0, 0.05, 0.05);
    property->SetOpacity(1.0);
    property->SetAmbient(0.55);
    property->SetDiffuse(0.45);
    property->SetSpecular(0.05);
    property->LightingOn();
    property->BackfaceCullingOff();
    property->SetRepresentationToSurface();
}

std::shared_ptr<HeadLayer> storeHeadLayer(HeadLayerMap& layers, int sliceId, vtkPolyData* contour, double z)
{
    auto layer = std::make_shared<HeadLayer>(contour, z);
    layers[sliceId] = layer;
    return layer;
}

bool eraseHeadLayer(HeadLayerMap& layers, int sliceId)
{
    return layers.erase(sliceId) > 0;
}

void clearHeadLayers(HeadLayerMap& layers, vtkRenderer* renderer)
{
    if (renderer) {
        for (const auto& [id, layer] : layers) {
            if (layer && layer->actor)
                renderer->RemoveActor(layer->actor);
        }
    }
    layers.clear();
}
