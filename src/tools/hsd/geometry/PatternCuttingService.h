#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class vtkPolyData;

/// One opening of a pattern (mm, in the mesh's frame).
struct PatternPoint {
    std::array<double, 3> position {0.0, 0.0, 0.0}; ///< centre, normally on the surface
    std::array<double, 3> normal {0.0, 0.0, 1.0}; ///< opening axis; any length; below 1e-9 means +Z
    double radius = -1.0; ///< > 0: circular opening of this radius; <= 0: the call's radiusU, radiusV
};

/// Outline of the openings of one cut; the value is the side count. Any value
/// >= 3 is a regular polygon with that many sides; 2 and negative values act
/// like Circle.
enum class PatternShape : int {
    Circle = 0, ///< 128 sides
    AdaptiveCircle = 1, ///< side count from a 0.15 mm chord tolerance (32 … 128)
    Triangle = 3,
    Square = 4,
    Hexagon = 6,
};

/// Frame of an opening's plane: u, v (unit, u × v = n^) for the unit axis
/// n^ of `normal` (+Z when its length is below 1e-9): a = (0,1,0) when
/// |n^x| > 0.9, else (1,0,0); u = normalize(a x n^); v = n^ x u.
struct PatternFrame {
    std::array<double, 3> n {0.0, 0.0, 1.0};
    std::array<double, 3> u {1.0, 0.0, 0.0};
    std::array<double, 3> v {0.0, 1.0, 0.0};
};
PatternFrame patternFrame(const std::array<double, 3>& normal);

/// The n vertices of an opening's outline: vertex k = center + ru cos(2 pi k/n) u
/// + rv sin(2 pi k/n) v, in the frame (u, v, n^) of `normal` (a = (0,1,0) when
/// |n^x| > 0.9, else (1,0,0); u = normalize(a x n^); v = n^ x u). Empty for n <= 0.
std::vector<std::array<double, 3>> patternOutline(
    const std::array<double, 3>& center, const std::array<double, 3>& normal, int n, double ru, double rv);

/// Cuts a pattern of openings out of a surface: the openings become one
/// implicit field (negative inside an opening's prism: its outline extruded
/// +-max(ru, rv) along its axis), the mesh is refined along the field's zero
/// level (clipMeshByField), the field is evaluated at every point on worker
/// threads and the mesh is clipped at -0.01 x s (s = (radiusU + radiusV) / 2),
/// with every field value within 0.005 x s of that level first moved to
/// 0.005 x s on its own side (so that the clip makes no new point next to a
/// corner: the outline moves by at most that much);
/// edges shorter than 0.005 x s near the openings' outlines (field at most
/// 0.02 x s) are then collapsed; two close points that share no edge, and
/// every point elsewhere (a trimmed rim, the corners of earlier cuts), are
/// kept. Overlapping openings are cut
/// as one. The surface gets open holes; no walls are built.
///
/// Stateless: `cut` reads nothing of its object, so any instance will do; it
/// runs on the caller's thread (a tool worker) and starts up to 12 threads.
class PatternCuttingService {
public:
    /// - mesh: the surface to cut; never modified (a triangulated copy is cut).
    /// - points: the openings.
    /// - radiusU, radiusV: default semi-axes (mm) for openings without a radius.
    /// - refineLength: edge length wanted along the borders (mm); <= 0 picks half
    ///   the smallest opening size.
    /// - shape: outline of every opening.
    /// - progress: may be empty; receives 5, 20, 40, 70, 85, 95 on the calling thread.
    /// - cancel: may be null; checked after each progress report and polled in
    ///   the long loops every 65,536 items.
    ///
    /// Returns the cut mesh (points and triangles only, no arrays), the very
    /// same `mesh` object when `mesh` is null or `points` is empty, or null
    /// when cancelled, when VTK failed, or for a mesh with a non-finite point
    /// or out of scale (geom::pointsUsable), a non-finite opening, radius or
    /// length, or a negative default semi-axis. Every cell of the result is a triangle of three distinct points.
    vtkSmartPointer<vtkPolyData> cut(vtkSmartPointer<vtkPolyData> mesh,
        const std::vector<PatternPoint>& points, double radiusU, double radiusV, double refineLength,
        PatternShape shape, std::function<void(int)> progress, const std::atomic<bool>* cancel) const;
};
