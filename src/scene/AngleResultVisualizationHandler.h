#pragma once

#include <cstdint>
#include <vector>

#include <vtkSmartPointer.h>

#include "scene/IMeshHandler.h"
#include "scene/AngleMeasureEvents.h"

class EventBus;
class vtkActor;

/// Scene handler that shows a measured angle as a translucent green triangle
/// spanned by the measurement's three points.
///
/// It talks to the viewport only through `PropAddRequestedEvent` and
/// `PropRemoveRequestedEvent` on the bus given to `registerEvents`: a new
/// result replaces the previous triangle, a cleared measurement removes it.
/// Without a bus the triangle is built but never shown. The bus is not owned
/// and must outlive the handler. Created and owned by the mesh module for the
/// life of a workspace. Main thread only.
class AngleResultVisualizationHandler : public IMeshHandler {
public:
    AngleResultVisualizationHandler() = default;
    ~AngleResultVisualizationHandler() override;
    AngleResultVisualizationHandler(const AngleResultVisualizationHandler&) = delete;
    AngleResultVisualizationHandler& operator=(const AngleResultVisualizationHandler&) = delete;

    /// Subscribes the result and clear reactions on `bus` (workspace
    /// lifetime); the mesh module calls it from its own subscribeToEvents.
    /// Later calls subscribe nothing more.
    void registerEvents(EventBus& bus);

    /// The triangle currently shown, or null.
    vtkActor* triangleActor() const { return triangleActor_; }
    bool hasResult() const { return hasResult_; }

private:
    void showResult(const AngleMeasureCalculatedEvent& e);
    void clear();

    bool registered_ = false;
    bool clearing_ = false;
    EventBus* bus_ = nullptr;
    std::vector<std::uint64_t> subscriptionIds_;
    vtkSmartPointer<vtkActor> triangleActor_;
    bool hasResult_ = false;
    AngleMeasureCalculatedEvent lastResult_;
};
