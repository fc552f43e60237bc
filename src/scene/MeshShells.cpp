// Shell analysis and duplicate-shell repair of mesh::MeshLoadService.
#include "scene/MeshLoadService.h"

#include "scene/Lang.h"
#include "scene/MeshRegions.h"
#include "scene/SurfaceEnclosure.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSelectEnclosedPoints.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace mesh {

namespace {

// Deep-copies the filter output, so the result shares no arrays with the filter and stays valid
// after it is gone. vtkCleanPolyData merges coincident points and drops points that no cell uses.
vtkSmartPointer<vtkPolyData> cleaned(vtkPolyData* input)
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(input);
    clean->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(clean->GetOutput());
    return result;
}

/// Cell ids grouped by region, ascending within each region.
struct RegionCells {
    // Holds regionCount + 1 entries: region r owns the slots from offsets[r] up to, but not
    // including, offsets[r + 1] in `cells`.
    geom::LargeVector<vtkIdType> offsets;
    geom::LargeVector<vtkIdType> cells;

    explicit RegionCells(const CellRegions& regions) : offsets(std::size_t(regions.regionCount) + 1, 0)
    {
        // A counting sort. Counts go one slot above their region, so the running sum turns them
        // into start positions. With regionOfCell {0, 1, 0} the counts {0, 2, 1} become offsets
        // {0, 2, 3}, and `cells` ends as {0, 2, 1}. Region numbers must lie in 0 to regionCount -
        // 1.
        for (int r : regions.regionOfCell)
            ++offsets[std::size_t(r) + 1];
        std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
        cells.resize(regions.regionOfCell.size());
        // Write cursors, one per region, copied from the starts so that `offsets` itself stays
        // unchanged. Visiting the cells in rising order is what keeps the ids ascending within a
        // region.
        std::vector<vtkIdType> next(offsets.begin(), offsets.end() - 1);
        for (std::size_t c = 0; c < regions.regionOfCell.size(); ++c)
            cells[std::size_t(next[std::size_t(regions.regionOfCell[c])]++)] = vtkIdType(c);
    }
    // Returns a copy, which the caller may extend without touching the grouping.
    std::vector<vtkIdType> of(int r) const
    {
        return {cells.begin() + offsets[std::size_t(r)], cells.begin() + offsets[std::size_t(r) + 1]};
    }
};

using Vec3 = std::array<double, 3>;

/// Crossings closer than this fraction of a probe ray's length count once.
constexpr double kEnclosureTolerance = 1e-6;
/// Up to this many probed shells are tested against the largest shell's
/// triangles directly; more share vtkSelectEnclosedPoints' cell locator,
/// whose building costs about as much as a dozen direct probes.
constexpr std::size_t kDirectProbeLimit = 12;

/// The points of a mesh as doubles, xyz interleaved, read in parallel.
struct PointCoordinates {
    geom::LargeVector<double> xyz;
    explicit PointCoordinates(vtkPoints* points)
        : xyz(std::size_t(points->GetNumberOfPoints()) * 3)
    {
        // Each block writes only the three slots of its own points, so the tasks need no locking.
        tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, points->GetNumberOfPoints(), 16384),
            [&](const tbb::blocked_range<vtkIdType>& r) {
                for (vtkIdType i = r.begin(); i < r.end(); ++i)
                    points->GetPoint(i, xyz.data() + 3 * i);
            });
    }
    Vec3 operator[](vtkIdType id) const
    {
        const double* p = xyz.data() + 3 * std::size_t(id);
        return {p[0], p[1], p[2]};
    }
};

