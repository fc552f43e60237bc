#pragma once

#include "core/RegionPushEvents.h"

// Requests of the region selection panel (its binder publishes them) and,
// from core, those of the region push panel; the pointer events come from the
// viewport (ToolClickEvents.h).

struct RegionSelectConfirmRequestedEvent {};
struct RegionSelectClearRequestedEvent {};
