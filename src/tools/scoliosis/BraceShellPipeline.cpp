#include "tools/scoliosis/BraceShellPipeline.h"

#include "scene/GeometryInputChecks.h"
#include "scene/ProductMeshCheck.h"
#include "tools/density/MeshDensityService.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/FilterCancel.h"
#include "tools/geom/ShortEdgeCollapse.h"
#include "tools/volume/VolumeBuilder.h"

#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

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

using Point3 = std::array<double, 3>;

/// Twice the area vector of the triangle of `ids` at `at`.
Point3 areaVector(const std::vector<Point3>& at, const vtkIdType* ids)
{
    const Point3 &a = at[static_cast<std::size_t>(ids[0])], &b = at[static_cast<std::size_t>(ids[1])],
                 &c = at[static_cast<std::size_t>(ids[2])];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

/// The surface with the points of its rims (trim lines, slots) moved along
/// the rim towards the middle of their two rim neighbours, a share at a
/// time: a cut through a noisy scan leaves its rim zig-zagging by a few
/// tenths of a millimetre, and where a rim point sticks out of the line of
/// its neighbours the rim strip, smoothed along the rim, runs through the
/// triangles beside it. A move that would turn a triangle around the point
/// over (kRimSmoothTurnCosine) is not made. The surface's inside stays.
vtkSmartPointer<vtkPolyData> rimsSmoothed(vtkSmartPointer<vtkPolyData> mesh)
{
    if (!mesh || mesh->GetNumberOfPolys() == 0)
        return mesh;
    const std::vector<geom::DirectedEdge> edges = geom::extractBoundaryEdges(mesh, false);
    if (edges.empty())
        return mesh;
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    // Each rim point's rim neighbours; only points on one rim line (two) move.
    std::vector<std::array<vtkIdType, 2>> along(n, {-1, -1});
    std::vector<char> count(n, 0);
    for (const auto& [a, b] : edges)
        for (const auto& [p, q] : {std::pair {a, b}, std::pair {b, a}}) {
            const auto i = static_cast<std::size_t>(p);
            if (count[i] < 2)
                along[i][static_cast<std::size_t>(count[i])] = q;
            count[i] = static_cast<char>(std::min(count[i] + 1, 3));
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
            links->GetPointCells(static_cast<vtkIdType>(i), cells);
            bool keeps = true;
            for (vtkIdType c = 0; c < cells->GetNumberOfIds() && keeps; ++c) {
                vtkIdType m = 0;
                const vtkIdType* ids = nullptr;
                links->GetCellPoints(cells->GetId(c), m, ids);
                if (m != 3)
                    continue;
                const Point3 was = areaVector(before, ids), now = areaVector(at, ids);
                const double dot = was[0] * now[0] + was[1] * now[1] + was[2] * now[2];
                const double lengths = std::sqrt((was[0] * was[0] + was[1] * was[1] + was[2] * was[2])
                    * (now[0] * now[0] + now[1] * now[1] + now[2] * now[2]));
                keeps = lengths > 0.0 && dot > kRimSmoothTurnCosine * lengths;
            }
            if (keeps)
                moved = true;
            else
                at[i] = old;
        }
    if (!moved)
        return mesh;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(n));
    for (std::size_t i = 0; i < n; ++i)
        points->SetPoint(static_cast<vtkIdType>(i), at[i].data());
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(mesh->GetPolys());
    return out;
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
    surface = nullptr;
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
    if (!stageDone(result, progress, 90, "scs_shell_stage_rim", cancel))
        return result;

    result.shellTriangles = shell->GetNumberOfCells();
    result.watertight = countBoundaryEdges(shell) == 0;
    result.shell = std::move(shell);
    return result;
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

    ShellResult built = wallStages(surface, params, progress, cancel, result);
    // The closing searched the whole shell: without a fault it left, nothing crosses.
    const std::int64_t crossing = built.faultPairsLeft > 0 ? crossingPairs(built.shell) : 0;
    if (crossing > 0 && !geom::cancelled(cancel)) {
        // The faces the closing could not clear lie beside a rim, where a
        // cut through a noisy scan left it ragged: the same wall once more
        // on the surface with its rims smoothed, kept where fewer cross.
        vtkSmartPointer<vtkPolyData> smoothed = rimsSmoothed(surface);
        if (smoothed && smoothed != surface) {
            surface = nullptr;
            ShellResult again = wallStages(smoothed, params, {}, cancel, result);
            if (geom::cancelled(cancel)) {
                result.error = kShellCancelled;
                return result;
            }
            if (again.shell && crossingPairs(again.shell) < crossing)
                built = std::move(again);
        }
    }
    if (built.shell)
        reportShellProgress(progress, 100, "scs_shell_stage_validate");
    return built;
}

} // namespace

ShellResult runShellPipeline(vtkPolyData* surface, const ShellParams& params, const ShellProgress& progress,
    const std::atomic<bool>* cancel)
{
    return runStages(surface, params, progress, cancel);
}

} // namespace scoliosis
