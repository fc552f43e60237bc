#pragma once

#include <cstdint>

#include "core/ITool.h"

class EventBus;
class IMeshModule;

/// What the deformity classifier works with; non-owning, either may be null.
struct HsdDeformityDependencies {
    EventBus* eventBus = nullptr;
    IMeshModule* meshModule = nullptr;
};

/// The suggested deformity group for a CVAI and a cephalic index (percent):
/// 1 for CVAI >= 3.5 plus 2 for CI >= 90 or CI < 75 (0 to 3). Group 4 (local
/// deformities) is never suggested.
std::int32_t suggestedDeformityGroup(double cvai, double cephalicIndex);

/// The logic of the "Deformity Type" step of the cranial workspaces (tool 58).
///
/// On HsdDeformityMeasureRequestedEvent it measures the CVAI and the cephalic
/// index of the scene mesh "default" and publishes the suggested group as
/// HsdDeformityPredictionReadyEvent: `valid` false and group 0 without a mesh
/// or when the measurement is not valid. It changes nothing in the scene and
/// keeps no state; as a tool it is never active.
///
/// Threading: main thread; the measurement runs inside the event handler.
class HsdDeformityHandler : public ITool {
public:
    explicit HsdDeformityHandler(const HsdDeformityDependencies& deps);

    void activate() override { }
    void deactivate() override { }
    void refresh() override { }
    bool isActive() const override { return false; }

    /// Subscribes the measurement request and the group selection (which has
    /// no effect) on the record's bus, workspace lifetime; nothing without a bus.
    void registerEvents();
    /// Measures and publishes the prediction.
    void measure();

private:
    HsdDeformityDependencies deps_;
};
