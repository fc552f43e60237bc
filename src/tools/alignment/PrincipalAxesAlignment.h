#pragma once

class vtkPolyData;

/// Options of the principal-axes import alignment.
struct PrincipalAxesOptions {
    /// After the alignment, turn the scan 180° about x when its lower end is
    /// the wider one, so that the wider end points up (+z). Used for limb
    /// sockets, whose open proximal end is the wide one.
    bool widerEndUp = false;
};

/// Turns `polyData` in place about its centroid so that its principal axes
/// (eigenvectors of the point covariance) lie along the world axes: the axis
/// of largest spread along z, the second along x, the smallest along y. Each
/// axis keeps the side of the world axis it replaces, so a scan that is
/// already close to upright is not flipped; the frame stays right-handed.
///
/// The wider end is judged from the mean distance to the long axis of the
/// points in the lowest and highest fifth of the height.
///
/// Returns false and leaves the polydata untouched for null input, fewer than
/// four points, non-finite coordinates or a degenerate spread (all points on
/// one line). Millimetres in, millimetres out. Any thread; no shared state.
bool alignToPrincipalAxes(const PrincipalAxesOptions& options, vtkPolyData* polyData);
