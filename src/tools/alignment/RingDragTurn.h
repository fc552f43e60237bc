#pragma once

#include <vtkSmartPointer.h>
#include <vtkTransform.h>

class vtkProp3D;

// Small shared steps of the alignment tools' ring drags. Main thread only.
namespace ringdrag {

/// The linear drag rule: half a degree per pixel of (dx + dy); 0 for moves
/// below `minimumDegrees`; clamped to +-45° per step.
double linearStep(int dx, int dy, double minimumDegrees);

/// A new transform: `actor`'s current user matrix (identity without one)
/// followed by a turn of `degrees` about world axis `axis` (0..2) through
/// `centre`. Null for a null actor or another axis.
vtkSmartPointer<vtkTransform> turnedUserTransform(vtkProp3D* actor, int axis, double degrees, const double centre[3]);

/// Centre of `actor`'s bounds (including its user transform); false for a
/// null actor or empty bounds.
bool boundsCentre(vtkProp3D* actor, double centre[3]);

} // namespace ringdrag
