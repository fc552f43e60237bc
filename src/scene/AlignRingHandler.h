#pragma once

#include <array>
#include <memory>

#include "scene/AlignRing.h"

class Mesh;

/// Holds the three rotation rings of the alignment gizmo, one per axis
/// (index 0 = x, 1 = y, 2 = z), each owned; an entry is null while that ring
/// is not built. Move-assigning an empty handler releases the rings held
/// before, as does destroying the handler.
///
/// Threading: main thread only.
class AlignRingHandler {
public:
    /// Records `mesh` as the surrounded mesh and builds the three rings around
    /// its polydata: radius 0.6 and tube 0.03 times the largest extent of the
    /// bounds, centred on the bounds, opacity 0.7. The rings replace the ones
    /// held before (whose actors the caller takes out of the view first).
    /// Nothing for a null mesh or one without polydata. Does not add actors.
    void buildRingsAround(const std::shared_ptr<Mesh>& mesh);
    /// Whether any ring is held.
    bool hasRings() const;

    std::weak_ptr<Mesh> surroundedMesh; ///< the mesh the rings were built around
    std::array<std::unique_ptr<AlignRing>, 3> rings;
};