// Cross product of the edges a-b and a-c: its length is twice the triangle's area, and its
// direction follows the winding.
Vec3 crossOf(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

double lengthOf(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

/// Area of one polygon (its vector area, exact for planar outlines) or strip.
double cellArea(const PointCoordinates& points, const FlatCells& flat, vtkIdType c)
{
    // Kinds are numbered 0 for verts, 1 for lines, 2 for polygons and 3 for strips, the same order
    // in which gatherCells sets its cell arrays. Only the last two have an area.
    const int kind = flat.kind(c);
    const vtkIdType n = flat.size(c);
    const vtkIdType* ids = flat.begin(c);
    if (kind < 2 || n < 3)
        return 0.0;
    // A strip of n points holds n - 2 triangles. Taking each length separately makes the
    // alternating winding of a strip irrelevant.
    if (kind == 3) {
        double area = 0.0;
        for (vtkIdType k = 0; k + 2 < n; ++k)
            area += 0.5 * lengthOf(crossOf(points[ids[k]], points[ids[k + 1]], points[ids[k + 2]]));
        return area;
    }
    // Fans the outline from its first corner and adds the vectors before taking the length, so
    // triangles that fold back over a concave corner subtract. For (4,0), (1,1), (0,4), (0,0) the
    // z parts are -8 and 16, giving 0.5 * 8 = 4; adding lengths instead would give 12.
    const Vec3 origin = points[ids[0]];
    Vec3 sum{0, 0, 0};
    for (vtkIdType k = 1; k + 1 < n; ++k) {
        const Vec3 t = crossOf(origin, points[ids[k]], points[ids[k + 1]]);
        for (int a = 0; a < 3; ++a)
            sum[std::size_t(a)] += t[std::size_t(a)];
    }
    return 0.5 * lengthOf(sum);
}

/// Measures each region as its extracted and cleaned shell would measure
/// (coincident points merged, unused points gone), in one pass over the cells
/// grouped by region.
std::vector<ShellInfo> measureRegions(vtkPolyData* mesh, const FlatCells& flat, const RegionCells& grouped,
                                      int regionCount, const PointCoordinates& points)
{
    // Maps each point id to the one id that stands for all points at the same position, so a
    // corner stored under two ids is counted once per region.
    const std::vector<vtkIdType> merged = coincidentPointIds(mesh->GetPoints());
    // Areas of all cells at once; each region then adds its own in cell order.
    geom::LargeVector<double> area(std::size_t(flat.cellCount()));
    // Only the per-cell areas are computed in parallel. The sums below run serially in a fixed
    // order, so rounding does not depend on how the tasks were scheduled.
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, flat.cellCount(), 8192),
        [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType c = r.begin(); c < r.end(); ++c)
                area[std::size_t(c)] = cellArea(points, flat, c);
        });
    // Remembers the last region that counted each point. Stamping with the region number avoids
    // clearing the array between regions, and -1 matches no region.
    std::vector<int> seenIn(merged.size(), -1);
    const double total = double(std::max<vtkIdType>(mesh->GetNumberOfCells(), 1));
    std::vector<ShellInfo> shells;
    for (int r = 0; r < regionCount; ++r) {
        ShellInfo info;
        info.regionId = r;
        // An inverted box, so the first point of the region sets both the minimum and the maximum
        // on every axis.
        info.bounds = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
        for (vtkIdType k = grouped.offsets[std::size_t(r)]; k < grouped.offsets[std::size_t(r) + 1]; ++k) {
            const vtkIdType c = grouped.cells[std::size_t(k)];
            ++info.cellCount;
            info.surfaceArea += area[std::size_t(c)];
            for (const vtkIdType* id = flat.begin(c); id != flat.begin(c) + flat.size(c); ++id) {
                if (*id < 0 || *id >= vtkIdType(merged.size()))
                    continue;
                const vtkIdType p = merged[std::size_t(*id)];
                if (seenIn[std::size_t(p)] == r)
                    continue;
                seenIn[std::size_t(p)] = r;
                ++info.pointCount;
                // The centroid is the plain mean of the distinct points, not weighted by area, so
                // densely meshed parts pull it towards them.
                const Vec3 x = points[p];
                for (std::size_t a = 0; a < 3; ++a) {
                    info.centroid[a] += x[a];
                    info.bounds[2 * a] = std::min(info.bounds[2 * a], x[a]);
                    info.bounds[2 * a + 1] = std::max(info.bounds[2 * a + 1], x[a]);
                }
            }
        }
        // Empty regions are left out, so a position in the result need not equal the region
        // number. Use regionId to get back to the grouped cells.
        if (info.cellCount == 0)
            continue;
        if (info.pointCount > 0) {
            for (double& c : info.centroid)
                c /= double(info.pointCount);
        } else {
            // No valid point was found, so the inverted start box is replaced by a zero box.
            info.bounds = {0, 0, 0, 0, 0, 0};
        }
        // A share from 0 to 1 of all cells in the mesh, including verts and lines. The lower limit
        // of 1 on `total` rules out a division by zero.
        info.cellFraction = double(info.cellCount) / total;
        shells.push_back(info);
    }
    return shells;
}

