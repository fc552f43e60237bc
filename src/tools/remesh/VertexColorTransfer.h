#pragma once

class vtkPolyData;
class vtkStaticCellLocator;

namespace remesh_detail {

/// Carries the colour array of `source` over to `result`: the source's active
/// point scalars when they are a 3- or 4-component vtkUnsignedCharArray, else
/// its first such point array. Each result point takes the colour interpolated
/// at its closest point on the source (the locator must be built on `source`).
/// The new array keeps the source's name ("RGB"/"RGBA" when nameless) and is
/// made the active scalars only when the source array was. Does nothing
/// without a usable array, result or locator. Runs its loop on oneTBB.
/// Whether `source` has a colour array that `transferVertexColors` would carry over.
bool hasTransferableColors(vtkPolyData* source);

void transferVertexColors(vtkPolyData* source, vtkPolyData* result, vtkStaticCellLocator* locator);

} // namespace remesh_detail
