#pragma once

#include "scene/FlangeProfileConfig.h"
#include "tools/flange/FlangeRuns.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace flange::pipeline {

using Vec3 = std::array<double, 3>;
using Field = std::function<double(double)>;

/// Input of the sweep along one run of the rim.
struct FlangeGridRequest {
    std::vector<Vec3> points; ///< rim points of the run
    std::vector<Vec3> normals; ///< one per point
    double flareAngleDeg = 30.0; ///< carried; the sweep always tilts by 30 degrees
    Field flareAlong; ///< carried, not read
    double extensionLengthMm = 6.0;
    double curveAngleDeg = 45.0;
    Field extensionAlong; ///< per column, with free-end fades; empty: the constant
    Field curveAlong; ///< carried, not read
    Field height; ///< bending offset across the flange; empty: 0
    int rows = 12;
    int normalSmoothingPasses = 3;
    bool closed = false;
};

/// The flange mid-surface, row-major (row 0 on the rim, last row at the tip;
/// column c belongs to the run's c-th point). Empty when the sweep cannot run.
struct FlangeGrid {
    int rows = 0;
    int columns = 0;
    std::vector<Vec3> points;
    std::vector<Vec3> gridNormals;
    std::vector<Vec3> tipDirections; ///< one per column
    std::vector<double> columnParams; ///< t in [0, 1] per column
};

struct FlangeThickGrid {
    int rows = 0;
    int columns = 0;
    std::vector<Vec3> minusSurface;
    std::vector<Vec3> plusSurface;
};

struct FlangeCap {
    int rows = 0;
    int columns = 0;
    std::vector<Vec3> points;
};

struct FlangeBuildResult {
    bool ok = false;
    std::string message; ///< developer text of the refusal; empty when ok
    FlangeGrid grid;
    FlangeThickGrid thick; ///< empty for a preview
    FlangeCap cap; ///< empty for a preview
    vtkSmartPointer<vtkPolyData> polyData; ///< preview mid-surface or solid flange; may be null
};

/// Builds one run's flange: the swept grid and its preview surface, or the
/// thickened solid with a rounded tip. The flare angle of the settings is
/// carried but not used: every flange leaves the rim tilted 30 degrees from
/// the rim's mean normal towards the outside. Pure functions; any thread.
///
/// Refused (ok false, a message, empty grid, null polydata) for fewer than
/// three points, a normal count other than the point count, a point beyond
/// ±geom::kMaxCoordinateMm or not finite, a normal that is not finite, rows
/// beyond kMaxFlangeRows, chamfer segments beyond kMaxFlangeChamferSegments,
/// a length, angle, thickness or radius of the settings that is not finite,
/// and a profile function that gives a point that is not finite.
inline constexpr int kMaxFlangeRows = 200;
inline constexpr int kMaxFlangeChamferSegments = 100;
class FlangePipeline {
public:
    static FlangeBuildResult buildPreview(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
        const FlangeProfileConfig& config, const FlangeProfileFields& fields, bool closed);
    static FlangeBuildResult buildFull(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
        const FlangeProfileConfig& config, const FlangeProfileFields& fields, bool closed);
};

/// The sweep (see FlangePipeline); empty grid for fewer than three points, a
/// normal count other than the point count, rows beyond kMaxFlangeRows, or
/// a point or normal that is not usable (as FlangePipeline refuses them).
FlangeGrid buildFlangeGrid(const FlangeGridRequest& request);

/// `base` (function, else `constant`; negatives as 0) faded to 0 by raised
/// cosines over `taperStart` at t = 0 and `taperEnd` at t = 1 (each at most 0.5).
Field taperedField(Field base, double constant, double taperStart, double taperEnd);

/// The rounded tip: `chamferSegments` (at least 2) intervals of a half ellipse
/// from the minus wall's tip around the mid-surface tip to the plus wall's.
FlangeCap buildTipCap(const FlangeGrid& grid, const FlangeThickGrid& thick, const FlangeProfileConfig& config,
    const Field& thickness, const Field& reach);

/// One polydata of both walls and the cap (the base rows stay open).
vtkSmartPointer<vtkPolyData> assembleFlangeSolid(const FlangeThickGrid& thick, const FlangeCap& cap);

/// The grid as a triangulated surface; no cell joins the last column to the first.
vtkSmartPointer<vtkPolyData> buildPreviewSurface(const FlangeGrid& grid);

} // namespace flange::pipeline