/// The cells `cellIds` of `source`, in that order within each cell kind, as a
/// new polydata holding only the points they use (in the order of first use).
vtkSmartPointer<vtkPolyData> gatherCells(vtkPolyData* source, const FlatCells& flat, const std::vector<vtkIdType>& cellIds)
{
    vtkPoints* sourcePoints = source->GetPoints();
    // Maps old point ids to new ones, with -1 for points not used yet. Cells {7, 3, 9} and {3, 9,
    // 5} become {0, 1, 2} and {1, 2, 3}, while `used` collects 7, 3, 9, 5.
    std::vector<vtkIdType> pointMap(std::size_t(source->GetNumberOfPoints()), -1);
    auto used = vtkSmartPointer<vtkIdList>::New();
    std::array<std::vector<vtkIdType>, 4> offsets, connectivity;
    // vtkCellArray expects one more offset than it has cells, starting with 0, even for a kind
    // that stays empty.
    for (auto& o : offsets)
        o.push_back(0);
    for (vtkIdType c : cellIds) {
        const int kind = flat.kind(c);
        std::vector<vtkIdType>& conn = connectivity[std::size_t(kind)];
        for (const vtkIdType* id = flat.begin(c); id != flat.begin(c) + flat.size(c); ++id) {
            if (*id < 0 || *id >= vtkIdType(pointMap.size()))
                continue;
            // Taken by reference, so the assignment below records the new id in the map for later
            // cells.
            vtkIdType& target = pointMap[std::size_t(*id)];
            if (target < 0) {
                target = used->GetNumberOfIds();
                used->InsertNextId(*id);
            }
            conn.push_back(target);
        }
        // Closes the cell after its ids are appended; the running size is both its end and the
        // start of the next cell of this kind.
        offsets[std::size_t(kind)].push_back(vtkIdType(conn.size()));
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Keeping the source's data type lets coordinates pass through unconverted. Type and size are
    // both set before GetPoints fills the array.
    points->SetDataType(sourcePoints->GetDataType());
    points->SetNumberOfPoints(used->GetNumberOfIds());
    if (used->GetNumberOfIds() > 0)
        sourcePoints->GetPoints(used, points);
    std::array<vtkSmartPointer<vtkCellArray>, 4> kinds;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        auto o = vtkSmartPointer<vtkIdTypeArray>::New();
        o->SetNumberOfValues(vtkIdType(offsets[k].size()));
        std::copy(offsets[k].begin(), offsets[k].end(), o->GetPointer(0));
        auto ids = vtkSmartPointer<vtkIdTypeArray>::New();
        ids->SetNumberOfValues(vtkIdType(connectivity[k].size()));
        std::copy(connectivity[k].begin(), connectivity[k].end(), ids->GetPointer(0));
        kinds[k] = vtkSmartPointer<vtkCellArray>::New();
        kinds[k]->SetData(o, ids);
    }
    // The result carries geometry only; point and cell data of the source are not transferred.
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetVerts(kinds[0]);
    result->SetLines(kinds[1]);
    result->SetPolys(kinds[2]);
    result->SetStrips(kinds[3]);
    return result;
}

