#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>

class vtkPolyData;

/// Input preparation of the isotropic remesh kernel.
namespace remesh_detail {

/// Deep copy of `input` (the kernel's result on its early exits).
vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* input);

/// The input itself (through a shallow copy, so cell caches are never built on
/// the caller's object) when it holds triangles only, else its triangulation
/// without vertex and line cells. Null when triangulation leaves no cell.
vtkSmartPointer<vtkPolyData> triangleInput(vtkPolyData* input);

/// Mean edge length of a sample of about 4,000 triangles when at least 100
/// sampled edges are close to one length (coefficient of variation below
/// 0.18); 0 otherwise.
double uniformMeanEdge(vtkPolyData* mesh);

/// Iterations actually run for `requested` on a mesh of `triangles`: exactly 1
/// above 1,000,000; at most 1 above 200,000; at most 2 above 80,000.
int iterationsFor(int requested, std::int64_t triangles);

} // namespace remesh_detail
