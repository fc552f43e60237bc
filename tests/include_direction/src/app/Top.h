#pragma once
// Fixture of the include_direction check: app may include every area.
#include "core/Upward.h"
#include "tools/geom/Kernel.h"