/// The shells after the first whose centroid lies within the first's bounds:
/// only those can lie inside it.
std::vector<std::size_t> shellsToProbe(const ShellAnalysis& analysis)
{
    // Needs a non-empty list already sorted largest first. Bounds are min/max pairs per axis, and
    // a centroid exactly on a face still counts as within.
    const auto& box = analysis.shells.front().bounds;
    const auto withinBounds = [&box](const ShellInfo& shell) {
        for (std::size_t a = 0; a < 3; ++a) {
            if (shell.centroid[a] < box[2 * a] || shell.centroid[a] > box[2 * a + 1])
                return false;
        }
        return true;
    };
    // Holds positions in analysis.shells, so that list must not be reordered until the probe
    // results are written back.
    std::vector<std::size_t> probed;
    for (std::size_t k = 1; k < analysis.shells.size(); ++k) {
        if (withinBounds(analysis.shells[k]))
            probed.push_back(k);
    }
    return probed;
}

/// Marks the shells `probed` whose centroid lies inside `largest`.
void markEnclosedShells(vtkPolyData* largest, const std::vector<std::size_t>& probed, ShellAnalysis& analysis)
{
    // Points are inserted in the order of `probed`, so point i answers for shell probed[i] when
    // the results are read.
    auto centroids = vtkSmartPointer<vtkPoints>::New();
    for (std::size_t k : probed)
        centroids->InsertNextPoint(analysis.shells[k].centroid.data());
    auto probe = vtkSmartPointer<vtkPolyData>::New();
    probe->SetPoints(centroids);
    auto enclosed = vtkSmartPointer<vtkSelectEnclosedPoints>::New();
    enclosed->SetInputData(probe);
    enclosed->SetSurfaceData(largest);
    enclosed->SetTolerance(kEnclosureTolerance);
    // IsInside reads the result of this run, so the update has to come before the loop.
    enclosed->Update();
    for (std::size_t i = 0; i < probed.size(); ++i) {
        const bool inside = enclosed->IsInside(vtkIdType(i)) != 0;
        analysis.shells[probed[i]].insideLargest = inside;
        analysis.hasEnclosedShells = analysis.hasEnclosedShells || inside;
    }
}

/// Sorts the shells by cell count, most first (equal counts keep their order).
void sortLargestFirst(std::vector<ShellInfo>& shells)
{
    // measureRegions delivers shells by rising region number, so of two equally large shells the
    // one with the lower number comes first. The stable sort keeps that choice of largest shell
    // repeatable.
    std::stable_sort(shells.begin(), shells.end(),
                     [](const ShellInfo& a, const ShellInfo& b) { return a.cellCount > b.cellCount; });
}

/// The shells of `mesh` (analysis steps after the region count) with the
/// flat cells and grouping they were measured from.
struct ShellScan {
    explicit ShellScan(vtkPolyData* mesh)
        : flat(mesh)
        , regions(labelCellRegions(flat, mesh->GetNumberOfPoints()))
        , grouped(regions)
    {
    }
    // Members are initialised in declaration order, and each one is built from the one before it,
    // so these three must stay in this order.
    FlatCells flat;
    CellRegions regions;
    RegionCells grouped;
};

std::string translated(const char* key) { return Lang::tr(key).toStdString(); }

} // namespace

