#pragma once

#include "tools/geom/Vec3Math.h"

/// The remesh kernel's working mesh names the shared vector helpers as its own.
namespace remesh_math {
using namespace geom::vec3;
} // namespace remesh_math
