#include "tools/import/ImportMeshService.h"

#include "scene/GeometryInputChecks.h"
#include "scene/SurfaceCleanup.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/HoleFilling.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/SurfaceNormals.h"
#include "tools/import/PatchMerge.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFillHolesFilter.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkTypeInt64Array.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kPatchBudget = 20000;
constexpr int kRelaxIterations = 24;
constexpr double kRelaxFactor = 0.5;

/// Union of point ids into connected sets (path halving).
class PointUnion {
public:
    explicit PointUnion(vtkIdType count)
        : parent_(static_cast<std::size_t>(std::max<vtkIdType>(count, 0)))
    {
        for (std::size_t i = 0; i < parent_.size(); ++i)
            parent_[i] = static_cast<vtkIdType>(i);
    }
    bool contains(vtkIdType id) const { return id >= 0 && static_cast<std::size_t>(id) < parent_.size(); }
    vtkIdType root(vtkIdType id)
    {
        while (parent_[static_cast<std::size_t>(id)] != id) {
            auto& p = parent_[static_cast<std::size_t>(id)];
            p = parent_[static_cast<std::size_t>(p)];
            id = p;
        }
        return id;
    }
    void join(vtkIdType a, vtkIdType b) { parent_[static_cast<std::size_t>(root(a))] = root(b); }

private:
    std::vector<vtkIdType> parent_;
};

/// Number of sets among the `used` ids.
int countRoots(PointUnion& sets, const std::vector<char>& used)
{
    int roots = 0;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const auto id = static_cast<vtkIdType>(i);
        if (used[i] && sets.root(id) == id)
            ++roots;
    }
    return roots;
}

// The counts below read the cells through private iterators only. The scene's
// mesh is read by workers at the same time (index builds, copies); VTK filters
// walk a cell array through its one shared traversal cursor and scratch cell,
// so two readers of the same array corrupt each other's walk.

/// Regions of cells connected through shared points (every cell type).
int countRegions(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    PointUnion sets(n);
    std::vector<char> used(static_cast<std::size_t>(std::max<vtkIdType>(n, 0)), 0);
    polydata_cells::forEachCell(mesh, [&](vtkIdType count, const vtkIdType* ids) {
        vtkIdType first = -1;
        for (vtkIdType k = 0; k < count; ++k) {
            if (!sets.contains(ids[k]))
                continue;
            used[static_cast<std::size_t>(ids[k])] = 1;
            if (first < 0)
                first = ids[k];
            else
                sets.join(first, ids[k]);
        }
    });
    return countRoots(sets, used);
}

/// Connected runs of boundary edges (edges of exactly one polygon), open runs included.
int countBoundaryRuns(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    PointUnion sets(n);
    std::vector<char> used(static_cast<std::size_t>(std::max<vtkIdType>(n, 0)), 0);
    for (const auto& [a, b] : geom::extractBoundaryEdges(mesh, false)) {
        if (!sets.contains(a) || !sets.contains(b))
            continue;
        used[static_cast<std::size_t>(a)] = used[static_cast<std::size_t>(b)] = 1;
        sets.join(a, b);
    }
    return countRoots(sets, used);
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
vtkSmartPointer<vtkPolyData> fallbackPatch(
    vtkPolyData* scan, double holeSize, const std::unordered_set<vtkIdType>& openEndVertices)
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
        const bool capsOpenEnd
            = std::any_of(pts, pts + npts, [&](vtkIdType id) { return openEndVertices.count(id) > 0; });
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

/// The general merge: appended, cleaned (tolerance 1e-6 of the diagonal),
/// triangulated, oriented with point normals.
vtkSmartPointer<vtkPolyData> appendAndClean(vtkPolyData* mesh, vtkPolyData* patch)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(mesh);
    append->AddInputData(patch);
    append->Update();
    return mesh::cleanTriangulate(append->GetOutput(), {.mergeTolerance = 1e-6, .normals = true});
}

