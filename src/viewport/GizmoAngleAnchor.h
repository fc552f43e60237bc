#pragma once

class vtkRenderer;

/// Where the typed-angle box goes for a gizmo centred at world point
/// `centre`: horizontally at the projected centre, vertically at the
/// projection of the centre moved `offset` world units along the camera's
/// view-up. Display pixels, rounded to the nearest integer. False, with
/// `x` and `y` untouched, without a renderer or camera or for a projection
/// that is not finite. Main thread only.
bool gizmoAngleInputScreenAnchor(vtkRenderer* renderer, const double centre[3], int& x, int& y, double offset);

/// The world ray under display point (`x`, `y`) of `renderer`: `origin` on
/// the near plane (display depth 0) and the unit `direction` towards the far
/// plane (depth 1; the zero vector when both coincide). False, with the
/// outputs untouched, without a renderer or when either homogeneous point has
/// |w| < 1e-10. Main thread only.
bool displayPointRay(vtkRenderer* renderer, double x, double y, double origin[3], double direction[3]);
