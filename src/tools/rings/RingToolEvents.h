#pragma once

// The ring handler's events are shared with the ring panel, one area down.
#include "core/RingPanelEvents.h"
