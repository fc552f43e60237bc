#pragma once

#include <array>
#include <cstdint>

class EventBus;
class IMeshModule;

/// Switches the scan (the mesh "default") between its own look and a
/// high-contrast look when the viewport asks for it
/// (ContrastColorToggleRequestedEvent, the C key): in contrast mode the front
/// faces are blue (0.27, 0.55, 0.68) without scalar colouring and the back
/// faces keep the mesh's own colour. Every request is answered with
/// ContrastColorChangedEvent carrying the state after it.
///
/// One per open workspace, owned by the workspace runtime. The constructor
/// subscribes on `bus` and the destructor unsubscribes, so `bus` must outlive
/// the handler. The state and the saved look stay when the scan is replaced.
/// Main thread only.
class ContrastColorHandler {
public:
    static constexpr std::array<double, 3> kContrastColour{0.27, 0.55, 0.68};

    ContrastColorHandler(EventBus& bus, IMeshModule& meshModule);
    ~ContrastColorHandler();

    ContrastColorHandler(const ContrastColorHandler&) = delete;
    ContrastColorHandler& operator=(const ContrastColorHandler&) = delete;

    /// Flips the state when the scan has an actor and a mapper, then reports it.
    void onToggleRequested();
    /// Puts the scan's look on (contrast) or back (the saved look).
    void applyContrast(bool on);

    bool enabled() const { return enabled_; }

private:
    EventBus& bus_;
    IMeshModule& meshModule_;
    std::uint64_t subscription_ = 0;
    bool enabled_ = false;
    bool hasSavedAppearance_ = false;
    std::array<double, 3> savedColor_{1.0, 1.0, 1.0};
    int savedScalarVisibility_ = 1;
};
