#include "tools/scoliosis/BraceShellPipeline.h"

#include "scene/GeometryInputChecks.h"
#include "scene/ProductMeshCheck.h"
#include "tools/density/MeshDensityService.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/FilterCancel.h"
#include "tools/geom/ShortEdgeCollapse.h"
#include "tools/volume/VolumeBuilder.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <functional>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace scoliosis {

namespace {

using volume::pipeline::VolumeBuilder;
using volume::pipeline::VolumeBuildInput;
using volume::pipeline::VolumeBuildResult;

constexpr int kDirectionSamples = 20000;
/// Edges shorter than this (mm) are collapsed before the wall is built: a
/// trim or hole cut on a noisy scan leaves slivers whose points, subdivided,
/// come closer than the volume builder's merge tolerance.
constexpr double kShortestEdgeMm = 0.05;

/// Rounds and share of the rims' smoothing (rimsSmoothed).
constexpr int kRimSmoothRounds = 3;
constexpr double kRimSmoothShare = 0.5;
/// A rim point's move is left undone where a triangle around it would turn
/// by more than this (cosine) from where it was before the smoothing.
constexpr double kRimSmoothTurnCosine = 0.5;
/// A rim corner: where the rim seen this far (mm) to either side of a point
/// turns by more than the angle of this cosine (about 50 degrees).
constexpr double kCornerScaleMm = 3.0;
constexpr double kCornerTurnCosine = 0.65;

/// A sharp crease beside a rim: points within this far (mm) of a rim where
/// two triangles around them turn from each other by more than the angle
/// of this cosine (90 degrees).
constexpr double kCreaseReachMm = 3.0;
constexpr double kCreaseTurnCosine = 0.0;

using Point3 = std::array<double, 3>;

/// Twice the area vector of the triangle of `ids` at `at`.
Point3 areaVector(const std::vector<Point3>& at, const vtkIdType* ids)
{
    const Point3 &a = at[static_cast<std::size_t>(ids[0])], &b = at[static_cast<std::size_t>(ids[1])],
                 &c = at[static_cast<std::size_t>(ids[2])];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

/// Calls `visit` with the corner ids of each triangle around point `i`
/// (`links` with its links built) until it answers false; false then.
template <typename Visit>
bool everyTriangleAt(vtkPolyData* links, vtkIdList* cells, vtkIdType i, Visit&& visit)
{
    links->GetPointCells(i, cells);
    for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
        vtkIdType m = 0;
        const vtkIdType* ids = nullptr;
        links->GetCellPoints(cells->GetId(c), m, ids);
        if (m == 3 && !visit(ids))
            return false;
    }
    return true;
}

/// Whether every triangle around point `i` keeps its side, within
/// kRimSmoothTurnCosine, from the points `before` to the points `at`.
bool keepsItsSide(vtkPolyData* links, vtkIdList* cells, const std::vector<Point3>& before,
    const std::vector<Point3>& at, vtkIdType i)
{
    return everyTriangleAt(links, cells, i, [&](const vtkIdType* ids) {
        const Point3 was = areaVector(before, ids), now = areaVector(at, ids);
        const double dot = was[0] * now[0] + was[1] * now[1] + was[2] * now[2];
        const double lengths = std::sqrt((was[0] * was[0] + was[1] * was[1] + was[2] * was[2])
            * (now[0] * now[0] + now[1] * now[1] + now[2] * now[2]));
        return lengths > 0.0 && dot > kRimSmoothTurnCosine * lengths;
    });
}

/// `mesh`'s polygons on the points `at`.
vtkSmartPointer<vtkPolyData> movedTo(vtkPolyData* mesh, const std::vector<Point3>& at)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(at.size()));
    for (std::size_t i = 0; i < at.size(); ++i)
        points->SetPoint(static_cast<vtkIdType>(i), at[i].data());
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(mesh->GetPolys());
    return out;
}

/// Which rim points rimsSmoothed moves.
enum class RimPoints {
    All, ///< every point on one rim line
    AtCorners, ///< those at a corner of their rim (rimCorners)
};

/// Each rim point's two neighbours along its rim (-1 for none) and how many
/// rim edges it has (up to 3: more than one rim line meets there).
struct RimNeighbours {
    std::vector<std::array<vtkIdType, 2>> along;
    std::vector<char> count;
};

