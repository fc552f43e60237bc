#pragma once

#include <cstdint>

class EventBus;
class IMeshModule;

/// Switches the scan's colour contrast when the viewport asks for it
/// (ContrastColorToggleRequestedEvent, the C key).
///
/// One per open workspace, owned by the workspace runtime. The constructor
/// subscribes on `bus` and the destructor unsubscribes, so `bus` must outlive
/// the handler. The contrast colour scheme itself comes with the alignment
/// tools; until then the request is received and changes nothing.
/// Main thread only.
class ContrastColorHandler {
public:
    ContrastColorHandler(EventBus& bus, IMeshModule& meshModule);
    ~ContrastColorHandler();

    ContrastColorHandler(const ContrastColorHandler&) = delete;
    ContrastColorHandler& operator=(const ContrastColorHandler&) = delete;

    /// Number of toggle requests received (for diagnostics and tests).
    int toggleCount() const { return toggleCount_; }

private:
    EventBus& bus_;
    IMeshModule& meshModule_;
    std::uint64_t subscription_ = 0;
    int toggleCount_ = 0;
};
