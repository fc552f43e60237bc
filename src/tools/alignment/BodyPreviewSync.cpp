/*
 * Keeps the body preview in step with an alignment by transforming its points and copying
 * snapshots back. Both functions write into the layer's existing polydata instead of replacing the
 * object, so whoever holds that pointer sees the change.
 */
#include "tools/alignment/BodyPreviewSync.h"

#include <vtkMatrix4x4.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "scene/Mesh.h"
#include "viewport/BodyPreviewLayer.h"

void transformPolyDataByMatrix(BodyPreviewSync& snapshots, BodyPreviewLayer* layer, vtkMatrix4x4* matrix)
{
    if (!matrix)
        return;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(matrix);
    if (!layer || !layer->active || !layer->polyData)
        return;
    // Taken before the filter result is written back, as the layer's points are overwritten below.
    snapshots.before = deepCopyPolyData(layer->polyData);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(layer->polyData);
    filter->SetTransform(transform);
    filter->Update();
    layer->polyData->DeepCopy(filter->GetOutput());
    layer->polyData->Modified();
    // Marks the mapper as changed too, so that the next render picks up the new points.
    if (layer->mapper)
        layer->mapper->Modified();
    snapshots.after = deepCopyPolyData(layer->polyData);
}

void restoreBodyPreview(BodyPreviewLayer* layer, vtkPolyData* snapshot)
{
    if (!layer || !snapshot || !layer->active || !layer->polyData)
        return;
    layer->polyData->DeepCopy(snapshot);
    layer->polyData->Modified();
    if (layer->mapper)
        layer->mapper->Modified();
}