RimNeighbours rimNeighbours(vtkPolyData* mesh, const std::vector<geom::DirectedEdge>& edges)
{
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    RimNeighbours rim {std::vector<std::array<vtkIdType, 2>>(n, {-1, -1}), std::vector<char>(n, 0)};
    for (const auto& [a, b] : edges)
        for (const auto& [p, q] : {std::pair {a, b}, std::pair {b, a}}) {
            const auto i = static_cast<std::size_t>(p);
            if (rim.count[i] < 2)
                rim.along[i][static_cast<std::size_t>(rim.count[i])] = q;
            rim.count[i] = static_cast<char>(std::min(rim.count[i] + 1, 3));
        }
    return rim;
}

/// The rim point `reachMm` or more along the rim from point `i`, leaving it
/// by its neighbour `side`; the last point reached where the rim line ends
/// or meets another.
vtkIdType alongTheRim(vtkPolyData* mesh, const RimNeighbours& rim, vtkIdType i, int side, double reachMm)
{
    vtkIdType previous = i;
    vtkIdType at = rim.along[static_cast<std::size_t>(i)][static_cast<std::size_t>(side)];
    double walked = 0.0;
    Point3 p {}, q {};
    mesh->GetPoint(previous, p.data());
    for (std::size_t steps = 0; at >= 0 && steps < rim.count.size(); ++steps) {
        mesh->GetPoint(at, q.data());
        walked += std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]);
        const auto& next = rim.along[static_cast<std::size_t>(at)];
        if (walked >= reachMm || rim.count[static_cast<std::size_t>(at)] != 2)
            return at;
        const vtkIdType following = next[0] == previous ? next[1] : next[0];
        previous = at;
        at = following;
        p = q;
    }
    return previous;
}

/// The rim points at a corner of their rim: where the rim, seen
/// kCornerScaleMm to either side, turns by more than kCornerTurnCosine
/// (a trim line meeting the opening's edge), and those within
/// kCornerScaleMm of such a point along the rim.
std::vector<char> rimCorners(vtkPolyData* mesh, const RimNeighbours& rim)
{
    const std::size_t n = rim.count.size();
    std::vector<char> corner(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (rim.count[i] != 2)
            continue;
        const auto id = static_cast<vtkIdType>(i);
        Point3 p {}, back {}, ahead {};
        mesh->GetPoint(id, p.data());
        mesh->GetPoint(alongTheRim(mesh, rim, id, 0, kCornerScaleMm), back.data());
        mesh->GetPoint(alongTheRim(mesh, rim, id, 1, kCornerScaleMm), ahead.data());
        const Point3 u {p[0] - back[0], p[1] - back[1], p[2] - back[2]};
        const Point3 v {ahead[0] - p[0], ahead[1] - p[1], ahead[2] - p[2]};
        const double lengths = std::hypot(u[0], u[1], u[2]) * std::hypot(v[0], v[1], v[2]);
        corner[i] = lengths > 0.0 && u[0] * v[0] + u[1] * v[1] + u[2] * v[2] < kCornerTurnCosine * lengths;
    }
    std::vector<char> near = corner;
    for (std::size_t i = 0; i < n; ++i) {
        if (!corner[i])
            continue;
        for (int side = 0; side < 2; ++side) {
            vtkIdType previous = static_cast<vtkIdType>(i);
            vtkIdType at = rim.along[i][static_cast<std::size_t>(side)];
            const vtkIdType end = alongTheRim(mesh, rim, previous, side, kCornerScaleMm);
            for (std::size_t steps = 0; at >= 0 && steps < n; ++steps) {
                near[static_cast<std::size_t>(at)] = 1;
                if (at == end)
                    break;
                const auto& next = rim.along[static_cast<std::size_t>(at)];
                const vtkIdType following = next[0] == previous ? next[1] : next[0];
                previous = at;
                at = following;
            }
        }
    }
    return near;
}