// Gives the copy its own points, cells and attribute arrays, so changing it leaves the source
// untouched. The dataset's field data is not copied. A null source gives null.
vtkSmartPointer<vtkPolyData> copyPolyDataGeometry(vtkPolyData* source)
{
    if (!source)
        return nullptr;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    if (source->GetPoints()) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->DeepCopy(source->GetPoints());
        copy->SetPoints(points);
    }
    // A missing cell array becomes an empty one, so the setters below receive a valid array in
    // either case.
    const auto copyCells = [](vtkCellArray* cells) {
        auto result = vtkSmartPointer<vtkCellArray>::New();
        if (cells)
            result->DeepCopy(cells);
        return result;
    };
    copy->SetVerts(copyCells(source->GetVerts()));
    copy->SetLines(copyCells(source->GetLines()));
    copy->SetPolys(copyCells(source->GetPolys()));
    copy->SetStrips(copyCells(source->GetStrips()));
    copy->GetPointData()->DeepCopy(source->GetPointData());
    copy->GetCellData()->DeepCopy(source->GetCellData());
    return copy;
}

// Runs the connectivity filter over the whole mesh on every call and keeps one region. `regionId`
// is read as the filter's own region number.
vtkSmartPointer<vtkPolyData> MeshLoadService::extractShellRegion(vtkPolyData* polyData, int regionId)
{
    if (!polyData)
        return nullptr;
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(polyData);
    connectivity->SetExtractionModeToSpecifiedRegions();
    // Empties the list first, so that only the region added next is extracted.
    connectivity->InitializeSpecifiedRegionList();
    connectivity->AddSpecifiedRegion(regionId);
    connectivity->Update();
    return cleaned(connectivity->GetOutput());
}

namespace {

/// analyzeShells on a usable mesh; `scan` is what the shells were found from.
ShellAnalysis analyzeScanned(vtkPolyData* mesh, const ShellScan& scan)
{
    ShellAnalysis analysis;
    analysis.shellCount = scan.regions.regionCount;
    const PointCoordinates points(mesh->GetPoints());
    analysis.shells = measureRegions(mesh, scan.flat, scan.grouped, analysis.shellCount, points);
    if (analysis.shells.empty())
        return analysis;
    // Everything below treats the front entry as the largest shell, so the sort has to come before
    // the percentages and the probe.
    sortLargestFirst(analysis.shells);
    analysis.largestShellPercent = analysis.shells.front().cellFraction * 100.0;
    if (analysis.shells.size() == 1)
        return analysis;
    // With shells of 900, 95 and 5 cells the largest has 90 percent and the others 10 percent
    // together. The 95-cell shell, at 0.095, sets the significance flag; the 5-cell shell, at
    // 0.005, would not do so alone.
    double secondary = 0.0;
    for (std::size_t k = 1; k < analysis.shells.size(); ++k) {
        secondary += analysis.shells[k].cellFraction;
        if (analysis.shells[k].cellFraction >= 0.01)
            analysis.hasSignificantSecondaryShells = true;
    }
    analysis.secondaryShellsPercent = secondary * 100.0;
    const std::vector<std::size_t> probed = shellsToProbe(analysis);
    // With no candidate left, the cost of any inside test is saved.
    if (probed.empty())
        return analysis;
    // The probe reads geometry only: merging the shell's coincident points
    // first would change no crossing.
    const int largestRegion = analysis.shells.front().regionId;
    if (probed.size() <= kDirectProbeLimit) {
        // The grouping is indexed by region number, not by the shell's place in the sorted list.
        const auto first = scan.grouped.offsets[std::size_t(largestRegion)];
        const auto end = scan.grouped.offsets[std::size_t(largestRegion) + 1];
        // This holds plain pointers into `scan` and `points`, so both must stay alive and
        // unchanged until the probe returns.
        const EnclosingCells surface {&scan.flat, scan.grouped.cells.data() + first, std::size_t(end - first),
            points.xyz.data(), mesh->GetNumberOfPoints()};
        std::vector<std::array<double, 3>> centroids;
        for (std::size_t k : probed)
            centroids.push_back(analysis.shells[k].centroid);
        const std::vector<char> inside = probesEnclosedBy(surface, centroids, kEnclosureTolerance);
        for (std::size_t i = 0; i < probed.size(); ++i) {
            analysis.shells[probed[i]].insideLargest = inside[i] != 0;
            analysis.hasEnclosedShells = analysis.hasEnclosedShells || inside[i] != 0;
        }
        return analysis;
    }
    // vtkSelectEnclosedPoints tests against a whole surface, so the largest shell first has to
    // become a mesh of its own.
    auto largest = gatherCells(mesh, scan.flat, scan.grouped.of(largestRegion));
    if (largest->GetNumberOfCells() > 0)
        markEnclosedShells(largest, probed, analysis);
    return analysis;
}

bool analysable(vtkPolyData* polyData)
{
    return polyData && polyData->GetPoints() && polyData->GetNumberOfCells() > 0;
}

} // namespace

