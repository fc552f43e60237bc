#pragma once

#include "core/HelmetLayerPanelEvents.h"

/// The scene's helmet layers (or the scan they are built on) changed; views
/// of the helmet layers refresh on it.
struct HsdLayersChangedEvent { };

// The layer panel's requests (core/HelmetLayerPanelEvents.h) name layers by
// id: layer 1 is the scene mesh "default", layer n > 1 the mesh
// "hsd_layer_<n>". The panel chooses the ids.
