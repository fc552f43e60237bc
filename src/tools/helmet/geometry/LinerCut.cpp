/*
 * Cleans a liner mesh into plain triangles and punches openings through it by clipping a scalar
 * field sampled at its points. The field is low inside a tool and high away from it, so one clip
 * handles all tools together. Before the clip a coarse mesh is refined near the tools, since the
 * cut edge is interpolated along triangle edges; afterwards tiny edges are merged and the largest
 * connected piece is kept. The field array exists just for the cut and is removed from the punched
 * mesh.
 */
#include "tools/helmet/geometry/LinerCut.h"

#include "tools/helmet/geometry/AssemblyTopology.h"
#include "tools/geom/FieldRefinement.h"

#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace helmet::shell {

namespace {

constexpr const char* kCutFieldName = "AssemblyCutField";
constexpr int kMaxRefinementLevels = 6;
constexpr std::int64_t kRefinementCellBudget = 8000000;

/// Smallest signed value over the tools; far tools cost one distance.
double cutField(const std::vector<Tool>& tools, const double* x)
{
    // Stays infinite for an empty tool list, which cutPrepared returns on before sampling.
    double best = std::numeric_limits<double>::infinity();
    for (const Tool& tool : tools) {
        const double d = std::hypot(x[0] - tool.centre[0], x[1] - tool.centre[1], x[2] - tool.centre[2]);
        // The shortcut value is above 2, so such a point is on the kept side of the clip. With a
        // bounding radius of 10, a point 25 away gets 15 without touching the prism, while one 11
        // away is evaluated exactly.
        if (d > tool.boundRadiusMm + 2.0) {
            best = std::min(best, d - tool.boundRadiusMm);
        } else {
            double p[3] = {x[0], x[1], x[2]};
            best = std::min(best, tool.prism->EvaluateFunction(p));
        }
    }
    return best;
}

/// Refines around the tools when the mesh is coarse against the target edge;
/// the mesh itself when no refinement is needed or it fails.
vtkSmartPointer<vtkPolyData> refinedNearTools(vtkPolyData* mesh, const std::vector<Tool>& tools, double halfWidth)
{
    const double targetEdge = std::clamp(halfWidth / 2.0, 0.4, 5.0);
    // The leg of a right isosceles triangle of mean area: 200 mm² over 100 triangles gives 2 mm.
    // The count is floored at 1 against a division by zero.
    const double meanEdge =
        std::sqrt(2.0 * triangleArea(mesh) / static_cast<double>(std::max<vtkIdType>(mesh->GetNumberOfCells(), 1)));
    // Written as a negation so that a NaN edge length also skips the refinement.
    if (!(meanEdge > 1.5 * targetEdge))
        return mesh;
    // Counts the halvings from the mean edge to the target: 6 mm against 1.5 mm gives log2(4) = 2
    // levels.
    const int levels = std::clamp(static_cast<int>(std::ceil(std::log2(meanEdge / targetEdge))), 1,
        kMaxRefinementLevels);
    std::vector<FieldFeature> sites;
    sites.reserve(tools.size());
    for (const Tool& tool : tools)
        sites.push_back({tool.centre, tool.siteRadiusMm});
    // Uses the same field as the cut, but cutPrepared samples it afresh on whichever mesh comes
    // back.
    auto refined = clipMeshByField(mesh, sites, [&tools](const double* x) { return cutField(tools, x); }, levels,
        kRefinementCellBudget, 1.5 * targetEdge, nullptr, 1);
    if (refined && refined->GetNumberOfCells() > 0)
        return refined;
    return mesh;
}

} // namespace

vtkSmartPointer<vtkPolyData> prepareLiner(vtkDataObject* mesh)
{
    auto* input = vtkPolyData::SafeDownCast(mesh);
    if (!input || input->GetNumberOfPoints() == 0)
        return nullptr;
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(input);
    clean->SetTolerance(1e-6);
    clean->PointMergingOn();
    // With these conversions off, cells that collapse during merging are discarded instead of
    // living on as lines or points.
    clean->ConvertLinesToPointsOff();
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOff();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clean->GetOutputPort());
    // Leaves triangles as the sole cell type, so the cell counts used here and in refinedNearTools
    // are triangle counts.
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    auto prepared = vtkSmartPointer<vtkPolyData>::New();
    prepared->DeepCopy(triangles->GetOutput());
    if (prepared->GetNumberOfCells() == 0)
        return nullptr;
    prepared->BuildCells();
    return prepared;
}

