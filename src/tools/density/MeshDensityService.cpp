/*
 * Measures a mesh and picks the way to change its resolution. A measurement gives area and counts,
 * these give a target vertex count, and the target decides between a plain copy, subdivision and
 * decimation. The paths that change the mesh triangulate first and finish in clean. Adaptive
 * subdivision repeats single passes so that the size cap and the cancel flag are checked between
 * them. Where a kernel produces no mesh without being cancelled, a VTK filter does that step
 * instead.
 */
#include "tools/density/MeshDensityService.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/EdgeSubdivision.h"
#include "tools/geom/FilterCancel.h"
#include "tools/geom/PointMerge.h"
#include "tools/geom/PolygonOrientation.h"

#include <vtkAdaptiveSubdivisionFilter.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkQuadricDecimation.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>

namespace {

/// A new polydata: a deep copy of `mesh`, or empty for a null mesh.
vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    if (mesh != nullptr)
        copy->DeepCopy(mesh);
    return copy;
}

/// Triangles only: polygons and strips split, vertex and line cells dropped.
vtkSmartPointer<vtkPolyData> triangulate(vtkPolyData* mesh)
{
    auto filter = vtkSmartPointer<vtkTriangleFilter>::New();
    filter->SetInputData(mesh);
    filter->PassVertsOff();
    filter->PassLinesOff();
    filter->Update();
    vtkSmartPointer<vtkPolyData> out = filter->GetOutput();
    return out;
}

/// A mesh the operations refuse: points that are not numbers, beyond 10 km or
/// spread over more than 10 m. Subdividing such a box to millimetre edges
/// would run into the triangle cap only after tens of millions of triangles.
bool refused(vtkPolyData* mesh)
{
    // Null does not count as refused, so callers test for it separately.
    return mesh != nullptr && !geom::pointsUsable(mesh);
}

bool hasVertexColours(vtkPolyData* mesh)
{
    // Only byte scalars with 3 or 4 components count as colours; other scalars, such as a float
    // quality value, do not switch on the attribute metric in decimateToCount.
    vtkDataArray* scalars = mesh->GetPointData() ? mesh->GetPointData()->GetScalars() : nullptr;
    return vtkUnsignedCharArray::SafeDownCast(scalars) != nullptr
        && (scalars->GetNumberOfComponents() == 3 || scalars->GetNumberOfComponents() == 4);
}

} // namespace

MeshDensityStats MeshDensityService::measure(vtkPolyData* mesh) const
{
    MeshDensityStats stats;
    if (mesh == nullptr || mesh->GetNumberOfCells() == 0 || refused(mesh))
        return stats;
    // Counting after triangulation makes the figures comparable with later results: a quad counts
    // as two triangles.
    vtkSmartPointer<vtkPolyData> triangles = triangulate(mesh);
    stats.triangleCount = triangles->GetNumberOfCells();
    stats.pointCount = triangles->GetNumberOfPoints();
    if (stats.triangleCount > 0) {
        auto mass = vtkSmartPointer<vtkMassProperties>::New();
        mass->SetInputData(triangles);
        mass->Update();
        stats.surfaceArea = mass->GetSurfaceArea();
    }
    if (stats.triangleCount >= 1 && stats.surfaceArea > 0.0) {
        // With the default thresholds, 98 mm^2 in 100 triangles gives sqrt(1.96) = 1.4 mm, which
        // is Medium. A mesh without area skips this block and keeps length 0 and level Fine.
        stats.meanEdgeLength = std::sqrt(2.0 * stats.surfaceArea / static_cast<double>(stats.triangleCount));
        if (stats.meanEdgeLength > lowDensityEdgeLength)
            stats.level = MeshDensityLevel::Low;
        else if (stats.meanEdgeLength > mediumDensityEdgeLength)
            stats.level = MeshDensityLevel::Medium;
        else
            stats.level = MeshDensityLevel::Fine;
    }
    return stats;
}

std::int64_t MeshDensityService::densifyTargetCount(const MeshDensityStats& stats, int level) const
{
    // An explicit vertex count wins over the level, even a positive one.
    if (targetVertexCount > 0)
        return targetVertexCount;
    // The negated comparisons also catch NaN, which a test for <= 0 would let through.
    if (level > 0 || !(stats.surfaceArea > 0.0) || !(targetEdgeLength > 0.0))
        return 0;
    // One vertex is reckoned per square of the target edge: 10000 mm^2 at 2 mm gives 2500
    // vertices.
    const double wanted = stats.surfaceArea / (targetEdgeLength * targetEdgeLength);
    // The cap lies just under the largest 64-bit integer, about 9.22e18; converting a larger
    // double would be undefined behaviour.
    return static_cast<std::int64_t>(std::min(wanted, 9.0e18));
}