/// The surface with the points of its rims (trim lines, slots) moved along
/// the rim towards the middle of their two rim neighbours, a share at a
/// time: a cut through a noisy scan leaves its rim zig-zagging by a few
/// tenths of a millimetre, and where a rim point sticks out of the line of
/// its neighbours the rim strip, smoothed along the rim, runs through the
/// triangles beside it. A move that would turn a triangle around the point
/// over (kRimSmoothTurnCosine) is not made. The surface's inside stays.
/// `which`: every rim point, or only those at a corner of a rim, where the
/// rim strip of a sharp corner runs through the triangles inside it.
vtkSmartPointer<vtkPolyData> rimsSmoothed(vtkSmartPointer<vtkPolyData> mesh, RimPoints which)
{
    if (!mesh || mesh->GetNumberOfPolys() == 0)
        return mesh;
    const std::vector<geom::DirectedEdge> edges = geom::extractBoundaryEdges(mesh, false);
    if (edges.empty())
        return mesh;
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    const RimNeighbours rim = rimNeighbours(mesh, edges);
    const auto& along = rim.along;
    std::vector<char> count = rim.count;
    if (which == RimPoints::AtCorners) {
        const std::vector<char> corners = rimCorners(mesh, rim);
        for (std::size_t i = 0; i < n; ++i)
            if (!corners[i])
                count[i] = 0;
    }
    std::vector<Point3> at(n);
    for (std::size_t i = 0; i < n; ++i)
        mesh->GetPoint(static_cast<vtkIdType>(i), at[i].data());
    auto links = vtkSmartPointer<vtkPolyData>::New();
    links->ShallowCopy(mesh);
    links->BuildLinks();
    auto cells = vtkSmartPointer<vtkIdList>::New();
    // Each triangle around a rim point keeps its side as it was before.
    const std::vector<Point3> before = at;
    bool moved = false;
    for (int round = 0; round < kRimSmoothRounds; ++round)
        for (std::size_t i = 0; i < n; ++i) {
            if (count[i] != 2)
                continue;
            const Point3 &p = at[static_cast<std::size_t>(along[i][0])], &q = at[static_cast<std::size_t>(along[i][1])];
            const Point3 old = at[i];
            for (int k = 0; k < 3; ++k)
                at[i][static_cast<std::size_t>(k)]
                    += kRimSmoothShare * (0.5 * (p[static_cast<std::size_t>(k)] + q[static_cast<std::size_t>(k)]) - old[static_cast<std::size_t>(k)]);
            if (keepsItsSide(links, cells, before, at, static_cast<vtkIdType>(i)))
                moved = true;
            else
                at[i] = old;
        }
    return moved ? movedTo(mesh, at) : mesh;
}

/// The surface with the sharp creases beside its rims rounded: where a rim
/// crosses a ridge sharper than a right angle (a paraspinal ridge of a
/// scoliotic back), the rim strip's first rows, leaving the ridge's tip
/// between its two flanks, run through the flank's triangles beside it, and
/// smoothing the rim along itself cannot part them: the tip is the rim's own
/// point, held where it is by the triangles on both flanks. The points
/// within kCreaseReachMm of a rim where the triangles around them turn from
/// each other by more than kCreaseTurnCosine move towards the middle of
/// their neighbours, a share at a time, as the rim points do in rimsSmoothed
/// (a move that turns a triangle over is not made). Elsewhere the surface
/// stays.
vtkSmartPointer<vtkPolyData> creasesBesideRimsRounded(vtkSmartPointer<vtkPolyData> mesh)
{
    if (!mesh || mesh->GetNumberOfPolys() == 0)
        return mesh;
    const std::vector<geom::DirectedEdge> edges = geom::extractBoundaryEdges(mesh, false);
    if (edges.empty())
        return mesh;
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    std::vector<Point3> at(n);
    for (std::size_t i = 0; i < n; ++i)
        mesh->GetPoint(static_cast<vtkIdType>(i), at[i].data());
    auto rimPoints = vtkSmartPointer<vtkPoints>::New();
    rimPoints->SetDataTypeToDouble();
    for (const auto& [a, b] : edges)
        rimPoints->InsertNextPoint(at[static_cast<std::size_t>(a)].data());
    vtkNew<vtkPolyData> rims;
    rims->SetPoints(rimPoints);
    vtkNew<vtkStaticPointLocator> nearRim;
    nearRim->SetDataSet(rims);
    nearRim->BuildLocator();
    auto links = vtkSmartPointer<vtkPolyData>::New();
    links->ShallowCopy(mesh);
    links->BuildLinks();
    auto cells = vtkSmartPointer<vtkIdList>::New();
    // The points on a sharp crease beside a rim.
    std::vector<char> crease(n, 0);
    std::vector<Point3> normals;
    double d2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (nearRim->FindClosestPointWithinRadius(kCreaseReachMm, at[i].data(), d2) < 0)
            continue;
        normals.clear();
        everyTriangleAt(links, cells, static_cast<vtkIdType>(i), [&](const vtkIdType* ids) {
            const Point3 a = areaVector(at, ids);
            if (const double l = std::hypot(a[0], a[1], a[2]); l > 0.0)
                normals.push_back({a[0] / l, a[1] / l, a[2] / l});
            return true;
        });
        for (std::size_t u = 0; u < normals.size() && !crease[i]; ++u)
            for (std::size_t v = u + 1; v < normals.size() && !crease[i]; ++v)
                crease[i] = normals[u][0] * normals[v][0] + normals[u][1] * normals[v][1]
                        + normals[u][2] * normals[v][2]
                    < kCreaseTurnCosine;
    }
    const std::vector<Point3> before = at;
    bool moved = false;
    for (int round = 0; round < kRimSmoothRounds; ++round)
        for (std::size_t i = 0; i < n; ++i) {
            if (!crease[i])
                continue;
            Point3 sum {0.0, 0.0, 0.0};
            int count = 0;
            everyTriangleAt(links, cells, static_cast<vtkIdType>(i), [&](const vtkIdType* ids) {
                for (int k = 0; k < 3; ++k)
                    if (ids[k] != static_cast<vtkIdType>(i)) {
                        const Point3& q = at[static_cast<std::size_t>(ids[k])];
                        sum = {sum[0] + q[0], sum[1] + q[1], sum[2] + q[2]};
                        ++count;
                    }
                return true;
            });
            if (count == 0)
                continue;
            const Point3 old = at[i];
            for (std::size_t k = 0; k < 3; ++k)
                at[i][k] += kRimSmoothShare * (sum[k] / count - old[k]);
            if (keepsItsSide(links, cells, before, at, static_cast<vtkIdType>(i)))
                moved = true;
            else
                at[i] = old;
        }
    return moved ? movedTo(mesh, at) : mesh;
}

