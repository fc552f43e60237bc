#pragma once

#include "tools/common/UserReason.h"
#include "tools/geom/BoundaryLoops.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class vtkPolyData;

namespace volume::pipeline {

namespace builder_detail {
struct PointCells;
}

/// Most rows a rim strip gets (the volume tool's rim resolution goes up to 64).
inline constexpr int kMaxRimRows = 64;

/// What to thicken and how (mm).
struct VolumeBuildInput {
    vtkPolyData* surface = nullptr; ///< not owned; only read
    double thickness = 0.0; ///< uniform wall; negative acts as 0
    /// Optional wall at a position (3 doubles); replaces `thickness` at every
    /// point; negative results act as 0.
    std::function<double(const double*)> thicknessField {};
    bool parallelField = false; ///< `thicknessField` may be called from several threads at once
    bool orientOutward = false; ///< turn offset directions that point toward the bounding-box centre
    /// Optional; checked between the phases of the build and inside its
    /// filters. A cancelled build returns both faces null and `cancelled`.
    const std::atomic<bool>* cancel = nullptr;
    /// Keeps the polygons around each point of the inner face in the result
    /// (VolumeBuildResult::innerLinks), for closeRim to take.
    bool keepInnerLinks = false;
};

/// The two faces of a wall. Both null (failure) or both set; when set they
/// have the same points count and order, the same polygons and the cleaned
/// surface's cell normals, and share nothing with the input. Each has its
/// own points; the polygons and cell data are one copy that both hold
/// (nothing changes them in place: a step that changes the polygons sets new
/// ones).
struct VolumeBuildResult {
    vtkSmartPointer<vtkPolyData> inner; ///< the cleaned surface
    vtkSmartPointer<vtkPolyData> outer; ///< the same points displaced by the wall
    /// Why both faces are null when a wall was refused (a "volume_failure_..."
    /// key, its figures and a line for the log); empty otherwise.
    UserReason failure;
    bool cancelled = false; ///< the input's cancel flag stopped the build (both faces null)
    /// The polygons around each point of `inner`, as
    /// builder_detail::buildPointCells finds them, where the input asked for
    /// them and the build had them at hand (a surface of triangles); null
    /// otherwise. They hold for `inner` with the polygons it has here: a
    /// step that sets new ones drops them.
    std::shared_ptr<const builder_detail::PointCells> innerLinks;
};

/// Thickens designed surfaces into printable shells: `build` offsets a
/// surface into two point-corresponding faces, `closeRim` joins them into one
/// closed shell. Stateless; every function may run on any thread, and inputs
/// are only read.
/// What the closing of a shell's rims could not clear: pairs of its
/// triangles that still cross, or lie folded onto each other across an
/// edge, at its points as written, and the centre of a triangle of the
/// first pair (mm, the shell's frame).
struct ShellFaultsLeft {
    std::int64_t pairs = 0;
    std::array<double, 3> place {0.0, 0.0, 0.0};
};

class VolumeBuilder {
public:
    /// Cleans the surface (coincident points merged at 1e-6 of the diagonal,
    /// unused points dropped, polygons ordered consistently), offsets every
    /// point along its area-weighted normal (neighbour or radial fallback for
    /// degenerate spots, smoothed along open edges, relaxed where neighbouring
    /// offsets would cross: the fold guard, at most 40 iterations) by its
    /// thickness, and pulls single outlying displacements back to their
    /// neighbours' mean direction and mean length. Null or empty surfaces,
    /// nothing left after cleaning and surfaces without polygons give both
    /// results null; so do, with `failure` saying why, a surface with a
    /// non-finite point or out of scale (geom::pointsUsable) and a wall (the uniform thickness or any value of
    /// the field) that is not a number, infinite or beyond geom::kMaxExtentMm.
    /// Far points are not looked for here (the volume job drops them before
    /// it densifies). Never throws: an allocation failure is a `failure`.
    /// Parallel passes use oneTBB; the result does not depend on scheduling.
    static VolumeBuildResult build(const VolumeBuildInput& input);

    /// A wall thickness that eases from `boundaryValue` on the open edges of
    /// `mesh` to `interiorValue` at `falloffDistance` (mm) and beyond, with a
    /// smoothstep profile. Edge pieces whose bounding-box diagonal is below
    /// max(6 % of the mesh diagonal, 15 mm) (small holes) and points for which
    /// `exclude` (may be empty) answers true are ignored; without any edge
    /// point, or with falloffDistance <= 1e-6, the field is the constant
    /// `interiorValue`. Empty function for a null or empty mesh. The returned
    /// field owns its state and may be called concurrently.
    /// The open-edge points makeBoundaryGradientField eases its wall from:
    /// the points of the edge pieces of `mesh` not smaller than it keeps and
    /// not `exclude`d (mm, the mesh's frame); empty for a null mesh or one
    /// without open edges.
    static std::vector<std::array<double, 3>> gradientRimPoints(
        vtkPolyData* mesh, const std::function<bool(const double*)>& exclude);