bool MeshDensityService::finerThanTarget(const MeshDensityStats& stats, int level) const
{
    const std::int64_t target = densifyTargetCount(stats, level);
    return target > 0 && stats.pointCount >= target;
}

vtkSmartPointer<vtkPolyData> MeshDensityService::densify(vtkPolyData* mesh, int level) const
{
    if (mesh == nullptr || refused(mesh))
        return nullptr;
    const MeshDensityStats stats = measure(mesh);
    const std::int64_t target = densifyTargetCount(stats, level);
    // A scan finer than the target keeps its detail: decimating it would
    // smooth away what the scanner caught.
    if (target > 0 && stats.pointCount >= target)
        return copyOf(mesh);
    // The mesh has fewer points than the target here, so resampling does not take its decimation
    // branch.
    if (target > 0)
        return resampleToVertexCount(mesh, target);
    if (level <= 0)
        return subdivideToEdgeLength(mesh, targetEdgeLength);
    return subdivideLinear(mesh, level);
}

vtkSmartPointer<vtkPolyData> MeshDensityService::resampleToVertexCount(
    vtkPolyData* mesh, std::int64_t target) const
{
    if (refused(mesh))
        return vtkSmartPointer<vtkPolyData>::New();
    if (mesh == nullptr || target <= 0)
        return copyOf(mesh);
    const MeshDensityStats stats = measure(mesh);
    if (stats.pointCount == 0)
        return copyOf(mesh);
    // A mesh with exactly the target count goes on to the subdivision below, where edges longer
    // than the computed length are still split.
    if (stats.pointCount > target)
        return decimateToCount(mesh, target, stats.pointCount);
    // Inverts the rule of densifyTargetCount: 10000 mm^2 for 2500 vertices gives a 2 mm edge. A
    // mesh without area falls back to the configured length.
    const double edge = stats.surfaceArea > 0.0 ? std::sqrt(stats.surfaceArea / static_cast<double>(target))
                                                : targetEdgeLength;
    return subdivideToEdgeLength(mesh, edge);
}

