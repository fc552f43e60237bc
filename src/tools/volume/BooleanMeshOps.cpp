#include "tools/volume/BooleanMeshOps.h"

#include "tools/geom/PolyDataCells.h"

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace volume {

bool isClosedManifold(vtkPolyData* mesh)
{
    if (mesh == nullptr || mesh->GetNumberOfCells() == 0)
        return false;
    // Every edge as one key (smaller id high), sorted: a closed manifold has
    // each key exactly twice. Sorting in parallel keeps this to a fraction
    // of a second on a wall of millions of faces, where a hash of the edges
    // took about a second.
    std::vector<std::uint64_t> edges;
    edges.reserve(3 * static_cast<std::size_t>(mesh->GetNumberOfCells()));
    bool valid = true;
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (!valid || polydata_cells::noCells(cells))
            continue;
        polydata_cells::withCellArrays(cells, [&](const auto* offsets, const auto* conn, vtkIdType count) {
            for (vtkIdType c = 0; c < count && valid; ++c) {
                const auto first = offsets[c];
                const auto k = offsets[c + 1] - first;
                valid = k >= 3;
                for (vtkIdType m = 0; valid && m < static_cast<vtkIdType>(k); ++m) {
                    const auto a = static_cast<std::uint64_t>(conn[first + m]);
                    const auto b = static_cast<std::uint64_t>(conn[first + (m + 1) % k]);
                    edges.push_back((std::min(a, b) << 32) | std::max(a, b));
                }
            }
        });
    }
    if (!valid)
        return false;
    tbb::parallel_sort(edges.begin(), edges.end());
    for (std::size_t i = 0; i < edges.size(); i += 2)
        if (i + 1 >= edges.size() || edges[i] != edges[i + 1]
            || (i + 2 < edges.size() && edges[i + 2] == edges[i]))
            return false;
    return true;
}

} // namespace volume
