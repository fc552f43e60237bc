#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

/// Name of the per-cell unsigned char array that tells the parts of an
/// extended socket apart: 0 for cells of the limb surface, 1 for cells of an
/// added anchor block or connection shell.
inline constexpr const char* kAnchorExtensionPartArray = "AnchorExtensionPart";

/// A new polydata that shallow-copies `input` and, when its cell data has no
/// array named "AnchorExtensionPart", gets one (one component, one value per
/// cell, all equal to `value`). An existing array is kept unchanged, so the
/// tags of an earlier extension survive. The input is never modified. An
/// empty polydata for a null input.
vtkSmartPointer<vtkPolyData> tagAnchorExtensionPart(vtkPolyData* input, unsigned char value);
