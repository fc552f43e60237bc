#pragma once

#include <array>
#include <memory>

#include "scene/AlignRing.h"

/// Holds the three rotation rings of the alignment gizmo, one per axis
/// (index 0 = x, 1 = y, 2 = z), each owned; an entry is null while that ring
/// is not built. Move-assigning an empty handler releases the rings held
/// before, as does destroying the handler.
///
/// Threading: main thread only.
class AlignRingHandler {
public:
    std::array<std::unique_ptr<AlignRing>, 3> rings;
};
