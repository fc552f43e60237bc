#include <tbb/parallel_sort.h>

#include "scene/MeshRegions.h"

#include <vtkPoints.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numeric>

namespace mesh {

namespace {

/// Union-find over point ids with path halving and union by lower root.
class PointUnion {
public:
    explicit PointUnion(vtkIdType count) : m_parent(std::size_t(count))
    {
        std::iota(m_parent.begin(), m_parent.end(), vtkIdType(0));
    }
    vtkIdType find(vtkIdType x)
    {
        while (m_parent[std::size_t(x)] != x) {
            m_parent[std::size_t(x)] = m_parent[std::size_t(m_parent[std::size_t(x)])];
            x = m_parent[std::size_t(x)];
        }
        return x;
    }
    void join(vtkIdType a, vtkIdType b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            m_parent[std::size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<vtkIdType> m_parent;
};

/// A total order on doubles that keeps the numeric order of finite values
/// (-0 folded onto +0), so coordinates can be sorted and compared by key.
std::uint64_t orderKey(double v)
{
    if (v == 0.0)
        v = 0.0;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
}

} // namespace

CellRegions labelCellRegions(vtkPolyData* mesh)
{
    CellRegions regions;
    if (!mesh)
        return regions;
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    regions.regionOfCell.assign(std::size_t(cellCount), -1);
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    const auto valid = [pointCount](vtkIdType id) { return id >= 0 && id < pointCount; };
    // Ids that name no point (damaged input) are ignored rather than followed.
    PointUnion points(pointCount);
    forEachPolyDataCell(mesh, [&](vtkIdType, vtkIdType n, const vtkIdType* ids) {
        const vtkIdType* first = std::find_if(ids, ids + n, valid);
        for (const vtkIdType* id = first; id < ids + n; ++id) {
            if (valid(*id))
                points.join(*first, *id);
        }
    });
    std::vector<int> regionOfRoot(std::size_t(pointCount), -1);
    forEachPolyDataCell(mesh, [&](vtkIdType cellId, vtkIdType n, const vtkIdType* ids) {
        const vtkIdType* first = std::find_if(ids, ids + n, valid);
        if (first == ids + n) {
            regions.regionOfCell[std::size_t(cellId)] = regions.regionCount++;
            return;
        }
        int& region = regionOfRoot[std::size_t(points.find(*first))];
        if (region < 0)
            region = regions.regionCount++;
        regions.regionOfCell[std::size_t(cellId)] = region;
    });
    return regions;
}

std::vector<vtkIdType> coincidentPointIds(vtkPoints* points)
{
    if (!points)
        return {};
    const vtkIdType count = points->GetNumberOfPoints();
    std::vector<std::array<std::uint64_t, 3>> keys(static_cast<std::size_t>(count));
    double p[3];
    for (vtkIdType i = 0; i < count; ++i) {
        points->GetPoint(i, p);
        keys[std::size_t(i)] = {orderKey(p[0]), orderKey(p[1]), orderKey(p[2])};
    }
    std::vector<vtkIdType> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), vtkIdType(0));
    tbb::parallel_sort(order.begin(), order.end(), [&](vtkIdType a, vtkIdType b) {
        const auto& ka = keys[std::size_t(a)];
        const auto& kb = keys[std::size_t(b)];
        return ka != kb ? ka < kb : a < b;
    });
    std::vector<vtkIdType> representative(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < order.size(); ++k) {
        const bool twin = k > 0 && keys[std::size_t(order[k])] == keys[std::size_t(order[k - 1])];
        representative[std::size_t(order[k])] = twin ? representative[std::size_t(order[k - 1])] : order[k];
    }
    return representative;
}

} // namespace mesh
