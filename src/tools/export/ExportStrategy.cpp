#include "tools/export/ExportStrategy.h"

#include "scene/GeometryInputChecks.h"
#include "scene/Lang.h"
#include "scene/SurfaceCleanup.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/HoleFilling.h"
#include "tools/helmet/geometry/SolidChecks.h"
#include "tools/insoles/IInsolesShellCreatorService.h"

#include <QString>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkFillHolesFilter.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkReverseSense.h>

#include <vector>

namespace {

constexpr int kPatchBudget = 20000;
constexpr int kRelaxIterations = 24;
constexpr double kRelaxFactor = 0.5;

void report(const std::function<void(int)>& progress, int percent)
{
    if (progress)
        progress(percent);
}

vtkSmartPointer<vtkPolyData> cleanTriangles(vtkPolyData* mesh)
{
    return mesh::cleanTriangulate(mesh);
}

/// One patch per closed boundary loop of `scan` that fillHole can close;
/// reports 8 + 40 (i + 1) / L after loop i of L.
std::vector<vtkSmartPointer<vtkPolyData>> patchLoops(vtkPolyData* scan, double reference,
                                                     const std::function<void(int)>& progress)
{
    const auto loops = geom::findBoundaryLoops(scan, false, 3);
    report(progress, 8);
    const auto chords = geom::existingChords(scan, loops);
    std::vector<vtkSmartPointer<vtkPolyData>> patches;
    const std::size_t count = loops.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (auto patch = geom::fillHole(scan, loops[i], kPatchBudget, reference, chords[i]))
            patches.push_back(patch);
        report(progress, 8 + static_cast<int>((40 * (i + 1)) / count));
    }
    return patches;
}

/// The scan with the patches merged in and their interior points relaxed
/// (reports 50, then 51..88).
vtkSmartPointer<vtkPolyData> mergeAndRelax(vtkPolyData* scan, const std::vector<vtkSmartPointer<vtkPolyData>>& patches,
                                           double reference, const std::function<void(int)>& progress)
{
    auto base = vtkSmartPointer<vtkPolyData>::New();
    base->ShallowCopy(scan);
    auto flags = vtkSmartPointer<vtkDoubleArray>::New();
    flags->SetName(geom::kHoleFillInteriorArray);
    flags->SetNumberOfComponents(1);
    flags->SetNumberOfTuples(base->GetNumberOfPoints());
    flags->FillValue(0.0);
    base->GetPointData()->AddArray(flags);

    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(base);
    for (const auto& patch : patches)
        append->AddInputData(patch);

    // The scan comes first, so a loop point shared with a patch keeps the scan's 0.
    auto merge = vtkSmartPointer<vtkCleanPolyData>::New();
    merge->SetInputConnection(append->GetOutputPort());
    merge->PointMergingOn();
    merge->SetTolerance(0.0);
    merge->ToleranceIsAbsoluteOn();
    merge->SetAbsoluteTolerance(reference * 1e-4);
    merge->Update();
    vtkSmartPointer<vtkPolyData> merged = merge->GetOutput();
    report(progress, 50);

    geom::relaxHoleFillPatch(
        merged, kRelaxIterations,
        [&progress](int iteration, int total) { report(progress, 50 + (38 * iteration) / total); }, kRelaxFactor);
    merged->GetPointData()->RemoveArray(geom::kHoleFillInteriorArray);
    return merged;
}

/// Hole filler for what is still open, largest piece, consistent orientation.
/// Volume enclosed by the polygons of `mesh` (fanned from their first
/// point), negative when they face inward; mm³.
double signedVolume(vtkPolyData* mesh)
{
    vtkCellArray* polys = mesh->GetPolys();
    double sum = 0.0;
    double o[3];
    if (!polys || mesh->GetNumberOfPoints() == 0)
        return 0.0;
    mesh->GetPoint(0, o);
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        polys->GetCellAtId(c, n, ids);
        for (vtkIdType k = 1; k + 1 < n; ++k) {
            double a[3], b[3], d[3];
            mesh->GetPoint(ids[0], a);
            mesh->GetPoint(ids[k], b);
            mesh->GetPoint(ids[k + 1], d);
            for (int x = 0; x < 3; ++x) {
                a[x] -= o[x];
                b[x] -= o[x];
                d[x] -= o[x];
            }
            sum += a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0])
                + a[2] * (b[0] * d[1] - b[1] * d[0]);
        }
    }
    return sum / 6.0;
}

