/*
 * Cuts away the cells of a mesh that have a vertex inside a lasso drawn on the display. The
 * renderer's projection is first captured as plain numbers, so the cleanup itself needs no
 * renderer and can project points on several threads. Points inside the lasso are marked, cells
 * using a marked point are dropped, and the remainder goes through a cleaner into a new polydata.
 * The input mesh is only read.
 */
#include "tools/sidetools/LassoCleanup.h"

#include "scene/GeometryInputChecks.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

std::array<double, 2> DisplayProjection::project(const double world[3]) const
{
    const auto& m = worldToView;
    double v[4];
    // The matrix is stored row by row, so m[4 * r + 3] is the translation of row r.
    for (int r = 0; r < 4; ++r)
        v[r] = m[4 * r] * world[0] + m[4 * r + 1] * world[1] + m[4 * r + 2] * world[2] + m[4 * r + 3];
    // The perspective divide; with w = 0 the values stay undivided instead of becoming infinite or
    // NaN.
    if (v[3] != 0.0) {
        v[0] /= v[3];
        v[1] /= v[3];
    }
    return {scaleX * v[0] + offsetX, scaleY * v[1] + offsetY};
}

bool displayProjectionOf(vtkRenderer* renderer, DisplayProjection& out)
{
    if (!renderer || !renderer->GetActiveCamera() || !renderer->GetVTKWindow())
        return false;
    vtkMatrix4x4* matrix = renderer->GetActiveCamera()->GetCompositeProjectionTransformMatrix(
        renderer->GetTiledAspectRatio(), 0, 1);
    for (int i = 0; i < 16; ++i)
        out.worldToView[static_cast<std::size_t>(i)] = matrix->GetElement(i / 4, i % 4);
    // The renderer's view-to-display step is affine in x and y: read it off
    // two view points so it matches the renderer exactly.
    double origin[3];
    double unit[3];
    // This overwrites the renderer's current view and display points. If view (0, 0) lands on
    // (400, 300) and (1, 1) on (800, 600), the scales are 400 and 300, and view x = 0.5 projects
    // to 600.
    renderer->SetViewPoint(0.0, 0.0, 0.0);
    renderer->ViewToDisplay();
    renderer->GetDisplayPoint(origin);
    renderer->SetViewPoint(1.0, 1.0, 0.0);
    renderer->ViewToDisplay();
    renderer->GetDisplayPoint(unit);
    out.offsetX = origin[0];
    out.offsetY = origin[1];
    out.scaleX = unit[0] - origin[0];
    out.scaleY = unit[1] - origin[1];
    return true;
}

bool pointInLasso(const std::vector<std::array<double, 2>>& lasso, double px, double py)
{
    bool inside = false;
    const std::size_t m = lasso.size();
    // j trails i by one and starts at the last vertex, which closes the polygon. For an empty
    // lasso m - 1 wraps around, but the loop body never runs.
    for (std::size_t i = 0, j = m - 1; i < m; j = i++) {
        const double xi = lasso[i][0], yi = lasso[i][1];
        const double xj = lasso[j][0], yj = lasso[j][1];
        // Each edge includes its lower end and excludes its upper one, so a ray through a shared
        // vertex does not count a crossing twice, and horizontal edges drop out. For the edge (0,
        // 0) to (4, 8) and py = 2 the crossing lies at x = 1: px = 0.5 toggles, px = 1 does not.
        if ((yi <= py && py < yj) || (yj <= py && py < yi)) {
            const double dy = yj - yi != 0.0 ? yj - yi : 1e-12;
            if (px < (py - yi) * (xj - xi) / dy + xi)
                inside = !inside;
        }
    }
    return inside;
}

namespace {

/// Per point: 1 when it projects inside the lasso.
std::vector<std::uint8_t> markInside(vtkPolyData* mesh, const LassoCleanupParams& params, bool& any)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<std::uint8_t> marked(static_cast<std::size_t>(n), 0);
    // Reads the first vertex unchecked; removeCellsInLasso has already required at least three.
    double minX = params.lasso[0][0], maxX = minX, minY = params.lasso[0][1], maxY = minY;
    for (const auto& p : params.lasso) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    vtkPoints* points = mesh->GetPoints();
    std::atomic<bool> found {false};
    // Each task writes only the bytes of its own points, so no lock is needed. The marks are whole
    // bytes because std::vector<bool> packs neighbours into one word, which tasks would then
    // share.
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, n, 8192), [&](const tbb::blocked_range<vtkIdType>& range) {
            bool local = false;
            for (vtkIdType i = range.begin(); i != range.end(); ++i) {
                double world[3];
                points->GetPoint(i, world);
                const auto d = params.projection.project(world);
                // Outside the lasso's box the even-odd count is always even.
                if (d[0] < minX || d[0] > maxX || d[1] < minY || d[1] > maxY)
                    continue;
                if (pointInLasso(params.lasso, d[0], d[1])) {
                    marked[static_cast<std::size_t>(i)] = 1;
                    local = true;
                }
            }
            if (local)
                found.store(true, std::memory_order_relaxed);
        });
    // parallel_for returns only after every task has finished, so this load sees all the stores
    // even though they are relaxed.
    any = found.load();
    return marked;
}