/// Triangles of the surface with coincident points merged and edges shorter
/// than kShortestEdgeMm collapsed, as a fresh copy without attribute data.
vtkSmartPointer<vtkPolyData> cleanedSurface(vtkPolyData* surface)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(surface);
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->PointMergingOn();
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(1e-6);
    clean->ConvertLinesToPointsOff();
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOff();
    clean->Update();
    return geom::collapseShortEdges(clean->GetOutput(), kShortestEdgeMm).mesh;
}

MeshDensityService densitySettings(std::int64_t budget, const std::atomic<bool>* cancel)
{
    MeshDensityService density;
    density.targetEdgeLength = 1.2;
    density.targetVertexCount = 0;
    density.maxTriangleCount = budget;
    density.maxPasses = 16;
    density.lowDensityEdgeLength = 1.5;
    density.mediumDensityEdgeLength = 1.2;
    density.maxLinearLevel = 4;
    density.cancel = cancel;
    return density;
}

/// The surface that goes into the offset: subdivided towards the target edge
/// when it is coarse, else (or when no attempt keeps budget and rims) the
/// cleaned surface itself. Null when cancelled.
vtkSmartPointer<vtkPolyData> densified(vtkSmartPointer<vtkPolyData> cleaned, const ShellParams& params,
    int boundaryLoops, const std::atomic<bool>* cancel)
{
    const std::int64_t r = std::max<std::int64_t>(params.targetTriangles, 10000);
    const std::int64_t budget = r + r / 2;
    const MeshDensityService density = densitySettings(budget, cancel);
    const MeshDensityStats stats = density.measure(cleaned);
    const double floorEdge = std::max(params.minEdgeLength, 0.2);
    const double target = stats.surfaceArea > 0.0
        ? std::max(std::sqrt(8.0 * stats.surfaceArea / static_cast<double>(r)), floorEdge)
        : floorEdge;
    if (!(stats.meanEdgeLength > 1.15 * target))
        return cleaned;
    double length = target;
    for (int attempt = 0; attempt < 4; ++attempt, length *= 1.6) {
        if (attempt > 0 && geom::cancelled(cancel))
            return nullptr;
        auto fine = density.subdivideToEdgeLength(cleaned, length);
        if (fine && fine->GetNumberOfCells() > 0 && fine->GetNumberOfCells() < budget
            && countBoundaryLoops(fine) == boundaryLoops)
            return fine;
    }
    if (geom::cancelled(cancel))
        return nullptr;
    return cleaned;
}

