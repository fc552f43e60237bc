/*
 * Computes the cut shell from a private copy of the surface: check, prepare, resolve the regions
 * to cells, lay out the holes, clip them out. runHoleCut is the entry and turns bad input and
 * exceptions into a failure with a reason, while runHoleCutChecked runs the steps in order and
 * looks at the cancel flag between them. prepareHoleMesh and holeRegionCells also serve the
 * preview, so both layouts work on a surface prepared the same way.
 */
#include "tools/hsd/HsdHoleHandlerJob.h"

#include "scene/GeometryInputChecks.h"
#include "tools/cut/SplineLoopCutService.h"
#include "tools/geom/FilterCancel.h"
#include "tools/hsd/geometry/PatternCuttingService.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <exception>
#include <new>

vtkSmartPointer<vtkPolyData> prepareHoleMesh(vtkPolyData* mesh, const std::atomic<bool>* cancel)
{
    if (!mesh)
        return nullptr;
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(mesh);
    triangles->PassLinesOff();
    geom::abortWhenCancelled(triangles, cancel);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(triangles->GetOutputPort());
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOn();
    // Splitting would duplicate points along sharp edges and so break the connection between
    // neighbouring cells.
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    geom::abortWhenCancelled(normals, cancel);
    normals->Update();
    // An aborted filter can leave partial output, so the flag is tested before the output is used.
    if (geom::cancelled(cancel))
        return nullptr;
    return vtkSmartPointer<vtkPolyData>(normals->GetOutput());
}

HoleRegionCells holeRegionCells(
    vtkPolyData* surface, const std::vector<HoleRegionInput>& regions, const std::atomic<bool>* cancel)
{
    HoleRegionCells cells;
    cells.perRegion.reserve(regions.size());
    for (const HoleRegionInput& region : regions) {
        HoleCellSet set;
        if (surface && region.loop && !geom::cancelled(cancel)) {
            for (vtkIdType id : SplineLoopCutService::seedSideCells(surface, region.loop, region.seed.data()))
                set.insert(id);
        }
        // The union is filled before the set is moved away. Every region adds a set, even an empty
        // one for a missing loop or a cancel, so perRegion keeps the order of regions.
        cells.unionSet.insert(set.begin(), set.end());
        cells.perRegion.push_back(std::move(set));
    }
    return cells;
}

namespace {

HoleCutJobResult cancelledCut()
{
    HoleCutJobResult result;
    result.cancelled = true;
    return result;
}

HoleCutJobResult refusedCut(UserReason why)
{
    HoleCutJobResult result;
    result.failure = std::move(why);
    return result;
}

HoleCutJobResult runHoleCutChecked(vtkPolyData* work, const HoleParams& params,
    const std::vector<HoleRegionInput>& regions, const std::function<void(int)>& report,
    const std::atomic<bool>* cancel)
{
    const vtkSmartPointer<vtkPolyData> surface = prepareHoleMesh(work, cancel);
    if (geom::cancelled(cancel))
        return cancelledCut();
    if (!surface)
        return refusedCut({"hsd_hole_cut_failure_prepare", {}, "hole cut: the shell could not be prepared"});
    const bool regionsGiven = !regions.empty();
    HoleRegionCells cells;
    if (regionsGiven)
        cells = holeRegionCells(surface, regions, cancel);
    if (geom::cancelled(cancel))
        return cancelledCut();
    // The cell ids refer to this prepared surface, so the layout must get the same object. Null
    // means the whole shell, which differs from a pointer to an empty set.
    const HoleLayoutResult layout
        = layoutHoles(surface, params, regionsGiven ? &cells.unionSet : nullptr, cells.perRegion, cancel);
    report(40);
    if (layout.cancelled || geom::cancelled(cancel))
        return cancelledCut();
    if (!layout.failure.empty())
        return refusedCut(layout.failure);
    if (layout.points.empty())
        return refusedCut({"hsd_hole_cut_failure_none_fit", {}, "hole cut: no hole fits"});
    // Radii of 2 and 4 mm give a mean of 3 and a refine length of 2 / 12, about 0.167. Below a
    // minimum radius of 0.75 mm the floor of 0.0625 applies.
    const double meanRadius = (params.minRadiusMm + params.maxRadiusMm) / 2.0;
    const double refineLength = std::max(params.minRadiusMm / 12.0, 0.0625);
    HoleCutJobResult result;
    // The cut's own 0 to 100 percent is mapped onto 40 to 100 of the whole job: 50 is reported as
    // 70.
    result.mesh = PatternCuttingService {}.cut(
        surface, layout.points, meanRadius, meanRadius, refineLength,
        static_cast<PatternShape>(params.shapeSides), [&report](int p) { report(40 + p * 6 / 10); }, cancel);
    // Tested before the null mesh, so a cancelled cut is not reported as a failed one.
    if (geom::cancelled(cancel))
        return cancelledCut();
    if (!result.mesh)
        return refusedCut({"hsd_hole_cut_failure_cut", {}, "hole cut: the clip gave no shell"});
    return result;
}

} // namespace

HoleCutJobResult runHoleCut(vtkPolyData* work, const HoleParams& params,
    const std::vector<HoleRegionInput>& regions, const std::function<void(int)>& progress,
    const std::atomic<bool>* cancel)
{
    const auto report = [&progress](int percent) {
        if (progress)
            progress(percent);
    };
    report(10);
    if (geom::cancelled(cancel))
        return cancelledCut();
    if (!work || work->GetNumberOfCells() == 0)
        return refusedCut({"hsd_hole_cut_failure_empty", {}, "hole cut: empty shell"});
    // The second test only picks the reason: a point that is not finite, or finite points out of
    // scale.
    if (!geom::pointsUsable(work))
        return refusedCut(geom::allPointsFinite(work)
                ? UserReason {"hsd_hole_cut_failure_out_of_scale", {}, "hole cut: shell out of scale"}
                : UserReason {"hsd_hole_cut_failure_not_finite", {}, "hole cut: a shell point is not finite"});
    // std::bad_alloc derives from std::exception, so its handler has to come first to keep its own
    // reason.
    try {
        return runHoleCutChecked(work, params, regions, report, cancel);
    } catch (const std::bad_alloc&) {
        return refusedCut({"hsd_hole_cut_failure_memory", {}, "hole cut: out of memory"});
    } catch (const std::exception& e) {
        return refusedCut({"hsd_hole_cut_failure_error_fmt", {e.what()}, std::string("hole cut: ") + e.what()});
    }
}

vtkSmartPointer<vtkPolyData> runHoleCutJob(vtkPolyData* work, const HoleParams& params,
    const std::vector<HoleRegionInput>& regions, const std::function<void(int)>& progress,
    const std::atomic<bool>* cancel)
{
    // Drops the reason: cancelled and failed cuts both come back as null.
    return runHoleCut(work, params, regions, progress, cancel).mesh;
}
