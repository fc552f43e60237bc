#pragma once
// Fixture of the include_direction check: a tool may include the shared kernels.
#include "tools/geom/Kernel.h"
#include "viewport/VtkWidget.h"
