#pragma once

// The head alignment history events live in core, where the alignment tools
// that publish and subscribe them can reach them.
#include "core/HeadAlignmentEvents.h"