/// The mesh's points and point data with only the cells that have no marked
/// vertex (same kinds, same order, their cell data); `removed` counts the
/// others. Shares the input's points (read only).
vtkSmartPointer<vtkPolyData> keptCells(
    vtkPolyData* mesh, const std::vector<std::uint8_t>& marked, vtkIdType& removed, vtkIdType& keptCount)
{
    const vtkIdType n = static_cast<vtkIdType>(marked.size());
    auto kept = vtkSmartPointer<vtkPolyData>::New();
    kept->SetPoints(mesh->GetPoints());
    kept->GetPointData()->PassData(mesh->GetPointData());
    vtkCellData* inCells = mesh->GetCellData();
    vtkCellData* outCells = kept->GetCellData();
    outCells->CopyAllocate(inCells, mesh->GetNumberOfCells());
    removed = 0;
    keptCount = 0;
    // Cell data in vtkPolyData is numbered across verts, lines, polys and strips in that order, so
    // the id runs on through all four kinds and also advances for dropped cells. With 2 verts and
    // 3 lines the first polygon is cell 5.
    vtkIdType cellId = 0;
    vtkCellArray* inputs[4] = {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()};
    vtkSmartPointer<vtkCellArray> outputs[4];
    for (int kind = 0; kind < 4; ++kind) {
        outputs[kind] = vtkSmartPointer<vtkCellArray>::New();
        vtkCellArray* cells = inputs[kind];
        if (!cells || cells->GetNumberOfCells() == 0)
            continue;
        outputs[kind]->AllocateEstimate(cells->GetNumberOfCells(), cells->GetMaxCellSize());
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++cellId) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            it->GetCurrentCell(npts, pts);
            // One marked vertex is enough to drop the cell. Ids outside the point range are
            // ignored rather than looked up.
            const bool hit = std::any_of(pts, pts + npts,
                [&](vtkIdType id) { return id >= 0 && id < n && marked[static_cast<std::size_t>(id)]; });
            if (hit) {
                ++removed;
                continue;
            }
            outputs[kind]->InsertNextCell(npts, pts);
            // The output id grows only with kept cells, so cell data stays aligned with the cells
            // inserted above.
            outCells->CopyData(inCells, cellId, keptCount++);
        }
    }
    kept->SetVerts(outputs[0]);
    kept->SetLines(outputs[1]);
    kept->SetPolys(outputs[2]);
    kept->SetStrips(outputs[3]);
    return kept;
}

} // namespace

namespace {

// A NaN makes comparisons false: a NaN projection would pass the box test, and a lasso edge with a
// NaN height would silently never count. Such input is therefore refused as a whole.
bool usableParams(const LassoCleanupParams& params)
{
    const DisplayProjection& p = params.projection;
    const bool lassoFinite = std::all_of(params.lasso.begin(), params.lasso.end(),
        [](const std::array<double, 2>& q) { return std::isfinite(q[0]) && std::isfinite(q[1]); });
    const bool matrixFinite
        = std::all_of(p.worldToView.begin(), p.worldToView.end(), [](double v) { return std::isfinite(v); });
    return lassoFinite && matrixFinite && std::isfinite(p.scaleX) && std::isfinite(p.offsetX)
        && std::isfinite(p.scaleY) && std::isfinite(p.offsetY);
}

} // namespace

LassoCleanupResult removeCellsInLasso(vtkPolyData* mesh, const LassoCleanupParams& params)
{
    LassoCleanupResult result;
    // The scan over all points comes last, so the cheap refusals spare it.
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() == 0 || params.lasso.size() < 3
        || !usableParams(params) || !geom::allPointsFinite(mesh))
        return result;
    bool any = false;
    const std::vector<std::uint8_t> marked = markInside(mesh, params, any);
    if (!any)
        return result;
    vtkIdType removed = 0;
    vtkIdType keptCount = 0;
    vtkSmartPointer<vtkPolyData> kept = keptCells(mesh, marked, removed, keptCount);
    // Reached when the marked points belong to no cell; the result then stays as constructed, as
    // for a lasso that hits nothing.
    if (removed == 0)
        return result;
    // Removing unused points and merging coincident ones, as a cleaner does
    // for any extracted part of a scan.
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(kept);
    clean->Update();
    auto cleaned = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy detaches the result from the filter, which goes away on return.
    cleaned->DeepCopy(clean->GetOutput());
    result.mesh = cleaned;
    result.removedCells = removed;
    // Counted before the cleaner ran, so it is the number of cells handed to it, whatever merging
    // points did to them afterwards.
    result.keptCells = keptCount;
    return result;
}
