#pragma once

// Helpers and internal phases of the volume builder and the Boolean
// operations; not for other callers.

#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/KeyGroups.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/NormalsOverARadius.h"

#include <vtkCellArray.h>
#include <vtkSmartPointer.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <limits>
#include <span>
#include <utility>
#include <vector>

class vtkPolyData;

namespace geom {
class TriangleDistanceTree;
}

namespace volume::pipeline::builder_detail {

using Vec = std::array<double, 3>;

/// A bounding box: its lowest and its highest corner.
using Box = std::pair<Vec, Vec>;

/// The box around both `a` and `b`.
inline Box mergedBoxes(Box a, const Box& b)
{
    for (std::size_t k = 0; k < 3; ++k) {
        a.first[k] = std::min(a.first[k], b.first[k]);
        a.second[k] = std::max(a.second[k], b.second[k]);
    }
    return a;
}

/// The box around no point: lowest corner at +infinity, highest at -infinity.
inline Box noBox()
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    return {{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
}

/// The bounding box of the points of all `parts` selected by `use(part, i)`
/// (lowest corner at +infinity when there are none). Minima and maxima are
/// exact, so the blocks may be combined in any order.
template <class Use>
Box boundsOf(std::initializer_list<const std::vector<Vec>*> parts, const Use& use)
{
    const auto merged = mergedBoxes;
    const Box none = noBox();
    Box box = none;
    std::size_t part = 0;
    for (const std::vector<Vec>* points : parts) {
        box = merged(box,
            tbb::parallel_reduce(
                tbb::blocked_range<std::size_t>(0, points->size(), 1 << 14), none,
                [&](const tbb::blocked_range<std::size_t>& r, Box b) {
                    // The corners in registers: a box merged per point is
                    // several times slower.
                    Vec low = b.first, high = b.second;
                    for (std::size_t i = r.begin(); i != r.end(); ++i)
                        if (use(part, i))
                            for (std::size_t k = 0; k < 3; ++k) {
                                low[k] = std::min(low[k], (*points)[i][k]);
                                high[k] = std::max(high[k], (*points)[i][k]);
                            }
                    return Box {low, high};
                },
                merged));
        ++part;
    }
    return box;
}


inline Vec sub(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec add(const Vec& a, const Vec& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec scale(const Vec& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
inline double dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
/// 1 plus the largest magnitude of `a`'s coordinates: what the rounding of a
/// distance measured at `a` scales with, for the margins laid over it.
inline double roundingScale(const Vec& a)
{
    return 1.0 + std::max({std::abs(a[0]), std::abs(a[1]), std::abs(a[2])});
}

inline double length(const Vec& a)
{
    return std::sqrt(dot(a, a));
}
inline Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double triangleArea(const Vec& a, const Vec& b, const Vec& c);

/// `body(i)` for every i below `count`, in parallel (oneTBB, chunks of
/// `grain`, 2048 unless given); `body` must only write what belongs to its
/// own i.
template <class Body> void parallelFor(std::size_t count, const Body& body, std::size_t grain = 2048)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, grain),
        [&body](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                body(i);
        });
}

using geom::indicesWhere;

/// Element floor(k/2) of the k sorted values (0 when empty).
double upperMedian(std::vector<double> values);

/// Corner ids of the triangles of a face.
using TriangleCorners = geom::UnfilledVector<std::array<vtkIdType, 3>>;

/// The three-corner cells of `polys`, in their order, those with a corner
/// that `keep` leaves unmarked left out when `keep` is not empty; `every`,
/// when given, is set to whether every cell was kept. Listed in parallel,
/// into a list first written there.
TriangleCorners trianglesAmong(vtkCellArray* polys, std::span<const unsigned char> keep, bool* every = nullptr);

/// Calls `visit(count, ids)` for every cell of `mesh` in cell id order
/// (verts, lines, polys, strips).
void forEachCell(vtkPolyData* mesh, const std::function<void(vtkIdType, const vtkIdType*)>& visit);

/// `mesh` with coincident points merged (vtkStaticCleanPolyData, tolerance
/// 1e-6 of the bounding-box diagonal, single-threaded so that every
/// coincident point is joined). A mesh of polygons only, none naming a point
/// twice, whose points are all more than twice the tolerance apart comes back
/// as a shallow copy without the filter, which would change nothing there.
/// `cancel` (may be null) aborts the merge; the output is then partial and
/// the caller drops it.
vtkSmartPointer<vtkPolyData> mergeCoincidentPoints(
    vtkPolyData* mesh, const std::atomic<bool>* cancel = nullptr);

/// Polygons of a mesh and, per point, the polygons around it (compressed rows).
/// The lists are written in full by parallel passes: they start unfilled.
struct PointCells {
    geom::LargeVector<std::size_t> start; ///< point -> range in `cells`
    geom::UnfilledVector<std::size_t> cells; ///< polygon indices
    geom::UnfilledVector<std::size_t> cellStart; ///< polygon -> range in `cellIds`
    geom::UnfilledVector<vtkIdType> cellIds;
};

PointCells buildPointCells(vtkPolyData* mesh);

/// buildPointCells of `mesh` (polygons not empty) where the polygons around
/// each point are known already, as buildPointCells groups them (`start`
/// and `cells`): only the polygons' corners are read off the mesh.
PointCells pointCellsAround(
    vtkPolyData* mesh, geom::LargeVector<std::size_t> start, geom::UnfilledVector<std::size_t> cells);

/// Calls visit(q) for each corner q of each polygon around point `p`, in the
/// order of the polygons and of their corners (p among them, once per polygon).
template <typename Visit> void forEachPolygonCorner(const PointCells& links, std::size_t p, Visit&& visit)
{
    for (std::size_t c = links.start[p]; c < links.start[p + 1]; ++c) {
        const std::size_t cell = links.cells[c];
        for (std::size_t e = links.cellStart[cell]; e < links.cellStart[cell + 1]; ++e)
            visit(static_cast<std::size_t>(links.cellIds[e]));
    }
}

/// Component label per point (points joined through shared cells), labels
/// handed out in point order (of each component's lowest point). With
/// `kept` (one entry per point), only the points kept there are labelled
/// and joined (a polygon joins its kept corners), the others get -1.
std::vector<int> componentLabels(
    const PointCells& links, std::size_t n, const std::vector<unsigned char>& kept = {});

/// The mesh's points as doubles (none for a mesh without points).
std::vector<Vec> readPoints(vtkPolyData* mesh);
/// Sets new double points at `positions` on `mesh`.
void writePoints(vtkPolyData* mesh, std::span<const Vec> positions);
/// A new cell array with the cells of `cells` (may be null) in their order,
/// each id i written as map[i].
vtkSmartPointer<vtkCellArray> remappedCells(vtkCellArray* cells, std::span<const vtkIdType> map);
/// A new cell array with the cells of `cells` (may be null) whose entry of
/// `keep` (one per cell) is set, in their order.
vtkSmartPointer<vtkCellArray> keptCells(vtkCellArray* cells, const std::vector<unsigned char>& keep);
/// keptCells and remappedCells in one pass: the kept cells, each id i written as map[i].
vtkSmartPointer<vtkCellArray> keptRemappedCells(
    vtkCellArray* cells, const std::vector<unsigned char>& keep, std::span<const vtkIdType> map);
/// keptRemappedCells with the cells whose entry of `turned` (one per cell of
/// `cells`) is set written with their corners the other way round, as
/// vtkCellArray::ReverseCellAtId leaves them.
vtkSmartPointer<vtkCellArray> keptRemappedCells(vtkCellArray* cells, const std::vector<unsigned char>& keep,
    std::span<const vtkIdType> map, const std::vector<unsigned char>& turned);

/// Taper mode: pulls the two faces together near the accepted rims (changes
/// `inner` and `outer` in place), never leaving less than `minWallMm` (mm;
/// 0: no floor) between them; a wall already thinner keeps its faces.
void taperTowardRims(const PointCells& links, const std::vector<geom::DirectedEdge>& edges,
    const std::vector<std::vector<vtkIdType>>& loops, double w0, double bulge, double minWallMm,
    std::vector<Vec>& inner, std::vector<Vec>& outer);

/// The rim strips of all loops. Their ids follow the shell's numbering: the
/// inner face's points 0..n-1, the outer face's n..2n-1 (rows 0 and R of a
/// strip use these), then `points` (the inner rows) from 2n on.
struct RimStrips {
    std::vector<Vec> points;
    /// Per entry of `points`: the inner-face id of the loop vertex whose
    /// column of rows it belongs to.
    std::vector<vtkIdType> columns;
    /// Loop vertices the strips leave out, each with the kept vertex it is
    /// joined to (inner-face ids; the outer face follows at the same ids).
    std::vector<std::pair<vtkIdType, vtkIdType>> welds;
    vtkSmartPointer<vtkCellArray> triangles;
};

/// One triangle of a wall face (both faces share the triangle list).
using WallTriangle = std::array<vtkIdType, 3>;

/// The polygons of `face` as triangles; false (and `tris` partial) when one
/// of them is not a triangle.
bool readWallTriangles(vtkPolyData* face, std::vector<WallTriangle>& tris);

/// Whether triangle `t` of the wall has (near) zero area in either face
/// (1e-8 mm^2 or less): a sliver splitWallSlivers removes.
bool isWallSliver(const WallTriangle& t, const std::vector<Vec>& inner, const std::vector<Vec>& outer);

/// Whether splitWallSlivers could change the wall of faces `inner` and
/// `outer` (the same polygons, their own points): every polygon is a
/// triangle and one of them has (near) zero area in either face. Reads the
/// faces in place.
bool wallSliversToSplit(vtkPolyData* inner, vtkPolyData* outer);

/// Removes the triangles of the wall faces that have (near) no area in either
/// face (1e-8 mm^2 or less): each is dropped and the one other triangle across
/// its longest edge is split at its third corner, so the faces stay closed
/// around it. A sliver whose longest edge lies on the open edge is removed
/// when `removeOnOpenEdge` (its open edge then runs through its third corner)
/// and left as it is otherwise; so is one on a non-manifold edge. At most 8
/// passes; stops between passes when `cancel` (may be null) is set. Returns
/// whether `tris` changed.
bool splitWallSlivers(std::vector<WallTriangle>& tris, const std::vector<Vec>& inner,
    const std::vector<Vec>& outer, bool removeOnOpenEdge, const std::atomic<bool>* cancel);

/// Rim mode: one bulging strip of `rows` rows (>= 1) per loop, smoothing the
/// loops of `inner` and `outer` in place.
RimStrips buildRimStrips(const PointCells& links, const std::vector<std::vector<vtkIdType>>& loops, double w0,
    double bulge, int rows, std::vector<Vec>& inner, std::vector<Vec>& outer);

/// Rim mode: how much the shell's smoothing may move each point of a face
/// (one entry per face point): 1 on the bridged loops, easing with a
/// smoothstep to 0 at `bandMm` (graph distance over the face's edges, at the
/// `inner` positions) and 0 beyond.
std::vector<double> rimBandWeights(const PointCells& links, const std::vector<std::vector<vtkIdType>>& loops,
    const std::vector<Vec>& inner, double bandMm);

/// The distances rimBandWeights weighs (graph distance over the face's edges
/// from the loops), +infinity from `bandMm` on: a walk to a wider band tells
/// every narrower one's weights (rimBandWeight), bit for bit.
std::vector<double> rimBandDistances(const PointCells& links, const std::vector<std::vector<vtkIdType>>& loops,
    const std::vector<Vec>& inner, double bandMm);

/// rimBandWeights' weight of a point `distance` (rimBandDistances) from the
/// loops in a band of `bandMm`.
double rimBandWeight(double distance, double bandMm);

/// Rim mode, before the strips: every outer point put back on the wall's
/// distance (its offset's length) from `designed`, the inner face as a
/// surface, along the inner face's normals averaged over about 2 mm (in space
/// where the face is finer than its typical edge: the dense band a cut leaves
/// around an opening), with Newton steps on the
/// closest-point distance. An offset along the normals of a
/// noisy scan folds (neighbouring normals differ by more than the wall can
/// take); these normals change slowly, so every outer point stays above its
/// inner point and the outer face keeps the inner face's layout. Where the
/// distance cannot be met along that line (a gap or the inside of a bend
/// narrower than the wall) the point goes the wall's length along it; points
/// without wall or with cancelling normals keep the build's offset. Where the
/// outer face still folds (polygons turned over, or the wall not met: inside
/// a bend tighter than the wall) the normals of a band around the fold are
/// averaged over a few walls, wider each round (at most 5), and the band is
/// placed again; nothing else moves. Polygons smaller than the face's typical
/// one that the scan already turned against those normals are not judged
/// unless they lie within the first round's band of an open edge. The rounds
/// start only from folds that wider normals can undo (polygons whose offset
/// the directions' convergence shrinks, walls not met) and from folds whose
/// band reaches the points beside an open edge: the slivers a scan's noise
/// turns over elsewhere seed none. Each cluster of folds stops by itself:
/// when it unfolds, or when a large one stops unfolding. A point whose wall
/// is still not met along its normal after the rounds (the floor beside a
/// side standing on it, where the normals averaged over the floor lie nearly
/// along the side) is then placed the wall off the surface from its nearest
/// points, a wall off both sides of such a crease, and eased along the outer
/// face there with the other such points, so that the outer face rounds over
/// the crease without folding; every other point keeps its place.
/// `links` are the polygons of `designed` around each point, `inner` its
/// points; `outer` is changed in place. False when `cancel` (may be null;
/// checked between the passes and inside them) is set. `kept`, when given,
/// gets the distance tree of `designed` and what the placement measured
/// (OffsetKept), for the outer face's lift.
struct OffsetKept;
bool offsetAlongLowPassNormals(const PointCells& links, vtkPolyData* designed, const std::vector<Vec>& inner,
    std::vector<Vec>& outer, const std::atomic<bool>* cancel, OffsetKept* kept = nullptr);

/// What offsetAlongLowPassNormals leaves for the outer face's lift, which
/// measures the same surface: its distance tree, and per outer point where
/// the placement last measured the surface's distance and that distance
/// (NaN where it measured none at the place it left the point). A point
/// moved on since lies at least that distance less what it moved off the
/// surface.
struct OffsetKept {
    std::shared_ptr<const geom::TriangleDistanceTree> surface;
    std::vector<Vec> measuredAt;
    std::vector<double> measuredOff;
};

/// Unit normals of the face `links` joins at its points `at` averaged over
/// about 2 mm (Jacobi passes of averaging over the polygons around each
/// point, as many as that radius needs at the face's edge length, 4 to 96),
/// then over 2 mm in space where the face is finer than its typical edge
/// (less on a face under 100 mm long), into `normal`: the directions
/// offsetAlongLowPassNormals starts from. `lanes` as for
/// geom::NormalsNearby::average: the same normals either way. False when
/// `cancel` (may be null) is set.
bool lowPassNormals(const PointCells& links, const std::vector<Vec>& at, std::vector<Vec>& normal,
    const std::atomic<bool>* cancel, geom::NormalsNearby::Lanes lanes = geom::NormalsNearby::Lanes::Widest);

/// The wall asked at a point `at` of the designed surface, on its triangle
/// `triangle` as geom::TriangleDistanceTree numbers them.
using WallOnSurface = std::function<double(const Vec& at, std::int64_t triangle)>;

/// Per point of a shell, what liftOuterFace reads off the designed surface
/// before it lifts: how far the point lies off it, the wall asked at its
/// nearest point there, its way out from that point (zero for a point that
/// does not move: nearer the surface than half that wall) and whether it
/// was measured.
struct OuterFaceClearance {
    geom::UnfilledVector<Vec> out;
    geom::UnfilledVector<double> off;
    geom::UnfilledVector<double> wall;
    geom::UnfilledVector<unsigned char> measured;
    /// Per point not measured: a distance it lies at least off the surface
    /// (0 where nothing is known; empty: nothing known anywhere).
    geom::UnfilledVector<double> below;
    /// Bounds on every wall `wallAt` gives: with them a point whose `below`
    /// proves that it moves, and a triangle of such points that `below`
    /// proves clear, is not measured.
    double leastWall = 0.0;
    double mostWall = std::numeric_limits<double>::infinity();
};

/// Measures into `into` the points of `at` that `which` marks and `into`
/// has not measured yet (sized to `at` when it is not).
void measureOuterFace(std::span<const Vec> at, std::span<const unsigned char> which,
    const geom::TriangleDistanceTree& surface, const WallOnSurface& wallAt, OuterFaceClearance& into);

/// The outer face of a shell (points `at`, triangles among `polys`) lifted
/// where its triangles pass nearer the designed surface than the wall asked there:
/// every outer point lies its wall off the surface, but a triangle between
/// such points is a chord across the rounded offset of a convex edge or
/// corner (a sole's square edge: a quarter of a millimetre and more inside
/// it on a 3 mm wall), spans a bump of a noisy scan (corners 3.5 mm off it,
/// middle 3.1 mm), or was drawn in by the smoothing beside a rim over a
/// convex part of the surface. The corners of such a triangle move on, away
/// from their nearest points of the surface, by what its middle or the
/// middle of one of its edges lacks of the wall beyond 0.08 mm (the most
/// any triangle around them asks), a few rounds. Only the points `movable`
/// marks (the outer face's, not a rim strip's) that lie off the surface by
/// at least half the wall there move, and only triangles of three such
/// corners are measured, each against the thinnest wall its corners ask
/// (a graded wall is not lifted to where it grows). `surface`: the designed
/// surface's tree; `clearance`: the points measured already at their places
/// in `at` (measureOuterFace), the others are measured here where the lift
/// needs them: not where their bounds (`below`, the walls' range) prove that
/// a point moves and that a triangle's middle and edge midpoints lie clear of
/// the wall, which is what measuring them would find. Deterministic; stops
/// between rounds when `cancel` (may be null) is set.
void liftOuterFace(std::span<Vec> at, vtkCellArray* polys, std::span<const unsigned char> movable,
    const geom::TriangleDistanceTree& surface, const WallOnSurface& wallAt, const std::atomic<bool>* cancel,
    OuterFaceClearance clearance = {});

} // namespace volume::pipeline::builder_detail
