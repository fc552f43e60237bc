#pragma once

#include "support/BadInputMeshes.h"
#include "support/FrustumMesh.h"

#include <string>
#include <vector>

/// What the bad-input tables of the limb families (lower extremity, mould,
/// trim line) share: a small limb and the hostile cases built on it.
namespace testsupport::badinput {

/// The frustum limb standing on z = 0 (200 mm tall, wide end up), about 3,800 triangles.
inline vtkSmartPointer<vtkPolyData> standingLimb()
{
    const double up[3] = {0.0, 0.0, 1.0}, centre[3] = {0.0, 0.0, 100.0};
    return frustum(up, centre);
}

/// hostileMeshes(base) and a stray vertex one metre above it.
inline std::vector<NamedMesh> limbCases(vtkPolyData* base)
{
    std::vector<NamedMesh> cases = hostileMeshes(base);
    cases.push_back(strayVertexOneMetreUp(base));
    return cases;
}

/// Cases every construction refuses: a point that is not finite or lies
/// beyond the shared coordinate bound.
inline bool outOfBounds(const std::string& name)
{
    return name.ends_with("point") || name.starts_with("huge") || name.starts_with("far")
        || name.starts_with("stray vertex 1e9");
}

} // namespace testsupport::badinput