    static std::function<double(const double*)> makeBoundaryGradientField(vtkPolyData* mesh,
        double boundaryValue, double interiorValue, double falloffDistance,
        const std::function<bool(const double*)>& exclude);

    /// Directed boundary edges (from, to), as geom::extractBoundaryEdges with
    /// orientation awareness gives them.
    static std::vector<geom::DirectedEdge> boundaryEdgePairs(vtkPolyData* mesh);

    /// A new polydata without the points no cell uses (points renumbered in
    /// first-use order over verts, lines, polys, strips); a deep copy when
    /// every point is used in its own order. Empty for a null input.
    static vtkSmartPointer<vtkPolyData> compactPoints(vtkPolyData* mesh);

    /// Joins `inner` and `outer` (point i of one belongs to point i of the
    /// other) into one closed shell. Rim mode (`taperEdges` 0): every closed
    /// boundary loop is bridged by a strip of `rimResolution` rows (clamped to
    /// 1 … kMaxRimRows) that bulges by up to rimBulge/4 of the wall out of the
    /// opening (a negative or non-finite bulge counts as 0).
    /// Before the strips are built, rim mode puts every outer point on the
    /// wall's distance (the offset length between the inputs' points) from
    /// `inner`, along the inner face's normals averaged over about 2 mm: an
    /// offset along the normals of a noisy scan folds into itself, one along
    /// these normals keeps the inner face's layout.
    /// Taper mode: the faces are pulled together (to at most 45 % of the wall
    /// each) near the main rim and the holes of every piece, over a width
    /// capped at rimBulge x the wall, and every boundary edge gets a flat side
    /// wall. Face triangles the rim smoothing left without area are split
    /// away across their inner edge; the strips' merged rim vertices, strip
    /// points on their face points and outer points on their inner points
    /// (no wall) are joined, while two other points of one face stay apart
    /// however close a fold brings them. The shell is then oriented
    /// consistently; in rim mode the strips and a band of both faces two walls
    /// wide beside the rims are then smoothed (windowed sinc, 10 iterations,
    /// easing out across the band; where triangles of the strips and the band
    /// then cross, their strip and outer-face points are relaxed towards
    /// their neighbours and their inner-face points back towards the designed
    /// surface, at most 32 rounds, the round with the fewest crossings kept),
    /// while farther from the rims, and
    /// everywhere in taper mode, the two faces keep their places (the inner
    /// face stays on the designed surface, the outer face the wall outside
    /// it). Returns a new polydata with
    /// triangles and point normals, never null; empty when an input is null,
    /// has no points, the point counts differ or a face is not usable
    /// (geom::pointsUsable: a non-finite point, out of scale), when `cancel`
    /// (may be null; checked between the phases and inside the filters) is
    /// set, or when memory runs out. Never throws. Inputs are not modified.
    /// `minTaperWallMm` (taper mode only; negative or not a number: 0): the
    /// taper never leaves the wall thinner than this.
    /// Rim mode: the relaxation moves points to single-precision places
    /// only and judges them there, as the shell's file holds them; a pair of
    /// triangles on one edge folded onto each other (within 30 degrees) is a
    /// fault it relaxes as a crossing one. `left`, when given, gets what it
    /// could not clear (ShellFaultsLeft; nothing in taper mode).
    /// `innerLinks`, when given, are the polygons around each point of
    /// `inner` (VolumeBuildResult::innerLinks), taken in place of finding
    /// them again; links whose counts do not match `inner` are not taken.
    /// Rim mode, after the smoothing and before the relaxation: the outer
    /// face (not the strips) is lifted where its triangles pass nearer the
    /// designed surface than the wall asked there (chords across the rounded
    /// offset of a convex edge or corner, a span over a scan's noise bump, a
    /// band the smoothing drew in; builder_detail::liftOuterFace).
    static vtkSmartPointer<vtkPolyData> closeRim(vtkPolyData* inner, vtkPolyData* outer, int rimResolution,
        int taperEdges, double rimBulge, const std::atomic<bool>* cancel = nullptr,
        double minTaperWallMm = 0.0, ShellFaultsLeft* left = nullptr,
        std::shared_ptr<const builder_detail::PointCells> innerLinks = nullptr);

    /// The same points with only the polygons of at least 3 ids whose first
    /// three points span more than 1e-8 mm^2; no verts, lines, strips or
    /// attribute data. Empty for a null input.
    static vtkSmartPointer<vtkPolyData> dropDegeneratePolygons(vtkPolyData* mesh);
};

} // namespace volume::pipeline
