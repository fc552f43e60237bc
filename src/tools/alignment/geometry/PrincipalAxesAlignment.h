#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

/// Options of the principal-axis alignment.
struct PrincipalAxisAlignOptions {
    /// After the principal-axis rotation, turn the surface 180° about the X
    /// direction when its lower end is the wider one (limb scans: the open
    /// proximal end goes up).
    bool widerEndUp = false;
};

/// Turns `polyData` in place about the centroid of its points so that the
/// direction of largest spread lies along +Z, the second along +X and the
/// third along +Y (sample covariance, Jacobi eigen solver). A pure rotation:
/// the centroid stays put and the surface is never mirrored; point and cell
/// normals turn with it.
///
/// Leaves the polydata untouched for null input, fewer than four points,
/// points that are not usable (geom::pointsUsable: a NaN or infinite
/// coordinate, one beyond 10 km, a box over 10 m), a non-positive second or third spread, or axes
/// that are not defined because two spreads differ by less than 5 %. With
/// `widerEndUp`, the aligned surface is then turned end over end about the
/// line parallel to X through the mean y and z when `isBottomEndWider`.
/// Millimetres in, millimetres out. Any thread; no shared state.
void alignToPrincipalAxes(const PrincipalAxisAlignOptions& options, vtkSmartPointer<vtkPolyData> polyData);

/// For a surface already aligned with its main axis along Z: whether the
/// points in the lowest fifth of its height lie more than 3 % farther (on
/// average) from the vertical line through the mean x and y than those in
/// the highest fifth. False for null input, fewer than 100 points, points
/// that are not usable (geom::pointsUsable), zero height or an empty band.
bool isBottomEndWider(vtkPolyData* polyData);
