#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

struct BodyPreviewLayer;
class vtkMatrix4x4;

/// Snapshots of the viewport's body preview layer around one transform that
/// an alignment command applied to it; undo copies `before` back, redo `after`.
/// Null when not taken (the layer was inactive or empty).
struct BodyPreviewSync {
    vtkSmartPointer<vtkPolyData> before;
    vtkSmartPointer<vtkPolyData> after;
};

/// Transforms the body preview layer in place by `matrix` and records the
/// layer's polydata before and after in `snapshots`. Nothing happens for a
/// null matrix; the snapshots stay as they are when the layer is null,
/// inactive or has no polydata. Main thread only.
void transformPolyDataByMatrix(BodyPreviewSync& snapshots, BodyPreviewLayer* layer, vtkMatrix4x4* matrix);

/// Copies `snapshot` into the layer's polydata (marking it and the layer's
/// mapper modified) when the layer exists, is active and has a polydata and
/// the snapshot is set; otherwise nothing. Main thread only.
void restoreBodyPreview(BodyPreviewLayer* layer, vtkPolyData* snapshot);
