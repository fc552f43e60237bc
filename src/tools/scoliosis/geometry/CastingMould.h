#pragma once

#include "tools/scoliosis/geometry/TorsoRectification.h"

#include <vtkSmartPointer.h>

#include <array>
#include <string>
#include <vector>

class vtkPolyData;

/// The casting mould of a thermoformed brace: the manufacturing plan's
/// numbers (mould and stock size, fit in the foam block, layers, sheet and
/// oven), and for export the closed mould solid and the two trim lines in
/// stock coordinates with their CSV file. Beside them the two surface readers
/// of the maps and the section view: the unrolled angle x height map of a
/// value around the torso axis and the longest horizontal section.
///
/// Millimetres, degrees, cm³, kg and °C. Scan coordinates are the aligned
/// torso frame; stock coordinates are those shifted so that the stock's
/// smallest corner is the origin (no rotation). Reentrant functions of their
/// arguments; inputs are never modified; nothing throws.
namespace scoliosis {

inline constexpr const char* kMouldMissing = "scs_mfg_err_no_mould";
inline constexpr const char* kMouldTooShort = "scs_mfg_err_too_short";
/// A figure or trim point of the mould came out as no number (export only).
inline constexpr const char* kMouldNotFinite = "scs_mfg_err_not_finite";

/// The mould plan and, for export, the solid and trim lines.
struct MouldResult {
    bool ok = false; ///< the numbers were computed
    std::string error; ///< kMouldMissing, kMouldTooShort, kMouldNotFinite or kScanNotUsable; empty on success
    double bottomZ = 0.0; ///< lower end of the mould range, scan z
    double topZ = 0.0; ///< upper end of the mould range, scan z
    double sizeX = 0.0, sizeY = 0.0, sizeZ = 0.0; ///< mould: torso footprint in the range, topZ - bottomZ
    double stockX = 0.0, stockY = 0.0, stockZ = 0.0; ///< mould plus twice the allowance per axis
    double shiftX = 0.0, shiftY = 0.0, shiftZ = 0.0; ///< scan to stock coordinates
    bool fits = false; ///< the stock fits the foam block
    bool fitsRotated = false; ///< with fits: only with the block turned by 90 degrees
    int layers = 0; ///< foam blocks stacked in height
    double maxGirth = 0.0; ///< largest torso circumference in the range, 2 pi x profile radius
    vtkSmartPointer<vtkPolyData> mould; ///< closed solid in stock coordinates (export only)
    bool watertight = false; ///< the solid has no boundary edges (export only)
    double mouldVolumeCm3 = 0.0; ///< (export only)
    double stockVolumeCm3 = 0.0; ///< (export only)
    double wastePercent = 0.0; ///< share of the stock machined away (export only)
    double foamMassKg = 0.0; ///< mass of the foam stock (export only)
    std::vector<Vec3> upperTrimLine; ///< stock coordinates, at most 120 points (export only)
    std::vector<Vec3> lowerTrimLine; ///< stock coordinates, at most 120 points (export only)
    bool thermoformable = true; ///< the shell material can be thermoformed
    double sheetThickness = 0.0; ///< mm, plastic sheet
    double sheetWidth = 0.0; ///< mm
    double sheetLength = 0.0; ///< mm
    int ovenMinC = 0, ovenMaxC = 0; ///< oven temperature range
    int heatMinutes = 0; ///< heating time
};

/// A value unrolled around the torso axis: `columns` angle bins from -180
/// degrees (the left side; the back at a quarter, the right at half, the
/// front at three quarters) by `rows` height rows from `zStart`.
struct SurfaceMap {
    int columns = 0;
    int rows = 0;
    double zStart = 0.0;
    double zEnd = 0.0;
    std::vector<float> values; ///< rows x columns, row-major; NaN where a cell stays empty
};

/// The mould of `torso`'s rectified full torso over the design's trim range
/// extended by the block margin (never closer than 2 mm to the torso's own
/// ends). Without `forExport` only the plan numbers; with it also the solid
/// (clipped, capped, holes filled, outward, shifted into stock
/// coordinates), its volumes and the trim lines (3-degree steps, each point
/// the outermost surface point within 4 mm of the trim height and 2 degrees,
/// smoothed by a cyclic 5-point mean). A solid still open after hole filling
/// is returned with `watertight` false. Failure: `ok` false and `error` set;
/// the range stays filled after kMouldTooShort. O(points) plus two clips.
MouldResult buildMould(const RectifiedTorso& torso, const BraceDesign& design, bool forExport);

/// Writes the trim lines as CSV ("line,x_mm,y_mm,z_mm", then "upper,x,y,z"
/// rows and "lower,x,y,z" rows, six significant digits, "." as separator,
/// LF endings, no byte-order mark) to `pathUtf8` in one atomic write: false
/// when it failed, and the previous file stays as it was.
bool writeTrimLinesCsv(const MouldResult& mould, const std::string& pathUtf8);

/// The mean of the point array `arrayName` (first component), or without a
/// name the distance from the axis minus the profile radius, per cell of
/// `angleBins` columns and rows of `step` mm from zMin, empty cells filled by
/// three passes of 3 x 3 neighbour means (at least 3 values). In a mesh with
/// faces, points that no face uses are left out. All zero for a null mesh,
/// zMax <= zMin, step <= 0, fewer than 8 bins or a missing array.
SurfaceMap sampleSurfaceMap(vtkPolyData* mesh, const TorsoProfile& axis, const char* arrayName, int angleBins,
    double step, double zMin, double zMax);

/// x, y of the longest (horizontal length) polyline of the section at height
/// z; empty for a null mesh, one without cells or no section.
std::vector<std::array<double, 2>> sectionContourAt(vtkPolyData* mesh, double z);

/// x, y of every polyline of the section at height z, joined into one
/// outline in the order of their angle about the points' centroid: the
/// section of a brace opened at the front or back is two or more pieces,
/// and its outline is all of them. Assumes a trunk-like section, star-shaped
/// about its centroid. Empty as sectionContourAt.
std::vector<std::array<double, 2>> sectionOutlineAt(vtkPolyData* mesh, double z);

/// The part of the mesh above z (keepAbove) or below it, cut at z; a new polydata.
vtkSmartPointer<vtkPolyData> clipAtHeight(vtkPolyData* mesh, bool keepAbove, double z);

/// The closed contours of the section at z triangulated into flat polygons; a new polydata.
vtkSmartPointer<vtkPolyData> capAtHeight(vtkPolyData* mesh, double z);

} // namespace scoliosis
