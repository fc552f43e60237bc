#pragma once

#include "core/HsdLidPanelEvents.h"

/// The lid panel's Apply Cut.
struct HsdLidAutoApplyRequestedEvent { };

/// The lid panel's Clear.
struct HsdLidClearRequestedEvent { };
