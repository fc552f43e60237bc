/*
 * Bakes a transform into vertex data. Both applyTransformToMesh overloads go through
 * transformPolyDataInPlace and then touch the mapper, and applyTransformWithSnapshots wraps the
 * layer version in two copies.
 */
#include "tools/lowerextremity/ApplyTransformToMesh.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "scene/Mesh.h"
#include "tools/alignment/BodyPreviewSync.h"
#include "viewport/BodyPreviewLayer.h"

void transformPolyDataInPlace(vtkPolyData* polyData, vtkTransform* transform)
{
    if (!polyData || !transform)
        return;
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(polyData);
    filter->SetTransform(transform);
    filter->Update();
    // The result becomes the input of the next call, so transforms add up: two calls with a 5 mm
    // shift move the surface 10 mm.
    polyData->DeepCopy(filter->GetOutput());
    polyData->Modified();
}

void applyTransformToMesh(Mesh& mesh, vtkTransform* transform)
{
    if (!transform || !mesh.polyData)
        return;
    transformPolyDataInPlace(mesh.polyData, transform);
    if (mesh.mapper)
        mesh.mapper->Modified();
}

void applyTransformToMesh(BodyPreviewLayer& layer, vtkTransform* transform)
{
    if (!transform || !layer.polyData)
        return;
    transformPolyDataInPlace(layer.polyData, transform);
    if (layer.mapper)
        layer.mapper->Modified();
}

void applyTransformWithSnapshots(BodyPreviewSync& sync, BodyPreviewLayer* layer, vtkTransform* transform)
{
    if (!layer || !transform || !layer->active || !layer->polyData)
        return;
    // This copy must come before the transform, which overwrites the layer's points.
    sync.before = deepCopyPolyData(layer->polyData);
    applyTransformToMesh(*layer, transform);
    sync.after = deepCopyPolyData(layer->polyData);
}