/// Mean horizontal distance of (at most about kDirectionSamples of) the points from (cx, cy).
double meanHorizontalDistance(vtkPolyData* face, double cx, double cy)
{
    const vtkIdType n = face->GetNumberOfPoints();
    const vtkIdType step = std::max<vtkIdType>(n / kDirectionSamples, 1);
    double sum = 0.0;
    vtkIdType visited = 0;
    double p[3];
    for (vtkIdType i = 0; i < n; i += step, ++visited) {
        face->GetPoint(i, p);
        sum += std::hypot(p[0] - cx, p[1] - cy);
    }
    return visited > 0 ? sum / static_cast<double>(visited) : 0.0;
}

bool hasPoints(const vtkSmartPointer<vtkPolyData>& face)
{
    return face && face->GetNumberOfPoints() > 0;
}

/// Where the pipeline stands after a stage: false with `error` set when it stops.
bool stageDone(ShellResult& result, const ShellProgress& progress, int percent, const char* key,
    const std::atomic<bool>* cancel)
{
    reportShellProgress(progress, percent, key);
    if (!geom::cancelled(cancel))
        return true;
    result.error = kShellCancelled;
    return false;
}

/// Steps 7-10: the two faces of the wall, the offset one outside the surface.
bool offsetWall(vtkPolyData* surface, const ShellParams& params, const std::atomic<bool>* cancel,
    ShellResult& result, VolumeBuildResult& wall)
{
    VolumeBuildInput input;
    input.surface = surface;
    input.thickness = std::max(params.wall, 0.2);
    input.cancel = cancel;
    if (params.edgeWall > 0.2 && params.edgeWall < input.thickness - 0.001 && params.edgeFalloff > 0.0) {
        input.thicknessField = VolumeBuilder::makeBoundaryGradientField(
            surface, params.edgeWall, input.thickness, params.edgeFalloff, {});
        input.parallelField = true;
        result.taperRimPoints = VolumeBuilder::gradientRimPoints(surface, {});
    }
    wall = VolumeBuilder::build(input);
    if (wall.cancelled || geom::cancelled(cancel)) {
        result.error = kShellCancelled;
        return false;
    }
    if (!hasPoints(wall.inner) || !hasPoints(wall.outer)) {
        result.error = "scs_shell_err_offset";
        return false;
    }
    double b[6];
    surface->GetBounds(b);
    const double cx = 0.5 * (b[0] + b[1]), cy = 0.5 * (b[2] + b[3]);
    if (meanHorizontalDistance(wall.inner, cx, cy) <= meanHorizontalDistance(wall.outer, cx, cy))
        return true;
    // The builder orients the cleaned surface itself (reversing the polygons
    // beforehand would be undone), so the one retry turns every offset
    // direction that points towards the surface's centre outwards instead.
    input.orientOutward = true;
    wall = VolumeBuilder::build(input);
    if (wall.cancelled || geom::cancelled(cancel)) {
        result.error = kShellCancelled;
        return false;
    }
    if (!hasPoints(wall.inner) || !hasPoints(wall.outer)) {
        result.error = "scs_shell_err_offset_dir";
        return false;
    }
    return true;
}

/// Pairs of the shell's faces that cross each other, as the product check
/// counts them; 0 for no shell.
std::int64_t crossingPairs(vtkPolyData* shell)
{
    if (shell == nullptr || shell->GetNumberOfCells() == 0)
        return 0;
    return mesh::checkProductMesh(shell, {.expectedParts = 0, .refuseCrossingFaces = true}).crossingPairs;
}

/// The densification, both faces of the wall and the closed shell of the
/// cleaned `surface`, with the counts so far in `result`.
ShellResult wallStages(vtkSmartPointer<vtkPolyData> surface, const ShellParams& params, const ShellProgress& progress,
    const std::atomic<bool>* cancel, ShellResult result)
{
    surface = densified(surface, params, result.boundaryLoops, cancel);
    if (!surface) {
        result.error = kShellCancelled;
        return result;
    }
    result.densifiedTriangles = surface->GetNumberOfCells();
    if (!stageDone(result, progress, 35, "scs_shell_stage_densify", cancel))
        return result;

    VolumeBuildResult wall;
    if (!offsetWall(surface, params, cancel, result, wall))
        return result;
    if (!stageDone(result, progress, 65, "scs_shell_stage_offset", cancel))
        return result;

    volume::pipeline::ShellFaultsLeft left;
    auto shell = VolumeBuilder::closeRim(wall.inner, wall.outer, std::max(params.rimRows, 2), 0,
        std::max(params.rimRounding, 0.0), cancel, 0.0, &left);
    result.faultPairsLeft = left.pairs;
    result.faultPlace = left.place;
    wall = {};
    if (geom::cancelled(cancel)) {
        result.error = kShellCancelled;
        return result;
    }
    if (!shell || shell->GetNumberOfCells() == 0) {
        result.error = "scs_shell_err_rim";
        return result;
    }
    surface = nullptr;
    if (!stageDone(result, progress, 90, "scs_shell_stage_rim", cancel))
        return result;

    result.shellTriangles = shell->GetNumberOfCells();
    result.watertight = countBoundaryEdges(shell) == 0;
    result.shell = std::move(shell);
    return result;
}

