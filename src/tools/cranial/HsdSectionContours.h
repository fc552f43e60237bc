#pragma once

#include "tools/cranial/CranialEvents.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

class vtkPlane;
class vtkPolyData;

/// Outlines of the helmet design scene's layers on the slice planes, as 2D
/// polylines for the cross-section panel. Stateless; any thread as long as
/// nobody modifies the inputs. Millimetres.
namespace hsdsections {

/// Layer ids without a scene mesh.
inline constexpr int kSymmetrySnapshotLayer = 0;
inline constexpr int kSymmetryMirrorLayer = -2;
inline constexpr int kHeadLayer = 1;
inline constexpr int kTargetLayer = 90;

/// The layer id of a scene mesh name: "default" 1, "helmetTarget" 90,
/// "hsd_layer_" followed by a decimal integer (optional leading blanks and
/// sign; anything after the digits ignored) that integer; otherwise -1.
int hsdLayerIdFromName(const std::string& name);

/// (p[a], p[b]) of every point of the line cell with the most points (the
/// first on equal counts); empty when it has fewer than 2 points or the
/// section's points are not usable (geom::pointsUsable: NaN, infinite,
/// beyond 10 km, a box over 10 m).
std::vector<std::pair<double, double>> longestPolyline2D(vtkPolyData* section, int a, int b);
/// The full points of the same cell.
std::vector<std::array<double, 3>> longestPolyline3D(vtkPolyData* section);

/// The in-plane frame of a cutting plane with normal n: U = n x z (n x x when
/// that is shorter than 1e-6), V = n x U turned so that its z is not negative.
void planeFrame(const double normal[3], double u[3], double v[3]);
/// The longest polyline of `section` in the plane's (U, V) frame about its
/// origin; empty for fewer than 2 points, unusable section points, or a plane
/// whose origin or normal is not finite.
std::vector<std::pair<double, double>> projectSectionToPlaneFrame(vtkPlane* plane, vtkPolyData* section);

/// The helmet target's outline on one axis plane, kept while neither the
/// target nor the plane coordinate changes.
struct TargetSectionCache {
    unsigned long long targetTime = 0; ///< modification time of the target polydata
    double coordinate = 0.0;
    std::vector<std::pair<double, double>> contour;
    bool valid = false;
};

} // namespace hsdsections
