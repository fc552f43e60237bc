#pragma once

#include <array>
#include <memory>
#include <optional>

class HeadMarker;

namespace scene {

/// Where a head landmark is shown in the world (mm): the centre of the
/// marker's geometry mapped through its actor's user transform when it has
/// one (a gizmo turn not yet baked), else shifted by the actor's position.
/// Empty for a null marker or one without geometry. Main thread only.
std::optional<std::array<double, 3>> headMarkerWorldPosition(const std::shared_ptr<HeadMarker>& marker);

} // namespace scene