/// The hole patches one after the other, as the append filter joins them,
/// without their interior marks: double points when some patch has them,
/// float otherwise. Patches of float or double points, polygons and no other
/// arrays (as the hole filler makes them) are copied straight into one mesh;
/// the filter's set-up costs more than copying a few thousand points.
vtkSmartPointer<vtkPolyData> joinedPatches(const std::vector<vtkPolyData*>& patches)
{
    vtkIdType pointCount = 0;
    vtkIdType cellCount = 0;
    vtkIdType idCount = 0;
    bool plain = true;
    bool anyDouble = false;
    for (vtkPolyData* patch : patches) {
        vtkPointData* pointData = patch->GetPointData();
        const int type = patch->GetPoints() ? patch->GetPoints()->GetDataType() : VTK_VOID;
        plain = plain && (type == VTK_FLOAT || type == VTK_DOUBLE)
            && polydata_cells::noCells(patch->GetVerts()) && polydata_cells::noCells(patch->GetLines())
            && polydata_cells::noCells(patch->GetStrips()) && patch->GetCellData()->GetNumberOfArrays() == 0
            && (pointData->GetNumberOfArrays() == 0
                || (pointData->GetNumberOfArrays() == 1
                    && pointData->GetAbstractArray(geom::kHoleFillInteriorArray)));
        if (!plain)
            break;
        anyDouble = anyDouble || type == VTK_DOUBLE;
        pointCount += patch->GetNumberOfPoints();
        cellCount += patch->GetNumberOfPolys();
        idCount += patch->GetPolys()->GetNumberOfConnectivityIds();
    }
    auto joined = vtkSmartPointer<vtkPolyData>::New();
    if (!plain) {
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        for (vtkPolyData* patch : patches)
            append->AddInputData(patch);
        append->Update();
        joined->DeepCopy(append->GetOutput());
        joined->GetPointData()->RemoveArray(geom::kHoleFillInteriorArray);
        return joined;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(anyDouble ? VTK_DOUBLE : VTK_FLOAT);
    points->SetNumberOfPoints(pointCount);
    auto offsets = vtkSmartPointer<vtkTypeInt64Array>::New();
    auto connectivity = vtkSmartPointer<vtkTypeInt64Array>::New();
    offsets->SetNumberOfValues(cellCount + 1);
    connectivity->SetNumberOfValues(idCount);
    vtkTypeInt64* o = offsets->GetPointer(0);
    vtkTypeInt64* c = connectivity->GetPointer(0);
    vtkIdType pointsBefore = 0;
    vtkIdType cellsBefore = 0;
    vtkIdType idsBefore = 0;
    for (vtkPolyData* patch : patches) {
        const vtkIdType n = patch->GetNumberOfPoints();
        auto copyInto = [&](auto* out) {
            polydata_cells::withPointCoordinates(patch->GetPoints(),
                [&](const auto* xyz) { std::copy_n(xyz, 3 * n, out + 3 * pointsBefore); });
        };
        if (anyDouble)
            copyInto(vtkDoubleArray::SafeDownCast(points->GetData())->GetPointer(0));
        else
            copyInto(vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0));
        polydata_cells::withCellArrays(
            patch->GetPolys(), [&](const auto* from, const auto* ids, vtkIdType cells) {
                for (vtkIdType i = 0; i < cells; ++i)
                    o[cellsBefore + i] = idsBefore + static_cast<vtkIdType>(from[i]);
                for (vtkIdType i = 0; i < static_cast<vtkIdType>(from[cells]); ++i)
                    c[idsBefore + i] = pointsBefore + static_cast<vtkIdType>(ids[i]);
                cellsBefore += cells;
                idsBefore += static_cast<vtkIdType>(from[cells]);
            });
        pointsBefore += n;
    }
    o[cellCount] = idCount;
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    joined->SetPoints(points);
    joined->SetPolys(polys);
    return joined;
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

    return countBoundaryRuns(mesh);
}

HolePatchResult ImportMeshService::buildHolePatch(vtkPolyData* mesh, double holeSize, double threshold) const
{
    HolePatchResult result;
    if (mesh == nullptr) {
        result.error = "null input";
        return result;
    }
    const vtkMTimeType checkedTime = mesh->GetMTime();
    // A triangle scan without coincident points is used as it is, or through
    // one renumbering of its points: a cleaning pass would only copy it and
    // renumber its points by first use.
    // The view's checks are those the merge makes of the same scan: the
    // result names the scan, so the merge need not make them again. They
    // only read the mesh, so they run beside the check that its points are
    // usable; the view is dropped when they are not.
    bool usable = false;
    vtkSmartPointer<vtkPolyData> scan;
    tbb::parallel_invoke([&] { usable = geom::pointsUsable(mesh); }, [&] { scan = cleanTriangleView(mesh); });
    if (!usable) {
        result.error = "points not usable";
        return result;
    }
    if (scan)
        result.cleanScan = {mesh, checkedTime, scan.Get() == mesh ? nullptr : scan, nullptr};
    else
        scan = cleanTriangles(mesh);
    if (scan->GetNumberOfPoints() <= 3) {
        result.error = "empty mesh";
        result.cleanScan = {};
        return result;
    }

    // The median edge length and the boundary loops are two independent
    // passes over the whole scan: run side by side, each fills the other's
    // idle threads while it joins its blocks. The chords every hole's patch
    // must avoid (one pass over the scan for all holes) need only the loops,
    // so they are found beside the median too.
    double reference = 1.0;
    std::vector<std::vector<vtkIdType>> loops;
    std::vector<std::vector<std::pair<int, int>>> chords;
    // The median pass reads every triangle's corners: it also gives the
    // triangles' normals. For a marked scan their sums at every point follow,
    // still beside the loops: the merge's point normals start from them and
    // redo only the points the patch touches.
    std::shared_ptr<geom::OrientedNormalSums> sums;
    const bool marked = result.cleanScan.mesh != nullptr;
    tbb::parallel_invoke(
        [&] {
            geom::LargeBuffer<double> triangleNormals;
            reference = geom::referenceEdgeLength(scan, marked ? &triangleNormals : nullptr);
            if (marked && !triangleNormals.empty())
                sums = std::make_shared<geom::OrientedNormalSums>(geom::orientedManifoldNormalSums(
                    scan, std::span<const double>(triangleNormals.data(), triangleNormals.size())));
        },
        [&] {
            loops = geom::findBoundaryLoops(scan, false, 3);
            if (!loops.empty())
                chords = geom::existingChords(scan, loops);
        });
    if (sums && sums->measured)
        result.cleanScan.normalSums = std::move(sums);
    if (loops.empty())
        return result;

    // Each hole is patched and relaxed on its own (they share nothing but
    // the scan, which is only read); the patches are appended in loop order.
    std::vector<char> openEnd(loops.size(), 0);
    std::vector<vtkSmartPointer<vtkPolyData>> loopPatches(loops.size());
    tbb::parallel_for(std::size_t(0), loops.size(), [&](std::size_t i) {
        if (threshold > 0.0 && geom::loopLength(scan, loops[i], true) > threshold) {
            openEnd[i] = 1;
            return;
        }
        vtkSmartPointer<vtkPolyData> patch
            = geom::fillHole(scan, loops[i], kPatchBudget, reference, chords[i]);
        if (patch != nullptr)
            geom::relaxHoleFillPatch(patch, kRelaxIterations, {}, kRelaxFactor);
        loopPatches[i] = patch;
    });

    std::vector<vtkPolyData*> patches;
    int ends = 0;
    std::unordered_set<vtkIdType> openEndVertices;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (openEnd[i]) {
            ++ends;
            openEndVertices.insert(loops[i].begin(), loops[i].end());
        } else if (loopPatches[i] != nullptr) {
            patches.push_back(loopPatches[i]);
        }
    }

    if (!patches.empty()) {
        result.patch = joinedPatches(patches);
        return result;
    }
    if (ends > 0 && ends == static_cast<int>(loops.size()))
        return result;
    result.patch = fallbackPatch(scan, holeSize, openEndVertices);
    return result;
}

