#pragma once

class Mesh;
class vtkPolyData;
class vtkTransform;
struct BodyPreviewLayer;
struct BodyPreviewSync;

// Rigid transforms baked into geometry in place, shared by the tools and
// commands that move the scan. The polydata object stays the same (its
// contents are replaced), so mappers and renderers keep working with it.
// Main thread only.

/// Runs `polyData` through a vtkTransformPolyDataFilter with `transform`,
/// deep-copies the result back and marks the polydata modified. Nothing for a
/// null polydata or transform.
void transformPolyDataInPlace(vtkPolyData* polyData, vtkTransform* transform);

/// Transforms the mesh's polydata in place and marks its mapper modified.
/// Nothing for a null transform or a mesh without polydata.
void applyTransformToMesh(Mesh& mesh, vtkTransform* transform);
/// The same for the body preview layer's polydata and mapper.
void applyTransformToMesh(BodyPreviewLayer& layer, vtkTransform* transform);

/// When the layer and the transform are set and the layer is active with a
/// polydata: `sync.before` = a deep copy of the layer's polydata, the layer is
/// transformed in place, `sync.after` = a deep copy of the result. Otherwise
/// nothing (the sync keeps what it held).
void applyTransformWithSnapshots(BodyPreviewSync& sync, BodyPreviewLayer* layer, vtkTransform* transform);