vtkSmartPointer<vtkPolyData> closeAndOrient(vtkPolyData* mesh, const std::function<void(int)>& progress)
{
    auto filler = vtkSmartPointer<vtkFillHolesFilter>::New();
    filler->SetInputData(mesh);
    filler->SetHoleSize(1000000.0);
    filler->Update();
    report(progress, 92);

    auto largest = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    largest->SetInputConnection(filler->GetOutputPort());
    largest->SetExtractionModeToLargestRegion();

    // The connectivity filter keeps every input point, so the points of the
    // dropped pieces would travel into the exported file as stray vertices
    // (and widen its bounds). Drop the points no cell uses, merging nothing.
    auto unused = vtkSmartPointer<vtkCleanPolyData>::New();
    unused->SetInputConnection(largest->GetOutputPort());
    unused->PointMergingOff();
    unused->ConvertLinesToPointsOff();
    unused->ConvertPolysToLinesOff();
    unused->ConvertStripsToPolysOff();

    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(unused->GetOutputPort());
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOff();
    normals->SplittingOff();
    normals->NonManifoldTraversalOff();
    normals->Update();

    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(normals->GetOutput());
    result->GetPointData()->RemoveArray(geom::kHoleFillInteriorArray);
    // Consistent is not outward: the walk keeps the first face's side, and a
    // closed solid with its faces turned inward encloses a negative volume,
    // which a milling program reads as a hollow.
    if (signedVolume(result) < 0.0) {
        auto outward = vtkSmartPointer<vtkReverseSense>::New();
        outward->SetInputData(result);
        outward->ReverseCellsOn();
        outward->ReverseNormalsOn();
        outward->Update();
        result->DeepCopy(outward->GetOutput());
    }
    return result;
}

} // namespace

vtkSmartPointer<vtkPolyData> StandardExportStrategy::makeWatertight(vtkPolyData* mesh,
                                                                    const std::function<void(int)>&,
                                                                    std::string*) const
{
    return mesh;
}

vtkSmartPointer<vtkPolyData> CncWatertightExportStrategy::makeWatertight(vtkPolyData* mesh,
                                                                         const std::function<void(int)>& progress,
                                                                         std::string* failure) const
{
    const auto fail = [failure](const QString& reason) -> vtkSmartPointer<vtkPolyData> {
        if (failure)
            *failure = reason.toStdString();
        return nullptr;
    };
    // A non-finite point would keep the hole patches relaxing forever.
    if (mesh == nullptr || !geom::pointsUsable(mesh))
        return fail(Lang::tr("sys_export_watertight_failed_input"));
    report(progress, 1);
    vtkSmartPointer<vtkPolyData> scan = cleanTriangles(mesh);
    if (scan->GetNumberOfPoints() <= 3)
        return fail(Lang::tr("sys_export_watertight_failed_empty"));

    const double reference = geom::referenceEdgeLength(scan);
    const auto patches = patchLoops(scan, reference, progress);
    vtkSmartPointer<vtkPolyData> surface = scan;
    if (!patches.empty())
        surface = mergeAndRelax(scan, patches, reference, progress);

    vtkSmartPointer<vtkPolyData> result = closeAndOrient(surface, progress);
    if (result->GetNumberOfPoints() <= 3)
        return fail(Lang::tr("sys_export_watertight_failed_empty"));
    // Holes next to non-manifold edges, repeated faces and the like can defeat
    // both fillers: a result that is not closed and manifold is no success.
    const int open = helmet::shell::countFeatureEdges(result, false);
    const int shared = helmet::shell::countFeatureEdges(result, true);
    if (open != 0 || shared != 0)
        return fail(Lang::tr("sys_export_watertight_failed_open").arg(open).arg(shared));
    report(progress, 100);
    return result;
}

std::unique_ptr<IExportStrategy> createExportStrategy(const QString& workspaceName, bool cncMode)
{
    if (cncMode && (workspaceName == QStringLiteral("Lower Extremity") || workspaceName == QStringLiteral("AFO")))
        return std::make_unique<CncWatertightExportStrategy>();
    return std::make_unique<StandardExportStrategy>();
}

std::optional<mesh::ProductMeshCheckParams> deviceExportCheck(const QString& workspaceName, vtkPolyData* product)
{
    // Every device's wall is held to the minimum its model states: the
    // Volume step's wall less its allowance, nothing where none is stated.
    for (const char* device : {"Lower Extremity", "Upper Extremity", "Splint", "AFO"})
        if (workspaceName == QLatin1String(device))
            return mesh::ProductMeshCheckParams {.expectedParts = 1,
                .minThicknessMm = mesh::statedMinimumWall(product),
                .refuseCrossingFaces = true};
    return std::nullopt;
}

mesh::ProductMeshCheckParams closedInsoleExportCheck()
{
    // The base thickness under the sole's lowest point, less what a float
    // file's rounding takes off it.
    return {.expectedParts = 1, .minThicknessMm = kInsoleBaseThicknessMm - 0.01, .refuseCrossingFaces = true};
}
