#include "tools/sidetools/LassoCleanup.h"

#include "tools/common/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCamera.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkExtractSelection.h>
#include <vtkGeometryFilter.h>
#include <vtkIdTypeArray.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSelection.h>
#include <vtkSelectionNode.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

std::array<double, 2> DisplayProjection::project(const double world[3]) const
{
    const auto& m = worldToView;
    double v[4];
    for (int r = 0; r < 4; ++r)
        v[r] = m[4 * r] * world[0] + m[4 * r + 1] * world[1] + m[4 * r + 2] * world[2] + m[4 * r + 3];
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
    vtkMatrix4x4* matrix
        = renderer->GetActiveCamera()->GetCompositeProjectionTransformMatrix(renderer->GetTiledAspectRatio(), 0, 1);
    for (int i = 0; i < 16; ++i)
        out.worldToView[static_cast<std::size_t>(i)] = matrix->GetElement(i / 4, i % 4);
    // The renderer's view-to-display step is affine in x and y: read it off
    // two view points so it matches the renderer exactly.
    double origin[3];
    double unit[3];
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
    for (std::size_t i = 0, j = m - 1; i < m; j = i++) {
        const double xi = lasso[i][0], yi = lasso[i][1];
        const double xj = lasso[j][0], yj = lasso[j][1];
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
    double minX = params.lasso[0][0], maxX = minX, minY = params.lasso[0][1], maxY = minY;
    for (const auto& p : params.lasso) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    vtkPoints* points = mesh->GetPoints();
    std::atomic<bool> found {false};
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, n, 8192), [&](const tbb::blocked_range<vtkIdType>& range) {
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
    any = found.load();
    return marked;
}

/// Ids of the cells without a marked vertex, in cell id order (verts, lines,
/// polys, strips); `removed` counts the others.
vtkSmartPointer<vtkIdTypeArray> keptCells(vtkPolyData* mesh, const std::vector<std::uint8_t>& marked,
                                          vtkIdType& removed)
{
    const vtkIdType n = static_cast<vtkIdType>(marked.size());
    auto kept = vtkSmartPointer<vtkIdTypeArray>::New();
    kept->SetNumberOfComponents(1);
    kept->Allocate(mesh->GetNumberOfCells(), 1000);
    removed = 0;
    vtkIdType cellId = 0;
    polydata_cells::forEachCell(mesh, [&](vtkIdType npts, const vtkIdType* pts) {
        const bool hit = std::any_of(
            pts, pts + npts, [&](vtkIdType id) { return id >= 0 && id < n && marked[static_cast<std::size_t>(id)]; });
        if (hit)
            ++removed;
        else
            kept->InsertNextValue(cellId);
        ++cellId;
    });
    return kept;
}

} // namespace

LassoCleanupResult removeCellsInLasso(vtkPolyData* mesh, const LassoCleanupParams& params)
{
    LassoCleanupResult result;
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() == 0 || params.lasso.size() < 3)
        return result;
    bool any = false;
    const std::vector<std::uint8_t> marked = markInside(mesh, params, any);
    if (!any)
        return result;
    vtkIdType removed = 0;
    vtkSmartPointer<vtkIdTypeArray> kept = keptCells(mesh, marked, removed);
    if (removed == 0)
        return result;

    vtkNew<vtkSelectionNode> node;
    node->SetFieldType(vtkSelectionNode::CELL);
    node->SetContentType(vtkSelectionNode::INDICES);
    node->SetSelectionList(kept);
    vtkNew<vtkSelection> selection;
    selection->AddNode(node);
    vtkNew<vtkExtractSelection> extract;
    extract->SetInputData(0, mesh);
    extract->SetInputData(1, selection);
    extract->Update();
    auto* grid = vtkUnstructuredGrid::SafeDownCast(extract->GetOutput());
    if (!grid)
        return result;
    vtkNew<vtkGeometryFilter> geometry;
    geometry->SetInputData(grid);
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(geometry->GetOutputPort());
    clean->Update();
    auto cleaned = vtkSmartPointer<vtkPolyData>::New();
    cleaned->DeepCopy(clean->GetOutput());
    // The extraction's bookkeeping ids describe a state that no longer exists.
    cleaned->GetPointData()->RemoveArray("vtkOriginalPointIds");
    cleaned->GetCellData()->RemoveArray("vtkOriginalCellIds");
    result.mesh = cleaned;
    result.removedCells = removed;
    result.keptCells = kept->GetNumberOfTuples();
    return result;
}
