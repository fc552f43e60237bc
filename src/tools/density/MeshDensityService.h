#pragma once

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>

class vtkPolyData;

/// How fine a triangle mesh is, from its mean edge length.
enum class MeshDensityLevel : int {
    Low = 0, ///< mean edge above lowDensityEdgeLength
    Medium = 1, ///< mean edge above mediumDensityEdgeLength
    Fine = 2 ///< anything else, including a mesh that cannot be measured
};

/// Result of MeshDensityService::measure.
struct MeshDensityStats {
    double meanEdgeLength = 0.0; ///< mm: sqrt(2 * surfaceArea / triangleCount), the leg of a right
                                 ///< isosceles triangle of the mean triangle area
    double surfaceArea = 0.0; ///< mm^2
    std::int64_t triangleCount = 0; ///< cells of the triangulated mesh
    std::int64_t pointCount = 0; ///< points of the triangulated mesh
    MeshDensityLevel level = MeshDensityLevel::Fine;
};

/// Published by the densify tool and command and by the import handler after a
/// density check. level: 0 Low, 1 Medium, 2 for every other value.
struct MeshDensityCheckedEvent {
    double meanEdgeLength = 0.0;
    std::int64_t triangleCount = 0;
    std::int64_t pointCount = 0;
    std::int32_t level = 2;
};

/// Measures and changes the resolution of a triangle mesh: adaptive
/// subdivision to a maximum edge length, linear subdivision, quadric
/// decimation to a vertex count, and resampling that picks one of them. Every
/// producing operation ends with clean() (merged points, no degenerate cells,
/// consistent point normals).
///
/// The object is only its settings; the operations never modify the polydata
/// they are given and always return a new one. Only triangles (from polygons
/// and strips) take part: vertex and line cells are dropped on triangulation.
///
/// Failure: a null input makes densify return null, the other producing
/// operations an empty polydata and measure zeros with level Fine. Filter
/// failures surface as an empty result, which callers reject by cell count.
/// Every operation but clean refuses a mesh whose points are not usable
/// (geom::pointsUsable: a NaN or infinite coordinate, one beyond 10 km, a box
/// over 10 m along an axis) the same way: densify returns null, measure
/// zeros, the others an empty polydata; the subdivision of such a box would
/// otherwise grow to four times maxTriangleCount before its cap stops it.
///
/// Threading: no shared state; any thread, concurrently on different inputs.
class MeshDensityService {
public:
    double targetEdgeLength = 1.2; ///< mm, what densify aims at without a vertex count
    std::int64_t targetVertexCount = 0; ///< > 0: densify resamples to this many vertices
    std::int64_t maxTriangleCount = 5000000; ///< adaptive subdivision stops before a pass at this size
    int maxPasses = 16; ///< most adaptive subdivision passes
    double lowDensityEdgeLength = 1.5; ///< mm; mean edge above it is Low
    double mediumDensityEdgeLength = 1.2; ///< mm; mean edge above it is Medium
    int maxLinearLevel = 4; ///< most levels of linear subdivision
    /// Optional; subdivideToEdgeLength checks it before every pass and inside
    /// each pass (geom::subdivideLongEdges) and the clean, and returns an
    /// empty polydata once it is set. A clean() that it stops is partial: its caller drops it.
    const std::atomic<bool>* cancel = nullptr;

    /// Mean edge length, area, counts and level of the triangulated mesh.
    MeshDensityStats measure(vtkPolyData* mesh) const;

    /// Vertices densify aims at for a mesh of these figures at `level`:
    /// targetVertexCount when set, else for level <= 0 area /
    /// targetEdgeLength^2 (truncated); 0 when there is no count (level > 0,
    /// no area or no edge length).
    std::int64_t densifyTargetCount(const MeshDensityStats& stats, int level) const;

    /// True when densify leaves a mesh of these figures alone: it has a
    /// target count and at least that many vertices already.
    bool finerThanTarget(const MeshDensityStats& stats, int level) const;

    /// Adds vertices, never removes them: subdivides to densifyTargetCount
    /// vertices (edge sqrt(area / count)) when there is a count, otherwise
    /// level <= 0 subdivides to targetEdgeLength and level > 0 linearly. A mesh
    /// already finerThanTarget comes back as an unchanged copy. Null for a
    /// null input.
    vtkSmartPointer<vtkPolyData> densify(vtkPolyData* mesh, int level) const;

    /// Decimates to `target` vertices when the mesh has more, otherwise
    /// subdivides to the edge length sqrt(area / target). A target <= 0 or an
    /// empty mesh gives a copy.
    vtkSmartPointer<vtkPolyData> resampleToVertexCount(vtkPolyData* mesh, std::int64_t target) const;

    /// Adaptive subdivision, one pass at a time, until no edge is longer than
    /// `maxEdgeLength` mm, a pass adds nothing, maxPasses passes ran or the
    /// mesh reached maxTriangleCount triangles. A length <= 0 gives a copy;
    /// a cancel (see `cancel`) an empty polydata.
    vtkSmartPointer<vtkPolyData> subdivideToEdgeLength(vtkPolyData* mesh, double maxEdgeLength) const;

    /// min(level, maxLinearLevel) levels of 1-to-4 subdivision. A level <= 0 gives a copy.
    vtkSmartPointer<vtkPolyData> subdivideLinear(vtkPolyData* mesh, int level) const;

    /// Quadric decimation with reduction 1 - target / current, clamped to
    /// [0, 0.999]. Vertex colours (3- or 4-component unsigned char point
    /// scalars) are kept. A current count <= 0 gives a copy.
    vtkSmartPointer<vtkPolyData> decimateToCount(
        vtkPolyData* mesh, std::int64_t target, std::int64_t current) const;

    /// Points closer than 1e-7 mm merged, degenerate cells dropped, consistent
    /// point normals (no splitting); a new polydata. Empty for a null input.
    vtkSmartPointer<vtkPolyData> clean(vtkPolyData* mesh) const;

private:
    /// clean() through vtkCleanPolyData and vtkPolyDataNormals, for a mesh
    /// the merge kernel refuses (coordinates out of scale).
    vtkSmartPointer<vtkPolyData> cleanWithFilters(vtkPolyData* mesh) const;

    /// One pass of adaptive subdivision (geom::subdivideLongEdges, or
    /// vtkAdaptiveSubdivisionFilter for a mesh that kernel refuses); null
    /// when `cancel` stopped it.
    vtkSmartPointer<vtkPolyData> subdividePass(vtkPolyData* mesh, double maxEdgeLength) const;
};
