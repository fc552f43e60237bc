#pragma once

#include "tools/geom/Vec3Math.h"

/// The lid's seam, lock and pin geometry name the shared vector helpers as
/// their own.
namespace lidmath {
using namespace geom::vec3;
} // namespace lidmath
