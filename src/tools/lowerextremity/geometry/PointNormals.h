#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

/// A new polydata with point normals: a shallow copy of `pd` when its point
/// data already has normals, otherwise vtkPolyDataNormals' output (point
/// normals only; no consistency reordering, no auto-orientation, no
/// splitting, so points and cells keep their order). Empty for a null `pd`.
/// The input is never modified.
vtkSmartPointer<vtkPolyData> withPointNormals(vtkPolyData* pd);
