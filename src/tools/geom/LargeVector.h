#pragma once

// The large-array allocator lives in scene, where the shell analysis uses it
// too; this name is kept for the kernels that include it from here.
#include "scene/LargeVector.h"