vtkSmartPointer<vtkPolyData> cutPrepared(vtkPolyData* mesh, const std::vector<Tool>& tools, int* regions)
{
    if (regions)
        *regions = 1;
    if (!mesh || mesh->GetNumberOfCells() == 0)
        return nullptr;
    if (tools.empty())
        return mesh;

    double halfWidth = std::numeric_limits<double>::infinity();
    for (const Tool& tool : tools)
        halfWidth = std::min(halfWidth, tool.halfWidthMm);
    // The clip level and merge tolerance scale with this width, so a zero, negative or infinite
    // one is replaced.
    if (!(halfWidth > 0.0) || !std::isfinite(halfWidth))
        halfWidth = 1.0;

    vtkSmartPointer<vtkPolyData> work = refinedNearTools(mesh, tools, halfWidth);
    auto field = vtkSmartPointer<vtkDoubleArray>::New();
    field->SetName(kCutFieldName);
    field->SetNumberOfValues(work->GetNumberOfPoints());
    for (vtkIdType i = 0; i < work->GetNumberOfPoints(); ++i) {
        double p[3];
        work->GetPoint(i, p);
        field->SetValue(i, cutField(tools, p));
    }
    auto scalarCopy = vtkSmartPointer<vtkPolyData>::New();
    // `work` may be the caller's own mesh; the shallow copy takes the extra array and active
    // scalars in its place.
    scalarCopy->ShallowCopy(work);
    scalarCopy->GetPointData()->AddArray(field);
    scalarCopy->GetPointData()->SetActiveScalars(kCutFieldName);

    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(scalarCopy);
    // Values above the level are kept, so the edge lies slightly inside the prism and points
    // exactly on its surface (value 0) stay. A half-width of 4 gives a level of -0.04.
    clip->SetValue(-0.01 * halfWidth);
    clip->InsideOutOff();
    clip->GenerateClipScalarsOff();
    clip->GenerateClippedOutputOff();
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(clip->GetOutputPort());
    clean->ToleranceIsAbsoluteOn();
    // Merges the very short edges a clip leaves beside existing vertices, within 0.02 for a
    // half-width of 4. Triangles that collapse may turn into lines or points here, which the
    // triangle filter then drops.
    clean->SetAbsoluteTolerance(0.005 * halfWidth);
    clean->PointMergingOn();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clean->GetOutputPort());
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    auto punched = vtkSmartPointer<vtkPolyData>::New();
    if (triangles->GetOutput()->GetNumberOfCells() == 0) {
        // Everything was cut away; the connectivity filter would complain about no points.
        if (regions)
            *regions = 0;
        return punched;
    }
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    // Regions are joined through shared points, so the merging above must come first; pieces
    // touching at a single point count as one.
    connectivity->SetInputConnection(triangles->GetOutputPort());
    connectivity->SetExtractionModeToAllRegions();
    connectivity->Update();
    const int found = connectivity->GetNumberOfExtractedRegions();
    if (regions)
        *regions = found;
    if (found > 1) {
        // The largest region comes out over all the input's points: drop the
        // unused ones so the solid builder sees no stray points.
        connectivity->SetExtractionModeToLargestRegion();
        auto compact = vtkSmartPointer<vtkCleanPolyData>::New();
        compact->SetInputConnection(connectivity->GetOutputPort());
        // Without merging this filter still drops unused points, and its Update reruns the
        // connectivity filter in the new mode.
        compact->PointMergingOff();
        compact->Update();
        punched->DeepCopy(compact->GetOutput());
    } else {
        punched->DeepCopy(connectivity->GetOutput());
    }
    // The clip carries the field along as point data, so it has to be taken off the result.
    punched->GetPointData()->RemoveArray(kCutFieldName);
    punched->BuildCells();
    return punched;
}

} // namespace helmet::shell
