#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/ITool.h"
#include "tools/sidetools/MeasureToolContext.h"

/// The angle measure side tool (tool 22). Three clicked points on the scan,
/// the second being the vertex, give the angle between the two legs in space
/// and projected on the XY, YZ and XZ planes (AngleMeasureCalculatedEvent).
/// The points are drawn as magenta, orange and cyan spheres, the legs as
/// yellow lines. A fourth click starts a new measurement; switching the tool
/// on or off clears the measurement (AngleMeasureClearedEvent).
///
/// Without a renderer the points and lines are still recorded, nothing is
/// drawn. Picks while inactive are ignored. Main thread only.
class SideToolAngleMeasureTool : public ITool {
public:
    using Point = std::array<double, 3>;

    explicit SideToolAngleMeasureTool(const MeasureToolContext& context);
    ~SideToolAngleMeasureTool() override;
    SideToolAngleMeasureTool(const SideToolAngleMeasureTool&) = delete;
    SideToolAngleMeasureTool& operator=(const SideToolAngleMeasureTool&) = delete;

    void activate() override;
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active; }

    /// Subscribes the point picks once; later calls do nothing.
    void registerEvents();

    void onPointPicked(const Point& position);
    /// Removes the points and legs and publishes AngleMeasureClearedEvent.
    void clearMeasurement();

    const std::vector<Point>& pickedPoints() const { return points; }

private:
    void drawLeg(const Point& p, const Point& q);
    void publishResult();

    MeasureToolContext context;
    bool active = false;
    bool eventsRegistered = false;
    bool clearing = false;
    std::vector<Point> points; ///< at most 3, in pick order
    std::vector<std::uint64_t> subscriptionIds;
};