ShellAnalysis MeshLoadService::analyzeShells(vtkPolyData* polyData) const
{
    if (!analysable(polyData))
        return {};
    // The temporary scan lives until the call returns, and the analysis is returned by value.
    return analyzeScanned(polyData, ShellScan(polyData));
}

vtkSmartPointer<vtkPolyData> MeshLoadService::fixDuplicateShells(vtkPolyData* polyData, ShellFixStrategy strategy)
{
    // Cleared on entry, so that a message from an earlier call cannot be taken for a result of
    // this one.
    lastError.clear();
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        lastError = translated("sys_mesh_repair_empty");
        return nullptr;
    }
    // Both listed strategies return from inside the switch, so the code after it runs only for an
    // enum value outside them.
    switch (strategy) {
    case ShellFixStrategy::KeepLargest:
        return keepLargestShell(polyData);
    case ShellFixStrategy::RemoveEnclosed:
        return removeEnclosedShells(polyData);
    }
    lastError = "Bilinmeyen strateji.";
    return nullptr;
}

vtkSmartPointer<vtkPolyData> MeshLoadService::keepLargestShell(vtkPolyData* polyData)
{
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(polyData);
    connectivity->SetExtractionModeToLargestRegion();
    connectivity->Update();
    auto result = cleaned(connectivity->GetOutput());
    // Checked after cleaning, so an empty result is reported as an error and not handed out as a
    // mesh.
    if (result->GetNumberOfCells() > 0)
        return result;
    lastError = translated("sys_mesh_repair_largest_extract_failed");
    return nullptr;
}

vtkSmartPointer<vtkPolyData> MeshLoadService::removeEnclosedShells(vtkPolyData* polyData)
{
    if (!analysable(polyData))
        return nullptr;
    const ShellScan scan(polyData);
    const ShellAnalysis analysis = analyzeScanned(polyData, scan);
    // With fewer than two shells nothing can be enclosed. The caller gets a deep copy, not the
    // input itself, and this path does no cleaning.
    if (analysis.shells.size() < 2) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(polyData);
        return copy;
    }
    // The largest shell first, then every shell outside it in the sorted order.
    std::vector<vtkIdType> kept = scan.grouped.of(analysis.shells.front().regionId);
    if (kept.empty()) {
        lastError = translated("sys_mesh_repair_b_largest_shell_failed");
        return nullptr;
    }
    // Starts at 1 because the largest shell is already in the list. Only the test against that
    // shell counts here: one nested inside another secondary shell, but outside the largest, is
    // kept.
    for (std::size_t k = 1; k < analysis.shells.size(); ++k) {
        if (!analysis.shells[k].insideLargest) {
            const std::vector<vtkIdType> cells = scan.grouped.of(analysis.shells[k].regionId);
            kept.insert(kept.end(), cells.begin(), cells.end());
        }
    }
    // Cleaning runs on the joined mesh, so coincident points of different kept shells are merged
    // as well.
    auto result = cleaned(gatherCells(polyData, scan.flat, kept));
    if (result->GetNumberOfCells() > 0)
        return result;
    lastError = translated("sys_mesh_repair_b_no_shell_after_clean");
    return nullptr;
}

} // namespace mesh
