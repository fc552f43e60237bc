#pragma once

#include <array>
#include <memory>
#include <optional>

class HeadMarker;

/// World position of a head marker (mm): the centre of its geometry's bounds
/// mapped through its actor's user transform when the actor has one, else
/// shifted by the actor's position, else the centre itself. Empty for a null
/// marker or one without geometry (no polydata or no points).
std::optional<std::array<double, 3>> headMarkerWorldPosition(const std::shared_ptr<HeadMarker>& marker);
