#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <vtkSmartPointer.h>

#include "core/ITool.h"
#include "tools/sidetools/MeasureToolContext.h"

class vtkActor;

/// The volume measure side tool (tool 23). Measures the volume and area of
/// the closed piece of the scan inside an axis box given as fractions (0..1)
/// of the scan's bounds by the viewport's range sliders, outlines the box and
/// shows the piece, and publishes VolumeMeasurementCalculatedEvent.
///
/// Activation starts from the whole scan and measures at once; box changes, a
/// newly loaded scan (box reset) and a replaced surface (box kept) measure
/// again while active. Without a scan the result is {0, 0, invalid}.
/// Main thread only.
class SideToolVolumeMeasureTool : public ITool {
public:
    explicit SideToolVolumeMeasureTool(const MeasureToolContext& context);
    ~SideToolVolumeMeasureTool() override;
    SideToolVolumeMeasureTool(const SideToolVolumeMeasureTool&) = delete;
    SideToolVolumeMeasureTool& operator=(const SideToolVolumeMeasureTool&) = delete;

    void activate() override;
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active; }

    /// Subscribes the box, load and surface events once.
    void registerEvents();

    const std::array<double, 6>& fractions() const { return boxFractions; }
    vtkActor* outline() const { return outlineActor; }
    vtkActor* region() const { return regionActor; }

private:
    bool updateMeshBounds();
    void ensureActors();
    void removeActors();
    void recompute();
    void requestRender();

    MeasureToolContext context;
    bool active = false;
    bool eventsRegistered = false;
    std::array<double, 6> meshBounds {0, 0, 0, 0, 0, 0};
    bool boundsValid = false;
    std::array<double, 6> boxFractions {0, 1, 0, 1, 0, 1};
    vtkSmartPointer<vtkActor> outlineActor;
    vtkSmartPointer<vtkActor> regionActor;
    std::vector<std::uint64_t> subscriptionIds;
};