vtkSmartPointer<vtkPolyData> ImportMeshService::appendPatch(vtkPolyData* mesh, const HolePatchResult& built) const
{
    const bool checked = mesh != nullptr && built.cleanScan.mesh == mesh && built.cleanScan.mtime == mesh->GetMTime();
    if (!checked)
        return appendPatch(mesh, built.patch);
    vtkPolyData* patch = built.patch;
    if (patch == nullptr || !geom::pointsUsable(patch))
        return nullptr;
    // The build's view of the scan is the scan renumbered as the merge would
    // renumber it: merged from there, nothing is renumbered twice.
    vtkPolyData* view = built.cleanScan.view;
    ScanNormalSums sums;
    if (const auto& given = built.cleanScan.normalSums) {
        sums.known = true;
        sums.oriented = given->oriented;
        sums.sums = std::span<const double>(given->sums.data(), given->sums.size());
    }
    if (auto merged = mergePatchIntoScan(view ? view : mesh, patch, true, view ? mesh : nullptr, sums))
        return merged;
    return appendAndClean(mesh, patch);
}

vtkSmartPointer<vtkPolyData> ImportMeshService::appendPatch(vtkPolyData* mesh, vtkPolyData* patch) const
{
    if (mesh == nullptr || patch == nullptr || !geom::pointsUsable(mesh) || !geom::pointsUsable(patch))
        return nullptr;
    // A clean triangle scan and a patch of its holes merge without cleaning
    // and re-orienting the whole scan.
    if (auto merged = mergePatchIntoScan(mesh, patch))
        return merged;
    return appendAndClean(mesh, patch);
}

mesh::ShellAnalysis ImportMeshService::analyzeShells(vtkPolyData* mesh) const
{
    mesh::MeshLoadService service;
    return service.analyzeShells(mesh);
}

mesh::SelfIntersectionReport ImportMeshService::detectSelfIntersections(
    vtkPolyData* mesh, std::function<void(int)> progress) const
{
    mesh::MeshLoadService service;
    return service.detectSelfIntersections(mesh, std::move(progress));
}

vtkSmartPointer<vtkPolyData> ImportMeshService::fixDuplicateShells(
    vtkPolyData* mesh, mesh::ShellFixStrategy strategy, std::string& error) const
{
    mesh::MeshLoadService service;
    vtkSmartPointer<vtkPolyData> repaired = service.fixDuplicateShells(mesh, strategy);
    if (repaired == nullptr)
        error = service.lastError;
    return repaired;
}

vtkSmartPointer<vtkPolyData> ImportMeshService::repairSelfIntersections(
    vtkPolyData* mesh, std::string& error) const
{
    mesh::MeshLoadService service;
    vtkSmartPointer<vtkPolyData> repaired = service.repairSelfIntersectionsVoxel(mesh);
    if (repaired == nullptr)
        error = service.lastError;
    return repaired;
}

MeshDensityStats ImportMeshService::measureDensity(vtkPolyData* mesh) const
{
    return MeshDensityService {}.measure(mesh);
}
