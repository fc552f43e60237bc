#pragma once
// Fixture of the include_direction check: a shared kernel includes nothing above scene.
#include "scene/Mesh.h"
#include "tools/crop/CropHandler.h"
