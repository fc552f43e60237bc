#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <vtkSmartPointer.h>

#include "core/ITool.h"
#include "tools/sidetools/MeasureToolContext.h"

class vtkActor;

/// The distance measure side tool (tool 20). Each point clicked on the scan
/// (outside perimeter mode) is one undoable command; between consecutive
/// points the tool finds a path over the surface, draws it as a thin tube and
/// adds its length to the total. DistanceMeasurementUpdatedEvent also carries
/// the first-to-last distances in the three coordinate planes;
/// DistanceMeasureClearedEvent tells the card to hide.
///
/// Without a renderer picks still become commands but change nothing. A locked
/// history refuses the pick. Undo and redo act whether or not the tool is
/// active. Main thread only.
class SideToolDistanceMeasureTool : public ITool {
public:
    using Point = std::array<double, 3>;

    explicit SideToolDistanceMeasureTool(const MeasureToolContext& context);
    ~SideToolDistanceMeasureTool() override;
    SideToolDistanceMeasureTool(const SideToolDistanceMeasureTool&) = delete;
    SideToolDistanceMeasureTool& operator=(const SideToolDistanceMeasureTool&) = delete;

    void activate() override;
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active; }

    /// Subscribes the point picks once; later calls do nothing.
    void registerEvents();

    /// Appends a point, its marker and the path from the previous point.
    void addPoint(const Point& p);
    /// Takes the last point and its path back.
    void removeLastPoint();
    /// Removes every point and path and publishes DistanceMeasureClearedEvent.
    void clearMeasurement();

    const std::vector<Point>& pickedPoints() const { return points; }
    std::size_t segmentCount() const { return segments.size(); }

private:
    struct DistanceSegment {
        vtkSmartPointer<vtkActor> actor;
        double length = 0;
    };

    void publishState();
    void render();

    MeasureToolContext context;
    bool active = false;
    bool eventsRegistered = false;
    std::vector<Point> points;
    std::vector<vtkSmartPointer<vtkActor>> pointActors;
    std::vector<DistanceSegment> segments;
    std::vector<std::uint64_t> subscriptionIds;
};
