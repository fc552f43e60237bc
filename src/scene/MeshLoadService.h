#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class vtkPolyData;

namespace mesh {

/// How fixDuplicateShells repairs a scan with several shells.
enum class ShellFixStrategy : int {
    KeepLargest = 0,   ///< keep only the shell with the most cells
    RemoveEnclosed = 1 ///< delete the shells inside the largest one, keep all others
};

/// One connected surface of a mesh.
struct ShellInfo {
    int regionId = -1;            ///< region number in the connectivity numbering of the mesh
    std::int64_t cellCount = 0;   ///< cells of the extracted, cleaned shell
    std::int64_t pointCount = 0;  ///< points of the extracted, cleaned shell
    double surfaceArea = 0.0;     ///< mm², after triangulation
    std::array<double, 6> bounds{0, 0, 0, 0, 0, 0}; ///< x min, x max, y min, y max, z min, z max
    std::array<double, 3> centroid{0, 0, 0};        ///< mean of the shell's points
    double cellFraction = 0.0;    ///< cellCount / cells of the whole mesh, 0..1
    bool insideLargest = false;   ///< centroid inside the largest shell (never for the largest)
};

/// Result of analyzeShells; the initial values mean "nothing found".
struct ShellAnalysis {
    int shellCount = 0;                 ///< connected regions found
    std::vector<ShellInfo> shells;      ///< non-empty shells, most cells first
    bool hasSignificantSecondaryShells = false; ///< another shell has ≥ 1 % of the cells
    bool hasEnclosedShells = false;     ///< another shell lies inside the largest
    double largestShellPercent = 100.0;
    double secondaryShellsPercent = 0.0;
};

/// Result of detectSelfIntersections; all zero when the detection did not run.
struct SelfIntersectionReport {
    bool hasIntersections = false;
    std::int64_t intersectingPairs = 0; ///< triangle pairs that meet beyond the corners they share
    std::int64_t testedPairs = 0;        ///< candidate pairs tested exactly
    std::int64_t processedTriangles = 0; ///< triangles whose candidates were examined
    std::int64_t degenerateTriangles = 0; ///< zero-area triangles, left out of the search
    std::int64_t repeatedTriangles = 0;  ///< repeats of an earlier triangle's corner positions, left out
    double elapsedMs = 0.0;              ///< wall-clock time, locator build included
};

/// Analyses and repairs of a scan's surface: shells (duplicate or nested
/// copies, loose fragments) and self-intersections.
///
/// Repairs never change their input: they return a new polydata, or null with
/// a message (translated into the interface language) in lastError, which each
/// repair clears first. Analyses never fail; unusable input gives their
/// initial values. Create one service per operation; calls may run on any
/// thread as long as nobody modifies the input meanwhile (the translated
/// message reads the interface language, which the shell sets up on the main
/// thread at start-up).
class MeshLoadService {
public:
    /// The cells of connectivity region `regionId` as a new, cleaned polydata
    /// (coincident points merged, unused points and degenerate cells removed).
    /// Null for a null input; empty for a region number that does not exist.
    static vtkSmartPointer<vtkPolyData> extractShellRegion(vtkPolyData* polyData, int regionId);

    /// Finds the shells in one union-find pass over the cells (numbered as the
    /// connectivity filter numbers its regions), measures each as its
    /// extracted, cleaned shell would measure, and tests which centroids lie
    /// inside the largest shell. Linear in the size of the mesh whatever the
    /// number of shells; the input is only read.
    ShellAnalysis analyzeShells(vtkPolyData* polyData) const;

    /// KeepLargest: the largest region, cleaned. RemoveEnclosed: the largest
    /// shell plus every shell whose centroid is outside it, cleaned (a copy of
    /// the input when it has fewer than two shells). Null with lastError for
    /// an empty input ("sys_mesh_repair_empty"), an extraction that leaves
    /// nothing, or an unknown strategy value.
    vtkSmartPointer<vtkPolyData> fixDuplicateShells(vtkPolyData* polyData, ShellFixStrategy strategy);

    /// Counts pairs of triangles that meet beyond the corners they share
    /// (closed triangles: touching counts; coplanar overlaps count): apart,
    /// any common point; sharing a corner, where the edge opposite it in one
    /// meets the other; sharing an edge, where they fold flat onto each
    /// other. First
    /// sets aside, and counts, zero-area triangles (corners exactly on one
    /// line) and repeats of an earlier triangle's corner positions; triangles
    /// with a non-finite corner are left out too. Candidates come from a
    /// bounding-volume hierarchy (TriangleBoxTree) queried with each
    /// triangle's box widened by 1e-6 mm, so the search costs what really
    /// overlaps; each pair is tested once, from its lower id, with an exact
    /// test on orientation predicates (geom::exact::trianglesIntersect). Runs
    /// in parallel (oneTBB).
    /// `progress` (may be empty) receives percentages from worker threads, in
    /// steps of at least 2, increasing, each at most once, then 100 on the
    /// calling thread; it must be thread-safe. Null or empty input gives the
    /// zero report without progress. When `cancel` is set and becomes true the
    /// scan stops and the zero report is returned (no final 100).
    SelfIntersectionReport detectSelfIntersections(vtkPolyData* polyData, std::function<void(int)> progress,
                                                   const std::atomic<bool>* cancel = nullptr) const;

    /// Rebuilds the mesh as one closed surface from an unsigned distance field
    /// (voxel remesh, unsignedDistanceField): voxel size = largest bounding-box
    /// edge / 256, margin 5 % of that edge, distances exact up to 4 voxels,
    /// iso-surface half a voxel outside the input, largest region kept,
    /// outward normals. Where the input lies exactly midway between two
    /// samples (flat patches parallel to the grid) the half-voxel band can
    /// vanish, and the inner sheet then stays joined to the outer one. Colours and data arrays are lost. Null with
    /// lastError for an empty input ("sys_mesh_repair_empty"), a zero-size
    /// bounding box ("sys_mesh_voxel_invalid_bounds") or an empty result
    /// ("sys_mesh_voxel_result_empty"). Single call on the calling thread.
    vtkSmartPointer<vtkPolyData> repairSelfIntersectionsVoxel(vtkPolyData* polyData);

    std::string lastError; ///< UTF-8 message of the last failed repair

private:
    vtkSmartPointer<vtkPolyData> keepLargestShell(vtkPolyData* polyData);
    vtkSmartPointer<vtkPolyData> removeEnclosedShells(vtkPolyData* polyData);
};

/// A new polydata with copies of the points, the vertex, line, polygon and
/// strip cells, and the point and cell data of `source`. Null for null.
vtkSmartPointer<vtkPolyData> copyPolyDataGeometry(vtkPolyData* source);

} // namespace mesh
