#include "tools/volume/BooleanMeshOps.h"

#include "tools/volume/VolumeBuilderDetail.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace volume {

namespace builder_detail = pipeline::builder_detail;

bool isClosedManifold(vtkPolyData* mesh)
{
    if (mesh == nullptr || mesh->GetNumberOfCells() == 0)
        return false;
    std::unordered_map<std::uint64_t, int> edgeUses;
    edgeUses.reserve(2 * static_cast<std::size_t>(mesh->GetNumberOfCells()));
    bool valid = true;
    builder_detail::forEachCell(mesh, [&](vtkIdType k, const vtkIdType* ids) {
        if (k < 3) {
            valid = false;
            return;
        }
        for (vtkIdType m = 0; m < k; ++m) {
            const auto a = static_cast<std::uint64_t>(ids[m]);
            const auto b = static_cast<std::uint64_t>(ids[(m + 1) % k]);
            ++edgeUses[(std::min(a, b) << 32) | std::max(a, b)];
        }
    });
    if (!valid)
        return false;
    return std::all_of(edgeUses.begin(), edgeUses.end(), [](const auto& entry) { return entry.second == 2; });
}

} // namespace volume
