#pragma once

#include "core/CommandManager.h"
#include "core/EventBus.h"

#include <string>
#include <utility>

/// Announces work that holds the main thread for its own lifetime: publishes
/// BackgroundTaskStartedEvent marked holdsMainThread on construction (the busy
/// overlay paints its card before that returns) and the paired
/// BackgroundTaskFinishedEvent on destruction. For work that cannot go to a
/// worker; a null bus does nothing. Main thread only; the bus must outlive
/// the scope.
class MainThreadBusyScope {
public:
    explicit MainThreadBusyScope(EventBus* bus, std::string label = {})
        : bus_(bus)
    {
        if (bus_)
            bus_->publish(BackgroundTaskStartedEvent {std::move(label), true});
    }
    ~MainThreadBusyScope()
    {
        if (bus_)
            bus_->publish(BackgroundTaskFinishedEvent {});
    }
    MainThreadBusyScope(const MainThreadBusyScope&) = delete;
    MainThreadBusyScope& operator=(const MainThreadBusyScope&) = delete;

private:
    EventBus* bus_ = nullptr;
};