vtkSmartPointer<vtkPolyData> MeshDensityService::subdivideToEdgeLength(
    vtkPolyData* mesh, double maxEdgeLength) const
{
    if (refused(mesh))
        return vtkSmartPointer<vtkPolyData>::New();
    if (mesh == nullptr || !(maxEdgeLength > 0.0))
        return copyOf(mesh);
    vtkSmartPointer<vtkPolyData> current = triangulate(mesh);
    for (int pass = 0; pass < maxPasses; ++pass) {
        const vtkIdType before = current->GetNumberOfCells();
        // The cap is tested only before a pass, so a mesh just below it can still grow past it in
        // that pass.
        if (before >= maxTriangleCount || geom::cancelled(cancel))
            break;
        vtkSmartPointer<vtkPolyData> next = subdividePass(current, maxEdgeLength);
        // Null means the pass was cancelled; the check after the loop then discards what earlier
        // passes built.
        if (!next)
            break;
        current = next;
        // An unchanged triangle count means no edge was split, so further passes would do nothing.
        if (current->GetNumberOfCells() == before)
            break;
    }
    if (geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    auto cleaned = clean(current);
    // The flag may be set while clean is running, so its result is returned only if the flag is
    // still unset.
    if (geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    return cleaned;
}

vtkSmartPointer<vtkPolyData> MeshDensityService::subdividePass(vtkPolyData* mesh, double maxEdgeLength) const
{
    geom::EdgeSubdivisionResult pass
        = geom::subdivideLongEdges(mesh, {.maxEdgeLength = maxEdgeLength, .cancel = cancel});
    // This test must precede the one for a mesh: a cancelled pass would otherwise look like a
    // refused one and start the VTK filter.
    if (pass.cancelled)
        return nullptr;
    if (pass.mesh)
        return pass.mesh;
    auto subdivide = vtkSmartPointer<vtkAdaptiveSubdivisionFilter>::New();
    subdivide->SetInputData(mesh);
    subdivide->SetMaximumEdgeLength(maxEdgeLength);
    // An area limit this large has no practical effect, leaving edge length as the only reason to
    // split.
    subdivide->SetMaximumTriangleArea(1e299);
    // A single pass returns control to the loop in subdivideToEdgeLength, which does the counting
    // and the cap.
    subdivide->SetMaximumNumberOfPasses(1);
    geom::abortWhenCancelled(subdivide, cancel);
    subdivide->Update();
    auto next = vtkSmartPointer<vtkPolyData>::New();
    next->ShallowCopy(subdivide->GetOutput());
    return next;
}

vtkSmartPointer<vtkPolyData> MeshDensityService::subdivideLinear(vtkPolyData* mesh, int level) const
{
    if (refused(mesh))
        return vtkSmartPointer<vtkPolyData>::New();
    if (mesh == nullptr || level <= 0)
        return copyOf(mesh);
    auto subdivide = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
    subdivide->SetInputData(triangulate(mesh));
    // Each level multiplies the triangles by four, so 4 levels turn 10000 triangles into 2560000.
    // The filter accepts only triangles, hence the triangulation before it.
    subdivide->SetNumberOfSubdivisions(std::min(level, maxLinearLevel));
    subdivide->Update();
    return clean(subdivide->GetOutput());
}

vtkSmartPointer<vtkPolyData> MeshDensityService::decimateToCount(
    vtkPolyData* mesh, std::int64_t target, std::int64_t current) const
{
    if (refused(mesh))
        return vtkSmartPointer<vtkPolyData>::New();
    if (mesh == nullptr || current <= 0)
        return copyOf(mesh);
    // Going from 10000 to 2500 vertices gives 0.75. The filter applies this share to triangles, so
    // the vertex count is met only approximately. A target above the current count would be
    // negative and is clamped to 0, meaning no reduction.
    const double reduction
        = std::clamp(1.0 - static_cast<double>(target) / static_cast<double>(current), 0.0, 0.999);
    auto decimate = vtkSmartPointer<vtkQuadricDecimation>::New();
    decimate->SetInputData(triangulate(mesh));
    decimate->SetTargetReduction(reduction);
    if (hasVertexColours(mesh)) {
        // The scalars setting takes effect only while the attribute error metric is on, so both
        // are set.
        decimate->AttributeErrorMetricOn();
        decimate->ScalarsAttributeOn();
    }
    decimate->Update();
    return clean(decimate->GetOutput());
}

// Merges first and orients second, because orientation spreads from polygon to polygon through
// shared points. If either kernel yields no mesh without a cancel, the filters start over from the
// original input.
vtkSmartPointer<vtkPolyData> MeshDensityService::clean(vtkPolyData* mesh) const
{
    if (mesh == nullptr)
        return vtkSmartPointer<vtkPolyData>::New();
    // The merge and the walk of vtkCleanPolyData and vtkPolyDataNormals, done
    // by kernels that answer the cancel flag inside their loops.
    geom::PointMergeResult merged = geom::mergePoints(mesh, {.tolerance = 1e-7, .cancel = cancel});
    if (merged.cancelled)
        return vtkSmartPointer<vtkPolyData>::New();
    if (merged.mesh) {
        geom::OrientPolygonsResult oriented = geom::orientPolygons(merged.mesh, {.cancel = cancel});
        // Frees the merged mesh, which is no longer needed once orientation has produced its own
        // result.
        merged = {};
        if (oriented.cancelled)
            return vtkSmartPointer<vtkPolyData>::New();
        if (oriented.mesh)
            return oriented.mesh;
    }
    return cleanWithFilters(mesh);
}

vtkSmartPointer<vtkPolyData> MeshDensityService::cleanWithFilters(vtkPolyData* mesh) const
{
    auto cleaner = vtkSmartPointer<vtkCleanPolyData>::New();
    cleaner->SetInputData(mesh);
    cleaner->ConvertLinesToPointsOff();
    cleaner->ConvertPolysToLinesOff();
    cleaner->ConvertStripsToPolysOff();
    cleaner->PointMergingOn();
    // Without this the filter would read its tolerance as a fraction of the bounding box, and the
    // merge distance would vary with the size of the scan.
    cleaner->ToleranceIsAbsoluteOn();
    cleaner->SetAbsoluteTolerance(1e-7);
    geom::abortWhenCancelled(cleaner, cancel);

    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(cleaner->GetOutputPort());
    normals->ConsistencyOn();
    // Splitting would duplicate points along sharp edges, undoing the merge there and raising the
    // point count.
    normals->SplittingOff();
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    geom::abortWhenCancelled(normals, cancel);
    // Updating the last filter runs the cleaner as well, since the two are connected as a
    // pipeline.
    normals->Update();

    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(normals->GetOutput());
    return result;
}
