#include "tools/scoliosis/BraceShellPipeline.h"

#include "scene/GeometryInputChecks.h"
#include "scene/ProductMeshCheck.h"
#include "tools/density/MeshDensityService.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/FilterCancel.h"
#include "tools/geom/ShortEdgeCollapse.h"
#include "tools/volume/RimRounding.h"
#include "tools/volume/VolumeBuilder.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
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
    surface = volume::pipeline::rimsSmoothed(
        volume::pipeline::creasesBesideRimsRounded(surface), volume::pipeline::RimPoints::AtCorners);
    ShellResult built = wallStages(surface, params, progress, cancel, result);
    // The closing searched the whole shell: without a fault it left, nothing crosses.
    const std::int64_t crossing = built.faultPairsLeft > 0 ? crossingPairs(built.shell) : 0;
    if (crossing > 0 && !geom::cancelled(cancel)) {
        // The faces the closing could not clear lie beside a rim, where a
        // cut through a noisy scan left it ragged: the same wall once more
        // on the surface with its rims smoothed, kept where fewer cross.
        vtkSmartPointer<vtkPolyData> smoothed
            = volume::pipeline::rimsSmoothed(surface, volume::pipeline::RimPoints::All);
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
