#pragma once

#include "scene/FlangeProfileConfig.h"
#include "ui/components/PieChartRegionSelector.h"

#include <vector>

// Requests of the flange panel, published by its connection binder for the
// flange tool. Main thread.

/// Start picking the open edges the flange follows.
struct SelectFlangeEdgesRequestedEvent {};

/// Extrude the flange with the current regions and profile.
struct ApplyFlangeRequestedEvent {};

/// The panel's regions or profile changed; carried as the panel gives them.
struct FlangeRegionChangedEvent {
    std::vector<FlangeRegion> regions;
    FlangeProfileConfig parameters;
};

/// One run of the flange command ended; `applied` tells whether a flange was
/// merged into the model.
struct FlangeApplyFinishedEvent {
    bool applied = false;
};
