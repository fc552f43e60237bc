#include "tools/import/ImportMeshService.h"

#include "scene/SurfaceCleanup.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/HoleFilling.h"
#include "tools/import/PatchMerge.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFeatureEdges.h>
#include <vtkFillHolesFilter.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kPatchBudget = 20000;
constexpr int kRelaxIterations = 24;
constexpr double kRelaxFactor = 0.5;

int countRegions(vtkPolyData* mesh)
{
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(mesh);
    connectivity->SetExtractionModeToAllRegions();
    connectivity->ColorRegionsOn();
    connectivity->Update();
    return connectivity->GetNumberOfExtractedRegions();
}

/// The scan as the patch builder sees it: exactly coincident points merged,
/// degenerate cells removed, triangles only.
vtkSmartPointer<vtkPolyData> cleanTriangles(vtkPolyData* mesh)
{
    return mesh::cleanTriangulate(mesh);
}

/// The polygons VTK's hole filler adds to `scan` (holes up to `holeSize`),
/// over the filler's points; null when it adds none. The filler knows nothing
/// of open ends: a polygon that uses a vertex of an open-end loop (the filler
/// builds its polygons from the hole's own boundary points) would cap the limb
/// and is left out.
vtkSmartPointer<vtkPolyData> fallbackPatch(vtkPolyData* scan, double holeSize,
                                           const std::unordered_set<vtkIdType>& openEndVertices)
{
    const vtkIdType before = scan->GetNumberOfPolys();
    auto filler = vtkSmartPointer<vtkFillHolesFilter>::New();
    filler->SetInputData(scan);
    filler->SetHoleSize(holeSize);
    filler->Update();
    vtkPolyData* filled = filler->GetOutput();
    if (filled == nullptr || filled->GetNumberOfPolys() <= before || filled->GetNumberOfPoints() == 0)
        return nullptr;

    auto added = vtkSmartPointer<vtkCellArray>::New();
    auto it = vtkSmartPointer<vtkCellArrayIterator>::Take(filled->GetPolys()->NewIterator());
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (it->GoToCell(before); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(npts, pts);
        const bool capsOpenEnd =
            std::any_of(pts, pts + npts, [&](vtkIdType id) { return openEndVertices.count(id) > 0; });
        if (!capsOpenEnd)
            added->InsertNextCell(npts, pts);
    }
    if (added->GetNumberOfCells() == 0)
        return nullptr;
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->SetPoints(filled->GetPoints());
    patch->SetPolys(added);
    return patch;
}

} // namespace

int ImportMeshService::countComponents(vtkPolyData* mesh) const
{
    if (mesh == nullptr || mesh->GetNumberOfCells() == 0)
        return 0;
    return countRegions(mesh);
}

int ImportMeshService::countHoles(vtkPolyData* mesh, int* openEnds, double threshold) const
{
    if (openEnds != nullptr)
        *openEnds = 0;
    if (mesh == nullptr || mesh->GetNumberOfCells() == 0)
        return 0;

    if (threshold > 0.0) {
        int holes = 0;
        int ends = 0;
        for (const auto& loop : geom::findBoundaryLoops(mesh, false, 3)) {
            if (geom::loopLength(mesh, loop, true) > threshold)
                ++ends;
            else
                ++holes;
        }
        if (openEnds != nullptr)
            *openEnds = ends;
        return holes;
    }

    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    if (edges->GetOutput()->GetNumberOfCells() == 0)
        return 0;
    return countRegions(edges->GetOutput());
}

HolePatchResult ImportMeshService::buildHolePatch(vtkPolyData* mesh, double holeSize, double threshold) const
{
    HolePatchResult result;
    if (mesh == nullptr) {
        result.error = "null input";
        return result;
    }
    // An already clean triangle scan is used as it is: cleaning it would
    // copy the whole scan and give it back unchanged.
    vtkSmartPointer<vtkPolyData> scan = isCleanTriangleMesh(mesh) ? vtkSmartPointer<vtkPolyData>(mesh) : cleanTriangles(mesh);
    if (scan->GetNumberOfPoints() <= 3) {
        result.error = "empty mesh";
        return result;
    }

    const double reference = geom::referenceEdgeLength(scan);
    const auto loops = geom::findBoundaryLoops(scan, false, 3);
    if (loops.empty())
        return result;

    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    int patches = 0;
    int ends = 0;
    std::unordered_set<vtkIdType> openEndVertices;
    for (const auto& loop : loops) {
        if (threshold > 0.0 && geom::loopLength(scan, loop, true) > threshold) {
            ++ends;
            openEndVertices.insert(loop.begin(), loop.end());
            continue;
        }
        vtkSmartPointer<vtkPolyData> patch = geom::fillHole(scan, loop, kPatchBudget, reference);
        if (patch == nullptr)
            continue;
        geom::relaxHoleFillPatch(patch, kRelaxIterations, {}, kRelaxFactor);
        append->AddInputData(patch);
        ++patches;
    }

    if (patches > 0) {
        append->Update();
        result.patch = vtkSmartPointer<vtkPolyData>::New();
        result.patch->DeepCopy(append->GetOutput());
        result.patch->GetPointData()->RemoveArray(geom::kHoleFillInteriorArray);
        return result;
    }
    if (ends > 0 && ends == static_cast<int>(loops.size()))
        return result;
    result.patch = fallbackPatch(scan, holeSize, openEndVertices);
    return result;
}

vtkSmartPointer<vtkPolyData> ImportMeshService::appendPatch(vtkPolyData* mesh, vtkPolyData* patch) const
{
    if (mesh == nullptr || patch == nullptr)
        return nullptr;
    // A clean triangle scan and a patch of its holes merge without cleaning
    // and re-orienting the whole scan.
    if (auto merged = mergePatchIntoScan(mesh, patch))
        return merged;
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(mesh);
    append->AddInputData(patch);
    append->Update();

    return mesh::cleanTriangulate(append->GetOutput(), {.mergeTolerance = 1e-6, .normals = true});
}

mesh::ShellAnalysis ImportMeshService::analyzeShells(vtkPolyData* mesh) const
{
    mesh::MeshLoadService service;
    return service.analyzeShells(mesh);
}

mesh::SelfIntersectionReport ImportMeshService::detectSelfIntersections(vtkPolyData* mesh,
                                                                        std::function<void(int)> progress) const
{
    mesh::MeshLoadService service;
    return service.detectSelfIntersections(mesh, std::move(progress));
}

vtkSmartPointer<vtkPolyData> ImportMeshService::fixDuplicateShells(vtkPolyData* mesh, mesh::ShellFixStrategy strategy,
                                                                   std::string& error) const
{
    mesh::MeshLoadService service;
    vtkSmartPointer<vtkPolyData> repaired = service.fixDuplicateShells(mesh, strategy);
    if (repaired == nullptr)
        error = service.lastError;
    return repaired;
}

vtkSmartPointer<vtkPolyData> ImportMeshService::repairSelfIntersections(vtkPolyData* mesh, std::string& error) const
{
    mesh::MeshLoadService service;
    vtkSmartPointer<vtkPolyData> repaired = service.repairSelfIntersectionsVoxel(mesh);
    if (repaired == nullptr)
        error = service.lastError;
    return repaired;
}

MeshDensityStats ImportMeshService::measureDensity(vtkPolyData* mesh) const
{
    return MeshDensityService{}.measure(mesh);
}
