#pragma once

#include "core/ToeCapShapeParams.h"

#include <array>
#include <utility>
#include <vector>

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace toecap {

using Vec3 = std::array<double, 3>;

/// What the toe cap panel shows of a built box (mm, degrees). All zero and
/// `valid` false unless a box was built. `pointsTooFarBack` is the tool's.
struct ToeCapBoxMetrics {
    bool valid = false;
    double mouthHeightMm = 0.0;
    double tipHeightMm = 0.0;
    double lengthMm = 0.0;
    double widthMm = 0.0;
    double frontSlopeDeg = 0.0; ///< positive when the roof falls towards the tip
    bool hasFirstMtp = false;
    double firstMtpDorsumMm = 0.0;
    double firstMtpRoofMm = 0.0;
    bool pointsTooFarBack = false;
};

/// The implicit toe box in the local frame of the cut plane: x lateral, y
/// distal (toes at y > 0), z up. Millimetres.
struct ToeBoxShape {
    std::vector<std::array<double, 2>> outline; ///< the four inner plan vertices, counter-clockwise
    double cornerRadius = 0.0;
    double backY = -1.0; ///< plan evaluation clamps y to at least this
    double cutY = -6.0; ///< the box ends here, behind the cut plane
    double floorZ = 0.0;
    double mouthRoofZ = 0.0;
    double roofSlope = 0.0; ///< roof rise per mm of y
    double rampHeight = 0.0; ///< extra rise from the mouth to the full clearance
    double rampLength = 15.0;
    double edgeRadius = 2.0;
};

/// The closed toe box over the toes beyond the cut plane through `origin`
/// with `normal` (towards the toes), `direction` running from the 1st to the
/// 5th metatarsal head. The toes are measured in the plane's frame; roof
/// slope, front line, width, heights and roundings follow from them and
/// `params`; the box is the zero level of a rounded-box distance field
/// (about 1.2M voxels, evaluated in parallel, flying edges) and reaches a few
/// millimetres behind the plane for the join. `centroidOffset` (mesh centroid
/// minus origin) picks the up side. World coordinates, point normals.
/// The toes are measured without the mesh's far points (a stray scanner
/// vertex; geom::withoutFarPoints).
/// Null, with the metrics all zero, for a missing mesh of at most 3 points, a
/// mesh with a point that is not finite or outside the shared bounds
/// (scene/GeometryInputChecks.h), a plane, direction or offset that is not
/// finite, a shape length that is not finite or beyond ±kMaxExtentMm, a
/// direction along the normal, at most 3 points beyond the plane, an outline
/// that cannot be built, a box too slender for the field's sample budget, an
/// empty contour or when memory runs out. Main thread; pure.
vtkSmartPointer<vtkPolyData> buildToeCapBox(vtkPolyData* mesh, const Vec3& origin, const Vec3& direction,
    const Vec3& normal, const ToeCapShapeParams& params, const Vec3* centroidOffset = nullptr,
    ToeCapBoxMetrics* metrics = nullptr);

/// The plan outline: the quadrilateral (left, back) (right, back)
/// (right, k right + f) (left, k left + f) shrunk by `radius`, whose points
/// within `cornerRadius` form the rounded plan. Halves the radius up to seven
/// times until the shrunk outline is valid; false (shape unchanged) when none is.
bool makeToeOutline(ToeBoxShape& shape, double left, double right, double k, double f, double radius);

/// (clipped distance, outline distance) of the plan point (x, y): signed
/// distance to the rounded outline, the clipped one also cut off at cutY.
std::pair<double, double> toePlanDistance(const ToeBoxShape& shape, double x, double y);

/// The field value of the box at the local point (negative inside).
double toeBoxField(const ToeBoxShape& shape, double x, double y, double z);

/// Samples the field over the local box [lower, upper] (voxels no finer than
/// `minVoxel`) and contours it; world coordinates through the frame
/// (x along `lateral`, y along `normal`, z along `up`, offset `origin`).
/// Null for an empty contour or a box that needs more than 4.8M samples.
vtkSmartPointer<vtkPolyData> contourToeBox(const ToeBoxShape& shape, const Vec3& lower, const Vec3& upper,
    double minVoxel, const Vec3& origin, const Vec3& lateral, const Vec3& normal, const Vec3& up);

} // namespace toecap