/// Where the wall eases to `edgeWall`: faces within the falloff of a rim
/// point, and a wall farther for the outer face, are judged against the
/// edge wall less the measure's tolerance, but those within a wall of it,
/// the rim's rounded closing, are its edge.
mesh::ThinnerTowardsRims taperBand(const ShellParams& params, std::vector<std::array<double, 3>> rimPoints)
{
    if (rimPoints.empty())
        return {};
    return {.rimPoints = std::move(rimPoints), .withinMm = params.edgeFalloff + std::max(params.wall, 0.2),
        .minThicknessMm = params.edgeWall - kBraceWallToleranceMm, .rimClosingMm = std::max(params.wall, 0.2)};
}

ShellResult runStages(vtkPolyData* input, const ShellParams& params, const ShellProgress& progress,
    const std::atomic<bool>* cancel)
{
    ShellResult result;
    if (input == nullptr || input->GetNumberOfCells() == 0) {
        result.error = "scs_shell_err_empty";
        return result;
    }
    if (!geom::pointsUsable(input)) {
        result.error = kScanNotUsable;
        return result;
    }
    vtkSmartPointer<vtkPolyData> surface = cleanedSurface(input);
    result.inputTriangles = surface->GetNumberOfCells();
    if (result.inputTriangles == 0) {
        result.error = "scs_shell_err_no_triangles";
        return result;
    }
    result.boundaryLoops = countBoundaryLoops(surface);
    if (!stageDone(result, progress, 10, "scs_shell_stage_cleanup", cancel))
        return result;

    // The rim strip turns through the triangles inside a sharp corner of a
    // rim (where the opening's edge meets a trim line), and through a flank
    // where a rim crosses a sharp ridge: the ridges beside the rims and the
    // rims' corners are rounded before the wall.
    surface = rimsSmoothed(creasesBesideRimsRounded(surface), RimPoints::AtCorners);
    ShellResult built = wallStages(surface, params, progress, cancel, result);
    // The closing searched the whole shell: without a fault it left, nothing crosses.
    const std::int64_t crossing = built.faultPairsLeft > 0 ? crossingPairs(built.shell) : 0;
    if (crossing > 0 && !geom::cancelled(cancel)) {
        // The faces the closing could not clear lie beside a rim, where a
        // cut through a noisy scan left it ragged: the same wall once more
        // on the surface with its rims smoothed, kept where fewer cross.
        vtkSmartPointer<vtkPolyData> smoothed = rimsSmoothed(surface, RimPoints::All);
        if (smoothed && smoothed != surface) {
            surface = nullptr;
            ShellResult again = wallStages(smoothed, params, {}, cancel, result);
            if (geom::cancelled(cancel)) {
                result.error = kShellCancelled;
                return result;
            }
            if (again.shell && crossingPairs(again.shell) < crossing)
                built = std::move(again);
            built.rebuiltWithSmoothedRims = true;
        }
    }
    if (built.shell) {
        mesh::stateThinnerTowardsRims(built.shell, taperBand(params, built.taperRimPoints));
        reportShellProgress(progress, 100, "scs_shell_stage_validate");
    }
    return built;
}

} // namespace

ShellResult runShellPipeline(vtkPolyData* surface, const ShellParams& params, const ShellProgress& progress,
    const std::atomic<bool>* cancel)
{
    return runStages(surface, params, progress, cancel);
}

mesh::ProductMeshCheckParams braceProductCheck(double wallMm, vtkPolyData* shell)
{
    return {.expectedParts = 1, .minPartAreaFraction = 0.1,
        .minThicknessMm = std::max(wallMm, 0.2) - kBraceWallToleranceMm,
        .thinnerTowardsRims = mesh::statedThinnerTowardsRims(shell), .judgeSmallPartWalls = false,
        .refuseCrossingFaces = true};
}

} // namespace scoliosis
