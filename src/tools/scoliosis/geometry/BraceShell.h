#pragma once

#include "tools/scoliosis/geometry/LandmarkEstimation.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class vtkDataSet;
class vtkPolyData;

/// The brace shell's records and the small mesh operations and metrics that
/// the shell build, the mould and the workflow share. Millimetres, torso
/// frame (z up). Every function is reentrant, keeps no state and never
/// modifies its input; mesh results are new polydata.
namespace scoliosis {

/// What one shell build is asked for.
struct ShellParams {
    double wall = 4.0; ///< mm, wall thickness away from the rims (at least 0.2 is used)
    double edgeWall = 4.0; ///< mm, wall at the open rims; thinner than `wall` eases towards it
    double edgeFalloff = 0.0; ///< mm over which the rim wall eases into `wall`; 0: constant wall
    double minEdgeLength = 1.8; ///< mm, finest edge the densification aims at (at least 0.2)
    std::int64_t targetTriangles = 900000; ///< triangles the densification aims at (at least 10,000)
    double rimRounding = 0.55; ///< bulge of the rim strip, a fraction of the wall (negative acts as 0)
    int rimRows = 12; ///< rows of the rim strip (at least 2)
};

/// What a shell build gives. The counts gathered before a failure stay set.
struct ShellResult {
    vtkSmartPointer<vtkPolyData> shell; ///< the closed shell; null unless every stage succeeded
    std::int64_t inputTriangles = 0; ///< triangles of the cleaned input surface
    std::int64_t densifiedTriangles = 0; ///< triangles of the surface that went into the offset
    std::int64_t shellTriangles = 0; ///< cells of the shell
    int boundaryLoops = 0; ///< separate open rims of the cleaned input surface
    bool watertight = false; ///< the shell has no boundary edges
    /// Pairs of the shell's faces its rim closing left crossing or turned
    /// over, and the centre of a face of the first (mm); 0 for a clean shell.
    std::int64_t faultPairsLeft = 0;
    std::array<double, 3> faultPlace {0.0, 0.0, 0.0};
    /// Where the wall eases to `edgeWall`: the rim points of the surface the
    /// wall was offset from that its thickness eases from (mm); empty for a
    /// constant wall.
    std::vector<std::array<double, 3>> taperRimPoints;
    /// The first wall's faces still crossed, so it was built again on the
    /// surface with all its rims smoothed (runShellPipeline).
    bool rebuiltWithSmoothedRims = false;
    std::string error; ///< translation key, empty on success; "iptal" when cancelled
};

/// Figures of a finished shell; all zero or false by default.
struct BraceMetrics {
    double areaCm2 = 0.0; ///< cm², one side of the shell
    double weightG = 0.0; ///< g, from the enclosed volume, else from wall x area
    double heightMm = 0.0; ///< z extent of the shell's bounds
    double maxGirthMm = 0.0; ///< largest horizontal circumference
    bool watertight = false; ///< no boundary edges
};

/// Progress of the shell build: percent 0-100 and the translation key of the stage just done.
using ShellProgress = std::function<void(int percent, const std::string& key)>;

/// Cancellation marker of a shell build's `error`, which the workflow recognises.
inline constexpr const char* kShellCancelled = "iptal";

/// Calls `progress` with the percent and key when it is set.
void reportShellProgress(const ShellProgress& progress, int percent, const std::string& key);

/// The edges used by one polygon only, as line cells with their own points;
/// null for a null mesh, empty for a closed one.
vtkSmartPointer<vtkPolyData> boundaryEdgeLines(vtkPolyData* mesh);

/// Number of boundary edges; 0 (watertight) for a null mesh or one without cells.
std::int64_t countBoundaryEdges(vtkPolyData* mesh);

/// Number of connected pieces of the boundary edges (separate open rims);
/// 0 for a null mesh, one without cells or a closed one.
int countBoundaryLoops(vtkPolyData* mesh);

/// The largest horizontal circumference, mm: the points are binned into
/// max(heightBands, 1) bands over the z extent and max(angleBins, 8) angle
/// bins about the centre of the x-y bounds; each bin keeps its largest
/// radius, and a band with at least 8 occupied bins measures the closed
/// polygon through them at their centre angles. 0 for a null set, fewer than
/// 16 points, a z extent of 1e-6 or less, or no qualifying band.
double maxGirth(vtkDataSet* mesh, int heightBands, int angleBins);

/// A transformed deep copy under the row-major 4x4 matrix; null for a null input.
vtkSmartPointer<vtkPolyData> transformPolyData(vtkPolyData* mesh, const std::array<double, 16>& matrix);

/// The points with one polyline through them in order (repeating the first
/// at the end when `closed`); fewer than 2 points give no points and an empty
/// line array.
vtkSmartPointer<vtkPolyData> polylineToPolyData(const std::vector<Vec3>& points, bool closed);

/// C7, the thoracic levels, the lumbar levels and S1, in that order.
std::vector<Vec3> spinePathPoints(const TorsoLandmarks& landmarks);

/// Sum of the polygon cells' areas, mm², each cell of k >= 3 points as the
/// fan (p0, p(i-1), p(i)); 0 for a null mesh.
double polygonSurfaceArea(vtkPolyData* mesh);

/// zmax - zmin of the bounds of the points that the cells use (all points
/// of a set without cells); 0 for a null set or one without points.
double meshHeight(vtkDataSet* mesh);

/// Area, weight, height, girth (24 height bands, 180 angle bins) and
/// watertightness of a shell. A closed shell counts half its surface (one
/// side) and weighs its enclosed volume; an open one counts all of its
/// surface and weighs wallMm x area. Density in g/cm³. Default metrics for a
/// null shell or one without cells.
BraceMetrics computeBraceMetrics(vtkPolyData* shell, double wallMm, double densityGPerCm3);

} // namespace scoliosis
