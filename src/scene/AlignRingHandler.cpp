/*
 * Sizes and places a set of three rings from a mesh's bounds, and reports whether a ring is held.
 */
#include "scene/AlignRingHandler.h"

#include <algorithm>
#include <cmath>

#include <vtkProperty.h>

#include "scene/Mesh.h"

void AlignRingHandler::buildRingsAround(const std::shared_ptr<Mesh>& mesh)
{
    if (!mesh || !mesh->polyData)
        return;
    surroundedMesh = mesh;
    double b[6];
    mesh->polyData->GetBounds(b);
    // The largest side sets the size for all three rings: bounds of 100 × 60 × 40 give radius 60
    // and tube 3.
    const double extent = std::max({std::abs(b[1] - b[0]), std::abs(b[3] - b[2]), std::abs(b[5] - b[4])});
    const double ringRadius = 0.6 * extent;
    const double tubeRadius = 0.03 * extent;
    const double centre[3] = {(b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0, (b[4] + b[5]) / 2.0};
    for (int axis = 0; axis < 3; ++axis) {
        auto ring = std::make_unique<AlignRing>(axis, ringRadius, tubeRadius);
        // The rings are built around the origin, so the actor carries the offset.
        ring->mesh->actor->SetPosition(centre[0], centre[1], centre[2]);
        ring->mesh->actor->GetProperty()->SetOpacity(0.7);
        rings[static_cast<std::size_t>(axis)] = std::move(ring);
    }
}

bool AlignRingHandler::hasRings() const
{
    return std::any_of(rings.begin(), rings.end(), [](const auto& ring) { return ring != nullptr; });
}
